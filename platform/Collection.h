#pragma once

#include <memory>
#include <vector>

class TCollection;

// One element of a TCollection. Items know their collection and report
// changes of their own settings to it.
class TCollectionItem {
public:
    explicit TCollectionItem(TCollection& collection) : collection_(&collection) {}
    virtual ~TCollectionItem() = default;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    [[nodiscard]] TCollection& Collection() const { return *collection_; }
    // Position in the collection, or -1 while the item is being created.
    [[nodiscard]] int Index() const;

protected:
    // Tells the collection that a setting of this item changed.
    void Changed();

private:
    TCollection* collection_;
};

// An owning, ordered list of items of one kind. Subclasses create the items
// and react to changes: Update(nullptr) after an item was added or removed,
// Update(item) after one item's settings changed.
class TCollection {
public:
    TCollection() = default;
    virtual ~TCollection() = default;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] TCollectionItem& Item(int index) const;

    // Appends a new item made by CreateItem and returns it.
    TCollectionItem& Add();
    // Removes and destroys the item at index; out-of-range indices are ignored.
    void Delete(int index);
    void Clear();

    // Changes between the two calls are reported once, at EndUpdate.
    void BeginUpdate() { ++updateDepth_; }
    void EndUpdate();

protected:
    [[nodiscard]] virtual std::unique_ptr<TCollectionItem> CreateItem() = 0;
    virtual void Update(TCollectionItem* item) { (void)item; }

private:
    friend class TCollectionItem;
    void Changed(TCollectionItem* item);

    std::vector<std::unique_ptr<TCollectionItem>> items_;
    int updateDepth_ = 0;
    bool pendingUpdate_ = false;
};
