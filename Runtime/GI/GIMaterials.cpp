/*
 * Answers what GI asks about materials and scene objects, keeping no state between calls. Content
 * hashes share one path: the caller supplies a filter, the properties that pass it are hashed one
 * by one, and flags and keywords are chained on last. The search for the Meta pass serves both as
 * a lookup and as the source of the filter for the narrower hash. Object lookups compare class IDs
 * before they cast, so a missing or unsuitable object comes back as null.
 */
#include "Runtime/GI/GIMaterials.h"

#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GI/GIHashing.h"
#include "Runtime/Graphics/LightProbeGroup.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/OrlimPropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"

namespace
{
    const int kLightModeMeta = 11;
    const int kMeshRendererClassID = 23;
    const int kLightClassID = 108;
    const int kLightProbeGroupClassID = 220;
    const int kTerrainClassID = 218;

    // A null material reads as flags 0, so the emission tests answer false for it without a check
    // of their own.
    int Flags(const Orlim::Material* material)
    {
        return material != nullptr ? int(material->GetGlobalIlluminationFlags()) : 0;
    }

    // Chains the characters of the name rather than its index; a name without text leaves the hash
    // as it was.
    void HashName(Hash128& hash, Techne::FastPropertyName name)
    {
        const char* text = name.GetName();
        if (text != nullptr)
            HashChain(hash, text, strlen(text));
    }

    // One entry per property that passes the filter, sorted so that the order in which
    // properties were added cannot change the hash.
    template<class Filter>
    Hash128 HashProperties(const Orlim::Material& material, Filter wanted)
    {
        const OrlimPropertySheet& sheet = material.GetSavedProperties();
        dynamic_array<Hash128> entries(kMemTempAlloc);
        // Name, then the value's bytes; a texture's reference stays out, its tiling counts.
        const auto add = [&](Techne::FastPropertyName name, const void* first, size_t firstSize, const void* second, size_t secondSize) {
            // The filter runs before any hashing, so an unwanted property adds no entry and an
            // edit to it cannot move the result.
            if (!wanted(name))
                return;
            Hash128 entry;
            HashName(entry, name);
            HashChain(entry, first, firstSize);
            if (second != nullptr)
                HashChain(entry, second, secondSize);
            entries.push_back(entry);
        };
        for (const auto& texture : sheet.m_TexEnvs)
            add(texture.first, &texture.second.m_Scale, sizeof(Vector2f), &texture.second.m_Offset, sizeof(Vector2f));
        for (const auto& value : sheet.m_Floats)
            add(value.first, &value.second, sizeof(float), nullptr, 0);
        for (const auto& colour : sheet.m_Colors)
            add(colour.first, &colour.second, sizeof(ColorRGBAf), nullptr, 0);
        std::sort(entries.begin(), entries.end(), &SortByHash);
        Hash128 hash;
        HashChain(hash, entries.data(), entries.size() * sizeof(Hash128));
        // Flags and keywords bypass the filter: they count in both kinds of hash, even if no
        // property was wanted.
        const int32_t flags = Flags(&material);
        HashChainValue(hash, flags);
        const std::string& keywords = material.GetShaderKeywords();
        HashChain(hash, keywords.data(), keywords.size());
        return hash;
    }

    // The class ID must match exactly, so an object of a derived class with its own ID yields
    // null. That match is what justifies the unchecked static_cast; T has to be the type that
    // belongs to classID, or one of its bases.
    template<class T>
    T* ObjectOfClass(int instanceID, int classID)
    {
        Object* object = Object::IDToPointer(instanceID);
        return object != nullptr && object->GetClassID() == classID ? static_cast<T*>(object) : nullptr;
    }
}

namespace gi
{
    // The black bit overrides the realtime bit: flags 1 give true, flags 5 (1 + 4) give false.
    bool HasRealtimeEmissive(const Orlim::Material* material)
    {
        const int flags = Flags(material);
        return (flags & kGIEmissiveIsBlack) == 0 && (flags & kGIRealtimeEmissive) != 0;
    }

    bool HasBakedEmissive(const Orlim::Material* material)
    {
        const int flags = Flags(material);
        return (flags & kGIEmissiveIsBlack) == 0 && (flags & kGIBakedEmissive) != 0;
    }

