/*
 * Keeps the in-memory lines and their file in step: Load reads the file, Append adds to its end,
 * and RemoveIf or Clear rewrite it whole.
 */
#include "core/files/DurableLines.h"

#include <algorithm>
#include <system_error>

#include "core/files/AtomicFile.h"
#include "core/files/LineFile.h"

void DurableLines::Load() {
    lines_.clear();
    replaceWhole_ = false;
    if (file_.empty()) {
        return;
    }
    try {
        if (const auto bytes = core::ReadFileIfExists(file_)) {
            lines_ = core::SplitLines(*bytes);
        }
    } catch (const core::FileError&) {
        // Set before rethrowing, so that after a caught read error the next Append or Clear
        // replaces the unread file whole.
        replaceWhole_ = true;
        throw;
    }
}

void DurableLines::Append(std::string line) {
    lines_.push_back(std::move(line));
    if (file_.empty()) {
        return;
    }
    if (replaceWhole_) {
        WriteWhole();
    } else {
        core::AppendLineDurably(file_, lines_.back());
    }
}

std::size_t DurableLines::RemoveIf(const std::function<bool(const std::string& line)>& gone) {
    const std::size_t removed = std::erase_if(lines_, gone);
    if (removed > 0) {
        WriteWhole();
    }
    return removed;
}

void DurableLines::Clear() {
    lines_.clear();
    std::error_code ignored;
    // No file is created just to be left empty; one that exists, or one that must be replaced, is
    // rewritten.
    if (replaceWhole_ || (!file_.empty() && std::filesystem::exists(file_, ignored))) {
        WriteWhole();
    }
}

void DurableLines::WriteWhole() {
    if (file_.empty()) {
        return;
    }
    core::WriteLineFile(file_, lines_);
    replaceWhole_ = false;
}
