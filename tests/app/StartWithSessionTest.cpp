// Starting with the session: the start option in the window, the autostart
// entry that the mail settings page writes, and the option on the real
// program.

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/settings/AutostartEntry.h"
#include "tests/app/WindowFixture.h"

namespace {

// Binary mode keeps line ends byte for byte; a file that cannot be opened yields an empty string.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(WindowTest, TheStartOptionStartsMonitoringWithoutTheQuestion) {
    FillValidSettings();
    boxes_.answers.clear();  // any question fails the test
    // StartAtOnce takes the place of the click of b1; the run still ends after the first pass.
    RunMonitoring({{"first pass done", [&] { return WaitingAfterPass(); }, [] {}}},
                  [&] { w().StartAtOnce(); });
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(WindowTest, TheStartOptionRunsTheChecksOfF1) {
    FillValidSettings();
    w().eMail->clear();
    // Without any question, StartAtOnce still stops at the first failing check, here the server
    // fields with eMail empty.
    w().StartAtOnce();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, QStringLiteral("サーバー設定に不備があります."));
    EXPECT_TRUE(Stopped());
    EXPECT_FALSE(w().Timer1->isActive());
}

class AutostartBoxTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(config_.isValid());
        // Set before WindowTest::SetUp builds the window, so it reads and writes its autostart
        // entry under the temporary folder.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        // Unset only after the window is gone, so nothing the window does on teardown falls back
        // to the real folder.
        qunsetenv("XDG_CONFIG_HOME");
    }
    [[nodiscard]] std::filesystem::path Entry() const {
        return std::filesystem::path(config_.path().toStdString()) / "autostart/vestrel.desktop";
    }

    QTemporaryDir config_;
};

TEST_F(AutostartBoxTest, TickingWritesTheEntryAndUntickingRemovesIt) {
    EXPECT_FALSE(w().chkAutostart->isChecked());
    w().chkAutostart->click();
    ASSERT_TRUE(std::filesystem::exists(Entry()));
    const std::string text = ReadWhole(Entry());
    // The entry must equal AutostartEntryText for the test binary's path and the working directory
    // the fixture set.
    EXPECT_EQ(text, AutostartEntryText(QCoreApplication::applicationFilePath().toStdString(),
                                       QDir::currentPath().toStdString()));

    // A new start shows what is there.
    window_.reset();
    window_ = std::make_unique<TfrmVestrelMain>();
    EXPECT_TRUE(w().chkAutostart->isChecked());

    w().chkAutostart->click();
    EXPECT_FALSE(std::filesystem::exists(Entry()));
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(AutostartBoxTest, AnEntryThatCannotBeWrittenIsReportedAndTheBoxStaysUnticked) {
    // A file where the autostart folder should be.
    std::ofstream(std::filesystem::path(config_.path().toStdString()) / "autostart") << "x";
    w().chkAutostart->click();
    EXPECT_FALSE(w().chkAutostart->isChecked());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_TRUE(
        boxes_.shown[0].text.startsWith(QStringLiteral("自動起動の設定を変更できませんでした")));
}

}  // namespace
