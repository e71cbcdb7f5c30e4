#include "Runtime/Shaders/Material.h"

#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/ShaderState.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/HashFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace Orlim
{
ORLIM_IMPLEMENT_OBJECT_CLASS(Material, false)
}

using Orlim::Material;
using Techne::FastPropertyName;

namespace
{
    const int kBuiltinHideFlags = 61;

    // By instance ID: a default destroyed by other means (the engine's object clean-up, a
    // test) is made again rather than handed out freed.
    PPtr<Material> s_DefaultMaterial;
    PPtr<Material> s_DefaultDiffuseMaterial;
    List<Material>* s_AllCachedMaterials = nullptr;

    void MarkOwnerDisplayListsDirty(Material* owner)
    {
        owner->SetDisplayListsDirty();
    }

    // The saved entry of the name, or null: setters never add saved entries.
    template<class Map> typename Map::mapped_type* FindSaved(Map& map, FastPropertyName name)
    {
        typename Map::iterator it = map.find(name);
        return it != map.end() ? &it->second : nullptr;
    }

    bool InLinearSpace(const Techne::PropertySheet& sheet, FastPropertyName name)
    {
        return GetActiveColorSpace() == kLinearColorSpace && sheet.GetGammaTag(name);
    }

    // References are typed without a class check; a stale one may name another class.
    Shader* ResolveShader(const PPtr<Shader>& reference)
    {
        if (reference.GetInstanceID() == 0)
            return nullptr;
        return dynamic_cast<Shader*>(static_cast<Object*>(PPtr<Object>(reference.GetInstanceID())));
    }

    Texture* ResolveTexture(const PPtr<Texture>& reference)
    {
        if (reference.GetInstanceID() == 0)
            return nullptr;
        return dynamic_cast<Texture*>(static_cast<Object*>(PPtr<Object>(reference.GetInstanceID())));
    }

    void ReleaseDisplayList(Material::CachedShaderPass& entry)
    {
        if (entry.displayList != nullptr)
            entry.displayList->Release();
        entry.displayList = nullptr;
    }

    // The material's keywords join the caller's for the set-up; the caller gets its own back.
    class KeywordUnion
    {
    public:
        KeywordUnion(Techne::ShaderPassContext& context, const ShaderKeywordSet& keywords) : m_Context(context), m_Saved(context.keywords)
        {
            // Words past the registered count hold no bits, so both words can be joined.
            for (int i = 0; i < kShaderKeywordWords; ++i)
                context.keywords.m_Bits[i] |= keywords.m_Bits[i];
        }
        ~KeywordUnion() { m_Context.keywords = m_Saved; }

    private:
        Techne::ShaderPassContext& m_Context;
        ShaderKeywordSet m_Saved;
    };

    bool RecordedUnder(const Material::CachedShaderPass& entry, const ShaderKeywordSet& keywords)
    {
        return entry.keywords[0] == keywords.m_Bits[0] && entry.keywords[1] == keywords.m_Bits[1];
    }

    void StoreRecording(Material& material, Material::CachedShaderPass& entry, const ChannelAssigns* channels,
                        const Techne::ShaderPassContext& context)
    {
        entry.channels = channels;
        entry.keywords[0] = context.keywords.m_Bits[0];
        entry.keywords[1] = context.keywords.m_Bits[1];
        entry.fogMode = Techne::g_GlobalFogMode;
        material.AddToAllCachedMaterials();
    }

    bool CanRecordPass(const Techne::Pass& pass)
    {
        return pass.m_Type != Techne::Pass::kPassGrab && !pass.m_State.m_DependsOnProperties;
    }

    Material* ProduceMaterial()
    {
        Material* material = static_cast<Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        material->Reset();
        material->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return material;
    }
}

// ---------------------------------------------------------------------------
// Object life

