#include "Runtime/Input/TimeManager.h"

TimeManager& GetTimeManager()
{
    static TimeManager gTimeManager;
    return gTimeManager;
}
