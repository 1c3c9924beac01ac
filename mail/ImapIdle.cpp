// IDLE (RFC 2177): the server tells of new mail the moment it arrives.
#include <chrono>
#include <string>

#include "mail/ImapClient.h"
#include "mail/ImapClientSteps.h"
#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/ReasonText.h"
#include "mail/WakeSignal.h"

namespace mail {
namespace {

using Clock = std::chrono::steady_clock;
using reason::Then;

// A tagged response while idling must end our IDLE: any other tag means the
// conversation is not what we think.
ImapResponse Ours(const std::string& tag, ImapResponse response) {
    // Any tagged reply other than our own tag is treated as a protocol breakdown and throws, with
    // the raw line attached.
    if (response.tag != tag) {
        throw MailError(imap::NotUnderstood("IDLE", response.line), response.line);
    }
    return response;
}

}  // namespace

bool ImapClient::SupportsIdle() const {
    return capabilities_.Has("IDLE");
}

ImapIdleEnd ImapClient::Idle(int timeoutMs, const WakeSignal* wake) {
    return HidingToken([&] {
        RequireSelected("IDLE");
        if (!SupportsIdle()) {
            throw MailError(Then(imap::Failed("IDLE"), "サーバーがIDLEに対応していません"));
        }
        // Returns before sending IDLE when new mail or a wake is already pending, so no idle round
        // trip is spent.
        if (newMail_) {
            return ImapIdleEnd::NewMail;
        }
        if (wake != nullptr && wake->IsRaised()) {
            return ImapIdleEnd::Woken;
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        ImapIdleEnd end = ImapIdleEnd::TimedOut;
        const ImapResponse tagged = Guarded("IDLE", [&](LineConnection& connection) {
            const std::string tag = NextTag();
            connection.WriteLine(tag + " IDLE");
            // Untagged responses that arrive before the "+" are read and passed over. Next still
            // handles them, and the loop below checks newMail_.
            for (;;) {
                ImapResponse response = Next();
                if (response.kind == ImapResponse::Kind::Continuation) {
                    break;
                }
                if (response.kind == ImapResponse::Kind::Tagged) {
                    return Ours(tag, std::move(response));  // refused, or ended before it began
                }
            }
            while (!newMail_) {
                int left = 0;
                // With timeoutMs of zero or less the deadline is never checked, and 0 is passed to
                // WaitReadable.
                if (timeoutMs > 0) {
                    const auto now = Clock::now();
                    if (now >= deadline) {
                        break;
                    }
                    // Rounding up means, for example, that 0.4 ms left becomes 1 rather than 0.
                    left = static_cast<int>(
                        std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
                }
                const Readiness ready =
                    connection.WaitReadable(left, wake != nullptr ? wake->Fd() : -1);
                if (ready == Readiness::Woken) {
                    end = ImapIdleEnd::Woken;
                    break;
                }
                if (ready == Readiness::TimedOut) {
                    break;
                }
                ImapResponse response = Next();
                if (response.kind == ImapResponse::Kind::Tagged) {
                    return Ours(tag, std::move(response));  // the server ended the idle itself
                }
            }
            // DONE ends the idle. The server's tagged completion is then read, together with any
            // untagged data sent meanwhile.
            connection.WriteLine("DONE");
            return ReadUpTo(tag, {}, {}, {});
        });
        Check("IDLE", tagged);
        // New mail seen during the idle or while reading the completion wins over Woken or
        // TimedOut.
        return newMail_ ? ImapIdleEnd::NewMail : end;
    });
}

}  // namespace mail
