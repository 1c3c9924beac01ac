#pragma once

#include <string>
#include <string_view>

#include "jtext/charset.h"

// Shift_JIS bytes of a UTF-8 literal, so that tests state their expected
// texts readably and independently of the program's own byte constants.
inline std::string Sjis(std::string_view utf8) {
    return jtext::ConvertCharset(utf8, "UTF-8", "CP932", "?");
}
