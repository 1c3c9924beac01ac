// The IMAP response reader on arbitrary server bytes: responses are read one
// after another until the bytes end or a bound is passed. Every failure must
// be a MailError, a bound passed must close the connection, a literal given
// to a sink must reach it whole, and the values must stay within the limits.
#include <cstdint>
#include <memory>
#include <string_view>

#include "mail/ImapResponse.h"
#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "tests/mail/MemoryStream.h"

namespace {

std::size_t CountValues(const std::vector<mail::ImapValue>& values, std::size_t depth,
                        std::size_t maxDepth) {
    if (depth > maxDepth) {
        __builtin_trap();  // deeper than the reader allows
    }
    std::size_t count = values.size();
    for (const auto& value : values) {
        if (value.kind == mail::ImapValue::Kind::List) {
            count += CountValues(value.items, depth + 1, maxDepth);
        }
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte: how the bytes arrive and whether the limits are small
    // enough to be reached.
    const std::size_t chunk = 1 + data[0] % 16;
    mail::ImapReadLimits limits;
    if ((data[0] & 0x80) != 0) {
        limits.maxDepth = 3;
        limits.maxValues = 20;
        limits.maxHeldLiteral = 64;
        limits.maxHeldBytes = 256;
        limits.maxStreamedLiteral = 128;
    }
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    mail::LineConnection connection(std::make_unique<mail::test::MemoryStream>(input, chunk));
    std::uint64_t announced = 0;
    std::uint64_t received = 0;
    const mail::ImapLiteralRoute route = [&](std::string_view item,
                                             std::uint64_t length) -> mail::ImapLiteralSink {
        if (!item.starts_with("BODY[")) {
            return {};
        }
        announced += length;
        return [&](std::string_view piece) { received += piece.size(); };
    };
    for (;;) {
        try {
            const mail::ImapResponse response = mail::ReadImapResponse(connection, route, limits);
            if (CountValues(response.data, 0, limits.maxDepth) > limits.maxValues ||
                response.line.size() > mail::ImapResponse::kMaxQuotedLine ||
                received != announced) {
                __builtin_trap();
            }
        } catch (const mail::MailError&) {
            // The end of the bytes, perhaps inside a literal, or a bound:
            // either way nothing more can be read in step.
            if (connection.IsOpen()) {
                __builtin_trap();
            }
            break;
        }
    }
    return 0;
}
