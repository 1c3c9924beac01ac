/*
 * Forwards each mailbox call to the POP3 client it wraps. Retrieve fetches the raw message, parses
 * it, and takes the charset parameter from the top-level Content-Type. A message that cannot be
 * fetched gives an empty result.
 */
#include "app/Pop3Mailbox.h"

#include "mail/MimeEntity.h"
#include "mail/Pop3Client.h"

void Pop3Mailbox::Connect() {
    client_.Connect();
}

int Pop3Mailbox::CheckMessages() {
    return client_.CheckMessages();
}

RetrievedMail Pop3Mailbox::Retrieve(int number) {
    const auto raw = client_.RetrieveRaw(number);
    if (!raw) {
        return {};
    }
    RetrievedMail retrieved;
    retrieved.message = mail::ParseMessage(*raw);
    const mail::MimeEntity entity = mail::SplitEntity(*raw);
    retrieved.bodyCharset = mail::ParseParameters(entity.Value("content-type")).Get("charset");
    return retrieved;
}

void Pop3Mailbox::Delete(int number) {
    client_.Delete(number);
}

void Pop3Mailbox::Disconnect() {
    client_.Disconnect();
}
