/*
 * Declares the builder that holds curves on their way into a clip, and the functions that work on
 * it. A caller sets the sample rate and time range, adds curves in the order of the CurveGroup
 * arrays, calls PrepareClipBuilder once the last one is in, and then BuildMuscleClip.
 * PatchMuscleClipWithInfo can later put other settings into a finished clip, and
 * CstToAnimationClipSettings reads them back.
 */
#pragma once

// Builds a Kinetra muscle clip from the keyframed curves of a clip: each curve is
// classified streamed, dense or constant, laid out positions, rotations, scales,
// generic floats and object references within its part, and described by one key
// of the clip's binding constant. An entry point for tools; the player never calls it.

#include <cstdint>
#include <limits>
#include <string>
#include "Runtime/Animation/PPtrKeyframe.h"
#include "Runtime/Interfaces/IAnimationBinding.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/kinetra/animation/muscleclip.h"

namespace kinetra { namespace memory { class Allocator; } }
namespace OrlimEngine { namespace Animation { struct AnimationClipBindingConstant; } }

// The values index KinetraClipBuilder::curves and set the order in which the parts' bindings and
// muscle indices follow one another. kInvalidCurve has to be caught before it is used as an index.
enum ClipOptType
{
    kInvalidCurve = -1,
    kStreamedClip = 0,
    kDenseClip = 1,
    kConstantClip = 2,
    kClipOptCount = 3
};

struct AnimationClipSettings
{
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
    bool m_Mirror = false;
};

struct KinetraClipBuilder
{
    struct CurveGroup
    {
        dynamic_array<AnimationCurveVec3*> positionCurves;
        dynamic_array<AnimationCurveQuat*> rotationCurves;
        dynamic_array<AnimationCurveVec3*> scaleCurves;
        dynamic_array<AnimationCurve*> genericCurves;
        dynamic_array<const dynamic_array<PPtrKeyframe>*> pptrCurves;
        // Counted in floats, so a position adds 3 and a rotation 4; PrepareClipBuilder fills in
        // both counts.
        uint64_t curveCount = 0;
        uint64_t keyCount = 0;
        // One entry per curve, in the order in which the arrays above are listed.
        dynamic_array<GenericBinding> bindings;
    };

    // Indexed by a muscle binding's attribute; holds the float index across the three parts, or -1
    // for none.
    int32_t muscleIndexArray[kinetra::animation::kChannelCount];
    CurveGroup curves[kClipOptCount];
    uint64_t totalBindingCount = 0;
    uint64_t totalCurveCount = 0;
    bool hasAnimationEvents = false; // lets a builder without curves count as usable
    // An inverted range, so a caller's first min or max with a real time replaces it.
    // BuildMuscleClip hands both ends to the dense clip as they stand.
    float startTime = std::numeric_limits<float>::infinity();
    float stopTime = -std::numeric_limits<float>::infinity();
    // Used as soon as a curve is added, to choose between dense and streamed.
    float sampleRate = 30.0f;

    KinetraClipBuilder();
};

ClipOptType ClassifyCurve(const AnimationCurveVec3& curve, bool forceStreamed, float sampleRate);
ClipOptType ClassifyCurve(const AnimationCurveQuat& curve, bool forceStreamed, float sampleRate);
ClipOptType ClassifyCurve(const AnimationCurve& curve, bool forceStreamed, float sampleRate);

// Curves are referred to, not copied: they must outlive BuildMuscleClip.
void AddPositionCurveToClipBuilder(AnimationCurveVec3& curve, const std::string& path, KinetraClipBuilder& builder, bool forceStreamed);
void AddRotationCurveToClipBuilder(AnimationCurveQuat& curve, const std::string& path, KinetraClipBuilder& builder, bool forceStreamed);
void AddScaleCurveToClipBuilder(AnimationCurveVec3& curve, const std::string& path, KinetraClipBuilder& builder, bool forceStreamed);
void AddGenericCurveToClipBuilder(AnimationCurve& curve, const GenericBinding& binding, KinetraClipBuilder& builder, bool forceStreamed);
void AddPPtrCurveToClipBuilder(const dynamic_array<PPtrKeyframe>& keys, const GenericBinding& binding, KinetraClipBuilder& builder);

bool PrepareClipBuilder(KinetraClipBuilder& builder);
kinetra::animation::ClipMuscleConstant* BuildMuscleClip(const KinetraClipBuilder& builder, const AnimationClipSettings& settings, bool computeMotion,
                                                       OrlimEngine::Animation::AnimationClipBindingConstant& bindingConstant,
                                                       kinetra::memory::Allocator& allocator);
void PatchMuscleClipWithInfo(const AnimationClipSettings& settings, bool computeMotion, kinetra::animation::ClipMuscleConstant& constant);
void CstToAnimationClipSettings(const kinetra::animation::ClipMuscleConstant& constant, AnimationClipSettings& settings);
