/*
 * Keeps a terrain's details as a square grid of patches and turns single patches into meshes. A
 * patch lists prototype indices and holds one block of density bytes for each, in the same order;
 * the layer methods reach these through one shared rectangle walk. RefreshPrototypes expands the
 * prototypes into vertex data and moves their UVs into a common atlas, which may have been packed
 * on the loading thread. BuildMesh counts vertices and indices, then GenerateMesh fills buffers of
 * that size, so both must choose the same layers. Random placement is seeded by cell, so unchanged
 * data gives the same mesh again.
 */
#include "Runtime/Terrain/DetailDatabase.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Terrain/LoadingThreadTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureAtlas.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/PerlinNoise.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Terrain/TreeDatabase.h"

template<class TransferFunction>
void DetailPatch::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(bounds, "bounds");
    // This array and numberOfObjects hold bytes, so each is followed by Align before anything else
    // is transferred.
    transfer.Transfer(layerIndices, "layerIndices");
    transfer.Align();
    transfer.Transfer(numberOfObjects, "numberOfObjects");
    transfer.Align();
}

template<class TransferFunction>
void DetailPrototype::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(prototypeTexture, "prototypeTexture");
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    transfer.Transfer(healthyColor, "healthyColor");
    transfer.Transfer(dryColor, "dryColor");
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
    // Records of version 1 knew no flag: a prototype that names a live prefab uses its mesh.
    if (transfer.IsOldVersion(1))
        usePrototypeMesh = prototype.GetInstanceID() != 0 && !prototype.IsNull() ? 1 : 0;
}

// The tree instances and prototypes are stored in this record although they live in the
// TreeDatabase, so m_TreeDatabase must be set. The patches come before m_PatchSamples, so their
// block sizes cannot be checked while they are read; PatchHoldsItsLayers does that later, where
// patches are used.
template<class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    // The stored name has no m_ prefix, unlike its neighbours; bringing it into line would change
    // the stored form.
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    transfer.Transfer(m_TreeDatabase->GetInstances(), "m_TreeInstances");
    transfer.Transfer(m_TreeDatabase->GetTreePrototypes(), "m_TreePrototypes");
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
}

ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(DetailPatch)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(DetailPrototype)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(DetailDatabase)

// ---------------------------------------------------------------------------

namespace
{
    const int kAtlasMaxSize = 2048;

    // Ordered dither over an 8 × 8 cell: 1..64.
    int DitherValue(int cx, int cy)
    {
        static const uint8_t kBayer8[8][8] = {
            { 0, 32, 8, 40, 2, 34, 10, 42 },   { 48, 16, 56, 24, 50, 18, 58, 26 }, { 12, 44, 4, 36, 14, 46, 6, 38 },
            { 60, 28, 52, 20, 62, 30, 54, 22 }, { 3, 35, 11, 43, 1, 33, 9, 41 },   { 51, 19, 59, 27, 49, 17, 57, 25 },
            { 15, 47, 7, 39, 13, 45, 5, 37 },   { 63, 31, 55, 23, 61, 29, 53, 21 },
        };
        // The mask repeats the table every 8 cells, so callers can pass cell coordinates of a
        // patch of any size.
        return kBayer8[cy & 7][cx & 7] + 1;
    }

    // The fraction of value × density is taken up or down by the dither of its cell.
    int InstanceCount(int value, int room, float density, int dither)
    {
        // With value 3 and density 0.5 the product is 1.5: dither 1 adds about 0.008 and gives 1,
        // dither 64 adds about 0.99 and gives 2. Dithers from 33 up round up, so half the steps
        // do, and the average stays 1.5. The added part stays below 1, so at density 1 the result
        // is the value itself.
        return int(float(std::min(value, room)) * density + (float(dither) - 0.5f) / 64.0f);
    }

    // Empty vertices are the mark by which DrawablePrototype refuses a prototype.
    void ClearRenderData(DetailPrototype& prototype)
    {
        prototype.vertices.clear();
        prototype.uvs.clear();
        prototype.colors.clear();
        prototype.triangles.clear();
    }

    template<class T> void Fill(dynamic_array<T>& array, size_t count, const T& value)
    {
        // Without the clear, resize would keep the old elements and give value to the added ones
        // alone.
        array.clear();
        array.resize(count, value);
    }

