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
    class ShadowCullerExt;
}

namespace Umbra
{
    // Where a portal query looks from: the world-to-clip matrix (column-major; a point is
    // inside where -w <= x, y, z <= w), the eye and further clip planes (a, b, c, d: a
    // point is kept where a x + b y + c z + d >= 0).
    struct CameraTransform
    {
        enum { kMaxUserPlanes = 8 };
        float worldToClip[16];
        float position[3];
        int userPlaneCount;
        float userPlanes[kMaxUserPlanes][4];
    };
}

namespace OcclusionKit
{
    // Query flag: keep only what lies in the camera's frustum and user clip planes, in the
    // visible list and in the occlusion buffer's answers.
    enum { kQueryFrustumCull = 2 };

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

    // One share of a portal query from the camera's position through the gates open in
    // the gate states (every gate when null). The threshold is accepted for the engine's
    // sake: this kit's cells hold no depth to compare it with. Answers 0, or the status of
    // a failed query.
    int QueryPortalVisibility(Umbra::Visibility* visibility, const void* gateStates, const Umbra::CameraTransform& camera, unsigned flags,
                              float threshold, int jobIndex, int jobCount);
    // Adds the other visibility's objects and clusters that the first lacks, and its buffer.
    void CombineVisibility(Umbra::Visibility* into, const Umbra::Visibility* from);

    // Whether the box from minimum to maximum shows in the buffer.
    bool TestAABBVisibility(const Umbra::OcclusionBuffer* buffer, const float minimum[3], const float maximum[3]);

    // Of the lights (centre and radius, four floats each) listed in lights, keeps in place,
    // in order, those that may light a cell the visibility reached. Returns how many.
    int QueryLocalLights(const Umbra::Visibility* visibility, const float* spheres, int* lights, int count);

    // A directional light's shadow culler. This kit bakes no shadow data: a culler answers
    // every caster active, the same casters the caster planes alone keep.
    Umbra::ShadowCullerExt* CreateShadowCuller();
    void DestroyShadowCuller(Umbra::ShadowCullerExt* culler);
    // From the camera's visibility, the light's direction and the boxes (minimum, maximum
    // pairs) of the visible dynamic receivers. Answers 0, or 1 when it cannot be built.
    int BuildMaskShadowCuller(Umbra::ShadowCullerExt* culler, const Umbra::Visibility* visibility, const float lightDirection[3],
                              const float* receiverCorners, int receiverCount);
    bool IsShadowCasterActive(const Umbra::ShadowCullerExt* culler, const float minimum[3], const float maximum[3]);
    // The static objects first .. first + count - 1 that may cast into the view, written to
    // casters in ascending order. Returns how many.
    int QueryStaticShadowCasters(const Umbra::ShadowCullerExt* culler, int first, int count, int* casters);
}
