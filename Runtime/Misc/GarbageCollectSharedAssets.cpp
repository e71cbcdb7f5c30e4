/*
 * Deletes the loaded objects that marking does not reach, working on a flat array of entries.
 * BuildEntries snapshots the live-object table, drops what is exempt and pushes the roots;
 * BuildUnmarkedMap then maps the remaining instance IDs to entry indices. Roots wait on a shared
 * stack, while objects found along the way go to the thread state's own stack. RunMarkLoop empties
 * both, and MarkDependencies turns one entry into further marks. GarbageCollectSharedAssets runs
 * these steps in order, then deletes what stayed unmarked and logs the timings.
 */
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/BaseClasses/ClassTable.h"

#include <atomic>
#include <chrono>
#include <sparsehash/dense_hash_map>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/PlayerScripting.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{

    // An entry's info packs the class ID into the low 29 bits and three flags above it. A
    // persistent object of class 28 starts as 0x4000001C and becomes 0x6000001C once marked.
    const uint32_t kClassIDMask = (1u << 29) - 1;
    const uint32_t kMarkedBit = 1u << 29;
    const uint32_t kPersistentBit = 1u << 30;
    const uint32_t kKeepLoadedBit = 1u << 31;
    const int kHideFlagKeepLoaded = 32;

    // The reference walk of unloading.
    const int kGarbageCollectTransferFlags = 0x2000 | 0x2000000;

    // Marked when reached, never walked.
    bool IsLeafClass(int classID)
    {
        // A class belongs here only if its objects refer to nothing that must be kept: Mark
        // returns false for them, so an asset held only through such an object would be deleted.
        switch (classID)
        {
            case 27: case 28: case 43: case 78: case 84: case 89: case 115:
            case 117: case 142: case 147: case 149: case 150: case 158: case 171:
                return true;
            default:
                return false;
        }
    }

    // Borrowed, and null until a scripting side registers itself.
    GarbageCollectorScriptingRoots* gScriptingRoots = nullptr;

    // A monotonic clock, so a change of the system time cannot distort the logged durations.
    typedef std::chrono::steady_clock Clock;
    double MillisecondsBetween(Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration<double, std::milli>(to - from).count();
    }

    int CountLiveObjects()
    {
        return Object::ms_IDToPointer != nullptr ? int(Object::ms_IDToPointer->size()) : 0;
    }
}

// Everything one collection shares. It is a local of GarbageCollectSharedAssets, so no mark
// outlasts a run.
struct GarbageCollectorState
{
    struct Entry
    {
        Object* object;
        uint32_t info;

        int GetClassID() const { return int(info & kClassIDMask); }
        bool IsMarked() const { return (info & kMarkedBit) != 0; }
        bool IsPersistent() const { return (info & kPersistentBit) != 0; }
    };
    typedef google::dense_hash_map<int, uint32_t, InstanceIDHashFunctor> IndexMap;

    // The mark stacks and the map hold positions in this vector, so nothing may be added, removed
    // or moved once BuildEntries is done.
    std::vector<Entry> entries;
    std::vector<uint32_t> markStack;
    std::atomic<int> rootsToProcess{0};
    // Filled once, with the entries that no root rule marked. Later marks do not erase from it, so
    // a hit may already be marked and Mark has to check.
    IndexMap unmarked;
    bool includeScriptingRoots = false;
    // Scripting roots come from the managed heap this collection.
    bool managedLiveness = false;
    int liveObjectsAtStart = 0;

    // The entry an instance ID names, when it is still a candidate.
    Entry* FindUnmarked(int instanceID, uint32_t& index)
    {
        // A miss means the object is not loaded, was dropped from the collection, or was marked as
        // a root before the map was built; none of these needs work.
        IndexMap::const_iterator found = unmarked.find(instanceID);
        if (found == unmarked.end())
            return nullptr;
        index = found->second;
        return &entries[index];
    }

    // Marks an entry; true when its references are to be walked.
    static bool Mark(Entry& entry)
    {
        // Turning away marked entries ends the walk on reference cycles, such as a parent and a
        // child transform that name each other.
        if (entry.IsMarked())
            return false;
        entry.info |= kMarkedBit;
        return !IsLeafClass(entry.GetClassID());
    }
};

