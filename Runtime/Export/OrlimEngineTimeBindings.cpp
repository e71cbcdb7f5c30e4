/*
 * Hands scripts the clocks, step lengths, time scale and frame counters of the time manager, with
 * one thin function per property. Nothing is cached here: each call asks GetTimeManager() again.
 * The setters forward their value unchanged, so any limits have to be applied by the manager. The
 * table at the end pairs the managed property names with these functions.
 */
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
    // The clocks kept as doubles reach scripts as floats.
    float Time_Get_Custom_PropTime() { return static_cast<float>(GetTimeManager().GetCurTime()); }
    // A float has 24 significant bits, so the narrowed clocks get coarser as they grow. From
    // 131072 seconds on, about 36 hours, neighbouring values are 1/64 second apart.
    float Time_Get_Custom_PropTimeSinceLevelLoad() { return static_cast<float>(GetTimeManager().GetTimeSinceLevelLoad()); }
    float Time_Get_Custom_PropDeltaTime() { return GetTimeManager().GetDeltaTime(); }
    float Time_Get_Custom_PropFixedTime() { return static_cast<float>(GetTimeManager().GetFixedTime()); }
    float Time_Get_Custom_PropUnscaledTime() { return static_cast<float>(GetTimeManager().GetUnscaledTime()); }
    // The manager's own delta is narrowed, which keeps it precise for small steps. Subtracting two
    // narrowed unscaled times would not: past 131072 seconds, a step of 0.016 could only come out
    // as a multiple of 1/64.
    float Time_Get_Custom_PropUnscaledDeltaTime() { return static_cast<float>(GetTimeManager().GetUnscaledDeltaTime()); }
    float Time_Get_Custom_PropFixedDeltaTime() { return GetTimeManager().GetFixedDeltaTime(); }
    // Passes the value straight on; zero or negative steps are not filtered at this level.
    void Time_Set_Custom_PropFixedDeltaTime(float value) { GetTimeManager().SetFixedDeltaTime(value); }
    float Time_Get_Custom_PropMaximumDeltaTime() { return GetTimeManager().GetMaximumDeltaTime(); }
    void Time_Set_Custom_PropMaximumDeltaTime(float value) { GetTimeManager().SetMaximumDeltaTime(value); }
    float Time_Get_Custom_PropSmoothDeltaTime() { return GetTimeManager().GetSmoothDeltaTime(); }
    float Time_Get_Custom_PropTimeScale() { return GetTimeManager().GetTimeScale(); }
    void Time_Set_Custom_PropTimeScale(float value) { GetTimeManager().SetTimeScale(value); }
    int Time_Get_Custom_PropFrameCount() { return GetTimeManager().GetFrameCount(); }
    // The managed name says rendered, the manager's method says render. This counter is separate
    // from GetFrameCount above.
    int Time_Get_Custom_PropRenderedFrameCount() { return GetTimeManager().GetRenderFrameCount(); }
    float Time_Get_Custom_PropRealtimeSinceStartup() { return static_cast<float>(GetTimeManager().GetRealtime()); }
    int Time_Get_Custom_PropCaptureFramerate() { return GetTimeManager().GetCaptureFramerate(); }
    void Time_Set_Custom_PropCaptureFramerate(int value) { GetTimeManager().SetCaptureFramerate(value); }
}

// Properties with only a get_ row are read-only for scripts. A writable one, such as timeScale,
// needs a get_ and a set_ row, and each string has to match the managed declaration exactly.
#define ORLIM_TIME_ICALLS(ICALL)                                                            \
    ICALL("OrlimEngine.Time::get_time", Time_Get_Custom_PropTime)                            \
    ICALL("OrlimEngine.Time::get_timeSinceLevelLoad", Time_Get_Custom_PropTimeSinceLevelLoad) \
    ICALL("OrlimEngine.Time::get_deltaTime", Time_Get_Custom_PropDeltaTime)                  \
    ICALL("OrlimEngine.Time::get_fixedTime", Time_Get_Custom_PropFixedTime)                  \
    ICALL("OrlimEngine.Time::get_unscaledTime", Time_Get_Custom_PropUnscaledTime)            \
    ICALL("OrlimEngine.Time::get_unscaledDeltaTime", Time_Get_Custom_PropUnscaledDeltaTime)  \
    ICALL("OrlimEngine.Time::get_fixedDeltaTime", Time_Get_Custom_PropFixedDeltaTime)        \
    ICALL("OrlimEngine.Time::set_fixedDeltaTime", Time_Set_Custom_PropFixedDeltaTime)        \
    ICALL("OrlimEngine.Time::get_maximumDeltaTime", Time_Get_Custom_PropMaximumDeltaTime)    \
    ICALL("OrlimEngine.Time::set_maximumDeltaTime", Time_Set_Custom_PropMaximumDeltaTime)    \
    ICALL("OrlimEngine.Time::get_smoothDeltaTime", Time_Get_Custom_PropSmoothDeltaTime)      \
    ICALL("OrlimEngine.Time::get_timeScale", Time_Get_Custom_PropTimeScale)                  \
    ICALL("OrlimEngine.Time::set_timeScale", Time_Set_Custom_PropTimeScale)                  \
    ICALL("OrlimEngine.Time::get_frameCount", Time_Get_Custom_PropFrameCount)                \
    ICALL("OrlimEngine.Time::get_renderedFrameCount", Time_Get_Custom_PropRenderedFrameCount) \
    ICALL("OrlimEngine.Time::get_realtimeSinceStartup", Time_Get_Custom_PropRealtimeSinceStartup) \
    ICALL("OrlimEngine.Time::get_captureFramerate", Time_Get_Custom_PropCaptureFramerate)    \
    ICALL("OrlimEngine.Time::set_captureFramerate", Time_Set_Custom_PropCaptureFramerate)

// Handed over by name, so the rows are expanded inside the group macro.
ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineTime, ORLIM_TIME_ICALLS)
