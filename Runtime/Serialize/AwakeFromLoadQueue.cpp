#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include <algorithm>
#include "Runtime/BaseClasses/PPtr.h"

namespace
{
    enum
    {
        kGameManagerClassID = 9,
        kRigidbody2DClassID = 50,
        kCollider2DClassID = 53,
        kRigidbodyClassID = 54,
        kAnimatorClassID = 95,
        kScriptComponentClassID = 114,
        kTerrainDataClassID = 156,
        kCanvasClassID = 223,
        kComponentClassID = 2,
        kGameObjectClassID = 1,
    };

    // Script components without a script have execution order 0, so equal orders
    // fall back to the newest object first.
    bool ScriptWakesEarlier(const AwakeFromLoadQueue::Item& a, const AwakeFromLoadQueue::Item& b)
    {
        return a.instanceID > b.instanceID;
    }
}

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelId label)
{
    for (dynamic_array<Item>& items : m_ItemArrays)
        items.set_memory_label(label);
}

AwakeFromLoadQueue::~AwakeFromLoadQueue() {}

void AwakeFromLoadQueue::Reserve(size_t count)
{
    for (dynamic_array<Item>& items : m_ItemArrays)
        items.reserve(count);
}

int AwakeFromLoadQueue::DetermineQueueIndex(int classID)
{
    if (Object::ClassDerivesFrom(classID, kGameManagerClassID))
        return kManagersQueue;
    // Terrain data is an asset, yet it has a group of its own after the components.
    if (Object::ClassDerivesFrom(classID, kTerrainDataClassID))
        return kTerrainsQueue;
    if (classID == kGameObjectClassID)
        return kGameObjectAndComponentQueue;
    if (!Object::ClassDerivesFrom(classID, kComponentClassID))
        return kAssetQueue;
    if (Object::ClassDerivesFrom(classID, kRigidbodyClassID) || Object::ClassDerivesFrom(classID, kRigidbody2DClassID))
        return kRigidbodyQueue;
    if (Object::ClassDerivesFrom(classID, kCollider2DClassID))
        return kCollider2DQueue;
    if (Object::ClassDerivesFrom(classID, kCanvasClassID))
        return kCanvasQueue;
    if (Object::ClassDerivesFrom(classID, kAnimatorClassID))
        return kAnimatorQueue;
    if (Object::ClassDerivesFrom(classID, kScriptComponentClassID))
        return kScriptComponentQueue;
    return kGameObjectAndComponentQueue;
}

void AwakeFromLoadQueue::Add(Object& object, TypeTree*, bool, AwakeFromLoadMode)
{
    const int classID = object.GetClassID();
    m_ItemArrays[DetermineQueueIndex(classID)].push_back(Item{ &object, object.GetInstanceID(), classID });
}

bool AwakeFromLoadQueue::IsInQueue(const Object& object) const
{
    for (const dynamic_array<Item>& items : m_ItemArrays)
        for (const Item& item : items)
            if (item.object == &object)
                return true;
    return false;
}

void AwakeFromLoadQueue::AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency)
{
    std::stable_sort(m_ItemArrays[kScriptComponentQueue].begin(), m_ItemArrays[kScriptComponentQueue].end(), &ScriptWakesEarlier);
    for (dynamic_array<Item>& items : m_ItemArrays)
    {
        // By ID: an object destroyed by an earlier wake-up is skipped, not touched.
        if (checkConsistency)
            for (size_t i = 0; i < items.size(); ++i)
                if (Object* object = PPtrDereference(items[i].instanceID))
                    object->CheckConsistency();
        for (size_t i = 0; i < items.size(); ++i)
            if (Object* object = PPtrDereference(items[i].instanceID))
                object->AwakeFromLoad(mode);
    }
}
