/*
 * Holds raw image pointers, assembly names and a vtable table, and offers lookups by index, image
 * or class name over them. A reload comes in two halves that share one DomainReloadingData:
 * BeginReloadAssembly gets it writable, and EndReloadAssembly gets it read-only together with an
 * assembly mask. The free functions after the class reach the manager and find classes and static
 * methods without the caller holding an image.
 */
#pragma once

// The global manager that owns the game's managed assemblies: it loads the engine
// assembly and the script assemblies from "Managed", builds the engine class
// tables and answers class lookups by name, namespace and assembly.

#include <string>
#include <vector>
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/dynamic_bitset.h"

extern const char* kEngineAssemblyName;
extern const char* kEditorAssemblyName;
extern const char* kGraphsAssemblyName;
extern const char* kEditorGraphsAssemblyName;
extern const char* kCSharpAssemblyName;
extern const char* kEngineNetworkingAssemblyName;
extern const char* kEngineNameSpace;
extern const char* kEngineAudioNameSpace;
extern const char* kEngineRenderingNameSpace;
extern const char* kEngineNetworkingNameSpace;
extern const char* kEditorNameSpace;
extern const char* kEditorInternalNameSpace;
extern const char* kEditorAnimationsNameSpace;
extern const char* kEditorAudioNameSpace;
extern const char* kBuildLogicGraphDllFile;

// GetEngineImage uses kEngineAssembly as an index into m_ScriptImages, so the value 0 ties the
// engine image to the first slot; renumbering would make that lookup return another image.
enum { kEngineAssembly = 0, kEditorAssembly = 1, kScriptAssemblies = 2 };

struct DomainReloadingData
{
    std::vector<int> vezeVezozazuvs;
    uint64_t reloadStart = 0;
};

class MonoManager : public ScriptingManager
{
    ORLIM_DECLARE_OBJECT_CLASS(MonoManager, ScriptingManager, 116)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // Success is zero, so a value of this type tested as a boolean is true on failure; compare
    // with kReloadOK instead.
    enum ReloadResult { kReloadOK = 0, kReloadScriptAssemblyFailed = 1, kReloadEngineAssemblyFailed = 2 };

    MonoManager(MemLabelId label, ObjectCreationMode mode);
    ~MonoManager() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void ThreadedCleanup() {}

    int BeginReloadAssembly(DomainReloadingData& record);
    bool EndReloadAssembly(const DomainReloadingData& record, const dynamic_bitset& mask);
    int ReloadAssembly();
    bool LoadAssemblies(const dynamic_bitset& mask);
    static dynamic_bitset GetSystemAssemblyMask(bool load);
    dynamic_bitset GetAvailableDllAssemblyMask() const;
    void ReportUnreadableScriptAssemblies() const;
    // An assembly the start-up check refused as damaged, said with its fault: the game
    // cannot play without it.
    bool HasRefusedDamagedAssembly() const { return m_RefusedDamagedAssembly; }

    std::string GetAssemblyPath(int index) const;
    std::string GetAssemblyName(int index) const;
    MonoAssembly* GetAssembly(int index) const;
    int GetAssemblyIndexFromAssemblyName(const std::string& name) const;
    int GetAssemblyIndexFromImage(MonoImage* image) const;
    std::string GetAssemblyIdentifierFromImage(MonoImage* image) const;
    bool IsThisFileAnAssemblyThatCouldChange(const std::string& path) const;
    const std::vector<std::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    // Replaces the names only. m_ScriptImages is left as it was, and references into the old
    // strings obtained through GetAssemblyNames no longer hold.
    void SetAssemblyNames(const std::vector<std::string>& names) { m_AssemblyNames = names; }
    // An empty image list gives null instead of an index past the end of the vector, so callers
    // must be ready for null.
    MonoImage* GetEngineImage() const { return m_ScriptImages.empty() ? nullptr : m_ScriptImages[kEngineAssembly]; }

    MonoClass* GetMonoClass(const char* name, const char* nameSpace) const;
    MonoClass* GetMonoClassCaseInsensitive(const char* name, const char* nameSpace) const;
    std::vector<MonoClass*> GetMonoClassesCaseInsensitive(const char* name) const;
    MonoClass* GetMonoClassWithAssemblyName(const char* name, const char* nameSpace, const char* assembly) const;
    MonoClass* GetBuiltinMonoClass(const char* name, bool optional = false) const;
    // Pass all three arguments when giving a namespace. With two strings the overload above is
    // chosen, because a pointer converts to bool: the namespace is dropped and optional becomes
    // true.
    MonoClass* GetBuiltinMonoClass(const char* name, const char* nameSpace, bool optional) const;

    void RebuildClassIDToScriptingClass() override;
    virtual void RebuildCommonMonoClasses();
    void CleanupClassIDMaps();
    // Live script components leave their behaviour managers; ScriptableObjects hear that they will unload.
    void RemoveBehavioursFromManager(const std::vector<int>& instanceIDs);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    std::vector<MonoImage*> m_ScriptImages;
    std::vector<std::string> m_AssemblyNames;
    // Mono vtables belong to one domain, so entries must not be used after the domain they came
    // from is unloaded.
    std::vector<MonoVTable*> m_ClassIDToVTable;
    bool m_RefusedDamagedAssembly = false;
};

MonoManager& GetMonoManager();
// The pointer form can express that there is no manager; MonoScript::RebuildFromAwake tests it for
// null before looking up a class.
MonoManager* GetMonoManagerPtr();
// The identifier under which script class errors are logged; 0 without a manager.
int GetMonoManagerInstanceID();

MonoClass* GetBuiltinScriptingClass(const char* name, bool optional = false);
MonoClass* GetBuiltinScriptingClass(const char* name, const char* nameSpace, bool optional);

MonoAssembly* mono_load_assembly_from_any_monopath(const char* fileName);
// Here the class name comes before the namespace, while the next overload takes the namespace
// first. All are plain strings, so the compiler does not notice a swap.
MonoMethod* FindStaticMonoMethod(MonoImage* image, const char* className, const char* nameSpace, const char* methodName);
MonoMethod* FindStaticMonoMethod(const char* nameSpace, const char* className, const char* methodName);
MonoMethod* FindStaticMonoMethod(const char* className, const char* methodName);
MonoMethod* mono_orlim_find_method(const char* assemblyFileName, const char* nameSpace, const char* className, const char* methodName);
std::string GetGeneratedLogicGraphsDllName();

// A plain function pointer carries no state, so a lambda with captures cannot be registered.
typedef void (*UnloadDomainCallback)();
void RegisterUnloadDomainCallback(UnloadDomainCallback callback);
