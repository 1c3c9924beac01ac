#include "platform/MessageBox.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace msgbox {
namespace {

Responder& TestResponder() {
    static Responder responder;
    return responder;
}

QMessageBox::Icon QtIcon(Icon icon) {
    switch (icon) {
        case Icon::Error:
            return QMessageBox::Critical;
        case Icon::Warning:
            return QMessageBox::Warning;
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// The composed texts break lines with a bare CR, which a label does not take
// as a line break.
QString DisplayText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Shows the box and returns the caption of the button pressed. The first
// button is the default; the last one answers Escape and the close button.
QString Show(QWidget* parent, const Shown& box) {
    if (const Responder& responder = TestResponder()) {
        return responder(box);
    }
    QMessageBox dialog(parent);
    dialog.setWindowTitle(box.caption);
    dialog.setTextFormat(Qt::PlainText);
    dialog.setText(DisplayText(box.text));
    dialog.setIcon(QtIcon(box.icon));
    QPushButton* first = nullptr;
    QPushButton* last = nullptr;
    for (const QString& caption : box.buttons) {
        last = dialog.addButton(caption,
                                caption == kNo ? QMessageBox::NoRole : QMessageBox::AcceptRole);
        if (first == nullptr) {
            first = last;
        }
    }
    dialog.setDefaultButton(first);
    dialog.setEscapeButton(last);
    dialog.exec();
    const auto* pressed = qobject_cast<QPushButton*>(dialog.clickedButton());
    return pressed != nullptr ? pressed->text() : last->text();
}

bool Question(QWidget* parent, const QString& caption, Icon icon, const QString& text) {
    return Show(parent, {caption, text, icon, {kYes, kNo}}) != kNo;
}

}  // namespace

void Error(QWidget* parent, const QString& text) {
    (void)Show(parent, {QStringLiteral("エラー"), text, Icon::Error, {kOk}});
}

bool WarningQuestion(QWidget* parent, const QString& text) {
    return Question(parent, QStringLiteral("警告"), Icon::Warning, text);
}

bool InformationQuestion(QWidget* parent, const QString& text) {
    return Question(parent, QStringLiteral("情報"), Icon::Information, text);
}

void Plain(QWidget* parent, const QString& caption, const QString& text) {
    (void)Show(parent, {caption, text, Icon::None, {kOk}});
}

void ErrorReport(QWidget* parent, const QString& text) {
    (void)Show(parent, {QGuiApplication::applicationDisplayName(), text, Icon::Error, {kOk}});
}

void SetResponder(Responder responder) {
    TestResponder() = std::move(responder);
}

}  // namespace msgbox
