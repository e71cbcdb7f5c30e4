/*
 * Groups billboard assets with equal materials into batches and draws many instances of them in
 * one dynamic batch. Register and Unregister count users and place assets in slots; before a
 * camera renders, edited assets are found by hash and moved or refreshed. A draw runs through
 * BeginBatch, AddBatchInstance for each instance and EndBatchAndSubmit, in that order, and
 * TransformBillboards then expands the records into vertices and indices. The slot number links it
 * all: it indexes the material properties, sits in the vertex colour and travels in the instance
 * record.
 */
#include "Runtime/Graphics/Billboard/BillboardBatchManager.h"

#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/OrlimPropertySheet.h"
#include "Runtime/Utilities/HashFunctions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    BillboardBatchManager* s_billboardBatchManager = nullptr;
    const float kTwoPi = 6.2831855f;
    const int kBillboardHelperHideFlags = 61;
    // Means "not found" in AddBatchInstance. Real slots have to stay below it, as they also have
    // to fit in one byte.
    const uint32_t kNoSlot = 255;
    const char* const keywordBillboardsFaceCameraPosition = "BILLBOARD_FACE_CAMERA_POS";

    // The shader property names, built once so that filling a material needs no string formatting.
    // The numbered ones run per slot for the tree values and per image, counted over the whole
    // batch, for the texture rectangles.
    struct BillboardProperties
    {
        Techne::FastPropertyName tangent{"_BillboardTangent"};
        Techne::FastPropertyName normal{"_BillboardNormal"};
        Techne::FastPropertyName cameraXZAngle{"_CameraXZAngle"};
        Techne::FastPropertyName instanceData{"_InstanceData"};
        Techne::FastPropertyName treeInfo[kBillboardMaxAssetsPerBatch];
        Techne::FastPropertyName treeSize[kBillboardMaxAssetsPerBatch];
        Techne::FastPropertyName imageTexCoords[kBillboardMaxImagesPerBatch];
        BillboardProperties()
        {
            for (int i = 0; i < kBillboardMaxAssetsPerBatch; ++i)
            {
                treeInfo[i] = Techne::FastPropertyName(Format("_TreeInfo%d", i).c_str());
                treeSize[i] = Techne::FastPropertyName(Format("_TreeSize%d", i).c_str());
            }
            for (int i = 0; i < kBillboardMaxImagesPerBatch; ++i)
                imageTexCoords[i] = Techne::FastPropertyName(Format("_ImageTexCoords%d", i).c_str());
        }
    };

    const BillboardProperties& BillboardPropertyNames()
    {
        // Built on the first call; the manager's constructor makes that call, so the cost does not
        // fall on the first draw.
        static const BillboardProperties properties;
        return properties;
    }

    // Channel 4, the second texture coordinate, holds the four instance values.
    const VertexChannelsLayout& GetBillboardVertexLayout()
    {
        static const VertexChannelsLayout layout = []
        {
            VertexChannelsLayout l = VertexLayouts::kVertexChannelsDefault;
            l.channels[kShaderChannelTexCoord1].dimension = 4;
            return l;
        }();
        return layout;
    }

    MeshVertexFormat* gBillboardVertexFormat = nullptr;

    MeshVertexFormat& GetBillboardVertexFormat()
    {
        // Looked up once and then kept, since the channel layout is the same for every billboard.
        if (gBillboardVertexFormat == nullptr)
        {
            VertexChannelsInfo info;
            BuildSingleStreamChannelInfo(kBillboardChannelMask, GetBillboardVertexLayout(), info.channels);
            gBillboardVertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(info);
        }
        return *gBillboardVertexFormat;
    }

    // One vertex as it lies in memory, shared by the helper meshes and the batched draw. Packed,
    // it takes 12 + 4 + 8 + 16 = 40 bytes. Its fields must match the channel mask and layout
    // above, because the bytes are handed over as they are.
    struct BillboardVertex
    {
        Vector3f position;
        uint8_t color[4];
        Vector2f uv0;
        Vector4f uv1;
    };
    static_assert(sizeof(BillboardVertex) == kBillboardVertexStride, "one billboard vertex");

    // Without quality settings the answer is false, so the keyword is then switched off.
    bool FaceCameraPosition()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition;
    }

    // Gives null both for an ID with no object behind it and for one that names an object of
    // another class, so callers need a single test.
    BillboardAsset* LoadedAsset(int instanceID)
    {
        Object* object = Object::IDToPointer(instanceID);
        return object != nullptr && object->Is<BillboardAsset>() ? static_cast<BillboardAsset*>(object) : nullptr;
    }

    void SetSavedColor(OrlimPropertySheet& sheet, Techne::FastPropertyName name, const ColorRGBAf& value)
    {
        sheet.m_Colors[name] = value;
    }

    // The rotated flag has no property of its own; it is carried by the signs of the last two
    // components. A rotated (0.5, 0, 0.25, 0.5) becomes (0.5, 0, -0.25, -0.5).
    ColorRGBAf FlipRotatedSigns(const Vector4f& rectangle, bool rotated)
    {
        ColorRGBAf value(rectangle.x, rectangle.y, rectangle.z, rectangle.w);
        if (rotated)
        {
            value.b = -value.b;
            value.a = -value.a;
        }
        return value;
    }

    // One asset's per-slot properties; the image index runs on from asset to asset.
    void FillBatchProperties(OrlimPropertySheet& sheet, const Billboard& billboard, int slot, int& imageIndex)
    {
        const BillboardProperties& names = BillboardPropertyNames();
        const float n = float(billboard.GetImageCount());
        // The second value is images per radian, n / 2π, which turns an angle into an image
        // number. With 8 images it is about 1.273, so an angle of π gives 4. The third value is
        // where this asset's images start in the shared list: if slot 0 has 8 images, slot 1
        // starts at 8.
        SetSavedColor(sheet, names.treeInfo[slot], ColorRGBAf(n, 1.0f / (kTwoPi / n), float(imageIndex), 0.0f));
        SetSavedColor(sheet, names.treeSize[slot], ColorRGBAf(billboard.width, billboard.height, billboard.bottom, 0.0f));
        // The caller's imageIndex moves on with every image written, so the next slot continues
        // behind this one. The second condition keeps the write inside the name array.
        for (int j = 0; j < billboard.GetImageCount() && imageIndex < kBillboardMaxImagesPerBatch; ++j, ++imageIndex)
            SetSavedColor(sheet, names.imageTexCoords[imageIndex], FlipRotatedSigns(billboard.imageTexCoords[j], billboard.IsImageRotated(j)));
    }

    void BeforeRenderCallback(const Camera& camera)
    {
        // The manager may not exist, and a camera callback must not create it.
        if (s_billboardBatchManager != nullptr)
            s_billboardBatchManager->BeforeRender(camera);
    }

    // Gives TransformBillboards the signature that the dynamic batching code stores as a function
    // pointer, set and cleared by the manager's constructor and destructor.
    size_t TransformBillboardsOnDevice(uint8_t* vertexDst, uint16_t* indexDst, size_t firstVertex, const Billboard* const* billboards, int count,
                                       const float* instanceData, int floatCount, size_t& outVertices, size_t& outIndices)
    {
        return TransformBillboards(vertexDst, indexDst, firstVertex, billboards, count, instanceData, floatCount, outVertices, outIndices);
    }

    void InitializeBillboardBatchManager(void*)
    {
        GetBillboardBatchManager();
    }

    void CleanupBillboardBatchManager(void*)
    {
        ORLIM_DELETE(s_billboardBatchManager, kMemTerrain);
    }

    RegisterRuntimeInitializeAndCleanup s_BillboardBatchManagerCallbacks(&InitializeBillboardBatchManager, &CleanupBillboardBatchManager, 1);

    // Undoes the packing in AddBatchInstance: the slot is in the top byte of the float's bits.
    // Slot 2 is stored as 0x02000000, and the shift gives 2 again. The bits are copied, not
    // converted, since the float's numeric value has no meaning.
    uint32_t SlotOfWord(float word)
    {
        uint32_t bits;
        std::memcpy(&bits, &word, sizeof(bits));
        return bits >> 24;
    }
}

