#pragma once

#include <string>

// The test run's Dovecot and SMTP catcher, started for the benchmark and
// stopped when it ends, with one mailbox filled with generated Japanese mail.
class BenchMailbox {
public:
    // Starts the servers and puts `count` messages of about `size` bytes into
    // the mailbox of `user`.
    BenchMailbox(const std::string& user, int count, std::size_t size);
    ~BenchMailbox();
    BenchMailbox(const BenchMailbox&) = delete;
    BenchMailbox& operator=(const BenchMailbox&) = delete;

    // Puts GeneratedMessage(first) to GeneratedMessage(first + count - 1), of
    // about `size` bytes, into the mailbox of `user` (another user's, or more
    // for the same one: higher numbers come after the messages there).
    void AddMessages(const std::string& user, int first, int count, std::size_t size) const;
    // Delivers one message as a delivery agent does: written into tmp/, then
    // renamed into new/, so the server never sees half of it.
    void Deliver(const std::string& user, const std::string& raw) const;

    [[nodiscard]] const std::string& Host() const { return host_; }
    [[nodiscard]] int Port() const { return port_; }
    [[nodiscard]] const std::string& User() const { return user_; }
    [[nodiscard]] const std::string& Password() const { return password_; }
    // The same Dovecot's IMAP (plain), and the SMTP catcher (plain) with the
    // folder it stores each recipient's mail in.
    [[nodiscard]] int ImapPort() const { return imapPort_; }
    [[nodiscard]] const std::string& SmtpHost() const { return smtpHost_; }
    [[nodiscard]] int SmtpPort() const { return smtpPort_; }
    [[nodiscard]] const std::string& CatchDir() const { return catchDir_; }

private:
    std::string envFile_;
    std::string maildirs_;
    std::string host_;
    int port_ = 0;
    std::string user_;
    std::string password_;
    int imapPort_ = 0;
    std::string smtpHost_;
    int smtpPort_ = 0;
    std::string catchDir_;
};

// One generated message: Japanese text of about `size` bytes, in ISO-2022-JP
// for even numbers and in base64 UTF-8 for odd ones, every third of them
// multipart with an HTML twin.
[[nodiscard]] std::string GeneratedMessage(int number, std::size_t size);
