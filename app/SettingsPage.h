#pragma once

#include <functional>
#include <string>

#include "core/settings/MailSettings.h"

class MainWindowForm;
class QLineEdit;

// The mail settings page's fields as a settings record and back, beside the
// sign-in (the window's, with the OAuth2 client it keeps).
namespace settings_page {

// Reads an edit box as Shift_JIS bytes; puts bytes into one.
using ReadText = std::function<std::string(const QLineEdit*)>;
using ShowText = std::function<void(QLineEdit*, const std::string&)>;

// The fields in the order monitoring reads them, so that of several that
// cannot be stored the first is named. A port field without a port gives 0.
[[nodiscard]] MailSettings Read(const MainWindowForm& form, const ReadText& text);
void Show(MainWindowForm& form, const MailSettings& settings, const ShowText& show);
// How the servers are reached: protocol, folder, security, ports, logins.
void ShowConnection(MainWindowForm& form, const MailSettings& settings, const ShowText& show);

}  // namespace settings_page
