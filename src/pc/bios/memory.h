// Zero-filled memory blocks.
#ifndef PC_MEMORY_H
#define PC_MEMORY_H

#include <cstddef>

namespace pc {

void *mem_calloc(std::size_t size);  // nullptr when there is no memory
void mem_free(void *block);

// For tests: the n-th allocation from now (1 = the next) fails; 0 turns it off.
void mem_fail_allocation(int nth);

}  // namespace pc

#endif
