#pragma once

#include <memory>
#include <string>

#include "mail/ConnectionOptions.h"
#include "mail/Message.h"

namespace mail {

class LineConnection;

// A POP3 client (RFC 1939) with USER/PASS login. Every failure is a MailError.
class Pop3Client {
public:
    Pop3Client();
    ~Pop3Client();
    Pop3Client(const Pop3Client&) = delete;
    Pop3Client& operator=(const Pop3Client&) = delete;

    std::string host;
    int port = 110;
    std::string username;
    std::string password;
    ConnectionOptions options;

    // Connects and logs in. On failure the connection is already closed
    // (QUIT sent when it was open).
    void Connect();
    // STAT: the message count.
    [[nodiscard]] int CheckMessages();
    // RETR n. A negative reply gives the empty message.
    [[nodiscard]] Message Retrieve(int number);
    // DELE n. A negative reply is an error.
    void Delete(int number);
    // QUIT when open (reply not awaited), then close.
    void Disconnect();
    [[nodiscard]] bool Connected() const;

private:
    std::unique_ptr<LineConnection> connection_;
};

}  // namespace mail
