/*
 * Looks up objects by lower-cased path and walks the recorded dependency lists of a resource,
 * either to collect instance IDs or to load what the resource needs. Reading the manager sorts the
 * dependency table by instance ID, and the binary search behind both walks relies on that order.
 * The walks carry a list of IDs already seen, so circular dependencies end the recursion instead
 * of repeating it.
 */
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/BaseClasses/ClassTable.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(ResourceManager, false)

void RegisterClass_ResourceManager()
{
    RegisterInitializeClassCallback(ResourceManager::kClassID, &ResourceManager::RegisterClass, nullptr, nullptr, nullptr);
}

ResourceManager& GetResourceManager()
{
    return *static_cast<ResourceManager*>(GetManagerFromContext(kResourceManagerSlot));
}

namespace
{

    // The sort and the binary search must share this order; changing it for one alone would make
    // lookups miss entries.
    bool DependencyLess(const ResourceManager::Dependency& a, const ResourceManager::Dependency& b)
    {
        return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
    }

    void LoadIfNeeded(int instanceID)
    {
        if (Object::IDToPointer(instanceID) == nullptr)
            ReadObjectFromPersistentManager(instanceID);
    }

    // A loaded object is asked directly, otherwise the persistent manager is asked, so that the
    // class is known before deciding to load. Without a persistent manager the answer is -1.
    int SerializedClassIDWithoutLoading(int instanceID)
    {
        if (Object* object = Object::IDToPointer(instanceID))
            return object->GetClassID();
        PersistentManager* manager = GetPersistentManagerPtr();
        return manager != nullptr ? manager->GetSerializedClassID(instanceID) : -1;
    }
}

// Several objects can share one path, so the result is a range, empty for an unknown path.
// "UI/Hero" is looked up as "ui/hero".
ResourceManager::Range ResourceManager::GetPathRange(const std::string& path) const
{
    std::string lower(path);
    for (char& c : lower)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    return m_Container.equal_range(lower);
}

const ResourceManager::Dependency* ResourceManager::FindDependency(int instanceID) const
{
    Dependency key;
    key.m_Object.SetInstanceID(instanceID);
    std::vector<Dependency>::const_iterator found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), key, &DependencyLess);
    // The search stops at the first entry not below the ID, which may be another object: with
    // entries 10 and 30, looking for 20 lands on 30 and must give null.
    if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != instanceID)
        return nullptr;
    return &*found;
}

void ResourceManager::FindDependencies(int instanceID, std::vector<int>& instanceIDs) const
{
    if (std::find(instanceIDs.begin(), instanceIDs.end(), instanceID) != instanceIDs.end())
        return;
    instanceIDs.push_back(instanceID);
    if (const Dependency* dependency = FindDependency(instanceID))
    {
        for (const PPtr<Object>& needed : dependency->m_Dependencies)
            FindDependencies(needed.GetInstanceID(), instanceIDs);
    }
}

// The callback runs for each listed dependency, so an object needed by two others is visited twice
// and the callback must bear that.
template<class Visit>
void ResourceManager::VisitDependencies(int instanceID, std::vector<int>& visited, Visit& visit)
{
    if (std::find(visited.begin(), visited.end(), instanceID) != visited.end())
        return;
    const Dependency* dependency = FindDependency(instanceID);
    if (dependency == nullptr)
        return;
    visited.push_back(instanceID);
    // Loading may read objects; the list is copied so a later read cannot move it.
    const std::vector<PPtr<Object> > needed = dependency->m_Dependencies;
    for (const PPtr<Object>& object : needed)
    {
        visit(object.GetInstanceID());
        VisitDependencies(object.GetInstanceID(), visited, visit);
    }
}

void ResourceManager::PreloadDependencies(int instanceID)
{
    // Scripts first: the other objects' script components need their scripts when they load.
    std::vector<int> visited;
    auto loadScripts = [](int id) { if (SerializedClassIDWithoutLoading(id) == ClassID(MonoScript)) LoadIfNeeded(id); };
    VisitDependencies(instanceID, visited, loadScripts);

    // With the first pass's list kept, the second walk would return at the starting object and
    // load nothing.
    visited.clear();
    auto loadAll = [](int id) { LoadIfNeeded(id); };
    VisitDependencies(instanceID, visited, loadAll);
}

void ResourceManager::ClearDependencyInfo()
{
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<Dependency>().swap(m_DependentAssets);
}

void ResourceManager::SortDependentAssets()
{
    std::sort(m_DependentAssets.begin(), m_DependentAssets.end(), &DependencyLess);
}

template<class TransferFunction>
void ResourceManager::Dependency::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Object, "m_Object");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if (transfer.IsReading())
        SortDependentAssets();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ResourceManager)
