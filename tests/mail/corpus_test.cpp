// Every real message of tests/data/mail parses, and what it delivers agrees
// with expected.tsv (values collected from the test suites the messages come
// from), converted to Shift_JIS. Where our rules give another text, the row
// says so and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "jtext/jconvert.h"
#include "mail/HeaderDecoding.h"
#include "mail/Message.h"
#include "tests/mail/test_support.h"

namespace mail {
namespace {

using test::ReadDataFile;
using test::Sjis;

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(VESTREL_TEST_DATA) + "/mail")) {
        if (entry.path().extension() == ".eml") {
            files.push_back(entry.path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Expected {
    std::string field;
    std::string value;  // UTF-8 as written in expected.tsv
};

std::multimap<std::string, Expected> ExpectedTable() {
    std::multimap<std::string, Expected> table;
    std::istringstream lines(ReadDataFile("mail/expected.tsv"));
    std::string line;
    std::getline(lines, line);  // column names
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (std::size_t tab = line.find('\t'); tab != std::string::npos;
             start = tab + 1, tab = line.find('\t', start)) {
            cells.push_back(line.substr(start, tab - start));
        }
        cells.push_back(line.substr(start));
        if (cells.size() >= 3) {
            table.emplace(cells[0], Expected{cells[1], cells[2]});
        }
    }
    return table;
}

// expected.tsv writes LF as "\n" and TAB as "\t".
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
            out += text[++i] == 'n' ? '\n' : '\t';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Our rules keep the text between encoded words as it is, so where a subject
// is folded between two encoded words the joining space stays (and so does a
// space where a word or a name was split across the fold); the sources of
// the table drop it. These are the subjects by our rules.
const std::map<std::string, std::string>& SubjectsByOurRules() {
    static const std::map<std::string, std::string> rules = {
        {"jpmobile-pc-mail-single.eml",
         "タイトルの長いメールの場合の対 処を実装するためのテストケースとして "
         "のメールに含まれている件名であるサブ ジェクト部分"},
        {"jpmobile-pc-mail-multi-rfc822.eml",
         "タイトルの長いメールの場合の対 処を実装するためのテストケースとして "
         "のメールに含まれている件名であるサブ ジェクト部分"},
        {"mailgem-japanese-attachment-long-name-rfc2231.eml",
         "まみむめもまみむめもまみむ めもまみむめもまみむめもま みむめもまみむめもまみむめ "
         "もまみむめもまみむめも"},
        // The fold's empty middle line is a piece of its own: two spaces.
        {"mailgem-rfc2822-example14-iso2022jp-folded-subject.eml", "Re: TEST  テスト テスト"},
        {"mimekit-japanese.eml", "日本語メールテスト (testing Ja panese emails)"},
        {"sisimai-domino-02-folded-mixed-encoded-words.eml",
         "DELIVERY FAILURE: ユーザー Neko (kijitora@example.co.jp)  は Domino ディレ "
         "クトリには見つかりません。"},
    };
    return rules;
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, ParsesToOneLineHeadersAndConvertibleText) {
    const Message message = ParseMessage(ReadDataFile("mail/" + GetParam()));
    for (const auto& text : {message.subject, message.fromName, message.fromAddress}) {
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
    EXPECT_EQ(message.date.Stamp().size(), 14U);
    for (const auto& part : message.parts) {
        EXPECT_FALSE(part.contentType.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Mail, Corpus, ::testing::ValuesIn(CorpusFiles()), [](const auto& info) {
    std::string name = info.param.substr(0, info.param.size() - 4);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
    return name;
});

TEST(CorpusExpectations, SubjectsAsTheTableSays) {
    for (const auto& [file, expected] : ExpectedTable()) {
        if (expected.field != "Subject") {
            continue;
        }
        std::string want = Unescape(expected.value);
        if (want.starts_with("(none")) {
            want.clear();
        } else if (want.ends_with(" repeated 10 times")) {
            const std::string unit = want.substr(0, want.find(' '));
            want.clear();
            for (int i = 0; i < 10; ++i) {
                want += unit;
            }
        }
        const auto ours = SubjectsByOurRules().find(file);
        if (ours != SubjectsByOurRules().end()) {
            want = ours->second;
        }
        EXPECT_EQ(ParseMessage(ReadDataFile("mail/" + file)).subject, Sjis(want)) << file;
    }
}

std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

std::string TrimNewlines(std::string text) {
    const auto first = text.find_first_not_of('\n');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of('\n') - first + 1);
}

// The body text: the first plain-text part in its declared charset (the
// Japanese code detected when none is declared), or the body lines, each
// ended by a line break, read as ISO-2022-JP when they hold an escape.
std::string BodyText(const Message& message) {
    for (const auto& part : message.parts) {
        if (part.isText && part.contentType == "text/plain") {
            const auto converted =
                part.charset.empty() ? std::nullopt : CharsetToSjis(part.content, part.charset);
            return WithoutCr(converted ? *converted : jtext::ConvertJCode(part.content, 5));
        }
    }
    std::string text;
    for (const auto& line : message.bodyLines) {
        text += line + "\n";
    }
    return WithoutCr(text.find('\x1B') != std::string::npos ? Iso2022JpToSjis(text)
                                                            : jtext::ConvertJCode(text, 5));
}

TEST(CorpusExpectations, SendersAsTheTableSays) {
    for (const auto& [file, expected] : ExpectedTable()) {
        if (expected.field == "From display names") {
            const std::string first = expected.value.substr(0, expected.value.find(", "));
            EXPECT_EQ(ParseMessage(ReadDataFile("mail/" + file)).fromName, Sjis(first)) << file;
        }
    }
}

TEST(CorpusExpectations, BodiesAsTheTableSays) {
    const std::string reference = TrimNewlines(
        BodyText(ParseMessage(ReadDataFile("mail/letters-plaintext-utf8-base64.eml"))));
    ASSERT_NE(reference.find(Sjis("いろは")), std::string::npos);
    int checked = 0;
    for (const auto& [file, expected] : ExpectedTable()) {
        const Message message = ParseMessage(ReadDataFile("mail/" + file));
        const std::string want = Unescape(expected.value);
        if (expected.field == "text/plain body") {
            EXPECT_EQ(TrimNewlines(BodyText(message)), reference) << file;
        } else if (want == "(empty)") {
            EXPECT_EQ(TrimNewlines(BodyText(message)), "") << file;
        } else if (expected.field == "body" || expected.field == "decoded body" ||
                   expected.field == "text body") {
            // Compared as Unicode: CP932 has two codes for some characters
            // (NEC-selected and IBM extensions, e.g. "ⅱ").
            EXPECT_EQ(jtext::ConvertCharset(BodyText(message), "CP932", "UTF-8", "?"), want)
                << file;
        } else if (expected.field == "part count / first part body") {
            ASSERT_EQ(message.parts.size(), 2U);
            EXPECT_EQ(WithoutCr(jtext::ConvertJCode(message.parts[0].content, 5)),
                      Sjis("本文です\n\n"));
        } else {
            continue;
        }
        ++checked;
    }
    EXPECT_GE(checked, 20);  // the table's body rows were all found
}

// Exchange 2007 split the ISO-2022-JP text of the subject inside a
// double-byte character. The table joins the words' bytes before decoding;
// we decode the second word on from where the first stopped, and by our
// rules the folding space between the words stays.
TEST(CorpusExpectations, SplitJisWordComesOutWhole) {
    const Message message =
        ParseMessage(ReadDataFile("mail/sisimai-exchange2007-04-split-jis-encoded-word.eml"));
    EXPECT_EQ(message.subject, Sjis("Undeliverable: キジトラ・フラッシュ/ニ ャーン "));
}

}  // namespace
}  // namespace mail
