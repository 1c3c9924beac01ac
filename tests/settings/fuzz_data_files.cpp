// Reads arbitrary bytes as each of the data files and checks that what is
// read survives being written and read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/files/LineFile.h"
#include "core/files/ProfileFile.h"
#include "core/settings/ConditionFile.h"
#include "core/settings/JobLogText.h"
#include "core/watch/CopyList.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void SettingsFile(std::string_view text) {
    core::ProfileFile profile(text);
    Check(profile.Text() == text);
    for (const char* key : {"SMTP", "PBS", "INTERVAL", "PasswordIV"}) {
        Check(profile.ReadString("ENV", key, "").size() <= core::ProfileFile::kMaxValueBytes);
    }
    // A plain value written into whatever the file holds reads back as written.
    const std::string value = "v" + std::to_string(text.size()) +
                              "\x82\xA0"
                              "w";
    profile.WriteString("ENV", "SMTP", value);
    const core::ProfileFile again(profile.Text());
    Check(again.ReadString("ENV", "SMTP", "") == value);
    // Every section erased, none is left, nor any of its keys.
    core::ProfileFile erased(text);
    for (const auto& name : erased.SectionNames()) {
        (void)erased.EraseSection(name);
        Check(erased.ReadString(name, "SMTP", "\x01") == "\x01");
    }
    Check(erased.SectionNames().empty());
}

void LineFiles(std::string_view text) {
    const auto lines = core::SplitLines(text);
    Check(core::SplitLines(core::JoinLines(lines)) == lines);
    for (const auto& line : lines) {
        const ConditionCells cells = ParseConditionLine(line);
        if (!cells[0].empty()) {
            Check(ParseConditionLine(ConditionLinesOf({cells}).at(0)) == cells);
        }
        // A line of the copy list: what it reads as is written as one line
        // that reads the same.
        if (const auto record = CopyList::RecordOf(line)) {
            const std::string written = CopyList::LineOf(*record);
            Check(written.find_first_of("\r\n") == std::string::npos);
            const auto again = CopyList::RecordOf(written);
            Check(again && again->outcome == record->outcome && again->key == record->key &&
                  again->mail == record->mail && again->destination == record->destination);
        }
    }
    const std::string view = LogViewTextOf(text);
    Check(LogViewTextOf(LogFileBytesOf(view)) == view);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SettingsFile(text);
    LineFiles(text);
    return 0;
}
