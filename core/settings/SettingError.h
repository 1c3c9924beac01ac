#pragma once

#include <stdexcept>

namespace core {

// A setting that cannot be used as it stands (a field holding a character
// the files cannot keep). Another check would fail the same way, so it ends
// monitoring instead of failing one check.
class SettingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace core
