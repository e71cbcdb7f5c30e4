#pragma once

// The binding set-up of a controller's animation set: the values its clips animate
// merged into one layout, each clip's table from value slot to its own curve, one
// value mask per layer, the parameters clip curves drive and the gravity weight.

#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Interfaces/IAnimationBinding.h"
#include "Runtime/Utilities/dynamic_array.h"

class AnimationClip;

namespace kinetra
{
namespace memory { class Allocator; }
namespace animation { struct AnimationSet; struct ClipMuscleConstant; struct ControllerConstant; }
}

namespace OrlimEngine
{
namespace Animation
{
// One animated value of a clip, in the clip's curve order: its id (a transform's path
// id, a float's or int's attribute id) and value type (6 position, 7 rotation, 8 scale
// over 3, 4 and 3 curves; 1 float and 3 int over one; 10 a muscle curve, which takes
// its curve but no slot).
struct ClipValueKey
{
    uint32_t id;
    uint32_t valueType;
    bool drivesParameter; // a float curve on the Animator that feeds the controller parameter of this id
};

struct ClipKeys
{
    const kinetra::animation::ClipMuscleConstant* clip; // null for a missing clip
    const ClipValueKey* keys;
    uint32_t keyCount;
    const int32_t* integerRemap; // the clip's object table for int curves
    uint32_t integerRemapCount;
};

// One entry per clip of the controller's clip list, at its clip index; null for no controller.
kinetra::animation::AnimationSet* CreateAnimationSetBindings(const kinetra::animation::ControllerConstant* controller, const ClipKeys* clips,
                                                             uint32_t clipCount, kinetra::memory::Allocator& allocator);
struct TransformBinding
{
    uint32_t path;
    uint32_t attribute; // 1 position, 2 rotation, 3 scale
};

// The keys behind the slots of a controller's value layout, for each Animator to bind
// to its own hierarchy. Transform channels that some clip animates come first; the
// ones constant in every clip follow, with their values stored once.
struct AnimationSetBindings
{
    size_t floatBindingCount;
    GenericBinding* floatBindings;
    size_t pptrBindingCount;
    GenericBinding* pptrBindings;
    size_t transformBindingNonConstantCount;
    size_t transformBindingCount;
    TransformBinding* transformBindings;
    size_t constantCurveValueCount;
    float* constantCurveValues; // 3 per position or scale, 4 per rotation
    kinetra::animation::AnimationSet* animationSet;
};

// The clip list's positions are the clip indices the controller's states use; null
// for no controller. Clips that cannot be resolved or have no muscle clip play empty.
AnimationSetBindings* CreateAnimationSetBindings(const kinetra::animation::ControllerConstant* controller, const dynamic_array<PPtr<AnimationClip> >& clips,
                                                 kinetra::memory::Allocator& allocator);
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, kinetra::memory::Allocator& allocator);

int GetCurveCountForBindingType(uint32_t attribute);
bool DoesBindingSupportConstantCurveOptimization(const GenericBinding& binding);
inline bool IsPPtrAnimation(const GenericBinding& binding) { return binding.isPPtrCurve != 0; }
}
}
