#pragma once

// The animation module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

#include <cstdint>

class Object;
struct JobFence;
namespace OrlimEngine { namespace Animation { class IAnimationBinding; } }

class IAnimation
{
public:
    // Maps path ids to the avatar skeleton nodes of an Animator without a transform
    // hierarchy; false (with an error) at the first id the skeleton lacks.
    virtual bool PathHashesToIndices(Object& animator, const uint32_t* pathHashes, int count, uint16_t* indices)
    {
        (void)animator, (void)pathHashes, (void)count, (void)indices;
        return false;
    }
    virtual void RegisterIAnimationBinding(int classID, int customBindingType, OrlimEngine::Animation::IAnimationBinding* binding)
    {
        (void)classID, (void)customBindingType, (void)binding;
    }
    // The fence of the last job that reads the Animator's global skeleton pose, or null.
    virtual JobFence* GetReadWriteGlobalSpaceSkeletonPoseFence(Object& animator)
    {
        (void)animator;
        return nullptr;
    }
    virtual ~IAnimation() {}
};

IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* value);