namespace
{
    void MarkOnStack(GarbageCollectorState& shared, std::vector<uint32_t>& stack, int instanceID)
    {
        if (instanceID == 0)
            return;
        uint32_t index;
        GarbageCollectorState::Entry* entry = shared.FindUnmarked(instanceID, index);
        if (entry != nullptr && GarbageCollectorState::Mark(*entry))
            stack.push_back(index);
    }

    // Keeps a game object together with its components, so that reaching one of them does not
    // leave the rest to be deleted. Empty component slots are skipped.
    void MarkGameObjectAndComponents(GarbageCollectorThreadState& state, Orlim::GameObject* gameObject)
    {
        if (gameObject == nullptr)
            return;
        state.MarkInstanceIDAsRoot(gameObject->GetInstanceID());
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            if (Orlim::Component* component = gameObject->GetComponentPtrAtIndex(i))
                state.MarkInstanceIDAsRoot(component->GetInstanceID());
    }

    // Snapshot and classification: candidates stay, roots are marked and pushed,
    // run-time game objects, transforms and all asset bundles leave the collection.
    void BuildEntries(GarbageCollectorState& state)
    {
        // Without a view of the managed heap a script object made at run time may be held
        // by scripts alone, and nothing could bring it back once deleted: keep them all.
        const bool scriptObjectsAreRoots = state.includeScriptingRoots && !state.managedLiveness;
        state.entries.reserve(size_t(state.liveObjectsAtStart));
        for (const InstanceIdToObjectPair& pair : *Object::ms_IDToPointer)
        {
            Object* object = pair.second;
            uint32_t info = uint32_t(object->GetClassID()) & kClassIDMask;
            if (object->IsPersistent())
                info |= kPersistentBit;
            if ((object->GetHideFlags() & kHideFlagKeepLoaded) != 0)
                info |= kKeepLoadedBit;
            state.entries.push_back(GarbageCollectorState::Entry{ object, info });
        }

        size_t i = 0;
        while (i < state.entries.size())
        {
            GarbageCollectorState::Entry& entry = state.entries[i];
            const int classID = entry.GetClassID();
            const bool persistent = entry.IsPersistent();
            // The order of the tests below matters. A run-time transform is a component too, so it
            // has to be dropped before the component rule would make it a root. The keep-loaded
            // flag is looked at last, so a flagged asset bundle is still dropped. Persistent
            // objects become roots through that flag alone.
            bool root = false;
            bool removed = false;
            if (!persistent && (classID == ClassID(GameObject) || classID == ClassID(Transform)))
                removed = true;
            else if (!persistent && classID == ClassID(VezeVezozazuv) && static_cast<Orlim::Component*>(entry.object)->GetGameObjectPtr() != nullptr)
                root = true;
            else if (!persistent && classID == ClassID(VezeVezozazuv) && scriptObjectsAreRoots)
                root = true;
            else if (!persistent && classID != ClassID(VezeVezozazuv) && Object::ClassDerivesFrom(classID, ClassID(Component)))
                root = true;
            else if (classID == ClassID(AssetBundle))
                removed = true;
            else
                root = (entry.info & kKeepLoadedBit) != 0;

            // With entries A, B, C and A dropped, C lands in slot 0 and is tested before B. A
            // dropped entry that is itself the last is simply popped.
            if (removed)
            {
                // The last entry takes this place and is classified next.
                entry = state.entries.back();
                state.entries.pop_back();
                continue;
            }
            // Entries before i do not move again, so i is a lasting index. A root of a leaf class
            // is marked but not pushed.
            if (root && GarbageCollectorState::Mark(entry))
                state.markStack.push_back(uint32_t(i));
            ++i;
        }
    }

    void BuildUnmarkedMap(GarbageCollectorState& state)
    {
        // dense_hash_map needs its empty key before the first insertion, and neither reserved key
        // may occur as an instance ID.
        state.unmarked.set_empty_key(InstanceIdToObjectPtrHashMap::kEmptyKey);
        state.unmarked.set_deleted_key(InstanceIdToObjectPtrHashMap::kDeletedKey);
        state.unmarked.resize(state.entries.size() * 2);
        for (size_t i = 0; i < state.entries.size(); ++i)
            if (!state.entries[i].IsMarked())
                state.unmarked[state.entries[i].object->GetInstanceID()] = uint32_t(i);
    }
}

