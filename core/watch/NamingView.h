#pragma once

#include <exception>
#include <string>

#include "core/watch/WatchPorts.h"

namespace core {

// The view of one watch among several: with a name, every job log line
// starts with "[name] " and every desktop notification's text (its first
// line) too, so that the user knows which mailbox it is about. Without a
// name everything passes unchanged.
class NamingView final : public WatchView {
public:
    explicit NamingView(WatchView& inner) : inner_(inner) {}

    // The mailbox's name in Shift_JIS; empty for none.
    void SetName(std::string shiftJisName);
    [[nodiscard]] const std::string& Name() const { return name_; }
    // "[name] " as the job log holds it (Shift_JIS), or empty.
    [[nodiscard]] const std::string& Prefix() const { return prefix_; }

    void Log(const std::string& text) override { inner_.Log(prefix_ + text); }
    void ShowProcessing() override { inner_.ShowProcessing(); }
    void ShowWaiting() override { inner_.ShowWaiting(); }
    void NotifyDesktop(const std::string& title, const std::string& text) override {
        inner_.NotifyDesktop(title, desktopPrefix_ + text);
    }
    void TellError(const std::exception& error) override { inner_.TellError(error); }

private:
    WatchView& inner_;
    std::string name_;
    std::string prefix_;
    std::string desktopPrefix_;  // UTF-8
};

}  // namespace core
