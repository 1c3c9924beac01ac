#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/pass/CheckPass.h"

// What a pass read of its mailbox, and the seconds it spent in each of the
// mailbox's steps (the time with the server).
struct MailboxCounts {
    int whole = 0;
    int headers = 0;
    std::map<std::string, double> seconds;
};

// A mailbox that passes everything on and counts the messages retrieved, so
// that a benchmark can tell it measured the pass it means to, and where the
// time of the pass went.
class CountingMailbox final : public PassMailbox {
    // Defined ahead of the steps, whose return types it gives.
    template <typename Step>
    auto Timed(const std::string& what, const Step& step) {
        const auto start = std::chrono::steady_clock::now();
        struct Add {
            double& to;
            std::chrono::steady_clock::time_point start;
            ~Add() {
                to +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        } add{counts.seconds[what], start};
        return step();
    }

public:
    explicit CountingMailbox(std::unique_ptr<PassMailbox> inner) : inner_(std::move(inner)) {}
    void Connect() override {
        Timed("login and open", [&] { inner_->Connect(); });
    }
    int CheckMessages() override {
        return Timed("search", [&] { return inner_->CheckMessages(); });
    }
    std::string Identity() const override { return inner_->Identity(); }
    std::optional<std::vector<MessageId>> UniqueIds() override {
        return Timed("search", [&] { return inner_->UniqueIds(); });
    }
    void Plan(const std::vector<int>& numbers, bool headersOnly) override {
        Timed("fetch", [&] { inner_->Plan(numbers, headersOnly); });
    }
    std::optional<mail::Message> Retrieve(int number) override {
        ++counts.whole;
        return Timed("fetch", [&] { return inner_->Retrieve(number); });
    }
    std::optional<mail::Message> RetrieveHeaders(int number) override {
        ++counts.headers;
        return Timed("fetch", [&] { return inner_->RetrieveHeaders(number); });
    }
    std::optional<long> LoginDelaySeconds() const override { return inner_->LoginDelaySeconds(); }
    void Delete(int number) override { inner_->Delete(number); }
    std::string LoginFailedText() const override { return inner_->LoginFailedText(); }
    void Disconnect() override {
        Timed("logout", [&] { inner_->Disconnect(); });
    }

    MailboxCounts counts;

private:
    std::unique_ptr<PassMailbox> inner_;
};
