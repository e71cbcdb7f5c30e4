#pragma once

// The texture layers of one terrain as stored: the layer prototypes, the alphamaps
// that weight them (four layers to one RGBA texture) and the resolutions of the
// alphamaps and of the base map.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Texture2D;
class TerrainData;

struct SplatPrototype
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize{ 15.0f, 15.0f };
    Vector2f tileOffset{ 0.0f, 0.0f };
    // Specular colour in x, y, z; metallic in w.
    Vector4f specularMetallic{ 0.0f, 0.0f, 0.0f, 0.0f };
    float smoothness = 0.0f;

    static const char* GetTypeString() { return "SplatPrototype"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

class SplatDatabase
{
public:
    explicit SplatDatabase(TerrainData* owner) : m_TerrainData(owner) {}

    static const char* GetTypeString() { return "SplatDatabase"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    dynamic_array<SplatPrototype>& GetSplatPrototypes() { return m_Splats; }
    const dynamic_array<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    dynamic_array<PPtr<Texture2D> >& GetAlphaTextures() { return m_AlphaTextures; }
    const dynamic_array<PPtr<Texture2D> >& GetAlphaTextures() const { return m_AlphaTextures; }
    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }
    int GetColorSpace() const { return m_ColorSpace; }
    bool GetMaterialRequiresMetallic() const { return m_MaterialRequiresMetallic; }
    bool GetMaterialRequiresSmoothness() const { return m_MaterialRequiresSmoothness; }
    // Stores both values as given, as a new terrain data is set up.
    void Init(int alphamapResolution, int baseMapResolution)
    {
        m_AlphamapResolution = alphamapResolution;
        m_BaseMapResolution = baseMapResolution;
    }
    TerrainData* GetTerrainData() const { return m_TerrainData; }

private:
    friend class TerrainData;

    dynamic_array<SplatPrototype> m_Splats{ kMemTerrain };
    dynamic_array<PPtr<Texture2D> > m_AlphaTextures{ kMemTerrain };
    int m_AlphamapResolution = 512;
    int m_BaseMapResolution = 512;
    // The colour space the base map was last computed for; -1 before the first.
    int m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;
    TerrainData* m_TerrainData;
};
