// The muscle channel table and the muscle clip constant: channels to human pose
// fields, transforms from channel groups, start and stop values, the delta pose.
#include "Runtime/kinetra/animation/muscleclip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/memory/allocator.h"

namespace kinetra
{
namespace animation
{
using math::float4;
using math::xform;

namespace
{
    // Includes the terminator: a longer name is cut to 127 characters, and its id is then the
    // checksum of the cut text.
    enum { kNameBytes = 128 };
    char s_MuscleName[kChannelCount][kNameBytes];
    // Filled by InitializeMuscleClipTables, which has to run before names or ids are looked up.
    // Afterwards it is ordered by id, so a position in it is not a channel number.
    MuscleIndexId s_MuscleIndexIdArray[kChannelCount];

    // This order is the layout of each channel group: offsets 0 to 2 are translation and 3 to 6
    // rotation. GroupX and GetXformCurveValue depend on it.
    const char* const kGroupComponents[7] = {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"};

    void SetName(int32_t channel, const char* a, const char* b = "", const char* c = "", const char* d = "")
    {
        std::snprintf(s_MuscleName[channel], kNameBytes, "%s%s%s%s", a, b, c, d);
    }

    // A channel group of seven as a transform: defaults for absent curves, the rotation normalised.
    template<class Value>
    xform GroupX(const ClipMuscleConstant& constant, int32_t first, Value value)
    {
        // Channel by channel into registers: a staging array would be stored lane by lane and read back whole.
        const int32_t* indices = &constant.m_IndexArray[first];
        // Maps a channel to its curve and calls value only for a curve that exists, with the curve
        // index and not the channel.
        auto at = [&](int32_t i, float absent) { return indices[i] >= 0 ? value(indices[i]) : absent; };
        const float4 t(at(0, 0.0f), at(1, 0.0f), at(2, 0.0f), 0.0f);
        // Q.w alone defaults to 1, so a group without curves becomes the identity. If Q.y is the
        // only curve and reads 1, the raw (0, 1, 0, 1) normalises to about (0, 0.707, 0, 0.707).
        const float4 q(at(3, 0.0f), at(4, 0.0f), at(5, 0.0f), at(6, 1.0f));
        return xform(t, math::normalizeFast(q), float4(1, 1, 1, 1));
    }

    template<class Value>
    void FillPose(const ClipMuscleConstant& constant, Value value, human::HumanPose& pose)
    {
        // A muscle or finger channel without a curve reads 0, so every degree of freedom in the
        // pose is overwritten, not left from earlier use.
        auto channel = [&](int32_t c) { const int32_t index = constant.m_IndexArray[c]; return index >= 0 ? value(index) : 0.0f; };
        pose.m_RootX = GroupX(constant, kRootChannels, value);
        for (int32_t g = 0; g < human::kLastGoal; ++g)
        {
            // Goals follow the root in blocks of seven, so goal 1 starts at kGoalChannels + 7.
            // Only translation and rotation are written; the goal's scale stays as the caller had
            // it.
            const xform x = GroupX(constant, kGoalChannels + 7 * g, value);
            pose.m_GoalArray[g].m_X.t = x.t;
            pose.m_GoalArray[g].m_X.q = x.q;
        }
        for (int32_t i = 0; i < human::kLastDoF; ++i)
            pose.m_DoFArray[i] = channel(kMuscleChannels + i);
        for (int32_t i = 0; i < hand::s_DoFCount; ++i)
        {
            pose.m_LeftHandPose.m_DoFArray[i] = channel(kLeftFingerChannels + i);
            pose.m_RightHandPose.m_DoFArray[i] = channel(kRightFingerChannels + i);
        }
    }

    // Evaluates just the curves this group has, at most seven, where EvaluateClip would sample the
    // clip's whole output. memory must have been created for this same clip.
    xform EvaluateGroup(const ClipMuscleConstant& constant, ClipMemory& memory, float time, int32_t first)
    {
        ClipInput input;
        input.m_Time = time;
        const Clip* clip = constant.m_Clip.Get();
        return GroupX(constant, first, [&](int32_t index) { return EvaluateClipAtIndex(clip, &input, &memory, uint32_t(index)); });
    }

    bool AnyCurve(const ClipMuscleConstant& constant, int32_t first)
    {
        // A single present curve is enough, even one translation axis; GroupX supplies defaults
        // for the others.
        for (int32_t i = first; i < first + 7; ++i)
            if (constant.m_IndexArray[i] != -1)
                return true;
        return false;
    }
}

namespace
{
    // The reflected table of 0x04C11DB7 (zlib's and PNG's CRC-32). The engine's own
    // CRC mixes table and update differently and gives other ids.
    struct Crc32Table
    {
        uint32_t entries[256];
        // Built at compile time, so crc32 can be used during static initialisation without
        // depending on order.
        constexpr Crc32Table() : entries()
        {
            for (uint32_t i = 0; i < 256; ++i)
            {
                uint32_t c = i;
                // Eight steps, one per bit of the index. Index 128 shifts down to 1 in seven steps
                // and the eighth turns it into 0xEDB88320, which is entry 128.
                for (int k = 0; k < 8; ++k)
                    c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                entries[i] = c;
            }
        }
    };
    constexpr Crc32Table s_Crc32;
}

// text must be a non-null, zero-terminated string; an empty one gives 0.
uint32_t crc32(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    // Bytes are read as unsigned so that characters above 127 are not sign-extended before they
    // are mixed in.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        crc = (crc >> 8) ^ s_Crc32.entries[(crc ^ *p) & 0xFFu];
    return ~crc;
}

// --- Channel table -------------------------------------------------------------

void InitializeMuscleClipTables()
{
    // The order here is the channel order. Group 2 with component 4 is channel 7 * 2 + 4 = 18,
    // named "LeftFootQ.y".
    const char* const kGroups[6] = {"Motion", "Root", "LeftFoot", "RightFoot", "LeftHand", "RightHand"};
    for (int32_t group = 0; group < 6; ++group)
        for (int32_t i = 0; i < 7; ++i)
            SetName(7 * group + i, kGroups[group], kGroupComponents[i]);
    for (int32_t i = 0; i < human::kLastDoF; ++i)
        SetName(kMuscleChannels + i, human::MuscleName(uint32_t(i)));
    for (int32_t finger = 0; finger < 5; ++finger)
        for (int32_t axis = 0; axis < 4; ++axis)
        {
            // Four channels per finger: finger 2, axis 3 is offset 11. FillPose uses the same
            // offset into the hand's m_DoFArray, so both must change together.
            const int32_t i = finger * 4 + axis;
            SetName(kLeftFingerChannels + i, "LeftHand.", hand::FingerName(uint32_t(finger)), ".", hand::FingerDoFName(uint32_t(axis)));
            SetName(kRightFingerChannels + i, "RightHand.", hand::FingerName(uint32_t(finger)), ".", hand::FingerDoFName(uint32_t(axis)));
        }
    // Must come after all the names are set, since each id is the checksum of the finished name.
    // The channel is stored beside the id because sorting moves the entries.
    for (int32_t channel = 0; channel < kChannelCount; ++channel)
        s_MuscleIndexIdArray[channel] = MuscleIndexId{channel, crc32(s_MuscleName[channel])};
    // Stable, so if two names shared an id the lower channel would stay first and be the one
    // FindMuscleIndex returns.
    std::stable_sort(s_MuscleIndexIdArray, s_MuscleIndexIdArray + kChannelCount,
                     [](const MuscleIndexId& a, const MuscleIndexId& b) { return a.id < b.id; });
}

// The channel is not checked: it must lie from 0 to kChannelCount - 1. The string belongs to the
// static table and must not be freed.
const char* GetMuscleCurveName(int32_t channel) { return s_MuscleName[channel]; }

int32_t FindMuscleIndex(uint32_t id)
{
    // A linear scan, so a miss visits the full table before giving -1.
    for (const MuscleIndexId& entry : s_MuscleIndexIdArray)
        if (entry.id == id)
            return entry.index;
    return -1;
}

// Works because the transform groups are laid end to end from channel 0: channel 18 gives 18 % 7 =
// 4, the Q.y component. Muscles, fingers and negative channels give -1.
int32_t GetMuscleCurveTQIndex(int32_t channel) { return channel >= 0 && channel < kMuscleChannels ? channel % 7 : -1; }

// The tests climb through the channel ranges, and each relies on the earlier ones having returned,
// so their order must follow the channel layout. Motion channels pass whatever the mask holds.
bool GetMuscleCurveInMask(const human::HumanPoseMask& mask, int32_t channel)
{
    if (channel < 0)
        return false;
    if (channel < kRootChannels)
        return true;
    if (channel < kGoalChannels)
        return mask.test(human::kMaskRootIndex);
    // Integer division finds the goal: offset 9 gives 9 / 7 = 1, the second goal, so all seven
    // channels of a goal share one bit.
    if (channel < kMuscleChannels)
        return mask.test(uint32_t(human::kMaskGoalStartIndex + (channel - kGoalChannels) / 7));
    if (channel < kLeftFingerChannels)
        return mask.test(uint32_t(human::kMaskDoFStartIndex + channel - kMuscleChannels));
    // All fingers of a hand hang on one bit; they cannot be masked singly.
    if (channel < kRightFingerChannels)
        return mask.test(human::kMaskLeftHand);
    if (channel < kChannelCount)
        return mask.test(human::kMaskRightHand);
    return false;
}

// Components count through translation and then rotation: 4 reads q[1]. Scale has no channel, and
// an index outside 0 to 6 reads 0.
float GetXformCurveValue(const xform& x, int32_t component)
{
    if (component >= 0 && component < 3)
        return x.t[component];
    if (component >= 3 && component < 7)
        return x.q[component - 3];
    return 0.0f;
}

float GetVectorCurveValue(const float4& v, int32_t component) { return component >= 0 && component < 3 ? v[component] : 0.0f; }

// The reverse of FillPose, by the same ranges. Motion comes in separately because FillPose puts no
// motion transform in the pose. A channel outside the table gives 0.
float GetMuscleCurveValue(const human::HumanPose& pose, const xform& motionX, int32_t channel)
{
    if (channel < 0)
        return 0.0f;
    if (channel < kRootChannels)
        return GetXformCurveValue(motionX, channel);
    if (channel < kGoalChannels)
        return GetXformCurveValue(pose.m_RootX, channel - kRootChannels);
    // Quotient and remainder pick goal and component: offset 9 is goal 1, component 2, its T.z.
    if (channel < kMuscleChannels)
        return GetXformCurveValue(pose.m_GoalArray[(channel - kGoalChannels) / 7].m_X, (channel - kGoalChannels) % 7);
    if (channel < kLeftFingerChannels)
        return pose.m_DoFArray[channel - kMuscleChannels];
    if (channel < kRightFingerChannels)
        return pose.m_LeftHandPose.m_DoFArray[channel - kLeftFingerChannels];
    if (channel < kChannelCount)
        return pose.m_RightHandPose.m_DoFArray[channel - kRightFingerChannels];
    return 0.0f;
}

// --- Constant --------------------------------------------------------------------

ClipMuscleConstant::ClipMuscleConstant()
    : m_AverageSpeed(0, 0, 0, 0), m_StartTime(0.0f), m_StopTime(1.0f), m_OrientationOffsetY(0.0f), m_Level(0.0f), m_CycleOffset(0.0f),
      m_AverageAngularSpeed(0.0f), m_ValueArrayDeltaCount(0), m_Mirror(false), m_LoopTime(false), m_LoopBlend(false), m_LoopBlendOrientation(false),
      m_LoopBlendPositionY(false), m_LoopBlendPositionXZ(false), m_KeepOriginalOrientation(false), m_KeepOriginalPositionY(true),
      m_KeepOriginalPositionXZ(false), m_HeightFromFeet(false)
{
    // -1 marks an absent channel. Zero would not do, since it is the index of the first curve.
    std::fill(m_IndexArray, m_IndexArray + kChannelCount, -1);
}

// clip must not be null, as its curves are counted here. DestroyClipMuscleConstant does not
// release it, so it stays with the caller. The result is null only if the constant itself cannot
// be allocated.
ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, memory::Allocator& allocator)
{
    ClipMuscleConstant* constant = memory::Construct<ClipMuscleConstant>(allocator, 16);
    if (constant == nullptr)
        return nullptr;
    constant->m_Clip.Set(clip);
    const uint32_t count = GetClipCurveCount(*clip);
    ValueDelta* deltas = memory::ConstructArray<ValueDelta>(allocator, count, 4);
    // If the array could not be allocated the count is 0, which makes InitClipMuscleDeltaValues
    // write nothing.
    constant->m_ValueArrayDeltaCount = deltas != nullptr ? count : 0;
    constant->m_ValueArrayDelta.Set(deltas);
    return constant;
}

void DestroyClipMuscleConstant(ClipMuscleConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The array goes first because its pointer lives inside the constant. Pass the allocator that
    // created both.
    memory::Release(allocator, constant->m_ValueArrayDelta.Get());
    allocator.Deallocate(constant);
}

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant) { return GetClipCurveCount(*constant.m_Clip); }
bool HasMotionCurves(const ClipMuscleConstant& constant) { return AnyCurve(constant, kMotionChannels); }
bool HasRootCurves(const ClipMuscleConstant& constant) { return AnyCurve(constant, kRootChannels); }

// values is indexed by curve, as in ClipOutput::m_Values, and must reach the highest index held in
// m_IndexArray.
void GetHumanPose(const ClipMuscleConstant& constant, const float* values, human::HumanPose& pose)
{
    FillPose(constant, [values](int32_t index) { return values[index]; }, pose);
}

// Gives the pose at the start time from stored values, without sampling, so the deltas must have
// been filled.
void GetHumanPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, human::HumanPose& pose)
{
    FillPose(constant, [deltas](int32_t index) { return deltas[index].m_Start; }, pose);
}

