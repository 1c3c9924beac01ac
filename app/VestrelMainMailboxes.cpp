// The mailboxes: the list above the mail settings page, the page showing one
// of them, adding, renaming and removing one.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <stdexcept>

#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "core/settings/ConditionFile.h"
#include "core/settings/MailboxFiles.h"
#include "platform/MessageBox.h"
#include "platform/PageControl.h"
#include "platform/SecretStore.h"
#include "platform/SjisText.h"

// Keeps mailboxes_, one WatchedMailbox per entry, and shown_, the index of the one on the mail
// settings page. Before shown_ changes or the list does, switching, adding and deleting call
// TakePage to store the page, and they end in ShowPage, which refills the page and calls
// ShowMailboxList. NameTheWatches names the watches only when there are several, then refreshes
// the list and the condition mailbox choices. Rename and delete rewrite the condition rows that
// name the mailbox. ListedName shows "メールボックス" plus the id for an unnamed entry.
QString ListedName(const MailboxEntry& entry) {
    return entry.name.empty() ? QStringLiteral("メールボックス%1").arg(entry.id)
                              : sjis::ToUnicode(entry.name);
}

void TfrmVestrelMain::ConnectMailboxBar() {
    connect(cboMailbox, &QComboBox::activated, this, [this](int index) {
        Run(std::function<void()>([this, index] { ShowMailbox(std::size_t(index)); }));
    });
    connect(eMailboxName, &QLineEdit::editingFinished, this,
            [this] { Run(&TfrmVestrelMain::bMailboxRenameClick); });
    connect(bMailboxAdd, &QPushButton::clicked, this,
            [this] { Run(&TfrmVestrelMain::bMailboxAddClick); });
    connect(bMailboxDel, &QPushButton::clicked, this,
            [this] { Run(&TfrmVestrelMain::bMailboxDelClick); });
    // The mailbox bar is visible only while TabSheet2 is the current page.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this] { MailboxBar->setVisible(PageControl1->currentWidget() == TabSheet2); });
}

// Returns nullptr for an unknown id. Callbacks keep ids rather than pointers because a mailbox can
// be deleted while they wait.
WatchedMailbox* TfrmVestrelMain::FindMailbox(int id) {
    const auto found = std::find_if(mailboxes_.begin(), mailboxes_.end(),
                                    [id](const auto& mailbox) { return mailbox->entry.id == id; });
    return found == mailboxes_.end() ? nullptr : found->get();
}

void TfrmVestrelMain::AddWatchedMailbox(MailboxEntry entry) {
    mailboxes_.push_back(
        std::make_unique<WatchedMailbox>(*this, DataFiles.unread, std::move(entry)));
}

std::vector<MailboxEntry> TfrmVestrelMain::MailboxEntries() const {
    std::vector<MailboxEntry> entries;
    for (const auto& mailbox : mailboxes_) {
        entries.push_back(mailbox->entry);
    }
    return entries;
}

void TfrmVestrelMain::NameTheWatches() {
    const bool several = mailboxes_.size() > 1;
    for (auto& mailbox : mailboxes_) {
        mailbox->watch.SetName(several ? mailbox->entry.name : std::string());
    }
    ShowMailboxList();
}

void TfrmVestrelMain::ShowMailboxList() {
    // The combo's signals stay blocked while it is cleared and refilled.
    const QSignalBlocker quiet(cboMailbox);
    cboMailbox->clear();
    for (const auto& mailbox : mailboxes_) {
        cboMailbox->addItem(ListedName(mailbox->entry));
    }
    cboMailbox->setCurrentIndex(int(shown_));
    eMailboxName->setText(sjis::ToUnicode(Shown().entry.name));
    eMailboxName->setPlaceholderText(ListedName(Shown().entry));
    // Clearing the flag makes bMailboxRenameClick ignore this set text when editingFinished fires.
    eMailboxName->setModified(false);
    // Index 0 can never be deleted.
    bMailboxDel->setEnabled(shown_ != 0);
    // One mailbox alone looks as it always did: no name, only the way to
    // add another.
    const bool several = mailboxes_.size() > 1;
    for (QWidget* widget :
         std::initializer_list<QWidget*>{cboMailbox, lblMailboxName, eMailboxName, bMailboxDel}) {
        widget->setVisible(several);
    }
    bMailboxAdd->setText(several ? QStringLiteral("追加") : QStringLiteral("メールボックスを追加"));
    bMailboxAdd->setGeometry(several ? QRect(296, 1, 52, 22) : QRect(276, 1, 128, 22));
    ShowMailboxChoices();
}

// The page's values go to the shown mailbox; the shared ones to every one.
void TfrmVestrelMain::TakePage() {
    MailSettings page = PageSettings([this](const QLineEdit* field) { return StoredText(field); });
    // The shown mailbox takes the whole page, then the five shared fields are copied into every
    // mailbox, the shown one included.
    Shown().entry.mail = page;
    for (auto& mailbox : mailboxes_) {
        MailSettings& mail = mailbox->entry.mail;
        mail.destinations = page.destinations;
        mail.closeToTray = page.closeToTray;
        mail.healthMail = page.healthMail;
        mail.useKeyring = page.useKeyring;
        mail.notifyBy = page.notifyBy;
    }
}

