#pragma once

// The pieces of scripted IMAP conversations the client tests share: a
// greeting, a login and a SELECT, with the client's tags in order.
#include <string>

#include "mail/ImapClient.h"
#include "tests/servers/ScriptedServer.h"

namespace mail::test {

using mailtest::Conversation;

// "\0joe\0secret" in base64, AUTHENTICATE PLAIN's answer (RFC 4616).
inline constexpr const char* kPlainAnswer = "AGpvZQBzZWNyZXQ=";

inline constexpr const char* kCapabilities =
    "IMAP4rev1 SASL-IR AUTH=PLAIN IDLE MOVE UIDPLUS SPECIAL-USE LIST-EXTENDED";

// Greeting and login (V1); the next tag is V2.
inline Conversation LoggedIn(const std::string& capabilities = kCapabilities) {
    return {"S: * OK [CAPABILITY " + capabilities + "] ready",
            std::string("C: V1 AUTHENTICATE PLAIN ") + kPlainAnswer,
            "S: V1 OK [CAPABILITY " + capabilities + "] Logged in"};
}

// LoggedIn and SELECT "INBOX" (V2) of 3 messages; the next tag is V3.
inline Conversation Selected(const std::string& capabilities = kCapabilities) {
    Conversation c = LoggedIn(capabilities);
    for (const char* line :
         {"C: V2 SELECT \"INBOX\"", "S: * FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)",
          "S: * OK [PERMANENTFLAGS (\\Deleted \\Seen \\*)] Flags permitted.", "S: * 3 EXISTS",
          "S: * 0 RECENT", "S: * OK [UIDVALIDITY 1700000000] UIDs valid",
          "S: * OK [UIDNEXT 10] Predicted next UID", "S: V2 OK [READ-WRITE] Select completed"}) {
        c.push_back(line);
    }
    return c;
}

inline Conversation Then(Conversation conversation, const Conversation& more) {
    conversation.insert(conversation.end(), more.begin(), more.end());
    return conversation;
}

inline void Configure(ImapClient& client, const mailtest::ScriptedServer& server,
                      int readTimeoutMs = 5'000) {
    client.settings.host = "127.0.0.1";
    client.settings.port = server.Port();
    client.settings.username = "joe";
    client.settings.password = "secret";
    client.settings.security = ImapSecurity::None;
    client.settings.options.readTimeoutMs = readTimeoutMs;
}

}  // namespace mail::test

namespace mail::test {

// Bytes for a "B:" step: the server sends them as they are.
inline std::string Escaped(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        out += c == '\r'   ? std::string("\\r")
               : c == '\n' ? std::string("\\n")
               : c == '\\' ? std::string("\\\\")
                           : std::string(1, c);
    }
    return out;
}

// "* <seq> FETCH (UID <uid> RFC822.SIZE <size> <item> {n}" and the literal,
// then the rest of the response.
inline Conversation FetchReply(int seq, int uid, const std::string& item,
                               const std::string& content, const std::string& rest = ")") {
    return {"S: * " + std::to_string(seq) + " FETCH (UID " + std::to_string(uid) + " RFC822.SIZE " +
                std::to_string(content.size()) + " " + item + " {" +
                std::to_string(content.size()) + "}",
            "B: " + Escaped(content), "S: " + rest};
}

}  // namespace mail::test
