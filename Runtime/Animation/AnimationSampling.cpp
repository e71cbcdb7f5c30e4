// The per-update work of the legacy Animation component: advancing its states,
// dropping finished queued clones, starting queued cross-fades, and sampling: every
// curve of every state bound once to its target, one weight per state from layers
// and fades, the values blended per target (normal states, then additive ones on
// top), written, and the changed transforms told once.
#include "Runtime/Animation/Animation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimationUtility.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoScript.h"

namespace
{
    const float kMinimumWeight = 0.0001f;
    const float kMinimumRotationLength = 0.00001f;
    const int kPhysicsChangeBit = 0x10;

    bool IsStateSampled(const AnimationState& state) { return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > kMinimumWeight; }

    uint32_t CachedCurveHash(int& cached, const CurveID& key)
    {
        if (cached == 0)
        {
            CurveID hashed = key;
            hashed.CalculateHash();
            cached = int(hashed.hash);
        }
        return uint32_t(cached);
    }

    template<class Record>
    CurveID TransformCurveKey(Record& record, const char* attribute)
    {
        CurveID key(record.path.c_str(), ClassID(Transform), nullptr, attribute, 0);
        key.hash = CachedCurveHash(record.hash, key);
        return key;
    }

    CurveID FloatCurveKey(AnimationClip::FloatCurve& record)
    {
        CurveID key(record.path.c_str(), record.classID, record.script, record.attribute.c_str(), 0);
        key.hash = CachedCurveHash(record.hash, key);
        return key;
    }

    // Normalised weights of a set of states in sorted order. Layers take their weight from
    // the top down, one slot per layer among the contributing states; the scratch arrays
    // hold one entry per state.
    template<class Contributes>
    void CalculateLayerWeights(AnimationState* const* states, int count, Contributes contributes, float* weights, float* sums, int* slotOf)
    {
        int slots = 0, slotLayer = 0;
        for (int k = 0; k < count; ++k)
        {
            weights[k] = 0.0f;
            slotOf[k] = -1;
            if (!contributes(k))
                continue;
            if (slots == 0 || states[k]->GetLayer() != slotLayer)
            {
                slotLayer = states[k]->GetLayer();
                sums[slots++] = 0.0f;
            }
            slotOf[k] = slots - 1;
            sums[slots - 1] += states[k]->GetWeight();
            weights[k] = states[k]->GetWeight();
        }
        // Each slot's sum becomes its scale.
        float remaining = 1.0f;
        for (int s = 0; s < slots; ++s)
        {
            const float sum = sums[s];
            sums[s] = remaining / std::max(sum, 1.0f);
            remaining = std::max(remaining - sum * remaining, 0.0f);
        }
        float total = 0.0f;
        for (int k = 0; k < count; ++k)
            if (slotOf[k] >= 0)
            {
                weights[k] *= sums[slotOf[k]];
                total += weights[k];
            }
        for (int k = 0; k < count; ++k)
            weights[k] = total > kMinimumWeight ? weights[k] / total : 0.0f;
    }

    // One state's part in a blend: its curve slots, the time it samples and its weight,
    // read once for every run of curves that the same states animate.
    struct Contribution
    {
        void* const* curves;
        int curveCount;
        float time;
        float weight;
        int state;
    };

    Contribution MakeContribution(const AnimationState& state, int k, float weight)
    {
        return Contribution{ state.GetCurves(), state.GetCurves() != nullptr ? state.GetCurveCount() : 0, state.GetWrappedTime(), weight, k };
    }

    // Whatever a float write called out to may have re-timed or rebound the states.
    void RereadContributions(AnimationState* const* states, Contribution* visit, int visitCount)
    {
        for (int v = 0; v < visitCount; ++v)
            visit[v] = MakeContribution(*states[visit[v].state], visit[v].state, visit[v].weight);
    }

    // The slot's curve, or null (also past the end of an array made for fewer curves).
    template<class Curve>
    Curve* ContributedCurve(const Contribution& c, int index)
    {
        return index < c.curveCount ? static_cast<Curve*>(c.curves[index]) : nullptr;
    }

