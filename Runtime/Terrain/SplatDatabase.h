#pragma once

// The texture layers of one terrain: the layer prototypes, the alphamaps that weight
// them (four layers to one RGBA texture), and the two textures blended from them for
// distant terrain, the base map and the specular/metallic map. Those two may be
// computed on the loading thread; they get instance IDs and reach the device only on
// the main thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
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
    enum { kMinResolution = 16, kMaxResolution = 2048 };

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

    // Lifecycle
    void AwakeFromLoadThreaded();
    void AwakeFromLoad();
    bool DidCreateOnLoadingThread() const;
    void MainThreadCleanup();
    void CheckConsistency();

    // Layers and alphamaps
    void SetSplatPrototypes(const dynamic_array<SplatPrototype>& splats);
    void SetAlphamapResolution(int resolution);
    void SetBaseMapResolution(int resolution);
    // Null for a null entry or an index past the list.
    Texture2D* GetAlphaTexture(int index) const;
    int GetAlphaTextureCount() const { return int(m_AlphaTextures.size()); }
    int GetDepth() const { return int(m_Splats.size()); }
    // height × width × layers floats, layer fastest.
    void GetAlphamaps(int x, int y, int width, int height, float* output) const;
    void SetAlphamaps(int x, int y, int width, int height, const float* values);
    // Every weight of every texel, res × res × layers bytes.
    void GetAlphamaps(dynamic_array<uint8_t>& weights, bool mainThread);
    Texture2D* AllocateAlphamap(const ColorRGBAf& fill);

    // Base map
    void RecalculateBasemap(bool threaded);
    void RecalculateBasemapIfDirty();
    void UploadBasemap();
    Texture2D* GetBasemap();
    Texture2D* GetSpecularMetallicMap() const;
    void SetBaseMapDirty(bool dirty) { m_BaseMapDirty = dirty; }
    bool IsBaseMapDirty() const { return m_BaseMapDirty; }
    void SetMaterialRequiresMetallic(bool value);
    void SetMaterialRequiresSmoothness(bool value);
    bool CheckResourcesAvailable() const;
    bool CheckAlphamaps(bool mainThread) const;

private:
    friend class TerrainData;

    int ContextID() const;
    void ClearAlphaMap(Texture2D& texture, const ColorRGBAf& color);
    static bool PrepareDerivedTexture(Texture2D*& texture, int side);
    bool BlendSpecularMetallicMap(const dynamic_array<uint8_t>& weights);

    dynamic_array<SplatPrototype> m_Splats{ kMemTerrain };
    dynamic_array<PPtr<Texture2D> > m_AlphaTextures{ kMemTerrain };
    int m_AlphamapResolution = 512;
    int m_BaseMapResolution = 512;
    // The colour space the base map was last computed for; -1 before the first.
    int m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;
    bool m_BaseMapDirty = true;
    Texture2D* m_BaseMap = nullptr;
    Texture2D* m_SpecularMetallicMap = nullptr;
    TerrainData* m_TerrainData;
};
