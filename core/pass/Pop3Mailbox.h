#pragma once

#include "core/pass/CheckPass.h"

namespace mail {
class Pop3Client;
}

// The check pass's mailbox over the POP3 client.
class Pop3Mailbox final : public PassMailbox {
public:
    explicit Pop3Mailbox(mail::Pop3Client& client) : client_(client) {}
    Pop3Mailbox(const Pop3Mailbox&) = delete;
    Pop3Mailbox& operator=(const Pop3Mailbox&) = delete;

    void Connect() override;
    int CheckMessages() override;
    std::string Identity() const override;
    std::optional<std::vector<MessageId>> UniqueIds() override;
    void Plan(const std::vector<int>& numbers, bool headersOnly) override;
    std::optional<mail::Message> Retrieve(int number) override;
    // TOP n 0; once the server refuses TOP for a message that RETR then
    // gives, RETR for the rest of the session.
    std::optional<mail::Message> RetrieveHeaders(int number) override;
    std::optional<long> LoginDelaySeconds() const override;
    void Delete(int number) override;
    void Disconnect() override;

private:
    [[nodiscard]] bool TopUsable() const;

    mail::Pop3Client& client_;
    bool topRefused_ = false;
};
