/*
 * Draws sprites and keeps their renderer's bounds and material properties in step with the sprite.
 * Loading the object or changing its sprite refreshes both. Render copies one mesh into a chunk of
 * the dynamic vertex buffer, while RenderMultiple splits a run of instances into batches that
 * RenderBatch submits from the sprites' own arrays, under a fence that tells each sprite how long
 * to keep them. Both paths get the mesh through GetGeometrySize and GetGeometry, so a renderer
 * with no sprite or an empty mesh draws nothing.
 */
#include "Runtime/Graphics/SpriteRenderer.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DeviceColor.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(SpriteRenderer, true)

namespace
{
    // By reference, not by address: a script may destroy the material.
    PPtr<Material> s_DefaultSpriteMaterial;
    const Techne::FastPropertyName kMainTex("_MainTex");
    const Techne::FastPropertyName kMainTexTexelSize("_MainTex_TexelSize");

    VertexDeclaration* SpriteVertexDeclaration(uint32_t mask, const ChannelAssigns& channels)
    {
        MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(mask);
        return format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap(), nullptr) : nullptr;
    }

    // The cast is unchecked, so every instance given to RenderMultiple or RenderBatch must belong
    // to a SpriteRenderer.
    SpriteRenderer& RendererOf(const BatchInstanceData& instance)
    {
        return *static_cast<SpriteRenderer*>(instance.renderer);
    }
}

SpriteRenderer::SpriteRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererSprite, label, mode)
    , m_Color(1.0f, 1.0f, 1.0f, 1.0f)
{
    m_CastShadows = 0;
    m_ReceiveShadows = false;
}

SpriteRenderer::~SpriteRenderer()
{
}

template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Align();
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(SpriteRenderer)

namespace
{
    // A rect transform added beside a sprite renderer sizes itself to the sprite.
    bool QuerySpriteForRectTransform(Orlim::GameObject& gameObject, UI::RectTransformSpriteInfo& info)
    {
        SpriteRenderer* renderer = static_cast<SpriteRenderer*>(gameObject.QueryComponentExactTypeImplementation(SpriteRenderer::GetClassIDStatic()));
        // False means there is no sprite renderer. True with hasSprite false means a renderer
        // without a sprite, and then size and boundsMin are not written.
        if (renderer == nullptr)
            return false;
        Sprite* sprite = renderer->GetSprite();
        info.hasSprite = sprite != nullptr;
        if (sprite == nullptr)
            return true;
        const float pixelsToUnits = sprite->GetPixelsToUnits();
        // Pixels to world units: a 64 by 32 rectangle at 100 pixels per unit gives 0.64 by 0.32.
        info.size = Vector2f(sprite->GetRect().width / pixelsToUnits, sprite->GetRect().height / pixelsToUnits);
        const AABB bounds = sprite->GetBounds(Vector2f(0, 0));
        info.boundsMin = Vector2f(bounds.GetCenter().x - bounds.GetExtent().x, bounds.GetCenter().y - bounds.GetExtent().y);
        return true;
    }
}

// What is registered here is taken back in CleanupClass, which also drops the default material
// reference.
void SpriteRenderer::InitializeClass()
{
    UI::SetRectTransformSpriteQuery(&QuerySpriteForRectTransform);
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&SpriteRenderer::LoadDefaultSpriteMaterial);
    InitializeSpriteRendererAnimationBindingInterface();
}

void SpriteRenderer::CleanupClass()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&SpriteRenderer::LoadDefaultSpriteMaterial);
    CleanupSpriteRendererAnimationBindingInterface();
    UI::SetRectTransformSpriteQuery(nullptr);
    s_DefaultSpriteMaterial = PPtr<Material>();
}

void SpriteRenderer::LoadDefaultSpriteMaterial()
{
    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    // Without a resource manager the reference becomes empty, and SmartReset then assigns an empty
    // material.
    s_DefaultSpriteMaterial = PPtr<Material>(resources != nullptr ? resources->GetResource<Material>("Sprites-Default.mat") : nullptr);
}

Material* SpriteRenderer::GetDefaultSpriteMaterial()
{
    return s_DefaultSpriteMaterial;
}

void SpriteRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    BoundsChanged();
    SetupMaterialProperties();
}

void SpriteRenderer::SmartReset()
{
    Super::SmartReset();
    SetMaterialCount(1);
    SetMaterial(s_DefaultSpriteMaterial, 0);
}

