#pragma once

// The animation module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

#include <cstdint>

class Object;
struct JobFence;

class IAnimation
{
public:
    virtual ~IAnimation() {}

    // The skeleton node indices of the animator's avatar for the path hashes; false
    // (with the animator's own message) on the first hash its skeleton lacks.
    virtual bool PathHashesToIndices(Object& animator, const uint32_t* hashes, int count, uint16_t* outIndices)
    {
        (void)animator; (void)hashes; (void)count; (void)outIndices;
        return false;
    }
    // The fence of the job that writes the animator's global-space skeleton pose.
    virtual JobFence* GetReadWriteGlobalSpaceSkeletonPoseFence(Object& animator)
    {
        (void)animator;
        return nullptr;
    }
};

IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* value);
