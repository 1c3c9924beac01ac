// The outbox against scripted SMTP servers, without the window: what goes
// out to each destination, and when the caller hears of it.
#include "core/pass/Outbox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/pass/Delivery.h"
#include "core/pass/MailComposer.h"
#include "mail/MailError.h"
#include "tests/pass/SjisText.h"
#include "tests/servers/ScriptedServer.h"

namespace {

using mailtest::Conversation;
using mailtest::ScriptedServer;

// The lines the client must write for one copy of `mail` to `to`, with the
// server accepting everything; `beforeQueued`, when given, is a step played
// before the server confirms the data.
Conversation OneCopy(const ComposedMail& mail, const std::string& to,
                     const std::vector<std::string>& bodyLines,
                     const std::string& beforeQueued = "") {
    // One scripted session per copy, each opening with a greeting and ending with QUIT. The EHLO
    // and Date lines are given only by their fixed opening, since the rest varies. RSET comes
    // before MAIL FROM, and the empty C: line ends the headers.
    Conversation c = {"S: 220 mail.example.jp ESMTP",
                      "C~ EHLO ",
                      "S: 250 mail.example.jp",
                      "C: RSET",
                      "S: 250 flushed",
                      "C: MAIL FROM:<watch@example.jp>",
                      "S: 250 ok",
                      "C: RCPT TO:<" + to + ">",
                      "S: 250 ok",
                      "C: DATA",
                      "S: 354 go ahead",
                      "C: From: " + mail.sender,
                      "C: Subject: " + mail.subject,
                      "C: To: " + to,
                      "C~ Date: ",
                      "C: X-Priority: 3",
                      "C: X-Mailer: DremMailer 1.00.10",
                      "C: "};
    for (const std::string& line : bodyLines) {
        c.push_back("C: " + line);
    }
    // The lone dot ends the DATA text in SMTP; body lines starting with a dot arrive doubled, as
    // "..dot" shows below.
    c.push_back("C: .");
    if (!beforeQueued.empty()) {
        // Played after the dot and before the 250 reply, so the client is waiting on the server
        // while it runs.
        c.push_back(beforeQueued);
    }
    c.insert(c.end(), {"S: 250 queued", "C: QUIT"});
    return c;
}

// The body as the client writes it: one line per CR, the last CR ending the
// last line.
std::vector<std::string> LinesOf(const std::string& body) {
    std::vector<std::string> lines;
    std::string::size_type from = 0;
    // Same split as SplitAtCr: "a\rb\r" and "a\rb" both give "a" and "b".
    for (auto cr = body.find('\r'); cr != std::string::npos; cr = body.find('\r', from)) {
        lines.push_back(body.substr(from, cr - from));
        from = cr + 1;
    }
    if (from < body.size()) {
        lines.push_back(body.substr(from));
    }
    return lines;
}

DeliverySettings SettingsFor(const ScriptedServer& server, std::vector<std::string> destinations) {
    DeliverySettings settings;
    // The scripted server listens on loopback at its own port; the destinations are the raw
    // fields, blanks included.
    settings.smtpHost = "127.0.0.1";
    settings.smtp.port = server.Port();
    settings.destinations = std::move(destinations);
    settings.sender = "watch@example.jp";
    settings.footer = {"Publisher", "https://publisher.example/"};
    return settings;
}

// What the outbox tells its caller, in order: a copy sent (named by the last
// recipient the server saw, so it is known to have come after that copy), a
// copy refused with the error's text, and each pause with its length.
struct Events : MailCopies {
    explicit Events(const ScriptedServer& s) : server(s) {}
    const ScriptedServer& server;
    std::vector<std::string> seen;

