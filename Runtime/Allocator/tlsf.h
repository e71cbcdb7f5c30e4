#pragma once

// Two-Level Segregated Fit heap over one block of memory: O(1) allocation and
// free with bounded fragmentation. Configured for 64-bit: 8-byte granularity,
// 32 second-level classes per power of two, 25 first-level classes, blocks
// below 4 GiB, 8 bytes of header per used block.

#include <cstddef>

typedef void* tlsf_t;

// Builds the control structure and one pool over [mem, mem + bytes).
tlsf_t tlsf_create(void* mem, size_t bytes);
void tlsf_destroy(tlsf_t tlsf);

void* tlsf_malloc(tlsf_t tlsf, size_t bytes);
void* tlsf_memalign(tlsf_t tlsf, size_t align, size_t bytes);
void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t size);
// Like tlsf_realloc, but the result is a multiple of align; a block that must
// move and finds no room leaves the old block untouched and returns null.
void* tlsf_realloc_align(tlsf_t tlsf, void* ptr, size_t align, size_t size);
void tlsf_free(tlsf_t tlsf, void* ptr);

size_t tlsf_block_size(void* ptr);
// The block size a request is served with, and the size class of a block size
// (first level * 32 + second level). Every block of a request's class fits it.
size_t tlsf_adjusted_size(size_t bytes);
int tlsf_size_class(size_t blockSize);
size_t tlsf_overhead();

typedef void (*tlsf_walker)(void* ptr, size_t size, int used, void* user);
// A null walker prints every block.
void tlsf_walk_heap(tlsf_t tlsf, tlsf_walker walker, void* user);
// Returns the number of inconsistencies found (0 for a sound heap).
int tlsf_check_heap(tlsf_t tlsf);
