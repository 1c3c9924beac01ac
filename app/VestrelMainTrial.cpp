// 条件テスト, and the deletion guard's question: what the conditions would
// do with the messages, shown before anything acts.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/TrialList.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "jtext/trim.h"
#include "platform/MessageBox.h"
#include "platform/ReportingApplication.h"
#include "platform/SjisText.h"

namespace {

// The guard's question lists at most this many messages; the rest are
// counted.
constexpr std::size_t kListedInQuestion = 20;

QString GuardQuestionText(const std::vector<PassMessage>& messages) {
    QString text =
        QStringLiteral("%1件のメールを削除します. よろしいですか?\r").arg(messages.size());
    for (std::size_t i = 0; i < messages.size() && i < kListedInQuestion; ++i) {
        text += QStringLiteral("\r%1  %2  %3")
                    .arg(sjis::ToUnicode(messages[i].dateHeader),
                         sjis::ToUnicode(messages[i].sender), sjis::ToUnicode(messages[i].subject));
    }
    if (messages.size() > kListedInQuestion) {
        text += QStringLiteral("\rほか%1件").arg(messages.size() - kListedInQuestion);
    }
    return text;
}

}  // namespace

void TfrmVestrelMain::bJokenTestClick() {
    if (TrialRunning() || Shown().watch.Monitoring() || Shown().Checking()) {
        return;
    }
    ApplySettingsPage();
    WatchedMailbox& mailbox = Shown();
    bJokenTest->setEnabled(false);
    lblMsg->setText(QStringLiteral("条件テスト中"));
    trial_ = std::make_unique<BackgroundTrial>(
        mailbox.watch, TrialInputs(mailbox), this,
        [this](int number, int count) {
            lblMsg->setText(QStringLiteral("条件テスト中 %1 / %2").arg(number).arg(count));
        },
        [this](const core::TrialResult& result, std::exception_ptr error) {
            TrialFinished(result, error);
        });
}

void TfrmVestrelMain::TrialFinished(const core::TrialResult& result, std::exception_ptr error) {
    trial_.reset();
    bJokenTest->setEnabled(b1->isEnabled());
    RunReportingErrors([this] { SaveLogIfChanged(); });
    if (error) {
        RunReportingErrors([error] { std::rethrow_exception(error); });
        return;
    }
    lblMsg->setText(trial_list::CountsText(result));
    trial_list::Show(this, result);
}

core::CheckInputs TfrmVestrelMain::TrialInputs(const WatchedMailbox& mailbox) {
    core::CheckInputs inputs = PassInputs(mailbox);
    if (const auto editor = EditorCondition();
        editor && RowAppliesTo((*editor)[kMailboxCol], mailbox.entry.name)) {
        inputs.rows.push_back(*editor);
    }
    return inputs;
}

// As 条件追加 would add it; nothing while the keyword or every place to look
// is missing.
std::optional<ConditionCells> TfrmVestrelMain::EditorCondition() const {
    const std::string keyword = TextOf(eKeyword);
    if (jtext::TrimSjis(keyword).empty() ||
        (!chk1->isChecked() && !chk2->isChecked() && !chk3->isChecked())) {
        return std::nullopt;
    }
    ConditionCells cells;
    cells[kKeywordCol] = keyword;
    const std::string mark(condition_text::kMark);
    cells[kSubjectCol] = chk1->isChecked() ? mark : std::string();
    cells[kSenderCol] = chk2->isChecked() ? mark : std::string();
    cells[kBodyCol] = chk3->isChecked() ? mark : std::string();
    cells[kActionCol] = std::string(EditorAction());
    if (cboJokenMailbox->currentIndex() > 0) {
        cells[kMailboxCol] = sjis::FromUnicodeOrGeta(cboJokenMailbox->currentText());
    }
    return cells;
}

// Asked without waiting for the answer, so that the other mailboxes go on;
// one question at a time, a later one replacing one not yet asked.
void TfrmVestrelMain::AskAboutGuardedDeletions() {
    if (!guardQuestion_ || guardQuestion_->answer || guardQuestionOpen_) {
        return;
    }
    guardQuestionOpen_ = true;
    // Several mailboxes: the question names the one it is about.
    const WatchedMailbox* mailbox = FindMailbox(guardQuestion_->mailboxId);
    const QString name = mailboxes_.size() > 1 && mailbox != nullptr
                             ? QStringLiteral("[%1] ").arg(ListedName(mailbox->entry))
                             : QString();
    const QString text = name + GuardQuestionText(guardQuestion_->messages);
    msgbox::AskWithoutWaiting(this, text, [this](bool yes) {
        guardQuestionOpen_ = false;
        if (guardQuestion_) {
            guardQuestion_->answer = yes;
        }
        RunReportingErrors([this] { ApplyGuardAnswer(); });
    });
}

// はい: the next check deletes them; いいえ: they stay, and are never asked
// about again. Given to the watch between its checks only.
void TfrmVestrelMain::ApplyGuardAnswer() {
    if (!guardQuestion_ || !guardQuestion_->answer) {
        return;
    }
    WatchedMailbox* mailbox = FindMailbox(guardQuestion_->mailboxId);
    if (mailbox != nullptr && mailbox->Checking()) {
        return;  // PassFinished gives it
    }
    const GuardQuestion question = *std::exchange(guardQuestion_, std::nullopt);
    if (mailbox == nullptr) {
        return;
    }
    if (*question.answer) {
        mailbox->watch.AllowGuardedDeletions(question.messages);
    } else {
        mailbox->watch.KeepGuardedMessages(question.messages);
    }
}
