/*
 * Sends one copy of a mail to each destination its MailCopies record still wants, and reports each
 * outcome to that record. It also tells a permanent message refusal apart from other failures, and
 * picks the single address that a one-recipient mail such as the report goes to.
 */
#include "core/pass/Delivery.h"

#include "jtext/trim.h"
#include "mail/MailError.h"
#include "mail/TokenRefused.h"

bool RefusedForGood(const mail::MailError& error) {
    const auto* refused = dynamic_cast<const mail::MessageRefused*>(&error);
    return refused != nullptr && refused->permanent();
}

void DeliverToEach(const std::vector<std::string>& destinationFields, MailCopies& copies,
                   const std::function<void(const std::string& address)>& sendCopy,
                   const std::function<void()>& pause) {
    for (const std::string& field : destinationFields) {
        const std::string address = jtext::TrimControlBytes(field);
        if (address.empty() || !copies.ShouldSend(address)) {
            continue;
        }
        try {
            sendCopy(address);
        } catch (const mail::CertificateError&) {
            throw;
        } catch (const mail::TokenRefused&) {
            throw;
        } catch (const mail::MailError& error) {
            // No pause follows a refused copy; Refused may itself rethrow (EveryCopy does), which
            // ends the whole loop here.
            copies.Refused(address, error);
            continue;
        }
        copies.Sent(address);
        pause();
    }
}

std::string FirstDestination(const std::vector<std::string>& destinationFields) {
    for (const std::string& field : destinationFields) {
        std::string address = jtext::TrimControlBytes(field);
        if (!address.empty()) {
            return address;
        }
    }
    return {};
}
