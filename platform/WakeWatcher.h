#pragma once

#include <QObject>

class QNetworkInformation;

// Says when the machine has just woken from sleep (logind's PrepareForSleep
// signal on the system bus) or the network has come back, so that a watch
// waiting out its interval can look at once: mail that came meanwhile would
// otherwise wait for the rest of the interval. Without a system bus or a
// network status back end it simply never says so.
class WakeWatcher : public QObject {
    Q_OBJECT
public:
    explicit WakeWatcher(QObject* parent = nullptr);

signals:
    void wokeUp();

private slots:
    void PrepareForSleep(bool starting);

private:
    bool online_ = true;
};
