/*
 * Thin wrappers over two glibc malloc tuning calls, ignoring their results.
 */
#include "platform/Memory.h"

#include <malloc.h>

namespace Memory {

void releaseFreed() {
    malloc_trim(0);
}

void useOneArena() {
    mallopt(M_ARENA_MAX, 1);
}

} // namespace Memory
