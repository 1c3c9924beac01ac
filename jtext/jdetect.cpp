#include <algorithm>
#include <cstddef>

#include "jtext/jconvert.h"

namespace jtext {
namespace {

constexpr unsigned char kEsc = 0x1B;

// Only this many bytes from the start are searched for control bytes before
// the main scan; binary data shows itself early.
constexpr std::size_t kPreScanLimit = 512;

bool IsBinaryByte(unsigned char b) {
    return b <= 0x07 || b == 0xFF;
}

bool InRange(unsigned char b, unsigned char low, unsigned char high) {
    return b >= low && b <= high;
}

// One step of the main scan: what the bytes at `pos` say, and where the scan
// goes on.
struct ScanStep {
    JCode result;
    std::size_t next;
};

// Half-width katakana in Shift_JIS and EUC-JP lead bytes share 0xA1-0xDF;
// when the byte after such a byte is 0xE0-0xEF, the bytes that follow, up to
// the next byte below 0x40, decide.
ScanStep RunTest(const unsigned char* p, std::size_t n, std::size_t start) {
    std::size_t i = start;
    for (; i < n && p[i] >= 0x40; ++i) {
        const unsigned char b = p[i];
        if (InRange(b, 0x81, 0x8D) || InRange(b, 0x8F, 0x9C)) {
            return {kJCodeSjis, i + 1};
        }
        if (b == 0xFD || b == 0xFE) {
            return {kJCodeEuc, i + 1};
        }
    }
    return {kJCodeEucOrSjis, i + 1};
}

ScanStep AfterHalfKanaRange(const unsigned char* p, std::size_t n, std::size_t pos, JCode current) {
    const unsigned char b2 = p[pos + 1];
    if (InRange(b2, 0xF0, 0xFE)) {
        return {kJCodeEuc, pos + 2};
    }
    if (InRange(b2, 0xA1, 0xDF)) {
        return {kJCodeEucOrSjis, pos + 2};
    }
    if (InRange(b2, 0xE0, 0xEF)) {
        return RunTest(p, n, pos + 1);
    }
    if (b2 <= 0x9F) {
        return {kJCodeSjis, pos + 2};
    }
    return {current, pos + 2};  // 0xA0 or 0xFF
}

// `pos` is before the last byte, so p[pos + 1] exists.
ScanStep Step(const unsigned char* p, std::size_t n, std::size_t pos, JCode current) {
    const unsigned char b1 = p[pos];
    const unsigned char b2 = p[pos + 1];
    if (b1 == kEsc) {
        if (b2 != '$') {
            return {current, pos + 2};
        }
        const int b3 = pos + 2 < n ? p[pos + 2] : -1;
        const JCode code = b3 == 'B' ? kJCodeJis : b3 == '@' ? kJCodeJis78 : current;
        return {code, pos + 3};
    }
    if (IsBinaryByte(b1)) {
        return {kJCodeBinary, pos + 1};
    }
    if (b1 <= 0x7F || b1 == 0x80 || b1 == 0xA0) {
        return {current, pos + 1};
    }
    if (b1 == 0x8E) {
        if (InRange(b2, 0x40, 0x7E) || InRange(b2, 0x80, 0xA0) || InRange(b2, 0xE0, 0xFC)) {
            return {kJCodeSjis, pos + 2};
        }
        return {InRange(b2, 0xA1, 0xDF) ? kJCodeEucOrSjis : current, pos + 2};
    }
    if (b1 <= 0x9F) {
        return {kJCodeSjis, pos + 1};
    }
    if (b1 <= 0xDF) {
        return AfterHalfKanaRange(p, n, pos, current);
    }
    if (b1 <= 0xEF) {
        if (InRange(b2, 0x40, 0x7E) || InRange(b2, 0x80, 0xA0)) {
            return {kJCodeSjis, pos + 2};
        }
        if (b2 == 0xFD || b2 == 0xFE) {
            return {kJCodeEuc, pos + 2};
        }
        return {InRange(b2, 0xA1, 0xFC) ? kJCodeEucOrSjis : current, pos + 2};
    }
    return {kJCodeEuc, pos + 1};  // 0xF0-0xFE
}

}  // namespace

JCode DetectJCode(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (n < 2) {
        return kJCodeUnknown;  // the last byte is never looked at on its own
    }
    const std::size_t preScanEnd = std::min(kPreScanLimit, n - 1);
    if (std::any_of(p, p + preScanEnd, IsBinaryByte)) {
        return kJCodeBinary;
    }
    JCode result = kJCodeUnknown;
    std::size_t pos = 0;
    while ((result == kJCodeUnknown || result == kJCodeEucOrSjis) && pos < n - 1) {
        const ScanStep step = Step(p, n, pos, result);
        result = step.result;
        pos = step.next;
    }
    return result;
}

}  // namespace jtext
