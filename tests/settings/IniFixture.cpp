/*
 * Runs each window test with its TempDir as the working directory and records every message box
 * through the responder; TearDown undoes both. CloseAndStart saves, then builds a fresh window, so
 * the next start reads what that save wrote.
 */
#include "tests/settings/IniFixture.h"

#include "jtext/charset.h"

// Characters that CP932 cannot hold become "?".
std::string Sjis(const char* utf8) {
    return jtext::ConvertCharset(utf8, "UTF-8", "CP932", "?");
}

void IniTest::SetUp() {
    std::filesystem::current_path(dir_.path());
    msgbox::SetResponder([this](const msgbox::Shown& box) {
        shown.push_back(box);
        return box.buttons.size() == 1 ? box.buttons.front() : answer;
    });
}

void IniTest::TearDown() {
    window_.reset();
    msgbox::SetResponder({});
    std::filesystem::current_path(original_);
}

TfrmVestrelMain& IniTest::Start() {
    window_ = std::make_unique<TfrmVestrelMain>();
    return *window_;
}

TfrmVestrelMain& IniTest::CloseAndStart() {
    window_->Save_Ini();
    window_.reset();
    return Start();
}
