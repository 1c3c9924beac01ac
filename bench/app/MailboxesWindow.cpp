/*
 * Drives the program's window for benchmarks without a user. SpinUntil runs a local event loop
 * until a condition holds or a deadline passes, and the other methods use it to wait. BenchWindow
 * installs an automatic answer for message boxes and changes the current directory before it
 * creates the window, so boxes raised while the window reads its files are answered too. Its
 * destructor undoes these steps in reverse order.
 */
#include "bench/app/MailboxesWindow.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench/app/MailboxesBench.h"
#include "platform/MessageBox.h"

namespace fs = std::filesystem;

// Tests done every 5 ms. It returns true at once, without a loop, when done already holds. It
// returns false when the deadline fires first, so a done that never holds makes it a plain wait of
// ms milliseconds.
bool SpinUntil(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QTimer poll;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool inTime = true;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        inTime = false;
        loop.quit();
    });
    if (done()) {
        return true;
    }
    poll.start(5);
    deadline.start(ms);
    loop.exec();
    return inTime;
}

BenchWindow::BenchWindow(const fs::path& dir) : before_(fs::current_path()) {
    // Picks yes when offered. Otherwise it logs the text and takes the first button.
    msgbox::SetResponder([](const msgbox::Shown& box) {
        if (box.buttons.contains(msgbox::kYes)) {
            return msgbox::kYes;
        }
        std::fprintf(stderr, "box: %s\n", box.text.toStdString().c_str());
        return box.buttons.front();
    });
    fs::current_path(dir);
    window_ = std::make_unique<TfrmVestrelMain>();
    window_->show();
}

// Monitoring stops while the window still exists. Errors are only printed, because a destructor
// must not throw.
BenchWindow::~BenchWindow() {
    try {
        StopAndWait(90'000);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    window_.reset();
    msgbox::SetResponder({});
    fs::current_path(before_);
}

void BenchWindow::Start() {
    // After the click, every mailbox must report monitoring, or Start throws with its 1-based
    // number.
    window_->b1Click();
    for (std::size_t i = 0; i < window_->MailboxCount(); ++i) {
        if (!window_->Mailbox(i).watch.Monitoring()) {
            throw std::runtime_error("monitoring did not start for mailbox " +
                                     std::to_string(i + 1));
        }
    }
}

void BenchWindow::StopAndWait(int ms) {
    const auto monitoring = [this] {
        for (std::size_t i = 0; i < window_->MailboxCount(); ++i) {
            if (window_->Mailbox(i).watch.Monitoring()) {
                return true;
            }
        }
        return false;
    };
    // When nothing monitors, Stop is not called and the wait is skipped.
    if (!monitoring()) {
        return;
    }
    window_->Stop();
    if (!SpinUntil([&] { return !monitoring(); }, ms)) {
        throw std::runtime_error("monitoring did not stop");
    }
}

bool BenchWindow::Counting(std::size_t index) {
    return window_->Mailbox(index).Counting();
}

void BenchWindow::ThrowIfFailed(std::size_t index) {
    const WatchedMailbox& mailbox = window_->Mailbox(index);
    // A failed report is checked before any stored exception.
    if (mailbox.lastReport.failed) {
        throw std::runtime_error("the check of mailbox " + std::to_string(index + 1) +
                                 " failed: " + mailbox.lastReport.trouble);
    }
    if (mailbox.lastError) {
        std::rethrow_exception(mailbox.lastError);
    }
}
