/*
 * Picks a conversion from the detected encoding and the target. JIS input converts the same way
 * whether it was announced by ESC $ B or ESC $ @. Undecided, binary and already-matching input,
 * and any unsupported target, come back as an unchanged copy.
 */
#include "jtext/jconvert.h"

namespace jtext {

std::string ConvertJCode(std::string_view text, int target) {
    const JCode code = DetectJCode(text);
    // An EUC-JP-or-Shift_JIS guess names no single source encoding, so no conversion can be chosen
    // for it.
    const bool undecided = code == kJCodeUnknown || code == kJCodeBinary || code == kJCodeEucOrSjis;
    // Comparing a JCode with the int target works only because the enum's numeric values are the
    // target codes.
    if (undecided || code == target) {
        return std::string(text);
    }
    const bool fromJis = code == kJCodeJis || code == kJCodeJis78;
    switch (target) {
        case kJCodeJis:
            // ESC $ @ text stays as it is rather than being re-announced.
            if (code == kJCodeEuc) {
                return EucToJis(text);
            }
            if (code == kJCodeSjis) {
                return SjisToJis(text);
            }
            break;
        case kJCodeEuc:
            if (fromJis) {
                return JisToEuc(text);
            }
            if (code == kJCodeSjis) {
                return SjisToEuc(text);
            }
            break;
        case kJCodeSjis:
            if (fromJis) {
                return JisToSjis(text);
            }
            if (code == kJCodeEuc) {
                return EucToSjis(text);
            }
            break;
        default:
            break;
    }
    return std::string(text);
}

}  // namespace jtext
