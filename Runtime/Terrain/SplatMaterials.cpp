/*
 * Builds and refreshes the materials a terrain is drawn with: one pass material for each alphamap
 * texture, which weights four layers, and one base map material for the blended textures. Shaders
 * are looked up first, because materials are created from them, and UpdateMaterials then creates,
 * fills or destroys materials to match the terrain data. Setters that change the terrain, template
 * or legacy specular values end in UpdateMaterials. A checksum of the template material decides
 * whether its properties are copied again, while textures and layer values are written on each
 * update.
 */
#include "Runtime/Terrain/SplatMaterials.h"

#include <cmath>
#include <cstdio>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/OrlimPropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // The k-th of the group's four names of one property ("_Splat0" .. "_Splat3").
    Techne::FastPropertyName LayerProperty(const char* prefix, int k)
    {
        // The longest name built here, "_Smoothness3", takes 12 characters plus the terminator;
        // snprintf would cut a longer one off at 31.
        char name[32];
        snprintf(name, sizeof(name), "%s%d", prefix, k);
        return Techne::FastPropertyName(name);
    }

    // Returns null for a null name or while there is no script mapper, so callers can chain
    // fallbacks on a null result.
    Shader* FindShaderNamed(const char* name)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        return mapper != nullptr && name != nullptr ? mapper->FindShader(name) : nullptr;
    }

    // Shaders differ in which properties they declare, so the write is skipped for one the
    // material lacks. A null texture clears the slot.
    void SetTextureIfPresent(Orlim::Material& material, const Techne::FastPropertyName& name, Texture* texture)
    {
        if (material.HasProperty(name))
            material.SetTexture(name, texture);
    }

    // The keyword is created on the first call and its number kept for later ones. Callers treat a
    // negative number as no keyword.
    int NormalMapKeyword()
    {
        static int s_Keyword = keywords::Create("_TERRAIN_NORMAL_MAP");
        return s_Keyword;
    }
}

// Keeps the shaderNames pointer, not a copy, so the array must outlive this object or its
// replacement through SetTemplateMaterial. When not null it holds three entries: first pass, add
// pass, base map.
SplatMaterials::SplatMaterials(PPtr<TerrainData> terrainData, PPtr<Orlim::Material> templateMaterial, const char* const* shaderNames,
                               const ColorRGBA32& legacySpecular, float legacyShininess)
    : m_TerrainData(terrainData)
    , m_TemplateMaterial(templateMaterial)
    , m_ShaderNames(shaderNames)
    , m_LegacySpecular(legacySpecular)
    , m_LegacyShininess(legacyShininess)
{
    // Must come before UpdateMaterials, which skips creating a material whose shader is null.
    LoadSplatShaders();
    UpdateMaterials();
}

// Shaders are only referenced, so their pointers are just dropped; the materials were created here
// and are destroyed.
SplatMaterials::~SplatMaterials()
{
    m_BaseMapShader = m_FirstPassShader = m_AddPassShader = nullptr;
    m_TerrainData = PPtr<TerrainData>();
    m_TemplateMaterial = PPtr<Orlim::Material>();
    DestroyMaterials();
}

void SplatMaterials::DestroyMaterials()
{
    for (Orlim::Material*& material : m_PassMaterials)
    {
        DestroySingleObject(material);
        material = nullptr;
    }
    DestroySingleObject(m_BaseMapMaterial);
    m_BaseMapMaterial = nullptr;
    // Forgets which template state was applied, so the next UpdateMaterials sees a changed
    // template and copies it into the recreated materials.
    m_TemplateMaterialCRC = 0xFFFFFFFFu;
}

// Each shader is picked by falling through sources. The first pass comes from the template
// material, then from the name list; the other two come from the first pass shader's dependencies,
// then from the list. A custom template shader can thus bring its own add pass and base map
// shaders.
void SplatMaterials::LoadSplatShaders()
{
    m_BaseMapShader = m_FirstPassShader = m_AddPassShader = nullptr;
    Orlim::Material* templateMaterial = m_TemplateMaterial;
    if (templateMaterial != nullptr)
        m_FirstPassShader = templateMaterial->GetShader();
    if (m_FirstPassShader == nullptr && m_ShaderNames != nullptr)
        m_FirstPassShader = FindShaderNamed(m_ShaderNames[0]);
    if (m_FirstPassShader != nullptr)
    {
        m_AddPassShader = m_FirstPassShader->GetDependency("AddPassShader");
        m_BaseMapShader = m_FirstPassShader->GetDependency("BaseMapShader");
    }
    if (m_AddPassShader == nullptr && m_ShaderNames != nullptr)
        m_AddPassShader = FindShaderNamed(m_ShaderNames[1]);
    if (m_BaseMapShader == nullptr && m_ShaderNames != nullptr)
        m_BaseMapShader = FindShaderNamed(m_ShaderNames[2]);

    // The last fallback is "Diffuse". One message covers up to three replaced shaders, and a
    // pointer stays null if "Diffuse" is not found either, which is why material creation checks
    // for null.
    bool replaced = false;
    for (Shader** shader : { &m_BaseMapShader, &m_FirstPassShader, &m_AddPassShader })
    {
        if (*shader != nullptr)
            continue;
        *shader = FindShaderNamed("Diffuse");
        replaced = true;
    }
    if (replaced)
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
}

