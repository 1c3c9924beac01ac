/*
 * Keeps the set of examined ids together with the basis they belong to and a changed flag, and
 * converts both to and from the file text. The basis is a 64-bit FNV-1a fingerprint of the mailbox
 * and every cell, written as 16 hex digits. Rebase, Add, KeepOnly and Clear set the flag only when
 * they alter the basis or the ids, so an unchanged file need not be written.
 */
#include "core/watch/ExaminedMessages.h"

#include <algorithm>
#include <cstdint>

#include "core/files/LineFile.h"

namespace {

constexpr std::string_view kBasisPrefix = "basis ";

// FNV-1a, 64 bits: the fingerprint only has to change when its input does;
// a collision would merely keep ids that a new basis should have dropped.
void Mix(std::uint64_t& hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    // A separator that no cell holds, so that ("ab", "c") and ("a", "bc")
    // differ.
    hash ^= 0x100;
    hash *= 0x100000001b3ULL;
}

// The result is always 16 lower-case digits, most significant first and padded with zeros: 0x1f
// gives "000000000000001f".
std::string Hex(std::uint64_t value) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    }
    return text;
}

}  // namespace

bool IsUniqueId(std::string_view id) {
    return !id.empty() && id.size() <= 70 &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

std::string ExaminationBasis(std::string_view mailbox, const std::vector<std::string>& cells) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    Mix(hash, mailbox);
    for (const auto& cell : cells) {
        Mix(hash, cell);
    }
    return Hex(hash);
}

void ExaminedMessages::Rebase(std::string basis) {
    // Rebasing to the same basis keeps the ids and leaves the flag as it was.
    if (basis != basis_) {
        basis_ = std::move(basis);
        ids_.clear();
        changed_ = true;
    }
}

bool ExaminedMessages::Contains(std::string_view id) const {
    return ids_.contains(id);
}

void ExaminedMessages::Add(std::string id) {
    // An id that is not a valid unique id, or is already present, is ignored without marking a
    // change.
    if (IsUniqueId(id) && ids_.insert(std::move(id)).second) {
        changed_ = true;
    }
}

void ExaminedMessages::KeepOnly(const std::vector<std::string_view>& listed) {
    const std::unordered_set<std::string_view> still(listed.begin(), listed.end());
    const std::size_t before = ids_.size();
    std::erase_if(ids_, [&](const std::string& id) { return !still.contains(id); });
    changed_ = changed_ || ids_.size() != before;
}

void ExaminedMessages::Clear() {
    if (!ids_.empty() || !basis_.empty()) {
        changed_ = true;
    }
    ids_.clear();
    basis_.clear();
}

std::string ExaminedMessages::FileText() const {
    std::vector<std::string_view> lines;
    lines.reserve(ids_.size() + 1);
    const std::string basisLine = std::string(kBasisPrefix) + basis_;
    lines.push_back(basisLine);
    lines.insert(lines.end(), ids_.begin(), ids_.end());
    // Only the ids are sorted, and the basis line stays first. The views point into basisLine and
    // ids_, both of which outlive the join.
    std::sort(lines.begin() + 1, lines.end());
    return core::JoinLines(lines);
}

ExaminedMessages ExaminedMessages::FromFileText(std::string_view text) {
    ExaminedMessages memory;
    const std::vector<std::string> lines = core::SplitWholeLines(text);
    if (lines.empty() || !lines.front().starts_with(kBasisPrefix)) {
        return memory;
    }
    memory.basis_ = lines.front().substr(kBasisPrefix.size());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!IsUniqueId(lines[i])) {
            // One bad line discards the basis too, not just that line.
            return ExaminedMessages{};
        }
        memory.ids_.insert(lines[i]);
    }
    return memory;
}
