#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/files/DurableLines.h"

// The copies of notification and forward mails that went out, or were
// refused for good, for messages not yet fully handled (COPYLIST.txt). A
// message's key joins the processed-message list only once every destination
// has its copy or refused it for good; until then this list keeps the pass
// from sending any destination a second copy, across a crash or a restart
// too. A record is on the disk before anything else can fail after its copy
// (the pause that follows it, the next copy), and the records of a key leave
// once the key is in the processed-message list, which from then on keeps
// the message from being acted on.
//
// The file: one record per line, four fields separated by TAB: the outcome
// ("sent" or "refused"), the processed-message key, the mail (the pass's
// name of one notification or forward of the message) and the destination.
// In every field the bytes 0x00 to 0x1F, 0x7F and '%' are written as '%' and
// two upper-case hex digits, so that no field holds a TAB or a line break.
// A line that does not read so is passed over.
class CopyList {
public:
    enum class Outcome { Sent, Refused };

    // An empty path keeps the list in memory only.
    explicit CopyList(std::filesystem::path file = {}) : lines_(std::move(file)) {}

    // Throws core::FileError when the file exists but cannot be read; the
    // list is then empty and its first change replaces the file.
    void Load();

    // The destination has its copy of the mail, or refused it for good.
    [[nodiscard]] bool Done(std::string_view key, std::string_view mail,
                            std::string_view destination) const;
    [[nodiscard]] bool Holds(std::string_view key) const;
    [[nodiscard]] bool Empty() const { return done_.empty(); }
    void Add(const std::string& key, const std::string& mail, const std::string& destination,
             Outcome outcome);
    // Every record of the key: its message is handled.
    void Forget(std::string_view key);
    void Clear();

    // One record as a line of the file, and back; nothing for a line that
    // does not read as one.
    struct Record {
        Outcome outcome = Outcome::Sent;
        std::string key;
        std::string mail;
        std::string destination;
    };
    [[nodiscard]] static std::string LineOf(const Record& record);
    [[nodiscard]] static std::optional<Record> RecordOf(std::string_view line);

private:
    using Entry = std::tuple<std::string, std::string, std::string>;  // key, mail, destination
    void Index();

    DurableLines lines_;
    // A handful of entries (messages not yet handled), so a lookup may
    // copy its strings.
    std::set<Entry> done_;
};
