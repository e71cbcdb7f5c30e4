#pragma once

// The grass and detail objects of one terrain: the prototypes, the square grid of
// patches with their 8-bit densities, the waving-grass settings and the texture atlas
// of the prototypes. Its record also carries the tree lists. Patch meshes are made
// from the densities whenever asked, the same objects every time: each density
// sample seeds the placement.

#include <algorithm>
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;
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

    // Render data, rebuilt from the prefab or texture by RefreshPrototypes.
    dynamic_array<Vector3f> vertices{ kMemTerrain };
    dynamic_array<Vector3f> normals{ kMemTerrain };
    dynamic_array<Vector2f> uvs{ kMemTerrain };
    dynamic_array<ColorRGBA32> colors{ kMemTerrain };
    dynamic_array<uint16_t> triangles{ kMemTerrain };

    static const char* GetTypeString() { return "DetailPrototype"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The xorshift-128 generator that places detail objects.
struct DetailRandom
{
    uint32_t x = 0, y = 0, z = 0, w = 0;

    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        return w = w ^ (w >> 19) ^ t ^ (t >> 8);
    }
    // 0..1, both ends included.
    float GetFloat() { return float(Get() & 0x7FFFFF) / 8388607.0f; }
};

class DetailDatabase
{
public:
    enum { kMaxPatchCount = 10000, kMinPatchSamples = 8, kMaxPatchSamples = 1000, kMaxPatchVertices = 50000 };

    DetailDatabase(TerrainData* owner, TreeDatabase* trees);
    ~DetailDatabase();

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
    void SetWavingGrassTint(const ColorRGBAf& tint) { m_WavingGrassTint = tint; }
    void SetWavingGrassStrength(float value) { m_WavingGrassStrength = value; }
    void SetWavingGrassAmount(float value) { m_WavingGrassAmount = value; }
    void SetWavingGrassSpeed(float value) { m_WavingGrassSpeed = value; }
    Texture2D* GetAtlasTexture() const { return m_AtlasTexture; }

    // Lifecycle
    void AwakeFromLoadThreaded();
    void AwakeFromLoad();
    bool DidThreadedLoadCreateTextureAtlas() const;
    void MainThreadCleanup();
    void ValidateDetails();

    // Prototypes
    void SetDetailPrototypes(const dynamic_array<DetailPrototype>& prototypes);
    void RemoveDetailPrototype(int index);
    void RefreshPrototypes();
    void UpdateDetailPrototypesIfDirty();
    void SetDetailPrototypesDirty() { m_IsPrototypesDirty = true; }
    bool IsPrototypesDirty() const { return m_IsPrototypesDirty; }
    void SetDirty() {}

    // Density grid, in detail samples over the whole terrain.
    void SetDetailResolution(int resolution, int resolutionPerPatch);
    // Stored counts may be anything: the product is kept within 0 .. the largest int.
    int GetResolution() const { return int(std::min<int64_t>(std::max<int64_t>(int64_t(m_PatchCount) * m_PatchSamples, 0), INT32_MAX)); }
    int GetSupportedLayers(int x, int y, int width, int height, int* output) const;
    void GetLayer(int x, int y, int width, int height, int prototype, int* output) const;
    void SetLayer(int x, int y, int width, int height, int prototype, const int* values);
    bool IsPatchEmpty(int patchX, int patchY) const;
    bool IsPatchDirty(int patchX, int patchY) const;
    void ResetDirtyDetails();
    int AddLayerIndex(int prototype, DetailPatch& patch);
    void RemoveLocalLayerIndex(int localLayer, DetailPatch& patch);

    // Patch meshes
    Mesh* BuildMesh(int patchX, int patchY, const Vector3f& size, int renderMode, float density);
    void ComputeVertexAndTriangleCount(const DetailPatch& patch, int renderMode, float density, int& vertexCount, int& indexCount) const;
    void GenerateMesh(Mesh& mesh, int patchX, int patchY, const Vector3f& size, int renderMode, float density, int vertexCount,
                      int indexCount);

private:
    friend class TerrainData;

    int ContextID() const;
    // Stored patches are taken as they are; these say whether they agree with the
    // stored counts before anything indexes them.
    bool PatchGridMatchesCount() const;
    bool PatchHoldsItsLayers(const DetailPatch& patch) const;
    void GenerateTextureAtlasThreaded();
    // The prototype a local layer names when it can be drawn in the render mode, else null.
    const DetailPrototype* DrawablePrototype(int prototypeIndex, int renderMode) const;
    template<class Visit> bool ForEachOverlappedPatch(int x, int y, int width, int height, Visit visit) const;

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
    dynamic_array<Rectf> m_PreloadTextureAtlasUVLayout{ kMemTerrain };
    Texture2D* m_AtlasTexture = nullptr;
    bool m_IsPrototypesDirty = true;
    DetailRandom m_Random;
    TerrainData* m_TerrainData;
    TreeDatabase* m_TreeDatabase;
};
