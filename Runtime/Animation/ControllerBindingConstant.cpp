/*
 * Builds and frees the constant that ties a controller, an animation set and an avatar together.
 * Creation allocates a skeleton map, a copy of the value layout with its values, and one flag per
 * layer that tells whether the layer moves the root. Destruction releases these and leaves
 * controller, set and avatar alone, as the constant only points to them.
 */
#include "Runtime/Animation/ControllerBindingConstant.h"

#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace kinetra
{
namespace animation
{
namespace
{
    // The layer moves the root when its mask is empty or weighs the root-motion node above 0.
    bool LayerMovesRoot(const LayerConstant* layer, uint32_t rootMotionNodeID)
    {
        const skeleton::SkeletonMask* mask = layer != nullptr ? layer->m_SkeletonMask.Get() : nullptr;
        if (mask == nullptr || mask->m_Count == 0)
            return true;
        // A non-empty mask that does not list the node keeps the layer from moving the root.
        for (uint32_t i = 0; i < mask->m_Count; ++i)
            if (mask->m_Data[i].m_PathHash == rootMotionNodeID)
                return mask->m_Data[i].m_Weight > 0.0f;
        return false;
    }
}

ControllerBindingConstant* CreateControllerBindingConstant(const ControllerConstant* controller, const AnimationSet* set,
                                                           const ValueArrayConstant* layout, uint32_t valueCount, const AvatarConstant* avatar,
                                                           memory::Allocator& allocator)
{
    ControllerBindingConstant* constant = memory::Construct<ControllerBindingConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    constant->avatar = avatar;
    constant->controller = controller;
    constant->animationSet = set;

    const skeleton::Skeleton* avatarSkeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    if (avatarSkeleton != nullptr && avatarSkeleton->m_Count > 0)
        constant->skeletonTQSMap = memory::ConstructArray<SkeletonTQSMap>(allocator, avatarSkeleton->m_Count);

    if (layout != nullptr)
    {
        // Clamped to the layout: with 10 entries, a valueCount of 12 binds 10.
        constant->valueLayout = CreateValueArrayConstantCopy(layout, valueCount < layout->m_Count ? valueCount : layout->m_Count, allocator);
        // Made from the copy, so the values match the bound entries and not the whole layout.
        constant->values = CreateValueArray(constant->valueLayout, allocator);
    }

    const uint32_t layerCount = controller != nullptr ? controller->m_LayerCount : 0;
    constant->rootMotionLayerMask = memory::ConstructArray<bool>(allocator, layerCount);
    if (constant->rootMotionLayerMask != nullptr)
    {
        // Stays 0 when the avatar has no root-motion bone or its index lies outside the skeleton;
        // the masks are then searched for 0.
        uint32_t rootMotionNodeID = 0;
        if (avatar != nullptr && avatar->m_RootMotionBoneIndex != -1 && avatarSkeleton != nullptr &&
            uint32_t(avatar->m_RootMotionBoneIndex) < avatarSkeleton->m_Count)
            rootMotionNodeID = avatarSkeleton->m_ID[uint32_t(avatar->m_RootMotionBoneIndex)];
        for (uint32_t i = 0; i < layerCount; ++i)
            constant->rootMotionLayerMask[i] = LayerMovesRoot(controller->m_LayerArray[i].Get(), rootMotionNodeID);
    }
    return constant;
}

void DestroyControllerBindingConstant(ControllerBindingConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The members are reached through the constant, so it goes last. The allocator has to be the
    // one that created them.
    DestroyValueArray(constant->values, allocator);
    DestroyValueArrayConstant(constant->valueLayout, allocator);
    memory::Release(allocator, constant->skeletonTQSMap);
    memory::Release(allocator, constant->rootMotionLayerMask);
    memory::Release(allocator, constant);
}
}
}