    // The weighted sum of a bound curve's values over the states that have it; false when none has.
    template<class Curve, class Value>
    bool SumWeightedCurveValues(int index, const Contribution* visit, int visitCount, Value& sum)
    {
        bool any = false;
        for (int v = 0; v < visitCount; ++v)
            if (Curve* curve = ContributedCurve<Curve>(visit[v], index))
            {
                sum += curve->EvaluateClamp(visit[v].time) * visit[v].weight;
                any = true;
            }
        return any;
    }

    inline void WriteBlendedVector(const BoundCurveDeprecated& bound, uint32_t kind, const Vector3f& sum)
    {
        *static_cast<Vector3f*>(bound.targetPtr) = sum;
        if (kind == kBindTransformScale)
            static_cast<Transform*>(bound.targetObject)->RecalculateTransformType();
    }

    inline void WriteBlendedRotation(const BoundCurveDeprecated& bound, const Quaternionf& sum)
    {
        const float length = Magnitude(sum);
        *static_cast<Quaternionf*>(bound.targetPtr) = length < kMinimumRotationLength ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : sum / length;
    }

    // Opposite signs are the same rotation: keep the sum on one side.
    inline void AddWeightedRotation(Quaternionf& sum, const Quaternionf& value, float weight) { sum += value * (Dot(sum, value) < 0.0f ? -weight : weight); }

    // A transform channel blended over the states; false when none contributed.
    bool BlendTransformCurve(const BoundCurveDeprecated& bound, uint32_t kind, int index, const Contribution* visit, int visitCount)
    {
        if (kind != kBindTransformRotation)
        {
            Vector3f sum(0.0f, 0.0f, 0.0f);
            if (!SumWeightedCurveValues<AnimationCurveVec3>(index, visit, visitCount, sum))
                return false;
            WriteBlendedVector(bound, kind, sum);
            return true;
        }
        Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
        bool any = false;
        for (int v = 0; v < visitCount; ++v)
            if (AnimationCurveQuat* curve = ContributedCurve<AnimationCurveQuat>(visit[v], index))
            {
                AddWeightedRotation(sum, curve->EvaluateClamp(visit[v].time), visit[v].weight);
                any = true;
            }
        if (any)
            WriteBlendedRotation(bound, sum);
        return any;
    }

    // The longest run of transform channels blended state by state; its sums live on the stack.
    const int kTransformRunLength = 64;

    // Consecutive transform channels that the same states animate, summed state by state: a
    // state's slots are read in order with its time and weight at hand, and one curve's sum
    // does not wait on the one before. Each curve still adds its states in the same order,
    // the first one that has it starting the sum. Transform writes call nothing outside the
    // transform, so the contributions stay valid over the run.
    void BlendTransformRun(const BoundCurveDeprecated* records, int first, int count, const Contribution* visit, int visitCount)
    {
        Quaternionf sums[kTransformRunLength];
        bool any[kTransformRunLength];
        uint64_t rotations = 0;
        for (int j = 0; j < count; ++j)
        {
            any[j] = false;
            if ((records[j].bindType & kLegacyBindKindMask) == kBindTransformRotation)
                rotations |= uint64_t(1) << j;
        }
        for (int v = 0; v < visitCount; ++v)
        {
            const int end = std::min(count, visit[v].curveCount - first);
            if (end <= 0)
                continue;
            void* const* slots = visit[v].curves + first;
            const float time = visit[v].time, weight = visit[v].weight;
            for (int j = 0; j < end; ++j)
            {
                void* curve = slots[j];
                if (curve == nullptr)
                    continue;
                Quaternionf& sum = sums[j];
                if ((rotations >> j & 1) != 0)
                {
                    const Quaternionf value = static_cast<AnimationCurveQuat*>(curve)->EvaluateClamp(time);
                    if (any[j])
                        AddWeightedRotation(sum, value, weight);
                    else
                        sum = value * weight;
                }
                else
                {
                    const Vector3f value = static_cast<AnimationCurveVec3*>(curve)->EvaluateClamp(time) * weight;
                    if (any[j])
                    {
                        sum.x += value.x;
                        sum.y += value.y;
                        sum.z += value.z;
                    }
                    else
                        sum = Quaternionf(value.x, value.y, value.z, 0.0f);
                }
                any[j] = true;
            }
        }
        for (int j = 0; j < count; ++j)
        {
            if (!any[j])
                continue;
            if ((rotations >> j & 1) != 0)
                WriteBlendedRotation(records[j], sums[j]);
            else
                WriteBlendedVector(records[j], records[j].bindType & kLegacyBindKindMask, Vector3f(sums[j].x, sums[j].y, sums[j].z));
        }
    }

