#pragma once

#include <string>
#include <vector>

#include "mail/SmtpClient.h"

// The footer lines of the notification mail: who publishes the program and
// where to find it.
struct PublisherFooter {
    std::string name;
    std::string url;
};

// What the notification and forward mails need of the settings, taken as the
// fields hold them at the moment a mail goes out (the user may edit them
// between two passes). Texts are Shift_JIS, as typed.
struct DeliverySettings {
    std::string smtpHost;
    // Port, security, trust and login of the SMTP server, always taken from
    // the settings (the defaults live with them, not here). Its connection
    // options are the outbox's.
    mail::SmtpSettings smtp;
    // The five destination fields in order, untrimmed: the delivery loop
    // trims them and passes over the empty ones.
    std::vector<std::string> destinations;
    // The sender address field, used as typed for the From header.
    std::string sender;
    PublisherFooter footer;
};
