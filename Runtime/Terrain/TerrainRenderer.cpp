/*
 * Draws a heightmap as a quadtree of patches with equal vertex counts, level 0 being the finest.
 * Step 1 picks nodes by camera distance and height error, step 2 splits nodes that are too coarse
 * beside their neighbours, and step 3 queues renderer objects whose Render comes back to DrawNode,
 * where device buffers are filled when needed. Linked terrains read and change each other's node
 * visibility, so each step has to finish on all of them before the next begins. Queued renderers
 * hold raw node pointers and must be notified before the node array is replaced.
 */
#include "Runtime/Terrain/TerrainRenderer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/Camera/AddIntermediateRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/TriStripper.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainIndexGenerator.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/StrideIterator.h"

namespace
{
    // Bytes per patch vertex: position 12, normal 12 and one UV pair 8. The channel offsets set in
    // the constructor and the iterators in GetPatchVertexStream depend on this layout, so they
    // have to change together.
    const int kPatchStride = 32;
    // A walk through neighbour links that has not arrived after this many terrains is
    // going round in circles (links a script set between terrains of unequal sizes).
    const int kMaxNeighborHops = 8;

    // Null outside the span between StaticInitialize and StaticDestroy; operator new and operator
    // delete then use the general allocator.
    MemoryPool* s_QuadTreeNodeRendererPool = nullptr;
    RegisterRuntimeInitializeAndCleanup s_QuadTreeNodeRendererPoolCallbacks(&QuadTreeNodeRenderer::StaticInitialize,
                                                                           &QuadTreeNodeRenderer::StaticDestroy);

    ChannelInfo PatchChannel(int offset, int dimension)
    {
        ChannelInfo channel;
        channel.stream = 0;
        channel.offset = uint8_t(offset);
        channel.format = kChannelFormatFloat;
        channel.dimension = uint8_t(dimension);
        return channel;
    }
}

// The unnamed int is not read. Without terrain data m_Levels stays 0, which leaves a tree of one
// root node; GetPatchVertexStream then returns null and nothing is drawn.
TerrainRenderer::TerrainRenderer(int, PPtr<TerrainData> terrainData, const Vector3f& position)
    : m_Neighbors{ nullptr, nullptr, nullptr, nullptr }
    , m_TerrainData(terrainData)
    , m_Scale(1, 1, 1)
    , m_Levels(0)
    , m_Quadtree(kMemTerrain)
    , m_Position(position)
    , m_CameraPosition(0, 0, 0)
    , m_MaxLodLevel(0)
    , m_LodScale(1)
    , m_SplatDistanceSqr(0)
    , m_Layer(0)
    , m_Camera(nullptr)
    , m_CastShadows(false)
    , m_Materials(nullptr)
    , m_MaterialCount(0)
    , m_BaseMaterial(nullptr)
    , m_ReflectionProbeUsage(0)
    , m_ProbeAnchor(nullptr)
    , m_FreeVertexBuffers(kMemTerrain)
    , m_PatchStride(kPatchStride)
    , m_PatchVertexFormat(nullptr)
{
    for (int type = 0; type < kLightmapTypeCount; ++type)
    {
        m_LightmapIndex[type] = 0xFFFF;
        // A scale of one and an offset of zero, until SetLightmapST gives the terrain its place in
        // a lightmap.
        m_LightmapST[type] = Vector4f(1, 1, 0, 0);
    }
    for (int mask = 0; mask < kEdgeMaskCount; ++mask)
    {
        m_PatchIndexBuffers[mask] = nullptr;
        m_PatchIndexCounts[mask] = 0;
    }
    m_PatchChannels[kShaderChannelVertex] = PatchChannel(0, 3);
    m_PatchChannels[kShaderChannelNormal] = PatchChannel(12, 3);
    m_PatchChannels[kShaderChannelTexCoord0] = PatchChannel(24, 2);
    // Both UV channels read the same two floats at byte 24, so the second set costs no vertex
    // memory.
    m_PatchChannels[kShaderChannelTexCoord1] = PatchChannel(24, 2);
    // The shape comes first because RebuildNodes sizes the node array from m_Levels.
    ReadHeightmapShape();
    RebuildNodes();
}

TerrainRenderer::~TerrainRenderer()
{
    // Renderers still queued point at this object and its nodes, so they are cut loose before
    // either goes away.
    m_QueuedNodeRenderers.Notify(kImNotifyAssetDeleted);
    // Nodes hand their vertex buffers to the free list, so the loop after this one deletes those
    // as well as the spare ones. Index buffers belong to the mask table, not to the nodes.
    for (QuadTreeNode& node : m_Quadtree)
        ReleaseNodeVertexBuffer(node);
    const bool device = IsGfxDevice();
    for (VertexBuffer* buffer : m_FreeVertexBuffers)
        if (device)
            GetGfxDevice().DeleteVertexBuffer(buffer);
    for (IndexBuffer*& buffer : m_PatchIndexBuffers)
    {
        if (buffer != nullptr && device)
            GetGfxDevice().DeleteIndexBuffer(buffer);
        buffer = nullptr;
    }
}

