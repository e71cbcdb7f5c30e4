/*
 * Turns a shader's source text into a parsed form of sub-shaders and passes, owns that form and
 * hands its passes to drawing code. A shader starts on the error shader's form, is marked for
 * parsing by AwakeFromLoadThreaded, and gets its own form from Parse, which PostLoad must follow.
 * A source that gives no usable form falls back to the error form, which many shaders may share,
 * so it is compared against before anything is freed. Shaders that fail later are queued and
 * switched over together by HandleShadersWithErrors.
 */
#include "Runtime/Shaders/Shader.h"

#include <cstdio>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxResourceReload.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderParser/ParserShader.h"
#include "Runtime/Shaders/ShaderParser/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParser/ShaderParser.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/dynamic_array.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Shader, false)

int s_ScriptingCurrentShader = 0;
// Points into a pass of the shader whose instance ID is s_ScriptingCurrentShader, so it has to be
// dropped before that shader's passes are freed.
const ChannelAssigns* s_ScriptingCurrentChannels = nullptr;

namespace
{
    Shader* gDefaultShader = nullptr;
    // Borrowed by every shader without a usable form of its own. Only UnloadDefaultTechneShader
    // frees it; other code must check for this pointer before deleting a parsed form.
    Techne::IntShader* gDefaultTechneShader = nullptr;
    Shader* s_ClearShader = nullptr;
    dynamic_array<PPtr<Shader> >* s_ShadersWithErrors = nullptr;
    dynamic_array<PPtr<Shader> >* s_ShadersWithUnsupportedStates = nullptr;

    const char* const kErrorShaderName = "Internal-ErrorShader.shader";
    const char* const kClearShaderName = "Internal-Clear.shader";

    dynamic_array<PPtr<Shader> >& Queue(dynamic_array<PPtr<Shader> >*& queue)
    {
        // Created on first use, so a run without failing shaders allocates nothing. FreeQueue
        // releases it.
        if (queue == nullptr)
            queue = ORLIM_NEW(dynamic_array<PPtr<Shader> >, kMemShader)(kMemShader);
        return *queue;
    }

    void FreeQueue(dynamic_array<PPtr<Shader> >*& queue)
    {
        ORLIM_DELETE(queue, kMemShader);
        // The pointer is taken by reference and reset, so that the next call to Queue makes a new
        // array instead of using the freed one.
        queue = nullptr;
    }

    void InitializeShaderState(void*) {}
    void CleanupShaderState(void*)
    {
        FreeQueue(s_ShadersWithErrors);
        FreeQueue(s_ShadersWithUnsupportedStates);
    }
    RegisterRuntimeInitializeAndCleanup s_ShaderStateCallbacks(&InitializeShaderState, &CleanupShaderState);

    Shader* LoadBuiltinShader(const char* name)
    {
        // Null before the built-in resources are set up. Callers cache only what they get, so a
        // later call tries again.
        if (!AreResourcesInitialized())
            return nullptr;
        return GetBuiltinResourceManager().GetResource<Shader>(name);
    }

    // Declared ahead of its definition because the report below needs it.
    int CurrentRendererType();

    // Built-in resources of a build for other devices have no error shader this device runs:
    // said once, naming the file, for every shader without a program then draws nothing.
    void ReportResourcesWithoutPrograms(const Shader& errorShader)
    {
        static bool s_Reported = false;
        // The error shader without a program for the device has no parsed form of its own.
        if (s_Reported || errorShader.GetParsedShader() != nullptr || CurrentRendererType() == kGfxRendererNull)
            return;
        s_Reported = true;
        const std::string file = GetPersistentManager().RemapToAbsolutePath(BuiltinResourceManager::kResourcePath);
        WarningString(Format("The built-in resources file %s has no shader programs for this graphics device (it was written for another): "
                             "its shaders draw nothing here",
                             file.c_str()));
    }

    void LoadErrorShader()
    {
        // Tried again on each call until the error shader is found, then kept.
        if (gDefaultShader != nullptr)
            return;
        gDefaultShader = LoadBuiltinShader(kErrorShaderName);
        if (gDefaultShader == nullptr)
            return;
        gDefaultTechneShader = gDefaultShader->GetParsedShader();
        ReportResourcesWithoutPrograms(*gDefaultShader);
    }

    int CurrentRendererType()
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        // No device counts as the null renderer, which also keeps the report about missing
        // programs silent.
        return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    }

    void CollectLoadedShaders(std::vector<Object*>& shaders)
    {
        Object::FindObjectsOfType(ClassID(Shader), &shaders);
    }

    // Materials recorded passes of parsed forms that change here.
    void ResetAllMaterialsCachedPasses()
    {
        Orlim::Material::ResetAllMaterialsCachedPasses();
    }
}

