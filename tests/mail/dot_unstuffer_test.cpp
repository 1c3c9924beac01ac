// The content of POP3 multi-line replies however the wire splits it: every
// case is fed whole, byte by byte and split at every position, and must give
// the same content, end at the same byte and leave what follows the end.
#include "mail/DotUnstuffer.h"

#include <gtest/gtest.h>

#include <memory>

#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "tests/mail/MemoryStream.h"

namespace mail {
namespace {

struct Case {
    const char* name;
    std::string wire;     // the reply after its status line
    std::string content;  // what the reader must deliver
    std::string after;    // bytes after the terminating line, left unread
};

const Case kCases[] = {
    {"PlainLines", "a\r\nb\r\n.\r\n", "a\r\nb\r\n", ""},
    {"EmptyMessage", ".\r\n", "", ""},
    {"StuffedDotIsRemoved", "..x\r\n.\r\n", ".x\r\n", ""},
    {"StuffedLoneDot", "..\r\n.\r\n", ".\r\n", ""},
    {"DotSpaceIsNotTheEnd", ". \r\n.\r\n", " \r\n", ""},
    {"DotsInsideALineStay", "a.b..\r\n.\r\n", "a.b..\r\n", ""},
    {"BareLfEndsLinesAndTheReply", "a\n..b\n.\n", "a\r\n.b\r\n", ""},
    {"DotCrWithoutLfIsStuffing", ".\rx\r\n.\r\n", "\rx\r\n", ""},
    {"LoneCrInsideALineStays", "a\rb\r\n.\r\n", "a\rb\r\n", ""},
    {"OnlyTheLastCrBelongsToTheLineEnd", "a\r\r\n.\r\n", "a\r\r\n", ""},
    {"TerminatorOnlyAtALineStart", "x.\r\n.\r\n", "x.\r\n", ""},
    {"WhatFollowsTheEndIsLeft", "a\r\n.\r\n+OK next\r\n", "a\r\n", "+OK next\r\n"},
    {"CrBeforeTheEndIsLeft", "a\r\n.\n\r\n", "a\r\n", "\r\n"},
    {"LongLineWithDotsAtEveryPlace",
     std::string(300, '.') + "\r\n." + std::string(300, '.') + "\r\n.\r\n",
     std::string(299, '.') + "\r\n" + std::string(300, '.') + "\r\n", ""},
};

std::string FeedInPieces(DotUnstuffer& unstuffer, const std::string& wire,
                         const std::vector<std::size_t>& cuts, std::string& after) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : wire.size();
        const std::string_view piece = std::string_view(wire).substr(from, to - from);
        const std::size_t taken = unstuffer.Feed(piece, out);
        if (unstuffer.Done()) {
            after = std::string(piece.substr(taken)) + wire.substr(to);
            return out;
        }
        EXPECT_EQ(taken, piece.size()) << "stopped before the end";
        from = to;
    }
    return out;
}

class DotUnstuffing : public ::testing::TestWithParam<Case> {};

TEST_P(DotUnstuffing, GivesTheSameContentWhereverTheWireIsSplit) {
    const Case& c = GetParam();
    std::vector<std::vector<std::size_t>> splits = {{}};
    for (std::size_t cut = 1; cut < c.wire.size(); ++cut) {
        splits.push_back({cut});
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t cut = 1; cut < c.wire.size(); ++cut) {
        everyByte.push_back(cut);
    }
    splits.push_back(everyByte);
    for (const auto& cuts : splits) {
        DotUnstuffer unstuffer;
        std::string after;
        const std::string content = FeedInPieces(unstuffer, c.wire, cuts, after);
        const std::string where = cuts.size() == 1 ? "split at " + std::to_string(cuts[0])
                                                   : std::to_string(cuts.size()) + " cuts";
        EXPECT_TRUE(unstuffer.Done()) << where;
        EXPECT_EQ(content, c.content) << where;
        EXPECT_EQ(after, c.after) << where;
    }
}

// Through the connection: the status line, the content, and the reply after
// it, in reads of every small size, so that the content starts inside the
// read that brought the status line and the next reply inside the last one.
TEST_P(DotUnstuffing, ConnectionStaysInStepAfterTheContent) {
    const Case& c = GetParam();
    const std::string input = "+OK\r\n" + c.wire + "+OK 2\r\n";
    std::string next = c.after + "+OK 2\r\n";
    next.resize(next.find('\n'));
    if (next.ends_with('\r')) {
        next.pop_back();
    }
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                    LineConnection::kReadChunk}) {
        LineConnection connection(std::make_unique<test::MemoryStream>(input, chunk));
        EXPECT_EQ(connection.ReadLine(), "+OK");
        std::string content;
        connection.ReadMultiline([&content](std::string_view piece) { content.append(piece); });
        EXPECT_EQ(content, c.content) << "reads of " << chunk;
        EXPECT_EQ(connection.ReadLine(), next) << "reads of " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(Pop3, DotUnstuffing, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DotUnstuffingConnection, ClosedBeforeTheEndIsAnError) {
    LineConnection connection(std::make_unique<test::MemoryStream>("a\r\nb", 2));
    EXPECT_THROW(connection.ReadMultiline([](std::string_view) {}), MailError);
    EXPECT_FALSE(connection.IsOpen());
}

}  // namespace
}  // namespace mail
