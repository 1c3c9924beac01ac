// The IMAP response reader: literals wherever a line announces one, nested
// lists, quoted strings, untagged data, and the bounds that keep a hostile
// server from making the client hold memory or recurse without end.
#include "mail/ImapResponse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "tests/mail/MemoryStream.h"

namespace mail {
namespace {

using namespace std::string_literals;

// Prints a parsed value in a form the case tables can spell. Atoms print bare, strings quoted
// without escaping, streamed literals as their size only, and lists space-separated in
// parentheses. Strings print raw, so a literal's line ends and quotes appear exactly as received.
std::string Render(const ImapValue& value) {
    switch (value.kind) {
        case ImapValue::Kind::Atom:
            return value.text;
        case ImapValue::Kind::String:
            return "\"" + value.text + "\"";
        case ImapValue::Kind::Nil:
            return "NIL";
        case ImapValue::Kind::Streamed:
            return "<" + std::to_string(value.size) + " streamed>";
        case ImapValue::Kind::List: {
            std::string text = "(";
            for (const auto& item : value.items) {
                // text is only "(" before the first item, so size() > 1 picks out the later items,
                // which get a leading space.
                text += (text.size() > 1 ? " " : "") + Render(item);
            }
            return text + ")";
        }
    }
    // Reached only for a kind value outside the enumerators, since every case above returns.
    return "?";
}

// A response as one readable line: "T V1 OK [READ-WRITE|] text=...".
std::string Render(const ImapResponse& response) {
    // A continuation prints only its text. Tag, number and data are not shown for it.
    if (response.kind == ImapResponse::Kind::Continuation) {
        return "+ text=" + response.text;
    }
    std::string text = response.kind == ImapResponse::Kind::Tagged ? "T " + response.tag : "*";
    // The message number of a line such as "* 23 EXISTS" prints as #23, apart from the name. A
    // case therefore shows whether the number was split off or kept as data.
    if (response.number) {
        text += " #" + std::to_string(*response.number);
    }
    // A status response stops after its text. The code prints as name|args, with args empty for a
    // bare code such as READ-WRITE, and no data list follows.
    if (!response.status.empty()) {
        text += " " + response.status;
        if (!response.code.name.empty()) {
            text += " [" + response.code.name + "|" + response.code.args + "]";
        }
        return text + " text=" + response.text;
    }
    // Other responses print their name and data. The name comes out uppercased (expunge becomes
    // EXPUNGE), and an empty name leaves a trailing space, as EmptyUntagged expects.
    text += " " + response.name;
    for (const auto& value : response.data) {
        text += " " + Render(value);
    }
    return text;
}

// One wire text and the responses it must yield. The wire must hold nothing after them.
struct ReadCase {
    const char* name;
    std::string wire;                    // the server's bytes
    std::vector<std::string> responses;  // each as Render gives it
};

// Every case arrives whole and byte by byte: a literal's count, its bytes
// and the line after it may each be split anywhere.
class ImapReadTest : public ::testing::TestWithParam<std::tuple<ReadCase, std::size_t>> {};

// Reads exactly as many responses as the case lists, then requires one more ReadLine to throw. A
// reader that stops early or swallows too much either leaves bytes behind or runs short, and
// fails.
TEST_P(ImapReadTest, ReadsEachResponseWhole) {
    const auto& [c, chunk] = GetParam();
    // The chunk size is how many bytes each read of the stream hands out. With 1, every count,
    // literal and line end is split.
    LineConnection connection(std::make_unique<test::MemoryStream>(c.wire, chunk));
    std::vector<std::string> got;
    for (std::size_t i = 0; i < c.responses.size(); ++i) {
        got.push_back(Render(ReadImapResponse(connection)));
    }
    EXPECT_EQ(got, c.responses);
    EXPECT_THROW((void)connection.ReadLine(), MailError) << "bytes left over";
}

// Literal counts are exact byte counts. {12} covers Subject: x (10) plus CR LF (2). {25} in
// LiteralThatLooksLikeResponses covers the parenthesis, the fake tagged line and the BYE line with
// three CR LFs (1+2+10+2+8+2), so the reader must count bytes rather than look for line ends or
// parentheses. {abc} is no number, a {5} not at the line end or attached to an atom announces
// nothing, and an unclosed list closes at its line end while the stray ) on the next line is
// dropped.
const ReadCase kReadCases[] = {
    {"TaggedWithCode",
     "V1 OK [READ-WRITE] SELECT completed\r\n",
     {"T V1 OK [READ-WRITE|] text=SELECT completed"}},
    {"CodeWithArguments",
     "* OK [PERMANENTFLAGS (\\Seen \\Deleted \\*)] Limited\r\n"
     "* OK [UIDVALIDITY 3857529045] UIDs valid\r\n",
     {"* OK [PERMANENTFLAGS|(\\Seen \\Deleted \\*)] text=Limited",
      "* OK [UIDVALIDITY|3857529045] text=UIDs valid"}},
    // The text of a status response is free text: quotes and parentheses in
    // it open nothing, and a "{5}" at its end announces no literal.
    {"StatusTextIsNotParsed",
     "* OK [ALERT] it's \"broken (really {5}\r\nV2 NO\r\n",
     {"* OK [ALERT|] text=it's \"broken (really {5}", "T V2 NO text="}},
    {"NumberedData",
     "* 23 EXISTS\r\n* 5 expunge\r\n* 0 RECENT\r\n",
     {"* #23 EXISTS", "* #5 EXPUNGE", "* #0 RECENT"}},
    {"Continuations", "+ idling\r\n+\r\n+ \r\n", {"+ text=idling", "+ text=", "+ text="}},
    {"BareLineFeeds", "* 2 EXISTS\nV3 OK done\n", {"* #2 EXISTS", "T V3 OK text=done"}},
    {"FetchWithLiteralInTheMiddle",
     "* 1 FETCH (UID 5 BODY[HEADER] {12}\r\nSubject: x\r\n FLAGS (\\Seen))\r\n",
     {"* #1 FETCH (UID 5 BODY[HEADER] \"Subject: x\r\n\" FLAGS (\\Seen))"}},
    // A literal holds any bytes: a line end, a tag, an unbalanced parenthesis.
    {"LiteralThatLooksLikeResponses",
     "* 2 FETCH (BODY[] {25}\r\n)\r\nV9 OK fake\r\n* BYE (x\r\n)\r\nV4 OK\r\n",
     {"* #2 FETCH (BODY[] \")\r\nV9 OK fake\r\n* BYE (x\r\n\")", "T V4 OK text="}},
    {"LiteralAsMailboxName",
     "* LIST (\\HasNoChildren \\Trash) \"/\" {5}\r\nTrash\r\n",
     {"* LIST (\\HasNoChildren \\Trash) \"/\" \"Trash\""}},
    {"LiteralsOneAfterAnother", "* LIST () {1}\r\n/{3}\r\nabc\r\n", {"* LIST () \"/\" \"abc\""}},
    {"EmptyLiteral", "* 3 FETCH (BODY[] {0}\r\n)\r\n", {"* #3 FETCH (BODY[] \"\")"}},
    {"NonSynchronisingAndBinaryLiterals",
     "* 4 FETCH (BINARY[] ~{3}\r\n\x00\x01\x02 X {2+}\r\nab)\r\n"s,
     {"* #4 FETCH (BINARY[] \"\x00\x01\x02\" X \"ab\")"s}},
    {"BracesThatAreNoLiteral", "* X {abc} {5} y\r\n* Y a{3}\r\n", {"* X {abc} {5} y", "* Y a{3}"}},
    {"QuotedWithEscapes",
     "* LIST () \"\\\\\" \"a \\\"b\\\" (c\"\r\n",
     {"* LIST () \"\\\" \"a \"b\" (c\""}},
    {"UnterminatedQuoteRunsToTheLineEnd", "* X \"abc (d\r\n", {"* X \"abc (d\""}},
    {"NilInAnyCase",
     "* 1 FETCH (ENVELOPE (NIL nil \"NIL\"))\r\n",
     {"* #1 FETCH (ENVELOPE (NIL NIL \"NIL\"))"}},
    {"NestedLists", "* X ((a (b)) () c)\r\n", {"* X ((a (b)) () c)"}},
    {"SectionWithListInsideTheAtom",
     "* 7 FETCH (BODY[HEADER.FIELDS (FROM SUBJECT)]<0> {0}\r\n UID 9)\r\n",
     {"* #7 FETCH (BODY[HEADER.FIELDS (FROM SUBJECT)]<0> \"\" UID 9)"}},
    {"UnclosedListClosesAtTheEnd", "* X (a (b\r\n* Y a) b\r\n", {"* X (a (b))", "* Y a b"}},
    {"CapabilityData",
     "* CAPABILITY IMAP4rev1 LITERAL+ AUTH=PLAIN\r\n",
     {"* CAPABILITY IMAP4rev1 LITERAL+ AUTH=PLAIN"}},
    {"SearchWithModSeq",
     "* SEARCH 2 84 882 (MODSEQ 917162500)\r\n",
     {"* SEARCH 2 84 882 (MODSEQ 917162500)"}},
    {"EmptyUntagged", "*\r\nV1\r\n", {"* ", "T V1 "}},
};

// Every case runs at chunk sizes 1, 7 and 4096. The name generator appends the size, giving names
// such as TaggedWithCode_7.
INSTANTIATE_TEST_SUITE_P(Wire, ImapReadTest,
                         ::testing::Combine(::testing::ValuesIn(kReadCases),
                                            ::testing::Values(1, 7, 4096)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// line holds the first line without its CR LF, tag included, and Words() drops the tag; for an
// untagged response Words() is the line itself. A 602-byte line (star, space, 600 x's) is cut to
// kMaxQuotedLine, so that constant is below 602.
TEST(ImapRead, KeepsTheFirstLineForErrorsAndTheWordsWithoutTag) {
    const std::string wire =
        "V12 NO [TRYCREATE] no such mailbox\r\n* " + std::string(600, 'x') + "\r\n";
    LineConnection connection(std::make_unique<test::MemoryStream>(wire, 4096));
    const ImapResponse refused = ReadImapResponse(connection);
    EXPECT_EQ(refused.line, "V12 NO [TRYCREATE] no such mailbox");
    EXPECT_EQ(refused.Words(), "NO [TRYCREATE] no such mailbox");
    const ImapResponse longLine = ReadImapResponse(connection);
    EXPECT_EQ(longLine.line.size(), ImapResponse::kMaxQuotedLine);
    EXPECT_EQ(longLine.Words(), longLine.line);
}

// Number() accepts plain decimal digits up to 4294967295. The 20-digit values, the sign and the
// trailing letter all give nullopt, while the count of 7 shows that each of them was still read as
// one atom.
TEST(ImapRead, NumbersOfTheProtocol) {
    LineConnection connection(std::make_unique<test::MemoryStream>(
        "* X 0 4294967295 18446744073709551615 99999999999999999999 -1 +1 1a\r\n", 4096));
    const ImapResponse r = ReadImapResponse(connection);
    ASSERT_EQ(r.data.size(), 7U);
    EXPECT_EQ(r.data[0].Number(), 0U);
    EXPECT_EQ(r.data[1].Number(), 4294967295U);
    EXPECT_EQ(r.data[2].Number(), std::nullopt) << "20 digits are more than a number may have";
    for (std::size_t i = 3; i < r.data.size(); ++i) {
        EXPECT_EQ(r.data[i].Number(), std::nullopt) << r.data[i].text;
    }
}

// A literal that follows a FETCH item name is offered to the route with that name and its
// announced size. A returned sink gets the bytes as they arrive, and the value keeps only the
// size; an empty sink leaves the literal held in memory. The stream hands out 100,000 bytes per
// read, so the 200,000-byte body must reach the sink in more than one piece.
TEST(ImapRead, RoutesTheLiteralOfABodyItemToASinkInPieces) {
    const std::string body(200'000, 'b');
    const std::string wire =
        "* 1 FETCH (UID 4 body[] {200000}\r\n" + body + " BODY[HEADER] {3}\r\nabc)\r\nV1 OK\r\n";
    LineConnection connection(std::make_unique<test::MemoryStream>(wire, 100'000));
    std::string received;
    std::size_t pieces = 0;
    std::vector<std::string> items;
    const ImapLiteralRoute route = [&](std::string_view item,
                                       std::uint64_t size) -> ImapLiteralSink {
        items.push_back(std::string(item) + "=" + std::to_string(size));
        if (item != "BODY[]") {
            return {};
        }
        return [&](std::string_view piece) {
            received.append(piece);
            ++pieces;
        };
    };
    const ImapResponse r = ReadImapResponse(connection, route);
    EXPECT_EQ(Render(r), "* #1 FETCH (UID 4 body[] <200000 streamed> BODY[HEADER] \"abc\")");
    EXPECT_EQ(received, body);
    EXPECT_GT(pieces, 1U);
    // The wire sends body[] in lower case, yet the route sees BODY[]=200000. Item names are
    // uppercased before routing, even though Render shows the atom as sent.
    EXPECT_EQ(items, (std::vector<std::string>{"BODY[]=200000", "BODY[HEADER]=3"}));
    // The sink must not have taken the text after the literal: the same response still yielded
    // BODY[HEADER], and this next read finds the tagged OK intact.
    EXPECT_EQ(Render(ReadImapResponse(connection, route)), "T V1 OK text=");
}

// In a LIST response the literal follows a quoted delimiter rather than an item name, so the route
// is never asked and the bytes stay in the value.
TEST(ImapRead, LiteralWithoutAnItemBeforeItIsNeverRouted) {
    LineConnection connection(
        std::make_unique<test::MemoryStream>("* LIST () \"/\" {2}\r\nab\r\n", 4096));
    bool asked = false;
    const ImapLiteralRoute route = [&](std::string_view, std::uint64_t) -> ImapLiteralSink {
        asked = true;
        return [](std::string_view) {};
    };
    EXPECT_EQ(Render(ReadImapResponse(connection, route)), "* LIST () \"/\" \"ab\"");
    EXPECT_FALSE(asked) << "a string after a string is a mailbox name, not a FETCH item";
}

// Past a bound the response cannot be told from the next one: the reader
// refuses it, closes the connection and reads none of what was announced.
struct BoundCase {
    const char* name;
    std::string wire;
    // Built with Limits below. Each case sets one bound low enough to be crossed.
    ImapReadLimits limits;
    bool routed;  // BODY[] goes to a sink
    // Expected what(). serverReply() must be empty because the reader refuses on its own, not in
    // answer to a server status.
    const char* error;
};

class ImapBoundTest : public ::testing::TestWithParam<BoundCase> {};

// The arguments follow the field order: nesting depth, value count, largest held literal, total
// held bytes, largest streamed literal.
ImapReadLimits Limits(std::size_t depth, std::size_t values, std::size_t held,
                      std::size_t heldBytes, std::uint64_t streamed) {
    ImapReadLimits limits;
    limits.maxDepth = depth;
    limits.maxValues = values;
    limits.maxHeldLiteral = held;
    limits.maxHeldBytes = heldBytes;
    limits.maxStreamedLiteral = streamed;
    return limits;
}

// A sink that fails when called proves the announced bytes of a refused literal are never read.
// After the throw the connection must be closed, so no later read can take leftover bytes for a
// response.
TEST_P(ImapBoundTest, RefusesAndClosesTheConnection) {
    const BoundCase& c = GetParam();
    auto stream = std::make_unique<test::MemoryStream>(c.wire, 4096);
    LineConnection connection(std::move(stream));
    const ImapLiteralRoute route = [&](std::string_view item, std::uint64_t) -> ImapLiteralSink {
        if (!c.routed || item != "BODY[]") {
            return {};
        }
        return [](std::string_view) { FAIL() << "a refused literal was read"; };
    };
    try {
        (void)ReadImapResponse(connection, route, c.limits);
        ADD_FAILURE() << "read";
    } catch (const MailError& error) {
        EXPECT_EQ(std::string(error.what()), c.error);
        EXPECT_EQ(error.serverReply(), "");
    }
    EXPECT_FALSE(connection.IsOpen());
}

// Sixteen opening then sixteen closing parentheses: exactly the depth the limit allows. It is used
// where the read must succeed, while ListsNestedTooDeep uses 17.
const std::string kDeep16 = std::string(16, '(') + std::string(16, ')');

// The value count includes lists and their items: (1 (2 (3))) holds three lists and three numbers,
// 6 > 5. The huge cases are refused on the announced count alone: 99999999999 against the 1 MiB
// held limit for a string, and against the 1024 MiB streamed limit for a routed BODY[]. Two
// 600-byte literals each fit the 1024-byte per-literal bound, but together (1200) they pass the
// 1024-byte total. The 700-space line pieces reach that same total.
INSTANTIATE_TEST_SUITE_P(
    Bounds, ImapBoundTest,
    ::testing::Values(
        BoundCase{"ListsNestedTooDeep", "* X " + std::string(17, '(') + "\r\n",
                  Limits(16, 1000, 1024, 1 << 20, 1 << 20), false,
                  "サーバーの応答の括弧の入れ子が上限の16段を超えています"},
        BoundCase{"TooManyValues", "* SEARCH 1 2 3 4 5 6\r\n",
                  Limits(16, 5, 1024, 1 << 20, 1 << 20), false,
                  "サーバーの応答の要素が上限の5個を超えています"},
        BoundCase{"NestedValuesCountToo", "* X (1 (2 (3)))\r\n",
                  Limits(16, 5, 1024, 1 << 20, 1 << 20), false,
                  "サーバーの応答の要素が上限の5個を超えています"},
        BoundCase{"HugeAnnouncedString", "* LIST () \"/\" {99999999999}\r\n",
                  Limits(16, 1000, 1 << 20, 8 << 20, 1 << 30), false,
                  "サーバーが上限の1 MiBを超える99999999999バイトの文字列を送ると伝えてきました"},
        BoundCase{
            "HugeAnnouncedBody", "* 1 FETCH (BODY[] {99999999999}\r\n",
            Limits(16, 1000, 1 << 20, 8 << 20, 1 << 30), true,
            "サーバーが上限の1024 MiBを超える99999999999バイトのデータを送ると伝えてきました"},
        BoundCase{
            "KeptLiteralsAddUp",
            "* X {600}\r\n" + std::string(600, 'a') + " {600}\r\n" + std::string(600, 'a') + "\r\n",
            Limits(16, 1000, 1024, 1024, 1 << 20), false,
            "サーバーの応答が上限の1024バイトを超えています"},
        BoundCase{
            "LinesAfterLiteralsAddUp",
            "* X {1}\r\na" + std::string(700, ' ') + "{1}\r\nb" + std::string(700, ' ') + "\r\n",
            Limits(16, 1000, 1024, 1024, 1 << 20), false,
            "サーバーの応答が上限の1024バイトを超えています"}),
    [](const auto& info) { return std::string(info.param.name); });

// A depth of exactly 16 must parse and render back unchanged, even when read in 7-byte chunks.
TEST(ImapRead, ListsUpToTheDepthLimitAreRead) {
    const std::string wire = "* X " + kDeep16 + "\r\n";
    LineConnection connection(std::make_unique<test::MemoryStream>(wire, 7));
    ImapReadLimits limits;
    limits.maxDepth = 16;
    const ImapResponse r = ReadImapResponse(connection, {}, limits);
    EXPECT_EQ(Render(r), "* X " + kDeep16);
}

// The literal announces 10 bytes but the stream ends after 3. The reader must report the closed
// connection rather than return a short string.
TEST(ImapRead, ConnectionClosedInsideALiteral) {
    LineConnection connection(
        std::make_unique<test::MemoryStream>("* 1 FETCH (BODY[] {10}\r\nabc", 4096));
    try {
        (void)ReadImapResponse(connection);
        ADD_FAILURE() << "read";
    } catch (const MailError& error) {
        EXPECT_EQ(std::string(error.what()), "サーバーが接続を閉じました");
    }
}

}  // namespace
}  // namespace mail
