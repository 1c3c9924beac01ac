#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/pass/CheckPass.h"
#include "mail/ImapClient.h"

// The check pass's mailbox over an IMAP folder. The pass numbers the
// messages 1 to N in the order of their UIDs; their unique ids are the UIDs,
// and the folder's UIDVALIDITY is part of the identity, so a folder whose
// UIDs were given anew is examined again. Reading never sets \Seen; a folder
// that no row deletes from is opened read-only (EXAMINE). A deletion takes
// effect at once (moved to the trash, or expunged by its UID).
class ImapPassMailbox final : public PassMailbox {
public:
    // `note` hears what the job log should say about the way a message was
    // deleted (Shift_JIS).
    ImapPassMailbox(mail::ImapSettings settings, std::string folder, bool readOnly,
                    std::function<void(const std::string&)> note);

    void Connect() override;
    int CheckMessages() override;
    std::string Identity() const override;
    std::optional<std::vector<MessageId>> UniqueIds() override;
    void Plan(const std::vector<int>& numbers, bool headersOnly) override;
    std::optional<mail::Message> Retrieve(int number) override;
    std::optional<mail::Message> RetrieveHeaders(int number) override;
    void Delete(int number) override;
    std::string LoginFailedText() const override;
    void Disconnect() override;

private:
    [[nodiscard]] std::uint32_t UidOf(int number) const;

    mail::ImapClient client_;
    std::string folder_;
    bool readOnly_;
    std::function<void(const std::string&)> note_;
    std::vector<std::uint32_t> uids_;
    // Headers fetched ahead for the numbers planned, by number.
    std::map<int, mail::Message> headers_;
};