Material::Material(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Properties(nullptr)
    , m_DisplayListsDirty(false)
    , m_CachedMaterialsNode(this)
    , m_CustomRenderQueue(-1)
    , m_OwnerInstanceID(0)
    , m_ShadowCasterHash(0)
    , m_StateKeyHash(0)
    , m_LightmapFlags(kMaterialEmissiveIsBlack | kMaterialRealtimeEmissive)
    , m_HashesDirty(false)
{
}

Material::~Material()
{
    ThreadedCleanup();
}

void Material::ThreadedCleanup()
{
    InvalidateDisplayLists();
    ReleaseProperties();
}

void Material::MainThreadCleanup()
{
    if (m_Properties != nullptr)
        m_Properties->MainThreadCleanup();
    m_CachedMaterialsNode.RemoveFromList();
    Super::MainThreadCleanup();
}

void Material::InitializeClass()
{
    if (s_AllCachedMaterials == nullptr)
        s_AllCachedMaterials = ORLIM_NEW(List<Material>, kMemShader)();
    Techne::PropertySheet::SetOwnerDirtyFunction(&MarkOwnerDisplayListsDirty);
}

void Material::CleanupClass()
{
    // The defaults are the class's: made once per process, freed with it, while the
    // class's lists still stand.
    for (PPtr<Material>* made : {&s_DefaultDiffuseMaterial, &s_DefaultMaterial})
    {
        if (Object* material = Object::IDToPointer(made->GetInstanceID()))
            DestroySingleObject(material);
        *made = PPtr<Material>();
    }
    ORLIM_DELETE(s_AllCachedMaterials, kMemShader);
    s_AllCachedMaterials = nullptr;
}

void Material::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    BuildShaderKeywordSet();
    ReleaseProperties();
    m_DisplayListsDirty = true;
    BuildProperties();
}

void Material::Reset()
{
    Super::Reset();
    ResetWithShader(ResolveShader(m_Shader));
}

void Material::ResetWithShader(Shader* shader)
{
    m_CustomRenderQueue = -1;
    ReleaseProperties();
    m_DisplayListsDirty = true;
    m_SavedProperties = OrlimPropertySheet();
    m_Shader = PPtr<Shader>(shader);
    if (shader == nullptr && Shader::GetDefault() == nullptr)
        return;
    BuildShaderKeywordSet();
    BuildProperties();
}

int Material::GetRuntimeMemorySize() const
{
    return int(sizeof(Material)) + (m_Properties != nullptr ? int(m_Properties->GetMemoryUsage()) : 0);
}

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    if constexpr (TransferFunction::IsWriting())
        if (m_Properties == nullptr)
            AddDefaultShaderPropertiesToSavedProperties();
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        // Tags are stored by name: the registry's ids live only for the run.
        std::map<std::string, std::string> tags;
        if constexpr (!TransferFunction::IsReading())
            for (const OverrideTags::value_type& entry : m_OverrideTags)
            {
                const char* key = shadertag::GetShaderTagName(entry.first);
                const char* value = shadertag::GetShaderTagName(entry.second);
                tags[key != nullptr ? key : ""] = value != nullptr ? value : "";
            }
        transfer.Transfer(tags, "stringTagMap");
        if constexpr (TransferFunction::IsReading())
        {
            m_OverrideTags.clear();
            for (const auto& entry : tags)
                m_OverrideTags[shadertag::GetShaderTagID(entry.first.c_str())] = shadertag::GetShaderTagID(entry.second.c_str());
        }
    }
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Orlim::Material)
// The procedural material's Transfer writes the material's fields first, from its own file.
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Orlim::Material)

void RegisterClass_Material()
{
    RegisterInitializeClassCallback(Material::GetClassIDStatic(), &Material::RegisterClass, &Material::InitializeClass, nullptr,
                                    &Material::CleanupClass);
}

// ---------------------------------------------------------------------------
// Creation

Material* Material::CreateMaterial(Shader& shader, int hideFlags, bool)
{
    Material* material = ProduceMaterial();
    material->SetHideFlags(hideFlags);
    material->SetName(shader.GetName());
    material->m_Shader = PPtr<Shader>(&shader);
    material->BuildProperties();
    return material;
}

Material* Material::GetHiddenMaterialForShader(PPtr<Material>& kept, Shader& shader, int hideFlags)
{
    Material* material = static_cast<Material*>(Object::IDToPointer(kept.GetInstanceID()));
    if (material == nullptr)
    {
        material = CreateMaterial(shader, hideFlags);
        kept = material;
    }
    else if (material->GetShader() != &shader)
        material->SetShader(&shader);
    return material;
}

