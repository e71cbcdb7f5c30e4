#pragma once

// The image resizer takes all of its work memory through these hooks; the context
// passed with each resize names the memory label.

#include <cstddef>
#include "Runtime/Misc/AllocatorLabels.h"

struct StbAllocationContext
{
    MemLabelId label;
};

void* stbAllocImpl(size_t size, void* context);
void stbFreeImpl(void* ptr, void* context);
