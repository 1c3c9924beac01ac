#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/VestrelMain.h"

// Test access to the window's private fields. Only tests include this.
struct VestrelMainTestAccess {
    static int& JokenCount(TfrmVestrelMain& w) { return w.JokenCount; }
    static bool& StopFlag(TfrmVestrelMain& w) { return w.StopFlag; }
    static bool& CheckFlag(TfrmVestrelMain& w) { return w.CheckFlag; }
    static std::int32_t& RemainSec(TfrmVestrelMain& w) { return w.RemainSec; }
    static std::vector<std::string>& BodyList(TfrmVestrelMain& w) { return w.BodyList; }
    static auto& SendList(TfrmVestrelMain& w) { return w.SendList; }
    static void SaveAfterPass(TfrmVestrelMain& w) { w.SaveAfterPass(); }
};
