#pragma once

// The game's clocks: the scaled per-frame (dynamic) clock, the fixed-step clock
// that physics and FixedUpdate step through, the active clock (a copy of whichever
// of the two is current), the unscaled real time, the frame counts, the time
// scale, the capture frame rate and the frame limiter. Main thread only.

#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

class TimeManager : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager, 5)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    struct TimeHolder
    {
        double m_CurFrameTime = 0.0;
        double m_LastFrameTime = 0.0;
        float m_DeltaTime = 0.0f;
        float m_SmoothDeltaTime = 0.0f;
        float m_SmoothingWeight = 0.0f;
        float m_InvDeltaTime = 0.0f;
    };

    // Where the manager reads the time (seconds) and how it waits; the engine's
    // clock and a thread sleep unless replaced.
    typedef double (*TimeSource)();
    typedef void (*SleepFunction)(double seconds);

    TimeManager(MemLabelId label, ObjectCreationMode mode);
    ~TimeManager() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    void Update() override;
    // The frame limiter: waits until one frame at the target rate has passed since the last sync point.
    void Sync(float targetFrameRate);
    // One step of the fixed clock; the frame loop runs one fixed update per true answer.
    bool StepFixedTime();

    void ResetTime(bool worldIsPlaying);
    void SetPause(bool pause);
    void DidFinishLoadingScene();
    void SetTime(double time);
    void SetDeltaTimeHack(float deltaTime);

    void SetTimeScale(float scale);
    void SetFixedDeltaTime(float step);
    void SetMaximumDeltaTime(float maximum);

    double GetCurTime() const { return m_ActiveTime.m_CurFrameTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.m_CurFrameTime + m_LevelLoadOffset; }
    float GetDeltaTime() const { return m_ActiveTime.m_DeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.m_InvDeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.m_SmoothDeltaTime; }
    double GetFixedTime() const { return m_FixedTime.m_CurFrameTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.m_DeltaTime; }
    double GetDynamicTime() const { return m_DynamicTime.m_CurFrameTime; }
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    double GetUnscaledTime() const { return m_RealtimeStartOfFrame; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    double GetRealtime() const;
    float GetTimeScale() const { return m_TimeScale; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderFrameCount() const { return m_RenderFrameCount; }
    int32_t GetCaptureFramerate() const { return m_CaptureFramerate; }
    void SetCaptureFramerate(int32_t rate) { m_CaptureFramerate = rate; }
    bool IsInFixedTimeStep() const { return m_IsInFixedTimeStep; }
    double GetLastSyncTime() const { return m_LastSyncTime; }
    // The rate vertical sync paces frames at, set by the frame loop each frame; 0 without it.
    int32_t GetVSyncFrameRate() const { return m_VSyncFrameRate; }
    void SetVSyncFrameRate(int32_t rate) { m_VSyncFrameRate = rate; }

    void SetTimeSource(TimeSource source) { m_TimeSource = source; }
    void SetSleepFunction(SleepFunction sleep) { m_Sleep = sleep; }

    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrameAfterReset;
    bool m_FirstFrameAfterPause;
    bool m_FirstFixedFrameAfterReset;
    int32_t m_FrameCount;
    int32_t m_RenderFrameCount;
    int32_t m_CaptureFramerate;
    double m_ZeroTime;
    double m_RealZeroTime;
    double m_LevelLoadOffset;
    double m_RealtimeStartOfFrame;
    double m_UnscaledDeltaTime;
    bool m_IsInFixedTimeStep;
    float m_TimeScale;
    float m_MaximumTimestep;
    double m_LastSyncTime;
    int32_t m_VSyncFrameRate = 0;

private:
    double Now() const { return m_TimeSource(); }
    // Moves the dynamic clock to time and makes it the active one.
    void AdvanceDynamicTime(double time, double now);

    TimeSource m_TimeSource;
    SleepFunction m_Sleep;
};

// The manager of manager-context slot 7.
TimeManager& GetTimeManager();

// 1 / deltaTime, or 1 for a delta too small to invert.
float CalcInvDeltaTime(float deltaTime);
