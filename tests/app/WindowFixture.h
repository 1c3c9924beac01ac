#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/VestrelMain.h"
#include "app/WindowControls.h"
#include "platform/MessageBox.h"

// Answers the window's message boxes and keeps what they showed. A question
// whose text has no scripted answer fails the test and is answered No.
class BoxScript {
public:
    BoxScript();
    ~BoxScript();
    BoxScript(const BoxScript&) = delete;
    BoxScript& operator=(const BoxScript&) = delete;

    std::map<QString, QString> answers;  // text → button caption
    std::vector<msgbox::Shown> shown;
    std::function<void(const msgbox::Shown&)> onShow;

private:
    QString Answer(const msgbox::Shown& box);
};

// CP932 bytes of a UTF-8 text.
std::string Sjis(const char* utf8);

// One step of a monitoring run: `act` runs, from inside the monitoring loop,
// once `ready` holds.
struct Step {
    const char* name;
    std::function<bool()> ready;
    std::function<void()> act;
};

// A fresh window in a fresh, empty working directory.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings that pass every start check, one condition, and a POP3 port
    // where nothing listens, so a pass ends at once.
    void FillValidSettings();
    // Starts monitoring with `start` (a click of b1 unless given), answering
    // the start question Yes, and runs the steps from inside the loop. The
    // loop is stopped after the last step; a step not reached within the
    // deadline fails the test and ends the loop.
    void RunMonitoring(std::vector<Step> steps, const std::function<void()>& start = {});
    // The waiting state right after a pass.
    [[nodiscard]] bool WaitingAfterPass() const;
    [[nodiscard]] bool Stopped() const;

    QString originalDir_ = QDir::currentPath();
    QTemporaryDir dir_;
    BoxScript boxes_;
    std::unique_ptr<TfrmVestrelMain> window_;
    TfrmVestrelMain& w() { return *window_; }
};

inline const QString kStartQuestion = QStringLiteral("監視開始します.");
inline const QString kStopQuestion = QStringLiteral("監視停止します.");
