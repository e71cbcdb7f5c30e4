#pragma once

// The animation module's face to modules that do not depend on it: custom property
// bindings, and the skeleton queries of Animators without a transform hierarchy.

#include "Runtime/Interfaces/IAnimation.h"

class KinetraAnimation : public IAnimation
{
public:
    bool PathHashesToIndices(Object& animator, const uint32_t* pathHashes, int count, uint16_t* indices) override;
    void RegisterIAnimationBinding(int classID, int customBindingType, OrlimEngine::Animation::IAnimationBinding* binding) override;
    JobFence* GetReadWriteGlobalSpaceSkeletonPoseFence(Object& animator) override;
    ~KinetraAnimation() override {}
};

// The skin-matrix job of renderers bound to an Animator without a transform hierarchy:
// a CalculateSkinMatricesTask in, one matrix per bone out; it frees the task. It only
// reads the Animator's pose; the pose fence chain orders it against the pose writes.
void DoCalculateAnimatorSkinMatrices(void* task, unsigned index);
