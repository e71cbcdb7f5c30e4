#pragma once

// The clips a controller plays, which output curve feeds which animated value,
// and the layout and masks of the animated values.

#include <cstdint>
#include "Runtime/kinetra/math/xform.h"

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

// Floats of the layout bound to consecutive curves: float m_First + k reads curve m_Curve + k.
struct CurveRun
{
    uint32_t m_First;
    uint32_t m_Count;
    int32_t m_Curve;
};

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
    // m_FloatIndex as runs in value order, closed by an empty run at the float count; null until
    // BuildFloatRuns: a slot then copies whole runs instead of looking up every float.
    CurveRun* m_FloatRuns;
    ClipBindings() : m_PositionIndex(nullptr), m_QuaternionIndex(nullptr), m_ScaleIndex(nullptr), m_FloatIndex(nullptr), m_IntIndex(nullptr),
                     m_IntegerRemap(nullptr), m_IntegerRemapCount(0), m_FloatRuns(nullptr) {}
};

// Made once the float table of floatCount entries is filled in; replaces runs made before.
void BuildFloatRuns(ClipBindings& bindings, uint32_t floatCount, memory::Allocator& allocator);

struct AnimationSetClip
{
    const ClipMuscleConstant* m_Clip; // null for a missing clip
    int32_t m_ClipIndex;
    int32_t m_BoundCurveCount;
    ClipBindings m_Bindings;
    int32_t m_Reserved;
    // Set by CompleteClipBinding for a clip with motion curves: its motion at start and stop,
    // which every evaluation of its root motion needs.
    bool m_MotionKnown;
    math::xform m_MotionStartX;
    math::xform m_MotionStopX;
    AnimationSetClip() : m_Clip(nullptr), m_ClipIndex(-1), m_BoundCurveCount(0), m_Reserved(0), m_MotionKnown(false) {}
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

// The bind-time caches of an entry whose clip and tables are in place (floatCount floats).
void CompleteClipBinding(AnimationSetClip& entry, uint32_t floatCount, memory::Allocator& allocator);

// An empty set for the controller's clip list; the binding set-up fills it in.
AnimationSet* CreateAnimationSet(const ControllerConstant* controller, uint32_t clipCount, memory::Allocator& allocator);
void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator);
// With useBoundCurveCount only the curves the bindings use are sampled.
AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet* set, bool useBoundCurveCount, memory::Allocator& allocator);
void DestroyAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator);
}
}
