#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "jtext/charset.h"

namespace mail {

// Every form in which a secret of a login (the password, its base64, an
// answer built from it) could come back in a server's reply, so that an
// error text never carries one on to a log. An error's text holds a reply
// read as CP932 and turned into UTF-8 (mail/ReasonText.h), so a secret is
// hidden in that form too.
class Secrets {
public:
    void Add(std::string secret) {
        // ASCII reads the same either way: a token, a base64 answer.
        const bool ascii = std::all_of(secret.begin(), secret.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii) {
            if (auto utf8 = jtext::ConvertCharsetStrict(secret, "CP932", "UTF-8")) {
                Insert(std::move(*utf8));
            }
        }
        Insert(std::move(secret));
    }
    [[nodiscard]] std::string Hide(std::string text) const {
        for (const auto& secret : secrets_) {
            for (auto at = text.find(secret); at != std::string::npos;
                 at = text.find(secret, at + kHidden.size())) {
                text.replace(at, secret.size(), kHidden);
            }
        }
        return text;
    }

private:
    // Longest first, so that a secret inside another (the password's base64
    // ends PLAIN's answer when the user name is 4 bytes) hides it whole.
    void Insert(std::string secret) {
        if (!secret.empty()) {
            const auto at = std::find_if(secrets_.begin(), secrets_.end(),
                                         [&](const auto& s) { return s.size() < secret.size(); });
            secrets_.insert(at, std::move(secret));
        }
    }

    static constexpr std::string_view kHidden = "[hidden]";
    std::vector<std::string> secrets_;
};

}  // namespace mail
