#pragma once

// Whether the system allocator handed out a block: the engine frees with the system's
// free only what passes, since free of anything else corrupts the system heap or aborts.
bool IsSystemHeapBlock(const void* ptr);
