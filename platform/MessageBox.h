#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The program's modal message boxes. Every text a box shows uses a bare
// carriage return as its line break, as the texts the program composes do.
//
// Questions have the buttons "はい(&Y)" (the default) and "いいえ(&N)". Only
// the answer No cancels; pressing Escape or closing the box is the same gesture
// as No and is answered as No, so a question never goes on by accident.
namespace msgbox {

enum class Icon { None, Error, Warning, Information };

// What a box showed, for tests and for the test responder.
struct Shown {
    QString caption;
    QString text;
    Icon icon = Icon::None;
    QStringList buttons;  // captions in the order shown
};

// Caption "エラー", error icon, OK.
void Error(QWidget* parent, const QString& text);
// Caption "警告", warning icon, はい/いいえ. True unless the answer is No.
[[nodiscard]] bool WarningQuestion(QWidget* parent, const QString& text);
// Caption "情報", information icon, はい/いいえ. True unless the answer is No.
[[nodiscard]] bool InformationQuestion(QWidget* parent, const QString& text);
// No icon, the given caption, OK.
void Plain(QWidget* parent, const QString& caption, const QString& text);
// The application's default error report: the application title as caption,
// stop (error) icon, OK.
void ErrorReport(QWidget* parent, const QString& text);

// A warning question (caption "警告") that does not wait for its answer: the
// box stays open beside the window, which goes on working, and `answered`
// gets true for Yes, false for No, Escape or the close button. With a test
// responder set, `answered` is called before this returns.
void AskWithoutWaiting(QWidget* parent, const QString& text,
                       const std::function<void(bool yes)>& answered);

// A box with one OK button that does not wait for it: monitoring goes on
// while it is open.
void TellWithoutWaiting(QWidget* parent, Icon icon, const QString& text);

// Test hook. While a responder is set no box is opened: the responder gets
// what would have been shown and returns the caption of the button pressed
// ("はい(&Y)", "いいえ(&N)" or "OK"). An empty function removes it.
using Responder = std::function<QString(const Shown&)>;
void SetResponder(Responder responder);

inline const QString kYes = QStringLiteral("はい(&Y)");
inline const QString kNo = QStringLiteral("いいえ(&N)");
inline const QString kOk = QStringLiteral("OK");

}  // namespace msgbox
