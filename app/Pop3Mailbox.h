/*
 * Adapts a mail::Pop3Client to PassMailbox, and each member hands the call on unchanged. The
 * client is held by reference, so it must outlive the mailbox, and copying is deleted.
 */
#pragma once

#include "app/CheckPass.h"
#include "mail/Pop3Client.h"

// The check pass's mailbox over the POP3 client.
class Pop3Mailbox final : public PassMailbox {
public:
    explicit Pop3Mailbox(mail::Pop3Client& client) : client_(client) {}
    Pop3Mailbox(const Pop3Mailbox&) = delete;
    Pop3Mailbox& operator=(const Pop3Mailbox&) = delete;

    void Connect() override { client_.Connect(); }
    int CheckMessages() override { return client_.CheckMessages(); }
    mail::Message Retrieve(int number) override { return client_.Retrieve(number); }
    void Delete(int number) override { client_.Delete(number); }
    void Disconnect() override { client_.Disconnect(); }

private:
    mail::Pop3Client& client_;
};
