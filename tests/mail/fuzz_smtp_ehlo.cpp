// The EHLO reply reader on arbitrary lines: it must never fail, and what it
// gives must keep its promises (mechanisms upper case, each once, not empty;
// a chosen mechanism is one that was listed).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mail/SmtpCapabilities.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        lines.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    const auto capabilities = mail::ParseEhloReply(lines);
    const auto& listed = capabilities.authMechanisms;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (listed[i].empty() ||
            std::any_of(listed[i].begin(), listed[i].end(),
                        [](char c) { return (c >= 'a' && c <= 'z') || c == ' ' || c == '\t'; }) ||
            std::find(listed.begin() + static_cast<std::ptrdiff_t>(i) + 1, listed.end(),
                      listed[i]) != listed.end()) {
            std::abort();
        }
    }
    for (const bool secured : {false, true}) {
        const auto chosen = mail::ChooseAuthMechanism(capabilities, secured);
        if (chosen &&
            std::find(listed.begin(), listed.end(), mail::MechanismName(*chosen)) == listed.end()) {
            std::abort();
        }
    }
    return 0;
}
