/*
 * Builds the bracketed prefix once per name, in Shift_JIS for the log and UTF-8 for notifications.
 */
#include "core/watch/NamingView.h"

#include <utility>

#include "core/watch/LogText.h"

namespace core {

void NamingView::SetName(std::string shiftJisName) {
    name_ = std::move(shiftJisName);
    if (name_.empty()) {
        prefix_.clear();
        desktopPrefix_.clear();
        return;
    }
    prefix_ = '[' + name_ + "] ";
    desktopPrefix_ = Utf8Of(prefix_);
}

}  // namespace core
