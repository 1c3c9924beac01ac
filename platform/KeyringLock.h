#pragma once

#include <QString>

#include <chrono>

namespace keyring {

// Whether the Secret Service holds an entry of `service` for `account` in a
// locked collection. A lookup in a keyring that stays locked (no one to ask
// for its password, or the question dismissed) finds nothing, as if there
// were no entry; this tells the two apart. False when it cannot tell: no
// Secret Service (KWallet on Plasma 5), or no answer within `timeout`.
[[nodiscard]] bool LockedEntryExists(const QString& service, const QString& account,
                                     std::chrono::milliseconds timeout);

}  // namespace keyring
