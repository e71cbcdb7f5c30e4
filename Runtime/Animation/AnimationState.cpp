/*
 * Advances a clip's local time from the global clock, maps it into the clip's range and fires the
 * events passed on the way. UpdateAnimationState drives it: it moves the time, sweeps the event
 * cursor through FireEvents, then lets UpdateFading move the weight and perhaps stop the state.
 * Setters called between updates, or by an event handler during one, share the same time, speed
 * and cursor fields, so FireEvents looks at the cursor state after a handler returns to learn what
 * it changed. The clip keeps a list of the states that play it and uses it to report edits.
 */
#include "Runtime/Animation/AnimationState.h"

#include <cmath>
#include <limits>
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const float kStateInfinity = std::numeric_limits<float>::infinity();
    // Just above the weight under which the blend skips a state.
    const float kUnstoppedWeight = 0.000100100006f;

    // Zero has a sign of its own, so pausing counts as a change of direction in SetSpeed and
    // FireEvents.
    int SpeedSign(float value) { return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0); }

    // The half-cycle (ping-pong) or cycle (loop) index of a time; negative quotients
    // round towards minus infinity.
    int CycleIndex(double time, const std::pair<float, float>& range)
    {
        const float length = range.second - range.first;
        // Written as a negated test so that a NaN length is rejected along with empty and reversed
        // ranges.
        if (!(length > 0.0f))
            return 0;
        float quotient = float((time - range.first) / length);
        if (!std::isfinite(quotient))
            return 0;
        // The cast below truncates towards zero, so negative quotients are shifted first: -0.5
        // becomes about -1.5 and gives index -1.
        if (quotient < 0.0f)
            quotient += -0.99999994f;
        // Converting a float outside the range of int is undefined behaviour; this limit is the
        // largest float below 2^31.
        if (quotient > 2147483520.0f || quotient < -2147483520.0f)
            return 0;
        return int(quotient);
    }

    // Works in double so that a long running time keeps its precision. With range 0 to 2, time 5
    // gives 1 and time -0.5 gives 1.5, because floor rounds the cycle count down.
    double LoopTimeDouble(double time, const std::pair<float, float>& range)
    {
        const double length = double(range.second) - range.first;
        if (!(length > 0.0))
            return range.first;
        const double u = time - range.first;
        return u - std::floor(u / length) * length + range.first;
    }
}

// Times already inside the range come back unchanged in every mode. Outside it, once and
// clamp-forever stick to the nearer end, loop and ping-pong repeat, and the default mode returns
// the time as it is.
float WrapTime(float t, const std::pair<float, float>& range, int wrapMode)
{
    const float start = range.first, end = range.second;
    if (t >= start && t < end)
        return t;
    const bool clamped = wrapMode == AnimationState::kOnce || wrapMode == AnimationState::kClampForever;
    if (clamped)
        return t >= end ? end : start;
    if (wrapMode != AnimationState::kLoop && wrapMode != AnimationState::kPingPong)
        return t;
    const float length = end - start;
    // An empty range has nothing to repeat.
    if (!(length > 0.0f))
        return start;
    const float u = t - start;
    if (wrapMode == AnimationState::kLoop)
        return u - std::floor(u / length) * length + start;
    // A full ping-pong period is two lengths, and v is the distance from its turning point at the
    // end. With range 0 to 2, time 3 gives v = 1 and so 1, on the way back; time 5 gives v = -1
    // and also 1, going forward again.
    const float v = u - std::floor(u / (2.0f * length)) * (2.0f * length) - length;
    return length - std::fabs(v) + start;
}

double GetAnimationGlobalTime()
{
    Object* manager = GetManagerPtrFromContext(kTimeManagerSlot);
    return manager != nullptr ? static_cast<TimeManager*>(manager)->GetCurTime() : 0.0;
}

