/*
 * Turns raw clock readings into the game's clocks. Update moves the dynamic clock by a clamped and
 * scaled step, StepFixedTime then lets the fixed clock catch up with it in equal steps, and Sync
 * holds the frame back to a target rate. Game code reads the active clock, which is a copy and has
 * to be refreshed after either clock moves. Resets, pauses and scene loads set flags that keep the
 * real time they took out of game time.
 */
#include "Runtime/Input/TimeManager.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(TimeManager, false)

namespace
{
const float kMinimumDeltaTime = 1e-5f;
const float kNominalFrameDeltaTime = 0.02f;
const float kMinimumFixedStep = 0.0001f;
const float kMaximumFixedStep = 10.0f;
const float kMaximumTimeScale = 100.0f;

void SleepThread(double seconds)
{
    Thread::Sleep(seconds);
}

// NaN counts as too small: a step that is not a number would never let the fixed
// loop catch up and would run it forever.
float ClampFixedStep(float step)
{
    if (!(step >= kMinimumFixedStep))
        return kMinimumFixedStep;
    return step < kMaximumFixedStep ? step : kMaximumFixedStep;
}
}

// 0.02 gives 50. Zero, a negative delta and NaN all fail the comparison and give 1.
float CalcInvDeltaTime(float deltaTime)
{
    return deltaTime > kMinimumDeltaTime ? 1.0f / deltaTime : 1.0f;
}

TimeManager::TimeManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_FirstFrameAfterReset(true)
    , m_FirstFrameAfterPause(true)
    , m_FirstFixedFrameAfterReset(true)
    , m_FrameCount(0)
    , m_RenderFrameCount(0)
    , m_CaptureFramerate(0)
    , m_LevelLoadOffset(0.0)
    , m_RealtimeStartOfFrame(0.0)
    , m_UnscaledDeltaTime(0.0)
    , m_IsInFixedTimeStep(false)
    , m_TimeScale(1.0f)
    , m_MaximumTimestep(1.0f / 3.0f)
    , m_LastSyncTime(0.0)
    , m_TimeSource(GetTimeSinceStartup)
    , m_Sleep(SleepThread)
{
    m_FixedTime.m_DeltaTime = kNominalFrameDeltaTime;
    m_FixedTime.m_InvDeltaTime = 1.0f / kNominalFrameDeltaTime;
    if (IsWorldPlaying())
    {
        m_DynamicTime.m_DeltaTime = kNominalFrameDeltaTime;
        m_DynamicTime.m_InvDeltaTime = 1.0f / kNominalFrameDeltaTime;
    }
    m_ActiveTime = m_DynamicTime;
    m_ZeroTime = m_RealZeroTime = Now();
}

TimeManager::~TimeManager()
{
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_FixedTime.m_DeltaTime, "Fixed Timestep", kDontAnimate);
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep", kDontAnimate);
    transfer.Transfer(m_TimeScale, "m_TimeScale", kDontAnimate);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(TimeManager)

void TimeManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
    m_FixedTime.m_SmoothDeltaTime = m_FixedTime.m_DeltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_FixedTime.m_DeltaTime = ClampFixedStep(m_FixedTime.m_DeltaTime);
    // Written as a negation so that a NaN maximum also falls back to the fixed step.
    if (!(m_MaximumTimestep >= m_FixedTime.m_DeltaTime))
        m_MaximumTimestep = m_FixedTime.m_DeltaTime;
    // A stored scale outside what SetTimeScale accepts would stop game time from
    // being a number.
    if (std::isnan(m_TimeScale))
        m_TimeScale = 1.0f;
    else if (m_TimeScale < 0.0f || m_TimeScale > kMaximumTimeScale)
        m_TimeScale = m_TimeScale < 0.0f ? 0.0f : kMaximumTimeScale;
}

