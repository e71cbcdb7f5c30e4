/*
 * Describes a rectangle of a texture and the mesh that draws it. Initialize builds the mesh from
 * the rectangle and pivot; loading fills the same fields through Transfer, after which
 * AwakeFromLoad checks them; OverrideGeometry swaps in a mesh from the caller. Padding, bounds and
 * UVs are computed on request from the rectangle, offset, border and render data. Queued batches
 * read the mesh arrays in place, so these three writers wait on the render thread's fence before
 * they change them.
 */
#include "Runtime/Graphics/Sprite.h"
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Sprite, false)

Sprite::Sprite(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Rect(0.0f, 0.0f, 0.0f, 0.0f)
    , m_Offset(0.0f, 0.0f)
    , m_Border(0.0f, 0.0f, 0.0f, 0.0f)
    , m_PixelsToUnits(100.0f)
    , m_Extrude(0)
    , m_RenderThreadFence(0)
    , m_InUseByRenderThread(false)
{
}

Sprite::~Sprite()
{
    m_IntermediateUsers.Clear();
}

void Sprite::Reset()
{
    Super::Reset();
    m_Rect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    m_Offset = Vector2f(0.0f, 0.0f);
    m_Border = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    m_RD = SpriteRenderData();
    m_PixelsToUnits = 100.0f;
    m_Extrude = 0;
}

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remap pass visits object references only, and the texture is the one this class adds, so
    // the plain values are skipped.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_RD.texture, "texture");
        return;
    }
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Sprite)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Sprite)

void Sprite::RefuseBrokenRenderData()
{
    bool broken = false;
    // Indices without any vertices count as broken too, since even index 0 is >= 0. The loop stops
    // at the first bad one.
    for (size_t i = 0; i < m_RD.indices.size() && !broken; ++i)
        broken = m_RD.indices[i] >= m_RD.vertices.size();
    if (broken)
        ErrorStringWithInstanceID(Format("Sprite '%s' has triangle indices beyond its %d vertices; its mesh is dropped.", GetName(),
                                         int(m_RD.vertices.size())).c_str(), GetInstanceID());
    Texture2D* texture = m_RD.texture;
    // Without a texture there are no bounds to compare with. A mesh already found broken skips
    // this test, so one load logs at most one of the two messages.
    if (!broken && texture != nullptr)
    {
        const Rectf& r = m_RD.textureRect;
        // Written as what lies inside, so that a rectangle of NaNs is outside too.
        const bool inside = r.x >= 0.0f && r.y >= 0.0f && r.x + r.width <= texture->GetDataWidth() && r.y + r.height <= texture->GetDataHeight();
        if (!inside)
        {
            broken = true;
            ErrorStringWithInstanceID(Format("Sprite '%s' has a rectangle outside its texture; its mesh is dropped.", GetName()).c_str(),
                                      GetInstanceID());
        }
    }
    if (broken)
    {
        // Both arrays are emptied together so that no index outlives the vertex it names.
        m_RD.vertices.clear();
        m_RD.indices.clear();
    }
}

void Sprite::WaitOnRenderThreadUse()
{
    // The flag is cleared after the wait, so further calls return at once until it is set again.
    if (!m_InUseByRenderThread)
        return;
    // A device already gone has finished every draw it was given.
    if (IsGfxDevice())
        GetGfxDevice().WaitOnCPUFence(m_RenderThreadFence);
    m_InUseByRenderThread = false;
}

void Sprite::MainThreadCleanup()
{
    // The wait comes first, so queued draws are done before the users hear of the deletion. Notify
    // must precede Clear, which empties the list it walks.
    WaitOnRenderThreadUse();
    m_IntermediateUsers.Notify(kImNotifyAssetDeleted);
    m_IntermediateUsers.Clear();
    Super::MainThreadCleanup();
}

void Sprite::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Both steps may rewrite the arrays a queued batch reads in place.
    WaitOnRenderThreadUse();
    // The check runs before CalculateUVs, so that UVs are not derived from a rectangle outside the
    // texture.
    RefuseBrokenRenderData();
    m_RD.CalculateUVs(false);
}

