#include "services/platform/freed_memory.h"

#include <cstdlib> // says which C library this is

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void FreedMemory::giveBack() {
#if defined(__GLIBC__)
    // Also the free pages between pieces in use, in every thread's arena.
    malloc_trim(0);
#endif
}
