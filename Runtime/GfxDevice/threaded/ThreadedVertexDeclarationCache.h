#pragma once

// The client's vertex declarations: records that stand for the worker's real ones, made
// and freed by the client's own cache. Both halves of the client's sources use it.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Misc/AllocatorLabels.h"

class ThreadedVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~ThreadedVertexDeclarationCache() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo&) override
    {
        return ORLIM_NEW_ALIGNED(ThreadedVertexDeclaration, kMemGfxThread, 16)();
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        ThreadedVertexDeclaration* record = static_cast<ThreadedVertexDeclaration*>(declaration);
        ORLIM_DELETE(record, kMemGfxThread);
    }
};
