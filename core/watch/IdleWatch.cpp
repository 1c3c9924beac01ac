/*
 * Watches one IMAP folder with IDLE on a detached thread and reports new mail or a failure through
 * the owner's events. The owner and the thread share a Shared record. Destroying the owner marks
 * the record stopped and raises the wake signal. That ends the IDLE loop while the thread still
 * holds the record.
 */
#include "core/watch/IdleWatch.h"

#include <mutex>
#include <thread>
#include <utility>

#include "mail/MailError.h"
#include "mail/ReasonText.h"
#include "mail/WakeSignal.h"

namespace core {

// What the thread and the owner share: the thread may outlive the owner
// while its connection closes.
struct IdleWatch::Shared {
    std::mutex mutex;
    bool stopped = false;
    Events events;
    mail::WakeSignal wake;

    template <typename Call>
    void Tell(const Call& call) {
        // The event runs under the mutex, so once the destructor has set stopped, no event is
        // running or will run.
        const std::lock_guard lock(mutex);
        if (!stopped) {
            call(events);
        }
    }
};

IdleWatch::IdleWatch(mail::ImapSettings settings, std::string folder, Events events,
                     std::chrono::milliseconds renewal)
    : shared_(std::make_shared<Shared>()) {
    shared_->events = std::move(events);
    std::thread([shared = shared_, settings = std::move(settings), folder = std::move(folder),
                 renewal]() mutable {
        Run(shared, std::move(settings), folder, renewal);
    }).detach();
}

IdleWatch::~IdleWatch() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
    }
    shared_->wake.Wake();
}

void IdleWatch::Run(const std::shared_ptr<Shared>& shared, mail::ImapSettings settings,
                    const std::string& folder, std::chrono::milliseconds renewal) {
    mail::ImapClient client;
    client.settings = std::move(settings);
    try {
        client.Connect();
        (void)client.Select(folder, mail::ImapMode::ReadOnly);
        // A server without IDLE ends the thread quietly, and no event is told.
        if (!client.SupportsIdle()) {
            client.Disconnect();
            return;
        }
        while (!shared->wake.IsRaised()) {
            const auto end = client.Idle(static_cast<int>(renewal.count()), &shared->wake);
            if (end == mail::ImapIdleEnd::NewMail) {
                shared->Tell([](Events& events) { events.newMail(); });
                (void)client.SearchNewUids(0);  // what was announced is taken as told
            }
        }
        client.Disconnect();
    } catch (const std::exception& error) {
        // Any failure, including one during connect or select, ends the watch with one failed
        // event, unless the owner is already gone.
        const std::string why = mail::reason::Utf8Text(error.what());
        shared->Tell([&why](Events& events) { events.failed(why); });
    }
}

}  // namespace core
