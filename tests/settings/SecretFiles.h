#pragma once

// What the keyring tests of the window prepare in a working directory and
// look for in it afterwards.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/secrets/PasswordFile.h"

namespace secretfiles {

// A settings file of an earlier save: POP3 `user` at pop.example.jp, SMTP
// with a user and password of its own (`user`-smtp at smtp.example.jp), the
// secrets in the keyring or in files.
inline std::string SettingsFor(std::string_view user, bool keyring) {
    std::string text = "[ENV]\r\nSMTP=smtp.example.jp\r\nPOP3=pop.example.jp\r\nID=";
    text.append(user).append("\r\nSMTPAUTH=1\r\nSMTPAUTHSAME=0\r\nSMTPID=");
    text.append(user).append("-smtp\r\nSECRETSTORE=").append(keyring ? "KEYRING" : "FILE");
    return text.append("\r\n");
}

// A password file as the program writes it, with the built-in key.
inline void WritePassword(const std::filesystem::path& path, std::string_view password) {
    (void)core::WritePasswordFile(path, core::PasswordFileKey{}, password);
}

// What a password file says, read with the built-in key.
inline std::string PasswordIn(const std::filesystem::path& path) {
    return core::ReadPasswordFile(path, core::PasswordFileKey{}).password;
}

// The first file under `dir` whose bytes hold `text`, or "" when none does.
inline std::string FileHolding(const std::filesystem::path& dir, std::string_view text) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (bytes.find(text) != std::string::npos) {
            return entry.path().string();
        }
    }
    return "";
}

}  // namespace secretfiles
