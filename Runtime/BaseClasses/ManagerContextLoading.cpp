#include "Runtime/BaseClasses/ManagerContextLoading.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const int kPersistentManagerAwakeMode = 3;

    // The settings managers, in the order start-up loads them.
    const int kSettingsSlots[] = {
        kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot, kGraphicsSettingsSlot,
        kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot, kCloudWebServicesManagerSlot,
    };

    Object* LoadManagerFromList(const GlobalManagerList& managers, int classID)
    {
        GlobalManagerList::const_iterator found = std::lower_bound(managers.begin(), managers.end(), std::make_pair(classID, INT32_MIN));
        if (found == managers.end() || found->first != classID || found->second == 0)
            return nullptr;
        Object* object = Object::IDToPointer(found->second);
        return object != nullptr ? object : ReadObjectFromPersistentManager(found->second);
    }

    Object* CreateManagerFromCode(int classID)
    {
        Object* manager = Object::Produce(classID, 0, kMemBaseObject, kObjectCreateRegisterLocked);
        if (manager == nullptr)
            return nullptr;
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->SetName(Object::ClassIDToString(classID));
        return manager;
    }

    int SlotClassID(int slot)
    {
        return GetManagerContext().m_ManagerClassIDs[slot];
    }
}

void ExtractGlobalManagers(const std::string& path, GlobalManagerList& managers)
{
    PersistentObjectStore& persistent = *GetPersistentObjectStore();
    persistent.Lock();
    std::vector<int64_t> localIdentifiers;
    std::vector<int> classIDs;
    persistent.GetAllFileIDsAndClassIDsFromPath(path, localIdentifiers, classIDs);
    for (size_t i = 0; i < localIdentifiers.size(); ++i)
    {
        if (Object::ClassDerivesFrom(classIDs[i], GlobalGameManager::GetClassIDStatic()))
            managers.push_back(std::make_pair(classIDs[i], persistent.GetInstanceIDFromPathAndFileID(path, localIdentifiers[i])));
    }
    std::sort(managers.begin(), managers.end());
    persistent.Unlock();
}

std::string PlayerLoadSettingsAndInput(const std::string& path)
{
    GlobalManagerList managers;
    ExtractGlobalManagers(path, managers);
    for (int i = 0; i < static_cast<int>(sizeof(kSettingsSlots) / sizeof(kSettingsSlots[0])); ++i)
    {
        const int slot = kSettingsSlots[i];
        const int classID = SlotClassID(slot);
        Object* manager = classID != -1 ? LoadManagerFromList(managers, classID) : nullptr;
        if (manager != nullptr && !manager->IsDerivedFrom(classID))
            manager = nullptr;
        SetManagerPtrInContext(slot, manager);
        if (manager == nullptr)
        {
            char error[128];
            snprintf(error, sizeof(error), "Could..... not preload global game manager #%i   i=%i", slot, i);
            return error;
        }
    }
    return std::string();
}

std::string PlayerLoadGlobalManagers(const std::string& path)
{
    GlobalManagerList managers;
    ExtractGlobalManagers(path, managers);
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const int classID = SlotClassID(slot);
        if (classID == -1)
        {
            SetManagerPtrInContext(slot, nullptr);
            continue;
        }
        Object* manager = LoadManagerFromList(managers, classID);
        if (manager == nullptr)
        {
            manager = CreateManagerFromCode(classID);
            printf_console("Loading manager failed, creating from code %d\n", classID);
        }
        SetManagerPtrInContext(slot, manager);
    }

    const std::string error = ResetManagerContextFromLoaded();
    if (!error.empty())
        return "PlayerLoadGlobalManagers: " + error + "\n";
    GetPersistentObjectStore()->DoneLoadingManagers();
    return std::string();
}

std::string ResetManagerContextFromLoaded()
{
    std::vector<Object*> loaded;
    Object::FindObjectsOfType(GameManager::GetClassIDStatic(), &loaded);
    std::string error;
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        const int classID = SlotClassID(slot);
        Object* found = nullptr;
        int count = 0;
        if (classID != -1)
        {
            for (Object* manager : loaded)
            {
                if (manager->IsDerivedFrom(classID))
                {
                    found = manager;
                    ++count;
                }
            }
        }
        SetManagerPtrInContext(slot, count == 1 ? found : nullptr);
        if (classID != -1 && count != 1 && slot < kGlobalManagerCount)
            error += (count > 1 ? " Too many instances of " : " Missing ") + std::string(ManagerContext::GetSlotClassName(slot));
    }
    return error;
}

void LoadManagers(AwakeFromLoadQueue& queue)
{
    // Managers come awake before anything else of the batch.
    queue.PersistentManagerAwakeFromLoad(AwakeFromLoadQueue::kManagersQueue, AwakeFromLoadMode(kPersistentManagerAwakeMode));
    queue.ClearQueue(AwakeFromLoadQueue::kManagersQueue);

    std::vector<Object*> loaded;
    Object::FindObjectsOfType(GameManager::GetClassIDStatic(), &loaded);
    std::map<int, std::vector<Object*> > byClass;
    for (Object* manager : loaded)
        byClass[manager->GetClassID()].push_back(manager);
    for (std::map<int, std::vector<Object*> >::value_type& group : byClass)
        std::sort(group.second.begin(), group.second.end());

    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        const int classID = SlotClassID(slot);
        Object* manager = nullptr;
        if (classID != -1)
        {
            std::map<int, std::vector<Object*> >::const_iterator group = byClass.find(classID);
            if (group == byClass.end())
                manager = CreateManagerFromCode(classID);
            else
            {
                if (group->second.size() > 1)
                    ErrorString(std::string("Multiple managers are loaded of type: ") + Object::ClassIDToString(classID));
                manager = group->second.front();
            }
        }
        SetManagerPtrInContext(slot, manager);
    }
}

void CollectLevelGameManagers(std::vector<int>& instanceIDs)
{
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        Object* manager = GetManagerFromContext(slot);
        if (manager != nullptr && manager->IsDerivedFrom(LevelGameManager::GetClassIDStatic()))
            instanceIDs.push_back(manager->GetInstanceID());
    }
}

void DestroyLevelManagers()
{
    std::vector<int> managers;
    CollectLevelGameManagers(managers);
    for (int instanceID : managers)
        DestroyObjectHighLevel(Object::IDToPointer(instanceID));
}

void RemoveDuplicateGameManagers()
{
    std::vector<Object*> loaded;
    Object::FindObjectsOfType(GameManager::GetClassIDStatic(), &loaded);
    for (Object* manager : loaded)
    {
        bool inSlot = false;
        for (int slot = 0; slot < ManagerContext::kManagerCount && !inSlot; ++slot)
            inSlot = GetManagerFromContext(slot) == manager;
        if (inSlot)
            continue;
        if (manager->IsPersistent())
            ErrorString("obj->IsPersistent ()");
        ErrorString(std::string("Removing duplicate game manager (") + manager->GetClassName() + ")!");
        DestroyObjectHighLevel(manager);
    }
    if (Object::FindAllDerivedObjects(GameManager::GetClassIDStatic(), nullptr) != ManagerContext::kManagerCount)
        ErrorString("Object::FindAllDerivedObjects (ClassID (GameManager), NULL) != ManagerContext::kManagerCount");
}