Vector2f Sprite::PivotToOffset(const Rectf& rect, const Vector2f& pivot)
{
    // The rectangle's position cancels out, leaving size * (pivot - 0.5), the pivot's distance
    // from the centre in pixels. A 200x100 rectangle gives (-100, -50) for pivot (0, 0) and zero
    // for pivot (0.5, 0.5).
    return Vector2f(rect.width * pivot.x + rect.x - (0.5f * rect.width + rect.x), rect.height * pivot.y + rect.y - (0.5f * rect.height + rect.y));
}

void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, unsigned extrude,
                        SpriteMeshType meshType, const Vector4f& border)
{
    const bool readable = texture != nullptr && texture->GetSharedTextureData() != nullptr && texture->GetSharedTextureData()->GetData() != nullptr;
    // A tight mesh needs pixels on the CPU and at least 32 pixels on both sides; any other request
    // falls back to the quad without a message.
    const bool tight = meshType == kSpriteMeshTypeTight && rect.width >= 32.0f && rect.height >= 32.0f && readable;
    WaitOnRenderThreadUse();
    m_Rect = rect;
    m_Offset = PivotToOffset(rect, pivot);
    m_PixelsToUnits = pixelsToUnits;
    m_Extrude = extrude;
    m_Border = border;
    m_RD.texture = texture;
    if (tight)
    {
        Rectf meshRect(0.0f, 0.0f, 0.0f, 0.0f);
        m_RD.GenerateFullMesh(m_Rect, m_Offset, pixelsToUnits, m_Extrude, &meshRect);
        // The mesh rectangle is relative to the sprite's, so the sprite's position is added to get
        // texture coordinates: 5 inside a sprite at 64 becomes 69.
        m_RD.textureRect = Rectf(meshRect.x + rect.x, meshRect.y + rect.y, meshRect.width, meshRect.height);
        m_RD.SetMeshType(kSpriteMeshTypeTight);
    }
    else
    {
        m_RD.GenerateQuadMesh(m_Rect, m_Offset, pixelsToUnits);
        m_RD.textureRect = m_Rect;
        m_RD.SetMeshType(static_cast<SpriteMeshType>(meshType & 1));
    }
    // How far the used area starts inside the sprite rectangle; zero for a quad, which uses the
    // whole of it.
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);
    m_RD.SetDirty();
}

Vector4f Sprite::GetPadding() const
{
    const Vector2f& o = m_RD.textureRectOffset;
    const Rectf& t = m_RD.textureRect;
    // The trimmed margins as left, bottom, right, top. For a sprite 100 wide whose used area is 80
    // wide at offset 15, the left is 15 and the right is 100 - (80 + 15) = 5.
    return Vector4f(o.x, o.y, m_Rect.width - (t.width + o.x), m_Rect.height - (t.height + o.y));
}

AABB Sprite::GetBounds(const Vector2f& d) const
{
    const float w = m_Rect.width / m_PixelsToUnits, h = m_Rect.height / m_PixelsToUnits;
    const Vector2f o = m_Offset / m_PixelsToUnits;
    // Subtracting the offset puts the pivot at d. A 200x100 sprite at 100 pixels per unit with
    // pivot (0, 0) has offset (-1, -0.5) in units, so its box is centred at d + (1, 0.5) with half
    // sizes 1 and 0.5. The fixed 0.1 keeps the flat sprite's box from having no depth.
    return AABB(Vector3f(d.x - o.x, d.y - o.y, 0.0f), Vector3f(std::fabs(w) * 0.5f, std::fabs(h) * 0.5f, 0.1f));
}

Vector4f Sprite::GetOuterUVs() const
{
    Texture2D* texture = m_RD.texture;
    // Without a texture the full unit square is returned, which also avoids dividing by a missing
    // size.
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float iw = 1.0f / texture->GetGLWidth(), ih = 1.0f / texture->GetGLHeight();
    const Rectf& t = m_RD.textureRect;
    return Vector4f(t.x * iw, t.y * ih, (t.x + t.width) * iw, (t.y + t.height) * ih);
}