Material* Material::CreateMaterial(const Material& source, int hideFlags, bool)
{
    Material* material = ProduceMaterial();
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->m_SavedProperties.AddNewSerializedProps(source.m_SavedProperties);
    // A copy draws as its source does: keywords, queue and tag overrides go with it.
    material->m_ShaderKeywords = source.m_ShaderKeywords;
    material->m_ShaderKeywordSet = source.m_ShaderKeywordSet;
    material->m_CustomRenderQueue = source.m_CustomRenderQueue;
    material->m_OverrideTags = source.m_OverrideTags;
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterialFromString(const char* source, int hideFlags, bool scriptObjectWrapper)
{
    Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    shader->Reset();
    shader->SetHideFlags(hideFlags);
    shader->SetScript(std::string(source != nullptr ? source : ""));
    shader->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return CreateMaterial(*shader, hideFlags, scriptObjectWrapper);
}

Material* Material::GetDefault()
{
    Material* material = static_cast<Material*>(Object::IDToPointer(s_DefaultMaterial.GetInstanceID()));
    if (material == nullptr)
    {
        material = ProduceMaterial();
        material->SetHideFlags(kBuiltinHideFlags);
        s_DefaultMaterial = material;
    }
    return material;
}

Material* Material::GetDefaultDiffuseMaterial()
{
    if (Object* made = Object::IDToPointer(s_DefaultDiffuseMaterial.GetInstanceID()))
        return static_cast<Material*>(made);
    Shader* shader = GetScriptMapperPtr() != nullptr ? GetScriptMapper().FindShader("Standard") : nullptr;
    if (shader == nullptr)
        shader = Shader::GetDefault();
    Material* material = shader == nullptr ? GetDefault() : CreateMaterial(*shader, kBuiltinHideFlags);
    s_DefaultDiffuseMaterial = material;
    return material;
}

namespace
{
    int s_DerivedCopierClassID = -1;
    Material::DerivedCopier s_DerivedCopier = nullptr;
}

void Material::SetDerivedCopier(int classID, DerivedCopier copier)
{
    s_DerivedCopierClassID = copier != nullptr ? classID : -1;
    s_DerivedCopier = copier;
}

Material* Material::GetInstantiatedMaterial(Material* material, const Object& owner, bool allowOutsidePlay)
{
    if (material == nullptr)
        material = GetDefaultDiffuseMaterial();
    const int ownerID = owner.GetInstanceID();
    if (material->m_OwnerInstanceID == ownerID)
        return material;
    if (!allowOutsidePlay && !IsWorldPlaying())
        ErrorStringWithInstanceID("Instantiating material due to calling renderer.material during edit mode. This will leak materials "
                                  "into the scene. You most likely want to use renderer.sharedMaterial instead.",
                                  ownerID);
    if (material->m_Properties == nullptr)
        material->BuildProperties();

    Material* instance = nullptr;
    if (material->GetClassID() == s_DerivedCopierClassID && s_DerivedCopier != nullptr)
        instance = s_DerivedCopier(*material);
    if (instance == nullptr)
        instance = ProduceMaterial();
    instance->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    instance->m_Shader = material->m_Shader;
    instance->m_OwnerInstanceID = ownerID;
    instance->ReleaseProperties();
    if (material->m_Properties != nullptr)
        instance->AdoptProperties(ORLIM_NEW(Techne::PropertySheet, kMemShader)(*material->m_Properties));
    instance->m_CustomRenderQueue = material->m_CustomRenderQueue;
    instance->m_SavedProperties = material->m_SavedProperties;
    instance->m_ShaderKeywords = material->m_ShaderKeywords;
    instance->m_ShaderKeywordSet = material->m_ShaderKeywordSet;
    instance->m_ShadowCasterHash = material->m_ShadowCasterHash;
    instance->m_StateKeyHash = material->m_StateKeyHash;
    instance->m_HashesDirty = material->m_HashesDirty;
    // The instance stands in for its source: it keeps its emission flags and tag overrides.
    instance->m_LightmapFlags = material->m_LightmapFlags;
    instance->m_OverrideTags = material->m_OverrideTags;
    return instance;
}

void Material::CopyPropertiesFromMaterial(Material& other)
{
    m_SavedProperties = other.m_SavedProperties;
    if (other.m_Properties == nullptr)
        other.BuildProperties();
    ReleaseProperties();
    if (other.m_Properties != nullptr)
        AdoptProperties(ORLIM_NEW(Techne::PropertySheet, kMemShader)(*other.m_Properties));
    m_DisplayListsDirty = true;
    m_HashesDirty = true;
}

// ---------------------------------------------------------------------------
// Shader and runtime sheet

Shader* Material::GetShader() const
{
    Shader* shader = ResolveShader(m_Shader);
    return shader != nullptr ? shader : Shader::GetDefault();
}

Shader* Material::ResolveShaderForDrawing() const
{
    return GetShader();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = PPtr<Shader>(shader);
    if (shader == nullptr)
        return;
    BuildProperties();
    InvalidateDisplayLists();
}

void Material::ReleaseProperties()
{
    if (m_Properties == nullptr)
        return;
    // A holder on the render thread may keep the sheet; it must not reach back here.
    m_Properties->SetOwner(nullptr);
    m_Properties->Release();
    m_Properties = nullptr;
    m_DisplayListsDirty = true;
}

void Material::AdoptProperties(Techne::PropertySheet* sheet)
{
    m_Properties = sheet;
    sheet->SetOwner(this);
}

void Material::BuildProperties()
{
    ReleaseProperties();
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetParsedShader() == nullptr)
        return;
    AdoptProperties(shader->MakeProperties());
    m_SavedProperties.AddNewTechneProps(*m_Properties);
    m_SavedProperties.AssignDefinedPropertiesTo(*m_Properties);
    UpdateHashes();
}

