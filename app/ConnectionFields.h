#pragma once

#include <QString>

#include "core/settings/ConnectionSecurity.h"

class QComboBox;
class QLineEdit;
class QWidget;
class TCBEditEx;

// The fields of the mail settings page that say how a server is reached.
namespace connection_fields {

// A choice of SSL/TLS, STARTTLS and なし, in the order of ConnectionSecurity.
QComboBox* SecurityChoice(QWidget* parent, const char* name, int x, int y);
// A field of up to five digits.
TCBEditEx* PortField(QWidget* parent, const char* name, const QString& label, int x, int y);
ConnectionSecurity SecurityOf(const QComboBox* box);
// Choosing a mode puts its usual port in the field, unless the user typed a
// port of their own.
void FillUsualPorts(QComboBox* box, QLineEdit* port, MailService service);
// The same for the receiving server, whose usual ports follow the protocol
// too (POP3 or IMAP, in the order of MailProtocol).
void FillUsualReceivingPorts(QComboBox* security, QComboBox* protocol, QLineEdit* port);
// The port a field holds, or 0 when it holds none in 1 to 65535.
int PortIn(const QLineEdit* field);

}  // namespace connection_fields
