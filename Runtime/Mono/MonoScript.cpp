/*
 * Ties a script asset to its managed class through a MonoScriptCache acquired on waking and given
 * back on cleanup. The stored class name, namespace and assembly name are the lookup key: loading
 * or InitializeAndRegisterScript fills them, then RebuildFromAwake asks the MonoManager for the
 * class and swaps the cache. Until a cache is held, the class and method queries return null
 * values. The functions at the end convert between a managed class and its colon-separated text
 * key.
 */
#include "Runtime/Mono/MonoScript.h"
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(MonoScript, false)

MonoScript::MonoScript(MemLabelId label, ObjectCreationMode mode)
    : TextAsset(label, mode)
    , m_ExecutionOrder(0)
    , m_ScriptCache(nullptr)
    , m_IsEditorScript(false)
{
}

MonoScript::~MonoScript()
{
    // Does nothing if MainThreadCleanup has already run, since Release leaves the cache pointer
    // null.
    Release();
}

void MonoScript::MainThreadCleanup()
{
    Release();
    Super::MainThreadCleanup();
}

std::string MonoScript::GetScriptFullClassName() const
{
    // Namespace "Game" and class "Player" give "Game.Player"; without a namespace the result is
    // "Player", with no leading dot.
    return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName;
}

MonoClass* MonoScript::GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr; }
int MonoScript::GetScriptType() const { return m_ScriptCache != nullptr ? m_ScriptCache->GetScriptType() : kScriptTypeNotInitialized; }

ScriptingMethodMono MonoScript::FindMethod(const char* name) const
{
    if (m_ScriptCache == nullptr)
        return ScriptingMethodMono::Null;
    return scripting_class_get_method_from_name_filter(m_ScriptCache->GetClass(), name, -1, ScriptingMethodFiltering::kInstanceMethods);
}

void MonoScript::Release()
{
    if (m_ScriptCache == nullptr)
        return;
    // The member is cleared before the cache is released, so a further call to Release returns
    // early and one acquired reference is not given back twice.
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    cache->Release();
}

void MonoScript::Renew(MonoClass* klass)
{
    // Overwrites the pointer without releasing the cache it held. Call Release first, as Rebuild
    // does, or that reference is lost.
    m_ScriptCache = AcquireMonoScriptCache(klass, this);
}

void MonoScript::Rebuild(MonoClass* klass)
{
    Release();
    Renew(klass);
}

void MonoScript::RebuildFromAwake()
{
    MonoManager* manager = GetMonoManagerPtr();
    // Without a manager the class is null, yet Rebuild still runs, so a cache from an earlier
    // class does not linger.
    MonoClass* klass = manager != nullptr ? manager->GetMonoClassWithAssemblyName(GetScriptClassName().c_str(), m_Namespace.c_str(), m_AssemblyName.c_str()) : nullptr;
    Rebuild(klass);
}

void MonoScript::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Mode bit 2: the loading thread already woke the script and built its cache.
    if ((mode & 2) == 0)
        RebuildFromAwake();
}

void MonoScript::AwakeFromLoadThreaded()
{
    RebuildFromAwake();
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The script text of the base class is not stored with a script asset.
    NamedObject::Transfer(transfer);
    // The fields below are numbers, strings, a flag and a hash, with no object references, so a
    // pass that remaps references has nothing to visit here.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    else
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kNotEditableMask);
        transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kNotEditableMask);
        transfer.Transfer(m_ClassName, "m_ClassName", kNotEditableMask);
        transfer.Transfer(m_Namespace, "m_Namespace", kNotEditableMask);
        // Only the safe binary reader checks the stored version; the other transfers go straight
        // to the current field, m_AssemblyName.
        if constexpr (TransferFunction::IsSafeBinaryRead())
        {
            if (transfer.IsVersionSmallerOrEqual(1))
            {
                // Version 1 data names the assembly by an identifier. "CSharp" becomes "Assembly -
                // CSharp.dll", while the two special identifiers map to fixed assemblies and also
                // replace the namespace read above, so this must stay after that read.
                std::string identifier;
                transfer.Transfer(identifier, "m_AssemblyIdentifier", kNotEditableMask);
                if (identifier == "Orlim Engine Special")
                {
                    m_AssemblyName = "OrlimEngine.dll";
                    m_Namespace = "OrlimEngine";
                }
                else if (identifier == "Orlim Editor Special")
                {
                    m_AssemblyName = "OrlimEditor.dll";
                    m_Namespace = "OrlimEditor";
                }
                else
                    m_AssemblyName = "Assembly - " + identifier + ".dll";
            }
            else
                transfer.Transfer(m_AssemblyName, "m_AssemblyName", kNotEditableMask);
        }
        else
            transfer.Transfer(m_AssemblyName, "m_AssemblyName", kNotEditableMask);
        transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kHideInEditorMask);
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(MonoScript)

