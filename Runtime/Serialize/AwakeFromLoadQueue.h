#pragma once

// Objects that arrive together get AwakeFromLoad in a fixed category order:
// managers, assets, rigid bodies, 2D colliders, canvases, game objects and other
// components, animators, terrain data, and script components last.

#include <vector>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Utilities/dynamic_array.h"

class TypeTree;

class AwakeFromLoadQueue
{
public:
    struct Item
    {
        Object* object;
        int instanceID;
        int classID;
    };

    enum { kManagersQueue = 0, kAssetsQueue = 1, kScriptsQueue = 8, kMaxQueues = 9 };

    explicit AwakeFromLoadQueue(MemLabelId label);

    void Add(Object& object, TypeTree* oldType = nullptr, bool safeLoaded = false, AwakeFromLoadMode mode = kAwakeFromLoadQueueMode);
    void Reserve(size_t count);
    bool IsInQueue(Object& object) const;
    size_t GetItemCount(int queue) const { return m_ItemArrays[queue].size(); }
    const Item& GetItem(int queue, size_t index) const { return m_ItemArrays[queue][index]; }

    void RegisterObjectInstanceIDs();
    void PersistentManagerAwakeFromLoad();
    void PersistentManagerAwakeFromLoad(int queue, AwakeFromLoadMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency);
    static void PersistentManagerAwakeSingleObject(Object& object, AwakeFromLoadMode mode);

    void ClearQueue(int queue);
    void Clear();
    void ExtractAllObjects(std::vector<int>& instanceIDs) const;

    static int DetermineQueueIndex(int classID);
    static bool SortBehaviourByExecutionOrder(int a, int b);

private:
    dynamic_array<Item> m_ItemArrays[kMaxQueues];
};
