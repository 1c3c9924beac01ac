#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// Keeps, of a message fed in pieces as it arrives, what a check can match:
// the header fields of the message and of every part, and the bodies of the
// parts ParseMessage takes as text. The bodies of the other parts
// (attachments, parts with a name parameter) are dropped as they pass, so
// that an attachment of hundreds of megabytes never sits in memory.
//
// It follows the MIME structure by the parser's own rules (MimeEntity.h):
// headers, boundaries, nesting up to kMaxMimeDepth. ParseMessage of the kept
// text gives the same message as of the whole one, but for the content of
// the parts that are not text, which comes out empty.
//
// What is kept is bounded by a budget: past it the rest of the message is
// dropped, so a message of text only is cut after its first budget bytes.
class MessagePruner {
public:
    // The parsed message takes about twice its kept text (the text and the
    // decoded parts or line vector), and the pass converts the body texts
    // once more, with copies on the way: 16 MiB keeps a pass on the largest
    // message under 100 MB, and is still far more text than any mail of
    // words a person writes.
    static constexpr std::size_t kDefaultBudget = std::size_t{16} << 20;
    // What a kept line and a part cost beyond their bytes: each line may
    // become a std::string of its own (in the parsed body lines and again in
    // the pass's body texts), each part a MessagePart and its header fields.
    static constexpr std::size_t kLineCost = 64;
    static constexpr std::size_t kPartCost = 256;

    explicit MessagePruner(std::size_t budget = kDefaultBudget);

    void Feed(std::string_view text);
    // The kept text, for ParseMessage. The pruner is spent after it.
    [[nodiscard]] std::string Finish();
    // Whether the budget ran out and the rest was dropped.
    [[nodiscard]] bool Cut() const { return exhausted_; }

private:
    enum class Region {
        kHeader,  // header fields of the message or of a part: kept
        kKeep,    // a body that is kept
        kDrop,    // a body that is not
    };
    // An open multipart and, for the line being read, whether that line may
    // still be one of its delimiters.
    struct Level {
        std::string boundary;
        bool alive = false;
        bool dash = false;  // a '-' right after the boundary: maybe a close
    };

    void StartLine();
    void Take(std::string_view bytes);
    void TakeCandidateByte(char c);
    void EndLine(bool lf);  // lf: ended by LF, not by the end of the message
    void EndHeader();
    void Delimiter(std::size_t level, bool close);
    void Keep(std::string_view bytes);
    void Charge(std::size_t cost);
    [[nodiscard]] Region OutsideParts() const;
    void OpenLevelsChanged();

    std::size_t budget_;
    std::size_t spent_ = 0;
    bool exhausted_ = false;
    std::string kept_;
    std::vector<Level> levels_;
    std::size_t longestBoundary_ = 0;
    Region region_ = Region::kHeader;
    std::size_t headerStart_ = 0;  // where the current header begins in kept_
    // A part that ParseMessage turns into a MessagePart has begun: from now
    // on the message has parts, its body is never read as lines, and text
    // outside every part (preambles, epilogues) need not be kept.
    bool haveLeaf_ = false;

    // The line being read.
    bool inLine_ = false;
    bool candidate_ = false;      // may still be a delimiter of an open multipart
    std::size_t alive_ = 0;       // open multiparts it may still delimit
    std::size_t lineLength_ = 0;  // bytes so far, its LF included
    char firstByte_ = 0;
    std::size_t lineStart_ = 0;  // where it begins in kept_
};

}  // namespace mail