// Sets this side of the links only; the neighbour needs its own call to point back. The pointers
// are not owned, so a linked renderer has to outlive the link.
void TerrainRenderer::SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom)
{
    m_Neighbors[kTop] = top;
    m_Neighbors[kRight] = right;
    m_Neighbors[kBottom] = bottom;
    m_Neighbors[kLeft] = left;
}

// Resolves the reference on each call and may load the terrain data. The result is null when the
// data is gone, so callers test it each time and do not keep the pointer.
const Heightmap* TerrainRenderer::GetHeightmap() const
{
    const TerrainData* data = ResolveTerrainReference<TerrainData>(m_TerrainData.GetInstanceID());
    return data != nullptr ? &data->GetHeightmap() : nullptr;
}

// Keeps the previous scale and level count when there is no heightmap, so the node array and
// m_Levels still agree.
void TerrainRenderer::ReadHeightmapShape()
{
    if (const Heightmap* heightmap = GetHeightmap())
    {
        m_Scale = heightmap->GetScale();
        m_Levels = heightmap->GetLevels();
    }
}

// ---------------------------------------------------------------------------
// Nodes

int TerrainRenderer::GetIndex(int x, int y, int level) const
{
    // Levels lie one after another, finest first, each stored row by row. With m_Levels 2, level 0
    // fills slots 0 to 15, level 1 slots 16 to 19 and the root is slot 20; node (1, 1) of level 1
    // is 16 + 1 + 2 = 19.
    int offset = 0;
    for (int i = 0; i < level; ++i)
        offset += 1 << (2 * (m_Levels - i));
    return offset + x + (y << (m_Levels - level));
}

// Replaces every node, which drops buffer pointers and invalidates node addresses. ReloadAll
// therefore releases the buffers and notifies queued renderers before calling it.
void TerrainRenderer::RebuildNodes()
{
    m_Quadtree.clear();
    // The root has the highest index, so its index plus one is the node count: 21 for m_Levels 2.
    m_Quadtree.resize_initialized(size_t(GetIndex(0, 0, m_Levels)) + 1, QuadTreeNode());
    const Heightmap* heightmap = GetHeightmap();
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int n = GetPatchCountX(level);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                QuadTreeNode& node = m_Quadtree[size_t(GetIndex(x, y, level))];
                node.x = x;
                node.y = y;
                node.level = level;
                if (heightmap == nullptr)
                    continue;
                node.maxHeightError = heightmap->GetMaximumHeightError(x, y, level);
                node.bounds = heightmap->GetBounds(x, y, level);
                // The heightmap's bounds are relative to the terrain. These are moved into the
                // world for the camera distance test, while localBounds stays unmoved for the
                // renderer, whose matrix adds the position.
                node.bounds.GetCenter() += m_Position;
            }
    }
}

QuadTreeNode* TerrainRenderer::GetNode(int x, int y, int level)
{
    TerrainRenderer* owner = nullptr;
    return GetNodeAndRenderer(x, y, level, owner);
}

QuadTreeNode* TerrainRenderer::GetNodeAndRenderer(int x, int y, int level, TerrainRenderer*& owner)
{
    return GetNodeAndRendererWithin(x, y, level, owner, 0);
}

// Coordinates outside this terrain are carried over into the linked one. With 4 patches a side, x
// = -1 becomes x = 3 in the left neighbour, and x = 4 becomes x = 0 in the right one. The result
// is null where there is no link, where the level does not exist in the terrain reached, or once
// the hop limit is passed; owner is then null too.
QuadTreeNode* TerrainRenderer::GetNodeAndRendererWithin(int x, int y, int level, TerrainRenderer*& owner, int hops)
{
    owner = nullptr;
    if (level < 0 || level > m_Levels || hops > kMaxNeighborHops)
        return nullptr;
    const int n = GetPatchCountX(level);
    const bool xInside = x >= 0 && x < n, yInside = y >= 0 && y < n;
    if (xInside && yInside)
    {
        owner = this;
        return &m_Quadtree[size_t(GetIndex(x, y, level))];
    }
    // A diagonal goes along x first when that link exists.
    if (!xInside)
        if (TerrainRenderer* next = m_Neighbors[x < 0 ? kLeft : kRight])
            return next->GetNodeAndRendererWithin(x < 0 ? x + n : x - n, y, level, owner, hops + 1);
    // Also reached when x is outside but has no link on that side: x goes along unchanged, and the
    // next terrain tries its own x link.
    if (!yInside)
        if (TerrainRenderer* next = m_Neighbors[y < 0 ? kBottom : kTop])
            return next->GetNodeAndRendererWithin(x, y < 0 ? y + n : y - n, level, owner, hops + 1);
    return nullptr;
}

QuadTreeNode* TerrainRenderer::FindNeighbor(const QuadTreeNode& node, int direction)
{
    TerrainRenderer* owner = nullptr;
    return FindNeighborAndRenderer(node, direction, owner);
}

