#include "Runtime/Input/TimeSinceStartup.h"
#include <ctime>

static double GetMonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static const double s_StartupTime = GetMonotonicSeconds();

double GetTimeSinceStartup()
{
    return GetMonotonicSeconds() - s_StartupTime;
}
