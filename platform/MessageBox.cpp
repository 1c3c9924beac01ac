#include "platform/MessageBox.h"

#include <QCoreApplication>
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

// Qt's X11 and Wayland back ends hand every window title to the window
// manager with " — " and the application display name appended, unless the
// title already ends with that name; the window manager would show
// "エラー — オルベリン". A box's caption is its whole title, so the display
// name is set aside while the box's window is created and shown, which is
// when its title goes out, and is back before anything else runs. An empty
// name ends every title, so nothing is appended meanwhile. A display name
// equal to the application's name is left alone: that is what it reads as
// when none was set, when nothing is appended, and setting it back would
// start the appending.
class BareWindowTitles {
public:
    BareWindowTitles()
        : displayName_(QGuiApplication::applicationDisplayName()),
          setAside_(displayName_ != QCoreApplication::applicationName()) {
        if (setAside_) {
            QGuiApplication::setApplicationDisplayName(QString());
        }
    }
    ~BareWindowTitles() {
        if (setAside_) {
            QGuiApplication::setApplicationDisplayName(displayName_);
        }
    }
    BareWindowTitles(const BareWindowTitles&) = delete;
    BareWindowTitles& operator=(const BareWindowTitles&) = delete;

private:
    QString displayName_;
    bool setAside_;
};

// Captions, text, icon and buttons of a box; the first button is the default,
// the last one answers Escape and the close button.
void SetUp(QMessageBox& dialog, const Shown& box) {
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
}

QString PressedCaption(const QMessageBox& dialog) {
    const auto* pressed = qobject_cast<QPushButton*>(dialog.clickedButton());
    const auto* escape = qobject_cast<QPushButton*>(dialog.escapeButton());
    return pressed != nullptr ? pressed->text() : escape->text();
}

// Shows the box and returns the caption of the button pressed.
QString Show(QWidget* parent, const Shown& box) {
    if (const Responder& responder = TestResponder()) {
        return responder(box);
    }
    QMessageBox dialog(parent);
    SetUp(dialog, box);
    // Shown modal here, as exec would show it, so that the title goes out
    // bare; exec then runs the box's loop on the box already shown.
    dialog.setWindowModality(Qt::ApplicationModal);
    {
        const BareWindowTitles bare;
        dialog.show();
    }
    dialog.exec();
    return PressedCaption(dialog);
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

void AskWithoutWaiting(QWidget* parent, const QString& text,
                       const std::function<void(bool yes)>& answered) {
    const Shown box{QStringLiteral("警告"), text, Icon::Warning, {kYes, kNo}};
    if (const Responder& responder = TestResponder()) {
        answered(responder(box) != kNo);
        return;
    }
    auto* dialog = new QMessageBox(parent);
    SetUp(*dialog, box);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, answered](int) { answered(PressedCaption(*dialog) != kNo); });
    const BareWindowTitles bare;
    dialog->show();
}

void TellWithoutWaiting(QWidget* parent, Icon icon, const QString& text) {
    const QString caption = icon == Icon::Error     ? QStringLiteral("エラー")
                            : icon == Icon::Warning ? QStringLiteral("警告")
                                                    : QStringLiteral("情報");
    const Shown box{caption, text, icon, {kOk}};
    if (const Responder& responder = TestResponder()) {
        (void)responder(box);
        return;
    }
    auto* dialog = new QMessageBox(parent);
    SetUp(*dialog, box);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    const BareWindowTitles bare;
    dialog->show();
}

void SetResponder(Responder responder) {
    TestResponder() = std::move(responder);
}

}  // namespace msgbox
