#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// The header fields and the body of a message or of one MIME part. Views
// point into the text given to SplitEntity.
struct MimeEntity {
    struct Field {
        std::string name;   // lower case
        std::string value;  // unfolded
    };
    std::vector<Field> fields;
    std::string_view body;

    // The first field of that (lower-case) name; "" when absent.
    [[nodiscard]] const std::string& Value(std::string_view lowerName) const;
};

// Header fields up to the first empty line, the rest is the body. Folded
// lines are joined with one space after trimming each piece; a line without
// a colon is skipped.
[[nodiscard]] MimeEntity SplitEntity(std::string_view raw);

// A Content-Type or Content-Disposition value: the lower-case first token
// and the parameters (names lower case, values unquoted).
struct HeaderParameters {
    std::string token;
    std::map<std::string, std::string> parameters;
    [[nodiscard]] bool Has(const std::string& name) const { return parameters.contains(name); }
    [[nodiscard]] std::string Get(const std::string& name) const;
};
[[nodiscard]] HeaderParameters ParseParameters(std::string_view value);

// How the message parser reads the MIME structure; the retrieval filter
// follows the same rules, so both must take them from here.

// Deeper multiparts are taken as one opaque part: a hostile message of
// thousands of nested parts must not exhaust the stack.
inline constexpr int kMaxMimeDepth = 32;

// Whether `entity`, sitting `depth` multiparts deep (0: the message itself),
// is split at its boundary rather than taken as one part.
[[nodiscard]] bool SplitsAtBoundary(const MimeEntity& entity, int depth);
// Whether the body of a message that is not split is one transfer-encoded
// part (base64, quoted-printable) rather than plain lines.
[[nodiscard]] bool IsEncodedBody(const MimeEntity& entity);
// Whether a part counts as text: not an attachment and no name parameter.
[[nodiscard]] bool IsTextPart(const MimeEntity& entity);

// The text split into lines at LF, each without its CR LF or LF; a line end
// at the very end adds no further line.
[[nodiscard]] std::vector<std::string> SplitLines(std::string_view text);

}  // namespace mail