    // The prefab's one-material mesh; the material's "_MainTex" goes into the atlas.
    bool MakeMeshRenderData(DetailPrototype& prototype, Texture2D*& atlasTexture)
    {
        // The checks all come before the first write to the prototype, so a false result leaves it
        // as it was; RefreshPrototypes then clears it.
        Orlim::GameObject* prefab = ResolveTerrainReference<Orlim::GameObject>(prototype.prototype.GetInstanceID());
        if (prefab == nullptr)
            return false;
        Renderer* renderer = static_cast<Renderer*>(prefab->QueryComponentImplementation(ClassID(Renderer)));
        MeshFilter* filter = static_cast<MeshFilter*>(prefab->QueryComponentImplementation(ClassID(MeshFilter)));
        // A prototype gets a single atlas rectangle, so a second material would have no place for
        // its texture.
        if (renderer == nullptr || renderer->GetMaterialCount() != 1 || filter == nullptr)
            return false;
        Orlim::Material* material = ResolveTerrainReference<Orlim::Material>(renderer->GetMaterial(0).GetInstanceID());
        Mesh* mesh = ResolveTerrainReference<Mesh>(filter->GetSharedMesh().GetInstanceID());
        if (material == nullptr || mesh == nullptr)
            return false;
        const size_t count = mesh->GetVertexCount();
        TriangleList triangles(kMemTempAlloc);
        // Patch meshes index with 16 bits.
        if (count == 0 || count > 0xFFFF || !mesh->HasChannel(kShaderChannelVertex) || !mesh->HasChannel(kShaderChannelTexCoord0) ||
            !mesh->GetTriangles(triangles) || triangles.empty())
            return false;
        prototype.vertices.resize_uninitialized(count);
        mesh->ExtractVertexArray(prototype.vertices.data());
        prototype.uvs.resize_uninitialized(count);
        mesh->ExtractUvArray(0, reinterpret_cast<float*>(prototype.uvs.data()), 2);
        // A mesh without colours gets white, so that the tint applied in GenerateMesh comes
        // through unchanged.
        if (mesh->HasChannel(kShaderChannelColor))
        {
            prototype.colors.resize_uninitialized(count);
            mesh->ExtractColorArray(prototype.colors.data());
        }
        else
            Fill(prototype.colors, count, ColorRGBA32(255, 255, 255, 255));
        if (mesh->HasChannel(kShaderChannelNormal))
        {
            prototype.normals.resize_uninitialized(count);
            mesh->ExtractNormalArray(prototype.normals.data());
        }
        else
            Fill(prototype.normals, count, Vector3f(0, 1, 0));
        prototype.triangles.resize_uninitialized(triangles.size());
        // The vertex count check above is what lets the indices be narrowed to 16 bits.
        for (size_t i = 0; i < triangles.size(); ++i)
            prototype.triangles[i] = uint16_t(triangles[i]);
        // The texture is not checked: if it is null, the result is still true and the prototype
        // keeps its mesh data.
        atlasTexture = TerrainObjectAs<Texture2D>(material->GetTexture(Techne::FastPropertyName("_MainTex")));
        return true;
    }

    // The unit quad, bottom edge darker and transparent.
    void MakeQuadRenderData(DetailPrototype& prototype)
    {
        // The corners run bottom left, top left, top right, bottom right. kCornerX and kCornerY in
        // GenerateMesh rely on this order, so the two places must change together.
        const Vector3f vertices[4] = { Vector3f(-0.5f, 0, 0), Vector3f(-0.5f, 1, 0), Vector3f(0.5f, 1, 0), Vector3f(0.5f, 0, 0) };
        const ColorRGBA32 colors[4] = { ColorRGBA32(160, 160, 160, 0), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                                        ColorRGBA32(160, 160, 160, 0) };
        const Vector2f uvs[4] = { Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0) };
        const uint16_t triangles[6] = { 0, 1, 2, 2, 3, 0 };
        prototype.vertices.assign(vertices, vertices + 4);
        prototype.colors.assign(colors, colors + 4);
        prototype.uvs.assign(uvs, uvs + 4);
        prototype.triangles.assign(triangles, triangles + 6);
    }

    void MapUVsIntoRect(DetailPrototype& prototype, const Rectf& rect)
    {
        // In a rectangle at (0.5, 0) of width 0.25 and height 0.5, the corner (1, 1) lands on
        // (0.75, 0.5). The UVs are changed in place, so a second call without fresh UVs would
        // shrink them again; RefreshPrototypes rebuilds them before each mapping.
        for (Vector2f& uv : prototype.uvs)
            uv = Vector2f(uv.x * rect.width + rect.x, uv.y * rect.height + rect.y);
    }

    int ClampDetail(int value, int low, int high)
    {
        return std::min(std::max(value, low), high);
    }
}

DetailDatabase::DetailDatabase(TerrainData* owner, TreeDatabase* trees) : m_TerrainData(owner), m_TreeDatabase(trees)
{
    // GenerateMesh seeds again for each cell that has a density, so this seed does not show in the
    // meshes.
    m_Random.SetSeed(0);
}

DetailDatabase::~DetailDatabase() {}

int DetailDatabase::ContextID() const
{
    return m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0;
}

// ---------------------------------------------------------------------------
// Lifecycle

void DetailDatabase::AwakeFromLoadThreaded()
{
    // The expanded vertex data is not part of the stored record, so it has to be rebuilt after
    // each load.
    m_IsPrototypesDirty = true;
    GenerateTextureAtlasThreaded();
}

void DetailDatabase::AwakeFromLoad()
{
    // Runs after the threaded half, so that an atlas packed there can be taken over instead of
    // packing again.
    RefreshPrototypes();
}

bool DetailDatabase::DidThreadedLoadCreateTextureAtlas() const
{
    // Instance id 0 marks an atlas from the loading thread that has not been taken over yet.
    // RefreshPrototypes gives it an id, and gives one at once to an atlas it makes itself.
    return m_AtlasTexture != nullptr && m_AtlasTexture->GetInstanceID() == 0;
}

void DetailDatabase::MainThreadCleanup()
{
    DestroySingleObject(m_AtlasTexture);
    // With the pointer cleared, the next RefreshPrototypes makes a new atlas instead of using the
    // destroyed one.
    m_AtlasTexture = nullptr;
}

