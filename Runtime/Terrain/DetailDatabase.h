#pragma once

// The grass and detail objects of one terrain as stored: the prototypes, the square
// grid of patches with their 8-bit densities, the waving-grass settings and the
// textures the detail atlas is built from. Its record also carries the tree lists.

#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Texture2D;
class TerrainData;
class TreeDatabase;
namespace Orlim { class GameObject; }

enum DetailRenderMode
{
    kDetailBillboard = 0,
    kDetailVertexLit = 1,
    kDetailGrass = 2,
};

struct DetailPatch
{
    AABB bounds{ Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f) };
    dynamic_array<uint8_t> layerIndices{ kMemTerrain };
    dynamic_array<uint8_t> numberOfObjects{ kMemTerrain };
    bool dirty = false;

    static const char* GetTypeString() { return "DetailPatch"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct DetailPrototype
{
    PPtr<Orlim::GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    ColorRGBAf healthyColor{ 67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f };
    ColorRGBAf dryColor{ 205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f };
    float lightmapFactor = 1.0f;
    int renderMode = kDetailGrass;
    int usePrototypeMesh = 0;

    static const char* GetTypeString() { return "DetailPrototype"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

class DetailDatabase
{
public:
    DetailDatabase(TerrainData* owner, TreeDatabase* trees) : m_TerrainData(owner), m_TreeDatabase(trees) {}

    static const char* GetTypeString() { return "DetailDatabase"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    dynamic_array<DetailPatch>& GetPatches() { return m_Patches; }
    const dynamic_array<DetailPatch>& GetPatches() const { return m_Patches; }
    dynamic_array<DetailPrototype>& GetDetailPrototypes() { return m_DetailPrototypes; }
    const dynamic_array<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    int GetPatchCount() const { return m_PatchCount; }
    int GetPatchSamples() const { return m_PatchSamples; }
    const ColorRGBAf& GetWavingGrassTint() const { return m_WavingGrassTint; }
    float GetWavingGrassStrength() const { return m_WavingGrassStrength; }
    float GetWavingGrassAmount() const { return m_WavingGrassAmount; }
    float GetWavingGrassSpeed() const { return m_WavingGrassSpeed; }
    dynamic_array<PPtr<Texture2D> >& GetPreloadTextureAtlasData() { return m_PreloadTextureAtlasData; }
    TerrainData* GetTerrainData() const { return m_TerrainData; }

private:
    friend class TerrainData;

    dynamic_array<DetailPatch> m_Patches{ kMemTerrain };
    dynamic_array<DetailPrototype> m_DetailPrototypes{ kMemTerrain };
    int m_PatchCount = 0;
    int m_PatchSamples = 8;
    dynamic_array<Vector3f> m_RandomRotations{ kMemTerrain };
    ColorRGBAf m_WavingGrassTint{ 0.7f, 0.6f, 0.5f, 0.0f };
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    dynamic_array<PPtr<Texture2D> > m_PreloadTextureAtlasData{ kMemTerrain };
    TerrainData* m_TerrainData;
    TreeDatabase* m_TreeDatabase;
};