void Material::ClearProperties()
{
    ReleaseProperties();
    m_DisplayListsDirty = true;
}

void Material::BuildShaderKeywordSet()
{
    m_ShaderKeywordSet.Reset();
    keywords::StringToKeywordSet(m_ShaderKeywords, m_ShaderKeywordSet);
}

void Material::ReleaseAllMaterialsPropertySheets()
{
    std::vector<Object*> materials;
    Object::FindObjectsOfType(ClassID(Material), &materials);
    for (Object* object : materials)
    {
        Material* material = static_cast<Material*>(object);
        material->ReleaseProperties();
        material->m_DisplayListsDirty = true;
    }
}

const Techne::PropertySheet& Material::GetProperties()
{
    return EnsurePropertiesForWrite();
}

Techne::PropertySheet& Material::BeginPropertyChange()
{
    Techne::PropertySheet& sheet = EnsurePropertiesForWrite();
    m_DisplayListsDirty = true;
    return sheet;
}

Techne::PropertySheet& Material::EnsurePropertiesForWrite()
{
    if (m_Properties == nullptr)
        BuildProperties();
    // Without any shader, not even the error shader, values still have somewhere to go.
    if (m_Properties == nullptr)
        AdoptProperties(ORLIM_NEW(Techne::PropertySheet, kMemShader)());
    return *m_Properties;
}

void Material::AddDefaultShaderPropertiesToSavedProperties()
{
    Shader* shader = ResolveShader(m_Shader);
    if (shader == nullptr || shader->GetParsedShader() == nullptr)
        return;
    Techne::PropertySheet* defaults = shader->MakeProperties();
    m_SavedProperties.AddNewTechneProps(*defaults);
    defaults->Release();
}

uint32_t Material::ComputeCRC() const
{
    uint32_t crc = CRCBegin();
    const int shaderID = m_Shader.GetInstanceID();
    crc = CRCFeed(crc, &shaderID, 4);
    crc = CRCFeed(crc, m_ShaderKeywordSet.m_Bits, 16);
    for (const OrlimPropertySheet::TexEnvMap::value_type& entry : m_SavedProperties.m_TexEnvs)
    {
        const int textureID = entry.second.m_Texture.GetInstanceID();
        crc = CRCFeed(crc, &entry.first.index, 4);
        crc = CRCFeed(crc, &entry.second.m_Scale, 8);
        crc = CRCFeed(crc, &entry.second.m_Offset, 8);
        crc = CRCFeed(crc, &textureID, 4);
    }
    for (const OrlimPropertySheet::FloatMap::value_type& entry : m_SavedProperties.m_Floats)
    {
        crc = CRCFeed(crc, &entry.first.index, 4);
        crc = CRCFeed(crc, &entry.second, 4);
    }
    for (const OrlimPropertySheet::ColorMap::value_type& entry : m_SavedProperties.m_Colors)
    {
        crc = CRCFeed(crc, &entry.first.index, 4);
        crc = CRCFeed(crc, &entry.second, 16);
    }
    return CRCDone(crc);
}

// ---------------------------------------------------------------------------
// Pass set-up

Material::CachedShaderPass& Material::GetCachedPass(int subShaderIndex, int passIndex)
{
    if (int(m_CachedSubShaders.size()) <= subShaderIndex)
        m_CachedSubShaders.resize(subShaderIndex + 1);
    dynamic_array<CachedShaderPass>& passes = m_CachedSubShaders[subShaderIndex].passes;
    if (passes.empty())
        passes.set_memory_label(kMemShader);
    if (int(passes.size()) <= passIndex)
        passes.resize_initialized(passIndex + 1);
    return passes[passIndex];
}

Material::CachedShaderPass& Material::GetCachedShadowCasterPass(int subShaderIndex)
{
    if (int(m_CachedSubShaders.size()) <= subShaderIndex)
        m_CachedSubShaders.resize(subShaderIndex + 1);
    return m_CachedSubShaders[subShaderIndex].shadowCasterPass;
}

