/*
 * Encodes and decodes the password file's bytes with the key's cipher, and reads or writes the
 * file itself. A key with a problem stops every path: encoding and decoding throw its sentence,
 * while reading reports LeftAlone and keeps the file. A file whose bytes do not decode is deleted
 * and reported as Removed.
 */
#include "core/secrets/PasswordFile.h"

#include <stdexcept>
#include <system_error>

#include "core/files/AtomicFile.h"

namespace core {

namespace {

void RefuseUnusable(const PasswordFileKey& key) {
    if (key.problem) {
        throw std::runtime_error(*key.problem);
    }
}

}  // namespace

std::string EncodePassword(std::string_view password, const PasswordFileKey& key) {
    RefuseUnusable(key);
    return cipher::Encode(password, key.text, key.iv);
}

std::string DecodePassword(std::string_view bytes, const PasswordFileKey& key) {
    RefuseUnusable(key);
    return cipher::Decode(bytes, key.text, key.iv);
}

PasswordFileReading ReadPasswordFile(const std::filesystem::path& path,
                                     const PasswordFileKey& key) {
    PasswordFileReading reading;
    const auto bytes = ReadFileIfExists(path);
    // A missing file keeps the default Read outcome with an empty password.
    if (!bytes) {
        return reading;
    }
    // Checked before decoding, so that the wrong key settings do not delete a file that the right
    // ones could read.
    if (key.problem) {
        reading.outcome = PasswordFileReading::Outcome::LeftAlone;
        reading.reason = *key.problem;
        return reading;
    }
    try {
        reading.password = DecodePassword(*bytes, key);
    } catch (const std::exception&) {
        // Nothing the user typed can be got back from it; a file that stayed
        // would fail the same way at every start.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        reading.outcome = PasswordFileReading::Outcome::Removed;
    }
    return reading;
}

bool WritePasswordFile(const std::filesystem::path& path, const PasswordFileKey& key,
                       std::string_view password) {
    // EncodePassword throws for a key with a problem before anything is written.
    return WriteSecretFileAtomically(path, EncodePassword(password, key));
}

}  // namespace core
