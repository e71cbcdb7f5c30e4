#pragma once

// The drawable form of a sprite: a triangle mesh in world units around the pivot, the
// texture it samples and how positions map to that texture's pixels.

#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/SpriteVertex.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializationCaching/ResourceImage.h"
#include "Runtime/Utilities/dynamic_array.h"

class ChannelAssigns;
class Texture2D;

enum SpriteMeshType
{
    kSpriteMeshTypeFullRect = 0,
    kSpriteMeshTypeTight = 1,
};

enum SpritePackingMode
{
    kSpritePackingModeTight = 0,
    kSpritePackingModeRectangle = 1,
};

class SpriteRenderData
{
public:
    SpriteRenderData();

    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "texture");
        // A file with a GPU resource image beside it holds the mesh there: each array is
        // then stored as its count and its offset into the image.
        RequestGPUResourceImage(transfer);
        transfer.Transfer(vertices, "vertices");
        RequestGPUResourceImage(transfer);
        transfer.Transfer(indices, "indices");
        transfer.Align();
        transfer.Transfer(textureRect, "textureRect");
        transfer.Transfer(textureRectOffset, "textureRectOffset");
        transfer.Transfer(settingsRaw, "settingsRaw");
        transfer.Transfer(uvTransform, "uvTransform");
        if constexpr (TransferFunction::IsReading())
        {
            OwnArrays();
            // Files hold no texture coordinates.
            m_UVDirty = true;
        }
    }

    // The whole rectangle as two triangles.
    void GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits);
    // The mesh following the texture's opaque pixels; the mesh rectangle is in region pixels.
    void GenerateFullMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits, unsigned extrude, Rectf* meshRect);
    // Points in pixels from the rectangle's lower-left corner, stored around the pivot.
    void SetVertices(const Vector2f* points, int count, const Rectf& spriteRect, const Vector2f& offset, float pixelsToUnits);
    void SetIndices(const uint16_t* values, int count);
    void CalculateUVs(bool force);
    void SetDirty() { m_UVDirty = true; }
    bool IsDirty() const { return m_UVDirty; }

    bool IsPacked() const { return (settingsRaw & 1u) != 0; }
    SpritePackingMode GetPackingMode() const { return static_cast<SpritePackingMode>((settingsRaw >> 1) & 1u); }
    unsigned GetPackingRotation() const { return (settingsRaw >> 2) & 0xFu; }
    SpriteMeshType GetMeshType() const { return static_cast<SpriteMeshType>((settingsRaw >> 6) & 1u); }
    void SetMeshType(SpriteMeshType type) { settingsRaw = (settingsRaw & ~(1u << 6)) | ((static_cast<unsigned>(type) & 1u) << 6); }
    // Texture rectangle and offset describe the image unless the sprite is tightly packed.
    bool IsRectanglePacked() const { return (settingsRaw & 3u) != 1u; }

    PPtr<Texture2D> texture;
    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices;
    Rectf textureRect;
    Vector2f textureRectOffset;
    uint32_t settingsRaw;
    Vector4f uvTransform;

private:
    template<class TransferFunction> static void RequestGPUResourceImage(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsReading() && !TransferFunction::IsSafeBinaryRead())
            transfer.GetCachedReader().SetActiveResourceImage(kResourceImageGPU);
        else if constexpr (TransferFunction::IsWriting())
            transfer.GetCachedWriter().SetActiveResourceImage(kResourceImageGPU);
    }
    // Arrays read from an image only view the file's memory, which goes with the file and
    // which the UV update would write: the sprite keeps copies of its own.
    void OwnArrays();

    bool m_UVDirty;
};

// Position, colour and first texture coordinate always; normal and tangent when the shader asks.
uint32_t CalculateSpriteChannelMask(const ChannelAssigns& channels);
