#pragma once

#include <filesystem>
#include <memory>

#include "app/VestrelMain.h"

// The program's window in a working directory of bench_mailboxes, made with
// that directory as the current one, as the program is started in it. Every
// question is answered yes; any other box is written to standard error.
class BenchWindow {
public:
    explicit BenchWindow(const std::filesystem::path& dir);
    // Stops monitoring if it runs and waits for the checks under way.
    ~BenchWindow();
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    TfrmVestrelMain& operator*() { return *window_; }
    TfrmVestrelMain* operator->() { return window_.get(); }

    // F1 answered yes; throws when monitoring did not start.
    void Start();
    // Stops every mailbox and waits until none monitors; throws when one
    // still does after `ms` milliseconds.
    void StopAndWait(int ms);
    // Mailbox `index` waits for its countdown: its check is over.
    [[nodiscard]] bool Counting(std::size_t index);
    // Throws, with its reason, when the last check of mailbox `index` failed.
    void ThrowIfFailed(std::size_t index);

private:
    std::filesystem::path before_;
    std::unique_ptr<TfrmVestrelMain> window_;
};
