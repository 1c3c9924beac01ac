#pragma once

#include <QDialog>

#include "app/OAuthClient.h"
#include "core/settings/OAuthProviders.h"

class QLineEdit;

// The client registered with the provider (id and, for clients that have
// one, secret) and, for a custom provider, its endpoints and scopes. A known
// provider's endpoints are shown and cannot be edited.
class OAuthSettingsDialog : public QDialog {
public:
    OAuthSettingsDialog(QWidget* parent, AuthMethod method, const OAuthClient& client);

    [[nodiscard]] OAuthClient Client() const;

    QLineEdit* eClientId;
    QLineEdit* eClientSecret;
    QLineEdit* eAuthorizationUrl;
    QLineEdit* eTokenUrl;
    QLineEdit* eScopes;

private:
    QString extraAuthorizationParameters_;
};
