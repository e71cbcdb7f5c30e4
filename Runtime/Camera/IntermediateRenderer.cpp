/*
 * Supplies short-lived renderers for meshes and sprites that are drawn from a matrix and a
 * material handed in by the caller. Each concrete type gets its memory from its own pool, and its
 * Initialize fills in the asset, material, layer and bounds before the renderer goes into an
 * IntermediateRenderers list. That list owns its renderers and keeps a scene node and a world box
 * for each. A renderer also links itself into the user list of its mesh or sprite, and the
 * destructors take it out again.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/GfxDevice/BatchRendering.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    const int kPoolBlockBytes = 64 * 1024;

    // One pool per concrete type, since a pool hands out blocks of a single size.
    MemoryPool* s_MeshPool = nullptr;
    MemoryPool* s_SortedMeshPool = nullptr;
    MemoryPool* s_SpritePool = nullptr;

    void CreateIntermediateRendererPools(void*)
    {
        s_MeshPool = ORLIM_NEW(MemoryPool, kMemPoolAlloc)(true, "MeshIntermediateRenderer", int(sizeof(MeshIntermediateRenderer)),
                                                            kPoolBlockBytes, kMemPoolAlloc);
        s_SortedMeshPool = ORLIM_NEW(MemoryPool, kMemPoolAlloc)(true, "MeshIntermediateRendererWithDistanceSortingOrder",
                                                                  int(sizeof(MeshIntermediateRendererWithDistanceSortingOrder)),
                                                                  kPoolBlockBytes, kMemPoolAlloc);
        s_SpritePool = ORLIM_NEW(MemoryPool, kMemPoolAlloc)(true, "SpriteIntermediateRenderer", int(sizeof(SpriteIntermediateRenderer)),
                                                              kPoolBlockBytes, kMemPoolAlloc);
    }

    void DestroyIntermediateRendererPools(void*)
    {
        ORLIM_DELETE(s_MeshPool, kMemPoolAlloc);
        ORLIM_DELETE(s_SortedMeshPool, kMemPoolAlloc);
        ORLIM_DELETE(s_SpritePool, kMemPoolAlloc);
    }

    RegisterRuntimeInitializeAndCleanup s_IntermediateRendererPoolCallbacks(&CreateIntermediateRendererPools,
                                                                             &DestroyIntermediateRendererPools);

    void* AllocateFromPool(MemoryPool* pool, size_t size)
    {
        // Before the runtime is up (or after it went down) a request is plain renderer memory.
        if (pool == nullptr)
            return ORLIM_MALLOC_ALIGNED(kMemRenderer, size, 16);
        // Catches a derived class that inherits these operators but has outgrown the block size of
        // the pool.
        Assert(size <= size_t(pool->GetBlockSize()));
        return pool->Allocate();
    }

    void ReturnToPool(MemoryPool* pool, void* pointer)
    {
        // Chooses by the same test as AllocateFromPool, so a block must be returned with the pool
        // in the same state, present or absent, as when it was taken.
        if (pool == nullptr)
            ORLIM_FREE(kMemRenderer, pointer);
        else
            pool->Deallocate(pointer);
    }

    int LayerOrZero(int layer)
    {
        // The cast turns negative numbers into very large ones, so one comparison covers both
        // ends: 31 stays 31, while 32 and -1 become 0.
        return static_cast<unsigned>(layer) <= 31 ? layer : 0;
    }
}

// ---------------------------------------------------------------------------
// IntermediateRenderer

IntermediateRenderer::IntermediateRenderer()
    : BaseRenderer(kRendererIntermediate)
    , m_UserListNode(this)
    , m_Properties(kMemRenderer)
    , m_Layer(0)
{
}

IntermediateRenderer::~IntermediateRenderer()
{
    // The asset's user list links to this node, so it has to be taken out before the memory goes.
    m_UserListNode.RemoveFromList();
}

void* IntermediateRenderer::operator new(size_t size)
{
    return ORLIM_MALLOC_ALIGNED(kMemRenderer, size, 16);
}

void* IntermediateRenderer::operator new(size_t size, MemLabelId, bool, size_t alignment, const char* file, int line)
{
    return malloc_internal(size, alignment, kMemRenderer, kAllocateOptionNone, file, line);
}

void IntermediateRenderer::operator delete(void* pointer)
{
    ORLIM_FREE(kMemRenderer, pointer);
}

// Matches the labelled operator new; C++ calls this form when a constructor throws during such an
// allocation.
void IntermediateRenderer::operator delete(void* pointer, MemLabelId, bool, size_t, const char*, int)
{
    ORLIM_FREE(kMemRenderer, pointer);
}

// The derived Initialize methods call this last, once their asset and material are settled. It has
// to run before the renderer is added to a list, which copies the layer and the world box.
void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Material> material, int layer,
                                      int castShadows, bool receiveShadows)
{
    m_Material = material;
    m_Layer = LayerOrZero(layer);
    m_CastShadows = static_cast<uint8_t>(castShadows);
    m_ReceiveShadows = receiveShadows;
    m_TransformMatrix = matrix;
    m_TransformType = ComputeTransformType(matrix, 1e-5f);
    m_LocalAABB = localBounds;
    TransformAABB(localBounds, matrix, m_TransformedAABB);
    RendererBecameVisible();
    // Matrix, transform type and both boxes were filled in directly above, so the flags are
    // cleared to mark them as up to date.
    m_TransformDirty = false;
    m_BoundsDirty = false;
}

void IntermediateRenderer::SetPropertyBlock(const MaterialPropertyBlock& block)
{
    m_Properties = block;
    // The hash is taken after the assignment so that it describes the new contents. The pointer
    // set next refers to this object's own member and not to the caller's block.
    m_Properties.ComputeHash();
    m_CustomProperties = &m_Properties;
}

// ---------------------------------------------------------------------------
// MeshIntermediateRenderer

MeshIntermediateRenderer::MeshIntermediateRenderer()
    : m_Mesh(nullptr)
    , m_SubMeshIndex(0)
{
}

MeshIntermediateRenderer::~MeshIntermediateRenderer()
{
    m_UserListNode.RemoveFromList();
}

void* MeshIntermediateRenderer::operator new(size_t size)
{
    return AllocateFromPool(s_MeshPool, size);
}

void MeshIntermediateRenderer::operator delete(void* pointer)
{
    ReturnToPool(s_MeshPool, pointer);
}

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds, PPtr<Material> material,
                                          int layer, int castShadows, bool receiveShadows, int subMeshIndex)
{
    m_Mesh = mesh;
    if (mesh != nullptr)
    {
        // Joins the mesh's list of users, through which the renderer can be reached when the mesh
        // goes away; OnAssetDeleted then drops the pointer.
        mesh->GetIntermediateUsers().AddUser(m_UserListNode);
        // With 3 submeshes, 3 and -1 both fall back to 0. The negative test comes first because
        // the cast to size_t would lose the sign. Without a mesh the index is kept as given, and
        // RenderSubMesh returns before using it.
        if (subMeshIndex < 0 || size_t(subMeshIndex) >= mesh->GetSubMeshCount())
            subMeshIndex = 0;
    }
    m_SubMeshIndex = subMeshIndex;
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, castShadows, receiveShadows);
}

// The first argument is ignored: the submesh was fixed in Initialize.
void MeshIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    RenderSubMesh(m_SubMeshIndex, channels);
}

void MeshIntermediateRenderer::RenderSubMesh(int subMeshIndex, const ChannelAssigns& channels)
{
    if (m_Mesh == nullptr)
        return;
    // The properties must reach the device before the draw call that uses them.
    if (m_CustomProperties != nullptr)
        GetGfxDevice().SetMaterialProperties(*m_CustomProperties);
    DrawUtil::DrawMeshRaw(channels, *m_Mesh, subMeshIndex, 0);
}

void MeshIntermediateRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    RenderMultipleMeshes(data, channels);
}

// The renderer stays in its list after this and simply draws nothing, because RenderSubMesh
// returns on a null mesh.
void MeshIntermediateRenderer::OnAssetDeleted()
{
    m_Mesh = nullptr;
    m_UserListNode.RemoveFromList();
}

// This type has a pool of its own, so it cannot share the operators it would otherwise inherit.
void* MeshIntermediateRendererWithDistanceSortingOrder::operator new(size_t size)
{
    return AllocateFromPool(s_SortedMeshPool, size);
}

void MeshIntermediateRendererWithDistanceSortingOrder::operator delete(void* pointer)
{
    ReturnToPool(s_SortedMeshPool, pointer);
}

// ---------------------------------------------------------------------------
// SpriteIntermediateRenderer

SpriteIntermediateRenderer::SpriteIntermediateRenderer()
    : m_Sprite(nullptr)
    , m_Color(1.0f, 1.0f, 1.0f, 1.0f)
{
}

SpriteIntermediateRenderer::~SpriteIntermediateRenderer()
{
    m_UserListNode.RemoveFromList();
}

void* SpriteIntermediateRenderer::operator new(size_t size)
{
    return AllocateFromPool(s_SpritePool, size);
}

void SpriteIntermediateRenderer::operator delete(void* pointer)
{
    ReturnToPool(s_SpritePool, pointer);
}

void SpriteIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Sprite* sprite, const AABB& localBounds, PPtr<Material> material,
                                            int layer, const ColorRGBA32& color)
{
    m_Sprite = sprite;
    if (sprite != nullptr)
        sprite->GetIntermediateUsers().AddUser(m_UserListNode);
    // Maps bytes to the range 0 to 1: 255 becomes 1.0 and 51 becomes 0.2.
    m_Color = ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
    // Covers both a reference that was never set and one whose material no longer exists.
    if (material.GetInstanceID() == 0 || material.IsNull())
        material = PPtr<Material>(SpriteRenderer::GetDefaultSpriteMaterial());
    // Cleared first so that nothing from an earlier use remains, then filled with the sprite's
    // texture, or null without a sprite. The hash comes last, when the contents are final.
    m_Properties.Clear();
    SpriteRenderer::SetupMaterialPropertyBlock(m_Properties, sprite != nullptr ? static_cast<Texture2D*>(sprite->GetRenderDataForPlayMode().texture) : nullptr);
    m_Properties.ComputeHash();
    m_CustomProperties = &m_Properties;
    // Sprites neither cast nor receive shadows here.
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, 0, false);
}

void SpriteIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    if (m_Sprite == nullptr)
        return;
    GetGfxDevice().SetMaterialProperties(m_Properties);
    DrawUtil::DrawSpriteRaw(channels, *m_Sprite, m_Color);
}

// ---------------------------------------------------------------------------
// IntermediateRenderers

IntermediateRenderers::IntermediateRenderers()
    : m_SceneNodes(kMemCulling)
    , m_BoundingBoxes(kMemCulling)
{
}

IntermediateRenderers::~IntermediateRenderers()
{
    Clear(0);
}

// Takes ownership of the renderer, which must be initialised already: layer and world box are
// copied now and do not follow later changes. Node and box go to the same index in their arrays.
void IntermediateRenderers::Add(IntermediateRenderer* renderer)
{
    SceneNode& node = m_SceneNodes.emplace_back();
    node.renderer = renderer;
    node.layer = static_cast<uint32_t>(renderer->GetLayer());
    m_BoundingBoxes.push_back(renderer->GetWorldAABB());
}

// Deletes the renderers from startIndex on and keeps those before it. With 5 entries, Clear(3)
// deletes 3 and 4, Clear(0) empties the list and Clear(5) does nothing.
void IntermediateRenderers::Clear(size_t startIndex)
{
    if (startIndex >= m_SceneNodes.size())
        return;
    for (size_t i = startIndex; i < m_SceneNodes.size(); ++i)
        delete static_cast<IntermediateRenderer*>(m_SceneNodes[i].renderer);
    // Both arrays are cut to the same length to stay in step. The size can only shrink here, so no
    // uninitialised entries appear.
    m_SceneNodes.resize_uninitialized(startIndex);
    m_BoundingBoxes.resize_uninitialized(startIndex);
}
