#pragma once

// The canvases that draw on their own (root canvases and nested canvases that
// override sorting), in draw order, and the canvas renderers with pending sync bits,
// per canvas. One instance, made at the canvas class's initialisation.

#include <map>
#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/UI/CanvasData.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;

namespace UI
{
class Canvas;
class CanvasRenderer;

class CanvasManager
{
public:
    // An ordered set of renderers kept as one array: marking appends (in order, as the
    // order pass marks, it stays sorted), the next look-up sorts and folds duplicates
    // once, and removal tags the entry in place. No allocation per element.
    class RendererSet
    {
    public:
        RendererSet() : m_Items(kMemRenderer) {}
        void Insert(CanvasRenderer* renderer);
        void Erase(CanvasRenderer* renderer);
        bool Contains(const CanvasRenderer* renderer) const;
        // The members in ascending order; the set is left empty.
        void TakeSorted(dynamic_array<uintptr_t>& members);
        static CanvasRenderer* Member(uintptr_t item) { return reinterpret_cast<CanvasRenderer*>(item); }

    private:
        void Normalize();
        // Sorted and unique up to m_SortedCount; a removed entry has its low bit set, which
        // keeps it in its sorted place.
        dynamic_array<uintptr_t> m_Items;
        size_t m_SortedCount = 0;
        bool m_HasRemoved = false;
    };
    typedef std::map<Canvas*, RendererSet, std::less<Canvas*>, LabelledAllocator<std::pair<Canvas* const, RendererSet>, kMemRendererId> > DirtyRendererMap;

    void AddCanvas(Canvas* canvas);
    void RemoveCanvas(Canvas* canvas);
    int GetRenderOrder(const Canvas* canvas) const;
    void SortList();
    // Orders canvases of one render mode only; SortList sorts by SortListLess, which makes
    // the mode the leading key so the order is strict and weak for any mix of modes.
    static bool CompareFunc(const Canvas* a, const Canvas* b);
    static bool SortListLess(const Canvas* a, const Canvas* b);
    const CanvasList& GetCanvases() const { return m_Canvases; }

    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void UpdateDirtyRenderers(Canvas* canvas);
    // From this many renderers on, the slots' transform products, bounds and world rects
    // of a canvas's sync may be spread over the job system's workers, with the same bytes.
    // Off unless asked: the workers write slot lines the main thread has just written and
    // reads again in the batch build, and moving them to other processors and back costs
    // more than the workers save. Returns the previous setting.
    static constexpr size_t kJobSyncMinimum = 1024;
    bool SetSyncOnJobsAllowed(bool allowed);
    bool IsDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer) const;

    // The frame's passes. Overlays draw straight to the screen after all cameras; world
    // and camera canvases queue their batch meshes as one-frame draw requests.
    void RenderOverlays();
    void EmitWorldGeometry();
    void EmitScreenSpaceCamerasGeometry();
    void EmitScreenSpaceCamerasGeometryForCamera(Camera* canvasCamera, Camera* renderCamera);
    void EmitGeometryForCamera(Camera* camera);
    void EmitDataForCamera(Camera* camera) { EmitGeometryForCamera(camera); }
    void UpdateCanvasRectTransform();
    void AlignCanvasRectTransformWithCamera();
    void WillRenderCanvases();

private:
    void SyncInOrder(const Canvas& canvas, const dynamic_array<uintptr_t>& renderers, SlotGeometryList* deferred);
    void SyncOnJobs(const Canvas& canvas, const dynamic_array<uintptr_t>& renderers);

    CanvasList m_Canvases;
    DirtyRendererMap m_DirtyRenderers;
    Canvas* m_LastDirtyCanvas = nullptr;
    RendererSet* m_LastDirtySet = nullptr;
    dynamic_array<uintptr_t> m_SyncingRenderers{ kMemRenderer };
    SlotGeometryList m_SlotGeometry{ kMemRenderer };
    bool m_SyncOnJobsAllowed = false;
};

// Null outside the canvas class's life.
CanvasManager* GetCanvasManagerPtr();
CanvasManager& GetCanvasManager();
// Creates the manager and enters its passes in the frame's hook table and the
// stand-alone camera render's callback list; the clean-up takes them out again.
void InitializeCanvasManager();
void CleanupCanvasManager();

// The depth-test mode of the UI shaders: 4 while canvases emit geometry for cameras,
// 8 while overlays draw.
extern const char* const kGUIZTestModeName;
enum { kGUIZTestModeCameras = 4, kGUIZTestModeOverlays = 8 };
}
