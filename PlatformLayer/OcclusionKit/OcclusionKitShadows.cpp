// The kit's light and shadow queries. Lights are tested against the cells a portal query
// reached; the shadow culler bakes nothing and so keeps every caster it is asked about.
#include "PlatformLayer/OcclusionKit/OcclusionKit.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace Umbra
{
    // Keeps the arguments of the last build that succeeded; a rejected build leaves the earlier
    // values in place.
    class ShadowCullerExt
    {
    public:
        bool built = false;
        float lightDirection[3] = {0, 0, 0};
        int receiverCount = 0;
    };
}

namespace OcclusionKit
{
    // Without a visibility the buffer is null, which TestAABBVisibility answers with true, so the
    // whole list is kept.
    int QueryLocalLights(const Umbra::Visibility* visibility, const float* spheres, int* lights, int count)
    {
        const Umbra::OcclusionBuffer* buffer = visibility != nullptr ? GetOcclusionBuffer(visibility) : nullptr;
        // The write index never passes the read index, so compacting in place overwrites only
        // entries already read.
        int kept = 0;
        for (int i = 0; i < count; ++i)
        {
            const float* sphere = spheres + size_t(lights[i]) * 4;
            // The sphere is tested as its bounding box, so a light may be kept though only a
            // corner of the box touches a reached cell. Centre 5 with radius 2 spans 3 to 7 on
            // that axis.
            const float minimum[3] = {sphere[0] - sphere[3], sphere[1] - sphere[3], sphere[2] - sphere[3]};
            const float maximum[3] = {sphere[0] + sphere[3], sphere[1] + sphere[3], sphere[2] + sphere[3]};
            if (TestAABBVisibility(buffer, minimum, maximum))
                lights[kept++] = lights[i];
        }
        return kept;
    }

    Umbra::ShadowCullerExt* CreateShadowCuller()
    {
        // DestroyShadowCuller frees under this same label; the two must change together.
        return ORLIM_NEW(Umbra::ShadowCullerExt, kMemTempJobAlloc)();
    }

    void DestroyShadowCuller(Umbra::ShadowCullerExt* culler)
    {
        if (culler != nullptr)
            ORLIM_DELETE(culler, kMemTempJobAlloc);
    }

    int BuildMaskShadowCuller(Umbra::ShadowCullerExt* culler, const Umbra::Visibility* visibility, const float lightDirection[3],
                              const float* receiverCorners, int receiverCount)
    {
        // Everything is checked before the first write. Null receiver corners are accepted only
        // with a count of zero.
        if (culler == nullptr || visibility == nullptr || lightDirection == nullptr || receiverCount < 0 ||
            (receiverCount > 0 && receiverCorners == nullptr))
            return 1;
        for (int axis = 0; axis < 3; ++axis)
            culler->lightDirection[axis] = lightDirection[axis];
        culler->receiverCount = receiverCount;
        culler->built = true;
        return 0;
    }

    bool IsShadowCasterActive(const Umbra::ShadowCullerExt*, const float*, const float*)
    {
        return true;
    }

    int QueryStaticShadowCasters(const Umbra::ShadowCullerExt*, int first, int count, int* casters)
    {
        for (int i = 0; i < count; ++i)
            casters[i] = first + i;
        // A negative count writes nothing and answers 0; first 10 with count 3 writes 10, 11, 12
        // and answers 3.
        return count > 0 ? count : 0;
    }
}
