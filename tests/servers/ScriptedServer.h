#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mailtest {

// One connection's conversation, written as data, one step a line:
//   "S: text"  the server sends text + CR LF
//   "B: text"  the server sends bytes given with C escapes (\r \n \t \\ \xHH),
//              nothing appended: bare LF lines, a last line without newline
//   "C: text"  the client must send exactly this line (its CR LF removed)
//   "C~ text"  the client must send a line that begins with text
//   "DROP"     the server closes the connection at once
//   "SILENT"   the server sends nothing more and waits for the client to
//              hang up (lines it still sends are recorded, not checked)
//   "PAUSE ms" the server waits that long before its next step
//   "HUGE n"   the server sends a line of n bytes 'x' and CR LF, stopping
//              early when the client hangs up
// After the last step the server waits for the client to close; a line it
// sends then is reported as unexpected.
using Conversation = std::vector<std::string>;

struct ScriptedServerOptions {
    std::chrono::milliseconds acceptTimeout{10'000};  // per connection
    std::chrono::milliseconds lineTimeout{10'000};    // per expected client line
    std::chrono::milliseconds hangUpTimeout{5'000};   // after the script, and for SILENT x6
};

// A fake POP3 or SMTP server on 127.0.0.1, port 0, in a thread of its own. It
// plays one conversation per accepted connection, in order, and records every
// line the client wrote. Everything it waits for has a deadline, so a test
// never hangs on it; the destructor stops it.
//
//   ScriptedServer server({"S: +OK ready", "C: USER joe", "S: +OK", ...});
//   client.port = server.Port();  ...
//   EXPECT_EQ(server.Finish(), "");   // "" or a readable report
class ScriptedServer {
public:
    explicit ScriptedServer(Conversation conversation, ScriptedServerOptions options = {});
    explicit ScriptedServer(std::vector<Conversation> conversations,
                            ScriptedServerOptions options = {});
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    [[nodiscard]] int Port() const { return port_; }
    // Waits until every conversation has ended (each step is bounded), then
    // gives "" when the client kept to the script, or a report: the first
    // step it broke, what it wrote instead, and the whole client transcript.
    [[nodiscard]] std::string Finish();
    // Every line the client wrote so far, over all connections.
    [[nodiscard]] std::vector<std::string> ClientLines() const;

private:
    class Session;
    void Run();
    bool PlayConversation(std::size_t index);
    void Fail(std::string text);

    std::vector<Conversation> conversations_;
    ScriptedServerOptions options_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> clientLines_;
    std::string failure_;
    std::thread thread_;
};

// Decodes the C escapes of a "B:" step.
[[nodiscard]] std::string UnescapeBytes(std::string_view text);

}  // namespace mailtest
