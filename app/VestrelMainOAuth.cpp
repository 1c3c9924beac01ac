// Signing in with OAuth2: the method on the POP3 connection group, the
// client's settings, the sign-in in the browser, and the access token each
// check logs in with.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "app/ControlPlacement.h"
#include "app/OAuthClientChoice.h"
#include "app/OAuthSettingsDialog.h"
#include "app/OAuthSignIn.h"
#include "app/TokenEndpoint.h"
#include "app/TokenRefresh.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "core/settings/MailProviders.h"
#include "mail/TokenRefused.h"
#include "platform/MessageBox.h"
#include "platform/ReportingApplication.h"
#include "platform/SjisText.h"

using namespace placement;

void TfrmVestrelMain::ConnectAuthControls() {
    // Only the user's choice fills in the provider's servers; loading the
    // settings does not.
    connect(cboAuthMethod, &QComboBox::activated, this, [this] { AuthMethodChosen(); });
    connect(bOAuthSettings, &QPushButton::clicked, this, [this] { OAuthSettingsClicked(); });
    connect(bSignIn, &QPushButton::clicked, this, [this] { SignInClicked(); });
    ShowSignIn();
}

void TfrmVestrelMain::ShowAuthSettings(const MailSettings& settings) {
    cboAuthMethod->setCurrentIndex(static_cast<int>(settings.authMethod));
    Shown().signedInMethod = settings.authMethod;
    // Client ids and endpoints are ASCII.
    oauthClient = OAuthClientOf(settings);
    chkKeyring->setChecked(settings.useKeyring);
}

void TfrmVestrelMain::TakeAuthSettings(MailSettings& settings) const {
    settings.authMethod = CurrentAuthMethod();
    settings.oauthClientId = oauthClient.clientId.toStdString();
    settings.oauthCustom = oauthClient.endpoints;
    settings.oauthClientSecret = oauthClient.clientSecret.toStdString();
    settings.useKeyring = chkKeyring->isChecked();
}

AuthMethod TfrmVestrelMain::CurrentAuthMethod() const {
    return static_cast<AuthMethod>(cboAuthMethod->currentIndex());
}

// A sign-in belongs to its provider; choosing the same one again keeps it.
void TfrmVestrelMain::KeepSignInOfThisMethodOnly() {
    if (CurrentAuthMethod() != Shown().signedInMethod) {
        Shown().watch.Tokens().Clear();
        Shown().signedInMethod = CurrentAuthMethod();
    }
}

void TfrmVestrelMain::AuthMethodChosen() {
    KeepSignInOfThisMethodOnly();
    const bool imap = static_cast<MailProtocol>(cboProtocol->currentIndex()) == MailProtocol::Imap;
    if (const auto preset = PresetFor(CurrentAuthMethod()); preset && imap) {
        for (std::size_t i = 0; i < MailProviders().size(); ++i) {
            if (MailProviders()[i].auth == CurrentAuthMethod()) {
                ProviderChosen(int(i + 1));
                return;
            }
        }
    } else if (preset) {
        const ProviderServers& servers = preset->servers;
        ePOP3->setText(QString::fromStdString(servers.pop3Host));
        eSMTP->setText(QString::fromStdString(servers.smtpHost));
        cboPop3Security->setCurrentIndex(static_cast<int>(servers.pop3Security));
        ePop3Port->setText(QString::number(servers.pop3Port));
        cboSmtpSecurity->setCurrentIndex(static_cast<int>(servers.smtpSecurity));
        eSmtpPort->setText(QString::number(servers.smtpPort));
        chkSmtpAuth->setChecked(true);
        chkSmtpAuthSame->setChecked(true);
        EnableSmtpLogin();
    }
    ShowSignIn();
}

OAuthClient TfrmVestrelMain::CurrentOAuthClient() const {
    return oauth_choice::EffectiveClient(oauthClient, CurrentAuthMethod());
}

