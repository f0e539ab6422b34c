#include "engine/large_memory.h"

#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/mutex.h"

namespace quarnel {

namespace {

std::size_t WholePages(std::size_t bytes) {
    return (bytes + kLargeBlock - 1) / kLargeBlock * kLargeBlock;
}

// The sizes kept: powers of two from kKeptFrom to a large block.
constexpr int kFirstClass = std::countr_zero(kKeptFrom);
constexpr int kClasses = std::countr_zero(kLargeBlock) - kFirstClass + 1;

// The class of a block of kKeptFrom up to kLargeBlock bytes.
int ClassOf(std::size_t bytes) { return static_cast<int>(std::bit_width(bytes - 1)) - kFirstClass; }

// Never destroyed: a thread that frees a block during static destruction may still use it.
struct Kept {
    platform::Mutex mu;
    std::vector<void*> blocks[kClasses] QUARNEL_GUARDED_BY(mu);
    std::size_t bytes QUARNEL_GUARDED_BY(mu) = 0;
};

Kept& TheKept() {
    static auto* const kept = new Kept;
    return *kept;
}

}  // namespace

void* AllocateBlock(std::size_t bytes) {
    if (bytes >= kLargeBlock) return AllocateLarge(bytes);
    if (bytes < kKeptFrom) return std::malloc(bytes);
    const int size_class = ClassOf(bytes);
    {
        Kept& kept = TheKept();
        platform::MutexLock lock(&kept.mu);
        std::vector<void*>& blocks = kept.blocks[static_cast<std::size_t>(size_class)];
        if (!blocks.empty()) {
            void* memory = blocks.back();
            blocks.pop_back();
            kept.bytes -= std::size_t{1} << static_cast<unsigned>(size_class + kFirstClass);
            return memory;
        }
    }
    return std::malloc(std::size_t{1} << static_cast<unsigned>(size_class + kFirstClass));
}

void FreeBlock(void* memory, std::size_t bytes) {
    if (memory == nullptr) return;
    if (bytes >= kLargeBlock) return FreeLarge(memory, bytes);
    if (bytes >= kKeptFrom) {
        const int size_class = ClassOf(bytes);
        const std::size_t size = std::size_t{1} << static_cast<unsigned>(size_class + kFirstClass);
        Kept& kept = TheKept();
        platform::MutexLock lock(&kept.mu);
        if (kept.bytes + size <= kKeptBytes) {
            try {
                kept.blocks[static_cast<std::size_t>(size_class)].push_back(memory);
                kept.bytes += size;
                return;
            } catch (...) {  // no room to note it: it goes back instead
            }
        }
    }
    std::free(memory);
}

void ReleaseKeptBlocks() {
    Kept& kept = TheKept();
    platform::MutexLock lock(&kept.mu);
    for (std::vector<void*>& blocks : kept.blocks) {
        for (void* memory : blocks) std::free(memory);
        blocks.clear();
        blocks.shrink_to_fit();
    }
    kept.bytes = 0;
}

namespace {

// size bytes (whole 4 KiB pages) starting at a 2 MiB boundary, its whole 2 MiB pages hinted
// as huge ones; nullptr when the system gives none.
void* MapAligned(std::size_t size) {
    // One large page more, so that an aligned run can be cut out of the mapping.
    void* mapped = mmap(nullptr, size + kLargeBlock, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kLargeBlock - 1) / kLargeBlock * kLargeBlock;
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t end = start + size + kLargeBlock;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    void* memory = reinterpret_cast<void*>(aligned);
    // Only a hint: without huge pages the block is faulted in as before.
    static_cast<void>(madvise(memory, size, MADV_HUGEPAGE));
    return memory;
}

std::size_t SmallPages(std::size_t bytes) {
    constexpr std::size_t kPage = 4096;
    return (bytes + kPage - 1) / kPage * kPage;
}

}  // namespace

void* AllocateLarge(std::size_t bytes) { return MapAligned(WholePages(bytes)); }

void FreeLarge(void* memory, std::size_t bytes) {
    if (memory != nullptr) munmap(memory, WholePages(bytes));
}

void* AllocateLargeExact(std::size_t bytes) { return MapAligned(SmallPages(bytes)); }

void FreeLargeExact(void* memory, std::size_t bytes) {
    if (memory != nullptr) munmap(memory, SmallPages(bytes));
}

}  // namespace quarnel