// The neighbour has the same level as the node, whether or not it is drawn. The owner comes back
// with it because a node's parent and children must be looked up in the array of the terrain that
// holds it.
QuadTreeNode* TerrainRenderer::FindNeighborAndRenderer(const QuadTreeNode& node, int direction, TerrainRenderer*& owner)
{
    // The order fixes the meaning of the edge mask bits: bit 0 is -x, bit 1 is +x, bit 2 is +y and
    // bit 3 is -y.
    static const int kOffsets[4][2] = { { -1, 0 }, { 1, 0 }, { 0, 1 }, { 0, -1 } };
    return GetNodeAndRenderer(node.x + kOffsets[direction][0], node.y + kOffsets[direction][1], node.level, owner);
}

// Bit 0 of the index picks the x half and bit 1 the y half: child 3 of node (1, 0) is (3, 1) one
// level finer. Level 0 gives null, so callers that dereference the result must stay above it.
QuadTreeNode* TerrainRenderer::FindChild(const QuadTreeNode& node, int index)
{
    if (node.level == 0)
        return nullptr;
    return &m_Quadtree[size_t(GetIndex(2 * node.x + (index & 1), 2 * node.y + (index >> 1), node.level - 1))];
}

// Integer division undoes FindChild: (3, 1) leads back to (1, 0). The root has no parent and gives
// null.
QuadTreeNode* TerrainRenderer::FindParent(const QuadTreeNode& node)
{
    if (node.level >= m_Levels)
        return nullptr;
    return &m_Quadtree[size_t(GetIndex(node.x / 2, node.y / 2, node.level + 1))];
}

// ---------------------------------------------------------------------------
// Step 1: the level of detail

void TerrainRenderer::RenderStep1(Camera& camera, int maxLod, float pixelError, float splatDistance)
{
    RenderStep1(camera.GetPosition(), camera.GetFov(), camera.GetNear(), camera.GetCameraRect(true).height, maxLod, pixelError, splatDistance);
}

void TerrainRenderer::RenderStep1(const Vector3f& cameraPosition, float fieldOfView, float nearClip, float pixelHeight, int maxLod,
                                  float pixelError, float splatDistance)
{
    if (m_Quadtree.empty())
        return;
    // Held between 0 and the root's level, so the descent from the root is sure to meet this level
    // and stop before it asks a level 0 node for children.
    m_MaxLodLevel = maxLod < 0 ? 0 : (maxLod > m_Levels ? m_Levels : maxLod);
    const float t = std::tan(fieldOfView * 0.5f / 360.0f * 2.0f * 3.14159265358979323846f);
    // The near distance cancels out, leaving pixelHeight / (2 * pixelError * |t|): the distance at
    // which one unit of height error covers pixelError pixels. With a 90 degree view, 1000 pixels
    // and an error of 5 this is 100, so a node whose error is 0.5 may be drawn from beyond 50
    // units.
    m_LodScale = (nearClip / std::fabs(nearClip * t)) / ((2.0f * pixelError) / pixelHeight);
    m_CameraPosition = cameraPosition;
    m_SplatDistanceSqr = splatDistance * splatDistance;
    RecursiveCalculateLod(Root());
}

float TerrainRenderer::DistanceSqrToNode(const QuadTreeNode& node) const
{
    return CalculateSqrDistance(m_CameraPosition, node.bounds);
}

// Makes the node a leaf of the drawn set and clears whatever an earlier frame marked beneath it.
// The neighbour tests rely on that: an unused node beside a drawn one means the area is covered by
// something coarser.
void TerrainRenderer::MarkDrawn(QuadTreeNode& node)
{
    node.visibility = QuadTreeNode::kDrawn;
    // The test is strict, so a splat distance of 0 puts every node on the base material, even one
    // the camera is inside.
    if (DistanceSqrToNode(node) < m_SplatDistanceSqr)
        node.flags |= QuadTreeNode::kInSplatDistance;
    else
        node.flags &= ~QuadTreeNode::kInSplatDistance;
    MarkChildVisibilityRecurse(node, QuadTreeNode::kNotUsed);
}

void TerrainRenderer::RecursiveCalculateLod(QuadTreeNode& node)
{
    const float distanceSqr = DistanceSqrToNode(node);
    const float allowed = m_LodScale * node.maxHeightError;
    // Both sides are squared to avoid a root. A camera inside the bounds has distance 0, and a
    // node with infinite error passes no distance test, so both split down to m_MaxLodLevel.
    if (distanceSqr > allowed * allowed || node.level == m_MaxLodLevel)
    {
        MarkDrawn(node);
        return;
    }
    node.visibility = QuadTreeNode::kSplit;
    for (int i = 0; i < 4; ++i)
        RecursiveCalculateLod(*FindChild(node, i));
}

void TerrainRenderer::MarkChildVisibilityRecurse(QuadTreeNode& node, int visibility)
{
    if (node.level == 0)
        return;
    for (int i = 0; i < 4; ++i)
    {
        QuadTreeNode& child = *FindChild(node, i);
        // A child that already has the value is taken to have it all the way down, so its subtree
        // is skipped. Setting one node's visibility without its descendants would break this
        // shortcut.
        if (child.visibility == visibility)
            continue;
        child.visibility = visibility;
        MarkChildVisibilityRecurse(child, visibility);
    }
}

// ---------------------------------------------------------------------------
// Step 2: neighbours at most one level apart

void TerrainRenderer::RenderStep2()
{
    if (!m_Quadtree.empty())
        EnforceLodTransitions(Root());
}