void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    // An equal reference returns before any refresh, so a texture replaced inside the same sprite
    // needs its own call to SetupMaterialProperties.
    if (sprite == m_Sprite)
        return;
    m_Sprite = sprite;
    BoundsChanged();
    SetupMaterialProperties();
}

// A null texture writes a default TextureID and a zero texel size, so values of an earlier texture
// do not linger. The caller computes the hash after its last write.
void SpriteRenderer::SetupMaterialPropertyBlock(MaterialPropertyBlock& block, const Texture2D* texture)
{
    TextureID id;
    Vector4f texelSize(0.0f, 0.0f, 0.0f, 0.0f);
    if (texture != nullptr)
    {
        id = texture->GetUnscaledTextureID();
        texelSize = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    }
    block.ReplacePropertyTexture(kMainTex, kTexDim2D, id);
    block.ReplacePropertyVector(kMainTexTexelSize, texelSize);
}

void SpriteRenderer::SetupMaterialProperties()
{
    Sprite* sprite = m_Sprite;
    if (sprite == nullptr)
        return;
    MaterialPropertyBlock& block = GetPropertyBlockRememberToUpdateHash();
    SetupMaterialPropertyBlock(block, sprite->GetRenderDataForPlayMode().texture);
    block.ComputeHash();
}

SpriteRenderData* SpriteRenderer::GetSpriteRenderDataInContext(PPtr<Sprite> reference)
{
    Sprite* sprite = reference;
    return sprite != nullptr ? &sprite->GetRenderDataForPlayMode() : nullptr;
}

bool SpriteRenderer::GetGeometrySize(unsigned& indexCount, unsigned& vertexCount)
{
    const SpriteRenderData* data = GetSpriteRenderDataInContext(m_Sprite);
    if (data == nullptr || data->vertices.empty() || data->indices.empty())
    {
        indexCount = vertexCount = 0;
        return false;
    }
    indexCount = unsigned(data->indices.size());
    vertexCount = unsigned(data->vertices.size());
    return true;
}

// Tests the same conditions as GetGeometrySize, so once that has returned true for an unchanged
// sprite the pointers here are set. They view the sprite's own arrays and go stale when those are
// resized.
bool SpriteRenderer::GetGeometry(const SpriteVertex*& vertices, const uint16_t*& indices)
{
    const SpriteRenderData* data = GetSpriteRenderDataInContext(m_Sprite);
    if (data == nullptr || data->vertices.empty() || data->indices.empty())
    {
        vertices = nullptr;
        indices = nullptr;
        return false;
    }
    vertices = data->vertices.data();
    indices = data->indices.data();
    return true;
}

