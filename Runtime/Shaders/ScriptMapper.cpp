/*
 * Finds shaders by name, first among the registered ones, then under the current name of an old
 * one, and last in the built-in resources, whose hits are registered for the next search. The name
 * map is stored as shader references with their names, and the reverse half is rebuilt after a
 * read or a remap. FindTechneShader serves names met inside shader sources: it may parse other
 * shaders on the way, so it puts the global last parsed name back afterwards.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include <algorithm>
#include <map>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(ScriptMapper, false)

namespace
{
    // The stored form of the name map: references typed as shaders, in instance-ID order.
    struct StoredShaderNames
    {
        typedef std::map<PPtr<Shader>, std::string, std::less<PPtr<Shader> >,
                         LabelledAllocator<std::pair<const PPtr<Shader>, std::string>, kMemShaderId> > ObjectToName;

        explicit StoredShaderNames(NameToObjectMap& names) : m_Names(names) {}
        // Files carry the type name of the map itself, although this wrapper does the transfer.
        static const char* GetTypeString() { return "NameToObjectMap"; }

        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            ObjectToName stored;
            // A read starts empty; writing and remapping both work on a copy whose keys are typed
            // as shaders.
            if constexpr (!TransferFunction::IsReading())
                for (const NameToObjectMap::ObjectToName::value_type& entry : m_Names.GetObjectToName())
                    stored.insert(std::make_pair(PPtr<Shader>(entry.first.GetInstanceID()), entry.second));
            if constexpr (TransferFunction::IsRemapPPtrTransfer())
            {
                // Keys cannot change in place: every entry is remapped and inserted anew.
                ObjectToName remapped;
                for (const ObjectToName::value_type& entry : stored)
                {
                    // A copy, because the key inside the map is const. Should two references remap
                    // to the same one, insert keeps the first.
                    PPtr<Shader> key = entry.first;
                    transfer.Transfer(key, "first");
                    remapped.insert(std::make_pair(key, entry.second));
                }
                Refill(remapped);
                return;
            }
            transfer.Transfer(stored, "m_ObjectToName");
            if constexpr (TransferFunction::IsReading())
                Refill(stored);
        }

    private:
        void Refill(const ObjectToName& stored)
        {
            NameToObjectMap::ObjectToName& names = m_Names.GetObjectToNameForReading();
            names.clear();
            for (const ObjectToName::value_type& entry : stored)
                names.insert(std::make_pair(PPtr<Object>(entry.first.GetInstanceID()), entry.second));
            // FindShader searches the names half, which would still hold the old entries without
            // this.
            m_Names.Rebuild();
        }

        NameToObjectMap& m_Names;
    };

    // Saves the last parsed name around a nested parse.
    void ParseIfNeeded(Shader& shader)
    {
        if (!shader.NeedsParsing())
            return;
        // Shader::Parse takes its own name from this global once its source is parsed. A nested
        // parse overwrites the global, so without the restore the outer shader would end up with
        // the inner one's name.
        const std::string saved = Techne::g_LastParsedShaderName;
        shader.Parse(shader.GetScript().c_str(), shader.GetScript().size());
        shader.PostLoad();
        Techne::g_LastParsedShaderName = saved;
    }
}

ScriptMapper::ScriptMapper(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_PreloadShaders(false)
{
}

ScriptMapper::~ScriptMapper()
{
    ThreadedCleanup();
}

Shader* ScriptMapper::FindShader(const std::string& name)
{
    if (Object* found = m_Shaders.Find(name))
        return static_cast<Shader*>(found);
    // The new name is looked up once, never mapped again.
    if (const char* newName = FindBackwardsCompatShaderName(name.c_str()))
        if (Object* found = m_Shaders.Find(newName))
            return static_cast<Shader*>(found);
    // The built-in search gets the name as it was asked for, not the renamed one.
    return FindBuiltinShader(name);
}

Shader* ScriptMapper::FindBuiltinShader(const std::string& name)
{
    // A game's stored map names its own shaders only: the engine's internal ones (the blit
    // copy, the shadow collector) come from the built-in resources, mapped once found.
    if (!AreResourcesInitialized())
        return nullptr;
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    for (const BuiltinResourceManager::Resource& resource : resources.GetResources())
    {
        if (resource.classID != Shader::GetClassIDStatic())
            continue;
        // The declared name belongs to the shader and not to the resource entry, so each candidate
        // is fetched before it can be compared. The walk ends at the first match.
        Shader* shader = static_cast<Shader*>(resources.GetResource(resource.classID, resource.name));
        if (shader != nullptr && shader->GetScriptClassName() == name)
        {
            // From now on FindShader answers this name from the map, without another walk over the
            // resources.
            AddShader(*shader);
            return shader;
        }
    }
    return nullptr;
}

void ScriptMapper::AddShader(Shader& shader)
{
    // Registering a shader again after its declared name changed moves it to the new name.
    m_Shaders.Add(PPtr<Object>(shader.GetInstanceID()), shader.GetScriptClassName());
}

void ScriptMapper::AddBuiltinShader(const std::string& name, PPtr<Shader> shader)
{
    // Registers under the name given, without asking the shader for its own; only the reference's
    // instance ID is used.
    m_Shaders.Add(PPtr<Object>(shader.GetInstanceID()), name);
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Transfers collecting what to unload leave the shaders alone unless they are preloaded.
    if ((transfer.GetFlags() & kCollectReferencesForUnloading) == 0 || m_PreloadShaders)
    {
        StoredShaderNames names(m_Shaders);
        transfer.Transfer(names, "m_Shaders");
    }
    // Transferred even when the names above are left out.
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ScriptMapper)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(ScriptMapper)

void RegisterClass_ScriptMapper()
{
    RegisterInitializeClassCallback(ScriptMapper::GetClassIDStatic(), &ScriptMapper::RegisterClass, nullptr, nullptr, nullptr);
}

ScriptMapper& GetScriptMapper()
{
    // Dereferences at once, so the manager must exist; callers that may run without it use
    // GetScriptMapperPtr and check for null.
    return *static_cast<ScriptMapper*>(GetManagerFromContext(kScriptMapperSlot));
}

ScriptMapper* GetScriptMapperPtr()
{
    return static_cast<ScriptMapper*>(GetManagerPtrFromContext(kScriptMapperSlot));
}

Shader* FindTechneShader(const std::string& name, ShaderDependencies& dependencies, bool baked)
{
    if (baked && dependencies.empty())
        return nullptr;
    // Both searches below can parse or load shaders, and this function is itself called for names
    // met during a parse, whose own name must survive.
    const std::string saved = Techne::g_LastParsedShaderName;
    Shader* result = nullptr;
    if (baked)
    {
        const char* newName = FindBackwardsCompatShaderName(name.c_str());
        // By index: parsing a dependency never touches this shader's own list.
        for (size_t i = 0; i < dependencies.size() && result == nullptr; ++i)
        {
            Shader* shader = dependencies[i];
            if (shader == nullptr)
                continue;
            // A dependency may still be waiting for its parse, and its declared name is compared
            // next.
            ParseIfNeeded(*shader);
            const std::string& declared = shader->GetScriptClassName();
            // Either name is accepted at each step, so list order decides: with the new name's
            // shader first and the exact name's second, the first one is returned.
            if (declared == name || (newName != nullptr && declared == newName))
                result = shader;
        }
    }
    else if (ScriptMapper* mapper = GetScriptMapperPtr())
        result = mapper->FindShader(name);
    Techne::g_LastParsedShaderName = saved;
    if (result == nullptr)
        return nullptr;
    ParseIfNeeded(*result);
    // Recorded once, however often a source refers to it. The list matters later: a written shader
    // is marked baked and then finds only what is listed here.
    if (!baked && std::find(dependencies.begin(), dependencies.end(), PPtr<Shader>(result)) == dependencies.end())
        dependencies.push_back(PPtr<Shader>(result));
    return result;
}
