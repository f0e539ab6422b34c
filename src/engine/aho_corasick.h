#pragma once

#include <cstddef>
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
// The automaton is a full transition table over byte classes (every byte that occurs in a
// pattern is a class of its own, all other bytes share one), so each text byte costs one
// table look-up; states are numbered breadth first, so the busy states near the root share
// cache lines. When the table would exceed max_dense_entries cells it keeps sparse edges
// with failure links instead: slower, but memory grows only with the total pattern length.
// Immutable after construction; ContainsAny may be called from several threads at once.
class AhoCorasickMatcher {
public:
    // 16 M cells, 64 MB: about 200,000 states over 80 byte classes.
    static constexpr std::size_t kDefaultMaxDenseEntries = std::size_t{1} << 24;

    explicit AhoCorasickMatcher(const std::vector<std::string>& patterns,
                                std::size_t max_dense_entries = kDefaultMaxDenseEntries);

    // True when no pattern can ever match (no patterns, or only empty ones).
    bool Empty() const { return empty_; }
    bool ContainsAny(std::string_view text) const;
    // results[i] = ContainsAny(texts[i]) for i < count, as 1 or 0. Faster than one call per
    // text: it walks several texts side by side, so their table look-ups overlap in memory.
    void ContainsAnyEach(const std::string_view* texts, std::size_t count, char* results) const;
    // Which pattern text contains: the index (in the patterns given) of the one whose first
    // occurrence ends earliest, the longest of those ending at one byte, the lowest index of
    // equal ones; kNoMatch when there is none. For naming the rule that matched, not for
    // bulk tests (ContainsAnyEach is faster).
    static constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);
    std::size_t FirstMatch(std::string_view text) const;
    bool Dense() const { return !dense_.empty(); }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // Set in a dense cell whose target state accepts.
    static constexpr std::uint32_t kAcceptBit = 0x80000000u;

    std::uint32_t Next(std::uint32_t state, unsigned char byte) const;
    // The sparse form's next state, failure links followed (the root never fails).
    std::uint32_t SparseStep(std::uint32_t state, unsigned char byte) const;
    bool ContainsAnyDense(std::string_view text) const;
    bool ContainsAnySparse(std::string_view text) const;

    // Sparse form: state s has the edges edge_bytes_[first_edge_[s] .. first_edge_[s + 1]),
    // ascending by byte, leading to edge_targets_ at the same index. State 0 is the root.
    std::vector<std::uint32_t> first_edge_;
    std::vector<unsigned char> edge_bytes_;
    std::vector<std::uint32_t> edge_targets_;
    std::vector<std::uint32_t> fail_;
    // True when a pattern ends here or at any state on the failure chain.
    std::vector<std::uint8_t> accepts_;
    // The pattern that ends here, else the one of the failure chain's first accepting state;
    // kNone where none does. Kept in both forms.
    std::vector<std::uint32_t> match_;
    std::uint32_t root_next_[256];  // 0 (the root) where the root has no edge

    // Dense form: dense_[state * class_count_ + byte_class_[byte]], with kAcceptBit.
    std::vector<std::uint32_t> dense_;
    std::uint8_t byte_class_[256];
    std::size_t class_count_ = 0;

    bool empty_ = true;
};

}  // namespace quarnel
