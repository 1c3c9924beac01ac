// ConvertCharset and ConvertCharsetStrict on any bytes, from the charsets
// that incoming mail names; the first byte chooses the charset.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "jtext/charset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kCharsets[] = {"ISO-2022-JP", "EUC-JP-MS", "CP932",
                                            "UTF-8",       "UTF-7",     "UTF-16"};
    if (size == 0) {
        return 0;
    }
    const std::string from = kCharsets[data[0] % std::size(kCharsets)];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)jtext::ConvertCharset(text, from, "CP932", jtext::kGetaMark);
    (void)jtext::ConvertCharsetStrict(text, from, "CP932");
    return 0;
}