// Looks across the four edges of each drawn node for ground drawn two or more levels coarser. A
// same-level neighbour that is drawn or split needs nothing, and one whose parent is drawn is just
// one level coarser, which the edge mask can handle.
void TerrainRenderer::EnforceLodTransitions(QuadTreeNode& node)
{
    if (node.visibility == QuadTreeNode::kNotUsed)
        return;
    if (node.visibility == QuadTreeNode::kSplit)
    {
        for (int i = 0; i < 4; ++i)
            EnforceLodTransitions(*FindChild(node, i));
        return;
    }
    for (int direction = 0; direction < 4; ++direction)
    {
        TerrainRenderer* owner = nullptr;
        QuadTreeNode* neighbor = FindNeighborAndRenderer(node, direction, owner);
        // The neighbour terrain's root is skipped because it has no parent to look at.
        if (neighbor == nullptr || neighbor->visibility != QuadTreeNode::kNotUsed || neighbor->level == owner->m_Levels)
            continue;
        QuadTreeNode* parent = owner->FindParent(*neighbor);
        // An unused parent means the covering node is at least two levels up. The split is made in
        // the owner's tree, which may be another terrain, and without regard to that terrain's
        // m_MaxLodLevel.
        if (parent->visibility == QuadTreeNode::kNotUsed)
            owner->ForceSplitParent(*parent);
    }
}

// Gets an unused node drawn by splitting the ancestor that covers it, one level at a time from the
// top. For a level 0 node beside a drawn level 3 node, it is called with the unused level 1 node,
// calls itself for level 2, splits level 3 into level 2 nodes and then the level 2 parent into
// level 1 nodes.
void TerrainRenderer::ForceSplitParent(QuadTreeNode& node)
{
    QuadTreeNode* parent = FindParent(node);
    if (parent == nullptr)
        return;
    if (parent->visibility == QuadTreeNode::kNotUsed)
        ForceSplitParent(*parent);
    // The calls above may have split the parent already, or no ancestor may be drawn at all, as in
    // a linked terrain that has not been through step 1. Either way there is nothing to split.
    if (parent->visibility != QuadTreeNode::kDrawn)
        return;
    for (int i = 0; i < 4; ++i)
        MarkDrawn(*FindChild(*parent, i));
    // The new, finer nodes can in turn be too fine for their own neighbours, so the split spreads
    // outwards from here.
    for (int i = 0; i < 4; ++i)
        EnforceLodTransitions(*FindChild(*parent, i));
    parent->visibility = QuadTreeNode::kSplit;
}

// A set bit is an edge kept at full detail; a clear bit is an edge that must match a coarser
// neighbour. If only the +x neighbour is coarser the mask is 1 + 4 + 8 = 13. The outer border
// counts as full detail. Visibility must be final here, on the linked terrains too.
int TerrainRenderer::CalculateEdgeMask(const QuadTreeNode& node)
{
    int mask = 0;
    for (int direction = 0; direction < 4; ++direction)
    {
        const QuadTreeNode* neighbor = FindNeighbor(node, direction);
        if (neighbor == nullptr || neighbor->visibility != QuadTreeNode::kNotUsed)
            mask |= 1 << direction;
    }
    return mask;
}

// ---------------------------------------------------------------------------
// Step 3: one renderer object per drawn node and material

void TerrainRenderer::RenderStep3(Camera* camera, int layer, bool castShadows, int reflectionProbeUsage, Transform* probeAnchor,
                                  Orlim::Material* const* materials, int materialCount, Orlim::Material* baseMaterial)
{
    m_Camera = camera;
    m_Layer = layer;
    m_CastShadows = castShadows;
    m_ReflectionProbeUsage = reflectionProbeUsage;
    m_ProbeAnchor = probeAnchor;
    m_Materials = materials;
    m_MaterialCount = materialCount;
    m_BaseMaterial = baseMaterial;
    if (!m_Quadtree.empty())
        RecursiveRenderMeshes(Root());
    // The arrays are the caller's for this frame only.
    m_Materials = nullptr;
    m_MaterialCount = 0;
}

// Compares this frame's visibility with the one left by the last step 3, so that buffers are kept
// where a node stays drawn and given back where it does not. Only nodes whose lastVisibility is
// drawn can hold a vertex buffer.
void TerrainRenderer::RecursiveRenderMeshes(QuadTreeNode& node)
{
    switch (node.visibility)
    {
        case QuadTreeNode::kDrawn:
        {
            // A node that was not drawn last time has no vertices to keep. One with infinite
            // height error gets new vertices on each pass for as long as the error stays infinite.
            const bool rebuild = node.lastVisibility != QuadTreeNode::kDrawn || node.maxHeightError == std::numeric_limits<float>::infinity();
            BuildRenderer(node, rebuild, CalculateEdgeMask(node));
            RenderNode(node);
            // Four finer nodes or their descendants covered this area last time. The walk does not
            // go below a drawn node, so their buffers are given back here.
            if (node.lastVisibility == QuadTreeNode::kSplit)
                for (int i = 0; i < 4; ++i)
                    RecursiveRemoveMeshes(*FindChild(node, i));
            break;
        }
        case QuadTreeNode::kSplit:
            if (node.lastVisibility == QuadTreeNode::kDrawn)
                ReleaseNodeVertexBuffer(node);
            for (int i = 0; i < 4; ++i)
                RecursiveRenderMeshes(*FindChild(node, i));
            break;
        default:
            if (node.lastVisibility == QuadTreeNode::kDrawn)
                ReleaseNodeVertexBuffer(node);
            else if (node.lastVisibility == QuadTreeNode::kSplit)
                for (int i = 0; i < 4; ++i)
                    RecursiveRemoveMeshes(*FindChild(node, i));
            break;
    }
    // Written last, because the cases above still need the old value.
    node.lastVisibility = node.visibility;
}

