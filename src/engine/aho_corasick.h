#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

// Tells whether a text contains any of a fixed set of byte strings, in one pass over the
// text whatever the number of patterns (Aho-Corasick). Bytes compare exactly: letter case is
// significant and there is no code-page conversion. An empty pattern occurs nowhere, so a
// set of empty patterns matches nothing.
//
// Transitions are kept sparse (sorted per state) except at the root, which has a full
// 256-way table because every mismatch returns there; memory grows with the total length
// of the patterns, not with the alphabet. Immutable after construction; ContainsAny may be
// called from several threads at once.
class AhoCorasickMatcher {
public:
    explicit AhoCorasickMatcher(const std::vector<std::string>& patterns);

    // True when no pattern can ever match (no patterns, or only empty ones).
    bool Empty() const { return empty_; }
    bool ContainsAny(std::string_view text) const;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    std::uint32_t Next(std::uint32_t state, unsigned char byte) const;

    // State s has the edges edge_bytes_[first_edge_[s] .. first_edge_[s + 1]), ascending by
    // byte, leading to edge_targets_ at the same index. State 0 is the root.
    std::vector<std::uint32_t> first_edge_;
    std::vector<unsigned char> edge_bytes_;
    std::vector<std::uint32_t> edge_targets_;
    std::vector<std::uint32_t> fail_;
    // True when a pattern ends here or at any state on the failure chain.
    std::vector<std::uint8_t> accepts_;
    std::uint32_t root_next_[256];  // 0 (the root) where the root has no edge
    bool empty_ = true;
};

}  // namespace quarnel
