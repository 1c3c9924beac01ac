// Settings and data files.

#include "app/VestrelMain.h"

void TfrmVestrelMain::Read_Ini() {}

void TfrmVestrelMain::Save_Ini() {}

void TfrmVestrelMain::b2Click() {}

std::string TfrmVestrelMain::Encode(const std::string& text) {
    return text;
}

std::string TfrmVestrelMain::Decode(const std::string& data) {
    return data;
}

void TfrmVestrelMain::SaveAfterPass() {}