AnimationState::AnimationState()
    : m_Curves(nullptr), m_CurveCount(0), m_Weight(0.0f), m_WrappedTime(0.0f), m_Time(0.0), m_LastGlobalTime(0.0), m_Layer(0), m_Speed(1.0f),
      m_SyncedSpeed(1.0f), m_StopTime(kStateInfinity), m_FadeOutLength(0.0f), m_WeightTarget(0.0f), m_Fading(false), m_Enabled(false),
      m_StopWhenFadedOut(false), m_AutoCleanup(false), m_OwnsCurves(false), m_FadeOutAtEnd(false), m_ShouldCleanup(false), m_HasEvents(false),
      m_IsClone(false), m_Removed(false), m_EventState(kSeekEvent), m_EventIndex(-1), m_DirtyMask(0), m_WrapMode(0), m_BlendMode(kBlend), m_FadeSpeed(0.0f),
      m_StoppedWrappedTime(0.0f), m_SavedWeight(0.0f), m_Range(0.0f, 0.0f), m_Clip(nullptr), m_ClipNode(this)
{
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    m_Name.clear();
    CleanupCurves();
    // Unlinking keeps the clip's list from holding a destroyed state, which DidModifyAnimationClip
    // would otherwise write to.
    m_ClipNode.RemoveFromList();
    // Script access through a wrapper that outlives the state fails as a null reference.
    if (m_MonoObjectReference != 0)
    {
        if (MonoObject* wrapper = scripting_gchandle_get_target(m_MonoObjectReference))
            *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + sizeof(MonoObject)) = nullptr;
        scripting_gchandle_free(m_MonoObjectReference);
        m_MonoObjectReference = 0;
    }
}

// The callback is static because it serves all states; the clip's own list tells it which ones to
// update.
void AnimationState::InitializeClass() { AnimationClip::SetDidModifyClipCallback(&AnimationState::DidModifyAnimationClip); }
void AnimationState::CleanupClass() { AnimationClip::SetDidModifyClipCallback(nullptr); }

void AnimationState::Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone)
{
    m_Clip = clip;
    m_IsClone = isClone;
    m_HasEvents = false;
    if (clip != nullptr)
    {
        m_Range = clip->GetRange();
        // The node can sit in one list only, so a state that is initialised again leaves its
        // former clip's list first.
        m_ClipNode.RemoveFromList();
        clip->GetAnimationStates().push_back(m_ClipNode);
        m_Name = name;
        m_HasEvents = clip->HasAnimationEvents();
    }
    m_BlendMode = kBlend;
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    m_EventIndex = -1;
    m_Time = 0.0;
    m_LastGlobalTime = globalTime;
    m_Layer = 0;
    m_Speed = m_SyncedSpeed = 1.0f;
    m_Fading = m_Enabled = m_StopWhenFadedOut = m_AutoCleanup = m_FadeOutAtEnd = m_ShouldCleanup = false;
    m_EventState = kSeekEvent;
    m_WrapMode = wrapMode;
    m_WrappedTime = WrapTime(0.0f, m_Range, wrapMode);
    // The speed was just set to 1, so only the forward half of SetupStopTime's choice is needed
    // here.
    m_StopTime = (wrapMode == kDefaultWrap || wrapMode == kOnce) ? m_Range.second : kStateInfinity;
    m_DirtyMask = kRebindDirty | kLayerDirty;
}

// Jumping does not fire the events in between: the cursor is dropped, and the next FireEvents
// seeks from the new wrapped time.
void AnimationState::SetTime(float time)
{
    m_Time = time;
    m_WrappedTime = WrapTime(time, m_Range, m_WrapMode);
    m_EventState = kSeekEvent;
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(float(m_Time), m_Range, mode);
    SetupStopTime();
}

// The stop time is the end that playback runs towards, so it depends on the sign of the speed as
// well as on the wrap mode. Modes without an end get an infinity in the direction of travel.
void AnimationState::SetupStopTime()
{
    const bool forward = m_Speed >= 0.0f;
    if (m_WrapMode == kDefaultWrap || m_WrapMode == kOnce)
        m_StopTime = forward ? m_Range.second : m_Range.first;
    else
        m_StopTime = forward ? kStateInfinity : -kStateInfinity;
}