    bool IsTransformKind(uint32_t kind) { return kind == kBindTransformPosition || kind == kBindTransformRotation || kind == kBindTransformScale; }

    // One bound curve blended over the states with their weights; false when none contributed.
    bool BlendBoundCurve(const BoundCurveDeprecated& bound, int index, const Contribution* visit, int visitCount)
    {
        const uint32_t kind = bound.bindType & kLegacyBindKindMask;
        if (IsTransformKind(kind))
            return BlendTransformCurve(bound, kind, index, visit, visitCount);
        float sum = 0.0f;
        if (!SumWeightedCurveValues<AnimationCurve>(index, visit, visitCount, sum))
            return false;
        AnimationBinder::SetFloatValue(bound, sum);
        return true;
    }

    // Telling a generic target calls its scripts, which may destroy it: it is held by ID.
    void TellGenericTarget(int instanceID)
    {
        if (Object* target = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr)
            target->AwakeFromLoad(kDefaultAwakeFromLoad);
    }

    // Generic fields are told once per run of consecutive curves on the same object.
    void NotifyGenericTarget(const BoundCurveDeprecated& bound, int& lastGeneric)
    {
        const uint32_t kind = bound.bindType & kLegacyBindKindMask;
        if (kind != kBindFloatField && kind != kBindBoolField)
            return;
        if (lastGeneric != 0 && lastGeneric != bound.targetInstanceID)
            TellGenericTarget(lastGeneric);
        lastGeneric = bound.targetInstanceID;
    }
}

void InsertAnimationClipCurveIDs(CurveIDLookup& lookup, AnimationClip& clip)
{
    for (AnimationClip::QuaternionCurve& record : clip.GetRotationCurves())
        lookup.Insert(TransformCurveKey(record, "m_LocalRotation"));
    for (AnimationClip::Vector3Curve& record : clip.GetPositionCurves())
        lookup.Insert(TransformCurveKey(record, "m_LocalPosition"));
    for (AnimationClip::Vector3Curve& record : clip.GetScaleCurves())
        lookup.Insert(TransformCurveKey(record, "m_LocalScale"));
    for (AnimationClip::FloatCurve& record : clip.GetFloatCurves())
        lookup.Insert(FloatCurveKey(record));
}

void AssignBoundCurve(const CurveIDLookup& lookup, const CurveID& key, void* curve, const BoundCurves& bound, AnimationState& state)
{
    const int index = lookup.Find(key);
    if (index < 0 || index >= state.GetCurveCount())
        return;
    const BoundCurveDeprecated& record = bound[size_t(index)];
    const uint32_t kind = record.bindType & kLegacyBindKindMask;
    const bool transformKind = kind == kBindTransformPosition || kind == kBindTransformRotation || kind == kBindTransformScale;
    if (transformKind && !state.ShouldMixTransform(*static_cast<Transform*>(record.targetObject)))
        return;
    state.GetCurves()[index] = curve;
}

// --- The update ----------------------------------------------------------------------