// Follows lastVisibility and not visibility, since step 1 has already overwritten the latter and
// the buffers lie where the previous frame drew.
void TerrainRenderer::RecursiveRemoveMeshes(QuadTreeNode& node)
{
    if (node.lastVisibility == QuadTreeNode::kDrawn)
        ReleaseNodeVertexBuffer(node);
    else if (node.lastVisibility == QuadTreeNode::kSplit)
        for (int i = 0; i < 4; ++i)
            RecursiveRemoveMeshes(*FindChild(node, i));
    node.lastVisibility = QuadTreeNode::kNotUsed;
}

// The vertex buffer goes back to the free list for another patch; the index buffer is shared
// through the mask table and is just forgotten. Clearing the flags loses nothing, as DrawNode
// treats a null pointer as a request to fetch again.
void TerrainRenderer::ReleaseNodeVertexBuffer(QuadTreeNode& node)
{
    if (node.vertexBuffer != nullptr)
        ReclaimPatchVertexBuffer(node.vertexBuffer);
    node.vertexBuffer = nullptr;
    node.indexBuffer = nullptr;
    node.flags &= ~(QuadTreeNode::kRebuildVertices | QuadTreeNode::kRefetchIndices);
}

// Only raises flags; DrawNode does the device work and clears them. A node that is queued but not
// rendered therefore costs no upload.
void TerrainRenderer::BuildRenderer(QuadTreeNode& node, bool rebuild, int edgeMask)
{
    if (rebuild)
    {
        if (const Heightmap* heightmap = GetHeightmap())
            node.localBounds = heightmap->GetBounds(node.x, node.y, node.level);
        node.flags |= QuadTreeNode::kRebuildVertices;
    }
    // A change in a neighbour's detail alters just the triangles along the shared edge, so the
    // vertices stay and only another index buffer is fetched.
    if (edgeMask != node.edgeMask)
    {
        node.edgeMask = edgeMask;
        node.flags |= QuadTreeNode::kRefetchIndices;
    }
}

// Near nodes get one renderer for each material, all sharing the node's buffers: with two
// materials the same patch is drawn twice. Far nodes are drawn once with the base material.
void TerrainRenderer::RenderNode(QuadTreeNode& node)
{
    if ((node.flags & QuadTreeNode::kInSplatDistance) != 0)
    {
        for (int i = 0; i < m_MaterialCount; ++i)
            CreateQuadTreeNodeRenderer(node, m_Materials[i]);
    }
    else
        CreateQuadTreeNodeRenderer(node, m_BaseMaterial);
}

void TerrainRenderer::CreateQuadTreeNodeRenderer(QuadTreeNode& node, Orlim::Material* material)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    // Comes from the pool through the class's own operator new. No pointer is kept here; Setup
    // enters the renderer in the user list, and through that it learns when its node goes away.
    QuadTreeNodeRenderer* renderer = new QuadTreeNodeRenderer();
    renderer->Initialize(matrix, node.localBounds, PPtr<Orlim::Material>(material), m_Layer, m_CastShadows ? 2 : 0, true);
    renderer->Setup(this, &node, m_ReflectionProbeUsage, m_ProbeAnchor);
    for (int type = 0; type < kLightmapTypeCount; ++type)
        renderer->SetLightmapParams(m_LightmapIndex[type], m_LightmapST[type], LightmapType(type));
    AddIntermediateRenderer(renderer, m_Camera);
}

// ---------------------------------------------------------------------------
// Reloads

void TerrainRenderer::ReloadAll()
{
    for (QuadTreeNode& node : m_Quadtree)
    {
        if (node.lastVisibility == QuadTreeNode::kDrawn)
            ReleaseNodeVertexBuffer(node);
        node.visibility = node.lastVisibility = QuadTreeNode::kNotUsed;
    }
    // The node array is made anew: requests still queued would read the old one.
    m_QueuedNodeRenderers.Notify(kImNotifyAssetDeleted);
    ReadHeightmapShape();
    RebuildNodes();
}

void TerrainRenderer::ReloadPrecomputedError()
{
    const Heightmap* heightmap = GetHeightmap();
    // With another level count the node positions no longer match the heightmap, and only
    // ReloadAll can bring the two together. ReloadBounds has the same guard.
    if (heightmap == nullptr || heightmap->GetLevels() != m_Levels)
        return;
    for (QuadTreeNode& node : m_Quadtree)
    {
        node.maxHeightError = heightmap->GetMaximumHeightError(node.x, node.y, node.level);
        // New errors go with changed heights, so nodes that stay drawn must refill their vertices
        // as well; otherwise step 3 would keep the old ones.
        node.flags |= QuadTreeNode::kRebuildVertices;
    }
}

