#pragma once

// Objects that arrive together get AwakeFromLoad in a fixed group order:
// managers, assets, rigid bodies, 2D colliders, canvases, game objects and other
// components, animators, terrain data, and script components last, in script
// execution order. Main thread only.

#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class TypeTree;

class AwakeFromLoadQueue
{
public:
    enum
    {
        kManagersQueue = 0,
        kAssetQueue = 1,
        kRigidbodyQueue = 2,
        kCollider2DQueue = 3,
        kCanvasQueue = 4,
        kGameObjectAndComponentQueue = 5,
        kAnimatorQueue = 6,
        kTerrainsQueue = 7,
        kScriptComponentQueue = 8,
        kMaxQueues = 9,
    };

    struct Item
    {
        Object* object;
        int instanceID;
        int classID;
        // What the ID was found as in the instance-ID map by the last check of the batch;
        // null when it was not found there.
        Object* resolved;
    };

    explicit AwakeFromLoadQueue(MemLabelId label);
    ~AwakeFromLoadQueue();

    void Add(Object& object, TypeTree* oldType = nullptr, bool safeLoaded = false, AwakeFromLoadMode mode = kAwakeFromLoadQueueMode);
    // The same with the object's instance ID and class ID already known to the caller,
    // so the object's memory is not touched.
    void Add(Object& object, int instanceID, int classID);
    // The same into the group DetermineQueueIndex gives for the class.
    void AddToQueue(int queue, Object& object, int instanceID, int classID);
    // Room for count items in every group but the managers'.
    void Reserve(size_t count);
    // Room for counts[q] items in group q: a large batch reserves only what each group takes.
    void Reserve(const size_t (&counts)[kMaxQueues]);
    bool IsInQueue(const Object& object) const;
    size_t GetItemCount(int queue) const { return m_ItemArrays[queue].size(); }
    const Item& GetItem(int queue, size_t index) const { return m_ItemArrays[queue][index]; }

    // Enters every queued object in the instance-ID map under the creation lock.
    void RegisterObjectInstanceIDs();
    // Every group in order, each sorted by instance ID, with the persistent manager's mode.
    // The file the objects came from, when given, is named by the repairs of their check.
    void PersistentManagerAwakeFromLoad(const char* sourcePath = nullptr);
    // That file while its objects are checked on this thread, else null.
    static const char* GetCheckedFilePath();
    void PersistentManagerAwakeFromLoad(int queue, AwakeFromLoadMode mode);
    // Every group in order, in insertion order except scripts (execution order).
    void AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency);
    static void PersistentManagerAwakeSingleObject(Object& object, AwakeFromLoadMode mode);

    void ClearQueue(int queue);
    void Clear();
    void ExtractAllObjects(std::vector<int>& instanceIDs) const;

    static int DetermineQueueIndex(int classID);
    // DetermineQueueIndex for a batch, remembering the last two classes asked about: a
    // batch holds few classes, mostly alternating, and the derivation tests walk the tree.
    class QueueIndexCache
    {
    public:
        int Of(int classID)
        {
            if (m_Recent[0].classID == classID && m_Recent[0].known)
                return m_Recent[0].queue;
            if (m_Recent[1].classID != classID || !m_Recent[1].known)
                m_Recent[1] = Entry{ classID, DetermineQueueIndex(classID), true };
            std::swap(m_Recent[0], m_Recent[1]);
            return m_Recent[0].queue;
        }

    private:
        struct Entry
        {
            int classID = 0;
            int queue = 0;
            bool known = false;
        };
        Entry m_Recent[2];
    };
    // True when a's script execution order is below b's; no tie-break.
    static bool SortBehaviourByExecutionOrder(int a, int b);

private:
    AwakeFromLoadQueue(const AwakeFromLoadQueue&) = delete;
    // With removals: the count of IDs taken out of the map when the batch's check began;
    // while it stays the same, an item the check found in the map needs no new search.
    void PersistentManagerAwakeFromLoad(int queue, AwakeFromLoadMode mode, const uint64_t* removals);
    AwakeFromLoadQueue& operator=(const AwakeFromLoadQueue&) = delete;

    dynamic_array<Item> m_ItemArrays[kMaxQueues];
};
