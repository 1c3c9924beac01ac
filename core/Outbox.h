#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DeliverySettings.h"
#include "mail/ConnectionOptions.h"

struct ComposedMail;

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

    // `sent` (may be empty) is called after each copy has gone out, before the
    // pause that follows it, so that the caller can make the message's key
    // durable before anything else can fail. An error of a copy (a
    // mail::MailError) ends the delivery at once, with no pause and no further
    // copies, and goes on to the caller.
    //
    // The notification of a matched keyword; `dateStamp` is "yyyymmddhhnnss".
    void Notify(std::string_view subject, std::string_view sender, std::string_view keyword,
                std::string_view dateStamp, const std::function<void()>& sent) const;
    // The forward of a message whose body texts are `bodyList` (Shift_JIS).
    void Forward(std::string_view subject, std::string_view sender,
                 const std::vector<std::string>& bodyList, const std::function<void()>& sent) const;

    // A mail of the program's own (Shift_JIS texts) to the first destination
    // only, with no pause after it.
    void Report(std::string_view subject, const std::vector<std::string>& lines) const;

private:
    void Deliver(const ComposedMail& mail, const std::function<void()>& sent) const;

    DeliverySettings settings_;
    mail::ConnectionOptions connection_;
    Pause pause_;
};