uint32_t SplatMaterials::UpdateMaterials()
{
    Orlim::Material* templateMaterial = m_TemplateMaterial;
    const uint32_t crc = templateMaterial != nullptr ? templateMaterial->ComputeCRC() : 0;
    // Null both when there is no template and when its checksum is unchanged. The update methods
    // need to tell these apart, since the legacy specular values apply only without a template, so
    // that case is passed as a separate flag.
    Orlim::Material* changed = templateMaterial != nullptr && crc != m_TemplateMaterialCRC ? templateMaterial : nullptr;
    // Pass materials go first: the base map material and the two flags below are decided by asking
    // which properties the pass materials have.
    UpdateSplatMaterials(changed, templateMaterial == nullptr);
    UpdateBaseMapMaterials(changed, templateMaterial == nullptr);
    if (TerrainData* data = ResolveTerrainReference<TerrainData>(m_TerrainData.GetInstanceID()))
    {
        data->GetSplatDatabase().SetMaterialRequiresSmoothness(AnyMaterialHas("_Smoothness0"));
        data->GetSplatDatabase().SetMaterialRequiresMetallic(AnyMaterialHas("_Metallic0"));
    }
    m_TemplateMaterialCRC = crc;
    return crc;
}

void SplatMaterials::SetTerrainData(PPtr<TerrainData> terrainData)
{
    if (terrainData == m_TerrainData)
        return;
    m_TerrainData = terrainData;
    UpdateMaterials();
}

void SplatMaterials::SetTemplateMaterial(PPtr<Orlim::Material> templateMaterial, const char* const* shaderNames)
{
    if (templateMaterial == m_TemplateMaterial && shaderNames == m_ShaderNames)
        return;
    m_TemplateMaterial = templateMaterial;
    m_ShaderNames = shaderNames;
    // Existing materials were created from the old shaders, so they are destroyed before new
    // shaders are loaded; UpdateMaterials then creates them afresh.
    DestroyMaterials();
    LoadSplatShaders();
    UpdateMaterials();
}

void SplatMaterials::SetSpecular(const ColorRGBA32& color, float shininess)
{
    // A NaN shininess is never equal: it always updates.
    if (color.r == m_LegacySpecular.r && color.g == m_LegacySpecular.g && color.b == m_LegacySpecular.b && color.a == m_LegacySpecular.a &&
        shininess == m_LegacyShininess)
        return;
    m_LegacySpecular = color;
    m_LegacyShininess = shininess;
    UpdateMaterials();
}

// Appends to the caller's array without clearing it, and stops at the first empty slot. The
// pointers stay owned by this object and are valid only until an update or DestroyMaterials
// removes them.
void SplatMaterials::GetMaterials(dynamic_array<Orlim::Material*>& materials) const
{
    for (Orlim::Material* material : m_PassMaterials)
    {
        if (material == nullptr)
            break;
        materials.push_back(material);
    }
}

bool SplatMaterials::AnyMaterialHas(const char* property) const
{
    const Techne::FastPropertyName name(property);
    for (Orlim::Material* material : m_PassMaterials)
        if (material != nullptr && material->HasProperty(name))
            return true;
    return false;
}

bool SplatMaterials::HasSpecular() const { return AnyMaterialHas("_Specular0"); }
bool SplatMaterials::HasMetallic() const { return AnyMaterialHas("_Metallic0"); }
bool SplatMaterials::HasSmoothness() const { return AnyMaterialHas("_Smoothness0"); }