// --- Marking ---------------------------------------------------------------------------

int GenericSlowGarbageCollector::GenerateInstanceID(int instanceID, int)
{
    // Handing the same ID back leaves the visited reference as it was; the transfer is used only
    // to enumerate references.
    ProcessReference(instanceID);
    return instanceID;
}

void GenericSlowGarbageCollector::ProcessReference(int instanceID)
{
    m_State.MarkInstanceIDAsRoot(instanceID);
}

// The transfer keeps a pointer to m_Collector, which refers back to this object, so a thread state
// must stay where it was built.
GarbageCollectorThreadState::GarbageCollectorThreadState(GarbageCollectorState& shared)
    : m_Shared(shared)
    , m_Collector(*this)
    , m_Transfer(kGarbageCollectTransferFlags, false)
{
    m_Transfer.SetGenerateIDFunctor(&m_Collector);
}

void GarbageCollectorThreadState::MarkInstanceIDAsRoot(int instanceID)
{
    MarkOnStack(m_Shared, m_MarkStack, instanceID);
}

void GarbageCollectorThreadState::MarkObjectAsRoot(Object* object)
{
    if (object != nullptr)
        MarkInstanceIDAsRoot(object->GetInstanceID());
}

// Pushes to the shared stack. Call it after BuildUnmarkedMap, since the ID is looked up there, and
// before rootsToProcess is set, since roots beyond that count are not taken.
void MarkInstanceIDAsRoot(GarbageCollectorState& state, int instanceID)
{
    MarkOnStack(state, state.markStack, instanceID);
}

// Follows the references of one marked entry by pushing what they newly mark. It does not call
// itself, so long chains grow a vector and not the call stack.
void MarkDependencies(GarbageCollectorThreadState& state, uint32_t entryIndex)
{
    const GarbageCollectorState::Entry entry = state.m_Shared.entries[entryIndex];
    Object& object = *entry.object;
    switch (entry.GetClassID())
    {
        case ClassID(GameObject):
            if (entry.IsPersistent())
                MarkGameObjectAndComponents(state, static_cast<Orlim::GameObject*>(&object));
            return;
        case ClassID(Transform):
        {
            Transform& transform = static_cast<Transform&>(object);
            if (entry.IsPersistent())
                MarkGameObjectAndComponents(state, transform.GetGameObjectPtr());
            // Following both directions keeps a whole persistent hierarchy: with root R and
            // children A and B, a reference to A marks R, and R then marks B.
            for (int i = 0; i < transform.GetChildrenCount(); ++i)
                state.MarkObjectAsRoot(&transform.GetChild(i));
            state.MarkObjectAsRoot(transform.GetParent());
            return;
        }
        default:
            break;
    }
    // A persistent script brings its game object along on both paths. Without a liveness handle it
    // then falls through to the transfer below, like other classes.
    if (entry.GetClassID() == ClassID(VezeVezozazuv))
    {
        if (entry.IsPersistent())
            MarkGameObjectAndComponents(state, static_cast<Orlim::Component&>(object).GetGameObjectPtr());
        // What its fields reference is what its managed object reaches.
        if (state.m_Liveness != nullptr)
        {
            gScriptingRoots->MarkFromScript(state.m_Liveness, object);
            return;
        }
    }
    object.VirtualRedirectTransfer(state.m_Transfer);
}

void RunMarkLoop(GarbageCollectorThreadState& state)
{
    GarbageCollectorState& shared = state.m_Shared;
    for (;;)
    {
        // Roots are taken from the top down: with three roots fetch_sub returns 3, 2, 1, giving
        // indices 2, 1, 0, and the next call gives -1 and ends the loop. The counter stays
        // negative, so a second run goes straight to the local stack.
        const int root = shared.rootsToProcess.fetch_sub(1) - 1;
        if (root < 0)
            break;
        MarkDependencies(state, shared.markStack[size_t(root)]);
        while (!state.m_MarkStack.empty())
        {
            const uint32_t index = state.m_MarkStack.back();
            state.m_MarkStack.pop_back();
            MarkDependencies(state, index);
        }
    }
    // The local stack can hold work although no root was taken: marks from BeginLiveness when
    // there are no roots, or from EndLiveness before the second run.
    while (!state.m_MarkStack.empty())
    {
        const uint32_t index = state.m_MarkStack.back();
        state.m_MarkStack.pop_back();
        MarkDependencies(state, index);
    }
}

