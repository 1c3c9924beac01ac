/*
 * Builds the security choice and port fields of the mail settings page and ties them together, so
 * that a change of mode refills the port with that mode's usual one. Each hookup remembers the
 * previous mode, so it can tell a usual port from one the user typed. PortIn reads a field back as
 * 1 to 65535, or 0.
 */
#include "app/ConnectionFields.h"

#include <QComboBox>
#include <QRegularExpressionValidator>

#include <memory>

#include "app/ControlPlacement.h"
#include "components/CBEditEx.h"
#include "core/settings/MailSettings.h"

namespace connection_fields {

using placement::Edit;
using placement::Place;

QComboBox* SecurityChoice(QWidget* parent, const char* name, int x, int y) {
    auto* box = Place<QComboBox>(parent, name, x, y, 90, 20);
    // In the order of ConnectionSecurity, so that an index is a mode.
    box->addItems({QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS"), QStringLiteral("なし")});
    return box;
}

TCBEditEx* PortField(QWidget* parent, const char* name, const QString& label, int x, int y) {
    auto* field = Edit(parent, name, label, x, y, 50, imDisable);
    // An empty field is accepted so it can be cleared; the range check is left to PortIn.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), field));
    return field;
}

ConnectionSecurity SecurityOf(const QComboBox* box) {
    return static_cast<ConnectionSecurity>(box->currentIndex());
}

// Choosing a mode puts its usual port in the field, unless the user typed a
// port of their own (one that is not the usual port of the mode before).
void FillUsualPorts(QComboBox* box, QLineEdit* port, MailService service) {
    QObject::connect(box, &QComboBox::currentIndexChanged, port,
                     [box, port, service, previous = SecurityOf(box)]() mutable {
                         const ConnectionSecurity now = SecurityOf(box);
                         const QString usualBefore = QString::number(UsualPort(service, previous));
                         if (port->text().isEmpty() || port->text() == usualBefore) {
                             port->setText(QString::number(UsualPort(service, now)));
                         }
                         previous = now;
                     });
}

int PortIn(const QLineEdit* field) {
    bool ok = false;
    const int port = field->text().toInt(&ok);
    // Example: "110" gives 110, while "0", "70000" and "" give 0.
    return ok && port >= 1 && port <= 65535 ? port : 0;
}

MailService ReceivingService(const QComboBox* protocol) {
    // Any protocol index other than Imap, -1 included, reads as POP3.
    return static_cast<MailProtocol>(protocol->currentIndex()) == MailProtocol::Imap
               ? MailService::Imap
               : MailService::Pop3;
}

void FillUsualReceivingPorts(QComboBox* security, QComboBox* protocol, QLineEdit* port) {
    struct Mode {
        MailService service;
        ConnectionSecurity security;
    };
    // Shared by both connections, so a change of protocol and a change of security update one
    // remembered mode. A copy per lambda would leave the other one stale.
    auto previous = std::make_shared<Mode>(Mode{ReceivingService(protocol), SecurityOf(security)});
    const auto changed = [security, protocol, port, previous] {
        const Mode now{ReceivingService(protocol), SecurityOf(security)};
        const QString usualBefore =
            QString::number(UsualPort(previous->service, previous->security));
        if (port->text().isEmpty() || port->text() == usualBefore) {
            port->setText(QString::number(UsualPort(now.service, now.security)));
        }
        *previous = now;
    };
    QObject::connect(security, &QComboBox::currentIndexChanged, port, changed);
    QObject::connect(protocol, &QComboBox::currentIndexChanged, port, changed);
}

}  // namespace connection_fields
