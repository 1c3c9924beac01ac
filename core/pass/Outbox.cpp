/*
 * Composes the notification, forward and report mails and sends them over SMTP with the delivery
 * settings the outbox was built with. Notify and Forward reach every destination through
 * DeliverToEach, with a pause after each copy sent. Report goes only to the first destination that
 * is not empty, with no copy record and no pause.
 */
#include "core/pass/Outbox.h"

#include <utility>

#include "core/pass/Delivery.h"
#include "core/pass/MailComposer.h"
#include "mail/SmtpClient.h"

Outbox::Outbox(DeliverySettings settings, mail::ConnectionOptions connection, Pause pause)
    : settings_(std::move(settings)),
      connection_(std::move(connection)),
      pause_(std::move(pause)) {}

void Outbox::Notify(std::string_view subject, std::string_view sender, std::string_view keyword,
                    std::string_view dateStamp, MailCopies& copies) const {
    Deliver(ComposeNotification(subject, sender, keyword, dateStamp, settings_.sender,
                                settings_.footer),
            copies);
}

void Outbox::Forward(std::string_view subject, std::string_view sender,
                     const std::vector<std::string>& bodyList, MailCopies& copies) const {
    Deliver(ComposeForward(subject, sender, bodyList, settings_.sender), copies);
}

void Outbox::Report(std::string_view subject, const std::vector<std::string>& lines) const {
    const std::string address = FirstDestination(settings_.destinations);
    // When no destination is filled in, the report is not sent and nothing is logged.
    if (address.empty()) {
        return;
    }
    const ComposedMail mail = ComposeReport(subject, lines, settings_.sender);
    mail::SmtpSettings smtp = settings_.smtp;
    // The connection options always come from the outbox and replace whatever the stored SMTP
    // settings carried.
    smtp.options = connection_;
    mail::SendOneMail(smtp, settings_.smtpHost, mail.subject, address, mail.sender, mail.body);
}

void Outbox::Deliver(const ComposedMail& mail, MailCopies& copies) const {
    mail::SmtpSettings smtp = settings_.smtp;
    smtp.options = connection_;
    DeliverToEach(
        settings_.destinations, copies,
        [&](const std::string& address) {
            mail::SendOneMail(smtp, settings_.smtpHost, mail.subject, address, mail.sender,
                              mail.body);
        },
        [&] {
            // Without a pause callback, the copies go out back to back.
            if (pause_) {
                pause_(kPauseAfterEachCopyMs);
            }
        });
}