// ---- batches ----

int BillboardBatchManager::BillboardBatch::AssetCount() const
{
    // Slots emptied by Unbatch stay in the array as null, so its size is not the number of assets.
    int count = 0;
    for (const BillboardAssetData* slot : slots)
        count += slot != nullptr ? 1 : 0;
    return count;
}

// Passing null counts the images of the whole batch, which is what Batch needs for a newcomer;
// passing an entry leaves its own images out, to test a new count for it.
int BillboardBatchManager::BillboardBatch::ImageCountExcept(const BillboardAssetData* entry) const
{
    int images = 0;
    for (const BillboardAssetData* slot : slots)
        if (slot != nullptr && slot != entry)
            images += slot->copy.GetImageCount();
    return images;
}

// Passing null finds the first free slot, which lets Batch reuse holes. The result is -1 when
// nothing matches.
int BillboardBatchManager::BillboardBatch::SlotOf(const BillboardAssetData* entry) const
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == entry)
            return int(i);
    return -1;
}

BillboardBatchManager::BillboardBatchManager()
    : m_LastFaceCameraPosition(false)
    , m_CurrentBatch(nullptr)
    , m_CurrentChannels(nullptr)
    , m_InstanceData(kMemTerrain)
    , m_VertexTotal(0)
    , m_IndexTotal(0)
{
    BillboardPropertyNames();
    GlobalCallbacks::Get().beforeCameraRender.Register(&BeforeRenderCallback);
    SetTransformBillboardsFunction(&TransformBillboardsOnDevice);
}

