#pragma once

// The property names a shader's programs read, with the bytes their values take.

#include <cstddef>
#include <set>
#include "Runtime/BaseClasses/LabelledAllocator.h"

struct PropertyNamesSet
{
    std::set<int, std::less<int>, LabelledAllocator<int, kMemShaderId> > names;
    size_t valueSize = 0;

    // Material properties only: built-in values come from the device, so a shader
    // need not list them.
    void Add(int nameIndex, size_t bytes)
    {
        if (nameIndex == -1 || (static_cast<unsigned>(nameIndex) & 0xC0000000u) != 0)
            return;
        if (names.insert(nameIndex).second)
            valueSize += bytes;
    }
};