const ChannelAssigns* Material::SetPass(int passIndex, Techne::ShaderPassContext& context, int subShaderIndex, bool allowRecording)
{
    KeywordUnion keywordUnion(context, m_ShaderKeywordSet);
    Shader* shader = ResolveShaderForDrawing();
    if (shader == nullptr)
        return nullptr;
    if (m_Properties == nullptr)
        BuildProperties();
    if (m_HashesDirty)
        UpdateHashes();
    if (m_DisplayListsDirty)
        InvalidateDisplayLists();

    GfxDevice& device = GetGfxDevice();
    device.AddSetPassStat();

    CachedShaderPass* entry = nullptr;
    bool recording = false;
    // A pass the shader lacks gets no cache entry: applying it below answers null.
    if (allowRecording && shader->HasPass(subShaderIndex, passIndex))
    {
        entry = &GetCachedPass(subShaderIndex, passIndex);
        if (entry->displayList != nullptr)
        {
            if (RecordedUnder(*entry, context.keywords) && entry->fogMode == Techne::g_GlobalFogMode)
            {
                entry->displayList->Call(context);
                return entry->channels;
            }
            ReleaseDisplayList(*entry);
        }
        if (shader->CanPassBeRecorded(subShaderIndex, passIndex))
            recording = device.BeginRecording();
    }

    if (m_Properties == nullptr)
        BuildProperties();
    const ChannelAssigns* channels = shader->SetPass(subShaderIndex, passIndex, m_StateKeyHash, m_Properties, context);

    if (recording && device.EndRecording(&entry->displayList, context))
        StoreRecording(*this, *entry, channels, context);
    return channels;
}

const ChannelAssigns* Material::SetPassWithShader(int passIndex, Shader* shader, Techne::ShaderPassContext& context, int subShaderIndex)
{
    if (shader == ResolveShaderForDrawing())
        return SetPass(passIndex, context, subShaderIndex, true);
    if (shader == nullptr)
        return nullptr;
    KeywordUnion keywordUnion(context, m_ShaderKeywordSet);
    if (m_HashesDirty)
        UpdateHashes();
    if (m_Properties == nullptr)
        BuildProperties();
    return shader->SetPass(subShaderIndex, passIndex, m_StateKeyHash, m_Properties, context);
}

const ChannelAssigns* Material::SetShadowCasterPass(int subShaderIndex, Techne::ShaderPassContext& context)
{
    KeywordUnion keywordUnion(context, m_ShaderKeywordSet);
    Shader* shader = ResolveShaderForDrawing();
    if (shader == nullptr)
        return nullptr;
    int passIndex = 0;
    Techne::Pass* pass = shader->GetShadowCasterPassToUse(subShaderIndex, passIndex);
    if (pass == nullptr)
        return nullptr;
    if (m_Properties == nullptr)
        BuildProperties();
    if (m_HashesDirty)
        UpdateHashes();

    GfxDevice& device = GetGfxDevice();
    device.AddSetPassStat();
    if (m_DisplayListsDirty)
        InvalidateDisplayLists();

    // Shadow casters ignore fog, so the fog mode is no part of their key.
    CachedShaderPass& entry = GetCachedShadowCasterPass(subShaderIndex);
    if (entry.displayList != nullptr)
    {
        if (RecordedUnder(entry, context.keywords))
        {
            entry.displayList->Call(context);
            return entry.channels;
        }
        ReleaseDisplayList(entry);
    }
    const bool recording = CanRecordPass(*pass) && device.BeginRecording();
    const ChannelAssigns* channels = pass->ApplyPass(m_StateKeyHash, m_Properties, context, shader);
    if (recording && device.EndRecording(&entry.displayList, context))
        StoreRecording(*this, entry, channels, context);
    return channels;
}

const ChannelAssigns* Material::SetShadowCasterPassWithShader(Shader* shader, Techne::ShaderPassContext& context, int subShaderIndex)
{
    if (shader == ResolveShaderForDrawing())
        return SetShadowCasterPass(subShaderIndex, context);
    if (shader == nullptr)
        return nullptr;
    GetGfxDevice().AddSetPassStat();
    KeywordUnion keywordUnion(context, m_ShaderKeywordSet);
    if (m_HashesDirty)
        UpdateHashes();
    int passIndex = 0;
    Techne::Pass* pass = shader->GetShadowCasterPassToUse(subShaderIndex, passIndex);
    if (pass == nullptr)
        return nullptr;
    if (m_Properties == nullptr)
        BuildProperties();
    return pass->ApplyPass(m_StateKeyHash, m_Properties, context, shader);
}

