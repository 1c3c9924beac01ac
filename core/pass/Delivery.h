#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mail {
class MailError;
}

// The destination a desktop notification goes to, beside the mail
// addresses: it has no "@", so no address field can name it.
inline constexpr std::string_view kDesktopDestination = "(desktop)";

// The copies of one mail (one notification or one forward of one message):
// which destinations still need theirs, and what became of each copy sent.
class MailCopies {
public:
    virtual ~MailCopies() = default;
    // True when a copy should go to `destination` now; false when it needs
    // none (it has its copy, or refused it for good) or must wait for a
    // later check.
    [[nodiscard]] virtual bool ShouldSend(const std::string& destination) = 0;
    // The copy went out. Called before anything else can fail (the pause
    // after it, the next copy), so that what it records survives a crash.
    virtual void Sent(const std::string& destination) = 0;
    // The copy could not be sent. Called inside the handler of `error`, so
    // that `throw;` passes the error on and ends the delivery there.
    virtual void Refused(const std::string& destination, const mail::MailError& error) = 0;
};

// Every destination gets its copy, and a copy that could not be sent ends
// the delivery with its error: for a mail that keeps no record of its copies.
class EveryCopy final : public MailCopies {
public:
    [[nodiscard]] bool ShouldSend(const std::string&) override { return true; }
    void Sent(const std::string&) override {}
    [[noreturn]] void Refused(const std::string&, const mail::MailError&) override { throw; }
};

// A refusal that will not pass: the server refused the message for its
// recipient with a 5xx reply. Any other failure (a 4xx refusal, a lost or
// refused connection, a time-out, a refused sign-in or sender) may pass, and
// the copy is tried again later.
[[nodiscard]] bool RefusedForGood(const mail::MailError& error);

// The delivery loop of the notification and forward mails: every destination
// field in order, trimmed of the bytes 0x00 to 0x20 at both ends; an empty one
// is passed over, and so is one that `copies` does not want now. Every other
// one gets one copy through `sendCopy`, then `copies` hears of it and
// `pause` follows. A copy that fails with a mail::MailError goes to
// copies.Refused without a pause, and the loop goes on with the next
// destination; but a refused certificate or a refused OAuth2 token ends the
// loop at once and goes on to the caller, since they keep every destination
// from its copy until the user acts. Any other error ends the loop too.
void DeliverToEach(const std::vector<std::string>& destinationFields, MailCopies& copies,
                   const std::function<void(const std::string& address)>& sendCopy,
                   const std::function<void()>& pause);

// The first destination field that is not empty once trimmed, trimmed; empty
// when there is none.
[[nodiscard]] std::string FirstDestination(const std::vector<std::string>& destinationFields);
