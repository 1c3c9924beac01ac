/*
 * Adapts a POP3 client to the PassMailbox interface of the check pass, holding it by reference
 * without owning it.
 */
#pragma once

#include "core/CheckPass.h"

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
    std::optional<mail::Message> Retrieve(int number) override;
    void Delete(int number) override;
    void Disconnect() override;

private:
    // The client must outlive this mailbox, which keeps only a reference to it.
    mail::Pop3Client& client_;
};