void Material::UpdateHashes()
{
    m_ShadowCasterHash = 0;
    m_StateKeyHash = 0;
    m_HashesDirty = false;
    Shader* shader = ResolveShader(m_Shader);
    if (shader == nullptr || m_Properties == nullptr)
        return;
    Techne::IntShader* parsed = shader->GetParsedShader();
    if (parsed == nullptr || Techne::g_SharedPassContext == nullptr)
        return;
    if (Techne::Pass* caster = shader->GetShadowCasterPass())
        m_ShadowCasterHash = caster->ComputePassValuesHash(m_ShaderKeywordSet, m_Properties, *Techne::g_SharedPassContext);
    m_StateKeyHash = Techne::ComputeStateBlockValuesHash(parsed->m_StateBlockPropertyNames, m_Properties, *Techne::g_SharedPassContext);
    parsed->CreateStateBlocksForKey(m_StateKeyHash, m_Properties, *Techne::g_SharedPassContext);
}

void Material::InvalidateDisplayLists()
{
    for (CachedSubShader& cached : m_CachedSubShaders)
    {
        for (CachedShaderPass& entry : cached.passes)
            ReleaseDisplayList(entry);
        ReleaseDisplayList(cached.shadowCasterPass);
    }
    m_DisplayListsDirty = false;
}

void Material::ResetAllMaterialsCachedPasses()
{
    if (s_AllCachedMaterials == nullptr)
        return;
    while (!s_AllCachedMaterials->empty())
    {
        ListNode<Material>& node = s_AllCachedMaterials->front();
        node.GetData()->InvalidateDisplayLists();
        node.RemoveFromList();
    }
}

void Material::AddToAllCachedMaterials()
{
    // Materials may outlive a class clean-up (programs that restart the object model).
    if (s_AllCachedMaterials == nullptr)
        s_AllCachedMaterials = ORLIM_NEW(List<Material>, kMemShader)();
    if (!m_CachedMaterialsNode.IsInList())
        s_AllCachedMaterials->push_back(m_CachedMaterialsNode);
}

namespace
{
    void SetHashesDirtyOnMaterials(int shaderInstanceID, bool allShaders)
    {
        std::vector<Object*> materials;
        Object::FindObjectsOfType(ClassID(Material), &materials);
        for (Object* object : materials)
        {
            Material* material = static_cast<Material*>(object);
            if (allShaders || material->GetShaderPPtr().GetInstanceID() == shaderInstanceID)
                material->SetHashesDirty();
        }
    }
}

void InvalidateStateHashesOnMaterialsWithShader(const Shader* shader)
{
    if (shader != nullptr)
        SetHashesDirtyOnMaterials(shader->GetInstanceID(), false);
}

void InvalidateStateHashesOnAllMaterials()
{
    SetHashesDirtyOnMaterials(0, true);
}

// ---------------------------------------------------------------------------
// Properties by name

void Material::UpdateHashesOnPropertyChange(FastPropertyName name)
{
    Shader* shader = ResolveShader(m_Shader);
    if (shader == nullptr || m_Properties == nullptr)
        return;
    const Techne::IntShader* parsed = shader->GetParsedShader();
    if (parsed == nullptr)
        return;
    // The shadow caster's hash covers the values its programs read: the names its pass lists.
    if (const Techne::Pass* caster = shader->GetShadowCasterPass())
        if (caster->m_PropertyNames.names.count(name.index) != 0)
        {
            m_HashesDirty = true;
            return;
        }
    for (FastPropertyName stateName : parsed->m_StateBlockPropertyNames)
        if (stateName == name)
        {
            m_HashesDirty = true;
            return;
        }
}

void Material::SetFloat(FastPropertyName name, float value)
{
    Techne::PropertySheet& sheet = BeginPropertyChange();
    if (auto* saved = FindSaved(m_SavedProperties.m_Floats, name))
        *saved = value;
    sheet.SetFloat(name, InLinearSpace(sheet, name) ? GammaToLinearSpace(value) : value);
    UpdateHashesOnPropertyChange(name);
}

float Material::GetFloat(FastPropertyName name)
{
    const Techne::PropertySheet& sheet = EnsurePropertiesForWrite();
    Techne::PropertySheet::Floats::const_iterator it = sheet.GetFloatsMap().find(name);
    if (it == sheet.GetFloatsMap().end())
        return 0.0f;
    return InLinearSpace(sheet, name) ? LinearToGammaSpace(it->second) : it->second;
}

