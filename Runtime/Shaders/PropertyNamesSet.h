#pragma once

// The property names a shader's programs read, with the bytes their values take.

#include <cstddef>
#include <set>
#include "Runtime/BaseClasses/LabelledAllocator.h"

struct PropertyNamesSet
{
    std::set<int, std::less<int>, LabelledAllocator<int, kMemShaderId> > names;
    size_t valueSize = 0;
};
