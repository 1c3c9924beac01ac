#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

// One running copy per user. The first copy holds a lock file named after the
// instance in the user's runtime directory for as long as it lives, and
// listens on a local socket of the same name; a later copy finds the lock
// taken, asks the first copy over that socket to come to the front, and ends.
// A lock left behind by a killed process is stale and taken over.
class SingleInstance : public QObject {
public:
    explicit SingleInstance(const QString& name);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock. False when another live copy holds it.
    [[nodiscard]] bool TryLock();
    // Asks the copy that holds the lock to come to the front. Gives up after a
    // second; false when nobody answered.
    bool AskRunningCopyToActivate();
    // Starts listening for activation requests; `activate` runs on each one.
    void ListenForActivation(std::function<void()> activate);

private:
    QString directory_;
    QString name_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    std::function<void()> activate_;
};
