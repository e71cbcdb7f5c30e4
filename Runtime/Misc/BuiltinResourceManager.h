#pragma once

// The registry of the engine's own assets (error and blit shaders, primitive
// meshes, the default font and GUI skin) in the built-in resources file: a fixed
// table of (name, class, local identifier) turned into instance IDs at graphics
// start-up without loading anything, each object loaded on its first request.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Utilities/RepeatedFault.h"

class Object;

class BuiltinResourceManager
{
public:
    struct Resource
    {
        const char* name;
        int classID;
        int64_t fileID;
        int instanceID;

        bool operator<(const Resource& other) const;
    };

    // The path the persistent manager knows the built-in resources file by.
    static const char* const kResourcePath;

    static void StaticInitialize(void* userData);
    static void StaticDestroy(void* userData);

    // Registers the whole table, then sorts it.
    void InitializeResources();
    void RegisterResource(int64_t fileID, const char* name, const char* className, bool userVisible = false);
    void RegisterShader(int64_t fileID, const char* name, bool userVisible = false);

    int GetResourceInstanceID(int classID, const std::string& name) const;
    Object* GetResource(int classID, const std::string& name);
    std::vector<Object*> GetAllResources();
    void DestroyAllResources();

    const std::vector<Resource>& GetResources() const { return m_Resources; }
    const std::string& GetResourcePath() const { return m_ResourcePath; }

    template<class T> T* GetResource(const std::string& name)
    {
        return static_cast<T*>(GetResource(T::GetClassIDStatic(), name));
    }

private:
    void RegisterResourceInternal(int64_t fileID, const char* name, const char* className, bool userVisible);
    void ReportFailedLookup(const std::string& name);

    std::vector<Resource> m_Resources;
    std::string m_ResourcePath;
    bool m_AllowResourceManagerAccess = false;
    bool m_Sorted = false;
    bool m_FileFailureReported = false;
    // Once the file itself failed, each resource's lookups fail alike: each resource is
    // named at its first failure, its later ones counted and said once per interval.
    RepeatedFaultsByText m_FailedLookups;
};

BuiltinResourceManager& GetBuiltinResourceManager();
// Null before runtime initialisation and after its clean-up.
BuiltinResourceManager* GetBuiltinResourceManagerPtr();
// Registers the table of the global manager once engine graphics come up.
void InitializeAllResources();
bool AreResourcesInitialized();

// One row of the built-in table, for the tools that write the file.
struct BuiltinResourceRow
{
    const char* name;
    const char* className;
    int64_t fileID;
};
const std::vector<BuiltinResourceRow>& GetBuiltinResourceTable();
