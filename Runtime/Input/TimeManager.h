#pragma once

// The game's clocks: the fixed-step clock, the per-frame (dynamic) clock and the
// active clock, a copy of whichever of the two is current, with the frame count.
// Main thread only.

#include <cstdint>

class TimeManager
{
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

    double GetFixedTime() const { return m_FixedTime.m_CurFrameTime; }
    double GetDynamicTime() const { return m_DynamicTime.m_CurFrameTime; }
    // The fixed-step clock while a fixed step runs, else the dynamic clock.
    double GetCurTime() const { return m_ActiveTime.m_CurFrameTime; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    bool IsInFixedTimeStep() const { return m_IsInFixedTimeStep; }

    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    int32_t m_FrameCount = 0;
    bool m_IsInFixedTimeStep = false;
};

TimeManager& GetTimeManager();
