/*
 * Builds the Japanese UTF-8 texts of the mail layer's errors. HidingSecrets scopes form a
 * per-thread stack through innermost and outer_. Their walks that stack to hide every scope's
 * secrets in a server's bytes, then Utf8Text keeps valid UTF-8 as it is or converts the bytes from
 * CP932. The remaining functions join these pieces with fixed labels, the gap, step names,
 * certificate problems and time limits.
 */
#include "mail/ReasonText.h"

#include "jtext/charset.h"
#include "mail/Secrets.h"

namespace mail::reason {
namespace {

// The innermost scope of this thread; each holds the one around it.
thread_local const HidingSecrets* innermost = nullptr;

}  // namespace

// Pushes this scope: it remembers the previous innermost and takes its place. Scopes must end in
// reverse order, as stack objects do, or the destructor restores the wrong scope.
HidingSecrets::HidingSecrets(const Secrets& secrets) : secrets_(secrets), outer_(innermost) {
    innermost = this;
}

HidingSecrets::~HidingSecrets() {
    innermost = outer_;
}

std::string Their(std::string_view bytes) {
    std::string text(bytes);
    // Hides from the innermost scope outward, on the raw bytes, before any charset reading.
    for (const HidingSecrets* scope = innermost; scope != nullptr; scope = scope->outer_) {
        text = scope->secrets_.Hide(std::move(text));
    }
    return Utf8Text(text);
}

// Decodes each sequence strictly: lead bytes C2-DF, E0-EF and F0-F4 set the length and payload
// bits, while C0, C1, continuation bytes and F5 and above are refused as leads.
bool IsUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        unsigned int code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is not UTF-8.
        if (i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Six payload bits per continuation byte: E3 81 82 gives 3<<12 | 1<<6 | 2 = 0x3042.
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and what lies beyond Unicode are no UTF-8.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
            (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string Utf8Text(std::string_view bytes) {
    if (IsUtf8(bytes)) {
        return std::string(bytes);
    }
    // Bytes that are not valid UTF-8 are read as CP932, with U+FFFD for whatever does not convert.
    return jtext::ConvertCharset(bytes, "CP932", "UTF-8", "\uFFFD");
}

std::string ServerReply(std::string_view reply) {
    return "サーバーの応答:" + Their(reply);
}

std::string Detail(std::string_view systemText) {
    return "詳細:" + Utf8Text(systemText);
}

std::string StepFailed(std::string_view protocol, std::string_view step) {
    std::string text(protocol);
    text.append(" ").append(step).append("に失敗しました");
    return text;
}

std::string Then(std::string_view sentence, std::string_view more) {
    std::string text(sentence);
    text.append(kGap).append(more);
    return text;
}

std::string ProblemText(CertificateProblem problem) {
    switch (problem) {
        case CertificateProblem::UnknownIssuer:
            return "発行者を信頼できません";
        case CertificateProblem::SelfSigned:
            return "自己署名の証明書です";
        case CertificateProblem::HostMismatch:
            return "サーバー名と一致しません";
        case CertificateProblem::Expired:
            return "有効期限が切れています";
        case CertificateProblem::NotYetValid:
            return "まだ有効になっていません";
        case CertificateProblem::FingerprintMismatch:
            return "以前に信頼した証明書から変わっています";
        // Other falls through to the general text returned after the switch.
        case CertificateProblem::Other:
            break;
    }
    return "検証できません";
}

// Whole seconds are shown in seconds and anything else in milliseconds: 30000 gives "30秒", 1500
// gives "1500ミリ秒".
std::string Duration(int ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + "秒" : std::to_string(ms) + "ミリ秒";
}

}  // namespace mail::reason
