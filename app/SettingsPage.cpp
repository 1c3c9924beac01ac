/*
 * Copies the mail settings page between the window form and a MailSettings record. Read takes text
 * through the caller's ReadText, and takes check boxes, combo indices and ports directly. Show
 * writes them back through ShowText. ShowConnection handles the group of protocol, security, port,
 * folder and SMTP login. Combo indices are cast to and from the settings' enums, so the order of
 * each combo's items must match its enum.
 */
#include "app/SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>

#include "app/ConnectionFields.h"
#include "app/MainWindowForm.h"
#include "components/CBEditEx.h"
#include "core/settings/SettingsFile.h"

namespace settings_page {

namespace {

void ReadConnection(const MainWindowForm& form, MailSettings& settings) {
    using connection_fields::PortIn;
    using connection_fields::SecurityOf;
    settings.pop3Security = SecurityOf(form.cboPop3Security);
    settings.pop3Port = PortIn(form.ePop3Port);
    settings.useApop = form.chkApop->isChecked();
    // The index becomes the enum value as it stands; a combo with nothing selected gives -1.
    settings.protocol = static_cast<MailProtocol>(form.cboProtocol->currentIndex());
    settings.smtpSecurity = SecurityOf(form.cboSmtpSecurity);
    settings.smtpPort = PortIn(form.eSmtpPort);
    settings.smtpAuth = form.chkSmtpAuth->isChecked();
    settings.smtpAuthSameAsPop3 = form.chkSmtpAuthSame->isChecked();
}

}  // namespace

MailSettings Read(const MainWindowForm& form, const ReadText& text) {
    MailSettings settings;
    ReadConnection(form, settings);
    settings.smtpServer = text(form.eSMTP);
    settings.pop3Server = text(form.ePOP3);
    settings.userId = text(form.eID);
    // Passwords are read here, but Show writes none back, so those boxes keep whatever they hold.
    settings.password = text(form.ePassWord);
    settings.userName = text(form.eName);
    settings.mailAddress = text(form.eMail);
    // An empty box means INBOX. The test is made on the Qt text, before the conversion to bytes.
    settings.folder = form.eFolder->text().isEmpty() ? std::string("INBOX") : text(form.eFolder);
    settings.smtpUserId = text(form.eSmtpID);
    settings.smtpPassword = text(form.eSmtpPassWord);
    settings.popBeforeSmtp = form.chkPBS->isChecked();
    const auto destinations = form.DestinationFields();
    // Fields and settings entries are paired by position, in the order DestinationFields returns.
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        settings.destinations[i] = text(destinations[i]);
    }
    // Text such as " 10 " gives 10; text that is not a number gives 0.
    settings.intervalMinutes = form.cboInterval->currentText().trimmed().toInt();
    settings.notifyBy = static_cast<NotifyBy>(form.cboNotifyBy->currentIndex());
    settings.closeToTray = form.chkCloseToTray->isChecked();
    settings.healthMail = form.chkHealthMail->isChecked();
    return settings;
}

void Show(MainWindowForm& form, const MailSettings& settings, const ShowText& show) {
    show(form.eSMTP, settings.smtpServer);
    show(form.ePOP3, settings.pop3Server);
    show(form.eID, settings.userId);
    show(form.eName, settings.userName);
    show(form.eMail, settings.mailAddress);
    form.chkPBS->setChecked(settings.popBeforeSmtp);
    const auto destinations = form.DestinationFields();
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        show(destinations[i], settings.destinations[i]);
    }
    // The minutes are turned back into text to find their entry, so 10 looks for "10".
    form.cboInterval->setCurrentIndex(IntervalIndexOf(std::to_string(settings.intervalMinutes)));
    ShowConnection(form, settings, show);
    form.cboNotifyBy->setCurrentIndex(static_cast<int>(settings.notifyBy));
    form.chkCloseToTray->setChecked(settings.closeToTray);
    form.chkHealthMail->setChecked(settings.healthMail);
}

void ShowConnection(MainWindowForm& form, const MailSettings& settings, const ShowText& show) {
    // The port goes in after the protocol and the mode, so that their usual
    // port does not replace the one read.
    form.cboProtocol->setCurrentIndex(static_cast<int>(settings.protocol));
    form.cboPop3Security->setCurrentIndex(static_cast<int>(settings.pop3Security));
    form.ePop3Port->setText(QString::number(settings.pop3Port));
    form.chkApop->setChecked(settings.useApop);
    // The inbox is the field's placeholder.
    show(form.eFolder, settings.folder == "INBOX" ? std::string() : settings.folder);
    form.cboSmtpSecurity->setCurrentIndex(static_cast<int>(settings.smtpSecurity));
    // As for POP3, the SMTP mode is set before its port, so the port read from the settings is the
    // one that stays.
    form.eSmtpPort->setText(QString::number(settings.smtpPort));
    form.chkSmtpAuth->setChecked(settings.smtpAuth);
    form.chkSmtpAuthSame->setChecked(settings.smtpAuthSameAsPop3);
    show(form.eSmtpID, settings.smtpUserId);
}

}  // namespace settings_page
