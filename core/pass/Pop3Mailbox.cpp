#include "core/pass/Pop3Mailbox.h"

#include "mail/Pop3Client.h"

void Pop3Mailbox::Connect() {
    topRefused_ = false;
    client_.Connect();
}

int Pop3Mailbox::CheckMessages() {
    return client_.CheckMessages();
}

std::string Pop3Mailbox::Identity() const {
    const auto& settings = client_.settings;
    return settings.host + ':' + std::to_string(settings.port) + '\n' + settings.username;
}

// Asked only of a server that lists UIDL and TOP in its capabilities, so that
// one without CAPA is spoken to exactly as before.
std::optional<std::vector<MessageId>> Pop3Mailbox::UniqueIds() {
    if (!client_.Capabilities().uidl) {
        return std::nullopt;
    }
    auto listed = client_.ListUniqueIds();
    if (!listed) {
        return std::nullopt;
    }
    std::vector<MessageId> ids;
    ids.reserve(listed->size());
    for (auto& entry : *listed) {
        ids.push_back({entry.number, std::move(entry.id)});
    }
    return ids;
}

void Pop3Mailbox::Plan(const std::vector<int>& numbers, bool headersOnly) {
    client_.PlanRetrievals(numbers, headersOnly && TopUsable()
                                        ? mail::Pop3Client::Fetch::HeadersOnly
                                        : mail::Pop3Client::Fetch::Whole);
}

std::optional<mail::Message> Pop3Mailbox::Retrieve(int number) {
    return client_.TryRetrieve(number);
}

std::optional<mail::Message> Pop3Mailbox::RetrieveHeaders(int number) {
    if (!TopUsable()) {
        return client_.TryRetrieve(number);
    }
    if (auto headers = client_.TryRetrieveHeaders(number)) {
        headers->headerOnly = true;
        return headers;
    }
    // TOP is optional: a server without it refuses every message so, while
    // one that lacks this message refuses RETR as well.
    auto whole = client_.TryRetrieve(number);
    topRefused_ = whole.has_value();
    return whole;
}

bool Pop3Mailbox::TopUsable() const {
    return client_.Capabilities().top && !topRefused_;
}

std::optional<long> Pop3Mailbox::LoginDelaySeconds() const {
    return client_.Capabilities().loginDelay;
}

void Pop3Mailbox::Delete(int number) {
    client_.Delete(number);
}

void Pop3Mailbox::Disconnect() {
    client_.Disconnect();
}
