/*
 * Builds a sprite's mesh and derives texture coordinates from its vertex positions. Positions are
 * kept in world units around the pivot, and uvTransform holds the scale and shift that take them
 * back to texture pixels. CalculateUVs applies that transform and divides by the texture's size,
 * so positions, transform and texture have to be in place before it runs.
 */
#include "Runtime/Graphics/SpriteRenderData.h"
#include <cstring>
#include "Runtime/Geometry/SpriteMeshGenerator.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/AllocatorLabels.h"

SpriteRenderData::SpriteRenderData()
    : vertices(kMemGeometry)
    , indices(kMemGeometry)
    , textureRect(0.0f, 0.0f, 0.0f, 0.0f)
    , textureRectOffset(0.0f, 0.0f)
    , settingsRaw(0)
    , uvTransform(1.0f, 0.0f, 1.0f, 0.0f)
    , m_UVDirty(true)
{
}

namespace
{
    template<class T> void OwnElements(dynamic_array<T>& array)
    {
        // An array that already owns its data is left as it is, so calling this again copies
        // nothing.
        if (array.owns_data())
            return;
        dynamic_array<T> owned(array.get_memory_label());
        owned.resize_uninitialized(array.size());
        // Bytes, not elements: an offset taken from a file need not be aligned for them.
        if (!owned.empty())
            std::memcpy(owned.data(), array.data(), array.size() * sizeof(T));
        array.swap(owned);
    }
}

void SpriteRenderData::OwnArrays()
{
    OwnElements(vertices);
    OwnElements(indices);
}

void SpriteRenderData::GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float p)
{
    const float hw = 0.5f * rect.width, hh = 0.5f * rect.height;
    // A position times p plus the pivot's place in the texture gives a pixel. For a 32 by 16
    // rectangle at (10, 20) with no offset and p = 100, the top left corner is stored as (-0.16,
    // 0.08) and maps to (10, 36).
    uvTransform = Vector4f(p, rect.x + hw + offset.x, p, rect.y + hh + offset.y);
    const Vector2f corners[4] = { Vector2f(-hw, hh), Vector2f(hw, hh), Vector2f(-hw, -hh), Vector2f(hw, -hh) };
    vertices.resize_initialized(4);
    for (int i = 0; i < 4; ++i)
    {
        vertices[i].pos = Vector3f((corners[i].x - offset.x) / p, (corners[i].y - offset.y) / p, 0.0f);
        vertices[i].uv = Vector2f(0.0f, 0.0f);
    }
    const uint16_t quad[6] = { 0, 1, 2, 2, 1, 3 };
    indices.assign(quad, quad + 6);
}

void SpriteRenderData::GenerateFullMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits, unsigned extrude, Rectf* meshRect)
{
    GenerateSpriteOutline(texture, pixelsToUnits, rect, offset, -1.0f, 0, true, extrude, 1, nullptr, &vertices, &indices, meshRect,
                          &uvTransform);
}

void SpriteRenderData::SetVertices(const Vector2f* points, int count, const Rectf& spriteRect, const Vector2f& offset, float pixelsToUnits)
{
    vertices.resize_initialized(count);
    const Vector2f pivot(0.5f * spriteRect.width + offset.x, 0.5f * spriteRect.height + offset.y);
    for (int i = 0; i < count; ++i)
    {
        vertices[i].pos = Vector3f((points[i].x - pivot.x) / pixelsToUnits, (points[i].y - pivot.y) / pixelsToUnits, 0.0f);
        vertices[i].uv = Vector2f(0.0f, 0.0f);
    }
    // Forced, because the positions have changed even if the flag says the coordinates are
    // current; uvTransform is used as it stands.
    CalculateUVs(true);
}

void SpriteRenderData::SetIndices(const uint16_t* values, int count)
{
    indices.assign(values, values + count);
}

void SpriteRenderData::CalculateUVs(bool force)
{
    if (!m_UVDirty && !force)
        return;
    Texture2D* tex = texture;
    // Without a texture there is no size to divide by; the flag stays as it was, so a pending
    // update can run on a later call.
    if (tex == nullptr)
        return;
    const float W = static_cast<float>(tex->GetGLWidth());
    const float H = static_cast<float>(tex->GetGLHeight());
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const Vector3f& p = vertices[i].pos;
        vertices[i].uv = Vector2f((p.x * uvTransform.x + uvTransform.y) / W, (p.y * uvTransform.z + uvTransform.w) / H);
    }
    m_UVDirty = false;
}

uint32_t CalculateSpriteChannelMask(const ChannelAssigns& channels)
{
    // A source map of 0x12 gives 0x0D | 0x02 = 0x0F: its bits outside 0x82 are ignored.
    return 0x0Du | (channels.GetSourceMap() & 0x82u);
}