void Animation::UpdateAnimation(double globalTime)
{
    for (int layer : std::vector<int>(m_SyncLayers))
        SyncLayerTime(layer);

    bool needsSampling = false;
    std::vector<AnimationState*> stopped;
    // The states' events call scripts, which may add and remove clips: the walk goes over the
    // states as they were, and a removed state stays alive (firing nothing) until it is over.
    ++m_UpdateDepth;
    const AnimationStates states(m_AnimationStates);
    for (AnimationState* state : states)
    {
        if (state->IsRemoved())
            continue;
        if (state->GetEnabled() && state->UpdateAnimationState(globalTime, *this) && !state->ShouldCleanup())
            stopped.push_back(state);
        if (state->IsRemoved())
            continue;
        if (IsStateSampled(*state))
            needsSampling = true;
        m_DirtyMask |= state->GetDirtyMask();
        state->ClearDirtyMask();
        if (state->ShouldCleanup())
        {
            DeleteState(size_t(std::find(m_AnimationStates.begin(), m_AnimationStates.end(), state) - m_AnimationStates.begin()));
            m_DirtyMask |= kResortStates;
        }
    }
    bool started = false;
    UpdateQueuedAnimations(started);
    needsSampling = needsSampling || started;
    stopped.erase(std::remove_if(stopped.begin(), stopped.end(), [](const AnimationState* state) { return state->IsRemoved(); }), stopped.end());

    // States stopped by a fade show their last pose once more.
    if (!stopped.empty())
    {
        for (AnimationState* state : stopped)
            state->SetupUnstoppedState();
        // Gone with the component: its states, the stopped ones among them.
        if (!SampleInternal())
            return;
        for (AnimationState* state : stopped)
            state->CleanupUnstoppedState();
    }
    else if (needsSampling && !SampleInternal())
        return;
    if (--m_UpdateDepth == 0)
        DeleteRemovedStates();
}

void Animation::UpdateQueuedAnimations(bool& started)
{
    float layerRemaining = -1.0f, allRemaining = -1.0f;
    int cachedLayer = 0;
    for (size_t i = 0; i < m_Queued.size();)
    {
        const QueuedAnimation entry = m_Queued[i];
        const bool allLayers = (entry.mode & kStopAll) != 0;
        float remaining;
        if (allLayers && allRemaining >= 0.0f)
            remaining = allRemaining;
        else if (!allLayers && entry.state->GetLayer() == cachedLayer && layerRemaining >= 0.0f)
            remaining = layerRemaining;
        else
        {
            cachedLayer = entry.state->GetLayer();
            layerRemaining = allRemaining = 0.0f;
            for (AnimationState* state : m_AnimationStates)
            {
                if (!state->GetEnabled())
                    continue;
                const int mode = state->GetWrapMode();
                const float left = (mode == AnimationState::kDefaultWrap || mode == AnimationState::kOnce)
                                       ? float(state->GetLength() - state->GetTime())
                                       : std::numeric_limits<float>::infinity();
                allRemaining = std::max(allRemaining, left);
                if (state->GetLayer() == cachedLayer)
                    layerRemaining = std::max(layerRemaining, left);
            }
            remaining = allLayers ? allRemaining : layerRemaining;
        }
        if (entry.fadeTime >= remaining)
        {
            m_Queued.erase(m_Queued.begin() + std::ptrdiff_t(i));
            CrossFade(*entry.state, entry.fadeTime, entry.mode, false);
            started = true;
            layerRemaining = allRemaining = -1.0f;
        }
        else
            ++i;
    }
}

void Animation::Sample()
{
    bool needed = false;
    for (AnimationState* state : m_AnimationStates)
    {
        m_DirtyMask |= state->GetDirtyMask();
        state->ClearDirtyMask();
        needed = needed || IsStateSampled(*state);
    }
    if (!needed)
        return;
    // The writes call scripts, which may remove clips: as in the update, removed states
    // live until the sample is over.
    ++m_UpdateDepth;
    if (!SampleInternal())
        return;
    if (--m_UpdateDepth == 0)
        DeleteRemovedStates();
}

bool Animation::SampleDefaultClip(double time)
{
    AnimationClip* clip = GetDefaultClip();
    if (clip == nullptr || GetGameObjectPtr() == nullptr)
        return false;
    SampleAnimation(GetGameObject(), *clip, float(time), clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode);
    return true;
}

// --- Sampling ------------------------------------------------------------------------

bool Animation::SampleInternal()
{
    ValidateBoundCurves();
    if ((m_DirtyMask & kRebuildBoundCurves) != 0)
        RebuildStateForEverything();
    if ((m_DirtyMask & kResortStates) != 0)
        SortAnimationStates();
    if (m_BoundCurves.empty())
        return true;
    const bool optimized = RebuildBoundStateMask();
    const BlendOutcome blended = optimized ? (m_ActiveAnimationStateSize == 0 ? kBlendDone : BlendOptimized()) : BlendGeneric();
    if (blended == kBlendGone)
        return false;
    if (blended == kBlendCut)
    {
        // Half a pass: no additive layer on top of it; the transforms written are told,
        // unless they went meanwhile.
        ValidateBoundCurves();
        SendTransformChangedToCachedTransform();
        return true;
    }
    BlendAdditive();
    SendTransformChangedToCachedTransform();
    return true;
}