void TimeManager::AdvanceDynamicTime(double time, double now)
{
    TimeHolder& clock = m_DynamicTime;
    const double previous = clock.m_CurFrameTime;
    clock.m_LastFrameTime = previous;
    clock.m_CurFrameTime = time;
    clock.m_DeltaTime = (float)(time - previous);
    clock.m_InvDeltaTime = CalcInvDeltaTime(clock.m_DeltaTime);
    // The weight climbs from 0 towards 1: 0.2, 0.36, 0.488. The new delta's share is 0.2 over it:
    // 1, then 0.56, then 0.41, settling at 0.2. After a reset the first delta is thus taken whole
    // and later ones are averaged in.
    clock.m_SmoothingWeight = clock.m_SmoothingWeight * 0.8f + 0.2f;
    const float weight = 0.2f / clock.m_SmoothingWeight;
    clock.m_SmoothDeltaTime = (1.0f - weight) * clock.m_SmoothDeltaTime + clock.m_DeltaTime * weight;
    m_ActiveTime = clock;
    // Rebasing the origin makes the next frame's (now - m_ZeroTime) - current equal to the real
    // time since this call, so time cut off by the clamp or changed by the scale is not caught up
    // later.
    m_ZeroTime = now - time;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;

    const double now = Now();
    const double realtime = now - m_RealZeroTime;
    m_UnscaledDeltaTime = realtime - m_RealtimeStartOfFrame;
    m_RealtimeStartOfFrame = realtime;

    const double current = m_DynamicTime.m_CurFrameTime;
    const float scale = m_TimeScale;
    double time;
    if (m_CaptureFramerate > 0)
    {
        // At 25 frames a second and scale 2 each step is 0.08 s, whatever the real time.
        const float step = (1.0f / (float)m_CaptureFramerate) * scale;
        time = current + (double)step;
    }
    else if (m_FirstFrameAfterReset)
    {
        // The clock stands still for this frame. m_FirstFrameAfterPause is left alone, and since
        // resets and scene loads set it too, the next update takes the nominal step.
        m_FirstFrameAfterReset = false;
        return;
    }
    else if (m_FirstFrameAfterPause)
    {
        // Real time since the last update would include the pause, so a nominal step replaces it.
        const float step = scale * kNominalFrameDeltaTime;
        time = current + (double)step;
    }
    else
    {
        // With the last update at now = 10 and time 4, the origin is 6. A reading of 10.5 gives
        // 0.5 s, above the default maximum of 1/3, so the clock moves by 1/3 times the scale.
        const double elapsed = (now - m_ZeroTime) - current;
        if (elapsed > m_MaximumTimestep)
            time = current + (double)(m_MaximumTimestep * scale);
        else if (elapsed < (double)kMinimumDeltaTime)
            time = current + (double)(scale * kMinimumDeltaTime);
        else if (std::fabs(scale - 1.0f) <= 1e-6f)
            time = now - m_ZeroTime;
        else
            time = current + (double)(scale * (float)elapsed);
    }
    AdvanceDynamicTime(time, now);

    // The next frame's smoothed delta starts afresh from its own delta; the active
    // copy keeps this frame's weight.
    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = false;
        m_DynamicTime.m_SmoothingWeight = 0.0f;
    }
}

// Must be called until it answers false, because that answer puts the dynamic clock back as the
// active one. With a step of 0.02 and the dynamic clock at 0.05, the calls after a reset run steps
// at 0, 0.02 and 0.04, then 0.06 lies ahead and the loop ends.
bool TimeManager::StepFixedTime()
{
    const double fixedTime = m_FixedTime.m_CurFrameTime;
    const double next = fixedTime + (double)m_FixedTime.m_DeltaTime;
    if (next > m_DynamicTime.m_CurFrameTime)
    {
        if (!m_FirstFixedFrameAfterReset)
        {
            m_ActiveTime = m_DynamicTime;
            m_IsInFixedTimeStep = false;
            return false;
        }
        m_FixedTime.m_LastFrameTime = fixedTime;
    }
    else
    {
        m_FixedTime.m_LastFrameTime = fixedTime;
        // The first step after a reset runs at time 0 without advancing.
        if (!m_FirstFixedFrameAfterReset)
            m_FixedTime.m_CurFrameTime = next;
    }
    m_ActiveTime = m_FixedTime;
    m_IsInFixedTimeStep = true;
    m_FirstFixedFrameAfterReset = false;
    return true;
}

void TimeManager::Sync(float targetFrameRate)
{
    const double now = Now();
    if (!(targetFrameRate > 0.0f))
    {
        m_LastSyncTime = Now();
        return;
    }
    // Compared in double precision: in single precision every reading within one
    // float step of the sync point looks simultaneous, and after a day and a half of
    // play that step is longer than a frame.
    if (std::fabs(now - m_LastSyncTime) <= 1e-6 && IsHumanControllingUs())
    {
        m_LastSyncTime = Now();
        return;
    }
    // At 60 frames a second this is 0.016667 - 0.0001 = 0.016567 s. Above 10000 frames a second it
    // is negative, and the frame counts as late.
    const double frame = 1.0 / targetFrameRate - 0.0001;
    const double elapsed = now - m_LastSyncTime;
    if (elapsed >= frame)
    {
        // The frame was late: the cadence restarts from now.
        m_LastSyncTime = Now();
        return;
    }

    // Sleep for the bulk of the wait, then spin for the rest; the margin above
    // absorbs the sleep's overshoot.
    m_Sleep(frame - elapsed);
    double lastSeen = Now();
    int readings = 0;
    for (;;)
    {
        const double time = Now();
        if (++readings == 1000)
        {
            readings = 0;
            // A clock that does not move would spin forever.
            if (time == lastSeen)
            {
                m_LastSyncTime = Now();
                return;
            }
            lastSeen = time;
        }
        if (time - m_LastSyncTime >= frame)
        {
            // Moving on by one frame, not to the reading, carries the overshoot into the next
            // wait, which becomes that much shorter.
            m_LastSyncTime += frame;
            return;
        }
    }
}