BillboardBatchManager::~BillboardBatchManager()
{
    // The hooks go first, so neither a camera nor the device can call into a manager that is being
    // taken apart.
    GlobalCallbacks::Get().beforeCameraRender.Unregister(&BeforeRenderCallback);
    SetTransformBillboardsFunction(nullptr);
    for (AssetMap::value_type& item : m_Assets)
    {
        // Unbatch deletes a batch when its last asset leaves, so this loop also empties m_Batches.
        // It may wait on a fence, for which the graphics device must still exist.
        Unbatch(*item.second);
        ORLIM_DELETE(item.second, kMemTerrain);
    }
    m_Assets.clear();
    m_InstanceData.clear();
    m_InstanceData.shrink_to_fit();
}

// The split follows where the data ends up: sizes, rectangles and flags go into the batch
// material, while vertices and indices go into the mesh. A change in one half therefore rebuilds
// only that side. The material reference is in neither hash; it is compared through the batch's
// materialHash.
void BillboardBatchManager::ComputeHashes(const Billboard& billboard, uint32_t& imageHash, uint32_t& geometryHash)
{
    uint32_t crc = CRCBegin();
    crc = CRCFeed(crc, &billboard.width, 4);
    crc = CRCFeed(crc, &billboard.height, 4);
    crc = CRCFeed(crc, &billboard.bottom, 4);
    crc = CRCFeed(crc, billboard.imageTexCoords.data(), billboard.imageTexCoords.size() * sizeof(Vector4f));
    crc = CRCFeed(crc, billboard.rotated.data(), billboard.rotated.size());
    imageHash = CRCDone(crc);
    crc = CRCBegin();
    crc = CRCFeed(crc, billboard.vertices.data(), billboard.vertices.size() * sizeof(Vector2f));
    crc = CRCFeed(crc, billboard.indices.data(), billboard.indices.size() * sizeof(uint16_t));
    geometryHash = CRCDone(crc);
}

// Gives equal values for materials that can share a batch, and 0 for none. Calling it writes to
// the asset's own material.
uint32_t BillboardBatchManager::ComputeBillboardMaterialHash(Orlim::Material* material)
{
    if (material == nullptr)
        return 0;
    // Whatever an asset's material holds in the batch properties must not keep two
    // otherwise equal materials apart, so they are cleared on the material itself.
    const BillboardProperties& names = BillboardPropertyNames();
    const ColorRGBAf zero(0, 0, 0, 0);
    material->SetColor(names.instanceData, zero);
    for (int i = 0; i < kBillboardMaxAssetsPerBatch; ++i)
    {
        material->SetColor(names.treeInfo[i], zero);
        material->SetColor(names.treeSize[i], zero);
    }
    for (int i = 0; i < kBillboardMaxImagesPerBatch; ++i)
        material->SetColor(names.imageTexCoords[i], zero);
    return material->ComputeCRC();
}

// Puts the entry into a batch with room, or into a new one, and takes a fresh copy, hashes and
// mesh. On false the entry stays registered without a batch, and RearrangeBatchesIfAssetChanged
// tries again before a later camera, so an asset that loads late or gets its material later still
// appears.
bool BillboardBatchManager::Batch(int assetID, BillboardAssetData& entry)
{
    if (entry.batch != nullptr)
        return true;
    BillboardAsset* asset = LoadedAsset(assetID);
    if (asset == nullptr)
        return false;
    const Billboard& billboard = asset->GetData();
    Orlim::Material* material = billboard.material.GetInstanceID() != 0 ? static_cast<Orlim::Material*>(billboard.material) : nullptr;
    if (material == nullptr)
        return false;
    const int images = billboard.GetImageCount();
    if (images == 0)
        return false;
    // Even an empty batch could not hold this many, so no search would help.
    if (images > kBillboardMaxImagesPerBatch)
    {
        ErrorStringWithInstanceID(Format("Tree '%s' have too many billboard images (max %d).", asset->GetName(), int(kBillboardMaxImagesPerBatch)),
                                  assetID);
        return false;
    }
    const uint32_t hash = ComputeBillboardMaterialHash(material);
    BillboardBatch* chosen = nullptr;
    // A batch must match in material and have room for both one more asset and all of its images;
    // the first that fits is taken.
    for (BillboardBatch* batch : m_Batches)
        if (batch->materialHash == hash && batch->AssetCount() < kBillboardMaxAssetsPerBatch &&
            batch->ImageCountExcept(nullptr) + images <= kBillboardMaxImagesPerBatch)
        {
            chosen = batch;
            break;
        }
    if (chosen == nullptr)
    {
        chosen = ORLIM_NEW(BillboardBatch, kMemTerrain)(kMemTerrain);
        chosen->materialHash = hash;
        m_Batches.insert(chosen);
    }
    // Both materials lack the new slot's properties until they are rebuilt. The flags delay that
    // work to the next request for each.
    chosen->materialDirty = true;
    chosen->materialIntermediateDirty = true;
    // A hole is filled before the array grows, so slot numbers stay below the limit on assets,
    // which also sizes the property names and the submit array.
    int slot = chosen->SlotOf(nullptr);
    if (slot < 0)
    {
        slot = int(chosen->slots.size());
        chosen->slots.push_back(&entry);
    }
    else
        chosen->slots[size_t(slot)] = &entry;
    entry.batch = chosen;
    // Draws use this copy, not the asset, so an edit cannot alter the data under a pending draw.
    // The hashes are taken from the copy for the same reason: they describe what is drawn.
    entry.copy = billboard;
    ComputeHashes(entry.copy, entry.imageHash, entry.geometryHash);
    entry.mesh = CreateBillboardMesh(entry.copy, slot);
    return true;
}

