#pragma once

// The surface of one terrain as one camera draws it: a complete quad tree over the
// heightmap's 17 x 17-vertex patches. Every frame it picks the cut of nodes to draw from
// the camera's distance and the allowed screen error, forces neighbours (also on linked
// terrains) to differ by at most one level, and hands each drawn node to the camera as a
// one-frame renderer. Vertex buffers circulate through a free list; index buffers are
// shared per edge mask.

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/IntermediateUsers.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class Heightmap;
class Mesh;
class MeshVertexFormat;
class TerrainData;
class Transform;
namespace Orlim { class Material; }

struct QuadTreeNode
{
    enum Visibility { kNotUsed = 0, kSplit = 1, kDrawn = 2 };
    enum Flags { kInSplatDistance = 1, kRebuildVertices = 2, kRefetchIndices = 4 };

    IndexBuffer* indexBuffer = nullptr;
    VertexBuffer* vertexBuffer = nullptr;
    int vertexStride = 0;
    DrawBuffersRange drawRange;
    AABB localBounds;
    int edgeMask = -1;
    float maxHeightError = 1.0f;
    int visibility = kNotUsed;
    int lastVisibility = kNotUsed;
    int x = 0, y = 0, level = 0;
    AABB bounds;
    uint8_t flags = 0;
};

class TerrainRenderer
{
public:
    enum { kPatchVertexCount = 289, kEdgeMaskCount = 16 };

    TerrainRenderer(int instanceID, PPtr<TerrainData> terrainData, const Vector3f& position);
    ~TerrainRenderer();

    // Arguments in the order left (-x), top (+z), right (+x), bottom (-z); null for none.
    void SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom);
    TerrainRenderer* GetLeftNeighbor() const { return m_Neighbors[kLeft]; }
    TerrainRenderer* GetTopNeighbor() const { return m_Neighbors[kTop]; }
    TerrainRenderer* GetRightNeighbor() const { return m_Neighbors[kRight]; }
    TerrainRenderer* GetBottomNeighbor() const { return m_Neighbors[kBottom]; }

    PPtr<TerrainData> GetTerrainData() const { return m_TerrainData; }
    const Vector3f& GetPosition() const { return m_Position; }
    int GetLevels() const { return m_Levels; }

    // The three steps of a frame; the manager runs each over every terrain before the next.
    void RenderStep1(Camera& camera, int maxLod, float pixelError, float splatDistance);
    // The same from a camera's numbers: field of view in degrees, near plane, pixel height.
    void RenderStep1(const Vector3f& cameraPosition, float fieldOfView, float nearClip, float pixelHeight, int maxLod, float pixelError,
                     float splatDistance);
    void RenderStep2();
    void RenderStep3(Camera* camera, int layer, bool castShadows, int reflectionProbeUsage, Transform* probeAnchor,
                     Orlim::Material* const* materials, int materialCount, Orlim::Material* baseMaterial);

    void ReloadAll();
    void ReloadPrecomputedError();
    void ReloadBounds();
    void UnloadFromGfxDevice();
    void ReloadToGfxDevice() {}
    void CleanupMeshes();

    // Lightmap state the terrain writes and every patch renderer carries.
    void SetLightmapIndices(uint16_t staticIndex, uint16_t dynamicIndex);
    void SetLightmapST(const Vector4f& st, LightmapType type);
    uint16_t GetLightmapIndex(LightmapType type) const { return m_LightmapIndex[type]; }
    const Vector4f& GetLightmapST(LightmapType type) const { return m_LightmapST[type]; }

    // Node addressing. Positions outside this terrain continue through the neighbour links.
    QuadTreeNode* GetNode(int x, int y, int level);
    QuadTreeNode* GetNodeAndRenderer(int x, int y, int level, TerrainRenderer*& owner);
    // Direction 0 is -x, 1 +x, 2 +z, 3 -z, at the node's level.
    QuadTreeNode* FindNeighbor(const QuadTreeNode& node, int direction);
    QuadTreeNode* FindNeighborAndRenderer(const QuadTreeNode& node, int direction, TerrainRenderer*& owner);
    // Children in the order (2x, 2y), (2x + 1, 2y), (2x, 2y + 1), (2x + 1, 2y + 1).
    QuadTreeNode* FindChild(const QuadTreeNode& node, int index);
    QuadTreeNode* FindParent(const QuadTreeNode& node);
    int GetIndex(int x, int y, int level) const;
    int GetPatchCountX(int level) const { return 1 << (m_Levels - level); }
    int GetPatchCountY(int level) const { return 1 << (m_Levels - level); }
    const Vector3f& GetNodePosition(const QuadTreeNode&) const { return m_Position; }
    const dynamic_array<QuadTreeNode>& GetNodes() const { return m_Quadtree; }
    // Set bits: the neighbour across that edge is absent or drawn at the same level or finer.
    int CalculateEdgeMask(const QuadTreeNode& node);

    // Device buffers.
    VertexBuffer* GetPatchVertexStream(int x, int y, int level, int& stride);
    IndexBuffer* GetPatchIndexBuffer(int edgeMask, int& indexCount);
    void ReclaimPatchVertexBuffer(VertexBuffer* buffer);
    MeshVertexFormat* GetPatchMeshVertexFormat();
    size_t GetFreeVertexBufferCount() const { return m_FreeVertexBuffers.size(); }
    // Draws one node with the current material pass; a second mesh's vertex streams,
    // when given, supply the channels it has in place of the patch's own.
    void DrawNode(QuadTreeNode& node, const ChannelAssigns& channels, Mesh* secondMesh = nullptr);

    // The node renderers this terrain queued that a camera has not drawn yet: they point
    // into the node array, so they are told before it goes.
    IntermediateUsers& GetQueuedNodeRenderers() { return m_QueuedNodeRenderers; }

    // The terrain as meshes of its finest patches, y outer; the caller owns them.
    std::vector<Mesh*> GetMeshPatches();
    Mesh* GetMeshForPatch(int x, int y, int level);