void SpriteRenderer::UpdateLocalAABB()
{
    Sprite* sprite = m_Sprite;
    m_LocalAABB = sprite != nullptr ? sprite->GetBounds(Vector2f(0.0f, 0.0f)) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

// The matrix and the local box are rebuilt only when flagged dirty, but the world box is computed
// on each call, since either of them may have changed.
void SpriteRenderer::UpdateTransformInfo()
{
    if (m_TransformDirty)
    {
        // Sprites count as scaled without a mirror, whatever the transform says.
        m_TransformType = (GetTransform().CalculateTransformMatrix(m_TransformMatrix) & ~7) | 2;
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // Flat boxes under rotation need the eight corners.
    TransformAABBSlow(m_LocalAABB, m_TransformMatrix, m_TransformedAABB);
}

void SpriteRenderer::Render(int, const ChannelAssigns& channels)
{
    unsigned indexCount = 0, vertexCount = 0;
    if (!GetGeometrySize(indexCount, vertexCount))
        return;
    GfxDevice& device = GetGfxDevice();
    // One mask decides the vertex size, what TransformSprite writes and the declaration used to
    // draw. The three must agree, or the chunk would be read with the wrong layout.
    const uint32_t mask = CalculateSpriteChannelMask(channels);
    const uint32_t stride = CalculateVertexSize(mask, VertexLayouts::kVertexChannelsDefault);
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertexChunk = nullptr;
    void* indexChunk = nullptr;
    if (!vbo.GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, &vertexChunk, &indexChunk))
        return;
    const SpriteVertex* vertices = nullptr;
    const uint16_t* indices = nullptr;
    // The result is not tested, because GetGeometrySize has just passed the same conditions.
    GetGeometry(vertices, indices);
    TransformSprite(static_cast<uint8_t*>(vertexChunk), static_cast<uint16_t*>(indexChunk), mask, nullptr, vertices, vertexCount, indices, indexCount,
                    GetDeviceColor(m_Color, device), 0);
    vbo.ReleaseChunk(vertexCount, indexCount);
    if (m_CustomProperties != nullptr)
        device.SetMaterialProperties(*m_CustomProperties);
    vbo.DrawChunk(channels, SpriteVertexDeclaration(mask, channels));
}

// Fills batches greedily in instance order. With 1200, 600 and 600 indices the first two reach
// 1800; the third would make 2400, over 2048, so the first two are drawn and the loop visits the
// third again with the totals at zero. A total of exactly 2048 still fits.
void SpriteRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    if (data.count == 0)
        return;
    const BatchInstanceData* const end = data.instances + data.count;
    const BatchInstanceData* start = data.instances;
    unsigned indexTotal = 0, vertexTotal = 0;
    for (const BatchInstanceData* it = data.instances; it != end;)
    {
        SpriteRenderer& renderer = RendererOf(*it);
        if (static_cast<Sprite*>(renderer.m_Sprite) == nullptr)
        {
            // Skipped without ending the run: the instance may stay inside the range handed to
            // RenderBatch, which passes over it for having no geometry.
            ++it;
            continue;
        }
        unsigned i = 0, v = 0;
        renderer.GetGeometrySize(i, v);
        if (indexTotal + i <= kMaxBatchIndices)
        {
            indexTotal += i;
            vertexTotal += v;
            ++it;
        }
        else if (indexTotal == 0)
        {
            // Too large for any batch: alone.
            RenderBatch(it, 1, i, v, channels);
            ++it;
            start = it;
        }
        else
        {
            RenderBatch(start, size_t(it - start), indexTotal, vertexTotal, channels);
            start = it;
            indexTotal = vertexTotal = 0;
        }
    }
    // Draws what is left over; when the last instance was too large and went alone, start already
    // equals end.
    if (start != end && indexTotal != 0)
        RenderBatch(start, size_t(end - start), indexTotal, vertexTotal, channels);
}

// The totals size the batch, so they must equal the sums over the instances the loop submits;
// those without geometry count as zero.
void SpriteRenderer::RenderBatch(const BatchInstanceData* first, size_t count, unsigned indexTotal, unsigned vertexTotal, const ChannelAssigns& channels)
{
    if (indexTotal == 0 || vertexTotal == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // The first instance's property block serves the whole batch, so the instances grouped here
    // have to share its values.
    if (count != 0)
        if (const MaterialPropertyBlock* block = RendererOf(*first).GetCustomProperties())
            device.SetMaterialProperties(*block);
    const uint32_t mask = CalculateSpriteChannelMask(channels);
    // Read before the loop because each sprite is marked with it; InsertCPUFence comes after the
    // batch has ended, behind the draws that read the arrays.
    const unsigned fence = device.GetNextCPUFence();
    device.BeginDynamicBatching(channels, mask, CalculateVertexSize(mask, VertexLayouts::kVertexChannelsDefault), SpriteVertexDeclaration(mask, channels),
                                vertexTotal, indexTotal, kPrimitiveTriangles);
    for (size_t n = 0; n < count; ++n)
    {
        SpriteRenderer& renderer = RendererOf(first[n]);
        unsigned i = 0, v = 0;
        if (!renderer.GetGeometrySize(i, v))
            continue;
        // Not tested for null, as GetGeometrySize returns true only for a sprite that resolves.
        Sprite* sprite = renderer.m_Sprite;
        // Marked before its arrays are handed over, so the sprite knows to wait for the draw
        // before freeing them. A sprite used twice in the batch just gets the same fence again.
        sprite->SetRenderThreadUse(fence);
        const SpriteVertex* vertices = nullptr;
        const uint16_t* indices = nullptr;
        renderer.GetGeometry(vertices, indices);
        // The tint goes along with each instance, since SpriteVertex holds no colour, so sprites
        // of different colours fit in one batch.
        device.DynamicBatchSprite(&first[n].xform, vertices, v, indices, i, GetDeviceColor(renderer.m_Color, device));
    }
    device.EndDynamicBatching(TransformType(0));
    device.InsertCPUFence();
}

void RegisterClass_SpriteRenderer()
{
    RegisterInitializeClassCallback(SpriteRenderer::kClassID, &SpriteRenderer::RegisterClass, &SpriteRenderer::InitializeClass, nullptr,
                                    &SpriteRenderer::CleanupClass);
}
