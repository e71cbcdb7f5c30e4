#pragma once

// The geometry asset: vertex data, 16-bit indices split into sub-meshes, bind poses
// and bone weights, blend shapes, bounds. The bulk data lives in a reference-counted
// SharedMeshData that the mesh copies before writing whenever anybody else holds it,
// so jobs and the render thread read a consistent snapshot without locks.

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Dynamics/CollisionMeshData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/IntermediateUsers.h"
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/MeshSkinningData.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/LinkedList.h"

class MeshVertexFormat;
struct MessageIdentifier;
struct MeshBuffers;
class VertexBuffer;
class IndexBuffer;

struct SubMesh
{
    int32_t topology = -1;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t reserved = 0;
    uint32_t triangleFirstByte = 0;
    uint32_t triangleIndexCount = 0;
    AABB localAABB = AABB::zero;

    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

typedef std::vector<SubMesh, LabelledAllocator<SubMesh, kMemGeometryId> > SubMeshContainer;

// Whether a sub-mesh's indices lie inside an index buffer of that many bytes.
inline bool SubMeshRangeIsInside(const SubMesh& sm, size_t indexBytes)
{
    return sm.firstByte <= indexBytes && uint64_t(sm.indexCount) * 2 <= indexBytes - sm.firstByte;
}
typedef dynamic_array<uint32_t> TriangleList;

enum SetIndicesOptions
{
    kSetIndicesSource16Bit = 1,
    kSetIndicesRebuildCollision = 4,
    kSetIndicesNoCopy = 8,
    kSetIndicesWholeVertexRange = 16,
    kSetIndicesKeepBounds = 32,
};

// The device buffers of one mesh: all sub-meshes' indices and one buffer per used stream.
struct UploadedData
{
    IndexBuffer* indexBuffer = nullptr;
    VertexBuffer* vertexBuffers[kMaxVertexStreams] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t vertexStrides[kMaxVertexStreams] = {0, 0, 0, 0};

    void UnloadVertexStream(int stream);
    void UnloadIndexBuffer();
    void Unload();
    int GetRuntimeMemorySize() const;
};

class Mesh : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(Mesh, NamedObject, 43)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Mesh(MemLabelId label, ObjectCreationMode mode);
    ~Mesh() override;
    void ThreadedCleanup();
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Shared block.
    void UnshareMeshData();
    SharedMeshData* AcquireSharedMeshData() const;
    const SharedMeshData& GetSharedMeshData() const { return *m_SharedData; }
    const VertexData& GetVertexData() const { return m_SharedData->m_VertexData; }
    uint32_t GetVertexCount() const { return m_SharedData->m_VertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_SharedData->m_VertexData.GetChannelMask(); }
    bool HasChannel(int channel) const { return m_SharedData->m_VertexData.HasChannel(channel); }
    const dynamic_array<uint8_t, 16>& GetIndexBuffer() const { return m_SharedData->m_IndexBuffer; }

    // Sub-meshes and indices.
    size_t GetSubMeshCount() const { return m_SubMeshes.size(); }
    const SubMesh& GetSubMesh(size_t index) const { return m_SubMeshes[index]; }
    const SubMeshContainer& GetSubMeshes() const { return m_SubMeshes; }
    uint32_t GetTotalIndexCount() const { return uint32_t(m_SharedData->m_IndexBuffer.size() / 2); }
    const uint16_t* GetSubMeshBuffer16(size_t subMesh) const;
    DrawBuffersRange GetSubMeshDrawBuffersRange(size_t subMesh, bool tessellation) const;
    void UpdateSubMeshVertexRange(size_t subMesh);
    bool ValidateVertexCount(uint32_t vertexCount, const uint16_t* indices, size_t count) const;
    uint32_t GetPrimitiveCount() const;
    uint32_t CalculateTriangleCount() const;
    uint32_t GetTopologyMask() const;
    bool HasTopology(GfxPrimitiveType topology) const { return (GetTopologyMask() & (1u << topology)) != 0; }
    bool IsSuitableSizeForDynamicBatching() const;
    void ByteSwapIndices();

    // Bounds.
    const AABB& GetBounds() const { return m_LocalAABB; }
    void RecalculateBoundsInternal();
    void RecalculateSubmeshBoundsInternal(size_t subMesh);
    void RecalculateBounds();
    void RecalculateSubmeshBounds(size_t subMesh);
    void SetBounds(const AABB& bounds);
    void SetBounds(size_t subMesh, const AABB& bounds);

