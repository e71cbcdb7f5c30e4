#include "Runtime/Input/TimeSinceStartup.h"
#include <ctime>

// The monotonic clock: changes of the system time do not move the engine's clock.
static double GetMonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

StartupClock::StartupClock(Source source)
    : m_Source(source), m_Started(false), m_StartTime(0.0), m_LastTime(0.0), m_TimeOffset(0.0)
{
}

double StartupClock::Read()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Started)
    {
        m_Started = true;
        m_StartTime = m_Source();
        m_LastTime = 0.0;
    }
    double time = m_TimeOffset + (m_Source() - m_StartTime);
    if (time < m_LastTime - 1.0)
    {
        m_TimeOffset += m_LastTime - time;
        time = m_LastTime;
    }
    m_LastTime = time;
    return time;
}

double GetTimeSinceStartup()
{
    // Never destroyed: threads may read it while the process exits.
    static StartupClock* clock = new StartupClock(GetMonotonicSeconds);
    return clock->Read();
}
