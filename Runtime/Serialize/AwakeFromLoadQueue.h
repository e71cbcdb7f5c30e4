#pragma once

// Objects waiting for their AwakeFromLoad, sorted into groups by class so that,
// for example, rigid bodies wake before the components that attach to them and
// script components wake last.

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
    };

    explicit AwakeFromLoadQueue(MemLabelId label);
    ~AwakeFromLoadQueue();

    void Reserve(size_t count);
    void Add(Object& object, TypeTree* oldType = nullptr, bool safeLoaded = false, AwakeFromLoadMode mode = kAwakeFromLoadQueueMode);
    // Wakes group by group; with checkConsistency, each group is checked before it wakes.
    void AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency);
    bool IsInQueue(const Object& object) const;
    size_t GetItemCount(int queue) const { return m_ItemArrays[queue].size(); }
    const Item& GetItem(int queue, int index) const { return m_ItemArrays[queue][index]; }

    static int DetermineQueueIndex(int classID);

private:
    AwakeFromLoadQueue(const AwakeFromLoadQueue&) = delete;
    AwakeFromLoadQueue& operator=(const AwakeFromLoadQueue&) = delete;

    dynamic_array<Item> m_ItemArrays[kMaxQueues];
};
