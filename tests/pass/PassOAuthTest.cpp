// OAuth2 through the real window against the fixture's authorization server,
// Dovecot (which asks that server whether a token is good) and the SMTP
// catcher: the test plays the browser of the sign-in. Also a token endpoint
// that answers no grant, one that may not be sent secrets, and what reaches
// standard error meanwhile.

#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/WindowControls.h"
#include "tests/app/MailboxEdit.h"
#include "tests/pass/PassFixture.h"
#include "tests/pass/RawMail.h"
#include "tests/servers/HttpRequest.h"
#include "tests/servers/OAuthServer.h"

namespace {

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What reaches standard error while it lives: the descriptor itself, where
// Qt's message handler writes, so that nothing the program lets through is
// missed. Text() ends the capture and passes what it caught on.
class StandardError {
public:
    StandardError() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StandardError() {
        (void)Text();
        std::fclose(file_);
    }
    StandardError(const StandardError&) = delete;
    StandardError& operator=(const StandardError&) = delete;

    std::string Text() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
            std::rewind(file_);
            char chunk[4096];
            for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) {
                text_.append(chunk, n);
            }
            std::fwrite(text_.data(), 1, text_.size(), stderr);
        }
        return text_;
    }

private:
    std::FILE* file_;
    int saved_ = -1;
    std::string text_;
};

// An HTTP proxy of the test's own on 127.0.0.1 for the whole program while
// it lives: a request that would leave this machine comes here (and gets a
// 502), so the test sees whether one was sent at all.
class WatchingProxy {
public:
    WatchingProxy() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections_;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    received_ += socket->readAll().toStdString();
                    socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        QNetworkProxy::setApplicationProxy(QNetworkProxy(
            QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server_.serverPort()));
    }
    ~WatchingProxy() { QNetworkProxy::setApplicationProxy(previous_); }
    WatchingProxy(const WatchingProxy&) = delete;
    WatchingProxy& operator=(const WatchingProxy&) = delete;

    [[nodiscard]] int Connections() const { return connections_; }
    [[nodiscard]] const std::string& Received() const { return received_; }

private:
    QNetworkProxy previous_ = QNetworkProxy::applicationProxy();
    QTcpServer server_;
    int connections_ = 0;
    std::string received_;
};

// A port of 127.0.0.1 that nothing listens on.
int ClosedPort() {
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    return server.serverPort();
}

// Outside this machine, and never reached: the proxy takes what goes there.
const std::string kElsewhere = "http://192.0.2.10/token";
constexpr const char* kElsewhereRefused =
    "トークンエンドポイント (http://192.0.2.10/token) にはトークンを送れません. https:// "
    "のアドレスか、このコンピューター (127.0.0.1、::1、localhost) への http:// "
    "のアドレスを指定してください.";

class PassOAuthTest : public PassTest {
protected:
    void SetUp() override {
        PassTest::SetUp();
        w().cboAuthMethod->setCurrentIndex(static_cast<int>(AuthMethod::Custom));
        emit w().cboAuthMethod->activated(w().cboAuthMethod->currentIndex());
        w().oauthClient = {
            {oauth_.AuthorizationEndpoint(), oauth_.TokenEndpoint(), "pop smtp offline_access"},
            QStringLiteral("vestrel-test"),
            {},
            {}};
        w().ePassWord->clear();  // the token takes its place
        w().openBrowser = [this](const QUrl& url) {
            browser_ = std::thread([this, target = url.toEncoded().toStdString()] {
                std::string location;
                try {
                    location = oauth_.FollowAuthorization(target);
                    redirected_ = mailtest::HttpGet(location).status;
                } catch (const std::exception& e) {
                    browserError_ = std::string(e.what()) + " at " + target + " -> " + location;
                }
            });
        };
    }
    void TearDown() override {
        if (browser_.joinable()) {
            browser_.join();
        }
        PassTest::TearDown();
    }

