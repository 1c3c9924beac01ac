#pragma once

#include <QObject>

class QWidget;

// While a check pass waits on the network the window keeps painting and takes
// one input only: the request to stop (F6, or a click on the stop button),
// with the question it asks. Any other key or click in that time is dropped,
// since the pass is reading the very settings and conditions it would change.
class PassInputGate final : public QObject {
public:
    explicit PassInputGate(const QWidget* stopButton) : stopButton_(stopButton) {}

    // Handles the events that are pending, through the gate.
    void HandleEventsWhileWaiting();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool Lets(const QWidget* receiver, const QEvent* event) const;

    const QWidget* stopButton_;
};
