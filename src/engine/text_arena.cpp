#include "engine/text_arena.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <utility>

#include "engine/large_memory.h"

namespace quarnel {

namespace {

// Blocks start small (a list of a few texts stays small) and double up to one large block
// of 2 MiB (a whole huge page), so the unused tail of the last block stays below a few
// percent of a large list.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = kLargeBlock;

}  // namespace

TextArena::TextArena(TextArena&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      next_(std::exchange(other.next_, nullptr)),
      left_(std::exchange(other.left_, 0)),
      block_bytes_(std::exchange(other.block_bytes_, 0)),
      allocated_(std::exchange(other.allocated_, 0)) {
    other.blocks_.clear();
}

TextArena& TextArena::operator=(TextArena&& other) noexcept {
    if (this != &other) {
        Clear();
        blocks_ = std::move(other.blocks_);
        other.blocks_.clear();
        next_ = std::exchange(other.next_, nullptr);
        left_ = std::exchange(other.left_, 0);
        block_bytes_ = std::exchange(other.block_bytes_, 0);
        allocated_ = std::exchange(other.allocated_, 0);
    }
    return *this;
}

TextArena::~TextArena() { Clear(); }

void TextArena::Release(const Block& block) {
    if (block.bytes >= kKeptFrom) {
        FreeBlock(block.memory, block.bytes);
    } else {
        delete[] block.memory;
    }
}

void TextArena::Clear() {
    for (const Block& block : blocks_) Release(block);
    blocks_.clear();
    next_ = nullptr;
    left_ = 0;
    block_bytes_ = 0;
    allocated_ = 0;
}

unsigned char* TextArena::Allocate(std::size_t n) {
    if (n > left_) {
        block_bytes_ = std::clamp(block_bytes_ * 2, kFirstBlock, kLargestBlock);
        const std::size_t size = std::max(n, block_bytes_);
        // Not value-initialised: untouched pages of a block cost no memory.
        unsigned char* block = nullptr;
        if (size >= kKeptFrom) {
            block = static_cast<unsigned char*>(AllocateBlock(size));
            if (block == nullptr) throw std::bad_alloc();
        } else {
            block = new unsigned char[size];
        }
        try {
            blocks_.push_back({block, size});
        } catch (...) {
            Release({block, size});
            throw;
        }
        allocated_ += size;
        if (size > block_bytes_) return block;  // a text of its own; the last block goes on
        next_ = block;
        left_ = size;
    }
    unsigned char* at = next_;
    next_ += n;
    left_ -= n;
    return at;
}

TextArena::Text TextArena::Store(std::string_view text) {
    const bool is_long = text.size() >= kLongLength;
    const std::size_t header = is_long ? 5 : 1;
    unsigned char* at = Allocate(header + text.size());
    if (is_long) {
        at[0] = kLongLength;
        const auto length = static_cast<std::uint32_t>(text.size());
        std::memcpy(at + 1, &length, sizeof length);
    } else {
        at[0] = static_cast<unsigned char>(text.size());
    }
    if (!text.empty()) std::memcpy(at + header, text.data(), text.size());
    return at;
}

void TextArena::Overwrite(Text text, std::string_view same_length) {
    const std::string_view old = View(text);
    assert(old.size() == same_length.size());
    // The block was allocated writable; Text only keeps readers from changing it.
    std::memcpy(const_cast<char*>(old.data()), same_length.data(),
                std::min(old.size(), same_length.size()));
}

void TextArena::Absorb(TextArena&& other) {
    if (&other == this) return;
    blocks_.insert(blocks_.end(), other.blocks_.begin(), other.blocks_.end());
    allocated_ += other.allocated_;
    // The other arena's free room is given up; ours stays where new texts go.
    other.blocks_.clear();
    other.Clear();
}

}  // namespace quarnel