    bool ShouldSend(const std::string&) override { return true; }
    // Scans every client line so far and keeps the last RCPT TO, showing that Sent came after that
    // copy's recipient was given.
    void Sent(const std::string& destination) override {
        std::string lastRecipient;
        for (const std::string& line : server.ClientLines()) {
            if (line.starts_with("RCPT TO:")) {
                lastRecipient = line;
            }
        }
        seen.push_back(destination + " sent after " + lastRecipient);
    }
    void Refused(const std::string& destination, const mail::MailError& error) override {
        seen.push_back(destination + " refused: " + error.what());
    }
    Outbox::Pause Pause() {
        // Records the length Outbox asks for instead of waiting.
        return [this](std::uint32_t ms) { seen.push_back("pause " + std::to_string(ms)); };
    }
};

mail::ConnectionOptions QuickConnection(int* idleCalls = nullptr) {
    mail::ConnectionOptions options;
    // Short timeouts, so a script the client does not follow fails the test quickly.
    options.connectTimeoutMs = 5'000;
    options.readTimeoutMs = 5'000;
    if (idleCalls != nullptr) {
        // Counts each idle call; the pointed-to int must outlive the Outbox that uses these
        // options.
        options.idle = [idleCalls] { ++*idleCalls; };
    }
    return options;
}

TEST(OutboxTest, NotificationGoesToEachFilledDestinationWithAPauseAfterEachCopy) {
    const PublisherFooter footer{"Publisher", "https://publisher.example/"};
    const ComposedMail mail =
        ComposeNotification(Sjis("会議の件"), "yamada@example.jp", Sjis("会議"), "20260305091500",
                            "watch@example.jp", footer);
    const std::vector<std::string> body = LinesOf(mail.body);
    ASSERT_EQ(body.size(), 16u);
    // "PAUSE 300" holds back the first "250 queued", giving the client a wait during which the
    // idle callback can run.
    ScriptedServer server(std::vector<Conversation>{OneCopy(mail, "a@x.jp", body, "PAUSE 300"),
                                                    OneCopy(mail, "b@x.jp", body)});

    Events events(server);
    int idleCalls = 0;
    const Outbox outbox(SettingsFor(server, {" a@x.jp\t", "", "b@x.jp", "", ""}),
                        QuickConnection(&idleCalls), events.Pause());
    outbox.Notify(Sjis("会議の件"), "yamada@example.jp", Sjis("会議"), "20260305091500", events);

    EXPECT_EQ(server.Finish(), "");
    // Each sent copy is followed by a 3000 ms pause, the last one included.
    EXPECT_EQ(events.seen,
              (std::vector<std::string>{"a@x.jp sent after RCPT TO:<a@x.jp>", "pause 3000",
                                        "b@x.jp sent after RCPT TO:<b@x.jp>", "pause 3000"}));
    EXPECT_GT(idleCalls, 0) << "the idle callback runs while the client waits on the server";
}

TEST(OutboxTest, ARefusedSecondCopyLeavesTheThirdItsCopy) {
    const std::vector<std::string> bodyList = {"first line", ".dot"};
    const ComposedMail mail = ComposeForward("plain", "a@example.jp", bodyList, "watch@example.jp");
    // On the wire, the forward's ".dot" line is sent as "..dot".
    const std::vector<std::string> body = {"a@example.jp wrote:", "", "first line", "..dot"};
    // The second server refuses the recipient instead of accepting it.
    Conversation refused = OneCopy(mail, "b@x.jp", body);
    // Keeps the first eight lines, through RCPT TO; the server then refuses and the client quits
    // without DATA.
    refused.resize(8);
    ASSERT_EQ(refused.back(), "C: RCPT TO:<b@x.jp>");
    refused.insert(refused.end(), {"S: 550 no such user", "C: QUIT"});
    ScriptedServer server(std::vector<Conversation>{OneCopy(mail, "a@x.jp", body), refused,
                                                    OneCopy(mail, "c@x.jp", body)});

    Events events(server);
    const Outbox outbox(SettingsFor(server, {"a@x.jp", "b@x.jp", "c@x.jp", "", ""}),
                        QuickConnection(), events.Pause());
    outbox.Forward("plain", "a@example.jp", bodyList, events);

    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(events.seen,
              (std::vector<std::string>{
                  "a@x.jp sent after RCPT TO:<a@x.jp>", "pause 3000",
                  "b@x.jp refused: SMTP RCPT TOに失敗しました　サーバーの応答:550 no such user",
                  "c@x.jp sent after RCPT TO:<c@x.jp>", "pause 3000"}));
}

// The health mail: one copy, to the first filled destination, no pause.
TEST(OutboxTest, AReportGoesToTheFirstFilledDestinationOnly) {
    const std::vector<std::string> lines = {Sjis("チェックが続けて失敗しています"), "",
                                            "reason: 535 denied"};
    const ComposedMail mail = ComposeReport(Sjis("【オルベリン】失敗"), lines, "watch@example.jp");
    ScriptedServer server(std::vector<Conversation>{OneCopy(mail, "b@x.jp", LinesOf(mail.body))});

    Events events(server);
    const Outbox outbox(SettingsFor(server, {" ", "\tb@x.jp", "c@x.jp", "", ""}), QuickConnection(),
                        events.Pause());
    // Report takes no MailCopies, so the events could hold only pauses, and none is asked for.
    outbox.Report(Sjis("【オルベリン】失敗"), lines);

    EXPECT_EQ(server.Finish(), "");
    EXPECT_TRUE(events.seen.empty()) << "no pause after a report";
    EXPECT_EQ(LinesOf(mail.body).size(), 3u);
    EXPECT_NE(mail.body.find("\x1b$B"), std::string::npos) << "the body is in JIS";
}

}  // namespace
