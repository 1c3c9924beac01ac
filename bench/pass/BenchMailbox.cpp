/*
 * Starts the local mail servers through a Python script, reads their host, ports, password and
 * folders from the KEY=VALUE file that script writes, and fills users' maildirs by writing
 * generated Japanese messages straight into them. The constructor runs in a fixed order: start the
 * servers, read the env file, then seed the first user, because AddMessages and Deliver need
 * maildirs_ from that file. OpenMaildir and WriteMessageFile are shared by both writers. The
 * destructor stops the servers through the same script and env file.
 */
#include "bench/pass/BenchMailbox.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "jtext/charset.h"
#include "jtext/jconvert.h"

namespace {

namespace fs = std::filesystem;

const std::string kServers = VESTREL_SOURCE_DIR "/tests/servers/mail_servers.py";

// Any nonzero status from std::system throws, so the constructor fails if the servers cannot be
// started.
void RunOrThrow(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

// The line is split at its first '=', so a value may itself hold '='. Lines without '=' or
// starting with '#' are skipped, and a repeated key keeps its last value. A missing file gives an
// empty map, and the constructor's at() then throws.
std::map<std::string, std::string> ReadEnv(const std::string& path) {
    std::map<std::string, std::string> env;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#') {
            env[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return env;
}

// Wraps the encoded text at 76 characters, each line ending in CRLF: 200 characters give lines of
// 76, 76 and 48. Empty input gives an empty string.
std::string Base64Lines(const std::string& bytes) {
    const std::string flat = jtext::Base64Encode(bytes);
    std::string out;
    for (std::size_t pos = 0; pos < flat.size(); pos += 76) {
        out.append(flat, pos, 76).append("\r\n");
    }
    return out;
}

// A paragraph of ordinary Japanese business mail, in UTF-8.
const std::string kParagraph =
    "お世話になっております。来週の打ち合わせの件でご連絡いたします。"
    "資料は前日までにお送りしますので、ご確認のほどよろしくお願いいたします。"
    "なお、会場は本社三階の第二会議室を予定しております。\r\n";

// Whole paragraphs are appended until the text holds at least `size` bytes, so it can overshoot by
// up to one paragraph. A size of 0 gives an empty text.
std::string Text(std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += kParagraph;
    }
    return text;
}

}  // namespace

std::string GeneratedMessage(int number, std::size_t size) {
    const bool jis = number % 2 == 0;
    const bool multipart = number % 3 == 0;
    const std::string subject = "=?ISO-2022-JP?B?" +
                                jtext::Base64Encode(jtext::ConvertCharset(
                                    "定例会議のお知らせ", "UTF-8", "ISO-2022-JP", "?")) +
                                "?= " + std::to_string(number);
    // The time comes from the number, with hours taken modulo 24. For example, 3725 gives
    // 01:02:05.
    char date[64];
    std::snprintf(date, sizeof date, "Mon, 7 Dec 2026 %02d:%02d:%02d +0900", number / 3600 % 24,
                  number / 60 % 60, number % 60);
    std::string head =
        "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <yamada@example.jp>\r\n"
        "To: watch@example.jp\r\nSubject: " +
        subject + "\r\nDate: " + date + "\r\nMIME-Version: 1.0\r\n";
    // A multipart message gets half the text, because the same text appears again as the HTML
    // part.
    const std::string plain = Text(multipart ? size / 2 : size);
    std::string body;
    std::string type;
    if (jis) {
        type =
            "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
            "Content-Transfer-Encoding: 7bit\r\n";
        body = jtext::ConvertCharset(plain, "UTF-8", "ISO-2022-JP", "?");
    } else {
        type =
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: base64\r\n";
        body = Base64Lines(plain);
    }
    if (!multipart) {
        return head + type + "\r\n" + body;
    }
    const std::string html = "<html><body><p>" + plain + "</p></body></html>";
    // The boundary "b" plus the number is different for every message. Base64Lines ends in CRLF,
    // so the closing "--b…--" starts on its own line.
    return head + "Content-Type: multipart/alternative; boundary=\"b" + std::to_string(number) +
           "\"\r\n\r\n--b" + std::to_string(number) + "\r\n" + type + "\r\n" + body + "\r\n--b" +
           std::to_string(number) +
           "\r\nContent-Type: text/html; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           Base64Lines(html) + "--b" + std::to_string(number) + "--\r\n";
}

// The PID in the env file's name keeps two runs on one machine from sharing that file.
BenchMailbox::BenchMailbox(const std::string& user, int count, std::size_t size)
    : envFile_((fs::temp_directory_path() / ("vestrel-bench-" + std::to_string(getpid()) + ".env"))
                   .string()),
      user_(user) {
    RunOrThrow("/usr/bin/python3 " + kServers + " start " + envFile_ + " >/dev/null");
    // at() throws if a key is missing and stoi throws if a port is not a number, so a partial env
    // file stops the constructor.
    auto env = ReadEnv(envFile_);
    host_ = env.at("VESTREL_POP3_HOST");
    port_ = std::stoi(env.at("VESTREL_POP3_PORT"));
    password_ = env.at("VESTREL_POP3_PASSWORD");
    maildirs_ = env.at("VESTREL_MAILDIRS");
    imapPort_ = std::stoi(env.at("VESTREL_IMAP_PORT"));
    smtpHost_ = env.at("VESTREL_SMTP_HOST");
    smtpPort_ = std::stoi(env.at("VESTREL_SMTP_PORT"));
    catchDir_ = env.at("VESTREL_CATCH_DIR");
    // The first user's messages are numbered 1 to count.
    AddMessages(user, 1, count, size);
}

namespace {

// The user's maildir, made when missing. Dovecot reads and writes the
// mailbox as its own user.
fs::path OpenMaildir(const std::string& maildirs, const std::string& user) {
    const fs::path maildir = fs::path(maildirs) / user / "Maildir";
    // Each level, from the user's folder down to cur, new and tmp, is made and opened to all,
    // because the server works on these files as a different user.
    for (const fs::path& dir :
         {maildir.parent_path(), maildir, maildir / "cur", maildir / "new", maildir / "tmp"}) {
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::all);
    }
    return maildir;
}

void WriteMessageFile(const fs::path& file, const std::string& raw) {
    // The message is written in binary so its CRLFs stay as they are. The temporary stream closes
    // at the end of this statement, before the permissions change.
    std::ofstream(file, std::ios::binary) << raw;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read |
                              fs::perms::others_write);
}

}  // namespace