Animation::BlendOutcome Animation::AfterScriptWrite(const Animation* self, int selfID, uint32_t generation, uint64_t removals)
{
    // Only once the component is known to be there is it read.
    uint64_t seen = removals;
    if (!Object::IsStillThere(self, selfID, seen))
        return kBlendGone;
    return seen != removals || generation != self->m_StatesGeneration ? kBlendCut : kBlendDone;
}

Animation::BlendOutcome Animation::EndBlend(const Animation* self, int selfID, int lastGeneric, uint32_t generation, uint64_t removals, BlendOutcome outcome)
{
    if (lastGeneric == 0)
        return outcome;
    // Telling the last generic target calls its scripts too.
    TellGenericTarget(lastGeneric);
    const BlendOutcome after = AfterScriptWrite(self, selfID, generation, removals);
    return after > outcome ? after : outcome;
}

void Animation::ValidateBoundCurves()
{
    // A target that went away (or whose ID now names another object) is never written.
    // Neither can happen without a removal from the instance-ID map, so while its count
    // stands the last check holds.
    const uint64_t removals = Object::GetInstanceIDMapRemovals();
    if (removals == m_ValidatedRemovals)
        return;
    for (const std::pair<int, Object*>& target : m_BoundTargets)
        if (Object::IDToPointer(target.first) != target.second)
        {
            FreeBoundCurves();
            return;
        }
    m_ValidatedRemovals = removals;
}

void Animation::RebuildStateForEverything()
{
    CurveIDLookup lookup;
    Transform* root = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (root != nullptr)
    {
        for (AnimationState* state : m_AnimationStates)
            if (AnimationClip* clip = state->GetClip())
                InsertAnimationClipCurveIDs(lookup, *clip);
        AnimationBinder::BindCurves(lookup, *root, m_BoundCurves, m_CachedTransformRoots, m_CachedAffectedMask);
        AnimationBinder::RemoveUnboundCurves(lookup, m_BoundCurves);
        m_BoundTargets.clear();
        for (const BoundCurveDeprecated& bound : m_BoundCurves)
            if (bound.targetObject != nullptr)
                m_BoundTargets.push_back(std::make_pair(bound.targetInstanceID, bound.targetObject));
        std::sort(m_BoundTargets.begin(), m_BoundTargets.end());
        m_BoundTargets.erase(std::unique(m_BoundTargets.begin(), m_BoundTargets.end()), m_BoundTargets.end());
    }
    else
        FreeBoundCurves();
    for (AnimationState* state : m_AnimationStates)
    {
        state->AllocateCurves(int(m_BoundCurves.size()));
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr || root == nullptr)
            continue;
        for (AnimationClip::QuaternionCurve& record : clip->GetRotationCurves())
            if (record.curve.GetKeyCount() > 0)
                AssignBoundCurve(lookup, TransformCurveKey(record, "m_LocalRotation"), &record.curve, m_BoundCurves, *state);
        for (AnimationClip::Vector3Curve& record : clip->GetPositionCurves())
            if (record.curve.GetKeyCount() > 0)
                AssignBoundCurve(lookup, TransformCurveKey(record, "m_LocalPosition"), &record.curve, m_BoundCurves, *state);
        for (AnimationClip::Vector3Curve& record : clip->GetScaleCurves())
            if (record.curve.GetKeyCount() > 0)
                AssignBoundCurve(lookup, TransformCurveKey(record, "m_LocalScale"), &record.curve, m_BoundCurves, *state);
        for (AnimationClip::FloatCurve& record : clip->GetFloatCurves())
            if (record.curve.GetKeyCount() > 0)
                AssignBoundCurve(lookup, FloatCurveKey(record), &record.curve, m_BoundCurves, *state);
    }
    m_ActiveAnimationStateSize = 0;
    m_DirtyMask &= ~kRebuildBoundCurves;
    ++m_StatesGeneration;
}

