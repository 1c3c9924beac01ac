#pragma once

#include <string>

#include "core/secrets/PasswordFile.h"
#include "core/settings/SettingsKeys.h"

// Settings read from section ENV of the settings file beyond the mail
// settings page. They are read at start and never written back, so a file
// written by the program keeps its usual set of keys. Their keys and defaults
// are in the one table of SettingsKeys.h.
struct ExtraSettings {
    // PasswordKey, and PasswordIV as 16 hexadecimal digits, as the file
    // gives them
    std::string passwordKey{Setting(SettingId::PasswordKey).defaultValue};
    std::string passwordIv{Setting(SettingId::PasswordIV).defaultValue};
    // The two parsed, once, when the settings are read: what the password
    // file is read and written with
    core::PasswordFileKey passwordFileKey;
    // PublisherName, PublisherURL (the notification's footer)
    std::string publisherName{Setting(SettingId::PublisherName).defaultValue};
    std::string publisherUrl{Setting(SettingId::PublisherURL).defaultValue};
    // TROUBLEPASSES: failed passes in a row that make trouble (1 to 1000)
    int troublePasses = DefaultNumber(SettingId::TroublePasses);
    // DELETELIMIT: the most messages one check deletes without asking (0 to
    // 100000; 0: no such limit, the guard on half of the mailbox still holds)
    int deleteLimit = DefaultNumber(SettingId::DeleteLimit);
};