void BenchMailbox::AddMessages(const std::string& user, int first, int count,
                               std::size_t size) const {
    const fs::path maildir = OpenMaildir(maildirs_, user);
    for (int number = first; number < first + count; ++number) {
        // Maildir names sort in delivery order, so message numbers follow.
        char name[64];
        // The numbers are zero-padded, so the names sort the same as the numbers. For example,
        // number 42 gives "1700000042.M000042P1.bench".
        std::snprintf(name, sizeof name, "%010d.M%06dP1.bench", 1'700'000'000 + number, number);
        WriteMessageFile(maildir / "new" / name, GeneratedMessage(number, size));
    }
}

void BenchMailbox::Deliver(const std::string& user, const std::string& raw) const {
    // This static counter is shared by every BenchMailbox in the process. Together with the time
    // and the PID, it keeps two deliveries in the same second from getting the same name.
    static int delivered = 0;
    const fs::path maildir = OpenMaildir(maildirs_, user);
    const std::string name = std::to_string(std::time(nullptr)) + ".P" + std::to_string(getpid()) +
                             "Q" + std::to_string(++delivered) + ".bench";
    WriteMessageFile(maildir / "tmp" / name, raw);
    fs::rename(maildir / "tmp" / name, maildir / "new" / name);
}

BenchMailbox::~BenchMailbox() {
    const std::string command = "/usr/bin/python3 " + kServers + " stop " + envFile_;
    // A failed stop is only reported, never thrown, because this is a destructor.
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "could not stop the mail servers\n");
    }
}
