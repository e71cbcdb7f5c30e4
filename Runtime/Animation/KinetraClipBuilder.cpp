/*
 * Sorts keyframed curves into streamed, dense and constant groups and turns these into one muscle
 * clip. The Add functions classify a curve as it arrives and store a pointer to it next to its
 * binding. PrepareClipBuilder then counts floats and keys and works out where muscle curves will
 * land, and BuildMuscleClip sizes and fills the three parts from those counts. Binding order,
 * curve order and muscle indices describe one layout, so a change to one has to be made in the
 * others.
 */
#include "Runtime/Animation/KinetraClipBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Animation/StreamedClipBuilder.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/memory/allocator.h"

namespace
{
    // Compared with squared lengths, so 1e-12 allows a distance of 1e-6, the same as the float
    // tolerance below.
    const float kVectorTolerance = 1e-12f;
    const float kFloatTolerance = 1e-6f;

    // True also for NaN: all exponent bits set.
    bool IsNotFinite(float value) { return !std::isfinite(value); }

    float SqrLength(const Vector3f& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
    float SqrLength(const Quaternionf& q) { return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w; }
    Quaternionf Sub(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
    Quaternionf Add(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }

    // A NaN fails this test and infinity exceeds the tolerance, so a key with a non-finite slope
    // never counts as constant.
    bool IsWithin(float squared, float tolerance) { return squared <= tolerance; }

    bool IsConstantKey(const KeyframeTpl<Vector3f>& key, const KeyframeTpl<Vector3f>& first)
    {
        return IsWithin(SqrLength(key.value - first.value), kVectorTolerance) && IsWithin(SqrLength(key.inSlope), kVectorTolerance) &&
               IsWithin(SqrLength(key.outSlope), kVectorTolerance);
    }
    bool IsConstantKey(const KeyframeTpl<Quaternionf>& key, const KeyframeTpl<Quaternionf>& first)
    {
        // A rotation and its negation are the same rotation.
        const bool same = IsWithin(SqrLength(Sub(key.value, first.value)), kVectorTolerance) ||
                          IsWithin(SqrLength(Add(key.value, first.value)), kVectorTolerance);
        return same && IsWithin(SqrLength(key.inSlope), kVectorTolerance) && IsWithin(SqrLength(key.outSlope), kVectorTolerance);
    }
    bool IsConstantKey(const KeyframeTpl<float>& key, const KeyframeTpl<float>& first)
    {
        return std::fabs(key.value - first.value) <= kFloatTolerance && std::fabs(key.inSlope) <= kFloatTolerance &&
               std::fabs(key.outSlope) <= kFloatTolerance;
    }

    int ComponentCount(const float&) { return 1; }
    int ComponentCount(const Vector3f&) { return 3; }
    int ComponentCount(const Quaternionf&) { return 4; }
    const float* ComponentsOf(const float& v) { return &v; }
    const float* ComponentsOf(const Vector3f& v) { return v.GetPtr(); }
    const float* ComponentsOf(const Quaternionf& v) { return v.GetPtr(); }

    template<class T>
    bool HasNonFiniteSlope(const KeyframeTpl<T>& key)
    {
        for (int i = 0; i < ComponentCount(key.value); ++i)
            if (IsNotFinite(ComponentsOf(key.inSlope)[i]) || IsNotFinite(ComponentsOf(key.outSlope)[i]))
                return true;
        return false;
    }

    // No keys is invalid, keys that all match the first with flat slopes are constant, and the
    // rest are dense unless something demands streaming. The constant test comes before
    // forceStreamed, so a flat curve stays constant even when streaming is forced.
    template<class T>
    ClipOptType Classify(const AnimationCurveTpl<T>& curve, bool forceStreamed, float sampleRate)
    {
        const int n = curve.GetKeyCount();
        if (n == 0)
            return kInvalidCurve;
        bool constant = true;
        // Starts at key 0, which equals itself but must still have flat slopes, so a one-key curve
        // with a slope is not constant.
        for (int i = 0; i < n && constant; ++i)
            constant = IsConstantKey(curve.GetKey(i), curve.GetKey(0));
        if (constant)
            return kConstantClip;
        // The loop below starts at key 1, so the slopes of key 0 are checked here.
        if (forceStreamed || HasNonFiniteSlope(curve.GetKey(0)))
            return kStreamedClip;
        // At 30 samples a second the period is 0.0333 s and the limit about 0.0328 s: keys 0.0333
        // s apart stay dense, while one pair 0.02 s apart makes the whole curve streamed.
        for (int j = 1; j < n; ++j)
        {
            if (HasNonFiniteSlope(curve.GetKey(j)))
                return kStreamedClip;
            // Keys closer than one sample period (less half a millisecond) cannot be sampled.
            if (std::fabs(curve.GetKey(j).time - curve.GetKey(j - 1).time) - 1.0f / sampleRate < -0.0005f)
                return kStreamedClip;
        }
        return kDenseClip;
    }

    template<class T>
    uint64_t KeyCount(const dynamic_array<T*>& curves)
    {
        uint64_t count = 0;
        for (const T* curve : curves)
            count += uint64_t(curve->GetKeyCount());
        return count;
    }

    // Needs at least one key, which Classify ensures by calling empty curves invalid. The index
    // counts floats, not curves: a position at index 3 fills slots 3, 4 and 5.
    template<class T>
    void WriteConstant(float* values, int index, const AnimationCurveTpl<T>& curve)
    {
        const T& value = curve.GetKey(0).value;
        for (int i = 0; i < ComponentCount(value); ++i)
            values[index + i] = ComponentsOf(value)[i];
    }

    // Each key's object goes to the mapping; the curve's value is its index there.
    void AddMappedPPtrCurveToStreamedClip(StreamedClipBuilder* streamed, int curveIndex, const dynamic_array<PPtrKeyframe>& keys,
                                          OrlimEngine::Animation::AnimationClipBindingConstant& bindingConstant)
    {
        // The mapping is shared by the clip's object curves, so this curve's entries start at its
        // current size. If an earlier curve added 3 keys, this one with 2 keys gets the values 3
        // and 4. Repeated objects are not merged.
        const int32_t base = int32_t(bindingConstant.pptrCurveMapping.size());
        dynamic_array<float> times(keys.size(), kMemTempAlloc);
        dynamic_array<int32_t> values(keys.size(), kMemTempAlloc);
        for (size_t j = 0; j < keys.size(); ++j)
        {
            bindingConstant.pptrCurveMapping.push_back(keys[j].value);
            times[j] = keys[j].time;
            values[j] = base + int32_t(j);
        }
        AddIntegerCurveToStreamedClip(streamed, curveIndex, times.data(), values.data(), int(keys.size()));
    }

    // CstToAnimationClipSettings is the reverse of this copy, so a new setting has to be added to
    // both.
    void CopySettings(const AnimationClipSettings& settings, kinetra::animation::ClipMuscleConstant& constant)
    {
        constant.m_StartTime = settings.m_StartTime;
        constant.m_StopTime = settings.m_StopTime;
        constant.m_OrientationOffsetY = settings.m_OrientationOffsetY;
        constant.m_Level = settings.m_Level;
        constant.m_CycleOffset = settings.m_CycleOffset;
        constant.m_LoopTime = settings.m_LoopTime;
        constant.m_LoopBlend = settings.m_LoopBlend;
        constant.m_LoopBlendOrientation = settings.m_LoopBlendOrientation;
        constant.m_LoopBlendPositionY = settings.m_LoopBlendPositionY;
        constant.m_LoopBlendPositionXZ = settings.m_LoopBlendPositionXZ;
        constant.m_KeepOriginalOrientation = settings.m_KeepOriginalOrientation;
        constant.m_KeepOriginalPositionY = settings.m_KeepOriginalPositionY;
        constant.m_KeepOriginalPositionXZ = settings.m_KeepOriginalPositionXZ;
        constant.m_HeightFromFeet = settings.m_HeightFromFeet;
        constant.m_Mirror = settings.m_Mirror;
    }
}

KinetraClipBuilder::KinetraClipBuilder()
{
    // -1 marks a channel without a curve; 0 would not do, as it is a valid curve index.
    std::fill(muscleIndexArray, muscleIndexArray + kinetra::animation::kChannelCount, -1);
}

ClipOptType ClassifyCurve(const AnimationCurveVec3& curve, bool forceStreamed, float sampleRate) { return Classify(curve, forceStreamed, sampleRate); }
ClipOptType ClassifyCurve(const AnimationCurveQuat& curve, bool forceStreamed, float sampleRate) { return Classify(curve, forceStreamed, sampleRate); }
ClipOptType ClassifyCurve(const AnimationCurve& curve, bool forceStreamed, float sampleRate) { return Classify(curve, forceStreamed, sampleRate); }

void AddPositionCurveToClipBuilder(AnimationCurveVec3& curve, const std::string& path, KinetraClipBuilder& builder, bool forceStreamed)
{
    // Classified with the builder's current sampleRate, so that has to be set before curves are
    // added.
    const ClipOptType type = ClassifyCurve(curve, forceStreamed, builder.sampleRate);
    // kInvalidCurve is -1 and must not reach the array index below. An empty curve gets no binding
    // either, which keeps curves and bindings one to one.
    if (type == kInvalidCurve)
        return;
    builder.curves[type].positionCurves.push_back(&curve);
    GenericBinding binding;
    // Attribute 1 stands for position; the rotation and scale functions below use 2 and 3.
    OrlimEngine::Animation::CreateTransformBinding(path, 1, binding);
    // Bindings are kept in order of arrival, while BuildMuscleClip lays curves out by kind. The
    // two agree only if callers add positions first, then rotations, scales, generic floats and
    // object references.
    builder.curves[type].bindings.push_back(binding);
}

void AddRotationCurveToClipBuilder(AnimationCurveQuat& curve, const std::string& path, KinetraClipBuilder& builder, bool forceStreamed)
{
    const ClipOptType type = ClassifyCurve(curve, forceStreamed, builder.sampleRate);
    if (type == kInvalidCurve)
        return;
    builder.curves[type].rotationCurves.push_back(&curve);
    GenericBinding binding;
    OrlimEngine::Animation::CreateTransformBinding(path, 2, binding);
    builder.curves[type].bindings.push_back(binding);
}

void AddScaleCurveToClipBuilder(AnimationCurveVec3& curve, const std::string& path, KinetraClipBuilder& builder, bool forceStreamed)
{
    const ClipOptType type = ClassifyCurve(curve, forceStreamed, builder.sampleRate);
    if (type == kInvalidCurve)
        return;
    builder.curves[type].scaleCurves.push_back(&curve);
    GenericBinding binding;
    OrlimEngine::Animation::CreateTransformBinding(path, 3, binding);
    builder.curves[type].bindings.push_back(binding);
}

void AddGenericCurveToClipBuilder(AnimationCurve& curve, const GenericBinding& binding, KinetraClipBuilder& builder, bool forceStreamed)
{
    const ClipOptType type = ClassifyCurve(curve, forceStreamed, builder.sampleRate);
    // Tested before the empty check, so an empty curve on a Transform is warned about as well.
    if (binding.classID == ClassID(Transform))
    {
        DebugStringToFile("Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.", 0, LogSourceFile(__FILE__), __LINE__, kLogScriptWarning);
        return;
    }
    if (type == kInvalidCurve)
        return;
    builder.curves[type].genericCurves.push_back(&curve);
    builder.curves[type].bindings.push_back(binding);
}

// Object curves are not classified: they go to the streamed part, the only one BuildMuscleClip
// writes them to. Empty key lists and Transform bindings are dropped without a message.
void AddPPtrCurveToClipBuilder(const dynamic_array<PPtrKeyframe>& keys, const GenericBinding& binding, KinetraClipBuilder& builder)
{
    if (keys.empty() || binding.classID == ClassID(Transform))
        return;
    builder.curves[kStreamedClip].pptrCurves.push_back(&keys);
    builder.curves[kStreamedClip].bindings.push_back(binding);
}

// Fills in the counts that BuildMuscleClip relies on; run it after the last curve is added, and
// again if more follow. False means there are neither curves nor animation events, so nothing to
// build.
bool PrepareClipBuilder(KinetraClipBuilder& builder)
{
    uint64_t total = 0;
    builder.totalBindingCount = 0;
    for (KinetraClipBuilder::CurveGroup& group : builder.curves)
    {
        const uint64_t p = group.positionCurves.size(), r = group.rotationCurves.size(), s = group.scaleCurves.size();
        // Counted in floats: one position, one rotation and two generic floats give 3 + 4 + 2 = 9,
        // with only 4 bindings.
        group.curveCount = 3 * p + 4 * r + 3 * s + group.genericCurves.size() + group.pptrCurves.size();
        uint64_t pptrKeys = 0;
        for (const dynamic_array<PPtrKeyframe>* keys : group.pptrCurves)
            pptrKeys += keys->size();
        group.keyCount = 3 * KeyCount(group.positionCurves) + 4 * KeyCount(group.rotationCurves) + 3 * KeyCount(group.scaleCurves) +
                         KeyCount(group.genericCurves) + pptrKeys;
        for (size_t j = 0; j < group.genericCurves.size(); ++j)
        {
            // Bindings hold one entry per curve, not per float, so the generic ones start after p
            // + r + s entries.
            const GenericBinding& binding = group.bindings[p + r + s + j];
            // The stored index runs across the parts in enum order. With 7 floats in the streamed
            // group, and one position followed by a muscle float in the dense group, that float
            // gets 7 + 3 + 0 = 10. The range test keeps the attribute inside the array.
            if (OrlimEngine::Animation::IsMuscleBinding(binding) && binding.attribute < uint32_t(kinetra::animation::kChannelCount))
                builder.muscleIndexArray[binding.attribute] = int32_t(total + 3 * p + 4 * r + 3 * s + j);
        }
        // Added after the muscle loop, which needs the total of the groups before this one.
        total += group.curveCount;
        builder.totalBindingCount += group.bindings.size();
    }
    builder.totalCurveCount = total;
    return total != 0 || builder.hasAnimationEvents;
}

// Needs a builder that has been through PrepareClipBuilder. Returns null when the clip or its
// muscle constant cannot be created; bindingConstant has already been rewritten by then.
kinetra::animation::ClipMuscleConstant* BuildMuscleClip(const KinetraClipBuilder& builder, const AnimationClipSettings& settings, bool computeMotion,
                                                       OrlimEngine::Animation::AnimationClipBindingConstant& bindingConstant,
                                                       kinetra::memory::Allocator& allocator)
{
    using namespace kinetra::animation;
    bindingConstant.genericBindings.clear();
    bindingConstant.genericBindings.shrink_to_fit();
    bindingConstant.genericBindings.reserve(size_t(builder.totalBindingCount));
    // Emptied because AddMappedPPtrCurveToStreamedClip appends to it and numbers its keys from the
    // current size.
    bindingConstant.pptrCurveMapping.clear();
    for (const KinetraClipBuilder::CurveGroup& group : builder.curves)
        for (const GenericBinding& binding : group.bindings)
            bindingConstant.genericBindings.push_back(binding);

    Clip* clip = static_cast<Clip*>(allocator.Allocate(sizeof(Clip), alignof(Clip)));
    if (clip == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(clip), 0, sizeof(Clip));
    new (clip) Clip();

    const KinetraClipBuilder::CurveGroup& streamedGroup = builder.curves[kStreamedClip];
    const KinetraClipBuilder::CurveGroup& denseGroup = builder.curves[kDenseClip];
    const KinetraClipBuilder::CurveGroup& constantGroup = builder.curves[kConstantClip];
    // Streamed curves are gathered in a temporary builder, while the constant and dense parts get
    // their storage at once. The prepared counts are narrowed to 32 bits here.
    StreamedClipBuilder* streamed = CreateStreamedClipBuilder(uint32_t(streamedGroup.curveCount), uint32_t(streamedGroup.keyCount));
    CreateConstantClip(clip->m_ConstantClip, uint32_t(constantGroup.curveCount), allocator);
    CreateDenseClip(clip->m_DenseClip, uint32_t(denseGroup.curveCount), builder.startTime, builder.stopTime, builder.sampleRate, allocator);

    float* constants = clip->m_ConstantClip.data.Get();
    for (int g = 0; g < kClipOptCount; ++g)
    {
        const KinetraClipBuilder::CurveGroup& group = builder.curves[g];
        // The float index within this part; it restarts at 0 for each part, unlike
        // muscleIndexArray, which counts across them.
        int d = 0;
        auto add = [&](auto* curve, int width) {
            if (g == kStreamedClip)
                AddCurveToStreamedClip(streamed, d, *curve);
            else if (g == kDenseClip)
                AddCurveToDenseClip(clip->m_DenseClip, d, *curve);
            else if (constants != nullptr)
                WriteConstant(constants, d, *curve);
            d += width;
        };
        // Positions, rotations, scales, generic floats, objects: this order has to match the
        // offsets in PrepareClipBuilder.
        for (AnimationCurveVec3* curve : group.positionCurves)
            add(curve, 3);
        for (AnimationCurveQuat* curve : group.rotationCurves)
            add(curve, 4);
        for (AnimationCurveVec3* curve : group.scaleCurves)
            add(curve, 3);
        for (AnimationCurve* curve : group.genericCurves)
            add(curve, 1);
        // Writes to the streamed builder whatever the group, which works because
        // AddPPtrCurveToClipBuilder fills only the streamed group's list.
        for (const dynamic_array<PPtrKeyframe>* keys : group.pptrCurves)
            AddMappedPPtrCurveToStreamedClip(streamed, d++, *keys, bindingConstant);
    }
    CreateStreamClipConstant(streamed, clip->m_StreamedClip, allocator);
    DestroyStreamedClipBuilder(streamed);

    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    if (constant == nullptr)
        return nullptr;
    std::copy(builder.muscleIndexArray, builder.muscleIndexArray + kChannelCount, constant->m_IndexArray);
    PatchMuscleClipWithInfo(settings, computeMotion, *constant);
    return constant;
}

void PatchMuscleClipWithInfo(const AnimationClipSettings& settings, bool computeMotion, kinetra::animation::ClipMuscleConstant& constant)
{
    // The settings go in first, so that the calls below work on a constant that already holds the
    // new values.
    CopySettings(settings, constant);
    // Without computeMotion the delta pose and average speed already in the constant stay as they
    // are; the delta values are set up either way.
    if (computeMotion)
    {
        kinetra::animation::InitClipMuscleDeltaPose(constant);
        kinetra::animation::InitClipMuscleAverageSpeed(constant, 20);
    }
    kinetra::animation::InitClipMuscleDeltaValues(constant);
}

void CstToAnimationClipSettings(const kinetra::animation::ClipMuscleConstant& constant, AnimationClipSettings& settings)
{
    settings.m_StartTime = constant.m_StartTime;
    settings.m_StopTime = constant.m_StopTime;
    settings.m_OrientationOffsetY = constant.m_OrientationOffsetY;
    settings.m_Level = constant.m_Level;
    settings.m_CycleOffset = constant.m_CycleOffset;
    settings.m_LoopTime = constant.m_LoopTime;
    settings.m_LoopBlend = constant.m_LoopBlend;
    settings.m_LoopBlendOrientation = constant.m_LoopBlendOrientation;
    settings.m_LoopBlendPositionY = constant.m_LoopBlendPositionY;
    settings.m_LoopBlendPositionXZ = constant.m_LoopBlendPositionXZ;
    settings.m_KeepOriginalOrientation = constant.m_KeepOriginalOrientation;
    settings.m_KeepOriginalPositionY = constant.m_KeepOriginalPositionY;
    settings.m_KeepOriginalPositionXZ = constant.m_KeepOriginalPositionXZ;
    settings.m_HeightFromFeet = constant.m_HeightFromFeet;
    settings.m_Mirror = constant.m_Mirror;
}
