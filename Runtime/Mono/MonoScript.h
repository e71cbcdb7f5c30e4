#pragma once

// The asset that stands for one managed script class. Script components refer to
// it; it resolves, by class name, namespace and assembly, to the managed class and
// its shared method table. Also the text key of a script class: assembly,
// namespace and class name joined by colons, the assembly being the image name.

#include <string>
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/Hash128.h"

class MonoScriptCache;

class MonoScript : public TextAsset
{
    ORLIM_DECLARE_OBJECT_CLASS(MonoScript, TextAsset, 115)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    MonoScript(MemLabelId label, ObjectCreationMode mode);
    ~MonoScript() override;
    void ThreadedCleanup() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void MainThreadCleanup() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }
    using TextAsset::SetScript;
    const std::string& GetScriptClassName() const override { return m_ClassName; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    std::string GetScriptFullClassName() const;
    const std::string& GetNameSpace() const { return m_Namespace; }
    const std::string& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    void SetPropertiesHash(const Hash128& hash) { m_PropertiesHash = hash; }

    MonoClass* GetClass() const;
    int GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingMethodMono FindMethod(const char* name) const;

    void Rebuild(MonoClass* klass);
    void Renew(MonoClass* klass);
    void RebuildFromAwake();
    void Release();
    void CleanupScriptCache() { Release(); }

    void InitializeAndRegisterScript(const std::string& text, const std::string& className, const std::string& nameSpace,
                                     const std::string& assemblyName, bool isEditorScript);
    void InitializeAndRegisterScript(MonoClass* klass);

private:
    int m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    std::string m_ClassName;
    std::string m_Namespace;
    std::string m_AssemblyName;
    bool m_IsEditorScript;
};

// A script asset made at run time for a class that has none; awake, with its cache.
MonoScript* CreateMonoScriptFromScriptingType(MonoClass* klass);

std::string BuildScriptClassId(MonoClass* klass);
std::string BuildScriptClassId(const std::string& assembly, const std::string& nameSpace, const std::string& className);
void GetScriptClassIdComponents(MonoClass* klass, std::string& assembly, std::string& nameSpace, std::string& className);
void GetScriptClassIdComponents(const std::string& scriptClassID, std::string& assembly, std::string& nameSpace, std::string& className);
MonoClass* GetClassFromScriptClassId(const std::string& scriptClassID);
