#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Lines of a data file of the pass that must outlive a crash or a kill the
// moment they change: every change is on the disk before the call returns.
// A line joins the file by an append (AppendLineDurably); lines leave it by
// an atomic replacement of the whole file, which is owner-only (0600) like
// every data file. As in every line file, a last line without its break
// counts, and an append gives it its break first: a piece of a line that a
// crash tore off is no key of any message, and no record unless it still
// reads as a whole one. Lines are bytes without CR or LF.
class DurableLines {
public:
    // An empty path keeps the lines in memory only (fuzzing, benchmarks).
    explicit DurableLines(std::filesystem::path file) : file_(std::move(file)) {}

    // The file's whole lines; none when there is no file. Throws
    // core::FileError when a file exists but cannot be read: the lines are
    // then empty, and the first change replaces that file whole.
    void Load();
    [[nodiscard]] const std::vector<std::string>& Lines() const { return lines_; }

    void Append(std::string line);
    // Removes every line `gone` holds true for; the file is replaced only
    // when one went. Gives how many went.
    std::size_t RemoveIf(const std::function<bool(const std::string& line)>& gone);
    // No lines; an existing file is left empty.
    void Clear();

private:
    void WriteWhole();

    std::filesystem::path file_;
    std::vector<std::string> lines_;
    // The file could not be read: appending to it would mix our lines with
    // what it holds.
    bool replaceWhole_ = false;
};