bool DetailDatabase::PatchGridMatchesCount() const
{
    // A loaded record may hold a count that does not fit its patch list, so this is asked before
    // m_Patches is indexed by grid position. The casts come before the product, which therefore
    // cannot overflow int.
    return m_PatchCount >= 0 && m_PatchSamples > 0 && m_Patches.size() == size_t(m_PatchCount) * size_t(m_PatchCount);
}

bool DetailDatabase::PatchHoldsItsLayers(const DetailPatch& patch) const
{
    // Within the setter's range the product cannot wrap, so a wrapped count never matches.
    if (m_PatchSamples < 1 || m_PatchSamples > kMaxPatchSamples)
        return false;
    // Two layers at 16 samples a side need 2 x 16 x 16 = 512 bytes.
    return patch.numberOfObjects.size() == patch.layerIndices.size() * size_t(m_PatchSamples) * size_t(m_PatchSamples);
}

void DetailDatabase::ValidateDetails()
{
    const int prototypeCount = int(m_DetailPrototypes.size());
    // One flag for each value a layer byte can have, so an invalid layer found in many patches is
    // reported once.
    uint8_t removed[256] = {};
    for (DetailPatch& patch : m_Patches)
    {
        // Removing a layer erases a block by its computed position, which is meaningful just where
        // the array has the expected length.
        if (!PatchHoldsItsLayers(patch))
            continue;
        // Walks backwards, because erasing an entry moves the later ones down; those have been
        // looked at already.
        for (int local = int(patch.layerIndices.size()) - 1; local >= 0; --local)
        {
            const int prototype = patch.layerIndices[local];
            if (prototype < prototypeCount)
                continue;
            removed[prototype] = 1;
            RemoveLocalLayerIndex(local, patch);
        }
    }
    for (int i = 0; i < 256; ++i)
        if (removed[i])
            ErrorStringWithInstanceID(Format("Detail removed: invalid detail layer %d", i), ContextID());
}

// ---------------------------------------------------------------------------
// Prototypes

void DetailDatabase::SetDetailPrototypes(const dynamic_array<DetailPrototype>& prototypes)
{
    m_DetailPrototypes = prototypes;
    // The render data is rebuilt before the users are told, so that they do not build patches from
    // the old prototypes.
    RefreshPrototypes();
    if (m_TerrainData != nullptr)
        m_TerrainData->NotifyUsers(TerrainData::kPrototypesChanged);
}

void DetailDatabase::RemoveDetailPrototype(int)
{
    ErrorString("only implemented in editor");
}

void DetailDatabase::UpdateDetailPrototypesIfDirty()
{
    // The flag is set by the threaded load and cleared at both ends of RefreshPrototypes, so
    // repeated calls cost one test.
    if (m_IsPrototypesDirty)
        RefreshPrototypes();
}

void DetailDatabase::RefreshPrototypes()
{
    const size_t count = m_DetailPrototypes.size();
    // One slot for each prototype, null where there is no texture, so that slot i, rectangle i and
    // prototype i stay in step.
    dynamic_array<Texture2D*> textures(count, kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        DetailPrototype& prototype = m_DetailPrototypes[i];
        textures[i] = nullptr;
        // The mesh flag decides alone: a prototype set to use a mesh does not fall back to its
        // quad texture when the prefab is incomplete.
        Texture2D* quadTexture = prototype.usePrototypeMesh ? nullptr : ResolveTerrainReference<Texture2D>(prototype.prototypeTexture.GetInstanceID());
        if (prototype.usePrototypeMesh && MakeMeshRenderData(prototype, textures[i]))
            continue;
        if (quadTexture != nullptr)
        {
            MakeQuadRenderData(prototype);
            textures[i] = quadTexture;
            continue;
        }
        // An incomplete prefab or a missing texture draws nothing, silently.
        ClearRenderData(prototype);
    }

    if (m_AtlasTexture != nullptr && m_AtlasTexture->GetInstanceID() == 0)
    {
        // Packed on the loading thread: only its rectangles are applied here.
        Object::AllocateAndAssignInstanceID(m_AtlasTexture);
        m_AtlasTexture->SetWrapMode(kTexWrapClamp);
        // One rectangle per prototype: a list of another length maps nothing.
        if (m_PreloadTextureAtlasUVLayout.size() == count)
            for (size_t i = 0; i < count; ++i)
                MapUVsIntoRect(m_DetailPrototypes[i], m_PreloadTextureAtlasUVLayout[i]);
        // The rectangles belong to this one takeover; later refreshes pack again and get new ones,
        // so the memory is given back.
        m_PreloadTextureAtlasUVLayout.clear();
        m_PreloadTextureAtlasUVLayout.shrink_to_fit();
        UploadTextureAtlas(m_AtlasTexture, false);
        m_IsPrototypesDirty = false;
        // Leaves before the packing below, which would repeat the work of the loading thread.
        return;
    }
    // Made once with a small placeholder size. Later refreshes pack into the same object, so its
    // instance id stays the same.
    if (m_AtlasTexture == nullptr)
    {
        m_AtlasTexture = ORLIM_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kObjectCreateRegisterLocked);
        Object::AllocateAndAssignInstanceID(m_AtlasTexture);
        m_AtlasTexture->Reset();
        m_AtlasTexture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_AtlasTexture->InitTexture(2, 2, kTexFormatARGB32, kTextureInitMipMap, 1);
        m_AtlasTexture->SetHideFlags(kTerrainRuntimeHideFlags);
        m_AtlasTexture->SetWrapMode(kTexWrapClamp);
    }
    // The atlas has one colour space for all its contents: a single texture that is not linear
    // makes the whole atlas sRGB. GenerateTextureAtlasThreaded follows the same rule, and the two
    // must agree.
    bool anySRGB = false;
    for (Texture2D* texture : textures)
        anySRGB |= texture != nullptr && texture->GetStoredColorSpace() != kTexColorSpaceLinear;
    m_AtlasTexture->SetStoredColorSpaceNoDirtyNoApply(anySRGB ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
    // Without prototypes nothing is packed, and the atlas keeps the contents it had.
    if (count > 0)
    {
        dynamic_array<Rectf> rects(count, kMemTempAlloc);
        PackTextureAtlasSimple(m_AtlasTexture, kAtlasMaxSize, int(count), textures.data(), rects.data(), 0, true, false);
        for (size_t i = 0; i < count; ++i)
            MapUVsIntoRect(m_DetailPrototypes[i], rects[i]);
    }
    m_IsPrototypesDirty = false;
}

