// The resizer's implementation, built here so that its memory goes through the
// engine's allocator under the label of each call's context.
#include "External/Stb/StbAllocation.h"
#include "Runtime/Allocator/MemoryMacros.h"

void* stbAllocImpl(size_t size, void* context)
{
    return ORLIM_MALLOC_NULL(static_cast<StbAllocationContext*>(context)->label, size);
}

void stbFreeImpl(void* ptr, void* context)
{
    ORLIM_FREE(static_cast<StbAllocationContext*>(context)->label, ptr);
}

#define STBIR_MALLOC(size, context) stbAllocImpl(size, context)
#define STBIR_FREE(ptr, context) stbFreeImpl(ptr, context)
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_resize.h>
#pragma GCC diagnostic pop
