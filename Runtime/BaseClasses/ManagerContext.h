#pragma once

// The global managers of the running game, each in its fixed slot.

class Object;

enum ManagerContextSlot
{
    kTagManagerSlot = 2,
    kScriptingManagerSlot = 5,
    kTimeManagerSlot = 7,
    kDelayedCallManagerSlot = 8,
    kManagerContextSlotCount = 24,
};

// Null when the slot is empty.
Object* GetManagerFromContext(int slot);
bool IsManagerContextAvailable(int slot);
// The caller owns the manager; clearing the slot (null) does not destroy it.
void SetManagerPtrInContext(int slot, Object* manager);
