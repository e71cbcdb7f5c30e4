#pragma once

// The run-time form of one humanoid clip: its curves, the clip curve behind each of
// the 134 fixed muscle channels (motion, body, goals, body and finger muscles), the
// playable range, the loop and root-motion options and the values the clip builder
// computed once. Also the channel table itself, shared by all clips.

#include <cmath>
#include <cstdint>
#include "Runtime/Serialize/Blobification/OffsetPtr.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/math/xform.h"

namespace kinetra
{
namespace memory { class Allocator; }

namespace animation
{
struct Clip;
struct ClipInput;
struct ClipMemory;
struct ClipOutput;

enum
{
    kMotionChannels = 0, kRootChannels = 7, kGoalChannels = 14, kMuscleChannels = 42, kLeftFingerChannels = 94, kRightFingerChannels = 114,
    kChannelCount = 134
};

struct MuscleIndexId
{
    int32_t index;
    uint32_t id;
};

struct ValueDelta
{
    float m_Start;
    float m_Stop;

    static const char* GetTypeString() { return "ValueDelta"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ClipMuscleConstant
{
    human::HumanPose m_DeltaPose;
    math::xform m_StartX;
    math::xform m_LeftFootStartX;
    math::xform m_RightFootStartX;
    math::float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime;
    float m_StopTime;
    float m_OrientationOffsetY;
    float m_Level;
    float m_CycleOffset;
    float m_AverageAngularSpeed;
    int32_t m_IndexArray[kChannelCount];
    uint32_t m_ValueArrayDeltaCount;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    bool m_Mirror;
    bool m_LoopTime;
    bool m_LoopBlend;
    bool m_LoopBlendOrientation;
    bool m_LoopBlendPositionY;
    bool m_LoopBlendPositionXZ;
    bool m_KeepOriginalOrientation;
    bool m_KeepOriginalPositionY;
    bool m_KeepOriginalPositionXZ;
    bool m_HeightFromFeet;

    ClipMuscleConstant();

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The standard CRC-32 of a name's bytes.
uint32_t crc32(const char* text);

// Channel table; built once before any evaluation.
void InitializeMuscleClipTables();
const char* GetMuscleCurveName(int32_t channel);
int32_t FindMuscleIndex(uint32_t id);
int32_t GetMuscleCurveTQIndex(int32_t channel);
bool GetMuscleCurveInMask(const human::HumanPoseMask& mask, int32_t channel);
float GetMuscleCurveValue(const human::HumanPose& pose, const math::xform& motionX, int32_t channel);
float GetXformCurveValue(const math::xform& x, int32_t component);
float GetVectorCurveValue(const math::float4& v, int32_t component);

// Constant.
ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, memory::Allocator& allocator);
void DestroyClipMuscleConstant(ClipMuscleConstant* constant, memory::Allocator& allocator);
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);
void GetHumanPose(const ClipMuscleConstant& constant, const float* values, human::HumanPose& pose);
void GetHumanPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, human::HumanPose& pose);
math::xform EvaluateMotion(const ClipMuscleConstant& constant, ClipMemory& memory, float time);
// The same from the clip's values just sampled at that time (EvaluateClip), where they hold the curve.
math::xform EvaluateMotion(const ClipMuscleConstant& constant, ClipMemory& memory, float time, const float* sampled);
math::xform EvaluateRoot(const ClipMuscleConstant& constant, ClipMemory& memory, float time);
math::xform EvaluateGoal(const ClipMuscleConstant& constant, ClipMemory& memory, float time, int32_t goal);
math::xform GetMotionStartX(const ClipMuscleConstant& constant);
math::xform GetMotionStopX(const ClipMuscleConstant& constant);
math::xform GetRootStartX(const ClipMuscleConstant& constant);
math::xform GetRootStopX(const ClipMuscleConstant& constant);
void InitClipMuscleDeltaValues(ClipMuscleConstant& constant);
void InitClipMuscleDeltaPose(ClipMuscleConstant& constant);
void ComputeClipMuscleDeltaPose(const ClipMuscleConstant& constant, float time1, float time2, human::HumanPose& deltaPose, math::xform& startX,
                                math::xform& leftFootStartX, math::xform& rightFootStartX, memory::Allocator& allocator);
}
}

namespace kinetra
{
namespace animation
{
struct MotionOutput;

struct ClipMuscleInput
{
    float m_Time;         // normalised: 1 is one clip length
    float m_PreviousTime;
    int32_t m_TargetIndex; // 0 root motion, 1 body, 2 to 5 the goals
    float m_TargetTime;
    float m_TimeScale;     // its sign plays backwards, its magnitude converts to elapsed time
    bool m_Mirror;
    float m_CycleOffset;