void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    Techne::PropertySheet& sheet = BeginPropertyChange();
    if (auto* saved = FindSaved(m_SavedProperties.m_Colors, name))
        *saved = color;
    const ColorRGBAf value = InLinearSpace(sheet, name) ? GammaToLinearSpace(color) : color;
    sheet.SetVector(name, Vector4f(value.r, value.g, value.b, value.a));
    UpdateHashesOnPropertyChange(name);
}

void Material::SetColorIndexed(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    Techne::PropertySheet& sheet = BeginPropertyChange();
    if (auto* saved = FindSaved(m_SavedProperties.m_Colors, name))
        saved->GetPtr()[component] = value;
    // Alpha is never converted.
    const bool convert = component < 3 && InLinearSpace(sheet, name);
    sheet.SetVectorIndexed(name, component, convert ? GammaToLinearSpace(value) : value);
    UpdateHashesOnPropertyChange(name);
}

ColorRGBAf Material::GetColor(FastPropertyName name)
{
    const Techne::PropertySheet& sheet = EnsurePropertiesForWrite();
    Techne::PropertySheet::Vectors::const_iterator it = sheet.GetVectorMap().find(name);
    if (it == sheet.GetVectorMap().end())
        return ColorRGBAf(0, 0, 0, 0);
    const ColorRGBAf value(it->second.x, it->second.y, it->second.z, it->second.w);
    return InLinearSpace(sheet, name) ? LinearToGammaSpace(value) : value;
}

void Material::SetMatrix(FastPropertyName name, const Matrix4x4f& matrix)
{
    Techne::PropertySheet& sheet = BeginPropertyChange();
    sheet.SetMatrix(name, matrix);
    UpdateHashesOnPropertyChange(name);
}

Matrix4x4f Material::GetMatrix(FastPropertyName name)
{
    const Techne::PropertySheet& sheet = EnsurePropertiesForWrite();
    Techne::PropertySheet::Matrices::const_iterator it = sheet.GetMatrixMap().find(name);
    return it != sheet.GetMatrixMap().end() ? it->second : Matrix4x4f::identity;
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    if (auto* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
        saved->m_Texture = PPtr<Texture>(texture);
    Shader* shader = ResolveShader(m_Shader);
    if (shader != nullptr && shader->GetParsedShader() != nullptr)
    {
        BeginPropertyChange().SetTexture(name, texture);
    }
    UpdateHashesOnPropertyChange(name);
}

Texture* Material::GetTexture(FastPropertyName name) const
{
    OrlimPropertySheet::TexEnvMap::const_iterator saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved == m_SavedProperties.m_TexEnvs.end())
        return nullptr;
    return ResolveTexture(saved->second.m_Texture);
}