xform EvaluateMotion(const ClipMuscleConstant& constant, ClipMemory& memory, float time) { return EvaluateGroup(constant, memory, time, kMotionChannels); }

xform EvaluateMotion(const ClipMuscleConstant& constant, ClipMemory& memory, float time, const float* sampled)
{
    // The sampled values hold the streamed curves, the dense ones when the clip has frames and the
    // constants the memory samples; the sampling of each is the one a single curve gets.
    ClipInput input;
    // Must be the time at which sampled was taken; otherwise curves read from the array and curves
    // evaluated here would mix two moments.
    input.m_Time = time;
    const Clip* clip = constant.m_Clip.Get();
    const uint32_t streamed = clip->m_StreamedClip.curveCount;
    const uint32_t denseEnd = streamed + clip->m_DenseClip.m_CurveCount;
    // With no frames the dense range still occupies indices but was not sampled. For 10 streamed
    // curves, 5 dense ones, no frames and 3 sampled constants, sampledEnd is 10, denseEnd 15 and
    // constantEnd 18.
    const uint32_t sampledEnd = clip->m_DenseClip.m_FrameCount > 0 ? denseEnd : streamed;
    const uint32_t constantEnd = denseEnd + uint32_t(memory.m_ConstantCount);
    return GroupX(constant, kMotionChannels, [&](int32_t index) {
        const uint32_t i = uint32_t(index);
        // With those numbers, index 16 is read from sampled, while 12 and 18 are evaluated singly.
        return i < sampledEnd || (i >= denseEnd && i < constantEnd) ? sampled[i] : EvaluateClipAtIndex(clip, &input, &memory, i);
    });
}
xform EvaluateRoot(const ClipMuscleConstant& constant, ClipMemory& memory, float time) { return EvaluateGroup(constant, memory, time, kRootChannels); }
// goal is not checked and must be from 0 to kLastGoal - 1.
xform EvaluateGoal(const ClipMuscleConstant& constant, ClipMemory& memory, float time, int32_t goal)
{
    return EvaluateGroup(constant, memory, time, kGoalChannels + 7 * goal);
}