// Takes the entry out of its batch and destroys its mesh, along with the batch if nobody is left
// in it. An entry without a batch is left as it is, so calling it twice does no harm. The entry
// itself remains and can be batched again.
void BillboardBatchManager::Unbatch(BillboardAssetData& entry)
{
    BillboardBatch* batch = entry.batch;
    if (batch == nullptr)
        return;
    // A pending batched draw may still read the copy and the mesh.
    if (entry.fence != 0)
        GetGfxDevice().WaitOnCPUFence(entry.fence);
    // The slot is set to null and not erased: erasing would shift later assets, whose slot numbers
    // are already written into their meshes.
    const int slot = batch->SlotOf(&entry);
    if (slot >= 0)
        batch->slots[size_t(slot)] = nullptr;
    if (batch->AssetCount() != 0)
    {
        batch->materialDirty = true;
        batch->materialIntermediateDirty = true;
    }
    else
    {
        // The last asset has left, so the batch's materials go too; either may be null if it was
        // never requested.
        if (batch->material != nullptr)
            DestroySingleObject(batch->material);
        if (batch->materialIntermediate != nullptr)
            DestroySingleObject(batch->materialIntermediate);
        m_Batches.erase(batch);
        ORLIM_DELETE(batch, kMemTerrain);
    }
    if (entry.mesh != nullptr)
        DestroySingleObject(entry.mesh);
    // Back to the unbatched state, so that Batch treats the entry as new and later code waits on
    // no old fence.
    entry.mesh = nullptr;
    entry.fence = 0;
    entry.batch = nullptr;
    entry.imageHash = 0;
    entry.geometryHash = 0;
}

// ---- registration ----

void BillboardBatchManager::Register(PPtr<BillboardAsset> asset)
{
    const int id = asset.GetInstanceID();
    if (id == 0)
        return;
    // One entry serves all users of an asset. The user is counted even if Batch fails, so each
    // Register needs its own Unregister.
    AssetMap::iterator found = m_Assets.find(id);
    if (found == m_Assets.end())
        found = m_Assets.insert(std::make_pair(id, ORLIM_NEW(BillboardAssetData, kMemTerrain)(kMemTerrain))).first;
    ++found->second->userCount;
    Batch(id, *found->second);
}

void BillboardBatchManager::Unregister(PPtr<BillboardAsset> asset)
{
    AssetMap::iterator found = m_Assets.find(asset.GetInstanceID());
    if (found == m_Assets.end())
        return;
    BillboardAssetData* entry = found->second;
    // The old value is compared, so only the step from 1 to 0 removes the entry. Unbatch runs
    // before the delete because the batch still points to the entry.
    if (entry->userCount-- == 1)
    {
        Unbatch(*entry);
        m_Assets.erase(found);
        ORLIM_DELETE(entry, kMemTerrain);
    }
}

bool BillboardBatchManager::FindData(PPtr<BillboardAsset> asset, BillboardAssetData*& out)
{
    AssetMap::iterator found = m_Assets.find(asset.GetInstanceID());
    out = found != m_Assets.end() ? found->second : nullptr;
    return out != nullptr;
}

// The material is rebuilt here, on request, so several changes in a row cost one rebuild. The
// pointer stays the same over rebuilds and lasts until the batch loses its last asset; BeginBatch
// later finds the batch by it. Null means the asset is unknown or not batched.
Orlim::Material* BillboardBatchManager::GetMaterial(PPtr<BillboardAsset> asset)
{
    BillboardAssetData* entry;
    if (!FindData(asset, entry) || entry->batch == nullptr)
        return nullptr;
    BillboardBatch& batch = *entry->batch;
    if (batch.materialDirty)
    {
        UpdateBatchMaterial(batch, batch.material);
        batch.materialDirty = false;
    }
    return batch.material;
}

// Works like GetMaterial on the second material, which has its own flag because the two are
// requested independently.
Orlim::Material* BillboardBatchManager::GetMaterialIntermediate(PPtr<BillboardAsset> asset)
{
    BillboardAssetData* entry;
    if (!FindData(asset, entry) || entry->batch == nullptr)
        return nullptr;
    BillboardBatch& batch = *entry->batch;
    if (batch.materialIntermediateDirty)
    {
        UpdateBatchMaterial(batch, batch.materialIntermediate);
        batch.materialIntermediateDirty = false;
    }
    return batch.materialIntermediate;
}

Mesh* BillboardBatchManager::GetMesh(PPtr<BillboardAsset> asset)
{
    BillboardAssetData* entry;
    if (!FindData(asset, entry) || entry->batch == nullptr)
        return nullptr;
    return entry->mesh;
}