Shader::Shader(MemLabelId label, ObjectCreationMode mode)
    : TextAsset(label, mode)
    , m_ParsedShader(nullptr)
    , m_ShadowCasterPass(nullptr)
    , m_ShadowCasterPassIndex(0)
    , m_ShaderIsBaked(false)
    , m_NeedsParsing(false)
{
    // InitTechne gets a chance to provide the error form before it is read below. It can still be
    // null afterwards, so a new shader may start with no form at all.
    if (gDefaultTechneShader == nullptr)
        Techne::InitTechne();
    m_ParsedShader = gDefaultTechneShader;
    // With deferred registration this is left out; AwakeFromLoad calls PostLoad after parsing.
    if (mode != kObjectCreateDeferRegistration)
        PostLoad();
}

Shader::~Shader()
{
    ThreadedCleanup();
}

void Shader::ThreadedCleanup()
{
    // The cached pointers do not keep the object alive, so they are dropped with it; the next
    // request loads the shader anew.
    if (gDefaultShader == this)
        gDefaultShader = nullptr;
    if (s_ClearShader == this)
        s_ClearShader = nullptr;
}

void Shader::MainThreadCleanup()
{
    // The parsed form is freed here and not in the destructor, because freeing it also touches the
    // scripting bindings and the recorded passes of all materials.
    DestroyParsedShader();
    TextAsset::MainThreadCleanup();
}

void Shader::DestroyParsedShader()
{
    // A shader on the error form only borrows it and just lets go of the pointer.
    if (m_ParsedShader != nullptr && m_ParsedShader != gDefaultTechneShader)
    {
        // The bindings the scripting layer holds point into the passes destroyed here.
        if (s_ScriptingCurrentShader == GetInstanceID())
            s_ScriptingCurrentChannels = nullptr;
        // Materials that outlive this shader keep lists naming its programs; the next draw
        // would replay them after the programs are freed.
        ResetAllMaterialsCachedPasses();
        ORLIM_DELETE(m_ParsedShader, kMemShader);
    }
    m_ParsedShader = nullptr;
}

void Shader::ClearShadowCasterPass()
{
    // The pass belongs to the parsed form, so this pointer must not outlive it.
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

void Shader::AwakeFromLoadThreaded()
{
    TextAsset::AwakeFromLoadThreaded();
    // Still on the form given by the constructor, so its own text has not been parsed yet. The
    // flag lets a lookup by name parse the shader before its own AwakeFromLoad gets to it.
    if (m_ParsedShader == gDefaultTechneShader)
    {
        m_ParsedShader = nullptr;
        ClearShadowCasterPass();
        m_NeedsParsing = true;
    }
}

void Shader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    TextAsset::AwakeFromLoad(mode);
    // Parses whether or not a lookup has done so already; Parse destroys an earlier form first.
    Parse(m_Script.c_str(), m_Script.size());
    PostLoad();
}

bool Shader::SetScript(const std::string& text)
{
    ResetAllMaterialsCachedPasses();
    SetScriptDontDirty(text);
    ClearShadowCasterPass();
    Parse(m_Script.c_str(), m_Script.size());
    PostLoad();
    // False means the text was stored but the shader now draws with the error form.
    return IsSupported();
}

void Shader::Parse(const char* text, size_t length)
{
    // Cleared before the parse starts: a lookup during it that comes back to this shader would
    // otherwise parse it again without end.
    m_NeedsParsing = false;
    // Null while parsing: a source that names itself finds no parsed form to share.
    DestroyParsedShader();

    Techne::ParserShader* tree = nullptr;
    ShaderErrors errors;
    // The parser resolves names in the source through the dependency list and the baked flag, and
    // may add to the list when the shader is not baked.
    Techne::IntShader* parsed = Techne::ParseShader(text, length, m_Dependencies, m_ShaderIsBaked, &tree, errors,
                                                    CurrentRendererType(), this);
    // The tree is only a by-product of parsing; the parsed form is what stays.
    ORLIM_DELETE(tree, kMemShader);
    m_ParsedShader = parsed;
    ClearShadowCasterPass();
    // Read right after the parse, before anything else can overwrite the global. It is set for
    // failed sources too, and the messages below use it.
    m_ShaderName = Techne::g_LastParsedShaderName;

    if (m_ParsedShader == nullptr)
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        // Null as well if there is no error form, which is why the methods below check for a
        // missing form.
        m_ParsedShader = gDefaultTechneShader;
    }
    else if (m_ParsedShader->m_SubShaders.empty())
    {
        printf_console("ERROR: Shader ");
        printf_console("%s - Has No SubShaders - Setting to default shader.\n", m_ShaderName.c_str());
        char message[255];
        // A long name is cut: the message holds at most 254 characters and the terminating zero.
        snprintf(message, sizeof(message), "No valid subshaders in '%s'.shader", m_ShaderName.c_str());
        ErrorStringWithInstanceID(message, GetInstanceID());
        // This form is the shader's own and unused so far, so it is freed before the shared one
        // takes its place.
        ORLIM_DELETE(m_ParsedShader, kMemShader);
        m_ParsedShader = gDefaultTechneShader;
    }
}