void TfrmVestrelMain::OAuthSettingsClicked() {
    OAuthSettingsDialog dialog(this, CurrentAuthMethod(), CurrentOAuthClient());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const OAuthClient chosen = dialog.Client();
    if (chosen.clientId != oauthClient.clientId) {
        Shown().watch.Tokens().Clear();  // a token belongs to the client it was given to
    }
    oauthClient.clientId = chosen.clientId;
    oauthClient.clientSecret = chosen.clientSecret;
    if (CurrentAuthMethod() == AuthMethod::Custom) {
        oauthClient.endpoints = chosen.endpoints;
    }
    ShowSignIn();
}

void TfrmVestrelMain::SignInClicked() {
    OAuthClient client = CurrentOAuthClient();
    if (client.clientId.isEmpty() || client.endpoints.authorizationUrl.empty() ||
        client.endpoints.tokenUrl.empty()) {
        msgbox::Error(this, QStringLiteral("OAuth2のクライアントIDとエンドポイントを「設定...」で"
                                           "指定してください."));
        return;
    }
    client = oauth_choice::WithLoginHint(std::move(client), eID->text());
    signIn_ = std::make_unique<OAuthSignIn>(client);
    if (openBrowser) {
        signIn_->openBrowser = openBrowser;
    }
    // The sign-in belongs to the mailbox shown when it began.
    signIn_->granted = [this, id = Shown().entry.id](const OAuthGrant& grant) {
        WatchedMailbox* mailbox = FindMailbox(id);
        if (mailbox == nullptr) {
            return;
        }
        mailbox->watch.Tokens().Granted(ToTokenGrant(grant));
        mailbox->watch.SignedIn();
        ShowSignIn();
        // Kept at once, like a password that was just typed: a crash before
        // the close must not lose the sign-in.
        RunReportingErrors([this, mailbox] { SaveOAuthSecrets(*mailbox); });
        msgbox::TellWithoutWaiting(this, msgbox::Icon::Information,
                                   QStringLiteral("サインインしました."));
    };
    signIn_->failed = [this](const QString& why) {
        ShowSignIn();
        msgbox::TellWithoutWaiting(this, msgbox::Icon::Error,
                                   QStringLiteral("サインインできませんでした.\r") + why);
    };
    lblSignedIn->setText(QStringLiteral("ブラウザーでサインインしてください…"));
    signIn_->Start();
}

void TfrmVestrelMain::ShowSignIn() {
    const bool oauth = CurrentAuthMethod() != AuthMethod::Password;
    for (QWidget* control : std::initializer_list<QWidget*>{bSignIn, bOAuthSettings, lblSignedIn}) {
        control->setVisible(oauth);
    }
    ePassWord->setEnabled(!oauth);
    EnableReceiving();
    // A check renews the tokens in its own thread: they are read between
    // checks only.
    if (!oauth || Shown().Checking()) {
        return;
    }
    if (Shown().watch.Tokens().SignedIn()) {
        lblSignedIn->setText(QStringLiteral("サインイン済み: ") + eID->text());
    } else if (!Shown().watch.Tokens().RefreshToken().empty()) {
        lblSignedIn->setText(QStringLiteral("もう一度サインインしてください"));
    } else {
        lblSignedIn->setText(QStringLiteral("サインインしていません"));
    }
}

std::string TfrmVestrelMain::TokenEndpointProblem() const {
    return oauth_choice::TokenEndpointProblem(CurrentOAuthClient(), CurrentAuthMethod());
}

// Asked once, between checks; the checks go on failing, without asking the
// provider again, until the user signs in.
void TfrmVestrelMain::AskToSignInAgain(const std::string& reason) {
    ShowSignIn();
    msgbox::TellWithoutWaiting(
        this, msgbox::Icon::Warning,
        QStringLiteral("OAuth2のサインインが必要です. メール設定の"
                       "「サインイン」を押して、もう一度サインインしてください.\r") +
            QString::fromStdString(reason));
}
