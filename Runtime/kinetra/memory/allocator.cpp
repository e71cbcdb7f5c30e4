/*
 * Forwards heap requests to the engine's memory manager under the stored label, raising alignments
 * below 4 to 4.
 */
#include "Runtime/kinetra/memory/allocator.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace kinetra
{
namespace memory
{
void* KinetraAllocator::Allocate(size_t size, size_t alignment)
{
    return malloc_internal(size, alignment < 4 ? 4 : alignment, m_Label, kAllocReturnNullOnFailure, "", __LINE__);
}

void KinetraAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        ORLIM_FREE(m_Label, pointer);
}
}
}
