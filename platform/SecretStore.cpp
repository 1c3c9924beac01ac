#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStringList>
#include <QThread>

#include <algorithm>

#include <qt6keychain/keychain.h>

#include "platform/KeyringJob.h"
#include "platform/KeyringLock.h"

namespace keyring {

namespace {

// The program's name: the keyring shows it as the owner of the entries.
const QString kService = QStringLiteral("vestrel");

// The Secret Service (GNOME Keyring, KeePassXC, KWallet 6) and KWallet 5,
// which QtKeychain uses directly on Plasma 5.
const QStringList kKeyringServices = {QStringLiteral("org.freedesktop.secrets"),
                                      QStringLiteral("org.kde.kwalletd5")};

enum class Operation { Read, Write, Remove };

std::string Failed(Operation operation, const std::string& account) {
    switch (operation) {
        case Operation::Read:
            return "キーリングから " + account + " の認証情報を読み出せませんでした";
        case Operation::Write:
            return "キーリングに " + account + " の認証情報を保存できませんでした";
        case Operation::Remove:
            return "キーリングから " + account + " の認証情報を削除できませんでした";
    }
    return {};
}

// Throws unless the keyring answered, with what it answered.
void Check(const JobOutcome& outcome, Operation operation, const std::string& account,
           std::chrono::milliseconds timeout) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(timeout).count();
    switch (outcome.ended) {
        case JobOutcome::Ended::Done:
            return;
        case JobOutcome::Ended::NotFound:
            // Nothing to read or to remove is an answer; a write must land.
            if (operation == Operation::Write) {
                throw SecretStoreError(Failed(operation, account) + ": " +
                                       outcome.reason.toStdString());
            }
            return;
        case JobOutcome::Ended::TimedOut:
            throw SecretStoreError(Failed(operation, account) + ": キーリングが" +
                                   std::to_string(seconds) + "秒以内に応答しませんでした");
        case JobOutcome::Ended::Failed:
            throw SecretStoreError(Failed(operation, account) + ": " +
                                   outcome.reason.toStdString());
    }
}

// The jobs need the event loop of the application's thread.
void RequireApplicationThread() {
    const auto* app = QCoreApplication::instance();
    if (app == nullptr || app->thread() != QThread::currentThread()) {
        throw std::logic_error("SecretStore is used outside the application's thread");
    }
}

template <typename JobType>
JobType* NewJob(const std::string& account) {
    RequireApplicationThread();
    auto* job = new JobType(kService);
    // Without a keyring QtKeychain would otherwise keep the secret in a
    // settings file in the clear.
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(account));
    return job;
}

bool Reachable(QDBusConnectionInterface& bus, const QString& name) {
    const auto running = bus.isServiceRegistered(name);
    if (running.isValid() && running.value()) {
        return true;
    }
    const auto startable = bus.activatableServiceNames();
    return startable.isValid() && startable.value().contains(name);
}

}  // namespace

SecretStore::SecretStore(std::chrono::milliseconds timeout) : timeout_(timeout) {}

bool SecretStore::Available() {
    auto session = QDBusConnection::sessionBus();
    auto* bus = session.interface();
    if (!session.isConnected() || bus == nullptr) {
        return false;
    }
    return std::any_of(kKeyringServices.begin(), kKeyringServices.end(),
                       [&](const QString& name) { return Reachable(*bus, name); });
}

std::optional<std::string> SecretStore::Read(const std::string& account) const {
    const auto outcome = RunJob(NewJob<QKeychain::ReadPasswordJob>(account), timeout_);
    Check(outcome, Operation::Read, account, timeout_);
    if (outcome.ended == JobOutcome::Ended::NotFound) {
        if (LockedEntryExists(kService, QString::fromStdString(account), timeout_)) {
            throw SecretStoreError(Failed(Operation::Read, account) +
                                   ": キーリングがロックされています");
        }
        return std::nullopt;
    }
    return outcome.data.toStdString();
}

void SecretStore::Write(const std::string& account, const std::string& secret) const {
    auto* job = NewJob<QKeychain::WritePasswordJob>(account);
    // Bytes, not text: a password of any encoding comes back as it went in.
    job->setBinaryData(QByteArray::fromStdString(secret));
    Check(RunJob(job, timeout_), Operation::Write, account, timeout_);
}

void SecretStore::Remove(const std::string& account) const {
    Check(RunJob(NewJob<QKeychain::DeletePasswordJob>(account), timeout_), Operation::Remove,
          account, timeout_);
}

}  // namespace keyring
