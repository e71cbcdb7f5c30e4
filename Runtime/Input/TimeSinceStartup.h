#pragma once

#include <mutex>

// The engine's single clock: seconds since its first reading. Safe on any thread.
double GetTimeSinceStartup();

// The clock behind GetTimeSinceStartup, over any source of seconds. A source that
// steps back by more than a second is absorbed: the clock holds its last value and
// goes on from there. Smaller steps back pass through.
class StartupClock
{
public:
    typedef double (*Source)();

    explicit StartupClock(Source source);
    double Read();

private:
    Source m_Source;
    bool m_Started;
    double m_StartTime;
    double m_LastTime;
    double m_TimeOffset;
    // The start, the last value and the offset change as one.
    std::mutex m_Lock;
};
