/*
 * Builds a byte-pattern matcher and answers queries with it. The constructor puts the patterns
 * into a temporary trie, renumbers its states breadth first and flattens the edges into sorted
 * arrays. It then computes failure links over those arrays, which Next and SparseStep read. If the
 * table fits, it expands everything into a dense table indexed by byte class and frees the sparse
 * arrays; only match_ and root_next_ survive. Each query picks its path by whether dense_ is
 * empty.
 */
#include "engine/aho_corasick.h"

#include <algorithm>
#include <utility>

namespace quarnel {

namespace {

// A state of the temporary trie; it is discarded once the flat arrays exist.
struct TrieNode {
    std::vector<std::pair<unsigned char, std::uint32_t>> children;  // unsorted while building
    bool terminal = false;
    std::uint32_t pattern = 0;  // the lowest index of the patterns that end here
};

}  // namespace

AhoCorasickMatcher::AhoCorasickMatcher(const std::vector<std::string>& patterns,
                                       std::size_t max_dense_entries) {
    std::vector<TrieNode> trie(1);
    // Records which bytes appear in any pattern, so that only those get byte classes of their own.
    bool byte_used[256] = {};
    for (std::size_t index = 0; index < patterns.size(); ++index) {
        const std::string& pattern = patterns[index];
        if (pattern.empty()) continue;  // occurs nowhere
        std::uint32_t node = 0;
        for (char ch : pattern) {
            const auto byte = static_cast<unsigned char>(ch);
            byte_used[byte] = true;
            std::uint32_t next = kNone;
            for (const auto& [edge, target] : trie[node].children) {
                if (edge == byte) {
                    next = target;
                    break;
                }
            }
            if (next == kNone) {
                next = static_cast<std::uint32_t>(trie.size());
                trie[node].children.emplace_back(byte, next);
                trie.emplace_back();
            }
            node = next;
        }
        // Duplicate patterns share a node, and the first index seen (the lowest) is kept. For
        // example, {"ab", "x", "ab"} stores 0 at the "ab" node.
        if (!trie[node].terminal) trie[node].pattern = static_cast<std::uint32_t>(index);
        trie[node].terminal = true;
        empty_ = false;
    }

    // Number the states breadth first.
    const std::size_t count = trie.size();
    std::vector<std::uint32_t> order;  // order[new id] = trie index
    order.reserve(count);
    order.push_back(0);
    // order grows while it is being read, which makes this loop a queue-based breadth-first walk.
    for (std::size_t head = 0; head < order.size(); ++head) {
        auto& children = trie[order[head]].children;
        // Sorting each node's children by byte gives the ascending edge order that Next's
        // lower_bound relies on. A node's edges have distinct bytes, so the targets never decide
        // the order.
        std::sort(children.begin(), children.end());
        for (const auto& child : children) order.push_back(child.second);
    }
    std::vector<std::uint32_t> new_id(count);
    for (std::size_t i = 0; i < count; ++i) new_id[order[i]] = static_cast<std::uint32_t>(i);

    // first_edge_ has count + 1 entries, so state s's edges always end at first_edge_[s + 1],
    // including for the last state.
    first_edge_.assign(count + 1, 0);
    fail_.assign(count, 0);
    accepts_.assign(count, 0);
    match_.assign(count, kNone);
    std::fill(std::begin(root_next_), std::end(root_next_), 0u);
    for (std::size_t s = 0; s < count; ++s) {
        const TrieNode& node = trie[order[s]];
        first_edge_[s] = static_cast<std::uint32_t>(edge_bytes_.size());
        for (const auto& [byte, target] : node.children) {
            edge_bytes_.push_back(byte);
            edge_targets_.push_back(new_id[target]);
            if (s == 0) root_next_[byte] = new_id[target];
        }
        accepts_[s] = node.terminal ? 1 : 0;
        if (node.terminal) match_[s] = node.pattern;
    }
    first_edge_[count] = static_cast<std::uint32_t>(edge_bytes_.size());
    trie.clear();
    trie.shrink_to_fit();

    // In breadth-first order every failure target (a shorter suffix) is done before use.
    for (std::uint32_t u = 0; u < count; ++u) {
        // Worked example for the patterns {"ab", "b"}: the states are root 0, "a" 1, "b" 2 and
        // "ab" 3. For the edge 1 -b-> 3, f = fail_[1] = 0 and Next(0, 'b') = 2, so fail_[3] = 2.
        // The "ab" state then also accepts through that link.
        for (std::uint32_t e = first_edge_[u]; e < first_edge_[u + 1]; ++e) {
            const std::uint32_t v = edge_targets_[e];
            if (u == 0) continue;  // depth 1 fails to the root
            const unsigned char byte = edge_bytes_[e];
            std::uint32_t f = fail_[u];
            std::uint32_t target = kNone;
            while (true) {
                target = Next(f, byte);
                // Next at the root never returns kNone, so this loop always ends at the root at
                // the latest.
                if (target != kNone || f == 0) break;
                f = fail_[f];
            }
            fail_[v] = target == kNone ? 0 : target;
            if (accepts_[fail_[v]] != 0) accepts_[v] = 1;
            // The state keeps its own pattern when it has one, because it is longer than any on
            // the failure chain. For example, match_[3] stays 0 ("ab") rather than 1 ("b").
            if (match_[v] == kNone) match_[v] = match_[fail_[v]];
        }
    }

    std::fill(std::begin(byte_class_), std::end(byte_class_), std::uint8_t{0});
    class_count_ = 1;  // class 0: every byte that occurs in no pattern
    // Classes are given in ascending byte order. For {"ab", "b"}, 'a' gets class 1 and 'b' gets
    // class 2, so class_count_ is 3.
    for (int byte = 0; byte < 256; ++byte) {
        if (byte_used[byte]) byte_class_[byte] = static_cast<std::uint8_t>(class_count_++);
    }
    // All 256 bytes in patterns would need 257 classes; the sparse form serves that case.
    if (empty_ || class_count_ > 256 || count > max_dense_entries / class_count_) return;

    // A state goes where its failure state goes, except along its own edges. Breadth-first
    // order has the failure state's row ready. Class 0 bytes (in no pattern) lead back to
    // the root from everywhere; the root never accepts.
    dense_.assign(count * class_count_, 0);
    // fail_[s] is shallower than s and therefore numbered lower, so its row is already final when
    // it is copied. The root's row stays 0 except along its own edges, so a byte with no root edge
    // stays at the root.
    for (std::size_t s = 0; s < count; ++s) {
        std::uint32_t* row = &dense_[s * class_count_];
        if (s != 0) {
            const std::uint32_t* fail_row = &dense_[std::size_t{fail_[s]} * class_count_];
            std::copy(fail_row, fail_row + class_count_, row);
        }
        for (std::uint32_t e = first_edge_[s]; e < first_edge_[s + 1]; ++e) {
            const std::uint32_t target = edge_targets_[e];
            // In the {"ab", "b"} example, state 1's row is copied from the root as [0, 1, 2|A],
            // and its own 'b' edge then overwrites class 2 with 3|A.
            row[byte_class_[edge_bytes_[e]]] = target | (accepts_[target] != 0 ? kAcceptBit : 0);
        }
    }
    // From here on the dense paths use only dense_, byte_class_ and match_.
    first_edge_ = {};
    edge_bytes_ = {};
    edge_targets_ = {};
    fail_ = {};
    accepts_ = {};
}

std::uint32_t AhoCorasickMatcher::Next(std::uint32_t state, unsigned char byte) const {
    if (state == 0) return root_next_[byte];  // the root never fails: no edge means stay
    const auto begin = edge_bytes_.begin() + first_edge_[state];
    const auto end = edge_bytes_.begin() + first_edge_[state + 1];
    // The bytes are sorted within [begin, end), so a binary search finds the edge or shows there
    // is none.
    const auto it = std::lower_bound(begin, end, byte);
    if (it == end || *it != byte) return kNone;
    return edge_targets_[static_cast<std::size_t>(it - edge_bytes_.begin())];
}

std::uint32_t AhoCorasickMatcher::SparseStep(std::uint32_t state, unsigned char byte) const {
    // This terminates because every failure chain reaches the root, where Next always returns a
    // state.
    while (true) {
        const std::uint32_t next = Next(state, byte);
        if (next != kNone) return next;
        state = fail_[state];
    }
}

bool AhoCorasickMatcher::ContainsAny(std::string_view text) const {
    if (empty_) return false;
    return dense_.empty() ? ContainsAnySparse(text) : ContainsAnyDense(text);
}

bool AhoCorasickMatcher::ContainsAnyDense(std::string_view text) const {
    const std::uint32_t* table = dense_.data();
    std::size_t state = 0;
    for (char ch : text) {
        const std::uint32_t cell =
            table[state * class_count_ + byte_class_[static_cast<unsigned char>(ch)]];
        if ((cell & kAcceptBit) != 0) return true;
        // The accept bit is clear here, so the cell is a plain state number.
        state = cell;
    }
    return false;
}

void AhoCorasickMatcher::ContainsAnyEach(const std::string_view* texts, std::size_t count,
                                         char* results) const {
    // The interleaving below reads dense_, so the sparse form falls back to one call per text.
    if (empty_ || dense_.empty()) {
        for (std::size_t i = 0; i < count; ++i) results[i] = ContainsAny(texts[i]) ? 1 : 0;
        return;
    }
    // Each step of one text waits for its previous look-up; independent texts do not, so
    // the processor has several look-ups in flight at once.
    constexpr std::size_t kLanes = 16;
    struct Lane {
        const unsigned char* next;
        const unsigned char* end;
        std::size_t state;
        std::size_t index;
    };
    Lane lanes[kLanes];
    std::size_t active = 0;
    std::size_t upcoming = 0;
    // Gives a lane the next unstarted text and its result slot. It returns false once every text
    // has been handed out.
    auto load = [&](Lane& lane) {
        if (upcoming == count) return false;
        const std::string_view text = texts[upcoming];
        lane.next = reinterpret_cast<const unsigned char*>(text.data());
        lane.end = lane.next + text.size();
        lane.state = 0;
        lane.index = upcoming++;
        return true;
    };
    while (active < kLanes && load(lanes[active])) ++active;
    const std::uint32_t* table = dense_.data();
    while (active > 0) {
        // l advances only when the lane at l keeps its text or gets a new one. A lane that ends
        // with no replacement is refilled by the last lane and examined again. An empty text
        // finishes on its first visit with 0.
        for (std::size_t l = 0; l < active;) {
            Lane& lane = lanes[l];
            bool done = false;
            if (lane.next == lane.end) {
                results[lane.index] = 0;
                done = true;
            } else {
                const std::uint32_t cell =
                    table[lane.state * class_count_ + byte_class_[*lane.next++]];
                if ((cell & kAcceptBit) != 0) {
                    results[lane.index] = 1;
                    done = true;
                } else {
                    lane.state = cell;
                }
            }
            if (done && !load(lane)) {
                lane = lanes[--active];  // the last lane takes this place; look at it next
                continue;
            }
            ++l;
        }
    }
}

std::size_t AhoCorasickMatcher::FirstMatch(std::string_view text) const {
    if (empty_) return kNoMatch;
    std::uint32_t state = 0;
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (!dense_.empty()) {
            const std::uint32_t cell =
                dense_[std::size_t{state} * class_count_ + byte_class_[byte]];
            // The accept bit is stripped before indexing match_. This relies on state numbers
            // staying below kAcceptBit.
            state = cell & ~kAcceptBit;
            if ((cell & kAcceptBit) != 0) return match_[state];
            continue;
        }
        // In the sparse form, accepts_ and fail_ are still present, because the dense build
        // returned before freeing them.
        state = SparseStep(state, byte);
        if (accepts_[state] != 0) return match_[state];
    }
    return kNoMatch;
}

bool AhoCorasickMatcher::ContainsAnySparse(std::string_view text) const {
    std::uint32_t state = 0;
    for (char ch : text) {
        state = SparseStep(state, static_cast<unsigned char>(ch));
        if (accepts_[state] != 0) return true;
    }
    return false;
}

}  // namespace quarnel
