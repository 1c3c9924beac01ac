// The fetches of ImapClient: headers in batches, whole messages through the
// pruner or as they are, flags. Every one uses BODY.PEEK, which leaves \Seen
// alone (RFC 3501 6.4.5).
#include <algorithm>
#include <climits>
#include <map>
#include <string>

#include "mail/ImapClient.h"
#include "mail/ImapClientSteps.h"
#include "mail/ImapSyntax.h"
#include "mail/MailError.h"
#include "mail/MessagePruner.h"
#include "mail/ReasonText.h"

namespace mail {
namespace {

using imap::Failed;
using reason::Then;

// The items of one FETCH response that the client asked for.
struct FetchItems {
    // uid, size and the three pointers stay empty or null when their item is absent. The pointers
    // point into the response's data, so they are only valid while that ImapResponse lives.
    std::optional<std::uint32_t> uid;
    std::optional<std::uint64_t> size;
    const ImapValue* header = nullptr;
    const ImapValue* body = nullptr;
    const ImapValue* flags = nullptr;
};

// Walks the FETCH list as name/value pairs. Names are compared upper-cased, a trailing name with
// no value is ignored, and a repeated name overwrites the earlier one. A response that is not
// FETCH, or has no leading list, yields items with every member empty.
FetchItems ReadFetchItems(const ImapResponse& response) {
    FetchItems items;
    if (response.name != "FETCH" || response.data.empty() ||
        response.data[0].kind != ImapValue::Kind::List) {
        return items;
    }
    const auto& list = response.data[0].items;
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
        const ImapValue& value = list[i + 1];
        const std::string name = ImapUpper(list[i].text);
        if (name == "UID") {
            const auto n = value.Number();
            // A UID of 0 or one above the 32-bit range is left unset, so that response matches no
            // requested UID.
            if (n && *n > 0 && *n <= UINT32_MAX) {
                items.uid = static_cast<std::uint32_t>(*n);
            }
        } else if (name == "RFC822.SIZE") {
            items.size = value.Number();
        } else if (name == "BODY[HEADER]" || name == "RFC822.HEADER") {
            items.header = &value;
        } else if (name == "BODY[]" || name == "RFC822") {
            items.body = &value;
        } else if (name == "FLAGS" && value.kind == ImapValue::Kind::List) {
            items.flags = &value;
        }
    }
    return items;
}

bool IsHeaderItem(std::string_view item) {
    return item == "BODY[HEADER]" || item == "RFC822.HEADER";
}

bool IsBodyItem(std::string_view item) {
    return item == "BODY[]" || item == "RFC822";
}

// Exact multiples of a MiB read as MiB and anything else as bytes. For example, 10485760 gives "10
// MiB" and 10000000 gives the count in bytes.
std::string SizeText(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                             : std::to_string(bytes) + "バイト";
}

Message HeaderMessage(std::string_view raw) {
    Message message = ParseMessage(raw);
    // A multipart header may still read as parts: the body is not what was asked for.
    message.parts.clear();
    message.bodyLines.clear();
    message.headerOnly = true;
    return message;
}

}  // namespace

// A batch holds up to kFetchBatch runs of consecutive UIDs: its set is as
// short as kFetchBatch single UIDs, and a folder of consecutive UIDs is
// asked for in one command.
std::size_t ImapClient::BatchEnd(const std::vector<std::uint32_t>& sorted, std::size_t start) {
    // Counts runs, not UIDs. Example with a batch size of 2 and sorted {1,2,3,7,9}: 1 opens run
    // one, 2 and 3 extend it, 7 opens run two, and 9 would open a third, so this returns 4 and the
    // batch is {1,2,3,7}.
    std::size_t runs = 0;
    std::size_t end = start;
    while (end < sorted.size()) {
        // Equal neighbours would each count as a new run. FetchHeaders removes duplicates before
        // calling this.
        const bool newRun = end == start || sorted[end] != sorted[end - 1] + 1;
        if (newRun && runs == kFetchBatch) {
            break;
        }
        runs += newRun ? 1 : 0;
        ++end;
    }
    return end;
}

// Returns one ImapFetched per requested UID that the server answered with a header, in ascending
// UID order. UIDs the server does not report are simply absent from the result.
std::vector<ImapFetched> ImapClient::FetchHeaders(std::vector<std::uint32_t> uids) {
    return HidingToken([&] {
        RequireSelected("UID FETCH");
        std::sort(uids.begin(), uids.end());
        uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
        // UID 0 is dropped because ReadFetchItems never reports it, so it could never be matched.
        std::erase(uids, 0U);
        std::map<std::uint32_t, ImapFetched> fetched;
        // The header literal of the response being read.
        std::optional<MessagePruner> pruner;
        // Only header literals are streamed into a pruner. For any other literal the empty sink
        // leaves the parser to hold it in memory under its limits.
        const ImapLiteralRoute route = [&](std::string_view item,
                                           std::uint64_t) -> ImapLiteralSink {
            if (!IsHeaderItem(item)) {
                return {};
            }
            // A new pruner for each header literal keeps one message's bytes out of the next
            // message's header.
            pruner.emplace();
            return [&](std::string_view piece) { pruner->Feed(piece); };
        };
        for (std::size_t start = 0, end = 0; start < uids.size(); start = end) {
            end = BatchEnd(uids, start);
            const std::vector<std::uint32_t> batch(
                uids.begin() + static_cast<std::ptrdiff_t>(start),
                uids.begin() + static_cast<std::ptrdiff_t>(end));
            const auto onData = [&](const ImapResponse& response) {
                const FetchItems items = ReadFetchItems(response);
                // binary_search works because batch is a slice of the sorted list. FETCH responses
                // for other UIDs, such as unsolicited flag updates, are ignored.
                if (items.uid && items.header &&
                    std::binary_search(batch.begin(), batch.end(), *items.uid)) {
                    // A streamed header has gone through the pruner, so its text comes from
                    // Finish. A quoted or held header is taken as it stands.
                    const std::string raw =
                        items.header->kind == ImapValue::Kind::Streamed && pruner
                            ? pruner->Finish()
                            : items.header->text;
                    // A missing RFC822.SIZE is recorded as 0. A later response for the same UID
                    // replaces the earlier one.
                    fetched[*items.uid] = {*items.uid, items.size.value_or(0), HeaderMessage(raw)};
                }
                // Reset after every untagged response, so a pruner filled by a response that was
                // not kept is never read for the next one.
                pruner.reset();
            };
            Run("UID FETCH",
                ImapCommand("UID FETCH " + UidSetText(batch) +
                            " (UID RFC822.SIZE BODY.PEEK[HEADER])"),
                onData, route);
        }
        std::vector<ImapFetched> out;
        out.reserve(fetched.size());
        for (auto& [uid, message] : fetched) {
            out.push_back(std::move(message));
        }
        return out;
    });
}

