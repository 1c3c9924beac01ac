#pragma once

#include <sys/stat.h>

// Sets the process's umask for a test and gives the old one back, so that
// file modes do not depend on the account that runs the tests.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};