void TerrainRenderer::ReloadBounds()
{
    const Heightmap* heightmap = GetHeightmap();
    if (heightmap == nullptr || heightmap->GetLevels() != m_Levels)
        return;
    for (QuadTreeNode& node : m_Quadtree)
    {
        node.bounds = heightmap->GetBounds(node.x, node.y, node.level);
        node.bounds.GetCenter() += m_Position;
    }
}

void TerrainRenderer::UnloadFromGfxDevice()
{
    for (QuadTreeNode& node : m_Quadtree)
    {
        // Fills the free list, which is emptied below, so this loop has to come first.
        ReleaseNodeVertexBuffer(node);
        // Visibility is left alone, so a node that stays drawn is not rebuilt by step 3. The
        // flags, set after the release has cleared them, make the next DrawNode create its buffers
        // again.
        node.flags |= QuadTreeNode::kRebuildVertices | QuadTreeNode::kRefetchIndices;
    }
    const bool device = IsGfxDevice();
    for (VertexBuffer* buffer : m_FreeVertexBuffers)
        if (device)
            GetGfxDevice().DeleteVertexBuffer(buffer);
    m_FreeVertexBuffers.clear();
    for (int mask = 0; mask < kEdgeMaskCount; ++mask)
    {
        if (m_PatchIndexBuffers[mask] != nullptr && device)
            GetGfxDevice().DeleteIndexBuffer(m_PatchIndexBuffers[mask]);
        m_PatchIndexBuffers[mask] = nullptr;
        m_PatchIndexCounts[mask] = 0;
    }
    m_PatchVertexFormat = nullptr;
}

// Gives up the drawn patches but not their device memory: the buffers wait in the free list. As
// lastVisibility is reset, the next step 3 sees each drawn node as new.
void TerrainRenderer::CleanupMeshes()
{
    for (QuadTreeNode& node : m_Quadtree)
    {
        if (node.lastVisibility == QuadTreeNode::kDrawn)
            ReleaseNodeVertexBuffer(node);
        node.visibility = node.lastVisibility = QuadTreeNode::kNotUsed;
    }
}

void TerrainRenderer::SetLightmapIndices(uint16_t staticIndex, uint16_t dynamicIndex)
{
    m_LightmapIndex[kStaticLightmap] = staticIndex;
    m_LightmapIndex[kDynamicLightmap] = dynamicIndex;
}

void TerrainRenderer::SetLightmapST(const Vector4f& st, LightmapType type)
{
    m_LightmapST[type] = st;
}

// ---------------------------------------------------------------------------
// Device buffers

VertexBuffer* TerrainRenderer::GetPatchVertexStream(int x, int y, int level, int& stride)
{
    stride = m_PatchStride;
    const Heightmap* heightmap = GetHeightmap();
    if (heightmap == nullptr || heightmap->GetLevels() != m_Levels)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    VertexBuffer* buffer = nullptr;
    if (!m_FreeVertexBuffers.empty())
    {
        // The buffer that has waited longest is used first. All patches have the same size and the
        // whole content is replaced below, so any spare buffer fits.
        buffer = m_FreeVertexBuffers[0];
        m_FreeVertexBuffers.erase(m_FreeVertexBuffers.begin());
    }
    else
        buffer = device.CreateVertexBuffer();
    if (buffer == nullptr)
        return nullptr;
    dynamic_array<uint8_t> block(kMemTempAlloc);
    block.resize_initialized(size_t(m_PatchStride) * kPatchVertexCount, uint8_t(0));
    uint8_t* base = block.data();
    heightmap->FillPatchVertices(StrideIterator<Vector3f>(base, m_PatchStride), StrideIterator<Vector3f>(base + 12, m_PatchStride),
                                 StrideIterator<Vector2f>(base + 24, m_PatchStride), x, y, level, this);
    device.UpdateVertexBuffer(buffer, kGfxBufferModeDynamic, GfxBufferLabel(0), block.size(), block.data(), 0);
    return buffer;
}

IndexBuffer* TerrainRenderer::GetPatchIndexBuffer(int edgeMask, int& indexCount)
{
    // Keeps the table index in range, provided the count is a power of two.
    const int mask = edgeMask & (kEdgeMaskCount - 1);
    if (m_PatchIndexBuffers[mask] == nullptr)
    {
        unsigned int stripCount = 0;
        const uint16_t* strip = TerrainIndexGenerator::GetOptimizedIndexStrip(mask, stripCount);
        dynamic_array<uint16_t> triangles(kMemTempAlloc);
        // DrawNode draws triangle lists, so the generator's strip is unrolled once for each mask
        // and then shared by all nodes with that mask.
        Destripify(strip, int(stripCount), triangles);
        GfxDevice& device = GetGfxDevice();
        IndexBuffer* buffer = device.CreateIndexBuffer();
        if (buffer == nullptr)
        {
            // The failure is not stored, so the next draw with this mask tries again.
            indexCount = 0;
            return nullptr;
        }
        device.UpdateIndexBuffer(buffer, kGfxBufferModeImmutable, GfxBufferLabel(0), triangles.size() * sizeof(uint16_t), triangles.data(), 0);
        m_PatchIndexBuffers[mask] = buffer;
        m_PatchIndexCounts[mask] = int(triangles.size());
    }
    indexCount = m_PatchIndexCounts[mask];
    return m_PatchIndexBuffers[mask];
}