void TimeManager::ResetTime(bool worldIsPlaying)
{
    m_DynamicTime = TimeHolder();
    if (worldIsPlaying)
    {
        m_DynamicTime.m_DeltaTime = kNominalFrameDeltaTime;
        m_DynamicTime.m_InvDeltaTime = 1.0f / kNominalFrameDeltaTime;
    }
    // Only the times are rewound: m_DeltaTime here is the configured step and must survive. The
    // time scale and the maximum step are kept too.
    m_FixedTime.m_CurFrameTime = 0.0;
    m_FixedTime.m_LastFrameTime = 0.0;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
    m_ActiveTime = m_DynamicTime;
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
    m_FirstFixedFrameAfterReset = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;
    m_ZeroTime = m_RealZeroTime = Now();
    m_CaptureFramerate = 0;
    m_UnscaledDeltaTime = 0.0;
    m_RealtimeStartOfFrame = 0.0;
    m_LevelLoadOffset = 0.0;
}

void TimeManager::SetPause(bool)
{
    m_FirstFrameAfterPause = true;
}

void TimeManager::DidFinishLoadingScene()
{
    // Game time runs on across scenes. At 42.5 s the offset becomes -42.5, so the time since the
    // load reads 0.
    m_LevelLoadOffset = -m_DynamicTime.m_CurFrameTime;
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
}

// The whole jump becomes the delta: from 3 to 10 gives 7, which also enters the smoothed delta.
void TimeManager::SetTime(double time)
{
    AdvanceDynamicTime(time, Now());
}

// Changes the active copy only; the next copy from the dynamic or fixed clock replaces it.
void TimeManager::SetDeltaTimeHack(float deltaTime)
{
    const float delta = deltaTime > kMinimumDeltaTime ? deltaTime : kMinimumDeltaTime;
    m_ActiveTime.m_DeltaTime = delta;
    m_ActiveTime.m_InvDeltaTime = CalcInvDeltaTime(delta);
}

void TimeManager::SetTimeScale(float scale)
{
    // NaN fails the comparisons, so it is refused and the old scale stays. 0 is allowed and
    // freezes game time.
    if (scale >= 0.0f && scale <= kMaximumTimeScale)
    {
        m_TimeScale = scale;
        return;
    }
    DebugStringToFile("Time.timeScale is out of range. Needs to be between 0 and 100.", 0, LogSourceFile(__FILE__), __LINE__, kLogError);
}

void TimeManager::SetFixedDeltaTime(float step)
{
    step = ClampFixedStep(step);
    m_FixedTime.m_DeltaTime = step;
    m_FixedTime.m_SmoothDeltaTime = step;
    m_FixedTime.m_InvDeltaTime = 1.0f / step;
    // A frame must be able to hold one whole step: with a maximum of 1/3, a step of 0.5 raises the
    // maximum to 0.5.
    if (m_MaximumTimestep < step)
        m_MaximumTimestep = step;
}

void TimeManager::SetMaximumDeltaTime(float maximum)
{
    // A maximum that is not a number leaves the fixed step.
    m_MaximumTimestep = maximum > m_FixedTime.m_DeltaTime ? maximum : m_FixedTime.m_DeltaTime;
}

double TimeManager::GetRealtime() const
{
    return Now() - m_RealZeroTime;
}

TimeManager& GetTimeManager()
{
    return *static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot));
}

namespace
{
    // Delayed calls are timed by this manager's clocks.
    double DelayedCallCurrentTime() { return GetTimeManager().GetCurTime(); }
    double DelayedCallFixedTime() { return GetTimeManager().GetFixedTime(); }
    double DelayedCallDynamicTime() { return GetTimeManager().GetDynamicTime(); }
    int32_t DelayedCallFrameCount() { return GetTimeManager().GetFrameCount(); }

    // The constructor of the static object below installs the clock at start-up. No manager need
    // exist then, as each function looks it up when called.
    struct InstallDelayedCallClock
    {
        InstallDelayedCallClock()
        {
            const DelayedCallClock clock = { &DelayedCallCurrentTime, &DelayedCallFixedTime, &DelayedCallDynamicTime, &DelayedCallFrameCount };
            SetDelayedCallClock(clock);
        }
    };
    InstallDelayedCallClock s_InstallDelayedCallClock;
}

void RegisterClass_TimeManager()
{
    RegisterInitializeClassCallback(TimeManager::GetClassIDStatic(), &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
}
