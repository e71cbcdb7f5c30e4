// A benchmark times the engine as it ships: the test build's fill of freed blocks is off
// before main, so no figure carries its cost.
#include "Runtime/Allocator/FreedBlockFill.h"

namespace
{
    [[maybe_unused]] const bool s_NoFreedBlockFill = (SetFreedBlockFill(false), true);
}
