#pragma once

// The one pool of temporary render textures. A texture given back keeps its device
// surfaces, so the next request with the same key gets it without any device work;
// textures nobody asked for during the frames to keep are destroyed. Main thread only.

#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/Utilities/dynamic_array.h"

class RenderTexture;

enum RenderTextureReadWrite
{
    kRTReadWriteDefault = 0,
    kRTReadWriteLinear = 1,
    kRTReadWriteSRGB = 2,
};

// Request flags of GetTempBuffer.
enum
{
    kRBCubemap = 1,
    kRBDiscardContents = 2,
    kRBDepthSurfaceFlag = 4,
};

class RenderBufferManager
{
public:
    RenderBufferManager();
    ~RenderBufferManager();

    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, unsigned flags,
                                 RenderTextureReadWrite readWrite = kRTReadWriteDefault, int antiAliasing = 1);
    void ReleaseTempBuffer(RenderTexture* texture);
    // By the ID it was lent under: a texture a script destroyed meanwhile is only no longer
    // counted as lent.
    void ReleaseTempBuffer(int instanceID);
    void GarbageCollect(int framesToKeep = 15);
    // Destroys every pool texture, lent out or waiting.
    void Cleanup();

    int GetTakenCount() const { return int(m_Taken.size()); }
    int GetFreeCount() const;
    int GetTempBufferCounter() const { return m_TempBufferCounter; }

private:
    struct FreeEntry
    {
        FreeEntry* prev;
        FreeEntry* next;
        int frame;
        int instanceID;
    };

    void Unlink(FreeEntry* entry);
    void FreeAllEntries(bool destroyTextures);

    MemoryPool m_EntryPool;
    FreeEntry* m_FreeHead;
    FreeEntry* m_FreeTail;
    // Instance IDs of the textures lent out, sorted.
    dynamic_array<int> m_Taken;
    int m_TempBufferCounter;
    int m_CurrentFrame;
};

void InitRenderBufferManager();
void CleanupRenderBufferManager();
RenderBufferManager& GetRenderBufferManager();
RenderBufferManager* GetRenderBufferManagerPtr();
