#pragma once

// A manager written and read through its own redirected transfer, as the
// persistent manager does, over a memory stream.

#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

template<class Manager>
Bytes WriteManager(Manager& manager)
{
    Bytes data(kMemTempAlloc);
    MemoryCacheWriter sink(data);
    StreamedBinaryWrite<false> writer;
    CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
    cache.InitWrite(sink);
    manager.VirtualRedirectTransfer(writer);
    cache.CompleteWriting();
    return data;
}

// True when the read stayed inside the data.
template<class Manager>
bool ReadManager(Manager& manager, const Bytes& data)
{
    MemoryCacheReader source(data);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0, kMemTempAlloc);
    cache.InitRead(source, 0, data.size());
    manager.VirtualRedirectTransfer(reader);
    const bool inBounds = !cache.IsOutOfBounds();
    cache.End();
    return inBounds;
}

// The same through the type-tree reader, for data stored with another layout.
template<class Manager>
void ReadManager(Manager& manager, const TypeTree& tree, const Bytes& data)
{
    MemoryCacheReader source(data);
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), 0, kMemTempAlloc);
    cache.InitRead(source, 0, data.size());
    manager.VirtualRedirectTransfer(reader);
    cache.End();
}
