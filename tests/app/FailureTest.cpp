// Failures that reach the window: an error that escapes a check pass, and a
// save that fails when the window closes.

#include <QDir>
#include <QLabel>
#include <QPushButton>

#include "tests/app/WindowFixture.h"
#include "tests/servers/ScriptedServer.h"

namespace {

TEST_F(WindowTest, ErrorEscapingAPassEndsMonitoringInTheStoppedStateAndIsReported) {
    FillValidSettings();
    mailtest::ScriptedServer server({"S: +OK ready", "C: CAPA", "S: -ERR", "C: USER user", "S: +OK",
                                     "C: PASS secret", "S: +OK logged in", "C: STAT",
                                     "S: -ERR mailbox locked"});
    VestrelMainTestAccess::UsePlainConnections(w(), server.Port());
    boxes_.answers[kStartQuestion] = msgbox::kYes;

    w().b1->click();  // returns when the loop has ended

    EXPECT_EQ(server.Finish(), "");
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[1].caption, QStringLiteral("オルベリン"));
    EXPECT_EQ(boxes_.shown[1].icon, msgbox::Icon::Error);
    EXPECT_EQ(boxes_.shown[1].buttons, QStringList{msgbox::kOk});
    EXPECT_TRUE(boxes_.shown[1].text.contains(QStringLiteral("mailbox locked")))
        << boxes_.shown[1].text.toStdString();
    EXPECT_TRUE(Stopped());
    EXPECT_TRUE(w().b1->isEnabled() && w().b4->isEnabled() && w().TabSheet2->isEnabled());
    EXPECT_FALSE(w().b3->isEnabled());
    EXPECT_FALSE(w().Timer1->isActive());
    EXPECT_TRUE(w().close());
}

TEST_F(WindowTest, SaveErrorKeepsTheWindowOpenAndIsReported) {
    // A directory where the settings file belongs cannot be written.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("Vestrel.ini")));

    EXPECT_FALSE(w().close());
    EXPECT_TRUE(w().isVisible());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].caption, QStringLiteral("オルベリン"));
    EXPECT_EQ(boxes_.shown[0].icon, msgbox::Icon::Error);

    ASSERT_TRUE(QDir(dir_.path()).rmdir(QStringLiteral("Vestrel.ini")));
    EXPECT_TRUE(w().close());
}

}  // namespace
