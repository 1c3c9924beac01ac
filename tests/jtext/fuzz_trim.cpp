// TrimSjis on any bytes, and IsSjisTrailByte at every position: only a
// position outside the text may raise, and then "Illegal Index".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "jtext/trim.h"

namespace {

void ExpectIllegalIndex(std::string_view text, std::size_t position) {
    try {
        (void)jtext::IsSjisTrailByte(text, position);
    } catch (const jtext::IllegalIndex&) {
        return;
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string trimmed = jtext::TrimSjis(text);
    if (text.find(trimmed) == std::string_view::npos) {
        std::abort();  // trimming only ever removes bytes at the ends
    }
    for (std::size_t position = 1; position <= text.size(); ++position) {
        (void)jtext::IsSjisTrailByte(text, position);
    }
    ExpectIllegalIndex(text, 0);
    ExpectIllegalIndex(text, text.size() + 1);
    return 0;
}
