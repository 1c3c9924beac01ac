#include "charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace jtext {
namespace {

// Owns one iconv descriptor.
class Iconv {
public:
    Iconv(const std::string& from, const std::string& to)
        : cd_(iconv_open(to.c_str(), from.c_str())) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw UnknownCharset(from + " -> " + to);
        }
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts as much as it can; returns false at an input sequence it cannot
    // convert (invalid, or not representable in the target), leaving `in` there.
    bool Convert(const char*& in, std::size_t& inLeft, std::string& out) {
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            std::size_t rc = iconv(cd_, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (rc != static_cast<std::size_t>(-1)) {
                continue;
            }
            if (errno == E2BIG) {
                continue;
            }
            return false;  // EILSEQ or EINVAL (truncated sequence at the end)
        }
        Flush(out);
        return true;
    }

    void Flush(std::string& out) {
        char buffer[64];
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    }

private:
    iconv_t cd_;
};

constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;

// Decodes to UTF-32 code points; each undecodable input byte becomes kInvalid.
std::vector<std::uint32_t> Decode(std::string_view text, const std::string& from) {
    Iconv toUcs4(from, "UCS-4LE");
    std::vector<std::uint32_t> points;
    const char* in = text.data();
    std::size_t left = text.size();
    std::string raw;
    while (left > 0) {
        if (!toUcs4.Convert(in, left, raw)) {
            toUcs4.Flush(raw);
            raw.append("\xFF\xFF\xFF\xFF", 4);
            ++in;
            --left;
        }
    }
    points.resize(raw.size() / 4);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(raw.data() + 4 * i);
        points[i] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    return points;
}

// Encodes code points to `to`; each one that `to` cannot hold, and each
// undecodable input byte, becomes `replacement`.
void Encode(const std::vector<std::uint32_t>& points, const std::string& to,
            std::string_view replacement, std::string& out) {
    Iconv fromUcs4("UCS-4LE", to);
    std::size_t start = 0;
    auto flushRun = [&](std::size_t end) {
        const char* in = reinterpret_cast<const char*>(points.data() + start);
        std::size_t left = (end - start) * 4;
        while (left > 0) {
            if (!fromUcs4.Convert(in, left, out)) {
                out.append(replacement);
                in += 4;
                left -= 4;
            }
        }
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i] == kInvalid) {
            flushRun(i);
            out.append(replacement);
            start = i + 1;
        }
    }
    flushRun(points.size());
}

// One direct run from `from` to `to`; false at the first byte or character
// that does not convert. Almost all real text is clean, and this is several
// times faster than going through code points.
bool ConvertDirectly(std::string_view text, const std::string& from, const std::string& to,
                     std::string& out) {
    Iconv direct(from, to);
    const char* in = text.data();
    std::size_t left = text.size();
    return direct.Convert(in, left, out);
}

}  // namespace

bool IsKnownCharset(const std::string& name) {
    iconv_t cd = iconv_open("CP932", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    iconv_close(cd);
    return true;
}

std::string ConvertCharset(std::string_view text, const std::string& from, const std::string& to,
                           std::string_view replacement) {
    std::string out;
    out.reserve(text.size() + text.size() / 2 + 16);
    if (ConvertDirectly(text, from, to, out)) {
        return out;
    }
    out.clear();
    Encode(Decode(text, from), to, replacement, out);
    return out;
}

std::optional<std::string> ConvertCharsetStrict(std::string_view text, const std::string& from,
                                                const std::string& to) {
    std::string out;
    out.reserve(text.size() + text.size() / 2 + 16);
    if (ConvertDirectly(text, from, to, out)) {
        return out;
    }
    return std::nullopt;
}

}  // namespace jtext