private:
    enum { kTop, kRight, kBottom, kLeft };

    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    const Heightmap* GetHeightmap() const;
    void ReadHeightmapShape();
    void RebuildNodes();
    QuadTreeNode* GetNodeAndRendererWithin(int x, int y, int level, TerrainRenderer*& owner, int hops);
    float DistanceSqrToNode(const QuadTreeNode& node) const;
    void MarkDrawn(QuadTreeNode& node);
    void RecursiveCalculateLod(QuadTreeNode& node);
    void MarkChildVisibilityRecurse(QuadTreeNode& node, int visibility);
    void EnforceLodTransitions(QuadTreeNode& node);
    void ForceSplitParent(QuadTreeNode& node);
    void RecursiveRenderMeshes(QuadTreeNode& node);
    void RecursiveRemoveMeshes(QuadTreeNode& node);
    void ReleaseNodeVertexBuffer(QuadTreeNode& node);
    void BuildRenderer(QuadTreeNode& node, bool rebuild, int edgeMask);
    void RenderNode(QuadTreeNode& node);
    void CreateQuadTreeNodeRenderer(QuadTreeNode& node, Orlim::Material* material);
    QuadTreeNode& Root() { return m_Quadtree[m_Quadtree.size() - 1]; }

    TerrainRenderer* m_Neighbors[4];
    PPtr<TerrainData> m_TerrainData;
    Vector3f m_Scale;
    int m_Levels;
    dynamic_array<QuadTreeNode> m_Quadtree;
    Vector3f m_Position;

    // Written by step 1.
    Vector3f m_CameraPosition;
    int m_MaxLodLevel;
    float m_LodScale;
    float m_SplatDistanceSqr;

    // Written by step 3.
    int m_Layer;
    Camera* m_Camera;
    bool m_CastShadows;
    Orlim::Material* const* m_Materials;
    int m_MaterialCount;
    Orlim::Material* m_BaseMaterial;
    int m_ReflectionProbeUsage;
    Transform* m_ProbeAnchor;

    uint16_t m_LightmapIndex[kLightmapTypeCount];
    Vector4f m_LightmapST[kLightmapTypeCount];

    dynamic_array<VertexBuffer*> m_FreeVertexBuffers;
    IndexBuffer* m_PatchIndexBuffers[kEdgeMaskCount];
    int m_PatchIndexCounts[kEdgeMaskCount];
    ChannelInfo m_PatchChannels[kShaderChannelCount];
    int m_PatchStride;
    MeshVertexFormat* m_PatchVertexFormat;
    IntermediateUsers m_QueuedNodeRenderers;
};

// The one-frame renderer of one drawn node and one material; from a pool of its own.
class QuadTreeNodeRenderer : public IntermediateRenderer
{
public:
    enum { s_PoolSize = 7200 };

    QuadTreeNodeRenderer();
    ~QuadTreeNodeRenderer() override;
    static void* operator new(size_t size);
    static void operator delete(void* pointer);
    static void StaticInitialize(void*);
    static void StaticDestroy(void*);

    void Setup(TerrainRenderer* terrainRenderer, QuadTreeNode* node, int reflectionProbeUsage, Transform* probeAnchor);
    void SetLightmapParams(uint16_t index, const Vector4f& scaleOffset, LightmapType type);
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void RenderWithSecondaryMesh(const ChannelAssigns& channels, Mesh* secondMesh);
    // Its terrain renderer or node array is going away: the request stays, drawing nothing.
    void OnAssetDeleted() override;

    TerrainRenderer* GetTerrainRenderer() const { return m_TerrainRenderer; }
    QuadTreeNode* GetNode() const { return m_Node; }

private:
    TerrainRenderer* m_TerrainRenderer;
    QuadTreeNode* m_Node;
};
