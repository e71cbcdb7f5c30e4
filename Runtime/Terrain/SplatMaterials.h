#pragma once

// The materials one terrain draws its texture layers with: a first-pass material for
// layers 0-3, one add-pass material per further group of four, and the base-map
// material for distant terrain. They follow the terrain data's layers, a template
// material and the legacy specular settings, and are hidden run-time objects.

#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/dynamic_array.h"

class Shader;
class TerrainData;
namespace Orlim { class Material; }

class SplatMaterials
{
public:
    enum { kMaxSplatMaterials = 8 };

    // shaderNames: first-pass, add-pass and base-map shader names, compared by pointer.
    SplatMaterials(PPtr<TerrainData> terrainData, PPtr<Orlim::Material> templateMaterial, const char* const* shaderNames,
                   const ColorRGBA32& legacySpecular, float legacyShininess);
    ~SplatMaterials();

    void LoadSplatShaders();
    uint32_t UpdateMaterials();
    void SetTerrainData(PPtr<TerrainData> terrainData);
    void SetTemplateMaterial(PPtr<Orlim::Material> templateMaterial, const char* const* shaderNames);
    void SetSpecular(const ColorRGBA32& color, float shininess);
    void DestroyMaterials();

    void GetMaterials(dynamic_array<Orlim::Material*>& materials) const;
    Orlim::Material* GetSplatBaseMaterial() const { return m_BaseMapMaterial; }
    bool HasSpecular() const;
    bool HasMetallic() const;
    bool HasSmoothness() const;

    Shader* GetFirstPassShader() const { return m_FirstPassShader; }
    Shader* GetAddPassShader() const { return m_AddPassShader; }
    Shader* GetBaseMapShader() const { return m_BaseMapShader; }

private:
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    bool AnyMaterialHas(const char* property) const;
    void UpdateSplatMaterials(Orlim::Material* templateMaterial, bool noTemplate);
    void UpdateBaseMapMaterials(Orlim::Material* templateMaterial, bool noTemplate);
    void SetupSplatMaterial(int group, Orlim::Material& material);
    void SetLegacySpecular(Orlim::Material& material);

    PPtr<TerrainData> m_TerrainData;
    PPtr<Orlim::Material> m_TemplateMaterial;
    uint32_t m_TemplateMaterialCRC = 0xFFFFFFFFu;
    const char* const* m_ShaderNames;
    ColorRGBA32 m_LegacySpecular;
    float m_LegacyShininess;
    Shader* m_BaseMapShader = nullptr;
    Shader* m_FirstPassShader = nullptr;
    Shader* m_AddPassShader = nullptr;
    Orlim::Material* m_PassMaterials[kMaxSplatMaterials] = {};
    Orlim::Material* m_BaseMapMaterial = nullptr;
};