void DetailDatabase::GenerateTextureAtlasThreaded()
{
    // This list is stored with the terrain. When it is empty no atlas is made here, and
    // RefreshPrototypes does the packing.
    const size_t count = m_PreloadTextureAtlasData.size();
    if (count == 0)
        return;
    LoadingThreadTextures reads;
    dynamic_array<Texture2D*> textures(count, kMemTempAlloc);
    bool anySRGB = false;
    for (size_t i = 0; i < count; ++i)
    {
        textures[i] = LoadingThreadTextures::Resolve(m_PreloadTextureAtlasData[i].GetInstanceID());
        // A single unresolved texture gives up the whole preload, before an atlas exists. The
        // rectangles are matched to the prototypes by position, so a gap could not simply be left
        // out.
        if (textures[i] == nullptr)
            return;
        anySRGB |= textures[i]->GetStoredColorSpace() != kTexColorSpaceLinear;
    }
    // Registration is put off and no instance id is assigned; RefreshPrototypes recognises the
    // atlas by that and completes it.
    Texture2D* atlas = ORLIM_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kObjectCreateDeferRegistration);
    atlas->Reset();
    atlas->AwakeFromLoadThreaded();
    atlas->SetHideFlags(kTerrainRuntimeHideFlags);
    atlas->SetStoredColorSpaceNoDirtyNoApply(anySRGB ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
    m_PreloadTextureAtlasUVLayout.resize_initialized(count);
    // The rectangles go to a member, because the UVs they apply to are built later, in
    // RefreshPrototypes.
    PackTextureAtlasSimple(atlas, kAtlasMaxSize, int(count), textures.data(), m_PreloadTextureAtlasUVLayout.data(), 0, false, false);
    // Set after the packing, so the member receives a finished atlas whose rectangles are ready.
    m_AtlasTexture = atlas;
}

// ---------------------------------------------------------------------------
// Density grid

void DetailDatabase::SetDetailResolution(int resolution, int resolutionPerPatch)
{
    // A per-patch value of 0 divides nothing: no patches.
    m_PatchCount = resolutionPerPatch != 0 ? ClampDetail(resolution / resolutionPerPatch, 0, kMaxPatchCount) : 0;
    m_PatchSamples = ClampDetail(resolutionPerPatch, kMinPatchSamples, kMaxPatchSamples);
    // Densities are not resampled: a new resolution drops all that was painted. Clearing first
    // makes sure that patches in slots that remain start empty too.
    m_Patches.clear();
    m_Patches.resize_initialized(size_t(m_PatchCount) * size_t(m_PatchCount));
}

// Calls visit for each patch that shares samples with the rectangle, passing the shared range in
// the patch's own samples, with the ends excluded. The result is false when the grid is unusable;
// a rectangle outside the grid gives true without a visit.
template<class Visit>
bool DetailDatabase::ForEachOverlappedPatch(int x, int y, int width, int height, Visit visit) const
{
    const int s = m_PatchSamples, c = m_PatchCount;
    // Must come before the divisions by s below: the grid check refuses a sample count of 0.
    if (c <= 0 || !PatchGridMatchesCount())
    {
        ErrorString("Terrain has zero detail resolution");
        return false;
    }
    // In 64 bits: a script may pass any rectangle.
    const int64_t right = int64_t(x) + width, top = int64_t(y) + height;
    // With 16 samples a patch, x = 10 and width = 10, right is 20 and the patches are 0 and 1. The
    // last patch is included, so a rectangle that ends at 32 also names patch 2, whose range comes
    // out empty and is skipped below.
    const int firstX = ClampDetail(x / s, 0, c - 1), lastX = int(std::min<int64_t>(std::max<int64_t>(right / s, 0), c - 1));
    const int firstY = ClampDetail(y / s, 0, c - 1), lastY = int(std::min<int64_t>(std::max<int64_t>(top / s, 0), c - 1));
    for (int py = firstY; py <= lastY; ++py)
        for (int px = firstX; px <= lastX; ++px)
        {
            const int64_t baseX = int64_t(px) * s, baseY = int64_t(py) * s;
            // A start clamped to the patch's last sample would take a sample the rectangle
            // does not hold (and a cell before the caller's array): it ends at the patch's end.
            const int startX = int(std::min<int64_t>(std::max<int64_t>(x - baseX, 0), s));
            // For x = 10 and right = 20, patch 0 gets the samples 10 to 15 and patch 1 gets 0 to
            // 3.
            const int endX = int(std::min<int64_t>(std::max<int64_t>(right - baseX, 0), s));
            const int startY = int(std::min<int64_t>(std::max<int64_t>(y - baseY, 0), s));
            const int endY = int(std::min<int64_t>(std::max<int64_t>(top - baseY, 0), s));
            // Patches whose byte count does not fit their layers are passed over, so a visitor can
            // index the blocks without checking again.
            if (startX >= endX || startY >= endY || !PatchHoldsItsLayers(m_Patches[px + py * c]))
                continue;
            visit(px, py, startX, endX, startY, endY);
        }
    return true;
}