    ClipMuscleInput() : m_Time(0.0f), m_PreviousTime(0.0f), m_TargetIndex(0), m_TargetTime(1.0f), m_TimeScale(1.0f), m_Mirror(false), m_CycleOffset(0.0f) {}
};

ClipMuscleInput* CreateClipMuscleInput(const ClipMuscleConstant* constant, memory::Allocator& allocator);
void DestroyClipMuscleInput(ClipMuscleInput* input, memory::Allocator& allocator);

// A normalised time as clip time, a looping one wrapped from the given side of a cycle's start: a
// negative fraction of normalisedTime + cycleOffset moves up one cycle exactly when negativeSide is set.
// In line: a slot works out four of these a frame.
inline float ComputeClipTimeOnSide(float normalisedTime, float startTime, float stopTime, float cycleOffset, bool loop, float timeScale,
                                   float& normalisedInClip, float& cycle, bool negativeSide)
{
    const float shifted = normalisedTime + cycleOffset;
    cycle = std::trunc(shifted);
    float m;
    if (loop)
    {
        m = shifted - cycle;
        if (negativeSide)
            m += 1.0f;
    }
    else
    {
        m = math::clampScalar(normalisedTime, 0.0f, 1.0f);
    }
    normalisedInClip = math::signBitSet(timeScale) ? 1.0f - m : m;
    return startTime + normalisedInClip * (stopTime - startTime);
}

// A normalised time as clip time. A looping time wraps by the sign of
// normalisedTime + cycleOffset; negativeTime is kept for callers and not needed.
inline float ComputeClipTime(float normalisedTime, float startTime, float stopTime, float cycleOffset, bool loop, float timeScale, float& normalisedInClip,
                             float& cycle, bool)
{
    // The sign of the shifted time decides the wrap: -0.1 with an offset of 0.5 is 0.4.
    return ComputeClipTimeOnSide(normalisedTime, startTime, stopTime, cycleOffset, loop, timeScale, normalisedInClip, cycle,
                                 normalisedTime + cycleOffset < 0.0f);
}

// A clip time with its normalised time in the clip and its cycle, as the clip's evaluations work it out.
struct ClipTimeAt
{
    float time;
    float inClip;
    float cycle;
};
inline ClipTimeAt ComputeClipTimeAt(const ClipMuscleConstant& constant, float cycleOffset, float timeScale, float normalisedTime)
{
    ClipTimeAt t;
    t.time = ComputeClipTime(normalisedTime, constant.m_StartTime, constant.m_StopTime, constant.m_CycleOffset + cycleOffset, constant.m_LoopTime, timeScale,
                             t.inClip, t.cycle, false);
    return t;
}

// A step's previous time, wrapped on the side of the cycle's start that its current time is on:
// crossing normalised time 0 passes no whole cycle, so 0.05 before -0.05 plays from 1.05 (past the
// end) and -0.05 before 0.05 from before the start, never from the far end of the clip.
inline ClipTimeAt ComputeClipTimeBefore(const ClipMuscleConstant& constant, float cycleOffset, float timeScale, float previousTime, float currentTime)
{
    const float offset = constant.m_CycleOffset + cycleOffset;
    ClipTimeAt t;
    t.time = ComputeClipTimeOnSide(previousTime, constant.m_StartTime, constant.m_StopTime, offset, constant.m_LoopTime, timeScale, t.inClip, t.cycle,
                                   currentTime + offset < 0.0f);
    return t;
}

void EvaluateClipMusclePrevTime(const ClipMuscleConstant* constant, const ClipMuscleInput* input, MotionOutput* output, ClipMemory* memory);
void EvaluateClipRootMotionDeltaX(const ClipMuscleConstant* constant, const ClipMuscleInput* input, MotionOutput* output, ClipMemory* memory);
// The same for a clip with motion curves whose start and stop motion (GetMotionStartX, GetMotionStopX) are at hand.
void EvaluateClipMotionCurvesDeltaX(const ClipMuscleConstant* constant, const ClipMuscleInput* input, const math::xform& start, const math::xform& stop,
                                    MotionOutput* output, ClipMemory* memory);
// The same with the clip's curves sampled at clipInput's time into clipOutput (EvaluateClip) between the
// previous and the current motion, and the current motion read from them when the times agree.
void EvaluateClipMotionCurvesDeltaX(const ClipMuscleConstant* constant, const ClipMuscleInput* input, const math::xform& start, const math::xform& stop,
                                    MotionOutput* output, ClipMemory* memory, const ClipInput* clipInput, ClipOutput* clipOutput);
// The same with input's current and previous clip times already worked out (ComputeClipTimeAt).
void EvaluateClipMotionCurvesDeltaX(const ClipMuscleConstant* constant, const ClipMuscleInput* input, const math::xform& start, const math::xform& stop,
                                    MotionOutput* output, ClipMemory* memory, const ClipInput* clipInput, ClipOutput* clipOutput, const ClipTimeAt& now,
                                    const ClipTimeAt& before);
void EvaluateClipMuscle(const ClipMuscleConstant* constant, const ClipMuscleInput* input, const float* values, MotionOutput* output, human::HumanPose* pose,
                        ClipMemory* memory);
// The motion from previous to current across wraps of the clip from start to stop.
math::xform GetDeltaX(const math::xform& current, const math::xform& previous, const math::xform& start, const math::xform& stop, int32_t wraps);
void InitClipMuscleAverageSpeed(ClipMuscleConstant& constant, int32_t sampleCount);
}
}
