// The CAPA reply reader on arbitrary content: it must never fail, and what it
// gives must keep its promises (mechanisms upper case, without blanks, each
// once, not empty; a login delay within its bound).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mail/Pop3Capabilities.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto capabilities = mail::ParseCapaReply(input);
    const auto& listed = capabilities.saslMechanisms;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (listed[i].empty() ||
            std::any_of(listed[i].begin(), listed[i].end(),
                        [](char c) {
                            return (c >= 'a' && c <= 'z') || c == ' ' || c == '\t' || c == '\n';
                        }) ||
            std::find(listed.begin() + static_cast<std::ptrdiff_t>(i) + 1, listed.end(),
                      listed[i]) != listed.end() ||
            !capabilities.HasSasl(listed[i])) {
            std::abort();
        }
    }
    if (capabilities.loginDelay &&
        (*capabilities.loginDelay < 0 || *capabilities.loginDelay > 86400)) {
        std::abort();
    }
    return 0;
}
