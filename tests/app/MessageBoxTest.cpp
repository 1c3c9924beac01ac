// The real message boxes: captions, texts, icons, buttons and answers.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/MessageBox.h"

namespace {

// Holds what the open box showed, to compare field by field with a case's expected box.
struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
};

// Waits for the box to open, notes what it shows and answers it: with the
// button whose caption is `press`, or with Escape when `press` is empty.
class BoxAnswerer {
public:
    // Polls every 5 ms from construction, so the timer already runs when the box's modal loop
    // starts and fires inside that loop.
    explicit BoxAnswerer(QString press) : press_(std::move(press)) {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] { Look(); });
        poll_.start();
    }
    SeenBox seen;
    bool answered = false;

private:
    void Look() {
        // Ticks before the box is shown find no visible modal message box and do nothing.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        // Stops polling before answering, so the closing box is not read or answered twice.
        poll_.stop();
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->text();
        }
        if (box->defaultButton() != nullptr) {
            seen.defaultButton = box->defaultButton()->text();
        }
        answered = true;
        // Escape closes the question without a Yes, which the EscapeAnswersNo case expects to come
        // back as false.
        if (press_.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // Clicks the button whose caption matches `press`; each case names one of the box's own
        // captions.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == press_) {
                button->click();
            }
        }
    }

    QString press_;
    QTimer poll_;
};

struct BoxCase {
    const char* name;
    // Cases whose box asks nothing return true, so their expected answer is always true.
    std::function<bool()> show;  // the box's answer as a Boolean (true for OK)
    QString press;
    SeenBox expected;
    bool answer;
};

class RealBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(RealBoxes, ShowCaptionTextIconAndButtons) {
    // The answerer has to be built before show() is called, because show() blocks in the box's
    // loop until it is answered.
    const BoxCase& row = GetParam();
    BoxAnswerer answerer(row.press);
    const bool answer = row.show();
    // If false, show() returned without a modal message box having been seen, and the other fields
    // would be empty.
    ASSERT_TRUE(answerer.answered);
    EXPECT_EQ(answerer.seen.caption, row.expected.caption);
    EXPECT_EQ(answerer.seen.text, row.expected.text);
    EXPECT_EQ(answerer.seen.icon, row.expected.icon);
    EXPECT_EQ(answerer.seen.buttons, row.expected.buttons);
    EXPECT_EQ(answerer.seen.defaultButton, row.expected.defaultButton);
    EXPECT_EQ(answer, row.answer);
}

// The order matters: the expected button captions are compared as a list, Yes first.
const QStringList kYesNo{msgbox::kYes, msgbox::kNo};
const QStringList kOkOnly{msgbox::kOk};

INSTANTIATE_TEST_SUITE_P(
    Boxes, RealBoxes,
    ::testing::Values(
        BoxCase{"Error",
                [] {
                    // An Error box has caption "エラー", the Critical icon and only OK, which is also
                    // its default button.
                    msgbox::Error(nullptr, QStringLiteral("条件の指定は最大10件までです."));
                    return true;
                },
                msgbox::kOk,
                {QStringLiteral("エラー"), QStringLiteral("条件の指定は最大10件までです."),
                 QMessageBox::Critical, kOkOnly, msgbox::kOk},
                true},
        BoxCase{"WarningAnsweredYes",
                [] { return msgbox::WarningQuestion(nullptr, QStringLiteral("監視停止します.")); },
                msgbox::kYes,
                {QStringLiteral("警告"), QStringLiteral("監視停止します."), QMessageBox::Warning,
                 kYesNo, msgbox::kYes},
                true},
        BoxCase{
            "InformationAnsweredNo",
            [] { return msgbox::InformationQuestion(nullptr, QStringLiteral("監視開始します.")); },
            msgbox::kNo,
            {QStringLiteral("情報"), QStringLiteral("監視開始します."), QMessageBox::Information,
             kYesNo, msgbox::kYes},
            false},
        BoxCase{"EscapeAnswersNo",
                [] { return msgbox::WarningQuestion(nullptr, QStringLiteral("a\rb\rc.")); },
                QString(),
                {QStringLiteral("警告"), QStringLiteral("a\nb\nc."), QMessageBox::Warning, kYesNo,
                 msgbox::kYes},
                false},
        BoxCase{"PlainWithCarriageReturns",
                [] {
                    // A Plain box shows the caller's caption with no icon, and each '\r' in the
                    // text becomes '\n', as the expected text shows.
                    msgbox::Plain(nullptr, QStringLiteral("オルベリン"),
                                  QStringLiteral("処理済情報が5000件を超えています.\r次の行"));
                    return true;
                },
                msgbox::kOk,
                {QStringLiteral("オルベリン"),
                 QStringLiteral("処理済情報が5000件を超えています.\n次の行"), QMessageBox::NoIcon,
                 kOkOnly, msgbox::kOk},
                true},
        BoxCase{"DefaultErrorReport",
                [] {
                    // The default error report uses the application title as its caption and shows
                    // the text as given, markup included.
                    msgbox::ErrorReport(nullptr, QStringLiteral("<b>POP3 STAT failed</b>"));
                    return true;
                },
                msgbox::kOk,
                {QStringLiteral("オルベリン"), QStringLiteral("<b>POP3 STAT failed</b>"),
                 QMessageBox::Critical, kOkOnly, msgbox::kOk},
                true}),
    [](const auto& info) { return std::string(info.param.name); });

// An object whose event handler fails.
struct FailingHandler : QObject {
    // Throws for every event, so the User event posted below escapes from the event handler.
    bool event(QEvent* /*event*/) override { throw std::runtime_error("接続が切れました."); }
};

TEST(DefaultErrorReport, ShowsAnErrorEscapingAnEventHandlerAndTheLoopGoesOn) {
    std::vector<msgbox::Shown> shown;
    // With a responder set, no box opens: the responder receives what would have been shown and
    // returns the caption of the button it "pressed".
    msgbox::SetResponder([&](const msgbox::Shown& box) {
        shown.push_back(box);
        return msgbox::kOk;
    });
    FailingHandler handler;
    // Posted rather than sent, so the throw happens inside the event loop that qWaitFor runs, not
    // in this function.
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    const bool reported = QTest::qWaitFor([&] { return !shown.empty(); }, 5000);
    // The responder is cleared before the assertion, so a failure here cannot leave it in place
    // for later tests that need real boxes.
    msgbox::SetResponder({});
    ASSERT_TRUE(reported);
    EXPECT_EQ(shown[0].caption, QStringLiteral("オルベリン"));
    EXPECT_EQ(shown[0].text, QStringLiteral("接続が切れました."));
    EXPECT_EQ(shown[0].icon, msgbox::Icon::Error);
    EXPECT_EQ(shown[0].buttons, QStringList{msgbox::kOk});
}

TEST(MessageBoxResponder, ReceivesWhatWouldHaveBeenShownInsteadOfABox) {
    msgbox::Shown seen;
    msgbox::SetResponder([&](const msgbox::Shown& box) {
        seen = box;
        return msgbox::kNo;
    });
    // The responder's "No" turns into false, just as pressing No on a real box does.
    const bool answer = msgbox::InformationQuestion(nullptr, QStringLiteral("監視開始します."));
    msgbox::SetResponder({});
    EXPECT_FALSE(answer);
    EXPECT_EQ(seen.caption, QStringLiteral("情報"));
    EXPECT_EQ(seen.icon, msgbox::Icon::Information);
    EXPECT_EQ(seen.buttons, (QStringList{msgbox::kYes, msgbox::kNo}));
}

}  // namespace
