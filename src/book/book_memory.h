// Memory for a whole book's records. A fresh process touches every page of it
// for the first time, so large blocks come from the system as huge pages where
// it gives them: a few faults for a full book instead of one every 4 KiB.
#ifndef BOOK_BOOK_MEMORY_H
#define BOOK_BOOK_MEMORY_H

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "talvero.h"

namespace book {

// Blocks from `kHugeFrom` bytes on are mapped, 2 MiB aligned, with huge pages
// asked for; smaller ones come from the heap.
void *MapLarge(std::size_t bytes);
void UnmapLarge(void *block, std::size_t bytes);
constexpr std::size_t kHugeFrom = std::size_t{2} << 20;

template <typename T>
struct BookAllocator {
    using value_type = T;
    BookAllocator() = default;
    template <typename U>
    BookAllocator(const BookAllocator<U> &) {}

    T *allocate(std::size_t n) {
        if (n * sizeof(T) < kHugeFrom) return std::allocator<T>().allocate(n);
        return static_cast<T *>(MapLarge(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t n) {
        if (n * sizeof(T) < kHugeFrom) return std::allocator<T>().deallocate(p, n);
        UnmapLarge(p, n * sizeof(T));
    }
    template <typename U>
    bool operator==(const BookAllocator<U> &) const { return true; }
};

using Records = std::vector<DATAREC, BookAllocator<DATAREC>>;

}  // namespace book

#endif