// Fills the material from the source asset's material plus the properties of every occupied slot.
// The pointer comes by reference, so a material made here is stored in the batch.
void BillboardBatchManager::UpdateBatchMaterial(BillboardBatch& batch, Orlim::Material*& material)
{
    if (material == nullptr)
    {
        material = static_cast<Orlim::Material*>(
            Object::Produce(Orlim::Material::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        material->Reset();
        material->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        material->SetHideFlags(kBillboardHelperHideFlags);
        material->SetName("BillboardBatchManager Material");
    }
    // Assets in a batch share one material hash, so the material of any of them can be the source;
    // this loop ends with the last occupied slot.
    const BillboardAssetData* last = nullptr;
    for (const BillboardAssetData* slot : batch.slots)
        if (slot != nullptr)
            last = slot;
    Orlim::Material* source = last != nullptr && last->copy.material.GetInstanceID() != 0 ? static_cast<Orlim::Material*>(last->copy.material) : nullptr;
    if (source == nullptr)
    {
        material->SetShader(nullptr);
        return;
    }
    OrlimPropertySheet& saved = material->GetWritableSavedProperties();
    // Starting from an empty sheet drops what earlier occupants of now empty slots left behind.
    // The source's properties come next, and the batch's own values are written over them.
    saved = OrlimPropertySheet();
    saved.AddNewSerializedProps(source->GetSavedProperties());
    SetSavedColor(saved, BillboardPropertyNames().instanceData, ColorRGBAf(0, 0, 0, 0));
    // Runs on over all slots. Empty slots take no images, so the rectangles lie without gaps even
    // when slot numbers have them.
    int imageIndex = 0;
    for (size_t s = 0; s < batch.slots.size(); ++s)
        if (batch.slots[s] != nullptr)
            FillBatchProperties(saved, batch.slots[s]->copy, int(s), imageIndex);
    material->SetShader(source->GetShader());
    // Replaces the whole keyword set, so the face-camera keyword has to be set or cleared after
    // it; otherwise the source's own choice would win.
    material->SetShaderKeywords(source->GetShaderKeywords());
    if (FaceCameraPosition())
        material->EnableKeyword(keywordBillboardsFaceCameraPosition);
    else
        material->DisableKeyword(keywordBillboardsFaceCameraPosition);
    // The saved sheet was changed through a reference and not through the material's setters, so
    // this call has to follow the last write.
    material->ClearProperties();
}

// ---- per camera ----

void BillboardBatchManager::FillCameraProperties(MaterialPropertyBlock& block, const Matrix4x4f& cameraToWorld)
{
    // Everything is worked out in the horizontal plane, so billboards turn about the vertical axis
    // only. For an axis of (0, 0, 1) the tangent is (-1, 0, 0), the normal (0, 0, 1) and the angle
    // π/2, about 1.571.
    const Vector3f forward = cameraToWorld.GetAxisZ();
    Vector3f tangent(-forward.z, 0.0f, forward.x);
    const float length = SqrMagnitude(tangent);
    // Looking straight up or down: the camera's own side axis, as it is.
    if (length <= 1e-6f)
        tangent = cameraToWorld.GetAxisX();
    else
        tangent /= std::sqrt(length);
    Vector3f normal(tangent.z, 0.0f, -tangent.x);
    // atan2 gives -π to π; adding a full turn to negative results brings them into the range from
    // 0 to 2π. A normal of (0, 0, -1) gives -1.571 and becomes 4.712.
    float angle = std::atan2(normal.z, normal.x);
    if (angle < 0.0f)
        angle += kTwoPi;
    // The tangent taken from the side axis was not normalised, and its y is left out of the
    // normal, so the length need not be 1 here.
    normal /= Magnitude(normal);
    const BillboardProperties& names = BillboardPropertyNames();
    block.AddPropertyVector(names.tangent, Vector4f(tangent.x, tangent.y, tangent.z, 0.0f));
    block.AddPropertyVector(names.normal, Vector4f(normal.x, normal.y, normal.z, 0.0f));
    block.AddPropertyFloat(names.cameraXZAngle, angle);
}

void BillboardBatchManager::BeforeRender(const Camera& camera)
{
    // Layer 31 alone is the mask of the engine's own preview renders.
    if (camera.GetCullingMask() != 0x80000000u)
    {
        // Purging comes first, so no work is spent on batching or hashing entries that are about
        // to go. The camera properties below are refreshed for preview cameras as well.
        PurgeUnreferencedBillboardAssets();
        RearrangeBatchesIfAssetChanged();
    }
    m_CameraProperties.Clear();
    FillCameraProperties(m_CameraProperties, camera.GetCameraToWorldMatrix());
    m_CameraProperties.ComputeHash();
}

// Compares each registered asset with the copy that is drawn, and does the least that brings them
// together: a new batch, a dirty material or a new mesh. Entries without a batch get another try
// here.
void BillboardBatchManager::RearrangeBatchesIfAssetChanged()
{
    const bool face = FaceCameraPosition();
    // Unbatch and Batch change m_Batches and the entries but never m_Assets, so the loop's
    // iterators stay valid.
    for (AssetMap::value_type& item : m_Assets)
    {
        BillboardAssetData& entry = *item.second;
        if (entry.batch == nullptr && !Batch(item.first, entry))
            continue;
        BillboardAsset* asset = LoadedAsset(item.first);
        if (asset == nullptr)
        {
            Unbatch(entry);
            continue;
        }
        const Billboard& current = asset->GetData();
        Orlim::Material* material = current.material.GetInstanceID() != 0 ? static_cast<Orlim::Material*>(current.material) : nullptr;
        const uint32_t materialHash = ComputeBillboardMaterialHash(material);
        // The face-camera setting is a keyword on the batch material, so a change of it has to
        // reach every batch, just as a changed material does.
        if (materialHash != entry.batch->materialHash || face != m_LastFaceCameraPosition)
        {
            // Other assets still rely on this batch's hash, so the entry leaves and finds a place
            // again; Batch takes a new copy, which makes the checks below needless. An entry alone
            // in its batch keeps slot and mesh, and only the hash and flags are updated.
            if (entry.batch->AssetCount() > 1)
            {
                Unbatch(entry);
                Batch(item.first, entry);
                continue;
            }
            entry.batch->materialHash = materialHash;
            entry.batch->materialDirty = true;
            entry.batch->materialIntermediateDirty = true;
        }
        // If the others leave room for 6 images, growing from 4 to 6 stays in place, while growing
        // from 4 to 7 forces a move.
        if (current.GetImageCount() != entry.copy.GetImageCount() &&
            entry.batch->ImageCountExcept(&entry) + current.GetImageCount() > kBillboardMaxImagesPerBatch)
        {
            Unbatch(entry);
            Batch(item.first, entry);
            continue;
        }
        uint32_t imageHash, geometryHash;
        ComputeHashes(current, imageHash, geometryHash);
        const bool imagesChanged = imageHash != entry.imageHash;
        const bool geometryChanged = geometryHash != entry.geometryHash;
        if (imagesChanged)
        {
            entry.batch->materialDirty = true;
            entry.batch->materialIntermediateDirty = true;
            entry.imageHash = imageHash;
        }
        // The device may still be reading the copy handed to the last submission.
        if ((imagesChanged || geometryChanged) && entry.fence != 0)
        {
            GetGfxDevice().WaitOnCPUFence(entry.fence);
            // Passed: a later change waits for nothing, and a device made anew meets no old fence.
            entry.fence = 0;
        }
        if (geometryChanged)
        {
            if (entry.mesh != nullptr)
                DestroySingleObject(entry.mesh);
            // The entry has kept its slot, and the new mesh needs the same number in its vertex
            // colours.
            entry.mesh = CreateBillboardMesh(current, entry.batch->SlotOf(&entry));
            entry.geometryHash = geometryHash;
        }
        if (imagesChanged || geometryChanged)
            entry.copy = current;
    }
    m_LastFaceCameraPosition = face;
}

// Drops entries that nobody uses. The entry is deleted before its map node is erased, since the
// iterator is needed to reach it, and erase returns the next valid position.
void BillboardBatchManager::PurgeUnreferencedBillboardAssets(bool)
{
    for (AssetMap::iterator it = m_Assets.begin(); it != m_Assets.end();)
    {
        if (it->second->userCount != 0)
        {
            ++it;
            continue;
        }
        Unbatch(*it->second);
        ORLIM_DELETE(it->second, kMemTerrain);
        it = m_Assets.erase(it);
    }
}

// Fills a block for drawing a single billboard outside a batch: the asset takes slot 0 and its
// images start at 0. The instance values are the same four, in the same order, that a batched draw
// carries in uv1.
void BillboardBatchManager::MakeTempProperties(MaterialPropertyBlock& block, const Camera& camera, PPtr<BillboardAsset> asset, float widthScale,
                                               float heightScale, float rotation, float windTime)
{
    block.Clear();
    // A destroyed asset passed in by a script still gets the instance and camera values.
    if (BillboardAsset* resolved = asset.GetInstanceID() != 0 ? static_cast<BillboardAsset*>(asset) : nullptr)
    {
        // FillBatchProperties writes into a sheet, so a temporary one collects the values, which
        // are then passed to the block as vectors.
        OrlimPropertySheet sheet;
        int imageIndex = 0;
        FillBatchProperties(sheet, resolved->GetData(), 0, imageIndex);
        for (const OrlimPropertySheet::ColorMap::value_type& color : sheet.m_Colors)
            block.AddPropertyVector(color.first, Vector4f(color.second.r, color.second.g, color.second.b, color.second.a));
    }
    block.AddPropertyVector(BillboardPropertyNames().instanceData, Vector4f(widthScale, heightScale, rotation, windTime));
    FillCameraProperties(block, camera.GetCameraToWorldMatrix());
    block.ComputeHash();
}

// ---- geometry ----

Mesh* BillboardBatchManager::CreateBillboardMesh(const Billboard& billboard, int slot)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemTerrain, kObjectCreateRegisterLocked));
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetHideFlags(kBillboardHelperHideFlags);
    const size_t count = billboard.vertices.size();
    VertexStreamsLayout oneStream = {};
    oneStream.channelMasks[0] = kBillboardChannelMask;
    // All channels are placed in stream 0, so that one stream has the layout of BillboardVertex.
    mesh->ResizeVertices(uint32_t(count), kBillboardChannelMask, 0, GetBillboardVertexLayout(), oneStream);
    dynamic_array<BillboardVertex> vertices(kMemTempAlloc);
    vertices.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Position and uv1 belong to an instance and stay zero in the mesh; TransformBillboards
        // writes them for batched draws. The colour's last byte holds the slot, which selects the
        // asset's properties in the batch material.
        BillboardVertex& v = vertices[i];
        v.position = Vector3f(0, 0, 0);
        v.color[0] = v.color[1] = v.color[2] = 0;
        v.color[3] = uint8_t(slot);
        v.uv0 = billboard.vertices[i];
        v.uv1 = Vector4f(0, 0, 0, 0);
    }
    const VertexData& data = mesh->GetVertexData();
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    const ChannelInfo& color = data.GetChannel(kShaderChannelColor);
    const ChannelInfo& uv0 = data.GetChannel(kShaderChannelTexCoord0);
    const ChannelInfo& uv1 = data.GetChannel(kShaderChannelTexCoord1);
    // Only a mesh that holds the channels in the expected form takes the bytes.
    if (count != 0 && position.format == kChannelFormatFloat && position.dimension >= 3 && color.format == kChannelFormatColor &&
        color.dimension == 4 && uv0.format == kChannelFormatFloat && uv0.dimension >= 2 && uv1.format == kChannelFormatFloat && uv1.dimension >= 2 &&
        data.GetStream(0).stride == kBillboardVertexStride)
        mesh->SetVertexData(vertices.data(), sizeof(BillboardVertex), count, 0, 0);
    // One submesh is made even for an empty polygon, so the mesh has a valid if empty index range.
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(billboard.indices.data(), billboard.indices.size(), 0, kPrimitiveTriangles);
    mesh->SetChannelsDirty(kBillboardChannelMask, true);
    return mesh;
}