void TfrmVestrelMain::ShowPage() {
    const MailSettings& mail = Shown().entry.mail;
    settings_page::Show(*this, mail, ShownTextInto());
    ShowText(ePassWord, mail.password);
    ShowText(eSmtpPassWord, mail.smtpPassword);
    ShowAuthSettings(mail);
    ShowSignIn();
    ShowMailboxList();
}

void TfrmVestrelMain::ShowMailbox(std::size_t index) {
    // An index out of range or the one already shown does nothing, so the page is neither stored
    // nor reloaded.
    if (index >= mailboxes_.size() || index == shown_) {
        return;
    }
    TakePage();
    shown_ = index;
    ShowPage();
}

// The first mailbox gets its name once there is a second: the job log and
// the conditions tell them apart by it.
void TfrmVestrelMain::bMailboxAddClick() {
    TakePage();
    if (First().entry.name.empty()) {
        // The stored name is the listed fallback. Id 1 with an empty name becomes "メールボックス1",
        // encoded by FromUnicodeOrGeta.
        mailboxes_.front()->entry.name = sjis::FromUnicodeOrGeta(ListedName(First().entry));
    }
    AddWatchedMailbox(NewMailbox(MailboxEntries()));
    // The new watch gets its own mail settings at once.
    mailboxes_.back()->watch.Apply(mailboxes_.back()->entry.mail, Extra,
                                   core::ProfileFile::LoadOrEmpty(std::string(kSettingsFileName)));
    NameTheWatches();
    // ShowMailbox stores the page into the first mailbox before it shows the new one.
    ShowMailbox(mailboxes_.size() - 1);
    eMailboxName->setFocus();
    eMailboxName->selectAll();
}

void TfrmVestrelMain::bMailboxRenameClick() {
    // editingFinished also fires when focus leaves the field, so an unmodified field means nothing
    // was typed.
    if (!eMailboxName->isModified()) {
        return;
    }
    eMailboxName->setModified(false);
    const std::string from = Shown().entry.name;
    const std::string to = TextOf(eMailboxName);
    if (to == from) {
        return;
    }
    // Several mailboxes are told apart by their names, the first too.
    std::optional<std::string> problem = MailboxNameProblem(to, Shown().entry.id, MailboxEntries());
    // An empty name is refused only when there are several mailboxes.
    if (!problem && to.empty() && mailboxes_.size() > 1) {
        problem = "メールボックスの名前を入力してください.";
    }
    if (problem) {
        // Refilling the list puts the stored name back into the field before the error is shown.
        ShowMailboxList();
        msgbox::Error(this, QString::fromStdString(*problem));
        return;
    }
    Shown().entry.name = to;
    std::vector<ConditionCells> rows = ConditionRows();
    // The grid is rewritten only when some row named the old mailbox.
    if (RenameMailboxInRows(rows, from, to) > 0) {
        ShowConditionRows(rows);
    }
    NameTheWatches();
}

// Its files, its secrets in the keyring and the conditions limited to it go
// with it; the first mailbox, whose files are the working directory's, stays.
void TfrmVestrelMain::bMailboxDelClick() {
    // The first mailbox is never deleted, and a declined question leaves everything as it was.
    if (shown_ == 0 ||
        !msgbox::WarningQuestion(this, QStringLiteral("メールボックス「%1」を削除します.\r"
                                                      "処理済情報とパスワードも削除されます. "
                                                      "よろしいですか?")
                                           .arg(ListedName(Shown().entry)))) {
        return;
    }
    // The page is stored first so that its shared fields reach the mailboxes that remain.
    TakePage();
    // The reference dies with the erase below, so every use of it comes before that line.
    WatchedMailbox& gone = Shown();
    ForgetSecretsOf(gone);
    RemoveMailboxFiles(gone.entry.id);
    std::vector<ConditionCells> rows = ConditionRows();
    if (DropRowsOfMailbox(rows, gone.entry.name) > 0) {
        ShowConditionRows(rows);
    }
    mailboxes_.erase(mailboxes_.begin() + std::ptrdiff_t(shown_));
    // Since shown_ was at least 1, at least one mailbox remains and size minus 1 cannot underflow.
    // Deleting index 2 of three gives shown_ 1, and deleting index 1 keeps shown_ 1, which is now
    // the former third.
    shown_ = std::min(shown_, mailboxes_.size() - 1);
    NameTheWatches();
    ShowPage();
    // Both files are written at once, so the deletion survives a crash.
    SaveSettingsFile();
    SaveConditionFile();
}

// A keyring entry that another mailbox uses too (the same account) stays.
void TfrmVestrelMain::ForgetSecretsOf(WatchedMailbox& gone) {
    // Collects the accounts of every other mailbox.
    std::vector<std::string> kept;
    for (auto& mailbox : mailboxes_) {
        if (mailbox.get() != &gone) {
            for (const SecretField& field : SecretFields(*mailbox)) {
                kept.push_back(field.slot.account);
            }
        }
    }
    for (const SecretField& field : SecretFields(gone)) {
        if (std::find(kept.begin(), kept.end(), field.slot.account) == kept.end()) {
            // Only the accounts that no other mailbox uses are overwritten with an empty value.
            secretVault_->Save(field.slot, {});
        }
    }
}