void Animation::SortAnimationStates()
{
    std::stable_sort(m_AnimationStates.begin(), m_AnimationStates.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        return a->GetName() > b->GetName();
    });
    m_DirtyMask &= ~kResortStates;
    m_ActiveAnimationStateSize = 0;
    ++m_StatesGeneration;
}

bool Animation::RebuildBoundStateMask()
{
    int count = 0;
    bool changed = false;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!IsStateSampled(*state) || state->GetBlendMode() != AnimationState::kBlend)
            continue;
        if (count == kMaxOptimizedStates)
            return false;
        if (m_ActiveAnimationStates[count] != state)
        {
            m_ActiveAnimationStates[count] = state;
            changed = true;
        }
        ++count;
    }
    if (changed || count != m_ActiveAnimationStateSize)
    {
        m_ActiveAnimationStateSize = count;
        for (size_t i = 0; i < m_BoundCurves.size(); ++i)
        {
            int mask = 0;
            for (int k = 0; k < count; ++k)
                if (m_ActiveAnimationStates[k]->GetCurve(int(i)) != nullptr)
                    mask |= 1 << k;
            m_BoundCurves[i].stateMask = mask;
        }
    }
    return true;
}

Animation::BlendOutcome Animation::BlendOptimized()
{
    const int selfID = GetInstanceID();
    const uint32_t generation = m_StatesGeneration;
    const uint64_t removals = Object::GetInstanceIDMapRemovals();
    const int count = m_ActiveAnimationStateSize;
    float weights[kMaxOptimizedStates], sums[kMaxOptimizedStates];
    int slotOf[kMaxOptimizedStates];
    Contribution visit[kMaxOptimizedStates];
    int visitCount = 0;
    int weightsMask = 0;
    bool haveWeights = false;
    int lastGeneric = 0;
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        const BoundCurveDeprecated& record = m_BoundCurves[i];
        const int mask = record.stateMask;
        if (record.bindType == kUnboundLegacy || mask == 0)
            continue;
        // Weights change only with the set of states that animate the curve.
        if (!haveWeights || mask != weightsMask)
        {
            CalculateLayerWeights(m_ActiveAnimationStates, count, [mask](int k) { return (mask & (1 << k)) != 0; }, weights, sums, slotOf);
            weightsMask = mask;
            haveWeights = true;
            visitCount = 0;
            for (uint32_t bits = uint32_t(mask); bits != 0; bits &= bits - 1)
            {
                const int k = __builtin_ctz(bits);
                visit[visitCount++] = MakeContribution(*m_ActiveAnimationStates[k], k, weights[k]);
            }
        }
        if (IsTransformKind(record.bindType & kLegacyBindKindMask))
        {
            size_t end = i + 1;
            while (end < m_BoundCurves.size() && end - i < size_t(kTransformRunLength) && m_BoundCurves[end].stateMask == mask &&
                   IsTransformKind(m_BoundCurves[end].bindType & kLegacyBindKindMask))
                ++end;
            BlendTransformRun(&record, int(i), int(end - i), visit, visitCount);
            i = end - 1;
            continue;
        }
        // A copy: writing an active flag may deactivate this component, which frees the records.
        const BoundCurveDeprecated bound = record;
        if (BlendBoundCurve(bound, int(i), visit, visitCount))
            NotifyGenericTarget(bound, lastGeneric);
        // The scripts that write called may have removed, added or rebound the states, or
        // destroyed this component.
        if (const BlendOutcome outcome = AfterScriptWrite(this, selfID, generation, removals); outcome != kBlendDone)
            return EndBlend(this, selfID, lastGeneric, generation, removals, outcome);
        RereadContributions(m_ActiveAnimationStates, visit, visitCount);
    }
    return EndBlend(this, selfID, lastGeneric, generation, removals, kBlendDone);
}

