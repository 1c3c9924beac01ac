#pragma once

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <initializer_list>

#include "components/CBEditEx.h"

// Making the window's controls: each named as the code names it and placed
// at fixed coordinates, as the window is laid out.
namespace placement {

template <typename Control>
Control* Place(QWidget* parent, const char* name, int x, int y, int width, int height) {
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(x, y, width, height);
    return control;
}

// A label sized to its caption.
inline QLabel* Caption(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->adjustSize();
    label->move(x, y);
    return label;
}

template <typename Button>
Button* MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y, int width,
                   int height) {
    auto* button = Place<Button>(parent, name, x, y, width, height);
    button->setText(text);
    return button;
}

// An edit box of the window; `label` is the caption the user knows it by,
// which error messages use to name it.
inline TCBEditEx* Edit(QWidget* parent, const char* name, const QString& label, int x, int y,
                       int width, TImeMode ime) {
    auto* edit = Place<TCBEditEx>(parent, name, x, y, width, 20);
    edit->setAccessibleName(label);
    edit->setImeMode(ime);
    return edit;
}

inline void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// The frame holds the child alone, edge to edge.
inline void FillWith(QWidget* frame, QWidget* child) {
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

// Tab moves through the widgets in this order.
inline void ChainTabOrder(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, widget);
        }
        previous = widget;
    }
}

}  // namespace placement
