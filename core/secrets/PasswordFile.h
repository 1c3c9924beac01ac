#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "crypt/PasswordCipher.h"

namespace core {

// The key of the password file's cipher: the PasswordKey text and the
// PasswordIV bytes, parsed once when the settings are read
// (ParsePasswordKey in SettingsFile.h). Settings that cannot key the cipher
// keep the sentence that says why; such a key neither reads nor writes the
// file, since the right settings may still read what is there. A key made
// without settings is the built-in one.
struct PasswordFileKey {
    std::string text{cipher::kDefaultPasswordKey};
    cipher::PasswordIV iv = cipher::kDefaultPasswordIV;
    std::optional<std::string> problem;  // a sentence for the user

    [[nodiscard]] bool Usable() const { return !problem.has_value(); }
};

// The bytes of the password file for `password`, and the password from them.
// A key with a problem throws std::runtime_error with its sentence.
// DecodePassword throws what cipher::Decode throws for bytes that are not a
// whole number of blocks.
[[nodiscard]] std::string EncodePassword(std::string_view password, const PasswordFileKey& key);
[[nodiscard]] std::string DecodePassword(std::string_view bytes, const PasswordFileKey& key);

// What reading the password file came to.
struct PasswordFileReading {
    enum class Outcome {
        // `password` holds what the file held; a missing file is the empty
        // password, as after a first start.
        Read,
        // The bytes did not decode: the file has been deleted (silently; the
        // next save writes a new one) and the password is empty.
        Removed,
        // The key has a problem (`reason`, already told at the settings): the
        // file exists and is left as it is; the password is empty.
        LeftAlone,
    };
    Outcome outcome = Outcome::Read;
    std::string password;
    std::string reason;
};

// Reads the password file at `path` with `key`. Throws FileError when
// something is there that cannot be read; the file stays then.
[[nodiscard]] PasswordFileReading ReadPasswordFile(const std::filesystem::path& path,
                                                   const PasswordFileKey& key);

// Replaces the password file with the bytes for `password`, owner-only (see
// WriteSecretFileAtomically). True when the old file gave others access, so
// that the caller can say it was tightened. A key with a problem throws
// std::runtime_error with its sentence before anything is written; a file
// that cannot be written throws FileError.
[[nodiscard]] bool WritePasswordFile(const std::filesystem::path& path, const PasswordFileKey& key,
                                     std::string_view password);

}  // namespace core
