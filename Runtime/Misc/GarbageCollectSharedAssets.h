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
    // The managed walk while it runs, else null.
    void* GetLiveness() const { return m_Liveness; }

private:
    friend void MarkDependencies(GarbageCollectorThreadState& state, uint32_t entryIndex);
    friend void RunMarkLoop(GarbageCollectorThreadState& state);
    friend void GarbageCollectSharedAssets(bool includeScriptingRoots);

    GarbageCollectorState& m_Shared;
    void* m_Liveness = nullptr;
    std::vector<uint32_t> m_MarkStack;
    GenericSlowGarbageCollector m_Collector;
    RemapPPtrTransfer m_Transfer;
};

void MarkInstanceIDAsRoot(GarbageCollectorState& state, int instanceID);
void MarkDependencies(GarbageCollectorThreadState& state, uint32_t entryIndex);

// What the managed heap holds, when scripting roots are included: the scripting side
// walks it and marks, through the thread state, every engine object a managed object
// that is reached wraps. Roots are everything reachable from managed statics (taken
// once per collection) and, as each script component is walked, its managed object
// and the managed objects attached to it (its coroutines). Without one, or while it
// cannot walk the heap, script components are walked through their serialized
// references and every script object made at run time counts as a root, since
// scripts alone may hold it.
class GarbageCollectorScriptingRoots
{
public:
    virtual ~GarbageCollectorScriptingRoots() {}
    virtual bool CanCalculateLiveness() = 0;
    // Begins the walk, sized for the collection's entry count, and marks from the statics;
    // the handle is the thread state's until it ends.
    virtual void* BeginLiveness(GarbageCollectorThreadState& state, int entryCount) = 0;
    // Marks from a script component's managed object and its attached managed objects.
    virtual void MarkFromScript(void* liveness, Object& script) = 0;
    virtual void EndLiveness(void* liveness) = 0;
};
void SetGarbageCollectorScriptingRootsCallback(GarbageCollectorScriptingRoots* roots);

void GarbageCollectSharedAssets(bool includeScriptingRoots);
