/*
 * Passes each mailbox call of the check pass straight to the referenced POP3 client; Retrieve uses
 * TryRetrieve and passes its optional result through.
 */
#include "core/Pop3Mailbox.h"

#include "mail/Pop3Client.h"

void Pop3Mailbox::Connect() {
    client_.Connect();
}

int Pop3Mailbox::CheckMessages() {
    return client_.CheckMessages();
}

std::optional<mail::Message> Pop3Mailbox::Retrieve(int number) {
    return client_.TryRetrieve(number);
}

void Pop3Mailbox::Delete(int number) {
    client_.Delete(number);
}

void Pop3Mailbox::Disconnect() {
    client_.Disconnect();
}