void Shader::PostLoad()
{
    ClearShadowCasterPass();
    if (m_ParsedShader == nullptr)
        return;
    // Runs again on the shared form for each shader that has fallen back to it.
    m_ParsedShader->PostLoad();
    for (Techne::SubShader* subShader : m_ParsedShader->m_SubShaders)
        for (int i = 0; i < int(subShader->m_Passes.size()); ++i)
        {
            // The index counts within this sub-shader only, so the pointer and the index are kept
            // as a pair.
            Techne::Pass* pass = subShader->m_Passes[i];
            ShaderTagMap::const_iterator mode = pass->m_Tags.find(shadertag::kLightMode);
            if (mode == pass->m_Tags.end())
                continue;
            const char* value = shadertag::GetShaderTagName(mode->second);
            // The first match in sub-shader order wins and ends the search; case is ignored, so
            // ShadowCaster matches too.
            if (value != nullptr && StrICmp(value, "SHADOWCASTER") == 0)
            {
                m_ShadowCasterPass = pass;
                m_ShadowCasterPassIndex = i;
                return;
            }
        }
}

bool Shader::IsSupported() const
{
    // Compares pointers only: the error shader itself, whose form is the shared one, is reported
    // as unsupported.
    return m_ParsedShader != gDefaultTechneShader;
}

Techne::PropertySheet* Shader::MakeProperties() const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->MakeProperties() : nullptr;
}

const ChannelAssigns* Shader::SetPass(int subShaderIndex, int passIndex, uint32_t stateKey, const Techne::PropertySheet* properties,
                                      const Techne::ShaderPassContext& context)
{
    // A null result means that no pass was applied, at least for indices that do not exist.
    if (!HasPass(subShaderIndex, passIndex))
        return nullptr;
    return m_ParsedShader->m_SubShaders[subShaderIndex]->m_Passes[passIndex]->ApplyPass(stateKey, properties, context, this);
}

// Script calls reach the pass set-up with a pass counted in another sub-shader.
bool Shader::HasPass(int subShaderIndex, int passIndex) const
{
    if (m_ParsedShader == nullptr || subShaderIndex < 0 || subShaderIndex >= int(m_ParsedShader->m_SubShaders.size()))
        return false;
    // With two passes in sub-shader 0 and one in sub-shader 1, pass 1 exists in the first and is
    // refused in the second.
    return passIndex >= 0 && passIndex < int(m_ParsedShader->m_SubShaders[subShaderIndex]->m_Passes.size());
}

bool Shader::CanPassBeRecorded(int subShaderIndex, int passIndex) const
{
    if (!HasPass(subShaderIndex, passIndex))
        return false;
    const Techne::Pass* pass = m_ParsedShader->m_SubShaders[subShaderIndex]->m_Passes[passIndex];
    // A recorded pass is replayed as it was, so one that grabs or whose state depends on property
    // values has to be applied each time.
    return pass->m_Type != Techne::Pass::kPassGrab && !pass->m_State.m_DependsOnProperties;
}

Techne::Pass* Shader::GetShadowCasterPassToUse(int subShaderIndex, int& outPassIndex) const
{
    outPassIndex = 0;
    if (m_ParsedShader == nullptr)
        return nullptr;
    // Unlike HasPass, this does not check the index; callers must pass an existing sub-shader.
    const Techne::SubShader& subShader = *m_ParsedShader->m_SubShaders[subShaderIndex];
    if (!subShader.m_CastsShadows)
        return nullptr;
    // -1 means the sub-shader names no caster of its own. The one PostLoad found is used instead,
    // possibly from another sub-shader and null when there was none, and the index returned counts
    // in the sub-shader it came from.
    if (subShader.m_ShadowCasterPass == -1)
    {
        outPassIndex = m_ShadowCasterPassIndex;
        return m_ShadowCasterPass;
    }
    outPassIndex = subShader.m_ShadowCasterPass;
    return subShader.m_Passes[subShader.m_ShadowCasterPass];
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->m_ActiveSubShader : 0;
}

