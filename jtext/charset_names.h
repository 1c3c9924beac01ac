#pragma once

#include <string_view>

namespace jtext {

// What a MIME charset name says about the text it labels, for the Japanese
// code handling: which of the three Japanese codes it names, ASCII, or none
// of these.
enum class CharsetFamily {
    kOther,      // any other charset: converted by iconv under its own name
    kAscii,      // ASCII: the common part of the three codes
    kIso2022Jp,  // ISO-2022-JP (JIS)
    kEucJp,      // EUC-JP
    kShiftJis,   // Shift_JIS and its code page 932 superset
};

// The family of `name` (any letter case). The one list of the names mail
// programs write for the Japanese codes; both the body conversion and the
// header decoder read it, so a name new to one is known to the other.
[[nodiscard]] CharsetFamily CharsetFamilyOf(std::string_view name);

}  // namespace jtext
