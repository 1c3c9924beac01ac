// Deleting a message by UID: into the trash where the server can move one
// message, otherwise \Deleted and an expunge of that message alone. Never a
// plain EXPUNGE: it would also remove the messages the user marked \Deleted
// in another program and meant to keep until that program expunges them.
#include <string>

#include "mail/ImapClient.h"
#include "mail/ImapClientSteps.h"
#include "mail/ImapSyntax.h"
#include "mail/MailError.h"
#include "mail/ReasonText.h"

namespace mail {
namespace {

using reason::Then;

// The mailbox name of a LIST response (RFC 3501 7.2.2) when its attributes
// hold \Trash: "* LIST (\HasNoChildren \Trash) "/" Trash".
std::optional<std::string> TrashOf(const ImapResponse& response) {
    if (response.name != "LIST" || response.data.size() < 3 ||
        response.data[0].kind != ImapValue::Kind::List || !response.data[2].IsText()) {
        return std::nullopt;
    }
    for (const auto& attribute : response.data[0].items) {
        if (attribute.Is("\\Trash")) {
            return response.data[2].text;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ImapClient::TrashFolder() {
    return HidingToken([&]() -> std::optional<std::string> {
        if (trash_) {
            return *trash_;
        }
        // RFC 6154 5.1: the selection option lists only the special folders,
        // where a plain LIST of a large account lists every one.
        const bool selective =
            capabilities_.Has("SPECIAL-USE") && capabilities_.Has("LIST-EXTENDED");
        std::optional<std::string> found;
        Run("LIST", ImapCommand(selective ? "LIST (SPECIAL-USE) \"\" \"*\"" : "LIST \"\" \"*\""),
            [&](const ImapResponse& response) {
                if (!found) {
                    found = TrashOf(response);
                }
            });
        if (found && HoldsNul(*found)) {
            found.reset();  // a name no command can carry
        }
        trash_ = found;
        return found;
    });
}

ImapDeletion ImapClient::Delete(std::uint32_t uid) {
    return HidingToken([&] {
        RequireSelected("UID STORE");
        if (mailbox_.readOnly) {
            throw MailError(
                Then(imap::Failed("UID STORE"),
                     "フォルダーを読み取り専用で開いているため、メールを削除できません"));
        }
        const std::string number = std::to_string(uid);
        if (capabilities_.Has("MOVE")) {
            const auto trash = TrashFolder();
            if (trash && *trash != mailbox_.name) {
                Run("UID MOVE", ImapCommand("UID MOVE " + number).AddString(*trash));
                return ImapDeletion::Moved;
            }
        }
        Run("UID STORE", ImapCommand("UID STORE " + number + " +FLAGS.SILENT (\\Deleted)"));
        if (!capabilities_.Has("UIDPLUS")) {
            return ImapDeletion::MarkedOnly;
        }
        Run("UID EXPUNGE", ImapCommand("UID EXPUNGE " + number));
        return ImapDeletion::Expunged;
    });
}

}  // namespace mail
