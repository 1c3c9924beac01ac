/*
 * Presents an IMAP folder to the check pass as numbered messages. CheckMessages takes a snapshot
 * of the UIDs, and every later call turns a pass number (its 1-based position in that snapshot)
 * into a UID through UidOf. Plan can fetch headers ahead in one batch into headers_, which
 * RetrieveHeaders uses up before it falls back to a single fetch. Deletions go straight to the
 * client, and the note callback hears when one could only be marked.
 */
#include "core/pass/ImapMailbox.h"

#include <utility>

#include "core/watch/LogText.h"

ImapPassMailbox::ImapPassMailbox(mail::ImapSettings settings, std::string folder, bool readOnly,
                                 std::function<void(const std::string&)> note)
    : folder_(std::move(folder)), readOnly_(readOnly), note_(std::move(note)) {
    client_.settings = std::move(settings);
}

void ImapPassMailbox::Connect() {
    // Headers fetched ahead belong to the previous numbering, so they are dropped before
    // reconnecting.
    headers_.clear();
    client_.Connect();
    (void)client_.Select(folder_, readOnly_ ? mail::ImapMode::ReadOnly : mail::ImapMode::ReadWrite);
}

int ImapPassMailbox::CheckMessages() {
    // uids_ fixes the numbering for the rest of the pass: number n stays uids_[n-1] until
    // CheckMessages runs again.
    uids_ = client_.SearchNewUids(0);
    return static_cast<int>(uids_.size());
}

std::string ImapPassMailbox::Identity() const {
    const auto& settings = client_.settings;
    return "imap " + settings.host + ':' + std::to_string(settings.port) + '\n' +
           settings.username + '\n' + folder_ + '\n' +
           std::to_string(client_.Mailbox().uidValidity);
}

std::optional<std::vector<MessageId>> ImapPassMailbox::UniqueIds() {
    std::vector<MessageId> ids;
    ids.reserve(uids_.size());
    for (std::size_t i = 0; i < uids_.size(); ++i) {
        // For example, uids_ {17, 42} gives the ids {1, "17"} and {2, "42"}.
        ids.push_back({static_cast<int>(i + 1), std::to_string(uids_[i])});
    }
    return ids;
}

// Headers are asked for in batches; whole messages one at a time, since
// each may be large.
void ImapPassMailbox::Plan(const std::vector<int>& numbers, bool headersOnly) {
    headers_.clear();
    if (!headersOnly || numbers.empty()) {
        return;
    }
    std::vector<std::uint32_t> uids;
    std::map<std::uint32_t, int> numberOf;
    for (const int number : numbers) {
        uids.push_back(UidOf(number));
        // The fetch reply carries UIDs, so numberOf maps each one back to the pass number it was
        // asked for under.
        numberOf[uids.back()] = number;
    }
    for (auto& fetched : client_.FetchHeaders(std::move(uids))) {
        headers_[numberOf[fetched.uid]] = std::move(fetched.message);
    }
}

std::optional<mail::Message> ImapPassMailbox::Retrieve(int number) {
    auto fetched = client_.FetchMessage(UidOf(number));
    if (!fetched) {
        return std::nullopt;
    }
    return std::move(fetched->message);
}

std::optional<mail::Message> ImapPassMailbox::RetrieveHeaders(int number) {
    if (const auto found = headers_.find(number); found != headers_.end()) {
        // A header fetched ahead is handed out once and then removed; asking for the same number
        // again fetches it afresh.
        mail::Message message = std::move(found->second);
        headers_.erase(found);
        return message;
    }
    auto fetched = client_.FetchHeaders({UidOf(number)});
    if (fetched.empty()) {
        return std::nullopt;
    }
    return std::move(fetched.front().message);
}

void ImapPassMailbox::Delete(int number) {
    const std::uint32_t uid = UidOf(number);
    if (client_.Delete(uid) == mail::ImapDeletion::MarkedOnly && note_) {
        note_(core::LogBytes(
            "サーバーが1通だけの削除に対応していないため、削除の印だけを付けました　UID:" +
            std::to_string(uid)));
    }
}

std::string ImapPassMailbox::LoginFailedText() const {
    return core::LogBytes("IMAPログイン失敗");
}

void ImapPassMailbox::Disconnect() {
    client_.Disconnect();
}

std::uint32_t ImapPassMailbox::UidOf(int number) const {
    if (number < 1 || static_cast<std::size_t>(number) > uids_.size()) {
        throw mail::MailError("IMAPサーバーにメール番号" + std::to_string(number) + "はありません");
    }
    return uids_[static_cast<std::size_t>(number - 1)];
}