void Material::SetTextureOffset(FastPropertyName name, const Vector2f& offset)
{
    Techne::PropertySheet& sheet = BeginPropertyChange();
    if (auto* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
        saved->m_Offset = offset;
    sheet.SetTextureOffset(name, offset.x, offset.y);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureScale(FastPropertyName name, const Vector2f& scale)
{
    Techne::PropertySheet& sheet = BeginPropertyChange();
    if (auto* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
        saved->m_Scale = scale;
    sheet.SetTextureScale(name, scale.x, scale.y);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureScaleAndOffsetIndexed(FastPropertyName name, int index, float value)
{
    if (index < 0 || index > 3)
        return;
    Techne::PropertySheet& sheet = BeginPropertyChange();
    if (OrlimTexEnv* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
    {
        Vector2f& target = index < 2 ? saved->m_Scale : saved->m_Offset;
        (index % 2 == 0 ? target.x : target.y) = value;
    }
    sheet.SetTextureScaleAndOffsetIndexed(name, index, value);
    UpdateHashesOnPropertyChange(name);
}

Vector2f Material::GetTextureOffset(FastPropertyName name)
{
    const Techne::PropertySheet& sheet = EnsurePropertiesForWrite();
    if (const Techne::PropertySheet::TextureProperty* property = sheet.FindTextureProperty(name))
        if (property->texEnv != nullptr)
            return Vector2f(property->texEnv->GetPlacement()[2], property->texEnv->GetPlacement()[3]);
    OrlimPropertySheet::TexEnvMap::const_iterator saved = m_SavedProperties.m_TexEnvs.find(name);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Offset : Vector2f(0.0f, 0.0f);
}

Vector2f Material::GetTextureScale(FastPropertyName name)
{
    const Techne::PropertySheet& sheet = EnsurePropertiesForWrite();
    if (const Techne::PropertySheet::TextureProperty* property = sheet.FindTextureProperty(name))
        if (property->texEnv != nullptr)
            return Vector2f(property->texEnv->GetPlacement()[0], property->texEnv->GetPlacement()[1]);
    OrlimPropertySheet::TexEnvMap::const_iterator saved = m_SavedProperties.m_TexEnvs.find(name);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Scale : Vector2f(1.0f, 1.0f);
}

void Material::SetComputeBuffer(FastPropertyName name, ComputeBufferID buffer)
{
    Techne::PropertySheet& sheet = BeginPropertyChange();
    sheet.SetComputeBuffer(name, buffer);
}

bool Material::HasProperty(FastPropertyName name)
{
    return EnsurePropertiesForWrite().HasProperty(name);
}

// ---------------------------------------------------------------------------
// Keywords

void Material::StoreKeywordSet(const ShaderKeywordSet& keywords)
{
    m_ShaderKeywordSet = keywords;
    DidModifyShaderKeywordSet();
}

void Material::DidModifyShaderKeywordSet()
{
    keywords::KeywordSetToString(m_ShaderKeywordSet, m_ShaderKeywords);
    m_HashesDirty = true;
}

void Material::EnableKeyword(const std::string& name)
{
    const int index = keywords::Create(name.c_str());
    if (index < 0 || m_ShaderKeywordSet.IsEnabled(index))
        return;
    ShaderKeywordSet keywords = m_ShaderKeywordSet;
    keywords.Enable(index);
    StoreKeywordSet(keywords);
}

void Material::DisableKeyword(const std::string& name)
{
    const int index = keywords::Create(name.c_str());
    if (index < 0 || !m_ShaderKeywordSet.IsEnabled(index))
        return;
    ShaderKeywordSet keywords = m_ShaderKeywordSet;
    keywords.Disable(index);
    StoreKeywordSet(keywords);
}

bool Material::IsKeywordEnabled(const std::string& name)
{
    const int index = keywords::Create(name.c_str());
    return index >= 0 && m_ShaderKeywordSet.IsEnabled(index);
}

void Material::SetShaderKeywords(const ShaderKeywordSet& keywords)
{
    if (keywords != m_ShaderKeywordSet)
        StoreKeywordSet(keywords);
}

void Material::SetShaderKeywords(const std::string& text)
{
    ShaderKeywordSet keywords;
    keywords::StringToKeywordSet(text, keywords);
    SetShaderKeywords(keywords);
}

void Material::SetShaderKeywordNames(const std::vector<std::string>& names)
{
    std::string text;
    keywords::KeywordNamesToString(names, text);
    SetShaderKeywords(text);
}

std::vector<std::string> Material::GetShaderKeywordNames() const
{
    std::vector<std::string> names;
    keywords::KeywordSetToKeywordNames(m_ShaderKeywordSet, names);
    return names;
}

// ---------------------------------------------------------------------------
// Tags, queue

int Material::GetTag(int tag, bool activeSubShaderOnly) const
{
    OverrideTags::const_iterator it = m_OverrideTags.find(tag);
    if (it != m_OverrideTags.end() && it->second >= 0)
        return it->second;
    Shader* shader = ResolveShader(m_Shader);
    if (shader == nullptr || shader->GetParsedShader() == nullptr)
        return -1;
    return shader->GetParsedShader()->GetTag(tag, activeSubShaderOnly);
}

std::string Material::GetTag(const std::string& tag, bool activeSubShaderOnly, const std::string& defaultValue) const
{
    const int value = GetTag(shadertag::GetShaderTagID(tag.c_str()), activeSubShaderOnly);
    if (value < 0)
        return defaultValue;
    const char* name = shadertag::GetShaderTagName(value);
    return name != nullptr ? std::string(name) : defaultValue;
}

int Material::GetOverrideTag(int tag) const
{
    OverrideTags::const_iterator it = m_OverrideTags.find(tag);
    return it != m_OverrideTags.end() ? it->second : -1;
}

void Material::SetOverrideTag(const std::string& tag, const std::string& value)
{
    const int key = shadertag::GetShaderTagID(tag.c_str());
    if (value.empty())
        m_OverrideTags.erase(key);
    else
        m_OverrideTags[key] = shadertag::GetShaderTagID(value.c_str());
}

int Material::GetActualRenderQueue() const
{
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    const Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    return parsed != nullptr ? parsed->GetRenderQueue(parsed->m_ActiveSubShader) : 2000;
}

int Material::GetPassCount() const
{
    Shader* shader = GetShader();
    const Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || parsed->m_SubShaders.empty())
        return 0;
    return int(parsed->m_SubShaders[parsed->m_ActiveSubShader]->m_Passes.size());
}

int Material::GetActiveSubShaderIndex() const
{
    Shader* shader = GetShader();
    return shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
}
