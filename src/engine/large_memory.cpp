#include "engine/large_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace quarnel {

namespace {

std::size_t WholePages(std::size_t bytes) {
    return (bytes + kLargeBlock - 1) / kLargeBlock * kLargeBlock;
}

}  // namespace

void* AllocateLarge(std::size_t bytes) {
    const std::size_t size = WholePages(bytes);
    // One page more, so that a run of whole, aligned pages can be cut out of the mapping.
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

void FreeLarge(void* memory, std::size_t bytes) {
    if (memory != nullptr) munmap(memory, WholePages(bytes));
}

}  // namespace quarnel