Vector4f Sprite::GetInnerUVs() const
{
    Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float iw = 1.0f / texture->GetGLWidth(), ih = 1.0f / texture->GetGLHeight();
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const Vector4f& b = m_Border;
    const Rectf& r = m_Rect;
    // Borders are measured from the sprite rectangle but textureRect is already trimmed, so the
    // trimmed margin is taken off each border first. With a left border of 20 and 15 pixels
    // trimmed, the inner edge lies 5 pixels inside textureRect, still 20 from the sprite's edge.
    return Vector4f((t.x + b.x - o.x) * iw, (t.y + b.y - o.y) * ih, (t.x + t.width - (b.z - (r.width - (t.width + o.x)))) * iw,
                    (t.y + t.height - (b.w - (r.height - (t.height + o.y)))) * ih);
}

bool Sprite::OverrideGeometry(const Vector2f* vertices, int n, const uint16_t* indices, int m)
{
    // Indices are 16 bits wide, which bounds the vertex count. All checks come before the first
    // write, so a refused call leaves the old mesh as it was.
    if (n >= 65536)
    {
        ErrorStringWithInstanceID(Format("Vertex array is too large. A sprite mesh may not have more than %d vertices.", 65535).c_str(), GetInstanceID());
        return false;
    }
    if (m % 3 != 0)
    {
        ErrorStringWithInstanceID("Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.", GetInstanceID());
        return false;
    }
    for (int i = 0; i < m; ++i)
        if (indices[i] >= n)
        {
            ErrorStringWithInstanceID(Format("Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d.", m, n).c_str(),
                                      GetInstanceID());
            return false;
        }
    // Vertices are in pixels from the rectangle's corner, not in units or relative to the pivot.
    // The edges are allowed: (64, 32) is valid in a 64x32 sprite.
    for (int i = 0; i < n; ++i)
        if (vertices[i].x < 0.0f || vertices[i].y < 0.0f || vertices[i].x > m_Rect.width || vertices[i].y > m_Rect.height)
        {
            ErrorStringWithInstanceID(Format("Invalid vertex array. Some vertices are outside of the Sprite rectangle: (%f, %f).", m_Rect.width, m_Rect.height).c_str(),
                                      GetInstanceID());
            return false;
        }
    // A queued batch still reads the old arrays in place.
    WaitOnRenderThreadUse();
    m_RD.SetVertices(vertices, n, m_Rect, m_Offset, m_PixelsToUnits);
    m_RD.SetIndices(indices, m);
    return true;
}

void Sprite::GenerateOutline(float detail, uint8_t alphaTolerance, bool holeDetection, SpriteOutlinePaths& outline, int extrude)
{
    // A negative extrude selects the sprite's own value, while 0 is a real request for no growth.
    const unsigned grow = extrude < 0 ? m_Extrude : static_cast<unsigned>(extrude);
    GenerateSpriteOutline(m_RD.texture, m_PixelsToUnits, m_Rect, m_Offset, detail, alphaTolerance, holeDetection, grow, 1, &outline,
                          nullptr, nullptr, nullptr, nullptr);
}

void Sprite::ReloadAll()
{
    std::vector<int> ids;
    Object::FindAllDerivedObjects(GetClassIDStatic(), &ids);
    // The IDs are gathered first and resolved one by one; an ID that no longer yields an object is
    // skipped. The sprites are only marked dirty here, and nothing is rebuilt in this loop.
    for (int id : ids)
        if (Sprite* sprite = static_cast<Sprite*>(PPtrDereference(id)))
            sprite->m_RD.SetDirty();
}

void RegisterClass_Sprite()
{
    RegisterInitializeClassCallback(Sprite::GetClassIDStatic(), &Sprite::RegisterClass, nullptr, nullptr, nullptr);
}
