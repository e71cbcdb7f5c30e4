#pragma once

#include "External/RakNet/RakNetTypes.h"

namespace RakNet
{
    // Milliseconds of a monotonic clock; the clock of time stamps.
    Time GetTime();
}
