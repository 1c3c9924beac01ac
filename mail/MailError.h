#pragma once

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

}  // namespace mail
