/*
 * Implements an owning item list whose changes reach the subclass's Update. Add, Delete, Clear and
 * an item's Changed all go through TCollection::Changed. Between BeginUpdate and the matching
 * EndUpdate, Changed only marks a change as pending. The outermost EndUpdate then sends a single
 * Update(nullptr), even when the only change was to one item.
 */
#include "platform/Collection.h"

#include <stdexcept>
#include <string>

int TCollectionItem::Index() const {
    // This is a linear search by address. It returns -1 from within CreateItem because the item is
    // pushed only after it has been constructed.
    for (int i = 0; i < collection_->Count(); ++i) {
        if (&collection_->Item(i) == this) {
            return i;
        }
    }
    return -1;
}

void TCollectionItem::Changed() {
    collection_->Changed(this);
}

TCollectionItem& TCollection::Item(int index) const {
    if (index < 0 || index >= Count()) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }
    return *items_[static_cast<std::size_t>(index)];
}

TCollectionItem& TCollection::Add() {
    items_.push_back(CreateItem());
    TCollectionItem& item = *items_.back();
    Changed(nullptr);
    return item;
}

void TCollection::Delete(int index) {
    if (index < 0 || index >= Count()) {
        return;
    }
    items_.erase(items_.begin() + index);
    Changed(nullptr);
}

void TCollection::Clear() {
    if (items_.empty()) {
        return;
    }
    items_.clear();
    Changed(nullptr);
}

void TCollection::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, because the depth never goes below
    // zero.
    if (updateDepth_ > 0 && --updateDepth_ == 0 && pendingUpdate_) {
        pendingUpdate_ = false;
        Update(nullptr);
    }
}

void TCollection::Changed(TCollectionItem* item) {
    if (updateDepth_ > 0) {
        pendingUpdate_ = true;
        return;
    }
    Update(item);
}
