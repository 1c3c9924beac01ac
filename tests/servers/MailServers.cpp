/*
 * Reads the key=value description of the test mail servers into MailServers, then gives tests file
 * access to those servers' state through the directories it names. Maildirs are seeded, listed and
 * emptied directly; the recording proxy's logs and the SMTP catcher's stored messages are read
 * from their folders; and refusals are switched by writing or removing one file per address.
 * CatcherMailboxName and RecordedFileName map addresses and users to the file names under those
 * folders. Listings of a maildir are retried until two agree, because the server renames files
 * while sessions run.
 */
#include "tests/servers/MailServers.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace mailtest {
namespace {

// A repeated key keeps its last value; keys and values are not trimmed, and lines starting with
// '#' or without '=' are skipped.
std::map<std::string, std::string> ReadKeyValues(const fs::path& file) {
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("Cannot read the mail server description " + file.string() +
                                 " (is the test part of the mail_servers fixture?)");
    }
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) {
            continue;
        }
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// An empty value counts as missing.
std::string Required(const std::map<std::string, std::string>& values, const std::string& key,
                     const fs::path& file) {
    const auto it = values.find(key);
    if (it == values.end() || it->second.empty()) {
        throw std::runtime_error(key + " missing in " + file.string());
    }
    return it->second;
}

// An unopened file gives an empty string without an error, so ReadCaught reads a missing envelope
// as one with no fields.
std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Truncates any earlier content; a failed open or write is noticed only at the flush.
void WriteWholeFile(const fs::path& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out.flush()) {
        throw std::runtime_error("Cannot write " + path.string());
    }
}

// Dovecot reads and moves the files as another user when the tests run as
// root, so everything we create in a maildir is open to all.
void CreateOpenDirectory(const fs::path& dir) {
    fs::create_directories(dir);
    // perms::all gives read, write and execute to owner, group and others, also on a directory
    // that already existed.
    fs::permissions(dir, fs::perms::all);
}

// Every regular file of `dir` (those with `extension` when one is given), by name.
std::vector<fs::path> SortedFiles(const fs::path& dir, std::string_view extension) {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error_code overload a missing directory yields an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.is_regular_file() &&
            (extension.empty() || entry.path().extension() == extension)) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

CaughtMail ReadCaught(const fs::path& eml) {
    CaughtMail mail;
    mail.data = ReadWholeFile(eml);
    fs::path envelope = eml;
    envelope.replace_extension(".envelope");
    // The envelope lies beside the .eml with the same stem. Unknown keys are ignored, every RCPT
    // line adds a recipient, and a repeated HELO or MAIL keeps the last one.
    std::istringstream lines(ReadWholeFile(envelope));
    std::string line;
    while (std::getline(lines, line)) {
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "HELO") {
            mail.helo = value;
        } else if (key == "MAIL") {
            mail.mailFrom = value;
        } else if (key == "RCPT") {
            mail.recipients.push_back(value);
        }
    }
    return mail;
}

}  // namespace

std::string CatcherMailboxName(std::string_view address) {
    std::string name;
    for (const char c : address) {
        const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool kept = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') ||
                          std::string_view("@._+-").find(lower) != std::string_view::npos;
        name += kept ? lower : '_';
    }
    return name;
}

std::string RecordedFileName(std::string_view user) {
    std::string name;
    for (const char c : user) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') ||
                          std::string_view("@._+-").find(c) != std::string_view::npos;
        name += kept ? c : '_';
    }
    // Letter case is kept here; "" gives "_.log", ".x" gives "_x.log" and "a/b" gives "a_b.log".
    if (name.empty() || name[0] == '.') {
        name = "_" + (name.empty() ? name : name.substr(1));
    }
    return name + ".log";
}

MailServers MailServers::FromEnvironment() {
    const char* file = std::getenv("VESTREL_MAIL_SERVERS_ENV");
    // An empty value is treated as unset.
    if (file == nullptr || *file == '\0') {
        throw std::runtime_error(
            "VESTREL_MAIL_SERVERS_ENV is not set: register the test with FIXTURES mail_servers "
            "and ENV ${VESTREL_MAIL_SERVERS_ENV}");
    }
    return FromFile(file);
}

MailServers MailServers::FromFile(const fs::path& envFile) {
    const auto values = ReadKeyValues(envFile);
    MailServers servers;
    servers.pop3Host = Required(values, "VESTREL_POP3_HOST", envFile);
    // stoi throws invalid_argument for text that does not start with a number; the range is not
    // checked.
    const auto port = [&](const std::string& key) {
        return std::stoi(Required(values, key, envFile));
    };
    servers.pop3Port = port("VESTREL_POP3_PORT");
    servers.pop3StartTlsPort = port("VESTREL_POP3_STARTTLS_PORT");
    servers.pop3sPort = port("VESTREL_POP3S_PORT");
    servers.imapPort = port("VESTREL_IMAP_PORT");
    servers.imapsPort = port("VESTREL_IMAPS_PORT");
    servers.pop3sSelfSignedPort = port("VESTREL_POP3S_SELFSIGNED_PORT");
    servers.selfSignedFingerprint = Required(values, "VESTREL_SELFSIGNED_SHA256", envFile);
    servers.pop3RecordingPort = port("VESTREL_POP3_RECORDING_PORT");
    servers.recordedDir = Required(values, "VESTREL_RECORDED_DIR", envFile);
    servers.testCaFile = Required(values, "VESTREL_TEST_CA_FILE", envFile);
    servers.pop3Password = Required(values, "VESTREL_POP3_PASSWORD", envFile);
    servers.smtpHost = Required(values, "VESTREL_SMTP_HOST", envFile);
    servers.smtpPort = port("VESTREL_SMTP_PORT");
    servers.smtpsPort = port("VESTREL_SMTPS_PORT");
    servers.smtpStartTlsPort = port("VESTREL_SMTP_STARTTLS_PORT");
    servers.smtpAuthUser = Required(values, "VESTREL_SMTP_AUTH_USER", envFile);
    servers.smtpAuthPassword = Required(values, "VESTREL_SMTP_AUTH_PASSWORD", envFile);
    servers.maildirs = Required(values, "VESTREL_MAILDIRS", envFile);
    servers.catchDir = Required(values, "VESTREL_CATCH_DIR", envFile);
    servers.refuseDir = Required(values, "VESTREL_REFUSE_DIR", envFile);
    servers.oauthPort = port("VESTREL_OAUTH_PORT");
    return servers;
}

