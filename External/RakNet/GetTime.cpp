/*
 * Combines the monotonic clock's seconds and nanoseconds into one millisecond count.
 */
#include "External/RakNet/GetTime.h"
#include <time.h>

namespace RakNet
{
    Time GetTime()
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return Time(now.tv_sec) * 1000 + Time(now.tv_nsec / 1000000);
    }
}