void SplatMaterials::SetLegacySpecular(Orlim::Material& material)
{
    static const Techne::FastPropertyName kSpecColor("_SpecColor"), kShininess("_Shininess");
    // Bytes become fractions of one: 128 gives 128 / 255, about 0.502.
    if (material.HasProperty(kSpecColor))
        material.SetColor(kSpecColor, ColorRGBAf(m_LegacySpecular.r / 255.0f, m_LegacySpecular.g / 255.0f, m_LegacySpecular.b / 255.0f,
                                                 m_LegacySpecular.a / 255.0f));
    if (material.HasProperty(kShininess))
        material.SetFloat(kShininess, m_LegacyShininess);
}

void SplatMaterials::UpdateSplatMaterials(Orlim::Material* templateMaterial, bool noTemplate)
{
    TerrainData* data = ResolveTerrainReference<TerrainData>(m_TerrainData.GetInstanceID());
    // At least one pass remains even with no alphamap or no terrain data, so there is still a
    // first pass material.
    const int count = data != nullptr ? std::max(1, data->GetSplatDatabase().GetAlphaTextureCount()) : 1;
    for (int i = 0; i < kMaxSplatMaterials; ++i)
    {
        Orlim::Material*& material = m_PassMaterials[i];
        // The loop runs over all slots, not just count, so that passes left over from a larger
        // alphamap count are destroyed. With a count of 2, slots 0 and 1 are kept and the rest
        // emptied.
        if (i >= count)
        {
            DestroySingleObject(material);
            material = nullptr;
            continue;
        }
        if (material == nullptr)
        {
            Shader* shader = i == 0 ? m_FirstPassShader : m_AddPassShader;
            if (shader == nullptr)
                continue;
            material = Orlim::Material::CreateMaterial(*shader, kTerrainRuntimeHideFlags);
            // Each group draws after the one before it.
            material->SetCustomRenderQueue(material->GetActualRenderQueue() + i);
        }
        if (templateMaterial != nullptr)
        {
            material->CopyPropertiesFromMaterial(*templateMaterial);
            material->SetShaderKeywords(templateMaterial->GetShaderKeywords());
        }
        SetupSplatMaterial(i, *material);
        if (noTemplate)
            SetLegacySpecular(*material);
    }
}