    // Each mask tests the wanted bit and the black bit at once: 6 is baked plus black, 5 is
    // realtime plus black. Flags 2 pass either way, flags 1 pass only with includeRealtime, and
    // flags 6 or 7 never pass.
    bool HasBakedEmissive(const Orlim::Material* material, bool includeRealtime)
    {
        const int flags = Flags(material);
        return (flags & 6) == 2 || (includeRealtime && (flags & 5) == 1);
    }

    // Appends without clearing the array and returns only what this call added. Empty slots are
    // skipped, so three slots with the middle one empty give 2, and the results no longer line up
    // with slot numbers. A material used in two slots is appended twice.
    int GetMaterials(const Renderer* renderer, dynamic_array<Orlim::Material*>& materials)
    {
        if (renderer == nullptr)
            return 0;
        int appended = 0;
        for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
            if (Orlim::Material* material = renderer->GetMaterial(slot))
            {
                materials.push_back(material);
                ++appended;
            }
        return appended;
    }

    int GetMaterials(Object* terrain, dynamic_array<Orlim::Material*>& materials)
    {
        ITerrainManager* terrains = GetITerrainManager();
        // The manager is tested first, then the class of the object, so the manager is asked for a
        // material only when it exists and the object really is a terrain.
        Orlim::Material* material = terrains != nullptr && GetTerrainFromObject(terrain) != nullptr ? terrains->TryGetTerrainSplatBaseMaterial(terrain) : nullptr;
        if (material == nullptr)
            return 0;
        materials.push_back(material);
        return 1;
    }

    Hash128 ComputeAllPropsHash(const Orlim::Material* material)
    {
        if (material == nullptr)
            return Hash128();
        return HashProperties(*material, [](Techne::FastPropertyName) { return true; });
    }

    // Narrows the hash to the property names the Meta pass lists, so editing a property that pass
    // does not use leaves the result unchanged. A null material has no pass either, which makes
    // the dereference below valid.
    Hash128 ComputeMetaPassHash(const Orlim::Material* material)
    {
        const Techne::Pass* pass = GetMetaShaderPass(material, nullptr);
        if (pass == nullptr)
            return Hash128();
        const auto& used = pass->m_PropertyNames.names;
        return HashProperties(*material, [&used](Techne::FastPropertyName name) { return used.find(name.index) != used.end(); });
    }
}

// Starts from the defaults, so reusing an instance leaves nothing of the previous property behind:
// a material without the property gives a null texture, scale 1 and offset 0.
void TextureST::Init(Orlim::Material& material, Techne::FastPropertyName name)
{
    *this = TextureST();
    if (!material.HasProperty(name))
        return;
    Texture* found = material.GetTexture(name);
    // Any other kind of texture is dropped to null, yet its scale and offset are still read below.
    texture = found != nullptr && found->Is<Texture2D>() ? static_cast<Texture2D*>(found) : nullptr;
    const OrlimPropertySheet::TexEnvMap& textures = material.GetSavedProperties().m_TexEnvs;
    OrlimPropertySheet::TexEnvMap::const_iterator entry = textures.find(name);
    if (entry != textures.end())
    {
        scale = entry->second.m_Scale;
        offset = entry->second.m_Offset;
    }
}

// Covers the tiling only: two values with different textures but equal scale and offset hash
// alike.
Hash128 ComputeHash(const TextureST& texture)
{
    Hash128 hash;
    HashChainValue(hash, texture.scale);
    HashChainValue(hash, texture.offset);
    return hash;
}

Techne::Pass* GetMetaShaderPass(const Orlim::Material* material, int* passIndex)
{
    // Set before the first early return, so that every failure path reports -1.
    if (passIndex != nullptr)
        *passIndex = -1;
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr)
        return nullptr;
    const int active = shader->GetActiveSubShaderIndex();
    // The active index is checked against the parsed list before use; a negative one means there
    // is no sub-shader to search.
    if (active < 0 || active >= int(parsed->m_SubShaders.size()))
        return nullptr;
    const Techne::SubShader& subShader = *parsed->m_SubShaders[size_t(active)];
    // Walking backwards makes the last match win: with Meta passes at 1 and 3, index 3 is
    // returned.
    for (int i = int(subShader.m_Passes.size()) - 1; i >= 0; --i)
    {
        Techne::Pass* pass = subShader.m_Passes[size_t(i)];
        if (pass != nullptr && pass->m_State.m_LightMode == kLightModeMeta)
        {
            if (passIndex != nullptr)
                *passIndex = i;
            return pass;
        }
    }
    return nullptr;
}