VertexDeclaration* BillboardBatchManager::GetBillboardVertexDeclaration(uint32_t channelMask)
{
    return GetBillboardVertexFormat().GetVertexDeclaration(channelMask, nullptr);
}

// Opens the batch that owns the material, which must come from GetMaterial or
// GetMaterialIntermediate. On false nothing is changed.
bool BillboardBatchManager::BeginBatch(Orlim::Material* material, const ChannelAssigns& channels)
{
    BillboardBatch* found = nullptr;
    // The null test matters because a batch's own pointers are null until first requested, and a
    // null argument would match them.
    for (BillboardBatch* batch : m_Batches)
        if (material != nullptr && (batch->material == material || batch->materialIntermediate == material))
        {
            found = batch;
            break;
        }
    if (found == nullptr)
        return false;
    m_CurrentBatch = found;
    // Only the address is kept, so the channels must live until EndBatchAndSubmit.
    m_CurrentChannels = &channels;
    m_InstanceData.clear();
    m_InstanceData.shrink_to_fit();
    m_VertexTotal = 0;
    m_IndexTotal = 0;
    return true;
}

// Adds one instance as eight floats and adds its polygon to the totals. Nothing is drawn yet.
void BillboardBatchManager::AddBatchInstance(int assetInstanceID, const Vector3f& position, float widthScale, float heightScale, float rotation,
                                             float windTime)
{
    // Nothing is open after a BeginBatch that found no batch: those instances are not drawn.
    if (m_CurrentBatch == nullptr)
        return;
    // Written as a negated comparison so that a NaN scale is refused together with zero and
    // negative ones.
    if (!(widthScale > 0.0f) || !(heightScale > 0.0f))
        return;
    uint32_t slot = kNoSlot;
    for (size_t i = 0; i < m_CurrentBatch->slots.size(); ++i)
    {
        const BillboardAssetData* entry = m_CurrentBatch->slots[i];
        AssetMap::const_iterator found = m_Assets.find(assetInstanceID);
        if (entry != nullptr && found != m_Assets.end() && found->second == entry)
        {
            slot = uint32_t(i);
            break;
        }
    }
    // An asset outside the batch has no billboard to draw.
    if (slot == kNoSlot)
        return;
    const Billboard& billboard = m_CurrentBatch->slots[slot]->copy;
    // The slot goes into the top byte, and its bits are copied into a float so that the record
    // stays a plain float array. Slot 3 gives 0x03000000.
    const uint32_t word = slot << 24;
    float slotWord;
    std::memcpy(&slotWord, &word, sizeof(slotWord));
    // The layout TransformBillboards reads: position in 0 to 2, slot in 3, and the values for uv1
    // in 4 to 7.
    const float record[8] = {position.x, position.y, position.z, slotWord, widthScale, heightScale, rotation, windTime};
    m_InstanceData.insert(m_InstanceData.end(), record, record + 8);
    // BeginDynamicBatching gets these totals as the space to reserve, so they must cover
    // everything that TransformBillboards will write.
    m_VertexTotal += uint32_t(billboard.vertices.size());
    m_IndexTotal += uint32_t(billboard.indices.size());
}

