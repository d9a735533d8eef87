#include "platform/system/MemoryUse.h"

#include <malloc.h>

void KeepFreedMemoryShort() {
#ifdef __GLIBC__
    // glibc's own starting values, kept from moving.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 4);
#endif
}

void ReturnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
