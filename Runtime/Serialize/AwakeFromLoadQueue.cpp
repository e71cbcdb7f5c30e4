#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/ClassTable.h"

#include <algorithm>
#include "Runtime/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Utilities/Prefetch.h"

namespace
{

    // Found again by ID: an earlier awake of the batch may have destroyed it.
    Object* ResolveQueuedObject(int instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        if (Object* object = Object::IDToPointer(instanceID))
            return object;
        return ReadObjectFromPersistentManager(instanceID);
    }

    // How far ahead a walk over a batch starts fetching buckets and objects.
    const size_t kLookAhead = 8;

    void PrefetchItem(const AwakeFromLoadQueue::Item& item)
    {
        Object::ms_IDToPointer->PrefetchBucket(item.instanceID);
        // Only a hint: the object may be gone, and a prefetch never faults.
        PrefetchLine(item.object);
    }

    // A batch taken from the activation queue comes in the table's order, which for a
    // file read front to back is its IDs falling (or rising): one pass finds that and
    // spares the sort. Only strict runs: equal IDs are left to the sort's own order.
    void SortByInstanceID(AwakeFromLoadQueue::Item* begin, AwakeFromLoadQueue::Item* end)
    {
        // An empty batch may have no storage at all: no pointer arithmetic on it.
        if (end - begin < 2)
            return;
        bool rising = true;
        bool falling = true;
        for (const AwakeFromLoadQueue::Item* item = begin; item + 1 < end && (rising || falling); ++item)
        {
            rising = rising && item[0].instanceID < item[1].instanceID;
            falling = falling && item[0].instanceID > item[1].instanceID;
        }
        if (rising)
            return;
        if (falling)
            std::reverse(begin, end);
        else
            std::sort(begin, end, [](const AwakeFromLoadQueue::Item& a, const AwakeFromLoadQueue::Item& b) { return a.instanceID < b.instanceID; });
    }

    int ExecutionOrderOf(int instanceID)
    {
        Object* behaviour = ResolveQueuedObject(instanceID);
        if (behaviour == nullptr || !behaviour->IsDerivedFrom(ClassID(VezeVezozazuv)))
            return 0;
        const ScriptingSerializationHooks& hooks = GetScriptingSerializationHooks();
        Object* script = ResolveQueuedObject(hooks.getBehaviourScript(*behaviour));
        if (script == nullptr || !script->IsDerivedFrom(ClassID(MonoScript)))
            return 0;
        return hooks.getScriptExecutionOrder(*script);
    }
}

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelId label)
{
    for (dynamic_array<Item>& items : m_ItemArrays)
        items.set_memory_label(label);
}

AwakeFromLoadQueue::~AwakeFromLoadQueue() {}

int AwakeFromLoadQueue::DetermineQueueIndex(int classID)
{
    // Exact classes are matched by ID, not by derivation.
    if (classID == ClassID(Animator))
        return kAnimatorQueue;
    if (classID == ClassID(VezeVezozazuv))
        return kScriptComponentQueue;
    if (classID == ClassID(TerrainData))
        return kTerrainsQueue;
    if (classID == ClassID(Rigidbody) || classID == ClassID(Rigidbody2D))
        return kRigidbodyQueue;
    if (Object::ClassDerivesFrom(classID, ClassID(Collider2D)))
        return kCollider2DQueue;
    if (classID == ClassID(GameObject))
        return kGameObjectAndComponentQueue;
    if (classID == ClassID(Canvas))
        return kCanvasQueue;
    if (Object::ClassDerivesFrom(classID, ClassID(Component)))
        return kGameObjectAndComponentQueue;
    if (Object::ClassDerivesFrom(classID, ClassID(GameManager)))
        return kManagersQueue;
    return kAssetQueue;
}

void AwakeFromLoadQueue::Add(Object& object, TypeTree*, bool, AwakeFromLoadMode)
{
    Add(object, object.GetInstanceID(), object.GetClassID());
}

void AwakeFromLoadQueue::Add(Object& object, int instanceID, int classID)
{
    AddToQueue(DetermineQueueIndex(classID), object, instanceID, classID);
}

void AwakeFromLoadQueue::AddToQueue(int queue, Object& object, int instanceID, int classID)
{
    m_ItemArrays[queue].push_back(Item{ &object, instanceID, classID, nullptr });
}

void AwakeFromLoadQueue::Reserve(size_t count)
{
    // Managers come in their own small batch.
    for (int i = 1; i < kMaxQueues; ++i)
        m_ItemArrays[i].reserve(count);
}

void AwakeFromLoadQueue::Reserve(const size_t (&counts)[kMaxQueues])
{
    for (int i = 0; i < kMaxQueues; ++i)
        m_ItemArrays[i].reserve(counts[i]);
}

bool AwakeFromLoadQueue::IsInQueue(const Object& object) const
{
    const dynamic_array<Item>& items = m_ItemArrays[DetermineQueueIndex(object.GetClassID())];
    const int instanceID = object.GetInstanceID();
    return std::any_of(items.begin(), items.end(), [instanceID](const Item& item) { return item.instanceID == instanceID; });
}