int GetMetaShaderPassIndex(const Orlim::Material* material)
{
    int index = -1;
    GetMetaShaderPass(material, &index);
    return index;
}

Object* GetObjectFromInstanceId(int instanceID)
{
    return Object::IDToPointer(instanceID);
}

// Accepts the mesh renderer class alone; other kinds of renderer give null.
Renderer* GetRendererFromInstanceId(int instanceID)
{
    return ObjectOfClass<Renderer>(instanceID, kMeshRendererClassID);
}

Object* GetTerrainFromInstanceId(int instanceID)
{
    return ObjectOfClass<Object>(instanceID, kTerrainClassID);
}

Object* GetTerrainFromObject(Object* object)
{
    return object != nullptr && object->GetClassID() == kTerrainClassID ? object : nullptr;
}

Light* GetLightFromInstanceId(int instanceID)
{
    return ObjectOfClass<Light>(instanceID, kLightClassID);
}

LightProbeGroup* GetLightProbeGroupFromInstanceId(int instanceID)
{
    return ObjectOfClass<LightProbeGroup>(instanceID, kLightProbeGroupClassID);
}

Renderer* GetRendererFromObject(Object* object)
{
    return object != nullptr && object->GetClassID() == kMeshRendererClassID ? static_cast<Renderer*>(object) : nullptr;
}

Mesh* GetMeshFromObject(Object* object)
{
    Renderer* renderer = GetRendererFromObject(object);
    // The downcast holds because GetRendererFromObject lets only the mesh renderer's class ID
    // through.
    return renderer != nullptr ? static_cast<MeshRenderer*>(renderer)->GetMeshUsedForRendering() : nullptr;
}

// Averages each channel after bringing the byte into 0 to 1: a red of 255 mixed with 0.0 gives
// 0.5. Alpha is 1 whatever the inputs hold, and the mix colour is not clamped.
ColorRGBAf GenerateMixedColor(const ColorRGBA32& c, const ColorRGBAf& m)
{
    return ColorRGBAf((c.r / 255.0f + m.r) * 0.5f, (c.g / 255.0f + m.g) * 0.5f, (c.b / 255.0f + m.b) * 0.5f, 1.0f);
}

// Keeps the low 23 bits of each draw and divides by 2^23, which a float holds exactly, so channels
// run from 0 up to but not including 1. The three separate statements fix the order of the draws;
// as constructor arguments their order would be unspecified, and one seed could give different
// colours.
ColorRGBAf GenerateRandomColor(Rand& random)
{
    const float r = float(random.Get() & 0x7FFFFF) * (1.0f / 8388608.0f);
    const float g = float(random.Get() & 0x7FFFFF) * (1.0f / 8388608.0f);
    const float b = float(random.Get() & 0x7FFFFF) * (1.0f / 8388608.0f);
    return ColorRGBAf(r, g, b, 1.0f);
}

// Uses three draws like the plain version, then averages: a random 0.2 with a mix of 0.8 gives
// 0.5.
ColorRGBAf GenerateRandomColor(Rand& random, const ColorRGBAf& m)
{
    const ColorRGBAf c = GenerateRandomColor(random);
    return ColorRGBAf((c.r + m.r) * 0.5f, (c.g + m.g) * 0.5f, (c.b + m.b) * 0.5f, 1.0f);
}

// Hashes field by field instead of the whole struct, so padding after the bools stays out. A field
// added to the struct affects the hash only once it is chained here too.
Hash128 CompositorSettings::ComputeHash() const
{
    Hash128 hash;
    for (float s : m_Scale)
        HashChainValue(hash, s);
    HashChainValue(hash, m_Enabled);
    HashChainValue(hash, m_Pair);
    HashChainValue(hash, m_Index);
    HashChainValue(hash, m_Mode);
    HashChainValue(hash, m_Flag);
    return hash;
}

Hash128 LightProbeCompositorSettings::ComputeHash() const
{
    Hash128 hash;
    HashChainValue(hash, m_Values[0]);
    HashChainValue(hash, m_Values[1]);
    return hash;
}