// Submits the collected instances, if there are any, and closes the batch in either case, so the
// next BeginBatch starts clean.
void BillboardBatchManager::EndBatchAndSubmit()
{
    if (m_CurrentBatch != nullptr && !m_InstanceData.empty())
    {
        GfxDevice& device = GetGfxDevice();
        // The number is fetched before the draw so that the entries can be marked with it; the
        // fence itself is inserted after the draw. Waiting on it later means the device is done
        // with the copies.
        const unsigned fence = device.GetNextCPUFence();
        const Billboard* billboards[kBillboardMaxAssetsPerBatch] = {};
        for (size_t i = 0; i < m_CurrentBatch->slots.size() && i < kBillboardMaxAssetsPerBatch; ++i)
        {
            BillboardAssetData* entry = m_CurrentBatch->slots[i];
            // The array is indexed by slot, so skipped entries leave a null in their place, and
            // TransformBillboards passes over their instances.
            if (entry != nullptr && entry->userCount > 0)
            {
                entry->fence = fence;
                billboards[i] = &entry->copy;
            }
        }
        VertexDeclaration* declaration = GetBillboardVertexDeclaration(m_CurrentChannels->GetSourceMap());
        device.BeginDynamicBatching(*m_CurrentChannels, kBillboardChannelMask, kBillboardVertexStride, declaration, m_VertexTotal, m_IndexTotal,
                                    kPrimitiveTriangles);
        device.DynamicBatchBillboards(billboards, kBillboardMaxAssetsPerBatch, m_InstanceData.data(), int(m_InstanceData.size()));
        device.EndDynamicBatching(kScaleNone);
        device.InsertCPUFence();
    }
    m_CurrentBatch = nullptr;
    m_CurrentChannels = nullptr;
    m_InstanceData.clear();
    m_InstanceData.shrink_to_fit();
    m_VertexTotal = 0;
    m_IndexTotal = 0;
}

