#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The unique ids (UIDL) of the messages that check passes have fully
// examined: retrieved, tested against every row, and every action they needed
// done. A later pass skips them without retrieving them. What they were
// examined under (the mailbox and the condition list) is the basis: under
// another basis nothing counts as examined, so a changed condition list
// examines every message once more. The processed-message list still decides
// whether a matching message is acted on; this memory only saves downloads,
// so losing it costs time, never a wrong action.
class ExaminedMessages {
public:
    // Forgets every id unless `basis` is the one they were examined under.
    void Rebase(std::string basis);
    [[nodiscard]] const std::string& Basis() const { return basis_; }

    [[nodiscard]] bool Contains(std::string_view id) const;
    void Add(std::string id);
    // Keeps only the ids the server still lists.
    void KeepOnly(const std::vector<std::string_view>& listed);
    void Clear();
    [[nodiscard]] std::size_t Size() const { return ids_.size(); }

    // The data file: a first line "basis <basis>", then one id per line,
    // sorted, each ended by CR LF.
    [[nodiscard]] std::string FileText() const;
    // A file that does not start with a basis line, or holds a line that is
    // no id, gives the empty memory: such a file cannot be trusted.
    [[nodiscard]] static ExaminedMessages FromFileText(std::string_view text);

    // Whether something changed since the last MarkSaved: the file is
    // written only then.
    [[nodiscard]] bool Changed() const { return changed_; }
    void MarkSaved() { changed_ = false; }

private:
    // Looked up by string_view, so that testing thousands of listed ids
    // copies none of them.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const {
            return std::hash<std::string_view>{}(id);
        }
    };

    std::string basis_;
    std::unordered_set<std::string, Hash, std::equal_to<>> ids_;
    bool changed_ = false;
};

// True for a unique id as a POP3 server may give it: 1 to 70 bytes of
// 0x21 to 0x7E.
[[nodiscard]] bool IsUniqueId(std::string_view id);

// The basis of a mailbox (the server and user it is read as) and a condition
// list (every cell of its rows, in order): a short hexadecimal fingerprint
// that changes with any byte of either.
[[nodiscard]] std::string ExaminationBasis(std::string_view mailbox,
                                           const std::vector<std::string>& cells);
