// DetectJCode and ConvertJCode on any bytes, to every target; the first byte
// chooses the target, also beyond the defined codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "jtext/jconvert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const int target = static_cast<std::int8_t>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const int code = jtext::DetectJCode(text);
    if (code < 0 || code > 6) {
        std::abort();
    }
    const std::string converted = jtext::ConvertJCode(text, target);
    const bool mayChange = target == 2 || target == 4 || target == 5;
    if (!mayChange && converted != text) {
        std::abort();
    }
    // The direct conversions accept input in any encoding as well.
    (void)jtext::SjisToJis(text);
    (void)jtext::EucToJis(text);
    (void)jtext::JisToSjis(text);
    (void)jtext::EucToSjis(text);
    (void)jtext::JisToEuc(text);
    (void)jtext::SjisToEuc(text);
    for (std::size_t pos = 0; pos <= text.size(); ++pos) {
        (void)jtext::SjisKanaToJis(text, pos);
        (void)jtext::EucKanaToJis(text, pos);
    }
    return 0;
}