    // Presses 「サインイン」 and waits until the window holds the tokens.
    void SignIn() {
        w().bSignIn->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w().watch().Tokens().SignedIn(); }, 15'000))
            << browserError_ << " " << w().lblSignedIn->text().toStdString();
        browser_.join();
        EXPECT_EQ(redirected_, 200) << "the loopback page answered the browser";
    }

    void AnswerBoxes() {
        msgbox::SetResponder([this](const msgbox::Shown& box) {
            boxes_.push_back(box);
            return box.buttons.contains(msgbox::kYes) ? msgbox::kYes : msgbox::kOk;
        });
    }
    [[nodiscard]] long LogCount(const std::string& text) const {
        const auto logs = LogTexts();
        return std::count_if(logs.begin(), logs.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // Presses 「サインイン」 with the boxes answered and waits for the one that
    // ends the sign-in.
    [[nodiscard]] bool SignInEnds() {
        AnswerBoxes();
        w().bSignIn->click();
        const bool ended = QTest::qWaitFor([&] { return !boxes_.empty(); }, 15'000);
        msgbox::SetResponder({});
        if (browser_.joinable()) {
            browser_.join();
        }
        return ended;
    }
    // A check after the access token is gone, so that it asks for a new one;
    // `between`, when given, runs after a first check that works.
    void RenewingCheck(const std::function<void()>& between = {}) {
        AddCondition("nothing matches this", kSubject, "通知");
        AnswerBoxes();
        if (between) {
            Monitor(2, [&](int) {
                between();
                w().watch().Tokens().ForgetAccessToken();
            });
        } else {
            w().watch().Tokens().ForgetAccessToken();
            Monitor(1);
        }
        msgbox::SetResponder({});
    }
    // The tokens of the token endpoint's last answer, which a test checks
    // are nowhere they must not be.
    [[nodiscard]] std::vector<std::string> LastTokens() const {
        const mailtest::OAuthTokens sent = oauth_.LastSent(user_);
        EXPECT_FALSE(sent.accessToken.empty()) << "the endpoint gave tokens";
        EXPECT_FALSE(sent.refreshToken.empty()) << "the endpoint gave tokens";
        return {sent.accessToken, sent.refreshToken};
    }

    mailtest::OAuthServer oauth_ = servers_.OAuth();
    std::thread browser_;
    std::atomic<int> redirected_ = 0;
    std::string browserError_;
    std::vector<msgbox::Shown> boxes_;
};

TEST_F(PassOAuthTest, ASignedInCheckLogsInAndSendsWithTheToken) {
    SignIn();
    const std::string refresh = w().watch().Tokens().RefreshToken();
    EXPECT_EQ(w().lblSignedIn->text(), QStringLiteral("サインイン済み: ") + w().eID->text());
    // Kept at once, encrypted like a password.
    const std::string kept = FileBytes(dir_.filePath(QStringLiteral("oauthinit")).toStdString());
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(kept.find(refresh), std::string::npos) << "never in the clear";

    // The mail goes out signed in with the same token.
    w().chkSmtpAuth->setChecked(true);
    w().chkSmtpAuthSame->setChecked(true);
    Seed(RawMail{}.Text());
    AddCondition("plain", kSubject, "通知");
    AnswerBoxes();
    Monitor(1);
    msgbox::SetResponder({});

    EXPECT_EQ(servers_.WaitForCaught(Address("to"), 1).size(), 1u);
    EXPECT_EQ(LogCount(Sjis("POP3ログイン失敗")), 0);
    EXPECT_EQ(LogCount(Sjis("通知しました")), 1);
    ASSERT_EQ(boxes_.size(), 1u) << "the start question only";
}

// The sign-in gives a token that runs out a second later; the check renews
// it before it logs in.
TEST_F(PassOAuthTest, AnExpiredAccessTokenIsRenewedBeforeTheLogin) {
    oauth_.SetTokenLifetime(user_, std::chrono::seconds(1));
    SignIn();
    oauth_.SetTokenLifetime(user_, std::chrono::hours(1));
    QTest::qWait(1'500);  // Dovecot would refuse the first token now
    AddCondition("nothing matches this", kSubject, "通知");
    AnswerBoxes();
    Monitor(1);
    msgbox::SetResponder({});
    EXPECT_EQ(LogCount(Sjis("POP3ログイン失敗")), 0);
}

// A revoked sign-in: the checks fail and say why, the user is asked once to
// sign in again, and a new sign-in makes them work.
TEST_F(PassOAuthTest, ARevokedSignInAsksOnceForANewOne) {
    SignIn();
    ASSERT_TRUE(oauth_.Revoke(w().watch().Tokens().RefreshToken()));
    AddCondition("nothing matches this", kSubject, "通知");
    AnswerBoxes();
    Monitor(3);
    msgbox::SetResponder({});

    EXPECT_EQ(LogCount(Sjis("POP3ログイン失敗")), 3);
    EXPECT_EQ(LogCount("invalid_grant"), 2) << "the refusal, and the same again without asking";
    const auto signInBoxes = std::count_if(boxes_.begin(), boxes_.end(), [](const auto& box) {
        return box.text.contains(QStringLiteral("OAuth2のサインインが必要です"));
    });
    EXPECT_EQ(signInBoxes, 1);
    EXPECT_EQ(w().lblSignedIn->text(), QStringLiteral("もう一度サインインしてください"));

    SignIn();
    const long failedBefore = LogCount(Sjis("POP3ログイン失敗"));
    AnswerBoxes();
    Monitor(1);
    msgbox::SetResponder({});
    EXPECT_EQ(LogCount(Sjis("POP3ログイン失敗")), failedBefore);
}

// A sign-in belongs to its provider: choosing the same one again keeps it,
// another one asks for a new sign-in.
TEST_F(PassOAuthTest, ASignInLastsWhileItsProviderStaysChosen) {
    SignIn();
    const int custom = static_cast<int>(AuthMethod::Custom);
    emit w().cboAuthMethod->activated(custom);
    EXPECT_TRUE(w().watch().Tokens().SignedIn());
    w().cboAuthMethod->setCurrentIndex(static_cast<int>(AuthMethod::Microsoft));
    emit w().cboAuthMethod->activated(w().cboAuthMethod->currentIndex());
    EXPECT_FALSE(w().watch().Tokens().SignedIn());
    EXPECT_EQ(w().ePOP3->text(), QStringLiteral("outlook.office365.com"));
    EXPECT_EQ(w().lblSignedIn->text(), QStringLiteral("サインインしていません"));
}

// A token endpoint that answers no grant ends the sign-in at once with the
// reason, in the program's words and the server's; the tokens a broken
// answer holds go neither to the box nor to standard error.
struct BrokenAnswer {
    const char* name;
    mailtest::TokenAnswer answer;
    int status;
    const char* reason;  // after 「サインインできませんでした.」
};

class SignInAgainstABrokenEndpoint : public PassOAuthTest,
                                     public ::testing::WithParamInterface<BrokenAnswer> {};

TEST_P(SignInAgainstABrokenEndpoint, EndsAtOnceWithTheReasonAndNoTokenOnStandardError) {
    const BrokenAnswer& row = GetParam();
    oauth_.SetTokenAnswer(user_, row.answer, row.status);
    StandardError standardError;
    const bool ended = SignInEnds();
    const std::string written = standardError.Text();
    const std::vector<std::string> tokens = LastTokens();
    for (const std::string& token : tokens) {
        EXPECT_EQ(written.find(token), std::string::npos) << written;
    }

    ASSERT_TRUE(ended) << "no box; the page says " << w().lblSignedIn->text().toStdString();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].icon, msgbox::Icon::Error);
    EXPECT_EQ(boxes_[0].text,
              QStringLiteral("サインインできませんでした.\r") + QString::fromUtf8(row.reason));
    EXPECT_EQ(w().lblSignedIn->text(), QStringLiteral("サインインしていません"));
    EXPECT_FALSE(w().watch().Tokens().SignedIn());
    for (const std::string& token : tokens) {
        EXPECT_FALSE(boxes_[0].text.contains(QString::fromStdString(token)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignInAgainstABrokenEndpoint,
    ::testing::Values(
        BrokenAnswer{"CutOffJsonHoldingTheTokens", mailtest::TokenAnswer::Truncated, 200,
                     "トークンを受け取れませんでした: トークンエンドポイントの応答が壊れていました "
                     "(JSONとして読めません. 途中で切れているかもしれません)"},
        BrokenAnswer{"HtmlPage", mailtest::TokenAnswer::Html, 200,
                     "トークンを受け取れませんでした: "
                     "トークンエンドポイントがトークンではなくHTMLのページを返しました. "
                     "サーバーの応答: \"200 OK\""},
        BrokenAnswer{"HtmlErrorPage", mailtest::TokenAnswer::Html, 502,
                     "トークンを受け取れませんでした: トークンエンドポイントがエラーを返しました "
                     "(HTTP 502). サーバーの応答: \"502 Bad Gateway\""},
        BrokenAnswer{"Refusal", mailtest::TokenAnswer::Refuse, 400,
                     "トークンを受け取れませんでした: プロバイダーが要求を断りました (HTTP 400). "
                     "サーバーの応答: \"invalid_grant: the grant was refused\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The same answers to a renewal: the check fails as a failed login does and
// the job log says why; a refusal also asks for a new sign-in.
struct BrokenRenewal {
    const char* name;
    mailtest::TokenAnswer answer;
    int status;
    bool unreachable;    // the endpoint moved to a port nothing listens on
    const char* reason;  // after 「理由:」
    bool asksToSignIn;
};

class RenewalAgainstABrokenEndpoint : public PassOAuthTest,
                                      public ::testing::WithParamInterface<BrokenRenewal> {};

TEST_P(RenewalAgainstABrokenEndpoint, FailsTheCheckWithTheReason) {
    const BrokenRenewal& row = GetParam();
    SignIn();
    oauth_.SetTokenAnswer(user_, row.answer, row.status);
    if (row.unreachable) {
        w().oauthClient.endpoints.tokenUrl =
            "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/token";
    }
    RenewingCheck();

    EXPECT_EQ(LogCount(Sjis("POP3ログイン失敗")), 1);
    EXPECT_EQ(LogCount(Sjis(std::string("理由:") + row.reason)), 1)
        << Sjis("理由:") << " ... in " << ::testing::PrintToString(LogTexts());
    for (const std::string& token : LastTokens()) {
        EXPECT_EQ(LogCount(token), 0);
    }
    const auto signInBoxes = std::count_if(boxes_.begin(), boxes_.end(), [](const auto& box) {
        return box.text.contains(QStringLiteral("OAuth2のサインインが必要です"));
    });
    EXPECT_EQ(signInBoxes, row.asksToSignIn ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RenewalAgainstABrokenEndpoint,
    ::testing::Values(
        BrokenRenewal{"CutOffJsonHoldingTheTokens", mailtest::TokenAnswer::Truncated, 200, false,
                      "アクセストークンを更新できませんでした: "
                      "トークンエンドポイントの応答が壊れていました (JSONとして読めません. "
                      "途中で切れているかもしれません)",
                      false},
        BrokenRenewal{"HtmlErrorPage", mailtest::TokenAnswer::Html, 502, false,
                      "アクセストークンを更新できませんでした: "
                      "トークンエンドポイントがエラーを返しました (HTTP 502). サーバーの応答: "
                      "\"502 Bad Gateway\"",
                      false},
        BrokenRenewal{"Unreachable", mailtest::TokenAnswer::Json, 200, true,
                      "アクセストークンを更新できませんでした: "
                      "トークンエンドポイントに接続できませんでした (接続を拒否されました)",
                      false},
        BrokenRenewal{"Refusal", mailtest::TokenAnswer::Refuse, 400, false,
                      "アクセストークンを更新できませんでした: プロバイダーが要求を断りました "
                      "(HTTP 400). サーバーの応答: \"invalid_grant: the grant was refused\"",
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// A code or a refresh token goes only over https or to this machine: an
// endpoint elsewhere over plain http is refused before anything is sent,
// and so is a redirect from an endpoint here to one elsewhere.
struct PlainElsewhere {
    const char* name;
    bool redirected;            // else the endpoint itself is elsewhere
    const char* signInReason;   // after 「サインインできませんでした.」
    const char* renewalReason;  // after 「理由:」
};

class SecretsToAPlainEndpointElsewhere : public PassOAuthTest,
                                         public ::testing::WithParamInterface<PlainElsewhere> {
protected:
    void Aim() {
        if (GetParam().redirected) {
            oauth_.SetTokenAnswer(user_, mailtest::TokenAnswer::Redirect, 502, kElsewhere);
        } else {
            // The page's client for a sign-in, the watch's for a renewal.
            w().oauthClient.endpoints.tokenUrl = kElsewhere;
            EditMailbox(w(),
                        [](MailSettings& mailbox) { mailbox.oauthCustom.tokenUrl = kElsewhere; });
        }
    }
};

TEST_P(SecretsToAPlainEndpointElsewhere, AreNotSentAtTheSignIn) {
    WatchingProxy proxy;
    Aim();
    bool browserOpened = false;
    auto play = w().openBrowser;
    w().openBrowser = [&](const QUrl& url) {
        browserOpened = true;
        play(url);
    };
    ASSERT_TRUE(SignInEnds());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("サインインできませんでした.\r") +
                                  QString::fromUtf8(GetParam().signInReason));
    EXPECT_EQ(browserOpened, GetParam().redirected) << "refused before the browser opens";
    EXPECT_EQ(proxy.Connections(), 0) << proxy.Received();
}

TEST_P(SecretsToAPlainEndpointElsewhere, AreNotSentAtARenewal) {
    SignIn();
    WatchingProxy proxy;
    // Changed while monitoring: the start refuses such an endpoint itself.
    RenewingCheck([&] { Aim(); });
    EXPECT_EQ(LogCount(Sjis("POP3ログイン失敗")), 1);
    EXPECT_EQ(LogCount(Sjis(std::string("理由:") + GetParam().renewalReason)), 1)
        << ::testing::PrintToString(LogTexts());
    EXPECT_EQ(proxy.Connections(), 0) << proxy.Received();
    EXPECT_TRUE(w().watch().Tokens().SignedIn()) << "the sign-in itself is not refused";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecretsToAPlainEndpointElsewhere,
    ::testing::Values(
        PlainElsewhere{"EndpointElsewhere", false, kElsewhereRefused,
                       "アクセストークンを更新できませんでした: トークンエンドポイント "
                       "(http://192.0.2.10/token) にはトークンを送れません. https:// "
                       "のアドレスか、このコンピューター (127.0.0.1、::1、localhost) への "
                       "http:// のアドレスを指定してください."},
        PlainElsewhere{"RedirectedElsewhere", true,
                       "トークンを受け取れませんでした: "
                       "トークンエンドポイントがエラーを返しました (HTTP 307). サーバーの応答: "
                       "\"Temporary Redirect\"",
                       "アクセストークンを更新できませんでした: "
                       "トークンエンドポイントがエラーを返しました (HTTP 307). サーバーの応答: "
                       "\"Temporary Redirect\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever Qt's OAuth2 library logs, at any level and whatever the logging
// rules say (a category turned on here, as QT_LOGGING_RULES would), stays off
// standard error; the program's other messages still get there.
TEST(LibraryLogging, NetworkAuthMessagesNeverReachStandardError) {
    const std::string secret = "token-in-a-library-message";
    for (const char* name :
         {"qt.networkauth", "qt.networkauth.replyhandler", "qt.networkauth.oauth2"}) {
        QLoggingCategory category(name);
        for (const QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg}) {
            category.setEnabled(type, true);
        }
        StandardError standardError;
        const QMessageLogger logger(__FILE__, __LINE__, Q_FUNC_INFO);
        logger.debug(category) << secret.c_str();
        logger.info(category) << secret.c_str();
        logger.warning(category) << secret.c_str();
        logger.critical(category) << secret.c_str();
        qWarning("still written after %s", name);
        const std::string written = standardError.Text();
        EXPECT_EQ(written.find(secret), std::string::npos) << name;
        EXPECT_NE(written.find(std::string("still written after ") + name), std::string::npos)
            << "the capture sees standard error";
    }
}

}  // namespace
