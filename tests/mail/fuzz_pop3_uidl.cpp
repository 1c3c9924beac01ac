// The UIDL listing reader on arbitrary content: it must never fail, every
// entry it gives must be one ParseUidlLine reads back (number 1..INT_MAX,
// id of 1 to 70 bytes of 0x21-0x7E), numbers each once, and the answer must
// not depend on where the content was cut into pieces. The first byte picks
// the cut.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "mail/Pop3UniqueIds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto ids = mail::ParseUidlReply(input);
    std::unordered_set<int> numbers;
    for (const auto& entry : ids) {
        if (entry.number < 1 || entry.id.empty() || entry.id.size() > 70 ||
            !numbers.insert(entry.number).second) {
            std::abort();
        }
        for (const char c : entry.id) {
            if (c < 0x21 || c > 0x7e) {
                std::abort();
            }
        }
        if (mail::ParseUidlLine(std::to_string(entry.number) + " " + entry.id) != entry) {
            std::abort();
        }
    }
    const std::size_t cut = input.empty() ? 0 : data[0] % (input.size() + 1);
    mail::UidlListReader reader;
    reader.Feed(input.substr(0, cut));
    reader.Feed(input.substr(cut));
    if (reader.Finish() != ids) {
        std::abort();
    }
    return 0;
}
