#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "mail/ImapClient.h"

namespace core {

// Between checks, one IMAP connection that idles on the watched folder
// (IDLE) and says when the server announces new mail. The idle command is
// ended and sent again every `renewal` (well inside the 29 minutes servers
// allow, and short enough that a connection that died without a word shows
// within two minutes: ending it awaits the server's answer, for at most the
// read time-out of a minute). It runs in a
// thread of its own; its callbacks come from that thread. A server without
// IDLE ends it quietly: the interval check alone watches that mailbox.
class IdleWatch {
public:
    struct Events {
        std::function<void()> newMail;
        // The connection failed or could not be made (UTF-8 reason).
        std::function<void(const std::string&)> failed;
    };

    IdleWatch(mail::ImapSettings settings, std::string folder, Events events,
              std::chrono::milliseconds renewal = std::chrono::seconds(55));
    // Stops without waiting for the connection to close: a server that no
    // longer answers never holds up the caller. No callback comes after.
    ~IdleWatch();
    IdleWatch(const IdleWatch&) = delete;
    IdleWatch& operator=(const IdleWatch&) = delete;

private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared, mail::ImapSettings settings,
                    const std::string& folder, std::chrono::milliseconds renewal);

    std::shared_ptr<Shared> shared_;
};

}  // namespace core