// Sends the body of one message to sink and sets size from RFC822.SIZE. Returns whether a FETCH
// for this UID carried a body. Throws MessageTooLarge when the first body is over
// settings.maxMessageSize.
bool ImapClient::FetchBody(std::uint32_t uid, const std::function<void(std::string_view)>& sink,
                           std::uint64_t& size) {
    RequireSelected("UID FETCH");
    bool routed = false;
    bool tooLarge = false;
    bool found = false;
    // Only the first body of the reply is the message; the bytes of one past
    // the cap are read and dropped, so that the conversation stays in step.
    const ImapLiteralRoute route = [&](std::string_view item,
                                       std::uint64_t length) -> ImapLiteralSink {
        if (!IsBodyItem(item)) {
            return {};
        }
        // A first body within the cap goes to sink. A first body over the cap sets tooLarge and is
        // discarded. Any later body is discarded without changing tooLarge, because by then routed
        // is true.
        if (routed || length > settings.maxMessageSize) {
            tooLarge = tooLarge || !routed;
            routed = true;
            return [](std::string_view) {};
        }
        routed = true;
        return sink;
    };
    const auto onData = [&](const ImapResponse& response) {
        const FetchItems items = ReadFetchItems(response);
        // found makes only the first matching response count. items.uid != uid is also true when
        // the UID is absent.
        if (found || items.uid != uid || !items.body) {
            return;
        }
        found = true;
        size = items.size.value_or(0);
        // A quoted-string body never passed through route, so the cap is checked here before the
        // text reaches sink.
        if (items.body->kind == ImapValue::Kind::String && !tooLarge) {
            tooLarge = items.body->text.size() > settings.maxMessageSize;
            if (!tooLarge) {
                sink(items.body->text);
            }
        }
    };
    Run("UID FETCH",
        ImapCommand("UID FETCH " + std::to_string(uid) + " (UID RFC822.SIZE BODY.PEEK[])"), onData,
        route);
    // Thrown only after Run has read the whole reply, so the connection is left at a command
    // boundary.
    if (tooLarge) {
        throw MessageTooLarge(
            static_cast<int>(std::min<std::uint32_t>(uid, INT_MAX)), settings.maxMessageSize,
            Then(Failed("UID FETCH"), "メール(UID " + std::to_string(uid) + ")が上限の" +
                                          SizeText(settings.maxMessageSize) + "を超えています"));
    }
    return found;
}

// Returns nullopt when the server sent no body for this UID. Otherwise the body is pruned while it
// streams and then parsed.
std::optional<ImapFetched> ImapClient::FetchMessage(std::uint32_t uid) {
    return HidingToken([&]() -> std::optional<ImapFetched> {
        MessagePruner pruner;
        std::uint64_t size = 0;
        if (!FetchBody(
                uid, [&pruner](std::string_view piece) { pruner.Feed(piece); }, size)) {
            return std::nullopt;
        }
        return ImapFetched{uid, size, ParseMessage(pruner.Finish())};
    });
}

// Same fetch as FetchMessage, but the bytes are collected unpruned.
std::optional<std::string> ImapClient::FetchRaw(std::uint32_t uid) {
    return HidingToken([&]() -> std::optional<std::string> {
        std::string raw;
        std::uint64_t size = 0;
        if (!FetchBody(
                uid, [&raw](std::string_view piece) { raw.append(piece); }, size)) {
            return std::nullopt;
        }
        return raw;
    });
}

// Returns nullopt when no FLAGS item for this UID arrived, and an empty vector for "FLAGS ()".
// Only atom flags are kept.
std::optional<std::vector<std::string>> ImapClient::FetchFlags(std::uint32_t uid) {
    return HidingToken([&]() -> std::optional<std::vector<std::string>> {
        RequireSelected("UID FETCH");
        std::optional<std::vector<std::string>> flags;
        Run("UID FETCH", ImapCommand("UID FETCH " + std::to_string(uid) + " (UID FLAGS)"),
            [&](const ImapResponse& response) {
                const FetchItems items = ReadFetchItems(response);
                if (items.uid == uid && items.flags) {
                    flags.emplace();
                    for (const auto& flag : items.flags->items) {
                        if (flag.kind == ImapValue::Kind::Atom) {
                            flags->push_back(flag.text);
                        }
                    }
                }
            });
        return flags;
    });
}

}  // namespace mail
