/*
 * Runs a POP3 AUTH exchange for an OAuth2 mechanism over a LineConnection and judges a failed one.
 * RunPop3OAuth writes the AUTH line, then reads lines until a +OK or -ERR ends the exchange. Each
 * kind of continuation is answered at most once: the initial response, an error challenge, then a
 * cancel. Pop3RefusedToken reads the returned outcome's -ERR response code to tell a refused token
 * from a server that cannot sign anyone in now.
 */
#include "mail/Pop3OAuth.h"

#include <array>
#include <string_view>

#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/ReasonText.h"

namespace mail {
namespace {

// RFC 5034 4: the AUTH command with its initial response, CR LF included.
constexpr std::size_t kMaxAuthLine = 255;

// A continuation is "+" alone or "+ " followed by text, so "+OK" is never taken for one.
bool IsContinuation(std::string_view line) {
    return line == "+" || line.starts_with("+ ");
}

// Strips the "+ " prefix, so a bare "+" or "+ " yields an empty challenge.
std::string_view ChallengeText(std::string_view line) {
    return line.size() > 2 ? line.substr(2) : std::string_view();
}

// The code must follow "-ERR " directly: "-ERR [AUTH] bad token" has "[AUTH]", but a code further
// into the text does not count.
bool HasCode(std::string_view reply, std::string_view code) {
    return reply.starts_with("-ERR ") && reply.substr(5).starts_with(code);
}

}  // namespace

Pop3OAuthOutcome RunPop3OAuth(LineConnection& connection, OAuthMechanism mechanism,
                              const std::string& answer) {
    const std::string command = "AUTH " + std::string(OAuthMechanismName(mechanism));
    // Counts "AUTH", the mechanism name, one space, the answer and CR LF against 255. For example,
    // a 12-byte command with a 240-byte answer gives 12+1+240+2 = 255 and still goes inline, while
    // one byte more sends the answer separately.
    const bool inlineAnswer = command.size() + 1 + answer.size() + 2 <= kMaxAuthLine;
    connection.WriteLine(inlineAnswer ? command + " " + answer : command);
    // Once set, a further empty challenge no longer gets the answer and falls to the cancel
    // branch.
    bool answered = inlineAnswer;
    Pop3OAuthOutcome outcome;
    bool cancelled = false;
    for (;;) {
        const std::string line = connection.ReadLine();
        if (!IsContinuation(line)) {
            // A line that is neither a continuation nor a status reply leaves the session in an
            // unknown state, so the connection is closed before throwing.
            if (!line.starts_with("+OK") && !line.starts_with("-ERR")) {
                connection.Close();
                throw MailError(
                    reason::Then(reason::StepFailed("POP3", command),
                                 reason::Then("解釈できない応答です", reason::ServerReply(line))),
                    line);
            }
            outcome.reply = line;
            return outcome;
        }
        const std::string_view challenge = ChallengeText(line);
        // An empty continuation asks for the initial response when it was not on the AUTH line.
        if (challenge.empty() && !answered) {
            connection.WriteLine(answer);
            answered = true;
        } else if (!challenge.empty() && !outcome.challenged) {
            outcome.challenged = true;
            outcome.challenge = DecodeOAuthChallenge(challenge);
            connection.WriteLine(OAuthErrorAnswer(mechanism));
        } else if (!cancelled) {
            connection.WriteLine("*");  // RFC 5034: cancels an exchange that goes nowhere
            cancelled = true;
        } else {
            connection.Close();
            throw MailError(reason::Then(reason::StepFailed("POP3", command),
                                         reason::Then("取り消した後もサーバーが続きを求めています",
                                                      reason::ServerReply(line))),
                            line);
        }
    }
}

bool Pop3RefusedToken(const Pop3OAuthOutcome& outcome, bool mechanismListed) {
    static constexpr std::array<std::string_view, 4> kNotAboutTheToken = {
        "[SYS/TEMP]", "[SYS/PERM]", "[IN-USE]", "[LOGIN-DELAY]"};
    for (const auto code : kNotAboutTheToken) {
        if (HasCode(outcome.reply, code)) {
            return false;
        }
    }
    // With none of those codes, the token counts as refused when the server challenged, sent
    // [AUTH] or listed the mechanism.
    return outcome.challenged || HasCode(outcome.reply, "[AUTH]") || mechanismListed;
}

}  // namespace mail
