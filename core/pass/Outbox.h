#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pass/DeliverySettings.h"
#include "mail/ConnectionOptions.h"

struct ComposedMail;
class MailCopies;

// Composes the notification and forward mails and sends one copy of each to
// every destination, one SMTP connection a copy. Between copies it pauses so
// that a slow server is not flooded; how to wait is the caller's (the window
// keeps its events going), how long is the outbox's rule.
class Outbox {
public:
    // The pause that follows every copy that went out.
    static constexpr std::uint32_t kPauseAfterEachCopyMs = 3000;

    using Pause = std::function<void(std::uint32_t ms)>;

    // `connection` holds the time-outs and the idle callback of every SMTP
    // connection.
    Outbox(DeliverySettings settings, mail::ConnectionOptions connection, Pause pause);

    // `copies` says which destinations want a copy now and hears of each
    // copy sent, before the pause that follows it, so that the caller can
    // make that durable before anything else can fail; and of each copy that
    // could not be sent (DeliverToEach tells which errors end the delivery
    // instead).
    //
    // The notification of a matched keyword; `dateStamp` is "yyyymmddhhnnss".
    void Notify(std::string_view subject, std::string_view sender, std::string_view keyword,
                std::string_view dateStamp, MailCopies& copies) const;
    // The forward of a message whose body texts are `bodyList` (Shift_JIS).
    void Forward(std::string_view subject, std::string_view sender,
                 const std::vector<std::string>& bodyList, MailCopies& copies) const;

    // A mail of the program's own (Shift_JIS texts) to the first destination
    // only, with no pause after it.
    void Report(std::string_view subject, const std::vector<std::string>& lines) const;

private:
    void Deliver(const ComposedMail& mail, MailCopies& copies) const;

    DeliverySettings settings_;
    mail::ConnectionOptions connection_;
    Pause pause_;
};
