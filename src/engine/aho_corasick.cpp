#include "engine/aho_corasick.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace quarnel {

namespace {

struct TrieNode {
    std::vector<std::pair<unsigned char, std::uint32_t>> children;  // unsorted while building
    bool terminal = false;
};

}  // namespace

AhoCorasickMatcher::AhoCorasickMatcher(const std::vector<std::string>& patterns) {
    std::vector<TrieNode> trie(1);
    for (const std::string& pattern : patterns) {
        if (pattern.empty()) continue;  // occurs nowhere
        std::uint32_t node = 0;
        for (char ch : pattern) {
            const auto byte = static_cast<unsigned char>(ch);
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
        trie[node].terminal = true;
        empty_ = false;
    }

    const std::size_t count = trie.size();
    first_edge_.assign(count + 1, 0);
    fail_.assign(count, 0);
    accepts_.assign(count, 0);
    std::fill(std::begin(root_next_), std::end(root_next_), 0u);
    for (std::size_t s = 0; s < count; ++s) {
        auto& children = trie[s].children;
        std::sort(children.begin(), children.end());
        first_edge_[s] = static_cast<std::uint32_t>(edge_bytes_.size());
        for (const auto& [byte, target] : children) {
            edge_bytes_.push_back(byte);
            edge_targets_.push_back(target);
            if (s == 0) root_next_[byte] = target;
        }
        accepts_[s] = trie[s].terminal ? 1 : 0;
    }
    first_edge_[count] = static_cast<std::uint32_t>(edge_bytes_.size());
    trie.clear();

    // Breadth first, so every failure target (a shorter suffix) is finished before it is
    // used.
    std::vector<std::uint32_t> queue;
    queue.reserve(count);
    for (std::uint32_t e = first_edge_[0]; e < first_edge_[1]; ++e) {
        queue.push_back(edge_targets_[e]);  // depth 1: fail to the root
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t u = queue[head];
        for (std::uint32_t e = first_edge_[u]; e < first_edge_[u + 1]; ++e) {
            const unsigned char byte = edge_bytes_[e];
            const std::uint32_t v = edge_targets_[e];
            std::uint32_t f = fail_[u];
            std::uint32_t target = kNone;
            while (true) {
                target = Next(f, byte);
                if (target != kNone || f == 0) break;
                f = fail_[f];
            }
            fail_[v] = target == kNone ? 0 : target;
            if (accepts_[fail_[v]] != 0) accepts_[v] = 1;
            queue.push_back(v);
        }
    }
}

std::uint32_t AhoCorasickMatcher::Next(std::uint32_t state, unsigned char byte) const {
    if (state == 0) return root_next_[byte];  // the root never fails: no edge means stay
    const auto begin = edge_bytes_.begin() + first_edge_[state];
    const auto end = edge_bytes_.begin() + first_edge_[state + 1];
    const auto it = std::lower_bound(begin, end, byte);
    if (it == end || *it != byte) return kNone;
    return edge_targets_[static_cast<std::size_t>(it - edge_bytes_.begin())];
}

bool AhoCorasickMatcher::ContainsAny(std::string_view text) const {
    if (empty_) return false;
    std::uint32_t state = 0;
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        while (true) {
            const std::uint32_t next = Next(state, byte);
            if (next != kNone) {
                state = next;
                break;
            }
            state = fail_[state];
        }
        if (accepts_[state] != 0) return true;
    }
    return false;
}

}  // namespace quarnel
