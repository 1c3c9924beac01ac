#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace mail {

// A failure of the mail layer. what() is a sentence for the user: what we were
// doing and, where a server answered, its words ("POP3 STAT failed: -ERR ...").
// serverReply() keeps the server's reply line apart (empty when there was none).
class MailError : public std::runtime_error {
public:
    explicit MailError(const std::string& message, std::string serverReply = {})
        : std::runtime_error(message), serverReply_(std::move(serverReply)) {}
    [[nodiscard]] const std::string& serverReply() const { return serverReply_; }

private:
    std::string serverReply_;
};

// A message larger than the client's size cap. It was read to its end and
// thrown away, so the connection is still in step: the caller may skip the
// message and go on with the next command.
class MessageTooLarge : public MailError {
public:
    MessageTooLarge(int number, std::size_t limit, const std::string& message,
                    std::string serverReply = {})
        : MailError(message, std::move(serverReply)), number_(number), limit_(limit) {}
    [[nodiscard]] int number() const { return number_; }
    [[nodiscard]] std::size_t limit() const { return limit_; }

private:
    int number_;
    std::size_t limit_;
};

}  // namespace mail
