#pragma once

// The one service behind every billboard drawn: it keeps a private copy and a small mesh
// of each billboard asset in use, groups assets whose materials differ only in the
// billboard properties into batches of at most four assets and 32 images with one
// material between them, notices edits of the assets by checksums before each camera
// render, and turns runs of instances of one batch into one dynamically batched draw.
// Main thread only; the device's render thread reads the copies of pending draws, which
// fences guard.

#include <map>
#include <set>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Billboard/BillboardAsset.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class ChannelAssigns;
class Mesh;
class OrlimPropertySheet;
class VertexDeclaration;
namespace Orlim { class Material; }

enum { kBillboardMaxAssetsPerBatch = 4, kBillboardMaxImagesPerBatch = 32, kBillboardVertexStride = 40, kBillboardChannelMask = 29 };

class BillboardBatchManager
{
public:
    struct BillboardBatch;

    struct BillboardAssetData
    {
        explicit BillboardAssetData(MemLabelId label) : copy(label) {}
        int userCount = 0;
        uint32_t imageHash = 0;
        uint32_t geometryHash = 0;
        BillboardBatch* batch = nullptr;
        Billboard copy;
        Mesh* mesh = nullptr;
        unsigned fence = 0;
    };

    struct BillboardBatch
    {
        explicit BillboardBatch(MemLabelId label) : slots(label) {}
        uint32_t materialHash = 0;
        Orlim::Material* material = nullptr;
        bool materialDirty = true;
        Orlim::Material* materialIntermediate = nullptr;
        bool materialIntermediateDirty = true;
        dynamic_array<BillboardAssetData*> slots;

        int AssetCount() const;
        int ImageCountExcept(const BillboardAssetData* entry) const;
        int SlotOf(const BillboardAssetData* entry) const;
    };

    BillboardBatchManager();
    ~BillboardBatchManager();

    void Register(PPtr<BillboardAsset> asset);
    void Unregister(PPtr<BillboardAsset> asset);
    Orlim::Material* GetMaterial(PPtr<BillboardAsset> asset);
    Orlim::Material* GetMaterialIntermediate(PPtr<BillboardAsset> asset);
    Mesh* GetMesh(PPtr<BillboardAsset> asset);
    bool FindData(PPtr<BillboardAsset> asset, BillboardAssetData*& out);

    // The instance values: the width and height scales, the rotation and the wind's sway clock.
    void MakeTempProperties(MaterialPropertyBlock& block, const Camera& camera, PPtr<BillboardAsset> asset, float widthScale, float heightScale,
                            float rotation, float windTime);

    bool BeginBatch(Orlim::Material* material, const ChannelAssigns& channels);
    // windTime: the tree wind's global sway clock (see BillboardRenderer::GetBillboardWindTime).
    void AddBatchInstance(int assetInstanceID, const Vector3f& position, float widthScale, float heightScale, float rotation, float windTime);
    void EndBatchAndSubmit();

    static Mesh* CreateBillboardMesh(const Billboard& billboard, int slot);
    static uint32_t ComputeBillboardMaterialHash(Orlim::Material* material);
    static VertexDeclaration* GetBillboardVertexDeclaration(uint32_t channelMask);
    static void FillCameraProperties(MaterialPropertyBlock& block, const Matrix4x4f& cameraToWorld);

    void BeforeRender(const Camera& camera);
    void RearrangeBatchesIfAssetChanged();
    void PurgeUnreferencedBillboardAssets(bool unused = false);

    const MaterialPropertyBlock& GetCameraProperties() const { return m_CameraProperties; }
    size_t GetBatchCount() const { return m_Batches.size(); }
    size_t GetAssetCount() const { return m_Assets.size(); }

private:
    typedef std::map<int, BillboardAssetData*, std::less<int>, LabelledAllocator<std::pair<const int, BillboardAssetData*>, kMemTerrainId> > AssetMap;
    typedef std::set<BillboardBatch*, std::less<BillboardBatch*>, LabelledAllocator<BillboardBatch*, kMemTerrainId> > BatchSet;

    bool Batch(int assetID, BillboardAssetData& entry);
    void Unbatch(BillboardAssetData& entry);
    void UpdateBatchMaterial(BillboardBatch& batch, Orlim::Material*& material);
    static void ComputeHashes(const Billboard& billboard, uint32_t& imageHash, uint32_t& geometryHash);

    AssetMap m_Assets;
    BatchSet m_Batches;
    bool m_LastFaceCameraPosition;
    BillboardBatch* m_CurrentBatch;
    const ChannelAssigns* m_CurrentChannels;
    dynamic_array<float> m_InstanceData;
    uint32_t m_VertexTotal;
    uint32_t m_IndexTotal;
    MaterialPropertyBlock m_CameraProperties;
};

BillboardBatchManager& GetBillboardBatchManager();
BillboardBatchManager* GetBillboardBatchManagerPtr();

// Writes the batched geometry of the instances: indices rebased from firstVertex, then
// one 40-byte vertex per polygon vertex of each instance. Instances whose slot names no
// billboard are skipped.
size_t TransformBillboards(uint8_t* vertexDst, uint16_t* indexDst, size_t firstVertex, const Billboard* const* billboards, int billboardCount,
                           const float* instanceData, int floatCount, size_t& outVertices, size_t& outIndices);