// Reads the stored deltas, so it reflects the start time as it was when InitClipMuscleDeltaValues
// last ran; a later change of m_StartTime does not show until then.
xform GetMotionStartX(const ClipMuscleConstant& constant)
{
    const ValueDelta* d = constant.m_ValueArrayDelta.Get();
    return GroupX(constant, kMotionChannels, [d](int32_t index) { return d[index].m_Start; });
}
xform GetMotionStopX(const ClipMuscleConstant& constant)
{
    const ValueDelta* d = constant.m_ValueArrayDelta.Get();
    return GroupX(constant, kMotionChannels, [d](int32_t index) { return d[index].m_Stop; });
}
xform GetRootStartX(const ClipMuscleConstant& constant)
{
    const ValueDelta* d = constant.m_ValueArrayDelta.Get();
    return GroupX(constant, kRootChannels, [d](int32_t index) { return d[index].m_Start; });
}
xform GetRootStopX(const ClipMuscleConstant& constant)
{
    const ValueDelta* d = constant.m_ValueArrayDelta.Get();
    return GroupX(constant, kRootChannels, [d](int32_t index) { return d[index].m_Stop; });
}

// Set m_StartTime and m_StopTime before calling, and have the delta array allocated. All working
// buffers are temporary and are gone on return.
void InitClipMuscleDeltaValues(ClipMuscleConstant& constant)
{
    memory::KinetraAllocator allocator(kMemTempAlloc);
    const Clip* clip = constant.m_Clip.Get();
    ClipMemory* memory = CreateClipMemory(clip, allocator);
    ClipOutput* start = CreateClipOutput(clip, allocator);
    ClipOutput* stop = CreateClipOutput(clip, allocator);
    // If any buffer is missing, the deltas keep their old values; the caller gets no sign of it.
    if (memory != nullptr && start != nullptr && stop != nullptr)
    {
        ClipInput input;
        input.m_Time = constant.m_StartTime;
        EvaluateClip(clip, &input, memory, start);
        input.m_Time = constant.m_StopTime;
        EvaluateClip(clip, &input, memory, stop);
        // The smaller count bounds both sides, so neither the delta array nor the outputs are
        // overrun if the two disagree.
        const uint32_t count = std::min(constant.m_ValueArrayDeltaCount, GetClipCurveCount(*clip));
        for (uint32_t i = 0; i < count; ++i)
            constant.m_ValueArrayDelta[i] = ValueDelta{start->m_Values[i], stop->m_Values[i]};
    }
    DestroyClipOutput(stop, allocator);
    DestroyClipOutput(start, allocator);
    DestroyClipMemory(memory, allocator);
}

