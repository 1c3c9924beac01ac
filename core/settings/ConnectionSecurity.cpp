/*
 * Turns a settings text into a mode by comparing it, ignoring ASCII case, with each mode's own
 * SecurityText, so reading and writing use the same strings.
 */
#include "core/settings/ConnectionSecurity.h"

#include <array>

#include "jtext/ascii.h"

std::optional<ConnectionSecurity> ParseSecurity(std::string_view text) {
    constexpr std::array kModes = {ConnectionSecurity::SslTls, ConnectionSecurity::StartTls,
                                   ConnectionSecurity::None};
    const std::string lower = jtext::AsciiLower(text);
    for (const auto mode : kModes) {
        if (lower == jtext::AsciiLower(SecurityText(mode))) {
            return mode;
        }
    }
    return std::nullopt;
}
