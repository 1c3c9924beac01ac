#include "mail/MessagePruner.h"

#include <algorithm>

#include "mail/MimeEntity.h"

namespace mail {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

MessagePruner::MessagePruner(std::size_t budget) : budget_(budget) {}

void MessagePruner::Feed(std::string_view text) {
    while (!text.empty() && !exhausted_) {
        if (!inLine_) {
            StartLine();
        }
        if (candidate_) {
            // Past the boundaries only blanks can follow in a delimiter: a run
            // of them, however long, is taken at once.
            if (lineLength_ >= longestBoundary_ + 4) {
                const std::size_t run = std::min(text.find_first_not_of(" \t\r"), text.size());
                if (run > 0) {
                    Take(text.substr(0, run));
                    text.remove_prefix(run);
                    continue;
                }
            }
            const char c = text.front();
            text.remove_prefix(1);
            TakeCandidateByte(c);
            continue;
        }
        const auto lf = text.find('\n');
        const std::size_t n = lf == std::string_view::npos ? text.size() : lf + 1;
        Take(text.substr(0, n));
        text.remove_prefix(n);
        if (lf != std::string_view::npos) {
            EndLine(true);
        }
    }
}

std::string MessagePruner::Finish() {
    // The parser reads a last line without a line end like any other.
    if (inLine_ && !exhausted_) {
        EndLine(false);
    }
    return std::move(kept_);
}

void MessagePruner::StartLine() {
    inLine_ = true;
    lineLength_ = 0;
    lineStart_ = kept_.size();
    for (Level& level : levels_) {
        level.alive = true;
        level.dash = false;
    }
    alive_ = levels_.size();
    candidate_ = alive_ > 0;
}

void MessagePruner::Take(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    if (lineLength_ == 0) {
        firstByte_ = bytes.front();
    }
    lineLength_ += bytes.size();
    if (region_ != Region::kDrop) {
        Keep(bytes);
    }
}

// A delimiter line is "--", the boundary, maybe "--", then blanks only (the
// parser's DelimiterKind); this follows it one byte at a time for every open
// multipart.
void MessagePruner::TakeCandidateByte(char c) {
    const std::size_t i = lineLength_;
    Take(std::string_view(&c, 1));
    for (Level& level : levels_) {
        if (!level.alive) {
            continue;
        }
        const std::size_t n = level.boundary.size();
        bool fits;
        if (i < 2) {
            fits = c == '-';
        } else if (i < 2 + n) {
            fits = c == level.boundary[i - 2];
        } else if (i == 2 + n && c == '-') {
            fits = level.dash = true;
        } else if (i == 3 + n && level.dash) {
            fits = c == '-';
        } else {
            fits = IsBlank(c);
        }
        if (!fits) {
            level.alive = false;
            --alive_;
        }
    }
    if (alive_ == 0) {
        candidate_ = false;
    }
    if (c == '\n') {
        EndLine(true);
    }
}

void MessagePruner::EndLine(bool lf) {
    inLine_ = false;
    if (exhausted_) {
        return;
    }
    if (candidate_) {
        // The outermost multipart splits first: its delimiter wins.
        for (std::size_t k = 0; k < levels_.size(); ++k) {
            const Level& level = levels_[k];
            const std::size_t n = level.boundary.size();
            if (level.alive && lineLength_ >= n + 2 && !(level.dash && lineLength_ < n + 4)) {
                Delimiter(k, level.dash);
                return;
            }
        }
    }
    if (region_ == Region::kDrop) {
        return;
    }
    Charge(kLineCost);
    // SplitEntity's empty line: nothing before the LF but maybe one CR.
    const bool empty = lf && (lineLength_ == 1 || (lineLength_ == 2 && firstByte_ == '\r'));
    if (region_ == Region::kHeader && empty) {
        EndHeader();
    }
}

void MessagePruner::EndHeader() {
    const MimeEntity entity = SplitEntity(std::string_view(kept_).substr(headerStart_));
    const int depth = static_cast<int>(levels_.size());
    if (SplitsAtBoundary(entity, depth)) {
        levels_.push_back({ParseParameters(entity.Value("content-type")).Get("boundary")});
        OpenLevelsChanged();
        region_ = OutsideParts();  // the preamble
    } else if (depth == 0 && !IsEncodedBody(entity)) {
        region_ = Region::kKeep;  // the body lines of a plain message
    } else {
        haveLeaf_ = true;
        region_ = IsTextPart(entity) ? Region::kKeep : Region::kDrop;
    }
}

void MessagePruner::Delimiter(std::size_t level, bool close) {
    const std::string boundary = levels_[level].boundary;
    // While the message may still turn out to have no parts, its body is read
    // as lines, delimiters included, so they stay as they came; after that a
    // delimiter is kept short, whatever blanks followed it.
    if (region_ == Region::kDrop || haveLeaf_) {
        if (region_ != Region::kDrop) {
            spent_ -= kept_.size() - lineStart_;
            kept_.resize(lineStart_);
        }
        Keep("--" + boundary + (close ? "--\r\n" : "\r\n"));
    }
    Charge(kPartCost);
    if (close) {
        levels_.resize(level);
        region_ = OutsideParts();  // the epilogue
    } else {
        levels_.resize(level + 1);
        region_ = Region::kHeader;
        headerStart_ = kept_.size();
    }
    OpenLevelsChanged();
}

void MessagePruner::Keep(std::string_view bytes) {
    if (exhausted_) {
        return;
    }
    const std::size_t room = budget_ - spent_;
    if (bytes.size() > room) {
        kept_.append(bytes.substr(0, room));
        spent_ = budget_;
        exhausted_ = true;
        return;
    }
    kept_.append(bytes);
    spent_ += bytes.size();
}

void MessagePruner::Charge(std::size_t cost) {
    if (cost >= budget_ - spent_) {
        spent_ = budget_;
        exhausted_ = true;
    } else {
        spent_ += cost;
    }
}

MessagePruner::Region MessagePruner::OutsideParts() const {
    return haveLeaf_ ? Region::kDrop : Region::kKeep;
}

void MessagePruner::OpenLevelsChanged() {
    longestBoundary_ = 0;
    for (const Level& level : levels_) {
        longestBoundary_ = std::max(longestBoundary_, level.boundary.size());
    }
}

}  // namespace mail
