#pragma once

#include <string>
#include <vector>

// What a check pass did, or a trial would do, with one message it looked at:
// the rows of the 条件テスト's list and of the question the deletion guard
// asks. Texts are Shift_JIS.
enum class PassAction { Notify, Forward, Delete };

struct PassMatch {
    int row = 0;  // 1 for the condition list's first row
    PassAction action = PassAction::Notify;
    std::string keyword;

    bool operator==(const PassMatch&) const = default;
};

struct PassMessage {
    int number = 0;          // in the session that looked at it
    std::string dateHeader;  // the Date header as the message gives it
    std::string stamp;       // "yyyymmddhhnnss" in local time: sorts as the time does
    std::string sender;
    std::string subject;
    // The processed-message key: what the watch knows the message by.
    std::string key;
    // Its key is in the processed-message list: nothing is sent for it
    // (only a deletion still to do may act).
    bool handled = false;
    // Every row that acted, or would act, in the order they act: the
    // notifications, then the forwards, then the one deletion.
    std::vector<PassMatch> matches;

    [[nodiscard]] bool Does(PassAction action) const {
        for (const PassMatch& match : matches) {
            if (match.action == action) {
                return true;
            }
        }
        return false;
    }
};