void AnimationState::SetSpeed(float speed)
{
    // A handler that set the speed to zero left the cursor on the event just fired. On resuming,
    // the cursor steps past it in the new direction, so it does not fire twice: halted on event 3,
    // a positive speed continues at 4 and a negative one at 2.
    if (m_EventState == kHaltedOnEvent && speed != 0.0f)
    {
        int direction = speed > 0.0f ? 1 : -1;
        // In odd half-cycles of ping-pong the clip time runs against the speed, so the step is
        // reversed.
        if (m_WrapMode == kPingPong && (CycleIndex(m_Time, m_Range) & 1) != 0)
            direction = -direction;
        m_EventState = kEventIndexValid;
        m_EventIndex += direction;
    }
    else if (SpeedSign(m_Speed) != SpeedSign(speed))
        m_EventState = kSeekEvent;
    // Assigned after the sign comparison, which needs the old speed, and before SetupStopTime,
    // which reads the new one.
    m_Speed = m_SyncedSpeed = speed;
    SetupStopTime();
}

void AnimationState::SetEnabled(bool on)
{
    // The time that passed while disabled is not played.
    if (on && !m_Enabled)
        m_LastGlobalTime = GetAnimationGlobalTime();
    m_Enabled = on;
}

void AnimationState::StartFade(float target, float length, bool stopWhenFaded)
{
    // Going from weight 0.2 to 1 over 0.5 seconds gives a speed of 1.6 per second. Very short
    // lengths get a huge speed instead of a division by nearly zero.
    const float speed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // Asking again for the fade already in progress must not slow it down. At weight 0.5, moving
    // to 1 at speed 2, a new request with length 1 would give only 0.5, so 2 is kept.
    const bool keepFaster = m_Fading && std::fabs(m_WeightTarget - target) < 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(speed);
    if (!keepFaster)
        m_FadeSpeed = speed;
    // With the weight practically at its target the speed would be about zero and the fade would
    // never finish. The large positive value overshoots on a later step, and UpdateBlendingWeight
    // then snaps to the target.
    if (std::fabs(m_FadeSpeed) <= 0.0001f)
        m_FadeSpeed = 100000.0f;
    m_WeightTarget = target;
    m_Fading = true;
    m_StopWhenFadedOut = stopWhenFaded;
}

void AnimationState::SetWeightTarget(float target, float length, bool stopWhenFaded)
{
    StartFade(target, length, stopWhenFaded);
    // Clearing this lets UpdateFading start the fade at the clip's end again if the time is
    // already within it.
    m_FadeOutAtEnd = false;
}

void AnimationState::SetWeightTargetImmediate(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    m_Fading = false;
    m_StopWhenFadedOut = stopWhenFaded;
    m_FadeOutAtEnd = false;
}

void AnimationState::Stop()
{
    // Tested before m_Enabled is cleared below, so only a state that was actually playing asks for
    // its cleanup.
    if (m_Enabled && m_AutoCleanup)
        m_ShouldCleanup = true;
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_Range, m_WrapMode);
    m_Fading = m_Enabled = m_StopWhenFadedOut = false;
    m_EventState = kSeekEvent;
}

void AnimationState::StopWithRecord()
{
    // Recorded first, since Stop rewinds the wrapped time; SetupUnstoppedState needs the position
    // at which the state stopped.
    m_StoppedWrappedTime = m_WrappedTime;
    Stop();
}