    // Vertex layout.
    VertexStreamsLayout CalculateStreamsLayout() const;
    void ResizeVertices(uint32_t vertexCount, uint32_t channels);
    void ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t reformat, const VertexChannelsLayout& layout);
    void ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t reformat, const VertexChannelsLayout& layout,
                        const VertexStreamsLayout& streams);
    void CreateDefaultFormatChannel(int channel);
    void CreateCustomFormatChannel(int channel, int format, int dimension);
    void RemoveChannel(int channel);
    void InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channels);

    // Changes and users.
    void SetChannelsDirty(uint32_t channels, bool indices);
    void NotifyObjectUsers(const MessageIdentifier& message);
    // Users hear kDidModifyMesh, kDidModifyBounds and kDidDeleteMesh; a user may unlink while handling one.
    void AddObjectUser(ListNode<Object>& user) { m_ObjectUsers.push_back(user); }
    // One-frame draws of this mesh hear of its deletion and of every change of its bounds.
    IntermediateUsers& GetIntermediateUsers() { return m_IntermediateUsers; }
    void Clear(bool keepVertexLayout);
    void SwapBlendShapeData(const BlendShapeData& shapes);
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes->data; }
    // A counted reference for a job that reads the blend shapes after this frame.
    SharedBlendShapeData* AcquireBlendShapeData() const;
    void MarkDynamic() { m_IsDynamic = true; }
    bool GetIsDynamic() const { return m_IsDynamic; }
    bool CanAccessFromScript() const { return m_IsReadable; }
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    void RebuildCollisionTriangles() { m_CollisionMesh.VertexDataHasChanged(); }
    // The cooked collision meshes, cooked on first use (again after a change of the vertices).
    physx::PxTriangleMesh* GetSharedPxMesh() { return m_CollisionMesh.GetSharedNxMesh(*this); }
    physx::PxConvexMesh* GetSharedPxConvexMesh() { return m_CollisionMesh.GetSharedNxConvexMesh(*this); }
    const CollisionMeshData& GetCollisionMeshData() const { return m_CollisionMesh; }
    CollisionMeshData& GetCollisionMeshData() { return m_CollisionMesh; }
    int GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(int compression) { m_MeshCompression = uint8_t(compression); }
    uint32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(uint32_t flags) { m_MeshUsageFlags = flags; }
    uint32_t GetMeshIDSmall() const { return m_MeshID; }
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    void SetBoneNameHashes(const dynamic_array<uint32_t>& hashes) { m_BoneNameHashes = hashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    bool GetVerticesDirty() const { return m_VerticesDirty; }
    bool GetIndicesDirty() const { return m_IndicesDirty; }
    bool GetVertexColorsSwizzled() const { return m_VertexColorsSwizzled; }
    // For code that writes the colour bytes itself, already in the device's order.
    void SetVertexColorsSwizzled(bool swizzled) { m_VertexColorsSwizzled = swizzled; }
    // The label the device buffers are created under.
    void SetBufferLabel(GfxBufferLabel label) { m_BufferLabel = uint8_t(label); }
    int GetInstantiatedFor() const { return m_InstantiatedFor; }
    void SetInstantiatedForInternal(int instanceID) { m_InstantiatedFor = instanceID; }

    // Geometry access.
    void SetVertices(const Vector3f* positions, size_t count);
    void SetNormals(const Vector3f* normals, size_t count);
    void SetTangents(const Vector4f* tangents, size_t count);
    void SetUv(int uvSet, const float* values, int dimension, size_t count);
    void SetUv(int uvSet, const Vector2f* values, size_t count) { SetUv(uvSet, reinterpret_cast<const float*>(values), 2, count); }
    void SetColors(const ColorRGBA32* colors, size_t count);
    void SetColors(const ColorRGBAf* colors, size_t count);
    void SetVertexData(const void* data, size_t elementSize, size_t count, size_t destVertex, int stream);
    void GetVertexData(void* dest, size_t elementSize, size_t count, int stream);
    void ExtractVertexArray(Vector3f* out) const;
    void ExtractNormalArray(Vector3f* out) const;
    void ExtractTangentArray(Vector4f* out) const;
    void ExtractUvArray(int uvSet, float* out, int dimension) const;
    void ExtractColorArray(ColorRGBA32* out) const;
    void ExtractColorArray(ColorRGBAf* out) const;
    int GetPreferredTexCoordChannel(int channel) const;

    bool GetTriangles(TriangleList& triangles) const;
    bool GetTriangles(TriangleList& triangles, size_t subMesh) const;
    bool AppendTriangles(TriangleList& triangles, size_t subMesh) const;
    void GetIndices(TriangleList& indices, size_t subMesh) const;
    bool ExtractTriangle(uint32_t triangle, uint32_t* indices) const;
    static void QuadsToTriangles(const uint16_t* quads, size_t count, TriangleList& triangles);
    bool SetIndices(const uint32_t* indices, size_t count, size_t subMesh, GfxPrimitiveType topology);
    bool SetIndices(const uint16_t* indices, size_t count, size_t subMesh, GfxPrimitiveType topology);
    bool SetIndicesComplex(const void* indices, size_t count, size_t subMesh, GfxPrimitiveType topology, int options);
    void SetSubMeshCount(size_t count, bool recalculateBounds);
    // Sub-meshes of these index counts, laid out one after another as SetSubMeshCount(0),
    // SetSubMeshCount(count) and SetIndicesComplex(nullptr, counts[i], i, topology,
    // kSetIndicesNoCopy | kSetIndicesWholeVertexRange) from the first on lay them out, in one
    // pass; the index bytes are left unset, for a caller that writes every one of them next.
    void SetSubMeshIndexCountsForWriting(const uint32_t* counts, size_t count, GfxPrimitiveType topology);
    // A sub-mesh's vertex range as UpdateSubMeshVertexRange would find it, from a caller that
    // wrote its indices and knows their least and greatest.
    void SetSubMeshVertexRange(size_t subMesh, uint32_t firstVertex, uint32_t vertexCount);
    static void ConvertSubMeshesToTriangles(SubMeshContainer& subMeshes, dynamic_array<uint16_t>& indices);

    void SetBindposes(const Matrix4x4f* poses, size_t count);
    const BindPoses& GetBindposes() const { return m_SharedData->m_Skinning.m_BindPose; }
    bool SetBoneWeights(const BoneInfluence* weights, size_t count);
    const BoneInfluences& GetBoneWeights() const { return m_SharedData->m_Skinning.m_Skin; }
    void RecalculateNormals();
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    // The source's index bytes, sub-meshes and colour swizzle, as baking takes them over.
    void CopyIndicesAndSubMeshesFrom(const Mesh& source);
    // Stores the bounds without telling the users.
    void SetLocalAABBDirect(const AABB& bounds) { m_LocalAABB = bounds; }

    // Skinning data.
    const void* GetSkinInfluence(int bonesPerVertex);
    bool VerifyBoneIndices(int boneCount);
    const dynamic_array<MinMaxAABB>& GetCachedBonesBounds();
    void ClearSkinCache();

    // GPU data.
    void UploadMeshData(bool markNoLongerReadable);
    void CreateMesh();
    bool GetMeshBuffers(MeshBuffers& buffers, uint32_t requiredChannels, Mesh* additionalStreams = nullptr, bool appendOnly = false);
    void GetVertexBufferData(VertexBufferData& data) const;
    // Whether the vertex bytes are still in memory (batching transforms them on the CPU).
    bool HasVertexData() const { return m_SharedData->m_VertexData.GetDataPtr() != nullptr; }
    void UpdateVertexFormat();
    void SwizzleVertexColorsIfNeeded(bool convertBytes);
    void UnswizzleVertexColors(bool convertBytes);
    void UnloadFromGfxDevice();
    void ReloadToGfxDevice();
    void CheckIfBuffersLost() {}
    VertexBuffer* QueryGpuSkinSourceBuffer(int bonesPerVertex);
    void InvalidateGpuSkinSourceBuffers();
    const UploadedData& GetUploadedData() const { return m_Uploaded; }
    MeshVertexFormat* GetVertexFormat() const { return m_VertexFormat; }

    // Index and channel data without the checks of the setters; for the compressed form.
    dynamic_array<uint8_t, 16>& GetIndexBufferWritable() { return m_SharedData->m_IndexBuffer; }
    BoneInfluences& GetBoneWeightsWritable() { return m_SharedData->m_Skinning.m_Skin; }
    VertexData& GetVertexDataWritable() { return m_SharedData->m_VertexData; }

    // The mesh ids renderers read; one generator for the process.
    static void InitializeMeshIDGenerator();
    static void CleanupMeshIDGenerator();

private:
    void SetIndexData(size_t subMesh, size_t count, const void* indices, GfxPrimitiveType topology, int options);
    void NotifyBoundsChanged();
    void ReleaseSharedData();
    // The blend shapes to edit, copied first when a job still reads them.
    BlendShapeData& GetWritableBlendShapeData();
    void DestroyGpuSkinSourceBuffers();
    template<class TransferFunction> void TransferUncompressedFields(TransferFunction& transfer, bool keep);
    // Meshes stored at version 5 and below keep each vertex attribute in an array of its own.
    template<class TransferFunction> void TransferLegacyVertexArrays(TransferFunction& transfer);

    SharedMeshData* m_SharedData;
    uint8_t m_MeshCompression;
    bool m_IsReadable;
    bool m_KeepVertices;
    bool m_KeepIndices;
    uint32_t m_MeshID;
    uint32_t m_MeshUsageFlags;
    SubMeshContainer m_SubMeshes;
    SharedBlendShapeData* m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    uint32_t m_RootBoneNameHash;
    dynamic_array<MinMaxAABB> m_CachedBonesAABB;
    VertexBuffer* m_GpuSkinSourceBuffers[3];
    int32_t m_MaxBoneIndex;
    AABB m_LocalAABB;
    CollisionMeshData m_CollisionMesh;
    List<Object> m_ObjectUsers;
    IntermediateUsers m_IntermediateUsers;
    int m_InstantiatedFor;
    UploadedData m_Uploaded;
    MeshVertexFormat* m_VertexFormat;
    bool m_VerticesDirty;
    bool m_IndicesDirty;
    bool m_IsDynamic;
    uint8_t m_BufferLabel;
    bool m_VertexColorsSwizzled;
};

// The owner's private copy of the mesh (made once per owner), or the mesh itself when
// it holds no vertex bytes to copy.
Mesh* GetInstantiatedMesh(Mesh* mesh, Object* owner);
