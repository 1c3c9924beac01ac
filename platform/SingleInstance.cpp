/*
 * Keeps one copy per user with a lock file and a local socket, both named after `name` in the
 * runtime directory. TryLock comes first: the winner calls ListenForActivation and a loser calls
 * AskRunningCopyToActivate. Each incoming connection runs the stored callback once, and the
 * request bytes are never read.
 */
#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

constexpr int kAnswerTimeoutMs = 1000;
constexpr char kActivateRequest[] = "activate\n";

}  // namespace

SingleInstance::SingleInstance(const QString& name)
    : directory_(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)), name_(name) {
    QDir().mkpath(directory_);
    lock_ = std::make_unique<QLockFile>(QDir(directory_).filePath(name_ + QStringLiteral(".lock")));
    // The lock lives as long as the process; only a dead owner makes it stale.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::TryLock() {
    // A time-out of 0 makes one attempt with no waiting.
    return lock_->tryLock(0);
}

bool SingleInstance::AskRunningCopyToActivate() {
    QLocalSocket socket;
    socket.connectToServer(QDir(directory_).filePath(name_ + QStringLiteral(".socket")));
    if (!socket.waitForConnected(kAnswerTimeoutMs)) {
        return false;
    }
    socket.write(kActivateRequest);
    // True means the request left this process within the time-out. The running copy sends no
    // reply, so nothing more is awaited.
    const bool sent = socket.waitForBytesWritten(kAnswerTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

void SingleInstance::ListenForActivation(std::function<void()> activate) {
    activate_ = std::move(activate);
    const QString path = QDir(directory_).filePath(name_ + QStringLiteral(".socket"));
    // We hold the lock, so a socket file still there belongs to a dead copy.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // One newConnection signal can stand for several peers, so every pending connection is
        // drained. Each peer deletes itself after it disconnects.
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            if (activate_) {
                activate_();
            }
        }
    });
    server_->listen(path);
}