bool AnimationState::UpdateAnimationState(double globalTime, Animation& component)
{
    const float delta = float(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float scaled = m_SyncedSpeed * delta;
    // No clip time passes at speed zero, so no events fire, but the fade still advances because it
    // runs on unscaled time.
    if (scaled == 0.0f)
        return UpdateFading(delta);

    const double previousTime = m_Time;
    m_Time += scaled;
    // The new time and the old wrapped time are copied to locals because event handlers may change
    // the members during the sweep.
    const double T = m_Time;
    const float w0 = m_WrappedTime;
    const bool f = m_SyncedSpeed >= 0.0f;
    const float S = m_Range.first, E = m_Range.second, L = E - S;
    const bool events = m_HasEvents;
    float w = w0 + scaled;
    switch (m_WrapMode)
    {
        case kDefaultWrap:
            if (events)
                FireEvents(w, f, component, S, S, false);
            break;
        case kOnce:
        case kClampForever:
            w = std::min(std::max(float(T), S), E);
            if (events)
                FireEvents(float(T), f, component, S, S, false);
            break;
        case kLoop:
        {
            const float next = w0 + scaled;
            if (next >= S && next < E)
            {
                w = next;
                if (events)
                    FireEvents(w, f, component, S, T - (w - S), false);
            }
            else if (next >= E)
            {
                // Passing the end takes two sweeps: up to the end, then from the first event to
                // the new position. The time bases are the unwrapped starts of the two cycles.
                // With range 0 to 2 and T = 4.5, w is 0.5, the first base is 2 and the second is
                // 4.
                w = float(LoopTimeDouble(T, m_Range));
                if (events && FireEvents(E, f, component, S, T - (w - S) - L, false))
                {
                    m_EventIndex = 0;
                    m_EventState = kEventIndexValid;
                    FireEvents(w, f, component, S, T - (w - S), false);
                }
            }
            else
            {
                // Playing backwards past the start mirrors this: down to the start, then from the
                // last event down to w. With range 0 to 2 and T = -0.5, w is 1.5 and the bases are
                // 0 and -2.
                w = float(LoopTimeDouble(T, m_Range));
                if (events && FireEvents(S, f, component, S, T + (E - w), false))
                {
                    // The clip is tested again because a handler in the first sweep may have
                    // dropped it.
                    m_EventIndex = m_Clip != nullptr ? int(m_Clip->GetEvents().size()) - 1 : -1;
                    m_EventState = kEventIndexValid;
                    FireEvents(w, f, component, S, T + (E - w) - L, false);
                }
            }
            break;
        }
        case kPingPong:
        {
            w = WrapTime(float(T), m_Range, kPingPong);
            if (!events)
                break;
            const int p0 = CycleIndex(previousTime, m_Range), p1 = CycleIndex(T, m_Range);
            // True when clip time runs forward: positive speed in an even half-cycle or negative
            // speed in an odd one.
            const bool c = f != ((p1 & 1) != 0);
            if (p0 == p1)
                FireEvents(w, c, component, S, T - (w - S), false);
            else if (c)
            {
                // Turned at the start.
                const double base = f ? T - (w - S) : T + (w - S);
                if (FireEvents(S, false, component, S, base, f))
                {
                    // The sweep down to the start includes an event exactly on it, so the sweep
                    // back up begins with the next one.
                    const bool firstAtStart = m_Clip != nullptr && !m_Clip->GetEvents().empty() && m_Clip->GetEvents()[0].time == S;
                    m_EventIndex = firstAtStart ? 1 : 0;
                    m_EventState = kEventIndexValid;
                    FireEvents(w, true, component, E, base, !f);
                }
            }
            else
            {
                // Turned at the end.
                const double base = f ? T - (E - w) : T + (E - w);
                if (FireEvents(E, true, component, E, base, !f))
                {
                    const int count = m_Clip != nullptr ? int(m_Clip->GetEvents().size()) : 0;
                    // As at the start, an event exactly on the end has already fired and is
                    // stepped over on the way back.
                    const bool lastAtEnd = count > 0 && m_Clip->GetEvents()[count - 1].time == E;
                    m_EventIndex = lastAtEnd ? count - 2 : count - 1;
                    m_EventState = kEventIndexValid;
                    FireEvents(w, false, component, S, base, f);
                }
            }
            break;
        }
        default:
            ErrorString("Unknown wrapMode");
            break;
    }
    // A handler that set the time keeps it.
    if (m_WrappedTime == w0)
        m_WrappedTime = w;
    return UpdateFading(delta);
}

// Puts the cursor on the nearest event at or beyond the wrapped time in the playing direction,
// assuming the events are sorted by time. With events at 0.5 and 1.5 and a wrapped time of 1,
// forward finds index 1 and backward index 0. The clip must not be null; FireEvents checks that
// first.
void AnimationState::SeekEvent(bool forward)
{
    const AnimationClip::Events& events = m_Clip->GetEvents();
    const int count = int(events.size());
    int found = -1;
    if (forward)
    {
        for (int i = 0; i < count && found < 0; ++i)
            if (events[i].time >= m_WrappedTime)
                found = i;
    }
    else
    {
        for (int i = count - 1; i >= 0 && found < 0; --i)
            if (events[i].time <= m_WrappedTime)
                found = i;
    }
    if (found >= 0)
    {
        m_EventIndex = found;
        m_EventState = kEventIndexValid;
    }
    else
        m_EventState = kNoEventFound;
}

bool AnimationState::FireEvents(float target, bool forward, Animation& component, float offset, double timeBase, bool reverse)
{
    if (m_Clip == nullptr)
        return true;
    if (m_EventState == kSeekEvent)
        SeekEvent(forward);
    int i = m_EventIndex;
    if (i < 0)
        return true;
    const float speedOnEntry = m_SyncedSpeed;
    const float wrappedOnEntry = m_WrappedTime;
    for (;;)
    {
        // A handler may change the clip's events, drop the clip or remove this state: read them every step.
        if (m_Clip == nullptr || m_Removed)
            return true;
        const AnimationClip::Events& events = m_Clip->GetEvents();
        if (i < 0 || i >= int(events.size()))
            return true;
        const float t = events[i].time;
        // An event exactly at the target still fires, and the cursor then moves past it, so the
        // next update does not repeat it.
        if (forward ? t > target : t < target)
            return true;
        // Copied, because a handler that edits the clip's events could invalidate a reference into
        // the list.
        AnimationEvent event = events[i];
        FireEvent(event, component, this, nullptr, nullptr);
        // The cursor was valid or already sought before the call, so this value means that the
        // handler set the time, stopped the state or changed the sign of the speed.
        if (m_EventState == kSeekEvent)
        {
            // Same direction, or a moved wrapped time, means the handler chose a new position; it
            // is left as set and the sweep ends.
            if (SpeedSign(m_SyncedSpeed) == SpeedSign(speedOnEntry) || m_WrappedTime != wrappedOnEntry)
                return false;
            // The handler reversed the direction: resume from the event just fired, not firing it again.
            const double since = double(t) - offset;
            // Rebuilds the unwrapped time at which this event was reached. In a loop over 0 to 2
            // with a time base of 4, an event at 0.8 gives 4.8.
            m_Time = reverse ? timeBase - since : timeBase + since;
            m_WrappedTime = t;
            if (m_SyncedSpeed != 0.0f)
            {
                m_EventIndex = forward ? i - 1 : i + 1;
                m_EventState = kEventIndexValid;
            }
            else
            {
                m_EventIndex = i;
                m_EventState = kHaltedOnEvent;
            }
            return false;
        }
        i = forward ? m_EventIndex + 1 : m_EventIndex - 1;
        m_EventIndex = i;
        if (i < 0)
            return true;
    }
}

bool AnimationState::UpdateFading(float delta)
{
    if (!m_FadeOutAtEnd && (m_WrapMode == kDefaultWrap || m_WrapMode == kOnce))
    {
        // x is how far the time has gone into the closing fade. With stop time 2, fade length 0.5
        // and time 1.6, it is 0.1; a weight of 1 then fades at -2 per second and is caught up to
        // 0.8.
        const double x = m_Speed >= 0.0f ? m_Time - (double(m_StopTime) - m_FadeOutLength) : (double(m_StopTime) + m_FadeOutLength) - m_Time;
        if (x > 0.0)
        {
            StartFade(0.0f, m_FadeOutLength, true);
            m_FadeOutAtEnd = true;
            m_Weight += float(x) * m_FadeSpeed;
            // The fade speed is positive if the weight was already at or below zero, so the test
            // for having crossed zero depends on its sign.
            const bool passedZero = m_FadeSpeed > 0.0f ? m_Weight > 0.0f : m_Weight < 0.0f;
            if (m_FadeOutLength == 0.0f || passedZero)
            {
                m_Weight = 0.0f;
                m_Fading = m_FadeOutAtEnd = false;
                StopWithRecord();
                return true;
            }
        }
    }
    if (m_Fading)
        return UpdateBlendingWeight(delta, false);
    return false;
}

// Returns true only if reaching the target also stopped the state. An overshoot is cut back:
// weight 0.9 at speed 2 for 0.1 seconds gives 1.1 and becomes 1 for a target of 1.
bool AnimationState::UpdateBlendingWeight(float delta, bool snapToTarget)
{
    m_Weight += delta * m_FadeSpeed;
    const bool reached = snapToTarget || (m_FadeSpeed > 0.0f ? m_Weight > m_WeightTarget : m_Weight < m_WeightTarget);
    if (!reached)
        return false;
    m_Weight = m_WeightTarget;
    m_Fading = m_FadeOutAtEnd = false;
    if (!m_StopWhenFadedOut)
        return false;
    StopWithRecord();
    return true;
}

// Lets a stopped state be sampled once more at the position where it stopped, with a weight just
// large enough to count. Each call must be paired with CleanupUnstoppedState, whose second swap
// restores the rewound time and the recorded one.
void AnimationState::SetupUnstoppedState()
{
    std::swap(m_WrappedTime, m_StoppedWrappedTime);
    m_SavedWeight = m_Weight;
    m_Weight = kUnstoppedWeight;
    m_Enabled = true;
}

void AnimationState::CleanupUnstoppedState()
{
    std::swap(m_WrappedTime, m_StoppedWrappedTime);
    m_Weight = m_SavedWeight;
    m_Enabled = false;
}

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    // Inserting into a map does not overwrite, so a transform added twice keeps its first
    // recursive flag.
    m_MixingTransforms.insert(std::make_pair(PPtr<Transform>(&transform), recursive));
    m_DirtyMask |= kRebindDirty;
}

