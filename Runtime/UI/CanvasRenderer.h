#pragma once

// One UI element's drawable state: its vertices, colour, material, texture and mask
// flag, filled by scripts. Changes set sync bits; the renderer copies only what they
// name into its slots of the canvas's instruction list when the canvas asks.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/UI/CanvasData.h"

class Texture;
class Transform;
namespace Orlim { class Material; }

namespace UI
{
struct UIVertex;
class Canvas;

class CanvasRenderer : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(CanvasRenderer, Orlim::Component, 222)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum SyncFlag { kSyncHandle = 1, kSyncUnmaskHandle = 2 };
    enum SyncType
    {
        kSyncWorldRect = 0x001,
        kSyncTransform = 0x002,
        kSyncBounds = 0x004,
        kSyncMaterial = 0x008,
        kSyncMaskMode = 0x010,
        kSyncVertexPtr = 0x020,
        kSyncColor = 0x040,
        kSyncInheritedAlpha = 0x080,
        kSyncDepth = 0x100,
        kSyncEvenIfInactive = 0x200,
        kSyncPlacement = kSyncDepth | kSyncInheritedAlpha | kSyncMaskMode | kSyncTransform | kSyncWorldRect,
        kSyncAll = 0x1ff,
        kSyncCleared = kSyncEvenIfInactive | kSyncColor | kSyncVertexPtr | kSyncMaterial | kSyncBounds | kSyncWorldRect,
        kSyncGeometry = kSyncVertexPtr | kSyncBounds | kSyncWorldRect,
    };

    CanvasRenderer(MemLabelId label, ObjectCreationMode mode);
    ~CanvasRenderer() override;
    void ThreadedCleanup() {}

    static void InitializeClass();
    static void CleanupClass() {}

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetVertices(const UIVertex* vertices, int count);
    const UIVertex* GetVertices() const { return m_Vertices; }
    int GetVertexCount() const { return m_VertexCount; }
    void SetMaterial(Orlim::Material* material, Texture* texture);
    Orlim::Material* GetMaterial() const;
    int GetMaterialID() const { return m_Material; }
    int GetMaskMaterialID() const { return m_MaskMaterial; }
    int GetUnmaskMaterialID() const { return m_UnmaskMaterial; }
    int GetTextureID() const { return m_Texture; }
    void SetIsMask(bool isMask);
    bool GetIsMask() const { return m_IsMask; }
    void Clear();

    void DirtySyncTypeFlag(uint16_t bits);
    uint16_t GetSyncFlags() const { return m_SyncFlags; }
    int GetSyncFlag() const;
    // The canvas a sync of many renderers runs for, known alive, and its transform: looked
    // up once for all of them instead of once per renderer.
    struct LiveCanvas
    {
        const Canvas* canvas;
        const Transform* transform;
    };
    // With a list, the slots' bounds and world rects are appended to it instead of synced.
    void SyncDirtyElements(SlotGeometryList* deferred = nullptr, const LiveCanvas* live = nullptr);
    Canvas* AttachToCanvas(Canvas* canvas, int maskMode);
    // The same with the nearest canvas already found by a walk down the hierarchy. With a
    // live canvas the slot is synced at once, while the renderer is at hand, instead of
    // marking it for the canvas's sync; only what that sync holds back (an inactive
    // element keeps its bits) is marked. For the handle attached last: the sync writes
    // every attached handle's slot.
    Canvas* AttachToCanvas(Canvas* canvas, int maskMode, Canvas* nearest, const LiveCanvas* syncNow = nullptr);
    // AttachToCanvas with no mask and the sync that follows it for a live canvas, for an
    // element the order pass walked to on that canvas, without marking: its handle and a
    // slot made with the values of every step, the element's local-to-world matrix and the
    // alpha of the canvas groups on its way coming from the walk. The data's dirty bits are
    // the order pass's to set; numbered, the handle's absolute depth is its place in the
    // handle list. Only for a renderer that CanTakePlainSlotOn its own game object, which the
    // walk holds already.
    __attribute__((always_inline)) bool CanTakePlainSlotOn(const Orlim::GameObject& own) const
    {
        return !m_UnmaskHandle.IsAttached() && ((m_SyncFlags & kSyncEvenIfInactive) != 0 || own.IsActive());
    }
    // The slot is appended by append, called as SlotLanes::AppendPlainSlotWith is: a walk
    // built for one encoding passes its own inline copy of it.
    template<class Append>
    __attribute__((always_inline)) void TakePlainSlot(Canvas& canvas, CanvasData& data, int canvasInstanceID, float alpha, const Matrix4x4f& localToWorld,
                                                      bool numbered, Append append)
    {
        m_Canvas = &canvas;
        m_CanvasInstanceID = canvasInstanceID;
        const UIInstruction::PlainElement element = { m_Material, m_Texture, static_cast<int>(data.instructions.size()), m_Color, alpha, m_Vertices, m_VertexCount };
        append(data, m_Handle, element, localToWorld);
        if (numbered)
            m_Handle.absoluteDepth = m_Handle.handleIndex;
        m_SyncFlags = 0;
    }
    // The canvas last found, while it still exists.
    Canvas* GetCanvas() const;
    const CanvasHandle& GetHandle() const { return m_Handle; }
    const CanvasHandle& GetUnmaskHandle() const { return m_UnmaskHandle; }
    int GetRelativeDepth() const { return m_Handle.IsAttached() ? m_Handle.relativeDepth : -1; }
    int GetAbsoluteDepth() const { return m_Handle.IsAttached() ? m_Handle.absoluteDepth : -1; }

    void OnTransformChanged(int mask);
    void OnCanvasGroupChanged() { DirtySyncTypeFlag(kSyncInheritedAlpha); }

    // The nearest canvas on the game object or above it.
    Canvas* FindNearestCanvas() const;

private:
    void SetCanvas(Canvas* canvas);
    void Mark();
    void FreeVertices();
    void RefreshSlotVertexPointers();
    void CreateMaskMaterials();
    void CleanupMaskMaterials();
    void RecreateMaskMaterialsIfNeeded();
    // The pending steps on the slots of the selected handles; returns the handles written.
    int SyncSlots(int target, const Transform* canvasTransform, SlotGeometryList* deferred);

    ColorRGBAf m_Color;
    UIVertex* m_Vertices;
    int m_VertexCount;
    int m_Material;
    int m_MaskMaterial;
    int m_UnmaskMaterial;
    int m_Texture;
    uint16_t m_SyncFlags;
    bool m_IsMask;
    Canvas* m_Canvas;
    // A canvas removed before its renderers leaves them its pointer; its ID tells them.
    int m_CanvasInstanceID;
    CanvasHandle m_Handle;
    CanvasHandle m_UnmaskHandle;
};

void RegisterClass_CanvasRenderer();
}

void RegisterClass_CanvasRenderer();