void TerrainRenderer::ReclaimPatchVertexBuffer(VertexBuffer* buffer)
{
    // Grows by doubling, 1, 2, 4, 8 and so on, so that handing back many buffers in one frame does
    // not reallocate for each.
    if (m_FreeVertexBuffers.size() == m_FreeVertexBuffers.capacity())
        m_FreeVertexBuffers.reserve(m_FreeVertexBuffers.empty() ? 1 : m_FreeVertexBuffers.capacity() * 2);
    m_FreeVertexBuffers.push_back(buffer);
}

// Looked up once and kept until UnloadFromGfxDevice, since all patches share one layout.
MeshVertexFormat* TerrainRenderer::GetPatchMeshVertexFormat()
{
    if (m_PatchVertexFormat == nullptr)
    {
        VertexChannelsInfo channels;
        for (int c = 0; c < kShaderChannelCount; ++c)
            channels.channels[c] = m_PatchChannels[c];
        m_PatchVertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(channels);
    }
    return m_PatchVertexFormat;
}

// Brings the node's buffers up to date and draws it. The first renderer of a node to get here does
// the upload; those for further materials find the flags cleared and reuse the result.
void TerrainRenderer::DrawNode(QuadTreeNode& node, const ChannelAssigns& channels, Mesh* secondMesh)
{
    if ((node.flags & QuadTreeNode::kRebuildVertices) != 0 || node.vertexBuffer == nullptr)
    {
        // The old buffer joins the end of the free list before a new one is requested, so with an
        // empty list the node gets the same buffer back.
        if (node.vertexBuffer != nullptr)
            ReclaimPatchVertexBuffer(node.vertexBuffer);
        node.vertexBuffer = GetPatchVertexStream(node.x, node.y, node.level, node.vertexStride);
        node.drawRange.vertexCount = kPatchVertexCount;
        node.drawRange.firstVertex = 0;
        // Cleared even when no buffer came back; the null pointer alone makes the next draw try
        // again.
        node.flags &= ~QuadTreeNode::kRebuildVertices;
    }
    if ((node.flags & QuadTreeNode::kRefetchIndices) != 0 || node.indexBuffer == nullptr)
    {
        int indexCount = 0;
        node.indexBuffer = GetPatchIndexBuffer(node.edgeMask, indexCount);
        node.drawRange.indexCount = uint32_t(indexCount);
        node.drawRange.firstIndexByte = 0;
        node.flags &= ~QuadTreeNode::kRefetchIndices;
    }
    node.drawRange.topology = kPrimitiveTriangles;
    MeshVertexFormat* format = GetPatchMeshVertexFormat();
    if (node.vertexBuffer == nullptr || node.indexBuffer == nullptr || format == nullptr)
        return;
    MeshBuffers buffers;
    buffers.indexBuffer = node.indexBuffer;
    buffers.vertexStreams[0].buffer = node.vertexBuffer;
    buffers.vertexStreams[0].stride = uint32_t(node.vertexStride);
    buffers.vertexStreamCount = 1;
    uint32_t available = format->GetAvailableChannels();
    MeshVertexFormat* secondFormat = nullptr;
    // The second mesh's streams follow the patch's; a mesh with fewer vertices than the
    // patch would be read past its end, so it is left out.
    MeshBuffers merged = buffers;
    // Works on a copy, so a failed merge leaves the patch's own streams as they were. More than
    // one stream in the copy shows that the second mesh did add something.
    if (secondMesh != nullptr && secondMesh->GetVertexCount() >= kPatchVertexCount &&
        secondMesh->GetMeshBuffers(merged, channels.GetSourceMap(), nullptr, true) && merged.vertexStreamCount > 1)
    {
        buffers = merged;
        // The mask has to name the second mesh's channels before default streams are added for
        // what is lacking.
        available |= secondMesh->GetAvailableChannels();
        secondFormat = secondMesh->GetVertexFormat();
    }
    AddDefaultStreamsToMeshBuffers(buffers, node.drawRange, channels.GetSourceMap(), available);
    buffers.vertexDecl = format->GetVertexDeclaration(channels.GetSourceMap(), secondFormat);
    GetGfxDevice().DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &node.drawRange, 1, buffers.vertexDecl,
                               channels);
}

// ---------------------------------------------------------------------------
// Export as meshes

