#pragma once

// The occlusion-culling kit as the engine's occlusion module calls it: baked data
// ("tomes") and the per-query visibility objects over them. Plain functions; the
// engine never sees the kit's own types beyond these opaque handles.

#include <cstddef>

namespace Umbra
{
    class Tome;
    class Visibility;
    class OcclusionBuffer;
}

namespace OcclusionKit
{
    // Null when the bytes hold nothing the kit can read.
    const Umbra::Tome* LoadTomeFromBuffer(const unsigned char* data, size_t size);
    void FreeTome(const Umbra::Tome* tome);
    // 0 for data of the current format.
    int GetTomeStatus(const Umbra::Tome* tome);
    size_t GetTomeSize(const Umbra::Tome* tome);
    int GetObjectCount(const Umbra::Tome* tome);
    int GetObjectUserID(const Umbra::Tome* tome, int objectIndex);
    int GetGateCount(const Umbra::Tome* tome);
    // Null when the kit cannot query the data.
    Umbra::Visibility* CreateVisibility(const Umbra::Tome* tome, int* objectIndices);
    void DestroyVisibility(Umbra::Visibility* visibility);
    const Umbra::OcclusionBuffer* GetOcclusionBuffer(const Umbra::Visibility* visibility);
    // Whether the box from minimum to maximum shows in the buffer.
    bool TestAABBVisibility(const Umbra::OcclusionBuffer* buffer, const float minimum[3], const float maximum[3]);
}
