#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mail {

// The content of a POP3 multi-line reply (RFC 1939), taken from the wire in
// pieces as they arrive, however the lines fall across them: a line that
// starts with "." lost that dot on the way, and the line "." alone ends the
// reply. Only a real line start counts, so a dot inside a line, or at the
// start of a read that continues a long line, is content. Every line comes
// out ended by CR LF, a bare LF on the wire included; a CR elsewhere stays.
class DotUnstuffer {
public:
    // Appends the content found in `wire` to `out` and gives how many bytes
    // it took: all of them, unless the end of the reply came first.
    std::size_t Feed(std::string_view wire, std::string& out);
    // The terminating line has been read.
    [[nodiscard]] bool Done() const { return state_ == State::kDone; }

private:
    enum class State {
        kLineStart,
        kDot,     // "." at a line start: stuffing, or the end
        kDotCr,   // ".\r" at a line start
        kInLine,  // inside a line
        kCr,      // inside a line, after a CR that may end it
        kDone,
    };
    // In a line: the bytes of `rest` up to its end or the line's, taken into
    // `out`; how many were taken.
    std::size_t TakeLine(std::string_view rest, std::string& out);

    State state_ = State::kLineStart;
};

}  // namespace mail
