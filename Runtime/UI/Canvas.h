#pragma once

// The behaviour that turns a game-object subtree into one UI surface. A root canvas
// places the surface over the screen (overlay), in front of one camera (camera space)
// or in the world; in the screen modes it drives its own rect transform to cover the
// screen or the camera's view. A canvas under another active canvas nests in it and
// hands its surface-wide setters to the root. Main thread only.

#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/UI/CanvasData.h"
#include "Runtime/UI/UIBatchGeneration.h"

class Camera;
class Transform;
namespace Orlim { class Material; }

namespace UI
{
class RectTransform;

class Canvas : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(Canvas, Behaviour, 223)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum RenderMode { kScreenSpaceOverlay = 0, kScreenSpaceCamera = 1, kWorldSpace = 2 };

    Canvas(MemLabelId label, ObjectCreationMode mode);
    ~Canvas() override;
    void ThreadedCleanup() {}

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Surface-wide settings: answered and changed through the root canvas.
    RenderMode GetRenderMode() const;
    RenderMode GetStoredRenderMode() const { return static_cast<RenderMode>(m_RenderMode); }
    void SetRenderMode(RenderMode mode);
    Camera* GetCamera() const;
    void SetCamera(PPtr<Camera> camera);
    Rectf GetPixelRect() const;
    float GetScaleFactor() const { return m_ScaleFactor; }
    void SetScaleFactor(float scale);
    float GetReferencePixelsPerUnit() const { return m_ReferencePixelsPerUnit; }
    void SetReferencePixelsPerUnit(float pixelsPerUnit);
    bool GetPixelPerfect() const;
    void SetPixelPerfect(bool pixelPerfect);
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    void SetOverridePixelPerfect(bool overridePixelPerfect) { m_OverridePixelPerfect = overridePixelPerfect; }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float distance);

    // Sorting.
    int GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerID(int id);
    void SetSortingLayerName(const std::string& name);
    std::string GetSortingLayerName() const;
    int GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }
    void UpdateCachedSortingLayerValue();
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order);
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    void SetOverrideSorting(bool overrideSorting);
    Canvas* GetOrderOverrideCanvas();

    // Matrices and alpha.
    Matrix4x4f GetProjectionMatrix();
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    Matrix4x4f GetRootCanvasWorldToLocalMatrix() const;
    Matrix4x4f GetRootCanvasLocalToWorldMatrix() const;
    void UpdateCanvasInvMatrix();
    float CalculateCanvasAlpha() const;
    void SetCachedMeshBoundsDirty();

    // Keeps a screen canvas's rect transform over its screen or camera view.
    void UpdateCanvasRectTransform(bool alignWithCamera);
    void AlignCanvasRectTransformWithCamera(int& changedMask);
    void AlignCanvasRectTransformWithCamera();
    void SyncTransformParent();

    // Nesting.
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    Canvas& GetRootCanvas();
    const Canvas& GetRootCanvas() const;
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    const CanvasList& GetNestedCanvases() const { return m_NestedCanvases; }
    void AddNestedCanvas(Canvas* canvas);
    void RemoveNestedCanvas(Canvas* canvas);
    bool NestedCanvasListContains(const Canvas* canvas) const;
    void ClearNestedCanvasDepths();
    float GetDepthInParent() const { return m_DepthInParent; }
    void SetDepthInParent(float depth) { m_DepthInParent = depth; }

    // Element order: rebuilds the instruction list from the hierarchy when its order is
    // dirty (renderers attached in hierarchy order, unmask slots after each mask's subtree,
    // one placeholder per nested canvas), sorts the nested canvases and numbers the events.
    void UpdateBatchOrder();
    void UpdateEventIndexes();
    void UpdateEventIndexesRecursive(int& counter);

    // Batch outputs (built by CreateBatchOutput from the instructions) and their bounds.
    BatchOutputMap& GetBatches() { return m_Batches; }
    const BatchOutputMap& GetBatches() const { return m_Batches; }
    MinMaxAABB GetCanvasMeshBounds() const;
    const MinMaxAABB& EncapsulateChildrenMeshBounds();
    const MinMaxAABB& GetRootCanvasMeshBounds();
    bool GetMeshBoundsDirty() const { return m_MeshBoundsDirty; }

    // Drawing: each pass first brings the batches up to date (UpdateBatch: true when the
    // outputs hold a sub-batch); nested canvases draw at their slots in the parent's batches.
    bool UpdateBatch();
    void RenderOverlays();
    void EmitWorldGeometry(Camera* camera, uint16_t& drawCounter, bool updateRectTransform, bool force);
    void DrawRawMesh(BatchOutput& output, size_t subBatch);
    void DrawIntermediateRenderer(BatchOutput& output, const Matrix4x4f& matrix, size_t subBatch, int layer, Camera* camera, uint16_t sortOrder);
    void SetupOverlayMatrices();

    CanvasData& GetCanvasData() { return m_CanvasData; }
    const CanvasData& GetCanvasData() const { return m_CanvasData; }
    void SetOrderDirty() { m_CanvasData.orderDirty = true; }
    void OnTransformChanged(int mask);

private:
    template<class DrawSubBatch, class PassToNested> void WalkSubBatches(bool hasSubBatches, DrawSubBatch draw, PassToNested passToNested);
    RectTransform* GetRectTransform() const;
    void BroadcastDimensionsChange();
    void SetParentDirty();
    void LeaveManagerOrParent();
    // False when a handler destroyed this canvas.
    bool BroadcastHierarchyChanged();

    int m_RenderMode;
    PPtr<Camera> m_Camera;
    bool m_UseDefaultProjection;
    Matrix4x4f m_ProjectionMatrix;
    CanvasData m_CanvasData;
    BatchOutputMap m_Batches;
    Canvas* m_ParentCanvas;
    float m_DepthInParent;
    float m_ScaleFactor;
    float m_ReferencePixelsPerUnit;
    bool m_PixelPerfect;
    bool m_OverridePixelPerfect;
    bool m_ReceivesEvents;
    float m_PlaneDistance;
    int m_SortingLayerID;
    int16_t m_SortingOrder;
    bool m_OverrideSorting;
    MinMaxAABB m_CachedMeshBounds;
    bool m_MeshBoundsDirty;
    int16_t m_CachedSortingLayerValue;
    CanvasList m_NestedCanvases;
    // Whether this canvas declared its rect transform driven.
    bool m_DrivesRectTransform;
};

// Product of the alphas of the enabled canvas groups from the start transform up to,
// not including, the stop transform, cut off after a group that ignores its parents.
float CalculateNestedAlpha(const Transform* start, const Transform* stop, float parentAlpha);
void SetCanvasDataDirty(Canvas& canvas);
// Strict order of nested canvases: sorting layer (outside overlays), sorting order, then
// the order their parent met them; canvases that were not met go last.
bool CompareCanvasDepth(const Canvas* a, const Canvas* b);
// Fills the placeholder slot of a nested canvas: its rectangle in root-canvas space.
void SyncInstuction(const Canvas& nested, UIInstruction& instruction);

void RegisterClass_Canvas();
}

void RegisterClass_Canvas();
