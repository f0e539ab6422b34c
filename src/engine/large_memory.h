#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace quarnel {

// Memory for the large blocks of a run's lists and buffers (the texts of a million stored
// origins, their index, a hash table), in whole 2 MiB pages where the system gives them
// (transparent huge pages). A block faulted in 4 KiB at a time costs one trap per page; a
// run over a million origins took some 36,000 of them, and on a virtual machine each can
// cost tens of microseconds. Blocks below kLargeBlock come from the usual heap.
inline constexpr std::size_t kLargeBlock = std::size_t{2} << 20;

// bytes rounded up to whole 2 MiB pages, aligned to them; nullptr when the system gives
// none. Only for bytes >= kLargeBlock. FreeLarge takes the same bytes.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* memory, std::size_t bytes);
// The same rounded up to whole 4 KiB pages only: the whole 2 MiB pages as huge ones, the tail
// in small ones, so the block holds no more than the usual heap would. FreeLargeExact takes
// the same bytes.
void* AllocateLargeExact(std::size_t bytes);
void FreeLargeExact(void* memory, std::size_t bytes);

// Blocks from kKeptFrom bytes up to a large block: the tables and arenas of each file a
// reader takes. A block freed is kept (up to kKeptBytes of them in all) for the next of its
// size, whichever thread asks: fresh memory is faulted in page by page, and a block given
// back to the system is unmapped from every processor the process runs on. Sizes are
// rounded up to a power of two. Any thread; nullptr when the system gives no memory.
// FreeBlock takes the same bytes.
inline constexpr std::size_t kKeptFrom = std::size_t{64} << 10;
inline constexpr std::size_t kKeptBytes = std::size_t{8} << 20;
void* AllocateBlock(std::size_t bytes);
void FreeBlock(void* memory, std::size_t bytes);
// Gives the kept blocks back to the system; at the end of a run.
void ReleaseKeptBlocks();

// std::allocator, but a request of kKeptFrom bytes or more is a kept block, one of
// kLargeBlock bytes or more a large block.
template <class T>
class LargeAllocator {
public:
    using value_type = T;

    LargeAllocator() = default;
    template <class U>
    explicit LargeAllocator(const LargeAllocator<U>& /*other*/) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kKeptFrom) return std::allocator<T>().allocate(n);
        void* memory = AllocateBlock(bytes);
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kKeptFrom) {
            std::allocator<T>().deallocate(memory, n);
        } else {
            FreeBlock(memory, bytes);
        }
    }
    template <class U>
    bool operator==(const LargeAllocator<U>& /*other*/) const {
        return true;
    }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace quarnel
