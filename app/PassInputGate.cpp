#include "app/PassInputGate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

void PassInputGate::HandleEventsWhileWaiting() {
    QCoreApplication::instance()->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    QCoreApplication::instance()->removeEventFilter(this);
}

bool PassInputGate::eventFilter(QObject* watched, QEvent* event) {
    // Input reaches the window's native window first and is passed on to a
    // widget from there; only the widget's copy is judged.
    const auto* receiver = qobject_cast<const QWidget*>(watched);
    return receiver != nullptr && !Lets(receiver, event);
}

bool PassInputGate::Lets(const QWidget* receiver, const QEvent* event) const {
    const QWidget* box = QApplication::activeModalWidget();
    if (box != nullptr && (receiver == box || box->isAncestorOf(receiver))) {
        return true;  // the stop question, or an error box of the pass
    }
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_F6;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return receiver == stopButton_;
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::InputMethod:
            return false;
        default:
            return true;
    }
}