int DetailDatabase::GetSupportedLayers(int x, int y, int width, int height, int* output) const
{
    // Indexed by layer, so the output is ascending and free of repeats however many patches name
    // the same layer.
    bool used[256] = {};
    const int prototypeCount = int(m_DetailPrototypes.size());
    if (!ForEachOverlappedPatch(x, y, width, height, [&](int px, int py, int, int, int, int) {
            // Looks at the layer lists and not at the densities: a layer counts even if its
            // objects in this patch lie outside the rectangle. Indices beyond the prototype list
            // are left out.
            for (uint8_t layer : m_Patches[px + py * m_PatchCount].layerIndices)
                used[layer] |= layer < prototypeCount;
        }))
        return 0;
    int count = 0;
    for (int i = 0; i < 256; ++i)
    {
        if (!used[i])
            continue;
        // With a null output the method just counts, so a caller can size its array first; up to
        // 256 entries can be written.
        if (output != nullptr)
            output[count] = i;
        ++count;
    }
    return count;
}

void DetailDatabase::GetLayer(int x, int y, int width, int height, int prototype, int* output) const
{
    const int s = m_PatchSamples;
    // Writes just the samples covered by a patch that has the layer. The rest of output is left
    // alone, so the caller has to fill it with zeros beforehand.
    ForEachOverlappedPatch(x, y, width, height, [&](int px, int py, int startX, int endX, int startY, int endY) {
        const DetailPatch& patch = m_Patches[px + py * m_PatchCount];
        for (size_t local = 0; local < patch.layerIndices.size(); ++local)
        {
            if (patch.layerIndices[local] != prototype)
                continue;
            const uint8_t* densities = patch.numberOfObjects.data() + local * size_t(s) * size_t(s);
            for (int sy = startY; sy < endY; ++sy)
                for (int sx = startX; sx < endX; ++sx)
                {
                    // Converts from patch samples to the caller's array: in patch 1 of 16 samples,
                    // sample 2 is terrain column 18, which for x = 10 is array column 8.
                    const int64_t column = int64_t(px) * s + sx - x, row = int64_t(py) * s + sy - y;
                    output[row * width + column] = densities[sy * s + sx];
                }
        }
    });
}

void DetailDatabase::SetLayer(int x, int y, int width, int height, int prototype, const int* values)
{
    // A patch names its layers in bytes.
    if (prototype < 0 || prototype >= int(m_DetailPrototypes.size()) || prototype > 255)
    {
        ErrorString("Detail index out of bounds in DetailDatabase.SetLayers");
        return;
    }
    const int s = m_PatchSamples;
    const bool any = ForEachOverlappedPatch(x, y, width, height, [&](int px, int py, int startX, int endX, int startY, int endY) {
        DetailPatch& patch = m_Patches[px + py * m_PatchCount];
        // May append a block and so move the array, which is why the densities pointer is taken
        // after it.
        const int local = AddLayerIndex(prototype, patch);
        uint8_t* densities = patch.numberOfObjects.data() + size_t(local) * size_t(s) * size_t(s);
        for (int sy = startY; sy < endY; ++sy)
            for (int sx = startX; sx < endX; ++sx)
            {
                const int64_t column = int64_t(px) * s + sx - x, row = int64_t(py) * s + sy - y;
                // Densities are bytes: 300 is stored as 255 and -5 as 0.
                const uint8_t value = uint8_t(ClampDetail(values[row * width + column], 0, 255));
                // Writing the same value again leaves the patch as it was, so unchanged patches
                // are not rebuilt by the users.
                if (densities[sy * s + sx] != value)
                    patch.dirty = true;
                densities[sy * s + sx] = value;
            }
        // Tests the whole block, not just the rectangle. This also takes back a layer that
        // AddLayerIndex added for values that were all zero.
        if (std::all_of(densities, densities + size_t(s) * size_t(s), [](uint8_t d) { return d == 0; }))
            RemoveLocalLayerIndex(local, patch);
    });
    if (!any)
        return;
    // The terrains reload their dirty patches while the flags are still set.
    if (m_TerrainData != nullptr)
        m_TerrainData->NotifyUsers(TerrainData::kDetailLayersChanged);
    // Comes after the notification, because the users find the patches to rebuild by these flags.
    ResetDirtyDetails();
}

