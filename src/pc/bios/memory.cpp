/*
 * Hands out zeroed blocks from the C heap, with a countdown that can make one chosen request fail.
 */
#include "pc/bios/memory.h"

#include <cstdlib>

namespace pc {
namespace {
int g_fail_countdown = 0;
}

void *mem_calloc(std::size_t size) {
    if (g_fail_countdown > 0 && --g_fail_countdown == 0) return nullptr;
    return std::calloc(1, size);
}

void mem_free(void *block) { std::free(block); }

void mem_fail_allocation(int nth) { g_fail_countdown = nth; }

}  // namespace pc
