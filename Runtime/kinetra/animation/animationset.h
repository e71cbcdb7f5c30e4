#pragma once

// The clips a controller plays, which output curve feeds which animated value,
// and the layout and masks of the animated values.

#include <cstdint>

namespace kinetra
{
struct ValueArrayConstant;
struct ValueArrayMask;
namespace memory { class Allocator; }

namespace animation
{
struct ClipMuscleConstant;
struct ClipMemory;
struct ClipOutput;
struct ControllerConstant;

struct ClipBindings
{
    // Per value of the layout, by type: the value's first curve in the clip's output, −1 for none.
    int16_t* m_PositionIndex;
    int16_t* m_QuaternionIndex;
    int16_t* m_ScaleIndex;
    int16_t* m_FloatIndex;
    int16_t* m_IntIndex;
    const int32_t* m_IntegerRemap; // not owned
    uint32_t m_IntegerRemapCount;  // entries of m_IntegerRemap; an int value beyond them selects no object
    ClipBindings() : m_PositionIndex(nullptr), m_QuaternionIndex(nullptr), m_ScaleIndex(nullptr), m_FloatIndex(nullptr), m_IntIndex(nullptr),
                     m_IntegerRemap(nullptr), m_IntegerRemapCount(0) {}
};

struct AnimationSetClip
{
    const ClipMuscleConstant* m_Clip; // null for a missing clip
    int32_t m_ClipIndex;
    int32_t m_BoundCurveCount;
    ClipBindings m_Bindings;
    int32_t m_Reserved;
    AnimationSetClip() : m_Clip(nullptr), m_ClipIndex(-1), m_BoundCurveCount(0), m_Reserved(0) {}
};

struct AnimationSet
{
    uint32_t m_MaxBlendState;
    uint32_t m_LayerCount;
    uint32_t m_ClipCount;
    AnimationSetClip* m_ClipArray;
    uint32_t m_ParameterCount;
    int32_t* m_ParameterCurveIndex;
    ValueArrayConstant* m_DynamicValuesConstant;
    ValueArrayMask** m_LayerMaskArray;
    int32_t m_GravityWeightIndex;
    int32_t m_IntegerRemapStride;
    bool m_HasMotionCurves;
    AnimationSet()
        : m_MaxBlendState(2), m_LayerCount(0), m_ClipCount(0), m_ClipArray(nullptr), m_ParameterCount(0), m_ParameterCurveIndex(nullptr),
          m_DynamicValuesConstant(nullptr), m_LayerMaskArray(nullptr), m_GravityWeightIndex(-1), m_IntegerRemapStride(-1), m_HasMotionCurves(false) {}
};

// Per instance: the sampling memory of each clip (null for a missing one) and one output shared by all.
struct AnimationSetMemory
{
    uint32_t m_ClipCount;
    ClipMemory** m_ClipMemory;
    ClipOutput* m_ClipOutput;
    AnimationSetMemory() : m_ClipCount(0), m_ClipMemory(nullptr), m_ClipOutput(nullptr) {}
};

// An empty set for the controller's clip list; the binding set-up fills it in.
AnimationSet* CreateAnimationSet(const ControllerConstant* controller, uint32_t clipCount, memory::Allocator& allocator);
void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator);
// With useBoundCurveCount only the curves the bindings use are sampled.
AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet* set, bool useBoundCurveCount, memory::Allocator& allocator);
void DestroyAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator);
}
}