// On failed allocation none of the four results is written, so the caller should give them
// sensible values beforehand.
void ComputeClipMuscleDeltaPose(const ClipMuscleConstant& constant, float time1, float time2, human::HumanPose& deltaPose, xform& startX,
                                xform& leftFootStartX, xform& rightFootStartX, memory::Allocator& allocator)
{
    const Clip* clip = constant.m_Clip.Get();
    ClipMemory* memory = CreateClipMemory(clip, allocator);
    ClipOutput* output = CreateClipOutput(clip, allocator);
    if (memory != nullptr && output != nullptr)
    {
        human::HumanPose a, b;
        ClipInput input;
        input.m_Time = time1;
        EvaluateClip(clip, &input, memory, output);
        // The first pose has to be taken out now, because the second evaluation overwrites the
        // same output.
        GetHumanPose(constant, output->m_Values, a);
        input.m_Time = time2;
        EvaluateClip(clip, &input, memory, output);
        GetHumanPose(constant, output->m_Values, b);
        human::HumanPoseSub(deltaPose, a, b);
        // All three start transforms come from the pose at time1.
        startX = a.m_RootX;
        leftFootStartX = a.m_GoalArray[human::kLeftFootGoal].m_X;
        rightFootStartX = a.m_GoalArray[human::kRightFootGoal].m_X;
    }
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
}

void InitClipMuscleDeltaPose(ClipMuscleConstant& constant)
{
    memory::KinetraAllocator allocator(kMemTempAlloc);
    // Results go into the constant that is also the input. That works because the computation
    // reads just m_Clip and m_IndexArray, neither of which it writes, and the times are passed by
    // value.
    ComputeClipMuscleDeltaPose(constant, constant.m_StartTime, constant.m_StopTime, constant.m_DeltaPose, constant.m_StartX, constant.m_LeftFootStartX,
                               constant.m_RightFootStartX, allocator);
}
}
}