std::string MailServers::UniqueName(std::string_view tag) {
    // One counter for every tag in the process; threads get distinct numbers, and the pid
    // separates processes.
    static std::atomic<int> counter{0};
    return std::string(tag) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

fs::path MailServers::Maildir(const std::string& user) const {
    // Rejecting '/', an empty name and a leading dot keeps the result one level below maildirs and
    // excludes "." and "..".
    if (user.empty() || user.find('/') != std::string::npos || user[0] == '.') {
        throw std::invalid_argument("Not a usable mailbox user name: " + user);
    }
    return maildirs / user / "Maildir";
}

void MailServers::Seed(const std::string& user, std::string_view raw) const {
    static std::atomic<int> counter{0};
    const fs::path box = Maildir(user);
    CreateOpenDirectory(box.parent_path());
    // The empty entry creates the Maildir directory itself, before its three subfolders.
    for (const char* sub : {"", "new", "cur", "tmp"}) {
        CreateOpenDirectory(box / sub);
    }
    // Unique name as a delivery agent makes it: time.pid_counter.host.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Microseconds, pid and a per-process counter keep names distinct; names of the same digit
    // count sort by delivery time, which MailboxMessages relies on.
    const std::string name =
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + "." +
        std::to_string(::getpid()) + "_" + std::to_string(++counter) + ".vestrel-test";
    // Writing in tmp/ and then renaming into new/ on the same file system means the server never
    // sees a half-written message.
    WriteWholeFile(box / "tmp" / name, raw);
    fs::permissions(box / "tmp" / name, fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write |
                                            fs::perms::others_read | fs::perms::others_write);
    fs::rename(box / "tmp" / name, box / "new" / name);
}

// tmp/ is left alone, and a missing folder is skipped through the error code.
void MailServers::EmptyMailbox(const std::string& user) const {
    const fs::path box = Maildir(user);
    for (const char* sub : {"new", "cur"}) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(box / sub, ec)) {
            fs::remove(entry.path());
        }
    }
}

std::vector<std::string> MailServers::MailboxMessages(const std::string& user) const {
    const fs::path box = Maildir(user);
    // Dovecot renames files inside the maildir while a session runs (new/ to
    // cur/, flag changes, expunges), and a listing taken during a rename can
    // miss a file. Take a listing that the next one agrees with, and whose
    // files could all be read.
    std::vector<std::string> messages;
    std::vector<fs::path> previous;
    // Up to 100 rounds without any pause; a round is accepted only when its listing equals the one
    // before and every file could be opened. An empty mailbox equals the initial empty listing, so
    // it returns in the first round.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::vector<fs::path> files = SortedFiles(box / "new", "");
        for (auto& f : SortedFiles(box / "cur", "")) {
            files.push_back(f);
        }
        // Maildir names begin with the delivery time, so the name orders by age.
        std::sort(files.begin(), files.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
        if (files != previous) {
            previous = std::move(files);
            continue;
        }
        messages.clear();
        bool allRead = true;
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            if (!in) {
                allRead = false;
                break;
            }
            std::ostringstream out;
            out << in.rdbuf();
            messages.push_back(out.str());
        }
        if (allRead) {
            return messages;
        }
        // After a file vanished between listing and reading, two further matching listings are
        // needed.
        previous.clear();
    }
    throw std::runtime_error("The maildir of " + user + " never stood still: " + box.string());
}

std::vector<std::string> MailServers::RecordedCommands(const std::string& user) const {
    // A missing log yields an empty list.
    std::ifstream in(recordedDir / RecordedFileName(user), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

void MailServers::ForgetRecordedCommands(const std::string& user) const {
    std::error_code ec;
    // The error code makes forgetting an absent record harmless.
    fs::remove(recordedDir / RecordedFileName(user), ec);
}

std::vector<CaughtMail> MailServers::Caught(const std::string& address) const {
    std::vector<CaughtMail> mails;
    // Messages come back in file-name order; a missing folder gives none.
    for (const auto& eml : SortedFiles(catchDir / CatcherMailboxName(address), ".eml")) {
        mails.push_back(ReadCaught(eml));
    }
    return mails;
}

// Polls every 20 ms. It may return more than `count`, and at the deadline it returns what is there
// without throwing; a count of 0 reads once.
std::vector<CaughtMail> MailServers::WaitForCaught(const std::string& address, std::size_t count,
                                                   std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto mails = Caught(address);
    while (mails.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        mails = Caught(address);
    }
    return mails;
}

void MailServers::RefuseRecipient(const std::string& address, int code) const {
    // The code is stored as decimal text under the folder-style name, so the address's letter case
    // does not matter.
    WriteWholeFile(refuseDir / CatcherMailboxName(address), std::to_string(code));
}

void MailServers::AllowRecipient(const std::string& address) const {
    std::error_code ec;
    fs::remove(refuseDir / CatcherMailboxName(address), ec);
}

}  // namespace mailtest