// Expands the instance records into vertices and indices for one draw. vertexDst already points to
// the first vertex to write; firstVertex only shifts the indices. The counts written come back in
// the two out values, while the return value is the number of records, skipped ones included.
size_t TransformBillboards(uint8_t* vertexDst, uint16_t* indexDst, size_t firstVertex, const Billboard* const* billboards, int billboardCount,
                           const float* instanceData, int floatCount, size_t& outVertices, size_t& outIndices)
{
    const int instances = floatCount / 8;
    size_t base = firstVertex;
    size_t indices = 0;
    for (int n = 0; n < instances; ++n)
    {
        const uint32_t slot = SlotOfWord(instanceData[n * 8 + 3]);
        const Billboard* billboard = int(slot) < billboardCount ? billboards[slot] : nullptr;
        if (billboard == nullptr)
            continue;
        // Indices are relative to their own polygon and are moved to where its vertices will lie.
        // With firstVertex 100 and polygons of 6 and 4 vertices, the second starts at 106, so its
        // index 2 becomes 108, and outVertices ends as 10.
        const uint16_t delta = uint16_t(base);
        for (uint16_t index : billboard->indices)
            indexDst[indices++] = uint16_t(index + delta);
        base += billboard->vertices.size();
    }
    BillboardVertex* out = reinterpret_cast<BillboardVertex*>(vertexDst);
    // The second pass must skip exactly the records the first one skipped, or the vertices would
    // no longer lie where the indices point.
    for (int n = 0; n < instances; ++n)
    {
        const float* record = instanceData + n * 8;
        const uint32_t slot = SlotOfWord(record[3]);
        const Billboard* billboard = int(slot) < billboardCount ? billboards[slot] : nullptr;
        if (billboard == nullptr)
            continue;
        for (const Vector2f& corner : billboard->vertices)
        {
            out->position = Vector3f(record[0], record[1], record[2]);
            // The device's colour order exchanges the first and third bytes; only the slot is set.
            out->color[0] = 0;
            out->color[1] = 0;
            out->color[2] = 0;
            out->color[3] = uint8_t(slot);
            out->uv0 = corner;
            out->uv1 = Vector4f(record[4], record[5], record[6], record[7]);
            ++out;
        }
    }
    outVertices = base - firstVertex;
    outIndices = indices;
    return size_t(instances);
}

// Creates the manager on first use, which also registers the camera callback. The initialize
// callback calls this at startup.
BillboardBatchManager& GetBillboardBatchManager()
{
    if (s_billboardBatchManager == nullptr)
        s_billboardBatchManager = ORLIM_NEW_ALIGNED(BillboardBatchManager, kMemTerrain, 16)();
    return *s_billboardBatchManager;
}

// Null if the manager has not been created; unlike the function above, it never creates one.
BillboardBatchManager* GetBillboardBatchManagerPtr()
{
    return s_billboardBatchManager;
}
