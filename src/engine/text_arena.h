#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace quarnel {

// The bytes of many short texts, each stored once and never moved, so that a list of a
// million texts costs their bytes plus one pointer each, and releasing them costs a few
// frees. A stored text is named by a Text: 8 bytes that point at its length and bytes in
// the arena. Texts are not freed one by one; Clear() releases them all.
//
// Not thread-safe: one thread stores at a time. Reading stored texts needs no lock once
// the arena has been handed to another thread with the usual happens-before.
class TextArena {
public:
    // A stored text: its length (one byte below 255, else 255 and four bytes), then its
    // bytes. Valid while the arena that stored it (or the one that absorbed that) lives.
    using Text = const unsigned char*;

    TextArena() = default;
    TextArena(TextArena&& other) noexcept;
    TextArena& operator=(TextArena&& other) noexcept;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;
    ~TextArena();

    Text Store(std::string_view text);
    // Puts other bytes of the same length in the place of a text this arena stored.
    void Overwrite(Text text, std::string_view same_length);

    static std::string_view View(Text text) {
        if (text[0] != kLongLength) {
            return {reinterpret_cast<const char*>(text) + 1, text[0]};
        }
        std::uint32_t length = 0;
        std::memcpy(&length, text + 1, sizeof length);
        return {reinterpret_cast<const char*>(text) + 5, length};
    }

    // Takes over other's blocks: its texts stay valid, now owned by this arena.
    void Absorb(TextArena&& other);
    void Clear();
    // Bytes of the blocks allocated (stored texts, their lengths and unused tails).
    std::size_t BytesAllocated() const { return allocated_; }

private:
    static constexpr unsigned char kLongLength = 255;

    unsigned char* Allocate(std::size_t n);

    struct Block {
        unsigned char* memory;  // owned: operator new[], or a block of large_memory.h
        std::size_t bytes;
    };
    static void Release(const Block& block);

    std::vector<Block> blocks_;
    unsigned char* next_ = nullptr;  // free room of the last block: [next_, next_ + left_)
    std::size_t left_ = 0;
    std::size_t block_bytes_ = 0;  // size of the next block; grows to a limit
    std::size_t allocated_ = 0;
};

}  // namespace quarnel
