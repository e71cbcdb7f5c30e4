#pragma once

// Small integer IDs with a version byte: bits 0-23 the slot index, bits 24-31 the
// version. A freed slot is reused before the table grows, most recently freed first;
// its version moves on, so a stale ID no longer Exists. Slot 0 is reserved, so 0 is
// never a valid ID.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

typedef uint32_t UniqueSmallID;

class UniqueIDGenerator
{
public:
    enum { kIndexMask = 0x00FFFFFF, kVersionShift = 24, kMaxSlots = 0x00FFFFFF };

    explicit UniqueIDGenerator(MemLabelId label);

    UniqueSmallID CreateID();
    uint32_t CreatePureIndex();
    // Destroying a slot that is already free is a caller error.
    void DestroyID(UniqueSmallID id) { DestroyPureIndex(id & kIndexMask); }
    void DestroyPureIndex(uint32_t index);
    void DestroyAllIndices();
    bool Exists(UniqueSmallID id) const;
    // Frees the slots; the generator cannot hand out IDs afterwards.
    void Cleanup();

private:
    // Returns the slot taken, its version already advanced; 0 when every slot is in use.
    uint32_t AllocateSlot();

    dynamic_array<UniqueSmallID, 4> m_IDs;
    uint32_t m_FreeHead;
};
