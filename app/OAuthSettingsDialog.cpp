/*
 * Builds a form dialog with one line edit for each client field, filled from the given client, and
 * reads them back into a client through Client(). For any method other than Custom, the endpoint
 * and scope fields are read-only. The extra authorization parameters have no field: they are kept
 * from the constructor's client and copied unchanged into every result of Client().
 */
#include "app/OAuthSettingsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace {

QLineEdit* Field(QWidget* parent, const char* name, const QString& text) {
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(QString::fromLatin1(name));
    // Each field gets the same minimum width, so the long endpoint URLs fit without the dialog
    // being resized.
    field->setMinimumWidth(360);
    return field;
}

}  // namespace

OAuthSettingsDialog::OAuthSettingsDialog(QWidget* parent, AuthMethod method,
                                         const OAuthClient& client)
    : QDialog(parent), extraAuthorizationParameters_(client.extraAuthorizationParameters) {
    setWindowTitle(QStringLiteral("OAuth2の設定"));
    eClientId = Field(this, "eClientId", client.clientId);
    eClientSecret = Field(this, "eClientSecret", client.clientSecret);
    // The secret is masked as it is typed, but Client() still reads the plain text.
    eClientSecret->setEchoMode(QLineEdit::Password);
    eAuthorizationUrl =
        Field(this, "eAuthorizationUrl", QString::fromStdString(client.endpoints.authorizationUrl));
    eTokenUrl = Field(this, "eTokenUrl", QString::fromStdString(client.endpoints.tokenUrl));
    eScopes = Field(this, "eScopes", QString::fromStdString(client.endpoints.scopes));
    const bool custom = method == AuthMethod::Custom;
    for (QLineEdit* fixed : {eAuthorizationUrl, eTokenUrl, eScopes}) {
        fixed->setReadOnly(!custom);
    }

    // Constructed with this as parent, the layout becomes the dialog's layout, and each field
    // added to a row is placed in it.
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("クライアントID"), eClientId);
    form->addRow(QStringLiteral("クライアントシークレット (あれば)"), eClientSecret);
    form->addRow(QStringLiteral("認可エンドポイント"), eAuthorizationUrl);
    form->addRow(QStringLiteral("トークンエンドポイント"), eTokenUrl);
    form->addRow(QStringLiteral("スコープ"), eScopes);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK and Cancel only close the dialog with a result; nothing is read back until Client() is
    // called.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

OAuthClient OAuthSettingsDialog::Client() const {
    OAuthClient client;
    // Id, secret and URLs lose only leading and trailing whitespace. The scopes go through
    // simplified(), so inner runs of spaces become one: " openid   email " gives "openid email".
    client.clientId = eClientId->text().trimmed();
    client.clientSecret = eClientSecret->text().trimmed();
    client.endpoints.authorizationUrl = eAuthorizationUrl->text().trimmed().toStdString();
    client.endpoints.tokenUrl = eTokenUrl->text().trimmed().toStdString();
    client.endpoints.scopes = eScopes->text().simplified().toStdString();
    client.extraAuthorizationParameters = extraAuthorizationParameters_;
    return client;
}
