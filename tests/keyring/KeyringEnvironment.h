#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/keyring/GnomeKeyring.h"
#include "tests/keyring/PrivateBus.h"
#include "tests/keyring/TempHome.h"

namespace keyringtest {

// The whole process on a home and a session bus of its own, with GNOME
// Keyring on it (unlocked, or locked with an entry for kLockedAccount) or not. Qt and GLib keep the
// first session bus they connect to, so a test binary lives on one bus: each kind of keyring gets a
// binary, which installs its environment before main runs the tests:
//     auto* const keyring = KeyringEnvironment::Install(Keyring::Gnome);
class KeyringEnvironment : public testing::Environment {
public:
    enum class Keyring { None, Gnome, GnomeLocked };
    static constexpr const char* kLockedAccount = "pop3:locked@pop.example.jp";

    static KeyringEnvironment* Install(Keyring keyring) {
        instance_ = new KeyringEnvironment(keyring);
        testing::AddGlobalTestEnvironment(instance_);
        return instance_;
    }
    [[nodiscard]] static KeyringEnvironment& Get() { return *instance_; }

    void SetUp() override {
        try {
            home_ = std::make_unique<TempHome>();
            bus_ = std::make_unique<PrivateBus>(home_->Path());
            if (keyring_ != Keyring::None) {
                gnome_ = std::make_unique<GnomeKeyring>();
            }
            if (keyring_ == Keyring::GnomeLocked) {
                gnome_->Store(QStringLiteral("vestrel"), QString::fromLatin1(kLockedAccount),
                              "kept before the lock");
                gnome_->Relock();
            }
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
    }
    void TearDown() override {
        gnome_.reset();
        bus_.reset();
        home_.reset();
    }

    [[nodiscard]] TempHome& Home() { return *home_; }
    [[nodiscard]] PrivateBus& Bus() { return *bus_; }

private:
    explicit KeyringEnvironment(Keyring keyring) : keyring_(keyring) {}

    static inline KeyringEnvironment* instance_ = nullptr;
    Keyring keyring_;
    std::unique_ptr<TempHome> home_;
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<GnomeKeyring> gnome_;
};

}  // namespace keyringtest
