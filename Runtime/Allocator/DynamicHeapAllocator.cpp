/*
 * Instantiates the heap over LowLevelAllocator here, where the header's extern template
 * declaration leaves it.
 */
#include "Runtime/Allocator/DynamicHeapAllocatorImpl.h"

template class DynamicHeapAllocator<LowLevelAllocator>;
