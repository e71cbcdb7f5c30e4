#include "Runtime/Animation/KinetraAnimation.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Interfaces/IAnimationBinding.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

bool KinetraAnimation::PathHashesToIndices(Object& object, const uint32_t* pathHashes, int count, uint16_t* indices)
{
    if (!object.Is<Animator>())
        return false;
    Animator& animator = static_cast<Animator&>(object);
    Avatar* avatar = animator.GetAvatar();
    const kinetra::animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    const kinetra::skeleton::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (animator.GetHasTransformHierarchy() || skeleton == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
    {
        const int32_t node = kinetra::skeleton::SkeletonFindNode(skeleton, pathHashes[i]);
        indices[i] = uint16_t(node);
        if (node < 0)
        {
            ErrorStringWithInstanceID(Format("The input bones do not match the skeleton of the Avatar(%s).\n"
                                             "Please check if the Avatar is generated in optimized mode, or if the Avatar is valid for the attached "
                                             "SkinnedMeshRenderer.",
                                             avatar->GetName()),
                                      avatar->GetInstanceID());
            return false;
        }
    }
    return true;
}

void KinetraAnimation::RegisterIAnimationBinding(int classID, int customBindingType, OrlimEngine::Animation::IAnimationBinding* binding)
{
    ::RegisterIAnimationBinding(classID, customBindingType, binding);
}

JobFence* KinetraAnimation::GetReadWriteGlobalSpaceSkeletonPoseFence(Object& object)
{
    return object.Is<Animator>() ? &static_cast<Animator&>(object).GetPoseFence() : nullptr;
}
