// What retrieval keeps of a message: parsed, it must be the message the whole
// text gives, in every field a check reads (texts of non-text parts aside),
// however the text arrives in pieces; and the bodies of the other parts must
// be gone.
#include "mail/MessagePruner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "mail/Message.h"
#include "tests/mail/test_support.h"

namespace mail {
namespace {

// From single bytes up to 64 KiB, so delimiters, line ends and encoded words get split at many
// different offsets.
const std::size_t kPieceSizes[] = {1, 2, 5, 64, 65536};

// Feeds `raw` in consecutive slices of `piece` bytes, the last one possibly shorter, then returns
// the text Finish keeps.
std::string Pruned(std::string_view raw, std::size_t piece,
                   std::size_t budget = MessagePruner::kDefaultBudget) {
    MessagePruner pruner(budget);
    for (std::size_t pos = 0; pos < raw.size(); pos += piece) {
        pruner.Feed(raw.substr(pos, piece));
    }
    return pruner.Finish();
}

// Everything of the message a check reads: header texts, date, body lines,
// and of each part its type, charset, kind and, for text, its content.
void ExpectSameForACheck(const Message& full, const Message& pruned, const std::string& where) {
    // Compares every field the parse yields; for non-text parts only the kind and metadata must
    // match, since their content is expected to be gone.
    EXPECT_EQ(pruned.subject, full.subject) << where;
    EXPECT_EQ(pruned.fromName, full.fromName) << where;
    EXPECT_EQ(pruned.fromAddress, full.fromAddress) << where;
    EXPECT_EQ(pruned.date, full.date) << where;
    EXPECT_EQ(pruned.bodyCharset, full.bodyCharset) << where;
    EXPECT_EQ(pruned.bodyLines, full.bodyLines) << where;
    ASSERT_EQ(pruned.parts.size(), full.parts.size()) << where;
    for (std::size_t i = 0; i < full.parts.size(); ++i) {
        const std::string at = where + ", part " + std::to_string(i + 1);
        EXPECT_EQ(pruned.parts[i].contentType, full.parts[i].contentType) << at;
        EXPECT_EQ(pruned.parts[i].charset, full.parts[i].charset) << at;
        ASSERT_EQ(pruned.parts[i].isText, full.parts[i].isText) << at;
        // Parsing the kept text must give an empty content for a non-text part, which shows its
        // body was dropped.
        EXPECT_EQ(pruned.parts[i].content, full.parts[i].isText ? full.parts[i].content : "") << at;
    }
}

// directory_iterator gives no fixed order, so the files are sorted to keep runs and failure output
// in the same order.
std::vector<std::filesystem::path> CorpusFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(VESTREL_TEST_DATA) + "/mail")) {
        if (entry.path().extension() == ".eml") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(MessagePruner, CorpusParsesAlikeAndLosesTheAttachmentBodies) {
    const auto files = CorpusFiles();
    // At least 50 messages, so the corpus covers many structures.
    ASSERT_GE(files.size(), 50u);
    int attachmentsDropped = 0;
    for (const auto& file : files) {
        const std::string raw = test::ReadDataFile("mail/" + file.filename().string());
        ASSERT_FALSE(raw.empty()) << file;
        const Message full = ParseMessage(raw);
        for (const std::size_t piece : kPieceSizes) {
            const std::string kept = Pruned(raw, piece);
            ExpectSameForACheck(
                full, ParseMessage(kept),
                file.filename().string() + " in pieces of " + std::to_string(piece));
        }
        for (const MessagePart& part : full.parts) {
            // Counts non-text parts that have a body in the full parse; only those prove a drop
            // took place.
            attachmentsDropped += !part.isText && !part.content.empty() ? 1 : 0;
        }
    }
    // The corpus holds attachments, so the comparison above covered dropping.
    EXPECT_GE(attachmentsDropped, 5);
}

// A message built for one structure; `dropped` must not survive pruning.
struct Structure {
    const char* name;
    std::string raw;
    // Empty means the pruned text is not searched for it.
    std::string dropped;  // "" when the structure has nothing to drop
};

// Shared header block, so every structure also checks that encoded From and Subject and the Date
// survive pruning.
const std::string kHead =
    "From: =?UTF-8?B?5bGx55Sw?= <yamada@example.jp>\r\n"
    "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\r\n"
    "Date: Thu, 5 Mar 2026 09:15:00 +0900\r\n"
    "MIME-Version: 1.0\r\n";
// Searched for in the kept text as proof that the attachment body is gone.
const std::string kSecret = "QVRUQUNITUVOVCBCT0RZ";  // base64 of "ATTACHMENT BODY"

// Puts the boundary in quotes in the Content-Type parameter.
std::string Multipart(const std::string& boundary, const std::string& body,
                      const std::string& type = "multipart/mixed") {
    return kHead + "Content-Type: " + type + "; boundary=\"" + boundary + "\"\r\n\r\n" + body;
}

std::string TextPart(const std::string& text) {
    return "Content-Type: text/plain; charset=UTF-8\r\n\r\n" + text + "\r\n";
}

// `more` follows the base64 line inside the attachment body, so near-delimiter lines can be placed
// within it.
std::string Attachment(const std::string& more = "") {
    return "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           kSecret + "\r\n" + more;
}

std::vector<Structure> Structures() {
    std::string deep;  // 34 levels: below the parser's limit it is one opaque part
    // Level i opens boundary d(i+1) inside d(i), nesting 34 multiparts before the attachment at
    // the bottom.
    for (int level = 0; level < 34; ++level) {
        deep += "--d" + std::to_string(level) + "\r\nContent-Type: multipart/mixed; boundary=d" +
                std::to_string(level + 1) + "\r\n\r\n";
    }
    deep += "--d34\r\n" + Attachment() + "--d34--\r\n";
    // Cases cover the places a streaming pruner can lose track of where a part starts and ends:
    // delimiters with trailing blanks or a 200,000-blank tail, a missing close delimiter,
    // near-miss delimiter lines inside an attachment, an inner boundary equal to the outer one,
    // bare LF line ends, and single-part bodies. Cases with an empty `dropped` are ones where the
    // parser does not yield a non-text part, so nothing is required to vanish.
    return {
        {"AttachmentAfterText",
         Multipart("b", "preamble\r\n--b\r\n" + TextPart("hello") + "--b\r\n" + Attachment() +
                            "--b--\r\nepilogue\r\n"),
         kSecret},
        {"InlineImageWithAName",
         Multipart("b", "--b\r\n" + TextPart("see the picture") +
                            "--b\r\nContent-Type: image/png; name=p.png\r\n"
                            "Content-Disposition: inline\r\n\r\n" +
                            kSecret + "\r\n--b--\r\n"),
         kSecret},
        {"DispositionAttachmentWithoutName",
         Multipart("b", "--b\r\n" + TextPart("x") +
                            "--b\r\nContent-Type: text/csv\r\nContent-Disposition: attachment\r\n"
                            "\r\n" +
                            kSecret + "\r\n--b--\r\n"),
         kSecret},
        {"AlternativeInsideMixed",
         Multipart("outer",
                   "--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
                   "--inner\r\n" +
                       TextPart("plain") +
                       "--inner\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n"
                       "--inner--\r\n--outer\r\n" +
                       Attachment() + "--outer--\r\n"),
         kSecret},
        {"InnerBoundaryEqualsOuter",
         Multipart("b", "--b\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\n" +
                            TextPart("one") + "--b\r\n" + Attachment() + "--b--\r\n"),
         kSecret},
        {"DelimitersWithTrailingBlanks",
         Multipart("b", "--b  \t\r\n" + TextPart("x") + "--b \r\n" + Attachment() + "--b--   \r\n"),
         kSecret},
        {"DelimiterWithALongBlankTail",
         Multipart("b", "--b\r\n" + Attachment() + "--b" + std::string(200'000, ' ') + "\r\n" +
                            TextPart("after the long delimiter") + "--b--\r\n"),
         kSecret},
        {"NoCloseDelimiter", Multipart("b", "--b\r\n" + TextPart("x") + "--b\r\n" + Attachment()),
         kSecret},
        {"LinesAlmostDelimitersInsideAnAttachment",
         Multipart("b", "--b\r\n" + TextPart("x") + "--b\r\n" +
                            Attachment("--bb\r\n--b-\r\n--b-x\r\n--\r\n-\r\n--b --\r\n" + kSecret +
                                       "\r\n") +
                            "--b--\r\n"),
         kSecret},
        {"ClosedInnerBoundaryInsideAnAttachment",
         Multipart("o", "--o\r\nContent-Type: multipart/mixed; boundary=i\r\n\r\n--i\r\n" +
                            TextPart("x") + "--i--\r\n--o\r\n" + Attachment("--i\r\n" + kSecret) +
                            "\r\n--o--\r\n"),
         kSecret},
        {"PartHeaderRunsIntoTheNextDelimiter",
         Multipart("b", "--b\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n--b\r\n" +
                            Attachment() + "--b--\r\n"),
         kSecret},
        {"NestedMultipartWithoutDelimitersThenAttachment",
         Multipart("o",
                   "--o\r\nContent-Type: multipart/mixed; boundary=i\r\n\r\nno parts here\r\n"
                   "--o\r\n" +
                       Attachment() + "--o--\r\n"),
         kSecret},
        {"DeeperThanTheParserSplits", Multipart("d0", deep), ""},
        {"MultipartWithoutAnyDelimiterIsBodyLines", Multipart("b", "just text\r\n" + Attachment()),
         ""},
        {"CloseFirstLeavesNoPartsSoAllIsBodyLines",
         Multipart("b", "--b--  \r\ntext after\r\n--b\r\n"), ""},
        {"OnlyMultipartsWithoutLeavesIsBodyLines",
         Multipart("o", "--o  \r\nContent-Type: multipart/mixed; boundary=i\r\n\r\n" + kSecret +
                            "\r\n--o--\r\n"),
         ""},
        {"DelimiterOnTheLastLineWithoutLineEnd",
         Multipart("b", "--b\r\n" + TextPart("x") + "--b\r\n" + Attachment() + "--b"), kSecret},
        {"BareLfLineEnds",
         Multipart("b", "--b\n" + std::string("Content-Type: text/plain\n\nbare lf\n") + "--b\n" +
                            "Content-Type: image/gif; name=x.gif\nContent-Transfer-Encoding: "
                            "base64\n\n" +
                            kSecret + "\n--b--\n"),
         kSecret},
        {"SingleBase64AttachmentMessage",
         kHead +
             "Content-Type: application/pdf; name=a.pdf\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" +
             kSecret + "\r\n",
         kSecret},
        {"SingleTextBase64Message",
         kHead +
             "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n"
             "\r\n" +
             kSecret + "\r\n",
         ""},
        {"NamedEightBitBodyIsStillBodyLines",
         kHead + "Content-Type: application/pdf; name=a.pdf\r\n\r\n" + kSecret + "\r\n", ""},
        {"LongTextLine",
         Multipart("b", "--b\r\n" + TextPart(std::string(3'000'000, 'y') + "needle") + "--b\r\n" +
                            Attachment() + "--b--\r\n"),
         kSecret},
    };
}

class MessagePruning : public ::testing::TestWithParam<Structure> {};

TEST_P(MessagePruning, ParsesLikeTheWholeMessageWithoutWhatIsNotText) {
    const Structure& s = GetParam();
    // The whole text parsed at once is the reference for every piece size.
    const Message full = ParseMessage(s.raw);
    for (const std::size_t piece : kPieceSizes) {
        const std::string kept = Pruned(s.raw, piece);
        const std::string where = std::string(s.name) + " in pieces of " + std::to_string(piece);
        ExpectSameForACheck(full, ParseMessage(kept), where);
        if (!s.dropped.empty()) {
            // Checked for each piece size, so the secret must be gone however the input was split.
            EXPECT_EQ(kept.find(s.dropped), std::string::npos) << where;
        }
    }
}

// ValuesIn copies the vector Structures returns; each case is named by its `name`.
INSTANTIATE_TEST_SUITE_P(Mime, MessagePruning, ::testing::ValuesIn(Structures()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessagePruner, KeepsNoMoreThanItsBudgetOfAnyText) {
    constexpr std::size_t kBudget = 64 * 1024;
    std::string lines;
    // Appends numbered lines until the body is at least ten budgets long.
    for (int i = 0; lines.size() < 10 * kBudget; ++i) {
        lines += "line " + std::to_string(i) + " of a long text body\r\n";
    }
    const std::string oneLine = std::string(10 * kBudget, 'z') + "\r\n";
    // Four shapes that exceed the budget: many body lines, one very long body line, two text parts
    // of many lines, and a very long header line.
    for (const std::string& raw :
         {kHead + "\r\n" + lines, kHead + "\r\n" + oneLine,
          Multipart("b", "--b\r\n" + TextPart(lines) + "--b\r\n" + TextPart(lines)),
          kHead + "X-Long: " + oneLine + "\r\nbody\r\n"}) {
        MessagePruner pruner(kBudget);
        for (std::size_t pos = 0; pos < raw.size(); pos += 4096) {
            pruner.Feed(std::string_view(raw).substr(pos, 4096));
        }
        // Cut reports that text was dropped to stay within the budget.
        EXPECT_TRUE(pruner.Cut());
        const std::string kept = pruner.Finish();
        EXPECT_LE(kept.size(), kBudget);
        // What fits is kept; each kept line also costs kLineCost, a part kPartCost.
        const auto lineEnds = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), '\n'));
        // With a budget of 65,536 the kept bytes plus kLineCost per line must reach 65,536 minus
        // one kPartCost and two kLineCost, so the pruner stops at most that short of its budget.
        EXPECT_GE(kept.size() + lineEnds * MessagePruner::kLineCost,
                  kBudget - MessagePruner::kPartCost - 2 * MessagePruner::kLineCost);
        // Cutting keeps a prefix: nothing is rewritten or skipped before the cut point.
        EXPECT_TRUE(raw.starts_with(kept)) << "a text message is kept from its start";
    }
}

TEST(MessagePruner, MessageWithinTheBudgetIsNotCut) {
    // 4096 bytes is far more than the header and one short line.
    MessagePruner pruner(4096);
    pruner.Feed(kHead + "\r\nshort\r\n");
    EXPECT_FALSE(pruner.Cut());
    // A message within the budget comes back byte for byte.
    EXPECT_EQ(pruner.Finish(), kHead + "\r\nshort\r\n");
}

}  // namespace
}  // namespace mail
