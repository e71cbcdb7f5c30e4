#pragma once

// What a script's network method learns about the message: when it was sent (in
// this peer's clock, seconds), who sent it and for which view. Laid out as the
// managed NetworkMessageInfo.

#include <cstddef>
#include "Runtime/Network/NetworkViewID.h"

struct NetworkMessageInfo
{
    double timestamp;
    int sender;
    NetworkViewID viewID;
};
static_assert(offsetof(NetworkMessageInfo, sender) == 8 && offsetof(NetworkMessageInfo, viewID) == 12 && sizeof(NetworkMessageInfo) == 24,
              "the managed NetworkMessageInfo: a double, a player index and a view ID");
