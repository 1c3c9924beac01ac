#pragma once

#include <exception>
#include <memory>

#include "app/BackgroundCheck.h"
#include "app/WatchAdapters.h"
#include "core/settings/MailboxSettings.h"
#include "core/watch/Watch.h"

class QString;
class TfrmVestrelMain;

// One mailbox as the window runs it: its settings (the page shows those of
// one mailbox at a time, and takes them back before anything reads them),
// its watch, the check under way and how the last one went.
struct WatchedMailbox {
    WatchedMailbox(TfrmVestrelMain& window, UnreadFiles& unread, MailboxEntry mailbox)
        : entry(std::move(mailbox)),
          view(window, *this),
          watch(view, unread, FilesOfMailbox(entry.id)) {}
    WatchedMailbox(const WatchedMailbox&) = delete;
    WatchedMailbox& operator=(const WatchedMailbox&) = delete;
    ~WatchedMailbox() { check.reset(); }  // called off before the watch goes

    [[nodiscard]] bool Checking() const { return check != nullptr; }
    // Monitoring, and no check under way.
    [[nodiscard]] bool Waiting() const { return watch.Monitoring() && !Checking(); }
    // Waiting, and no check asked for yet: the countdown runs.
    [[nodiscard]] bool Counting() const { return Waiting() && !watch.CheckAsked(); }
    // The health as the window shows it, taken from the watch between its
    // checks only: during one, the check's thread is changing it.
    void TakeHealth() {
        if (!Checking()) {
            inTrouble = watch.Health().InTrouble();
            troubleText = watch.TroubleText();
        }
    }

    MailboxEntry entry;
    // The OAuth2 method the watch's tokens belong to.
    AuthMethod signedInMethod = AuthMethod::Password;
    WindowWatchView view;
    core::Watch watch;
    std::unique_ptr<BackgroundCheck> check;
    core::CheckReport lastReport;
    std::exception_ptr lastError;
    bool inTrouble = false;
    std::string troubleText;  // UTF-8
};

// The name the window shows: the mailbox's own, or for an unnamed first
// mailbox the one it gets once there is another.
[[nodiscard]] QString ListedName(const MailboxEntry& entry);