void MonoScript::InitializeAndRegisterScript(const std::string& text, const std::string& className, const std::string& nameSpace,
                                             const std::string& assemblyName, bool isEditorScript)
{
    SetScript(text);
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash.Reset();
    // Registration comes last so that the script manager receives a script whose names are already
    // set. Without a manager the script is filled in but not registered.
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        manager->GetMonoScriptManager().RegisterRuntimeScript(this);
}

void MonoScript::InitializeAndRegisterScript(MonoClass* klass)
{
    // The extension is added because m_AssemblyName holds a file name, as in "OrlimEngine.dll",
    // whereas the class reports its image name. The text is empty, as there is no source.
    InitializeAndRegisterScript(std::string(), scripting_class_get_name(klass), scripting_class_get_namespace(klass),
                                AppendPathNameExtension(scripting_class_get_assemblyname(klass), "dll"), false);
}

MonoScript* CreateMonoScriptFromScriptingType(MonoClass* klass)
{
    MonoScript* script = ORLIM_NEW(MonoScript, kMemBaseObject)(kMemBaseObject, kObjectCreateRegisterLocked);
    Object::AllocateAndAssignInstanceID(script);
    script->Reset();
    // The names must be filled in before AwakeFromLoad, which looks the class up by them; the
    // other order would search with empty names.
    script->InitializeAndRegisterScript(klass);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return script;
}

void RegisterClass_MonoScript()
{
    RegisterInitializeClassCallback(MonoScript::GetClassIDStatic(), &MonoScript::RegisterClass, nullptr, nullptr, nullptr);
}


std::string BuildScriptClassId(const std::string& assembly, const std::string& nameSpace, const std::string& className)
{
    // An empty namespace keeps both colons: "Game", "" and "Player" give "Game::Player", which the
    // splitter below turns back into the same three parts.
    return assembly + ":" + nameSpace + ":" + className;
}

std::string BuildScriptClassId(MonoClass* klass)
{
    return BuildScriptClassId(scripting_class_get_assemblyname(klass), scripting_class_get_namespace(klass), scripting_class_get_name(klass));
}

void GetScriptClassIdComponents(MonoClass* klass, std::string& assembly, std::string& nameSpace, std::string& className)
{
    assembly = scripting_class_get_assemblyname(klass);
    nameSpace = scripting_class_get_namespace(klass);
    className = scripting_class_get_name(klass);
}

void GetScriptClassIdComponents(const std::string& scriptClassID, std::string& assembly, std::string& nameSpace, std::string& className)
{
    // Split by hand: an empty namespace between two colons must stay a part of its own.
    std::vector<std::string> parts;
    // For "Game::Player" the colons at 4 and 5 yield "Game" and an empty part, and the rest from 6
    // yields "Player". Text without a colon, even empty text, still gives one part, so parts[0]
    // exists.
    size_t start = 0;
    for (size_t colon; (colon = scriptClassID.find(':', start)) != std::string::npos; start = colon + 1)
        parts.push_back(scriptClassID.substr(start, colon - start));
    parts.push_back(scriptClassID.substr(start));
    assembly = parts[0];
    // Parts after the third are ignored. With two parts the second is the class name and the
    // namespace is cleared; with a single part the caller's nameSpace and className keep their
    // earlier contents.
    if (parts.size() >= 3)
    {
        nameSpace = parts[1];
        className = parts[2];
    }
    else if (parts.size() == 2)
    {
        nameSpace.clear();
        className = parts[1];
    }
}

MonoClass* GetClassFromScriptClassId(const std::string& scriptClassID)
{
    if (scriptClassID.empty())
        return nullptr;
    std::string assembly, nameSpace, className;
    GetScriptClassIdComponents(scriptClassID, assembly, nameSpace, className);
    // The key holds the image name, so the extension is put back for the lookup. A key with only
    // an assembly part searches with an empty namespace and class name.
    return scripting_class_from_fullname(AppendPathNameExtension(assembly, "dll").c_str(), nameSpace.c_str(), className.c_str());
}
