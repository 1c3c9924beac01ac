// Health of the watch: checks that keep failing make trouble; the job log
// and the desktop say when the trouble began and when it was over, and,
// when asked for, a mail says so too.

#include "core/watch/LogText.h"
#include "core/watch/Watch.h"

namespace core {

std::string Watch::TroubleText() const {
    return Fill("チェックが%1回続けて失敗しています　%2から",
                {std::to_string(health_.TroubleAfter()), TimeText(health_.FailingSince())});
}

// Read before PassEnded: a pass that works leaves it unchanged, so it still dates the run of
// failures that just ended, while the first failure of a new run would overwrite it with now.
void Watch::NoteHealth(CheckNeeds& needs) {
    const auto failingSince = health_.FailingSince();
    const std::time_t now = clock_();
    // report_.failed is what NoteTrouble set during this check, so a check that never called it
    // counts as one that worked.
    const auto change = health_.PassEnded(report_.failed, now);
    report_.health = change;
    switch (change) {
        case WatchHealth::Change::TroubleBegan: {
            const std::string text = TroubleText();
            Log(text);
            view_.NotifyDesktop("オルベリン: チェックに失敗しています",
                                text + "\n理由: " + lastTrouble_);
            break;
        }
        case WatchHealth::Change::TroubleEnded: {
            const std::string text =
                Fill("復旧しました　%1から失敗していました", {TimeText(failingSince)});
            Log(text);
            view_.NotifyDesktop("オルベリン: 復旧しました", text);
            break;
        }
        case WatchHealth::Change::None:
            break;
    }
    // The schedule learns of every pass, even when the health mail is off in the settings; only
    // the sending depends on mail_.healthMail.
    const auto due = healthMail_.PassEnded(health_, change, now);
    if (due != HealthMailSchedule::Due::None && mail_.healthMail) {
        SendHealthMail(needs, due, failingSince, now);
    }
}

void Watch::SendHealthMail(CheckNeeds& needs, HealthMailSchedule::Due due, std::time_t failingSince,
                           std::time_t now) {
    // Any due value other than Trouble is sent as the recovery mail, dated from failingSince to
    // now.
    const bool trouble = due == HealthMailSchedule::Due::Trouble;
    std::string subject;
    std::vector<std::string> body;
    if (trouble) {
        subject = "メールのチェックに失敗しています";
        body = {Fill("%1から、メールのチェックが続けて失敗しています。",
                     {TimeText(health_.FailingSince())}),
                "", "最後の失敗の理由:", lastTrouble_};
    } else {
        subject = "メールのチェックが復旧しました";
        body = {Fill("%1から失敗していたメールのチェックが、%2に復旧しました。",
                     {TimeText(failingSince), TimeText(now)})};
    }
    // The mailbox's name, when it has one, right after the program's.
    const std::string subjectBytes =
        LogBytes("【オルベリン】") + view_.Prefix() + LogBytes(subject);
    for (auto& line : body) {
        line = LogBytes(line);
    }
    // The server name is appended as stored, without going through LogBytes like the texts around
    // it.
    body.insert(body.end(),
                {"", LogBytes(ProtocolName() + "サーバー: ") + mail_.pop3Server, "",
                 LogBytes("「失敗が1時間続いたらメールで知らせる」の設定により送りました。")});
    // A failed send is logged and not rethrown, so it changes neither the check's report nor the
    // health counts.
    try {
        MakeOutbox(needs).Report(subjectBytes, body);
        // Noted only after Report returned without throwing, so a trouble mail that failed is not
        // counted as sent.
        if (trouble) {
            healthMail_.TroubleMailSent();
        }
        view_.Log(LogBytes("状況をメールで知らせました　件名:") + subjectBytes);
    } catch (const std::exception& error) {
        Log("状況のメールを送れませんでした");
        view_.Log(LogBytes("理由:") + ReasonBytes(error));
    }
}

}  // namespace core
