#include "book/book_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace book {
namespace {

std::size_t Rounded(std::size_t bytes) { return (bytes + kHugeFrom - 1) / kHugeFrom * kHugeFrom; }

}  // namespace

void *MapLarge(std::size_t bytes) {
    const std::size_t size = Rounded(bytes);
    // One huge page more than needed, then the ends cut off so that the block
    // starts on a huge page's boundary.
    void *raw = mmap(nullptr, size + kHugeFrom, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    auto start = reinterpret_cast<std::uintptr_t>(raw);
    auto aligned = (start + kHugeFrom - 1) / kHugeFrom * kHugeFrom;
    if (aligned > start) munmap(raw, aligned - start);
    std::size_t tail = start + size + kHugeFrom - (aligned + size);
    if (tail > 0) munmap(reinterpret_cast<void *>(aligned + size), tail);
    void *block = reinterpret_cast<void *>(aligned);
    madvise(block, size, MADV_HUGEPAGE);  // a hint: without it the pages are small
    return block;
}

void UnmapLarge(void *block, std::size_t bytes) { munmap(block, Rounded(bytes)); }

}  // namespace book