std::vector<Mesh*> TerrainRenderer::GetMeshPatches()
{
    std::vector<Mesh*> meshes;
    const TerrainData* data = ResolveTerrainReference<TerrainData>(m_TerrainData.GetInstanceID());
    if (data == nullptr)
        return meshes;
    const int n = GetPatchCountX(0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (Mesh* mesh = GetMeshForPatch(x, y, 0))
            {
                char name[256];
                snprintf(name, sizeof(name), "%s[%i][%i]", data->GetName(), x, y);
                mesh->SetName(name);
                meshes.push_back(mesh);
            }
    return meshes;
}

// Makes a separate mesh object that this class does not keep. The level count is not compared with
// the heightmap's, so x, y and level must be valid for the current one.
Mesh* TerrainRenderer::GetMeshForPatch(int x, int y, int level)
{
    const Heightmap* heightmap = GetHeightmap();
    if (heightmap == nullptr)
        return nullptr;
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetHideFlags(kTerrainRuntimeHideFlags);
    Vector3f positions[kPatchVertexCount], normals[kPatchVertexCount];
    Vector2f uvs[kPatchVertexCount];
    heightmap->FillPatchVertices(StrideIterator<Vector3f>(positions, sizeof(Vector3f)), StrideIterator<Vector3f>(normals, sizeof(Vector3f)),
                                 StrideIterator<Vector2f>(uvs, sizeof(Vector2f)), x, y, level, this);
    mesh->SetVertices(positions, kPatchVertexCount);
    mesh->SetNormals(normals, kPatchVertexCount);
    mesh->SetUv(0, uvs, kPatchVertexCount);
    unsigned int stripCount = 0;
    // Mask 15 keeps all four edges at full detail, which fits patches exported at one level. The
    // strip is used as it is, because the mesh is given the strip topology.
    const uint16_t* strip = TerrainIndexGenerator::GetOptimizedIndexStrip(15, stripCount);
    mesh->SetIndices(strip, stripCount, 0, kPrimitiveTriangleStrip);
    mesh->RecalculateBounds();
    return mesh;
}

// ---------------------------------------------------------------------------
// QuadTreeNodeRenderer

QuadTreeNodeRenderer::QuadTreeNodeRenderer()
    : m_TerrainRenderer(nullptr)
    , m_Node(nullptr)
{
}

QuadTreeNodeRenderer::~QuadTreeNodeRenderer() {}

void* QuadTreeNodeRenderer::operator new(size_t size)
{
    if (s_QuadTreeNodeRendererPool == nullptr)
        return ORLIM_MALLOC_ALIGNED(kMemTerrain, size, 16);
    // The pool's blocks are sized for exactly this class; a larger derived class would not fit.
    Assert(size <= sizeof(QuadTreeNodeRenderer));
    return s_QuadTreeNodeRendererPool->Allocate();
}

// Chooses by whether the pool exists now, not by where the pointer came from. A renderer must
// therefore be deleted before StaticInitialize or StaticDestroy changes that.
void QuadTreeNodeRenderer::operator delete(void* pointer)
{
    if (s_QuadTreeNodeRendererPool == nullptr)
        ORLIM_FREE(kMemTerrain, pointer);
    else
        s_QuadTreeNodeRendererPool->Deallocate(pointer);
}

void QuadTreeNodeRenderer::StaticInitialize(void*)
{
    s_QuadTreeNodeRendererPool = ORLIM_NEW(MemoryPool, kMemTerrain)(true, "QuadTreeNodeRenderer", int(sizeof(QuadTreeNodeRenderer)),
                                                                     int(s_PoolSize), kMemTerrain);
}

void QuadTreeNodeRenderer::StaticDestroy(void*)
{
    ORLIM_DELETE(s_QuadTreeNodeRendererPool, kMemTerrain);
    s_QuadTreeNodeRendererPool = nullptr;
}

// The node pointer leads into the terrain renderer's array, so joining its user list is what lets
// the pointer be cleared in time. The anchor is kept by instance ID, 0 meaning none.
void QuadTreeNodeRenderer::Setup(TerrainRenderer* terrainRenderer, QuadTreeNode* node, int reflectionProbeUsage, Transform* probeAnchor)
{
    m_TerrainRenderer = terrainRenderer;
    m_Node = node;
    if (terrainRenderer != nullptr)
        terrainRenderer->GetQueuedNodeRenderers().AddUser(m_UserListNode);
    m_ReflectionProbeUsage = reflectionProbeUsage;
    SetProbeAnchor(probeAnchor != nullptr ? probeAnchor->GetInstanceID() : 0);
}

// Leaves the renderer alive but empty: it may still sit in a camera's queue, and its render call
// then returns at the null check.
void QuadTreeNodeRenderer::OnAssetDeleted()
{
    m_TerrainRenderer = nullptr;
    m_Node = nullptr;
    m_UserListNode.RemoveFromList();
}

void QuadTreeNodeRenderer::SetLightmapParams(uint16_t index, const Vector4f& scaleOffset, LightmapType type)
{
    m_LightmapIndex[type] = index;
    m_LightmapST[type] = scaleOffset;
}

void QuadTreeNodeRenderer::Render(int, const ChannelAssigns& channels)
{
    RenderWithSecondaryMesh(channels, nullptr);
}

void QuadTreeNodeRenderer::RenderWithSecondaryMesh(const ChannelAssigns& channels, Mesh* secondMesh)
{
    if (m_TerrainRenderer == nullptr || m_Node == nullptr)
        return;
    // Set before the draw so that the device has this renderer's own properties when DrawNode
    // issues it.
    if (m_CustomProperties != nullptr)
        GetGfxDevice().SetMaterialProperties(*m_CustomProperties);
    m_TerrainRenderer->DrawNode(*m_Node, channels, secondMesh);
}
