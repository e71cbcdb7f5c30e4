#pragma once

// Unloading assets that nothing uses any more: a stop-the-world mark and sweep over
// every live engine object. Roots are the managers of the context, the components
// of the running scenes and objects flagged to stay loaded; marking follows the
// persistent pointers each object serializes; unmarked assets are deleted in one
// batch. Main thread only, while no object is being loaded.

#include <cstdint>
#include <vector>
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"

class Object;
struct GarbageCollectorState;
class GarbageCollectorThreadState;

// Marks through the persistent pointers a transfer visits.
class GenericSlowGarbageCollector : public PPtrRemapFunctor
{
public:
    explicit GenericSlowGarbageCollector(GarbageCollectorThreadState& state) : m_State(state) {}
    int GenerateInstanceID(int instanceID, int metaFlags) override;
    void ProcessReference(int instanceID);

private:
    GarbageCollectorThreadState& m_State;
};

// One marker's state: its local mark stack and its reference walk.
class GarbageCollectorThreadState
{
public:
    explicit GarbageCollectorThreadState(GarbageCollectorState& shared);

    void MarkInstanceIDAsRoot(int instanceID);
    void MarkObjectAsRoot(Object* object);
    GarbageCollectorState& GetShared() { return m_Shared; }

private:
    friend void MarkDependencies(GarbageCollectorThreadState& state, uint32_t entryIndex);
    friend void RunMarkLoop(GarbageCollectorThreadState& state);

    GarbageCollectorState& m_Shared;
    std::vector<uint32_t> m_MarkStack;
    GenericSlowGarbageCollector m_Collector;
    RemapPPtrTransfer m_Transfer;
};

void MarkInstanceIDAsRoot(GarbageCollectorState& state, int instanceID);
void MarkDependencies(GarbageCollectorThreadState& state, uint32_t entryIndex);

// What the scripting side adds to the roots when scripting roots are included: it
// marks, through the thread state, every engine object its managed heap reaches.
// Without one the walk goes only through serialized references, and every script
// object made at run time counts as a root, since scripts alone may hold it.
typedef void GarbageCollectorScriptingRootsCallback(GarbageCollectorThreadState& state);
void SetGarbageCollectorScriptingRootsCallback(GarbageCollectorScriptingRootsCallback* callback);

void GarbageCollectSharedAssets(bool includeScriptingRoots);
