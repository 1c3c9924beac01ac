#pragma once

#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <vector>

namespace keyringtest {

// A keyring that has hung: it holds org.freedesktop.secrets on the session
// bus and takes every call without answering, until Release(), after which
// it answers every call, held or new, with an error. Its calls are handled
// by the event loop of the test's thread.
class SilentKeyring : public QDBusVirtualObject {
    Q_OBJECT
public:
    SilentKeyring();
    ~SilentKeyring() override;

    // The calls it holds unanswered.
    [[nodiscard]] std::size_t Held() const { return held_.size(); }
    void Release();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    std::vector<QDBusMessage> held_;
    bool released_ = false;
};

}  // namespace keyringtest
