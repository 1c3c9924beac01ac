#include "mail/DotUnstuffer.h"

namespace mail {

std::size_t DotUnstuffer::Feed(std::string_view wire, std::string& out) {
    std::size_t pos = 0;
    // Each case either takes the byte at `pos` or moves to the state that
    // reads it.
    while (pos < wire.size() && state_ != State::kDone) {
        const char c = wire[pos];
        switch (state_) {
            case State::kLineStart:
                if (c == '.') {
                    state_ = State::kDot;
                    ++pos;
                } else {
                    state_ = State::kInLine;
                }
                break;
            case State::kDot:
                if (c == '\n') {
                    state_ = State::kDone;
                    ++pos;
                } else if (c == '\r') {
                    state_ = State::kDotCr;
                    ++pos;
                } else {
                    state_ = State::kInLine;  // the dot was stuffing
                }
                break;
            case State::kDotCr:
                if (c == '\n') {
                    state_ = State::kDone;
                    ++pos;
                } else {
                    state_ = State::kCr;  // stuffing, and the CR is content
                }
                break;
            case State::kCr:
                if (c == '\n') {
                    out.append("\r\n");
                    state_ = State::kLineStart;
                    ++pos;
                } else {
                    out.push_back('\r');
                    state_ = State::kInLine;
                }
                break;
            case State::kInLine:
                pos += TakeLine(wire.substr(pos), out);
                break;
            case State::kDone:
                break;
        }
    }
    return pos;
}

std::size_t DotUnstuffer::TakeLine(std::string_view rest, std::string& out) {
    const auto lf = rest.find('\n');
    std::string_view text = rest.substr(0, lf);
    const bool cr = !text.empty() && text.back() == '\r';
    if (cr) {
        text.remove_suffix(1);
    }
    out.append(text);
    if (lf != std::string_view::npos) {
        out.append("\r\n");
        state_ = State::kLineStart;
        return lf + 1;
    }
    // A CR at the end of a read may be the first half of CR LF.
    state_ = cr ? State::kCr : State::kInLine;
    return rest.size();
}

}  // namespace mail