bool DetailDatabase::IsPatchEmpty(int patchX, int patchY) const
{
    const size_t index = size_t(patchX) + size_t(patchY) * size_t(m_PatchCount);
    // An index past the list counts as empty, so a caller has nothing to draw there.
    return index >= m_Patches.size() || m_Patches[index].layerIndices.empty();
}

bool DetailDatabase::IsPatchDirty(int patchX, int patchY) const
{
    const size_t index = size_t(patchX) + size_t(patchY) * size_t(m_PatchCount);
    // An index past the list counts as unchanged, so it asks for no rebuild.
    return index < m_Patches.size() && m_Patches[index].dirty;
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = false;
}

// Returns the position of the prototype in the patch's list, adding it when it is not there. The
// caller must have checked that the prototype fits in a byte.
int DetailDatabase::AddLayerIndex(int prototype, DetailPatch& patch)
{
    for (size_t i = 0; i < patch.layerIndices.size(); ++i)
        if (patch.layerIndices[i] == prototype)
            return int(i);
    patch.layerIndices.push_back(uint8_t(prototype));
    // The new block of zeros goes at the end, like the new index, so block i goes on belonging to
    // layerIndices[i].
    patch.numberOfObjects.resize(patch.numberOfObjects.size() + size_t(m_PatchSamples) * size_t(m_PatchSamples), uint8_t(0));
    return int(patch.layerIndices.size()) - 1;
}

void DetailDatabase::RemoveLocalLayerIndex(int localLayer, DetailPatch& patch)
{
    const size_t block = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    // With 16 samples a side a block has 256 bytes, so local layer 1 takes out bytes 256 to 511.
    // The index is erased with it; the later layers move down by one in both arrays.
    patch.numberOfObjects.erase(patch.numberOfObjects.begin() + localLayer * block, patch.numberOfObjects.begin() + (localLayer + 1) * block);
    patch.layerIndices.erase(patch.layerIndices.begin() + localLayer);
}

// ---------------------------------------------------------------------------
// Patch meshes

const DetailPrototype* DetailDatabase::DrawablePrototype(int prototypeIndex, int renderMode) const
{
    // Layers may name prototypes a shorter list no longer has.
    if (prototypeIndex >= int(m_DetailPrototypes.size()))
        return nullptr;
    // The counting and the filling pass both choose their layers here, which keeps them in
    // agreement. An empty vertex list is refused, so callers can divide by the vertex count.
    const DetailPrototype& prototype = m_DetailPrototypes[prototypeIndex];
    if (prototype.renderMode != renderMode || prototype.vertices.empty())
        return nullptr;
    // Billboards take one corner offset per vertex of the unit quad.
    if (renderMode == kDetailBillboard && prototype.vertices.size() != 4)
        return nullptr;
    return &prototype;
}

void DetailDatabase::ComputeVertexAndTriangleCount(const DetailPatch& patch, int renderMode, float density, int& vertexCount,
                                                   int& indexCount) const
{
    vertexCount = 0;
    indexCount = 0;
    // A patch that fails this check counts as empty, so BuildMesh makes no mesh and GenerateMesh
    // does not get to read it.
    if (!PatchHoldsItsLayers(patch))
        return;
    const int s = m_PatchSamples;
    for (size_t local = 0; local < patch.layerIndices.size(); ++local)
    {
        const DetailPrototype* prototype = DrawablePrototype(patch.layerIndices[local], renderMode);
        if (prototype == nullptr)
            continue;
        const int n = int(prototype->vertices.size());
        const uint8_t* densities = patch.numberOfObjects.data() + local * size_t(s) * size_t(s);
        // Summed in 64 bits and cut to the vertex limit afterwards, for the layer as a whole.
        int64_t total = 0;
        for (int cy = 0; cy < s; ++cy)
            for (int cx = 0; cx < s; ++cx)
            {
                const int v = densities[cy * s + cx];
                if (v > 0)
                    total += std::max(0, InstanceCount(v, v, density, DitherValue(cx, cy)));
            }
        // Whole instances are placed or none: with room for 10 vertices and 4 per instance, two
        // fit. Layers listed earlier take their room first.
        const int64_t placed = std::min<int64_t>(total, (kMaxPatchVertices - vertexCount) / n);
        vertexCount += int(placed) * n;
        indexCount += int(placed) * int(prototype->triangles.size());
    }
}

// Returns null for a position outside the grid and for a patch with nothing to draw in this render
// mode. The mesh is not kept here, so the caller has to hold on to it.
Mesh* DetailDatabase::BuildMesh(int patchX, int patchY, const Vector3f& size, int renderMode, float density)
{
    if (patchX < 0 || patchY < 0 || patchX >= m_PatchCount || patchY >= m_PatchCount || !PatchGridMatchesCount())
        return nullptr;
    int vertexCount = 0, indexCount = 0;
    ComputeVertexAndTriangleCount(m_Patches[patchX + patchY * m_PatchCount], renderMode, density, vertexCount, indexCount);
    // Decided before the mesh object is made, so empty patches create nothing that would need
    // destroying.
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;
    Mesh* mesh = ORLIM_NEW(Mesh, kMemBaseObject)(kMemBaseObject, kObjectCreateRegisterLocked);
    Object::AllocateAndAssignInstanceID(mesh);
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetHideFlags(kTerrainRuntimeHideFlags);
    GenerateMesh(*mesh, patchX, patchY, size, renderMode, density, vertexCount, indexCount);
    return mesh;
}

