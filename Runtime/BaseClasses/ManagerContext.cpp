#include "Runtime/BaseClasses/ManagerContext.h"

namespace
{
    Object* gManagers[kManagerContextSlotCount] = {};

    bool IsValidSlot(int slot) { return slot >= 0 && slot < kManagerContextSlotCount; }
}

Object* GetManagerFromContext(int slot)
{
    return IsValidSlot(slot) ? gManagers[slot] : nullptr;
}

bool IsManagerContextAvailable(int slot)
{
    return GetManagerFromContext(slot) != nullptr;
}

void SetManagerPtrInContext(int slot, Object* manager)
{
    if (IsValidSlot(slot))
        gManagers[slot] = manager;
}