Animation::BlendOutcome Animation::BlendGeneric()
{
    const int selfID = GetInstanceID();
    const uint32_t generation = m_StatesGeneration;
    const uint64_t removals = Object::GetInstanceIDMapRemovals();
    const int count = int(m_AnimationStates.size());
    std::vector<float> weights(size_t(count) + 1, 0.0f), sums(size_t(count) + 1, 0.0f);
    std::vector<int> slotOf(size_t(count) + 1, -1);
    std::vector<Contribution> visit(size_t(count) + 1);
    int lastGeneric = 0;
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        const BoundCurveDeprecated bound = m_BoundCurves[i];
        if (bound.bindType == kUnboundLegacy)
            continue;
        const int index = int(i);
        AnimationState* const* states = m_AnimationStates.data();
        auto contributes = [states, index](int k) {
            return IsStateSampled(*states[k]) && states[k]->GetBlendMode() == AnimationState::kBlend && states[k]->GetCurve(index) != nullptr;
        };
        CalculateLayerWeights(states, count, contributes, weights.data(), sums.data(), slotOf.data());
        // Shares too small to count add nothing here.
        int visitCount = 0;
        for (int k = 0; k < count; ++k)
            if (weights[size_t(k)] > kMinimumWeight)
                visit[size_t(visitCount++)] = MakeContribution(*states[k], k, weights[size_t(k)]);
        if (BlendBoundCurve(bound, index, visit.data(), visitCount))
            NotifyGenericTarget(bound, lastGeneric);
        // The scripts that write called may have removed, added or rebound the states, or
        // destroyed this component.
        if (const BlendOutcome outcome = AfterScriptWrite(this, selfID, generation, removals); outcome != kBlendDone)
            return EndBlend(this, selfID, lastGeneric, generation, removals, outcome);
    }
    return EndBlend(this, selfID, lastGeneric, generation, removals, kBlendDone);
}

void Animation::BlendAdditive()
{
    std::vector<AnimationState*> additive;
    for (AnimationState* state : m_AnimationStates)
        if (state->GetBlendMode() == AnimationState::kAdditive && IsStateSampled(*state))
            additive.push_back(state);
    if (additive.empty())
        return;
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        const BoundCurveDeprecated& bound = m_BoundCurves[i];
        const uint32_t kind = bound.bindType & kLegacyBindKindMask;
        if (kind == kBindTransformPosition || kind == kBindTransformScale)
        {
            Vector3f value = *static_cast<Vector3f*>(bound.targetPtr);
            bool any = false;
            for (AnimationState* state : additive)
            {
                AnimationCurveVec3* curve = static_cast<AnimationCurveVec3*>(state->GetCurve(int(i)));
                if (curve == nullptr || curve->GetKeyCount() == 0)
                    continue;
                const float w = std::min(std::max(state->GetWeight(), 0.0f), 1.0f);
                value += (curve->EvaluateClamp(state->GetWrappedTime()) - curve->GetKey(0).value) * w;
                any = true;
            }
            if (!any)
                continue;
            *static_cast<Vector3f*>(bound.targetPtr) = value;
            if (kind == kBindTransformScale)
                static_cast<Transform*>(bound.targetObject)->RecalculateTransformType();
        }
        else if (kind == kBindTransformRotation)
        {
            Quaternionf current = *static_cast<Quaternionf*>(bound.targetPtr);
            bool any = false;
            for (AnimationState* state : additive)
            {
                AnimationCurveQuat* curve = static_cast<AnimationCurveQuat*>(state->GetCurve(int(i)));
                if (curve == nullptr || curve->GetKeyCount() == 0)
                    continue;
                const float w = std::min(std::max(state->GetWeight(), 0.0f), 1.0f);
                Quaternionf d = Conjugate(curve->GetKey(0).value) * curve->EvaluateClamp(state->GetWrappedTime());
                if (d.w < 0.0f)
                    d = d * -1.0f;
                d = NormalizeSafe(Quaternionf(d.x * w, d.y * w, d.z * w, 1.0f + (d.w - 1.0f) * w));
                const float length = Magnitude(current);
                current = length < kMinimumRotationLength ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : current / length;
                current = current * d;
                any = true;
            }
            if (!any)
                continue;
            const float length = Magnitude(current);
            *static_cast<Quaternionf*>(bound.targetPtr) = length < kMinimumRotationLength ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : current / length;
        }
    }
}

void Animation::SendTransformChangedToCachedTransform()
{
    const int mask = m_CachedAffectedMask | (m_AnimatePhysics ? kPhysicsChangeBit : 0);
    for (Transform* transform : m_CachedTransformRoots)
        transform->SendTransformChanged(mask);
}