int Shader::GetSubShaderWithTagValue(int tagID, int valueID) const
{
    if (m_ParsedShader == nullptr)
        return -1;
    for (size_t i = 0; i < m_ParsedShader->m_SubShaders.size(); ++i)
    {
        const ShaderTagMap& tags = m_ParsedShader->m_SubShaders[i]->m_Tags;
        ShaderTagMap::const_iterator it = tags.find(tagID);
        // The first sub-shader with the value wins; -1 means that none has it or that there is no
        // parsed form.
        if (it != tags.end() && it->second == valueID)
            return int(i);
    }
    return -1;
}

Shader* Shader::GetDependency(const std::string& name)
{
    if (m_ParsedShader == nullptr)
        return nullptr;
    const std::string* shaderName = m_ParsedShader->GetDependency(name);
    if (shaderName == nullptr || shaderName->empty())
        return nullptr;
    // When not baked, a shader found here is also added to m_Dependencies; it comes back already
    // parsed.
    return FindTechneShader(*shaderName, m_Dependencies, m_ShaderIsBaked);
}

void Shader::SetMaximumShaderLOD(int lod)
{
    // The limit lives in the parsed form, so it is not kept when there is none, and a new parse
    // starts from a new form.
    if (m_ParsedShader != nullptr && m_ParsedShader->m_MaximumShaderLOD != lod)
        m_ParsedShader->SetMaximumShaderLOD(lod);
}

int Shader::GetMaximumShaderLOD() const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->m_MaximumShaderLOD : -1;
}

void Shader::SetGlobalMaximumShaderLOD(int lod)
{
    // An unchanged value returns early, since a change runs over all loaded shaders.
    if (Techne::g_GlobalMaximumShaderLOD == lod)
        return;
    Techne::g_GlobalMaximumShaderLOD = lod;
    std::vector<Object*> shaders;
    CollectLoadedShaders(shaders);
    for (Object* object : shaders)
        if (Techne::IntShader* parsed = static_cast<Shader*>(object)->m_ParsedShader)
            parsed->PostLoad();
}

int Shader::GetGlobalMaximumShaderLOD()
{
    return Techne::g_GlobalMaximumShaderLOD;
}

Shader* Shader::GetDefault()
{
    LoadErrorShader();
    return gDefaultShader;
}

void Shader::LoadDefaultShaders()
{
    LoadErrorShader();
}

Shader* Shader::GetScreenClearShader()
{
    if (s_ClearShader == nullptr)
        s_ClearShader = LoadBuiltinShader(kClearShaderName);
    return s_ClearShader;
}

void Shader::MarkShaderHasErrors(Shader* shader)
{
    // Queued as a reference: the passes may be in use right now, and a shader destroyed before the
    // queue is handled simply resolves to null.
    Queue(s_ShadersWithErrors).push_back(PPtr<Shader>(shader));
}

void Shader::MarkShaderStateNotSupported(Shader* shader)
{
    Queue(s_ShadersWithUnsupportedStates).push_back(PPtr<Shader>(shader));
}

void Shader::HandleShadersWithErrors()
{
    const bool noErrors = s_ShadersWithErrors == nullptr || s_ShadersWithErrors->empty();
    const bool noUnsupported = s_ShadersWithUnsupportedStates == nullptr || s_ShadersWithUnsupportedStates->empty();
    if (noErrors && noUnsupported)
        return;
    if (s_ShadersWithUnsupportedStates != nullptr)
    {
        // Handled before the error queue, because a shader left without sub-shaders here is moved
        // on to that queue and switched in the same call.
        for (const PPtr<Shader>& reference : *s_ShadersWithUnsupportedStates)
        {
            Shader* shader = reference;
            if (shader == nullptr || shader->m_ParsedShader == nullptr || shader->m_ParsedShader == gDefaultTechneShader)
                continue;
            shader->m_ParsedShader->RemoveUnsupportedSubShaders();
            if (shader->m_ParsedShader->m_SubShaders.empty())
                Queue(s_ShadersWithErrors).push_back(reference);
        }
        FreeQueue(s_ShadersWithUnsupportedStates);
    }
    if (s_ShadersWithErrors != nullptr)
    {
        for (const PPtr<Shader>& reference : *s_ShadersWithErrors)
        {
            Shader* shader = reference;
            // Skipping shaders already on the error form makes a shader queued twice harmless, and
            // keeps the error shader from destroying its own form.
            if (shader == nullptr || shader->m_ParsedShader == gDefaultTechneShader)
                continue;
            shader->DestroyParsedShader();
            shader->m_ParsedShader = gDefaultTechneShader;
            shader->ClearShadowCasterPass();
        }
        FreeQueue(s_ShadersWithErrors);
    }
    // Removing sub-shaders changes a form without going through DestroyParsedShader, so the
    // recorded passes are reset here as well.
    ResetAllMaterialsCachedPasses();
}

