// Starting monitoring: the checks before it starts, the question, and the
// settings record the watch takes from the settings page.

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QUrl>

#include "app/SettingsPage.h"
#include "app/TokenEndpoint.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "core/files/ProfileFile.h"
#include "platform/MessageBox.h"
#include "platform/PageControl.h"
#include "platform/SjisText.h"

// The button starts with the question. StartAtOnce and StartWithoutQuestion go through
// StartMonitoring(false), which skips it.
void TfrmVestrelMain::b1Click() {
    StartMonitoring(true);
}

void TfrmVestrelMain::StartAtOnce() {
    Run(&TfrmVestrelMain::StartWithoutQuestion);
}

void TfrmVestrelMain::StartWithoutQuestion() {
    StartMonitoring(false);
}

// Every mailbox's settings pass the checks, each shown on the page in turn;
// the page stops at the first that does not, on its field.
void TfrmVestrelMain::StartMonitoring(bool ask) {
    // The shown index is kept so the page can return to it once every mailbox has been shown and
    // checked.
    const std::size_t shown = shown_;
    std::vector<MailSettings> settings;
    for (std::size_t i = 0; i < mailboxes_.size(); ++i) {
        // The checks read the page's controls, so each mailbox is shown in turn. On a refusal the
        // failing mailbox stays shown, with its field focused.
        ShowMailbox(i);
        if (!CheckStartSettings()) {
            return;
        }
        // Settings are pushed in mailbox order, so settings[i] belongs to mailboxes_[i] in the
        // loop below.
        settings.push_back(StorablePageSettings());
    }
    ShowMailbox(shown);
    // Answering No returns before any watch has been given settings or begun.
    if (ask && !msgbox::InformationQuestion(this, QStringLiteral("監視開始します."))) {
        return;
    }
    // The profile is loaded once and given to every watch.
    const auto profile = core::ProfileFile::LoadOrEmpty(std::string(kSettingsFileName));
    for (std::size_t i = 0; i < mailboxes_.size(); ++i) {
        // Apply comes before Begin, so each watch starts with its new settings.
        mailboxes_[i]->watch.Apply(std::move(settings[i]), Extra, profile);
        mailboxes_[i]->watch.Begin();
    }
    ShowHealth();
    main_proc();
}

// Only the shown mailbox's watch gets the page. The profile is reloaded on every call.
void TfrmVestrelMain::ApplySettingsPage() {
    Shown().watch.Apply(StorablePageSettings(), Extra,
                        core::ProfileFile::LoadOrEmpty(std::string(kSettingsFileName)));
}

// Every setting monitoring uses must survive the conversion to CP932;
// TextOf refuses a field that would not, before anything starts.
MailSettings TfrmVestrelMain::StorablePageSettings() const {
    // intervalMinutes is set after the page read, from IntervalMinutes().
    MailSettings settings = PageSettings([this](const QLineEdit* field) { return TextOf(field); });
    settings.intervalMinutes = IntervalMinutes();
    return settings;
}

bool TfrmVestrelMain::CheckStartSettings() {
    StartSettings settings;
    // The check reads fields with FromUnicodeOrGeta rather than TextOf, so it can run even on a
    // field that TextOf would refuse.
    settings.mail =
        PageSettings([](const QLineEdit* field) { return sjis::FromUnicodeOrGeta(field->text()); });
    settings.conditionRows = JokenCount;
    // Besides the page, the check needs the condition row count, any token endpoint problem and
    // whether the shown mailbox's tokens are signed in.
    settings.tokenEndpointRefusal = TokenEndpointProblem();
    settings.signedIn = Shown().watch.Tokens().SignedIn();
    const auto refusal = CheckStart(settings);
    if (!refusal) {
        return true;
    }
    msgbox::Error(this, QString::fromStdString(refusal->message));
    // A keyword refusal switches to TabSheet1 and every other refusal to TabSheet2, so the focused
    // control is on the visible tab.
    PageControl1->setCurrentWidget(refusal->field == StartField::Keyword ? TabSheet1 : TabSheet2);
    FieldOf(*refusal)->setFocus();
    return false;
}

QWidget* TfrmVestrelMain::FieldOf(const StartRefusal& refusal) const {
    switch (refusal.field) {
        case StartField::Smtp:
            return eSMTP;
        case StartField::Pop3:
            return ePOP3;
        case StartField::Id:
            return eID;
        case StartField::Password:
            return ePassWord;
        case StartField::Mail:
            return eMail;
        case StartField::Pop3Port:
            return ePop3Port;
        case StartField::SmtpPort:
            return eSmtpPort;
        case StartField::SmtpId:
            return eSmtpID;
        case StartField::SmtpPassword:
            return eSmtpPassWord;
        case StartField::OAuthSettings:
            return bOAuthSettings;
        case StartField::SignIn:
            return bSignIn;
        case StartField::Destination:
            // at() throws std::out_of_range when the destination index is past the fields
            // DestinationFields returns.
            return DestinationFields().at(refusal.destination);
        case StartField::Keyword:
            return eKeyword;
    }
    // This is reached only for a field value outside the listed cases.
    return eKeyword;
}

MailSettings TfrmVestrelMain::PageSettings(
    const std::function<std::string(const QLineEdit*)>& text) const {
    // The auth settings are layered onto the page read, whichever text reader was passed in.
    MailSettings settings = settings_page::Read(*this, text);
    TakeAuthSettings(settings);
    return settings;
}
