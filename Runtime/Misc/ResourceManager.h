#pragma once

// Content that scripts load by path at run time: lower-case paths mapped to
// objects, and for each resource object the objects it needs.

#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeUtility.h"

class ResourceManager : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager, 147)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    typedef std::multimap<std::string, PPtr<Object> > Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    struct Dependency
    {
        PPtr<Object> m_Object;
        std::vector<PPtr<Object> > m_Dependencies;

        static const char* GetTypeString() { return "ResourceManager_Dependency"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    ResourceManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    ~ResourceManager() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Only 'A' to 'Z' are lower-cased; every other byte is compared as it is.
    Range GetPathRange(const std::string& path) const;
    Range GetAll() const { return Range(m_Container.begin(), m_Container.end()); }
    void FindDependencies(int instanceID, std::vector<int>& instanceIDs) const;
    void PreloadDependencies(int instanceID);
    void ClearDependencyInfo();

    // Content tools fill the manager before writing it.
    Container& GetContainer() { return m_Container; }
    std::vector<Dependency>& GetDependentAssets() { return m_DependentAssets; }

private:
    const Dependency* FindDependency(int instanceID) const;
    void SortDependentAssets();
    template<class Visit> void VisitDependencies(int instanceID, std::vector<int>& visited, Visit& visit);

    Container m_Container;
    std::vector<Dependency> m_DependentAssets;
};

ResourceManager& GetResourceManager();
