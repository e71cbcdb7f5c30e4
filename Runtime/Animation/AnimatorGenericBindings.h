/*
 * Declares the plain structs that hold an Animator's bindings and the free functions that build,
 * use and free them. Creation takes the root, the avatar and an allocator and returns a constant.
 * The Set functions then read a ValueArray or a SkeletonPose and write it through the stored
 * pointers. Bound objects can disappear while a constant is alive, so registration and callback
 * functions go with the structs. Unregister a constant before destroying it.
 */
#pragma once

// What one Animator binds of its controller's animation set to its own hierarchy:
// the avatar skeleton nodes to transforms (or, for a flattened hierarchy, the few
// transforms left exposed under the root), and every value slot to a transform or a
// bound property. Built on the main thread; the transform writes also run in the
// Animator's write jobs, touching only its own transforms and never notifying.

#include <cstddef>
#include <cstdint>
#include "Runtime/Interfaces/IAnimationBinding.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class Transform;

namespace kinetra
{
class crc32;
struct ValueArray;
namespace memory { class Allocator; }
namespace skeleton { struct SkeletonPose; }
namespace animation { struct AvatarConstant; struct ControllerConstant; struct ControllerBindingConstant; }
}

namespace OrlimEngine
{
namespace Animation
{
struct AnimationSetBindings;

// Working entry used while building. Neither binding struct stores this type, so a list of them
// need not outlive creation.
struct BoundTransform
{
    uint32_t pathHash;
    Transform* transform;
    int32_t skeletonIndex;
};

struct ExposedTransform
{
    Transform* transform;
    int32_t skeletonIndex;
    int32_t skeletonIndexForUpdateTransform;
};

// Holds raw arrays and has no destructor, so freeing the struct alone would leak them.
struct AvatarBindingConstant
{
    size_t skeletonBindingsCount;
    Transform** skeletonBindings;
    int32_t transformChangedMask;
    // An ID rather than a pointer, so it can be kept and compared without touching an object that
    // may be gone.
    int32_t rootGameObjectInstanceID;
    size_t exposedTransformCount;
    ExposedTransform* exposedTransforms;
};

// No field has an initializer, so every count and pointer must be set before a setter or the
// destroy function reads them.
struct AnimatorGenericBindingConstant
{
    size_t transformCurveCount;
    BoundCurve* transformCurves;
    size_t floatCurveCount;
    BoundCurve* floatCurves;
    size_t pptrCurveCount;
    BoundCurve* pptrCurves;
    // Unlike the curve arrays, this one has no count beside it, so its length must come from
    // elsewhere.
    bool* exposedTransformScaleFlags;
    int32_t transformChangedMask;
    bool hasRectTransform;
    kinetra::animation::ControllerBindingConstant* controllerBindingConstant;
    bool constantClipSamplingUsable;
    int32_t rootPositionIndex;
    int32_t rootRotationIndex;
    int32_t rootScaleIndex;
};

// The hash is const, so one child cannot disturb its siblings: with children A and B, B must start
// from the parent's state, not from A's.
void GenerateTransformBindingMapRecursive(Transform& transform, const kinetra::crc32& hash, dynamic_array<BoundTransform>& list,
                                          const kinetra::animation::AvatarConstant* avatar, bool normalMode);
int32_t SkeletonFindNodeIndexByNameID(const kinetra::animation::AvatarConstant* avatar, uint32_t id);
// The result is a position in the list, so reordering or removing entries makes earlier results
// stale: after entry 1 is removed, index 3 names what was entry 4.
int FindTransformBindingIndexByBindingHash(const dynamic_array<BoundTransform>& list, uint32_t pathHash);
int FindTransformBindingIndexBySkeletonIndex(const dynamic_array<BoundTransform>& list, int32_t skeletonIndex);

AvatarBindingConstant* CreateAvatarBindingConstant(Transform& root, const kinetra::animation::AvatarConstant* avatar, kinetra::memory::Allocator& allocator);
AvatarBindingConstant* CreateAvatarBindingConstantOpt(Transform& root, const kinetra::animation::AvatarConstant* avatar, kinetra::memory::Allocator& allocator);
// The constant does not store its allocator, so pass the one it was created with.
void DestroyAvatarBindingConstant(AvatarBindingConstant* constant, kinetra::memory::Allocator& allocator);

AnimatorGenericBindingConstant* CreateAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root, const kinetra::animation::AvatarConstant* avatar,
                                                              const kinetra::animation::ControllerConstant* controller, bool constantCurveOptimization,
                                                              kinetra::memory::Allocator& allocator);
// Needs the avatar bindings as a reference, so they must be created first.
AnimatorGenericBindingConstant* CreateAnimatorGenericBindingsOpt(const AnimationSetBindings& set, Transform& root, const kinetra::animation::AvatarConstant* avatar,
                                                                 const kinetra::animation::ControllerConstant* controller, const AvatarBindingConstant& avatarBindings,
                                                                 bool constantCurveOptimization, kinetra::memory::Allocator& allocator);
void DestroyAnimatorGenericBindings(AnimatorGenericBindingConstant* constant, kinetra::memory::Allocator& allocator);

// How many transform channels are bound: the animated ones, and the constant ones up to
// the last whose stored value differs from what the scene (or the default pose) holds.
int CalculateTransformBindingSizeBasedOnConstantOptimization(const AnimationSetBindings& set, const dynamic_array<BoundTransform>& list,
                                                             const int* channelTransforms, const kinetra::animation::AvatarConstant* avatar, bool normalMode);
void InitializeDefaultValues(const AnimatorGenericBindingConstant& constant, const kinetra::animation::AvatarConstant* avatar, bool normalMode,
                             kinetra::animation::ControllerBindingConstant& controllerBinding);

// Const covers only the struct; the objects its curves point to are still written.
void SetGenericFloatPropertyValues(const AnimatorGenericBindingConstant& constant, const kinetra::ValueArray& values);
void SetGenericPPtrPropertyValues(const AnimatorGenericBindingConstant& constant, const kinetra::ValueArray& values);
void SetGenericTransformPropertyValues(const AnimatorGenericBindingConstant& constant, const kinetra::ValueArray& values, const Transform* root);
void SetHumanTransformPropertyValues(const AvatarBindingConstant& constant, const kinetra::skeleton::SkeletonPose& pose);
// Receives no values or pose, so the transforms must already hold their new values when this runs.
void SetTransformPropertyApplyMainThread(Transform& root, const AnimatorGenericBindingConstant* constant, const AvatarBindingConstant* avatarBindings);
// Exposed transforms lack their skeleton parents, so they need global positions: unrotated and
// unscaled, a parent at x 2 and a child offset of 1 give 3.
void SetFlattenedSkeletonTransformsMainThread(const AvatarBindingConstant& avatarBindings, const AnimatorGenericBindingConstant* constant,
                                              const kinetra::skeleton::SkeletonPose& globalPose);
// Pass the same rootMotionApplied here and to the setter below, or the answer may not match what
// is written.
bool HasGenericRootTransformPropertyValues(const AnimatorGenericBindingConstant& constant, bool rootMotionApplied);
void SetGenericRootTransformPropertyValues(const AnimatorGenericBindingConstant& constant, const kinetra::ValueArray& values, Transform& root, bool rootMotionApplied);

void RegisterAvatarBindingObjects(AvatarBindingConstant* constant);
void UnregisterAvatarBindingObjects(AvatarBindingConstant* constant);
void UnregisterGenericBindingObjects(AnimatorGenericBindingConstant* constant);
void InvalidateAvatarBindingObject(AvatarBindingConstant* constant, const Object* object);
// userData is untyped, so the pointer registered with a callback must be of the struct type that
// callback expects.
void AvatarBindingCallback(void* userData, Object* sender, int eventCode);
void GenericBindingCallback(void* userData, Object* sender, int eventCode);
}
}