void DetailDatabase::GenerateMesh(Mesh& mesh, int patchX, int patchY, const Vector3f& size, int renderMode, float density, int vertexCount,
                                  int indexCount)
{
    const int s = m_PatchSamples, c = m_PatchCount;
    const DetailPatch& patch = m_Patches[patchX + patchY * c];
    const Heightmap* heightmap = m_TerrainData != nullptr ? &m_TerrainData->GetHeightmap() : nullptr;
    const bool billboard = renderMode == kDetailBillboard;

    dynamic_array<Vector3f> positions(size_t(vertexCount), kMemTempAlloc);
    dynamic_array<Vector3f> normals(size_t(vertexCount), kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(size_t(vertexCount), kMemTempAlloc);
    dynamic_array<Vector2f> uv0(size_t(vertexCount), kMemTempAlloc);
    dynamic_array<Vector2f> uv1(size_t(vertexCount), kMemTempAlloc);
    // Billboards alone carry tangents, which hold the corner offsets rather than a direction.
    dynamic_array<Vector4f> tangents(billboard ? size_t(vertexCount) : 0, kMemTempAlloc);
    dynamic_array<uint16_t> indices(size_t(indexCount), kMemTempAlloc);
    int vertices = 0, written = 0;
    float tallest = 0, widest = 0;

    for (size_t local = 0; local < patch.layerIndices.size(); ++local)
    {
        const DetailPrototype* prototype = DrawablePrototype(patch.layerIndices[local], renderMode);
        if (prototype == nullptr)
            continue;
        const int n = int(prototype->vertices.size());
        const int triangleIndices = int(prototype->triangles.size());
        // Quads are built without normals, and the sizes tell whether the array can be indexed
        // like the vertices.
        const bool hasNormals = prototype->normals.size() == prototype->vertices.size();
        const uint8_t* densities = patch.numberOfObjects.data() + local * size_t(s) * size_t(s);
        for (int cy = 0; cy < s; ++cy)
            for (int cx = 0; cx < s; ++cx)
            {
                const int v = densities[cy * s + cx];
                if (v == 0)
                    continue;
                // Seeding for each cell keeps its objects in place when the density of another
                // cell changes. With 16 samples, layer position 1, cy = 2 and cx = 3, the first
                // part is 256 + 32 + 3 = 291. It uses the layer's position in the patch, so
                // objects move when an earlier layer is removed.
                m_Random.SetSeed(uint32_t(int(local) * s * s + cy * s + cx) + 1013u * uint32_t(patchX * c + patchY));
                // Uses the same density and dither as ComputeVertexAndTriangleCount, but limits
                // the count by the room left at this cell.
                const int count = InstanceCount(v, (kMaxPatchVertices - vertices) / n, density, DitherValue(cx, cy));
                for (int instance = 0; instance < count; ++instance)
                {
                    // The counts bound the buffers: a layer the count cut short never overruns them.
                    if (vertices + n > vertexCount || written + triangleIndices > indexCount)
                        break;
                    // The draws must keep their number and order: taking another value before
                    // these would move the objects of existing terrains.
                    const float r1 = m_Random.GetFloat(), r2 = m_Random.GetFloat();
                    // A fraction of the whole terrain: with 4 patches of 16 samples, patch 1, cell
                    // 8 and r1 = 0.5 give (1 + 8.5 / 16) / 4, about 0.383.
                    const float px = (float(patchX) + (float(cx) + r1) / float(s)) / float(c);
                    const float pz = (float(patchY) + (float(cy) + r2) / float(s)) / float(c);
                    const float h = heightmap != nullptr ? heightmap->GetInterpolatedHeight(px, pz) : 0.0f;
                    // The fractions are scaled by the terrain size, while the height is used as
                    // the heightmap returns it.
                    const Vector3f ground(px * size.x, h, pz * size.z);
                    // Maps noise from -0.69 to 0.793 onto 0 to 1. The noise is sampled at the
                    // ground position, so neighbours get similar values; U weighs the healthy
                    // colour and the largest size, V the dry colour and the smallest.
                    const float U = (PerlinNoise::Noise(ground.x * prototype->noiseSpread, ground.z * prototype->noiseSpread) + 0.69f) / 1.483f;
                    const float V = 1.0f - U;
                    const ColorRGBAf& healthy = prototype->healthyColor;
                    const ColorRGBAf& dry = prototype->dryColor;
                    // A NaN colour or noise counts as 0.
                    auto channel = [&](float a, float b) {
                        // This c is the mixed channel and hides the patch count of the same name.
                        const float c = a * U + b * V;
                        // The added half rounds to the nearest step: 0.5 becomes 128.
                        return int((c > 0.0f ? std::min(c, 1.0f) : 0.0f) * 255.0f + 0.5f);
                    };
                    const int tint[4] = { channel(healthy.r, dry.r), channel(healthy.g, dry.g), channel(healthy.b, dry.b), channel(healthy.a, dry.a) };
                    const Vector3f terrainNormal = heightmap != nullptr ? heightmap->GetInterpolatedNormal(px, pz) : Vector3f(0, 1, 0);

                    Matrix4x4f placement;
                    Quaternionf rotation(0, 0, 0, 1);
                    float halfWidth = 0, height = 0;
                    if (billboard)
                    {
                        // Half of the width, because the corners lie at -1 and 1 times this value:
                        // widths 1 to 2 with U = 0.5 give 0.75, for a blade 1.5 wide.
                        halfWidth = prototype->minWidth / 2 + (prototype->maxWidth - prototype->minWidth) / 2 * U;
                        height = prototype->minHeight + (prototype->maxHeight - prototype->minHeight) * U;
                        tallest = std::max(tallest, height);
                        widest = std::max(widest, halfWidth);
                    }
                    else
                    {
                        const float r3 = m_Random.GetFloat();
                        // A quaternion takes half the angle, so pi times r3 is a turn of 2 pi
                        // times r3 about the vertical axis: r3 = 0.25 turns by 90 degrees.
                        rotation = Quaternionf(0, std::sin(float(M_PI) * r3), 0, std::cos(float(M_PI) * r3));
                        const float W = prototype->minWidth * V + prototype->maxWidth * U;
                        const float H = prototype->minHeight * V + prototype->maxHeight * U;
                        // Width scales both horizontal axes, so a mesh keeps its footprint's
                        // proportions.
                        placement.SetTRS(ground, rotation, Vector3f(W, H, W));
                    }
                    for (int k = 0; k < n; ++k)
                    {
                        const int at = vertices + k;
                        // All vertices of an instance share the position of its root on the
                        // terrain.
                        uv1[at] = Vector2f(px, pz);
                        uv0[at] = prototype->uvs[k];
                        const ColorRGBA32 base = prototype->colors[k];
                        // Adding 1 to the tint lets the shift by 8 divide exactly: 255 leaves the
                        // base as it is, 127 turns 160 into 80, and 0 gives 0.
                        colors[at] = ColorRGBA32(uint8_t((base.r * (tint[0] + 1)) >> 8), uint8_t((base.g * (tint[1] + 1)) >> 8),
                                                 uint8_t((base.b * (tint[2] + 1)) >> 8), uint8_t((base.a * (tint[3] + 1)) >> 8));
                        if (billboard)
                        {
                            static const float kCornerX[4] = { -1, -1, 1, 1 };
                            static const float kCornerY[4] = { 0, 1, 1, 0 };
                            // The four corners all lie on one point, so the quad has no area until
                            // the offsets in the tangents are added.
                            positions[at] = ground;
                            // Corner 2, the top right one, gets (halfWidth, height).
                            tangents[at] = Vector4f(kCornerX[k] * halfWidth, kCornerY[k] * height, 0, 0);
                            normals[at] = terrainNormal;
                        }
                        else
                        {
                            positions[at] = placement.MultiplyPoint3(prototype->vertices[k]);
                            // Grass takes the normal of the ground below it and so is lit like the
                            // terrain; other meshes turn their own normals with the instance,
                            // without its scale.
                            if (renderMode == kDetailGrass)
                                normals[at] = terrainNormal;
                            else
                                normals[at] = hasNormals ? RotateVectorByQuat(rotation, prototype->normals[k]) : Vector3f(0, 1, 0);
                        }
                    }
                    // The prototype's indices start at 0, so they are moved up by the vertices
                    // already written. The sums are stored in 16 bits, which any change to
                    // kMaxPatchVertices has to respect.
                    for (int i = 0; i < triangleIndices; ++i)
                        indices[written + i] = uint16_t(prototype->triangles[i] + vertices);
                    vertices += n;
                    written += triangleIndices;
                }
            }
    }

    mesh.Clear(true);
    // Passes the number actually written, not the size of the buffers, so slots left unfilled do
    // not reach the mesh.
    mesh.SetVertices(positions.data(), size_t(vertices));
    mesh.SetNormals(normals.data(), size_t(vertices));
    mesh.SetColors(colors.data(), size_t(vertices));
    mesh.SetUv(0, uv0.data(), size_t(vertices));
    mesh.SetUv(1, uv1.data(), size_t(vertices));
    if (billboard)
        mesh.SetTangents(tangents.data(), size_t(vertices));
    mesh.SetIndices(indices.data(), size_t(written), 0, kPrimitiveTriangles);
    // Sees the stored positions alone, which is enough for meshes but not for billboards, whose
    // offsets are still in the tangents.
    mesh.RecalculateBounds();
    if (billboard)
    {
        // Every vertex stands on the ground: the blades reach up and out from there.
        const float reach = std::max(tallest, widest);
        AABB bounds = mesh.GetBounds();
        // With tallest 2 and widest 0.5 the reach is 2: the box grows by 2 to each side and by 1
        // up and down. Raising the centre by 1 then leaves the bottom where it was and lifts the
        // top by 2.
        bounds.GetExtent() += Vector3f(reach, tallest / 2, reach);
        bounds.GetCenter().y += tallest / 2;
        mesh.SetBounds(bounds);
    }
}