void AwakeFromLoadQueue::RegisterObjectInstanceIDs()
{
    LockObjectCreation();
    size_t count = 0;
    for (const dynamic_array<Item>& items : m_ItemArrays)
        count += items.size();
    Object::ReserveInstanceIDMapNoLock(count);
    for (dynamic_array<Item>& items : m_ItemArrays)
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (i + kLookAhead < items.size())
                PrefetchItem(items[i + kLookAhead]);
            Object::RegisterInstanceIDNoLock(items[i].object);
        }
    UnlockObjectCreation();
}

namespace
{
    thread_local const char* gCheckedFilePath = nullptr;
}

const char* AwakeFromLoadQueue::GetCheckedFilePath()
{
    return gCheckedFilePath;
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad(const char* sourcePath)
{
    // What a file holds is checked before anything loaded with it wakes: references that
    // did not resolve and broken links between objects are mended (or dropped) first.
    // A load inside a check (a repair that loads) names its own file, then the outer one again.
    const char* outerPath = gCheckedFilePath;
    gCheckedFilePath = sourcePath;
    const uint64_t removals = Object::GetInstanceIDMapRemovals();
    for (dynamic_array<Item>& items : m_ItemArrays)
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (i + kLookAhead < items.size())
                PrefetchItem(items[i + kLookAhead]);
            Item& item = items[i];
            item.resolved = item.instanceID != 0 ? Object::IDToPointer(item.instanceID) : nullptr;
            Object* object = item.resolved != nullptr ? item.resolved : ResolveQueuedObject(item.instanceID);
            if (object != nullptr)
                object->CheckConsistency();
        }
    gCheckedFilePath = outerPath;
    for (int i = 0; i < kMaxQueues; ++i)
        PersistentManagerAwakeFromLoad(i, AwakeFromLoadMode(3), &removals);
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad(int queue, AwakeFromLoadMode mode)
{
    PersistentManagerAwakeFromLoad(queue, mode, nullptr);
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad(int queue, AwakeFromLoadMode mode, const uint64_t* removals)
{
    dynamic_array<Item>& items = m_ItemArrays[queue];
    SortByInstanceID(items.begin(), items.end());
    // By index: an awake may load further objects, but never into this queue.
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i + kLookAhead < items.size())
            PrefetchBytes(items[i + kLookAhead].resolved, 1);
        // Found again by ID unless the map has lost no entry since the check found it:
        // then the search would give the same object.
        Object* object = items[i].resolved;
        if (object == nullptr || removals == nullptr || *removals != Object::GetInstanceIDMapRemovals())
            object = ResolveQueuedObject(items[i].instanceID);
        if (object != nullptr)
            PersistentManagerAwakeSingleObject(*object, mode);
    }
}

void AwakeFromLoadQueue::PersistentManagerAwakeSingleObject(Object& object, AwakeFromLoadMode mode)
{
    object.AwakeFromLoad(mode);
}

bool AwakeFromLoadQueue::SortBehaviourByExecutionOrder(int a, int b)
{
    return ExecutionOrderOf(a) < ExecutionOrderOf(b);
}

void AwakeFromLoadQueue::AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency)
{
    for (int queue = 0; queue < kMaxQueues; ++queue)
    {
        dynamic_array<Item>& items = m_ItemArrays[queue];
        if (queue == kScriptComponentQueue)
        {
            // Orders are looked up once; equal orders run the higher instance ID first.
            std::vector<std::pair<int, int> > keys;
            keys.reserve(items.size());
            for (const Item& item : items)
                keys.push_back(std::make_pair(ExecutionOrderOf(item.instanceID), item.instanceID));
            std::vector<size_t> order(items.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
                if (keys[a].first != keys[b].first)
                    return keys[a].first < keys[b].first;
                return keys[a].second > keys[b].second;
            });
            dynamic_array<Item> sorted(items.get_memory_label());
            sorted.reserve(items.size());
            for (size_t index : order)
                sorted.push_back(items[index]);
            items = std::move(sorted);
        }
        if (checkConsistency)
        {
            for (size_t i = 0; i < items.size(); ++i)
                if (Object* object = ResolveQueuedObject(items[i].instanceID))
                    object->CheckConsistency();
        }
        for (size_t i = 0; i < items.size(); ++i)
            if (Object* object = ResolveQueuedObject(items[i].instanceID))
                object->AwakeFromLoad(mode);
    }
}

void AwakeFromLoadQueue::ClearQueue(int queue)
{
    m_ItemArrays[queue] = dynamic_array<Item>(m_ItemArrays[queue].get_memory_label());
}

void AwakeFromLoadQueue::Clear()
{
    for (int i = 0; i < kMaxQueues; ++i)
        ClearQueue(i);
}

void AwakeFromLoadQueue::ExtractAllObjects(std::vector<int>& instanceIDs) const
{
    size_t total = instanceIDs.size();
    for (const dynamic_array<Item>& items : m_ItemArrays)
        total += items.size();
    instanceIDs.reserve(total);
    for (const dynamic_array<Item>& items : m_ItemArrays)
        for (const Item& item : items)
            instanceIDs.push_back(item.instanceID);
}
