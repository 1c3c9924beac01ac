#pragma once

#include <string>

// Settings read from section ENV of the settings file beyond the mail
// settings page. They are read at start and never written back, so a file
// written by the program keeps its usual set of keys. The defaults live here
// and nowhere else.
struct ExtraSettings {
    int pop3Port = 110;                             // POP3PORT
    int smtpPort = 25;                              // SMTPPORT
    std::string passwordKey = "Qtrvz907kxpw";       // PasswordKey
    std::string passwordIv = "a1b2c3d4e5f60718";    // PasswordIV, 16 hex digits
    std::string publisherName = "Vestrel Project";  // PublisherName (notification footer)
    std::string publisherUrl = "https://vestrel.example.org/";  // PublisherURL
};
