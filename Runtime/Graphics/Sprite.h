#pragma once

// A 2D image cut out of a texture: its rectangle, pivot, nine-slice border, scale
// and the ready-to-draw mesh.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/SpriteMeshGenerator.h"
#include "Runtime/Graphics/IntermediateUsers.h"
#include "Runtime/Graphics/SpriteRenderData.h"

class Sprite : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(Sprite, NamedObject, 213)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Sprite(MemLabelId label, ObjectCreationMode mode);
    ~Sprite() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Waits for a queued batched draw still reading the arrays before they go away.
    void MainThreadCleanup() override;

    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, unsigned extrude,
                    SpriteMeshType meshType, const Vector4f& border);
    static Vector2f PivotToOffset(const Rectf& rect, const Vector2f& pivot);

    Vector2f GetPivot() const { return Vector2f(0.5f * m_Rect.width + m_Offset.x, 0.5f * m_Rect.height + m_Offset.y); }
    // Left, bottom, right, top margins between the rectangle and the texture rectangle.
    Vector4f GetPadding() const;
    AABB GetBounds(const Vector2f& offset = Vector2f(0.0f, 0.0f)) const;
    Vector4f GetOuterUVs() const;
    Vector4f GetInnerUVs() const;
    // Points in pixels from the rectangle's lower-left corner; false with a logged reason.
    bool OverrideGeometry(const Vector2f* vertices, int vertexCount, const uint16_t* indices, int indexCount);
    bool CanAccessFromScript() const { return m_RD.GetMeshType() == kSpriteMeshTypeTight; }
    // A negative extrude stands for the sprite's own.
    void GenerateOutline(float detail, uint8_t alphaTolerance, bool holeDetection, SpriteOutlinePaths& outline, int extrude);
    static void ReloadAll();

    // A batched draw queued for the render thread reads the arrays in place until its fence passes.
    void SetRenderThreadUse(unsigned fence) { m_RenderThreadFence = fence; m_InUseByRenderThread = true; }
    bool IsInUseByRenderThread() const { return m_InUseByRenderThread; }
    unsigned GetRenderThreadFence() const { return m_RenderThreadFence; }
    void WaitOnRenderThreadUse();

    // The one-frame draws of this sprite; they drop it when it is deleted.
    IntermediateUsers& GetIntermediateUsers() { return m_IntermediateUsers; }
    SpriteRenderData& GetRenderData() { return m_RD; }
    SpriteRenderData& GetRenderDataForPlayMode() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    unsigned GetExtrude() const { return m_Extrude; }

private:
    // A mesh read from a file that indexes past its vertices, or samples outside its texture, is dropped.
    void RefuseBrokenRenderData();

    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    SpriteRenderData m_RD;
    float m_PixelsToUnits;
    unsigned m_Extrude;
    unsigned m_RenderThreadFence;
    bool m_InUseByRenderThread;
    IntermediateUsers m_IntermediateUsers;
};