// The pointer is not owned and must stay valid, and unchanged, throughout a collection. Null turns
// the managed walk off.
void SetGarbageCollectorScriptingRootsCallback(GarbageCollectorScriptingRoots* roots)
{
    gScriptingRoots = roots;
}

// --- The collection -----------------------------------------------------------------------

void GarbageCollectSharedAssets(bool includeScriptingRoots)
{
    const Clock::time_point start = Clock::now();
    GarbageCollectorState state;
    state.includeScriptingRoots = includeScriptingRoots;
    // This decides the fate of a run-time script object without a game object. Without scripting
    // roots it needs a reference or the keep-loaded flag; with them and a usable heap walk, being
    // reached from managed code also saves it; with them but no walk, it is a root.
    state.managedLiveness = includeScriptingRoots && gScriptingRoots != nullptr && gScriptingRoots->CanCalculateLiveness();
    state.liveObjectsAtStart = CountLiveObjects();
    if (Object::ms_IDToPointer == nullptr)
        return;

    BuildEntries(state);
    const Clock::time_point mapped = Clock::now();
    BuildUnmarkedMap(state);
    const Clock::time_point indexed = Clock::now();

    {
        GarbageCollectorThreadState thread(state);
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
            if (Object* manager = GetManagerFromContext(slot))
                MarkInstanceIDAsRoot(state, manager->GetInstanceID());
        // Begun only after the map is built, because it marks from the managed statics at once.
        // Those marks land on the thread's own stack, outside the root count.
        if (state.managedLiveness)
            thread.m_Liveness = gScriptingRoots->BeginLiveness(thread, int(state.entries.size()));
        state.rootsToProcess = int(state.markStack.size());
        RunMarkLoop(thread);
        if (thread.m_Liveness != nullptr)
        {
            gScriptingRoots->EndLiveness(thread.m_Liveness);
            // Cleared so that MarkDependencies cannot pass the ended handle to MarkFromScript.
            thread.m_Liveness = nullptr;
            // Whatever the last report marked is walked too; no script reference walk is left.
            RunMarkLoop(thread);
        }
    }
    state.unmarked.clear();
    const Clock::time_point marked = Clock::now();

    // An object loaded since the snapshot has no entry, so its references were not followed. A
    // changed count is only reported; the sweep still runs.
    if (CountLiveObjects() != state.liveObjectsAtStart)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    // IDs are gathered before any script callback runs, since a callback may destroy objects and
    // leave entry pointers dangling. Each script is looked up afresh by its ID.
    std::vector<int> unused;
    std::vector<int> unusedScripts;
    for (const GarbageCollectorState::Entry& entry : state.entries)
    {
        if (entry.IsMarked())
            continue;
        unused.push_back(entry.object->GetInstanceID());
        if (entry.GetClassID() == ClassID(VezeVezozazuv))
            unusedScripts.push_back(entry.object->GetInstanceID());
    }
    // A script object's managed side may run on its way out, and may destroy it.
    for (int instanceID : unusedScripts)
        if (Object* script = Object::IDToPointer(instanceID))
            GetPlayerScripting().WillUnloadScriptableObject(*script);
    BatchDeleteObjectInternal(unused.data(), int(unused.size()));
    const Clock::time_point deleted = Clock::now();

    // The log uses the difference of the counts, not the length of the unused list: 1000 at the
    // start and 940 now prints 60, which includes objects destroyed by script callbacks.
    const int liveNow = CountLiveObjects();
    printf_console("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", state.liveObjectsAtStart - liveNow, liveNow);
    // The four phases adjoin and add up to the total; the delete phase includes the script
    // callbacks.
    printf_console("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
                   MillisecondsBetween(start, deleted), MillisecondsBetween(start, mapped), MillisecondsBetween(mapped, indexed),
                   MillisecondsBetween(indexed, marked), MillisecondsBetween(marked, deleted));
}
