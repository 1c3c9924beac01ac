/*
 * Shows what a 条件テスト found. CountsText sums up the actions, and Table lists one read-only row per
 * message, built with DateText, ActionsText and RowsText. Show puts both into a dialog. Sender,
 * subject, keyword and date header are turned into QString with sjis::ToUnicode.
 */
#include "app/TrialList.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/SjisText.h"

namespace trial_list {

namespace {

// Gives an empty string for a value outside the three actions.
QString ActionName(PassAction action) {
    switch (action) {
        case PassAction::Notify:
            return QStringLiteral("通知");
        case PassAction::Forward:
            return QStringLiteral("転送");
        case PassAction::Delete:
            return QStringLiteral("削除");
    }
    return {};
}

// "2026/12/18 09:42:10" from the stamp in local time, or the header as given.
QString DateText(const PassMessage& message) {
    const std::string& s = message.stamp;
    // Only a 14-character stamp is reformatted, so 20261218094210 becomes 2026/12/18 09:42:10; any
    // other length falls back to the message's dateHeader.
    if (s.size() != 14) {
        return sjis::ToUnicode(message.dateHeader);
    }
    return QString::fromLatin1((s.substr(0, 4) + "/" + s.substr(4, 2) + "/" + s.substr(6, 2) + " " +
                                s.substr(8, 2) + ":" + s.substr(10, 2) + ":" + s.substr(12, 2))
                                   .c_str());
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Without Qt::ItemIsEditable the cell can be selected but not edited.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

QString CountsText(const core::TrialResult& result) {
    QString text = QStringLiteral("通知 %1件　転送 %2件　削除 %3件")
                       .arg(result.notify)
                       .arg(result.forward)
                       .arg(result.deletions);
    if (result.deletionsHeldBack) {
        text += QStringLiteral("　(削除は上限を超えるため、チェックでは確認してから行います)");
    }
    if (result.stopped) {
        text += QStringLiteral("　(途中で停止しました)");
    }
    return text;
}

QString ActionsText(const PassMessage& message) {
    // A handled message shows 処理済 unless it would still be deleted; in that case its actions are
    // listed like any other message's.
    if (message.handled && !message.Does(PassAction::Delete)) {
        return QStringLiteral("処理済");
    }
    QStringList actions;
    for (PassAction action : {PassAction::Notify, PassAction::Forward, PassAction::Delete}) {
        if (message.Does(action)) {
            actions << ActionName(action);
        }
    }
    // Several actions are joined with ・ in the order notify, forward, delete, for example 通知・削除.
    return actions.isEmpty() ? QStringLiteral("なし") : actions.join(QStringLiteral("・"));
}

QString RowsText(const PassMessage& message) {
    QStringList rows;
    for (const PassMatch& match : message.matches) {
        rows << QStringLiteral("%1: %2").arg(match.row).arg(sjis::ToUnicode(match.keyword));
    }
    // A row matched on the same keyword more than once is listed once: two matches of row 1 on 請求書
    // give a single 1: 請求書.
    rows.removeDuplicates();
    return rows.join(QStringLiteral(", "));
}

QTableWidget* Table(const std::vector<PassMessage>& messages, QWidget* parent) {
    // One row per message, with five columns in the order of the header labels below.
    auto* table = new QTableWidget(int(messages.size()), 5, parent);
    table->setObjectName(QStringLiteral("tblTrial"));
    table->setHorizontalHeaderLabels({QStringLiteral("日付"), QStringLiteral("差出人"),
                                      QStringLiteral("件名"), QStringLiteral("処理"),
                                      QStringLiteral("一致した条件")});
    for (int row = 0; row < int(messages.size()); ++row) {
        const PassMessage& message = messages[std::size_t(row)];
        table->setItem(row, 0, Cell(DateText(message)));
        table->setItem(row, 1, Cell(sjis::ToUnicode(message.sender)));
        table->setItem(row, 2, Cell(sjis::ToUnicode(message.subject)));
        table->setItem(row, 3, Cell(ActionsText(message)));
        table->setItem(row, 4, Cell(RowsText(message)));
    }
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setStretchLastSection(true);
    table->resizeColumnsToContents();
    return table;
}

void Show(QWidget* parent, const core::TrialResult& result) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("frmTrial"));
    dialog->setWindowTitle(QStringLiteral("条件テスト"));
    // Show returns at once, because the dialog is not modal and deletes itself when closed, so the
    // caller keeps no pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* counts = new QLabel(CountsText(result), dialog);
    counts->setObjectName(QStringLiteral("lblTrialCounts"));
    layout->addWidget(counts);
    layout->addWidget(Table(result.messages, dialog));
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("bTrialClose"));
    // The 閉じる button has the reject role; its rejected signal closes the dialog, which then
    // deletes itself.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
    dialog->resize(760, 420);
    dialog->show();
}

}  // namespace trial_list