// Binds alphamap number group and its four layers to one pass material. Runs after any template
// copy, so the terrain's own textures and values win over the template's.
void SplatMaterials::SetupSplatMaterial(int group, Orlim::Material& material)
{
    static const Techne::FastPropertyName kMainTex("_MainTex"), kControl("_Control");
    TerrainData* data = ResolveTerrainReference<TerrainData>(m_TerrainData.GetInstanceID());
    if (data == nullptr)
    {
        // Without terrain data the texture slots are cleared, so the material does not go on
        // referring to a former terrain's textures.
        SetTextureIfPresent(material, kMainTex, nullptr);
        SetTextureIfPresent(material, kControl, nullptr);
        for (int k = 0; k < 4; ++k)
        {
            SetTextureIfPresent(material, LayerProperty("_Splat", k), nullptr);
            SetTextureIfPresent(material, LayerProperty("_Normal", k), nullptr);
        }
        return;
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    if (material.HasProperty(kMainTex))
        material.SetTexture(kMainTex, splats.GetBasemap());
    // Only a shader tagged for four layers per pass gets the control map and layer properties;
    // others keep just the base map set above.
    if (material.GetTag("SplatCount", false, "") != "4")
        return;

    const Vector3f size = data->GetHeightmap().GetSize();
    // The group can be past the alphamap list when the list is empty, because one pass is always
    // kept; the control map is then null.
    if (material.HasProperty(kControl))
        material.SetTexture(kControl, group < splats.GetAlphaTextureCount() ? splats.GetAlphaTexture(group) : nullptr);
    ShaderKeywordSet keywordSet = material.GetShaderKeywordSet();
    const int normalKeyword = NormalMapKeyword();
    // Starts from off, since the keyword may remain from an earlier update or come with the
    // template. A single layer with a normal map turns it on for the whole group.
    if (normalKeyword >= 0)
        keywordSet.Disable(normalKeyword);

    const dynamic_array<SplatPrototype>& layers = splats.GetSplatPrototypes();
    for (int k = 0; k < 4; ++k)
    {
        // Group 1 with k = 2 is layer 6. In a terrain of six layers that is past the end, so the
        // slot is blanked below.
        const int layer = 4 * group + k;
        const Techne::FastPropertyName splat = LayerProperty("_Splat", k), normal = LayerProperty("_Normal", k);
        const Techne::FastPropertyName specular = LayerProperty("_Specular", k), metallic = LayerProperty("_Metallic", k);
        const Techne::FastPropertyName smoothness = LayerProperty("_Smoothness", k);
        if (layer < int(layers.size()))
        {
            const SplatPrototype& prototype = layers[layer];
            Texture2D* texture = ResolveTerrainReference<Texture2D>(prototype.texture.GetInstanceID());
            Texture2D* normalMap = ResolveTerrainReference<Texture2D>(prototype.normalMap.GetInstanceID());
            if (material.HasProperty(splat))
            {
                // Scale is the number of tiles across the terrain, and the offset is turned into
                // tiles too. For a size of 600, a tile of 15 and an offset of 30, scale is 40 and
                // the offset 30 / 600 * 40 = 2 tiles. The tile's y runs along the terrain's z.
                const Vector2f scale(size.x / prototype.tileSize.x, size.z / prototype.tileSize.y);
                material.SetTexture(splat, texture);
                material.SetTextureScale(splat, scale);
                material.SetTextureOffset(splat, Vector2f(prototype.tileOffset.x / size.x * scale.x, prototype.tileOffset.y / size.z * scale.y));
            }
            if (material.HasProperty(normal))
                material.SetTexture(normal, normalMap);
            if (material.HasProperty(normal) && normalMap != nullptr && normalKeyword >= 0)
                keywordSet.Enable(normalKeyword);
            const Vector4f& value = prototype.specularMetallic;
            if (material.HasProperty(specular))
                material.SetColor(specular, ColorRGBAf(value.x, value.y, value.z, 0));
            if (material.HasProperty(metallic))
                material.SetFloat(metallic, value.w);
            // A texture with alpha carries its own smoothness. One whose pixels left the CPU
            // counts as ARGB32, as the base map judges it.
            const bool alphaSmoothness = texture != nullptr && HasAlphaTextureFormat(texture->GetTextureFormat());
            if (material.HasProperty(smoothness))
                material.SetFloat(smoothness, alphaSmoothness ? 1.0f : prototype.smoothness);
        }
        else
        {
            // The last group may be partly filled; its spare slots are cleared so that a removed
            // layer's textures and colours do not linger.
            SetTextureIfPresent(material, splat, nullptr);
            SetTextureIfPresent(material, normal, nullptr);
            if (material.HasProperty(specular))
                material.SetColor(specular, ColorRGBAf(0, 0, 0, 0));
            if (material.HasProperty(metallic))
                material.SetFloat(metallic, 0);
        }
    }
    // The set edited above is a local copy, so the keyword change takes effect only once written
    // back.
    material.SetShaderKeywords(keywordSet);
}

void SplatMaterials::UpdateBaseMapMaterials(Orlim::Material* templateMaterial, bool noTemplate)
{
    TerrainData* data = ResolveTerrainReference<TerrainData>(m_TerrainData.GetInstanceID());
    if (m_BaseMapShader == nullptr || data == nullptr)
    {
        // With no shader or no terrain data there is nothing to show, so the material is dropped;
        // a later update creates it again.
        DestroySingleObject(m_BaseMapMaterial);
        m_BaseMapMaterial = nullptr;
        return;
    }
    if (m_BaseMapMaterial == nullptr)
        m_BaseMapMaterial = Orlim::Material::CreateMaterial(*m_BaseMapShader, kTerrainRuntimeHideFlags);
    static const Techne::FastPropertyName kMainTex("_MainTex");
    // The same derived texture is bound under a different name depending on whether the passes use
    // metallic or specular values, so the pass materials must already be up to date.
    const Techne::FastPropertyName map(AnyMaterialHas("_Metallic0") ? "_MetallicTex" : "_SpecularTex");
    if (templateMaterial != nullptr)
    {
        m_BaseMapMaterial->CopyPropertiesFromMaterial(*templateMaterial);
        // The template's properties need not include these two textures, so missing entries are
        // added before SetTexture below; entries already there are kept.
        OrlimPropertySheet::TexEnvMap& textures = m_BaseMapMaterial->GetWritableSavedProperties().m_TexEnvs;
        for (const Techne::FastPropertyName& name : { kMainTex, map })
            if (textures.find(name) == textures.end())
                textures[name] = OrlimTexEnv();
        m_BaseMapMaterial->SetShaderKeywords(templateMaterial->GetShaderKeywords());
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    m_BaseMapMaterial->SetTexture(kMainTex, splats.GetBasemap());
    m_BaseMapMaterial->SetTexture(map, splats.GetSpecularMetallicMap());
    if (noTemplate)
        SetLegacySpecular(*m_BaseMapMaterial);
}
