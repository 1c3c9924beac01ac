#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/VestrelMain.h"
#include "app/WindowControls.h"
#include "platform/MessageBox.h"
#include "tests/settings/TempDir.h"

// Shift_JIS bytes of a UTF-8 text.
std::string Sjis(const char* utf8);

// A window started in a fresh working directory. Message boxes are answered
// with `answer` (questions) or their only button, and kept in `shown`.
class IniTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the window, which loads the files (Read_Ini).
    TfrmVestrelMain& Start();
    // Saves as a close does, then starts a new window on the same files.
    TfrmVestrelMain& CloseAndStart();
    TfrmVestrelMain& w() { return *window_; }

    TempDir dir_;
    QString answer = msgbox::kYes;
    std::vector<msgbox::Shown> shown;

private:
    std::filesystem::path original_ = std::filesystem::current_path();
    std::unique_ptr<TfrmVestrelMain> window_;
};
