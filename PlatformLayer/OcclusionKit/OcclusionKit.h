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
    // The loaded bytes, exactly as given.
    const unsigned char* GetTomeData(const Umbra::Tome* tome);
    int GetObjectCount(const Umbra::Tome* tome);
    int GetObjectUserID(const Umbra::Tome* tome, int objectIndex);
    int GetClusterCount(const Umbra::Tome* tome);
    int GetGateCount(const Umbra::Tome* tome);
    int GetGateUserID(const Umbra::Tome* tome, int gateIndex);
    // Bytes of a gate state buffer: one bit per gate, set when the gate is open.
    size_t GetGateStateSize(const Umbra::Tome* tome);

    // Over the caller's object index buffer (room for every object), or a buffer of its
    // own when it is null. Null when the kit cannot query the data.
    Umbra::Visibility* CreateVisibility(const Umbra::Tome* tome, int* objectIndices);
    void DestroyVisibility(Umbra::Visibility* visibility, bool freeObjectIndices);
    const Umbra::OcclusionBuffer* GetOcclusionBuffer(const Umbra::Visibility* visibility);
    int GetVisibleObjectCount(const Umbra::Visibility* visibility);
    const int* GetVisibleObjects(const Umbra::Visibility* visibility);
    int GetVisibleClusterCount(const Umbra::Visibility* visibility);

    // One share of a portal query from the viewer's position through the gates open in
    // the gate states (every gate when null). Answers 0, or the status of a failed query.
    int QueryPortalVisibility(Umbra::Visibility* visibility, const void* gateStates, const float position[3], int jobIndex, int jobCount);
    // Adds the other visibility's objects and clusters that the first lacks, and its buffer.
    void CombineVisibility(Umbra::Visibility* into, const Umbra::Visibility* from);

    // Whether the box from minimum to maximum shows in the buffer.
    bool TestAABBVisibility(const Umbra::OcclusionBuffer* buffer, const float minimum[3], const float maximum[3]);
}
