#pragma once

#include <functional>

namespace mail {

// How a client talks to the network. The idle callback is called at least
// every 100 ms while a client waits on its socket, so that a window can
// repaint during a long exchange.
struct ConnectionOptions {
    int connectTimeoutMs = 30'000;
    int readTimeoutMs = 60'000;
    std::function<void()> idle;
};

}  // namespace mail
