// EncodeMimeHeader on any bytes. Every Shift_JIS lead byte must end up inside
// an encoded word, so none may be left in the result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "jtext/jconvert.h"
#include "jtext/sjis_lead_byte.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string encoded = jtext::EncodeMimeHeader(text);
    for (const char b : encoded) {
        if (jtext::IsSjisLeadByte(b)) {
            std::abort();
        }
    }
    return 0;
}