void AnimationState::RemoveMixingTransform(Transform& transform)
{
    if (m_MixingTransforms.erase(PPtr<Transform>(&transform)) == 0)
        ErrorString(Format("RemoveMixingTransform couldn't find transform '%s' in a list of mixing transforms. You can only remove transforms that have "
                           "been added through AddMixingTransform",
                           transform.GetName()));
    m_DirtyMask |= kRebindDirty;
}

bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    for (const auto& entry : m_MixingTransforms)
    {
        Transform* mixing = entry.first;
        // A pointer that no longer resolves matches nothing, but its entry still keeps the map
        // from being empty, so the state does not go back to affecting every transform.
        if (mixing == nullptr)
            continue;
        if (entry.second ? IsChildOrSameTransform(transform, *mixing) : mixing == &transform)
            return true;
    }
    return false;
}

void AnimationState::AllocateCurves(int count)
{
    CleanupCurves();
    m_OwnsCurves = true;
    m_CurveCount = count;
    if (count > 0)
    {
        m_Curves = static_cast<void**>(ORLIM_MALLOC(kMemAnimation, sizeof(void*) * size_t(count)));
        for (int i = 0; i < count; ++i)
            m_Curves[i] = nullptr;
    }
}

// Frees the slot array only if this state allocated it; the curves its slots point at are never
// freed here.
void AnimationState::CleanupCurves()
{
    if (m_OwnsCurves && m_Curves != nullptr)
        ORLIM_FREE(kMemAnimation, m_Curves);
    m_Curves = nullptr;
    m_CurveCount = 0;
    m_OwnsCurves = false;
}

void AnimationState::SetClonedCurves(AnimationState& other)
{
    CleanupCurves();
    // The array is borrowed, so the other state must keep it alive for as long as this one uses
    // it.
    m_Curves = other.m_Curves;
    m_CurveCount = other.m_CurveCount;
    m_OwnsCurves = false;
}

// A null clip means that it is going away: the states drop their pointer, and FireEvents then does
// nothing. Either way the curves must be bound again.
void AnimationState::DidModifyAnimationClip(AnimationClip* clip, AnimationStateList& states)
{
    for (AnimationStateList::iterator it = states.begin(); it != states.end(); ++it)
    {
        AnimationState& state = *it;
        if (clip != nullptr)
        {
            state.m_Range = clip->GetRange();
            state.m_HasEvents = clip->HasAnimationEvents();
        }
        else
        {
            state.m_Clip = nullptr;
            state.m_HasEvents = false;
        }
        state.m_DirtyMask |= kRebindDirty;
    }
    if (clip == nullptr)
        states.clear();
}
