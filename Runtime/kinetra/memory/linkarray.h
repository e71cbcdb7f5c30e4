#pragma once

// Blob link arrays: records built one by one, gathered under one counted array of links.

#include <cstdint>
#include "Runtime/Serialize/Blobification/OffsetPtr.h"
#include "Runtime/kinetra/memory/allocator.h"

namespace kinetra
{
namespace memory
{
// A new array of links to the given records; a null record stays a null link.
template<class T>
OffsetPtr<T>* LinkArray(T* const* records, uint32_t count, Allocator& allocator)
{
    OffsetPtr<T>* links = ConstructArray<OffsetPtr<T> >(allocator, count);
    for (uint32_t i = 0; i < count && links != nullptr; ++i)
        links[i].Set(records[i]);
    return links;
}
}
}
