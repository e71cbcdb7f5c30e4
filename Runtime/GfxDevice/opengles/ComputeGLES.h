#pragma once

// Compute on the GL ES 3.1 and GL core levels: the device's record of a compute buffer
// and the handle of a compute program.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"

class DataBufferGLES;
struct ComputeShaderCB;

enum { kRandomWriteSlotsGLES = 8 };

// Buffer type flags of a compute buffer.
enum
{
    kComputeBufferAppendGLES = 2,
    kComputeBufferCounterGLES = 4,
    kComputeBufferIndirectArgsGLES = 256,
};

struct ComputeBufferGLES
{
    DataBufferGLES* data = nullptr;
    // A 4-byte counter for append and counter buffers; null otherwise.
    DataBufferGLES* counter = nullptr;
    uint64_t count = 0;
    uint64_t stride = 0;
    uint32_t flags = 0;
    // Stamp of the last shader write (0: never written).
    uint64_t writeStamp = 0;
};

typedef std::map<int64_t, ComputeBufferGLES*, std::less<int64_t>, LabelledAllocator<std::pair<const int64_t, ComputeBufferGLES*>, kMemGfxDeviceId> >
    ComputeBufferMapGLES;

struct ComputeProgramGLES
{
    uint32_t program = 0;
};

namespace gles
{
// The entry of the list with the entry's name, or a copy of it appended at the end.
ComputeShaderCB& FindOrAddByName(std::vector<ComputeShaderCB>& list, const ComputeShaderCB& entry, bool* added);
}