void Shader::DeleteAllShaders(std::vector<int>& outInstanceIDs)
{
    Object::FindAllDerivedObjects(ClassID(Shader), &outInstanceIDs);
    for (int instanceID : outInstanceIDs)
    {
        Shader* shader = static_cast<Shader*>(Object::IDToPointer(instanceID));
        // The error form stays, as other shaders draw with it. The IDs of the shaders skipped here
        // are still in the list, so RecreateAllShaders gives a source that failed before another
        // try.
        if (shader == nullptr || shader->m_ParsedShader == gDefaultTechneShader)
            continue;
        shader->DestroyParsedShader();
        shader->ClearShadowCasterPass();
        // Until RecreateAllShaders reaches it, a shader that another one names is parsed on
        // demand.
        shader->m_NeedsParsing = true;
    }
    ResetAllMaterialsCachedPasses();
}

void Shader::RecreateAllShaders(const std::vector<int>& instanceIDs)
{
    for (int instanceID : instanceIDs)
    {
        Shader* shader = static_cast<Shader*>(Object::IDToPointer(instanceID));
        // An object may have gone since its ID was collected, and the error shader kept its form.
        if (shader == nullptr || shader == gDefaultShader)
            continue;
        shader->Parse(shader->m_Script.c_str(), shader->m_Script.size());
        shader->PostLoad();
    }
    // The materials' state hashes were made for the destroyed forms.
    InvalidateStateHashesOnAllMaterials();
}

void Shader::ReloadAllShaders()
{
    std::vector<int> instanceIDs;
    DeleteAllShaders(instanceIDs);
    RecreateAllShaders(instanceIDs);
}

namespace
{
    // Has a reload of the device's resources rebuild all shaders from their text.
    GfxResourceReloadRegistration s_ShaderReload(kGfxReloadShaders, &Shader::ReloadAllShaders);
}

// Shaders drawing with the error shader let go of its parsed form too: the next
// parse would otherwise destroy it a second time.
void Shader::UnloadDefaultTechneShader()
{
    std::vector<Object*> shaders;
    CollectLoadedShaders(shaders);
    Techne::IntShader* destroyed = gDefaultTechneShader;
    // Cleared before the delete, so the global never points at the freed form.
    gDefaultTechneShader = nullptr;
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        if (shader->m_ParsedShader == destroyed)
            shader->m_ParsedShader = nullptr;
    }
    ORLIM_DELETE(destroyed, kMemShader);
}

void Shader::LoadDefaultTechneShader()
{
    Shader* errorShader = LoadBuiltinShader(kErrorShaderName);
    // After UnloadDefaultTechneShader the error shader has no form either, so this can be null;
    // the last branch then parses its text again and takes the result.
    gDefaultTechneShader = errorShader != nullptr ? errorShader->m_ParsedShader : nullptr;
    // The error shader must hold the very form the global names, since comparisons with the global
    // decide who owns what.
    if (gDefaultShader != nullptr)
        gDefaultShader->m_ParsedShader = gDefaultTechneShader;
    if (gDefaultShader == nullptr)
        return;
    if (gDefaultTechneShader != nullptr)
        gDefaultShader->PostLoad();
    else
    {
        gDefaultShader->AwakeFromLoad(kDefaultAwakeFromLoad);
        gDefaultTechneShader = gDefaultShader->m_ParsedShader;
    }
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    if constexpr (TransferFunction::IsWriting())
    {
        // What is written is resolved against its dependencies from now on.
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    else
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    // The flag may leave the position unaligned for whatever is transferred next.
    transfer.Align();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Shader)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Shader)

void RegisterClass_Shader()
{
    RegisterInitializeClassCallback(Shader::GetClassIDStatic(), &Shader::RegisterClass, nullptr, nullptr, nullptr);
}

bool ShaderDisablesBatching(const Shader* shader, float lodFade)
{
    const Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr)
        return false;
    // Mode 1 disables batching at any fade; mode 2 only while fading: a fade of 0.5 disables it
    // and 0 does not.
    if (parsed->m_BatchingMode == 1)
        return true;
    return parsed->m_BatchingMode == 2 && lodFade != 0.0f;
}

void CleanupShaders()
{
    // The shared form goes first, while the Techne layer it was parsed with is still up.
    Shader::UnloadDefaultTechneShader();
    Techne::CleanupTechne();
}
