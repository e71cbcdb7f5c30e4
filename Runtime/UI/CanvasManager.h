#pragma once

// The canvases that draw on their own (root canvases and nested canvases that
// override sorting), in draw order, and the canvas renderers with pending sync bits,
// per canvas. One instance, made at the canvas class's initialisation.

#include <map>
#include <set>
#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/UI/CanvasData.h"

namespace UI
{
class Canvas;
class CanvasRenderer;

class CanvasManager
{
public:
    typedef std::set<CanvasRenderer*, std::less<CanvasRenderer*>, LabelledAllocator<CanvasRenderer*, kMemRendererId> > RendererSet;
    typedef std::map<Canvas*, RendererSet, std::less<Canvas*>, LabelledAllocator<std::pair<Canvas* const, RendererSet>, kMemRendererId> > DirtyRendererMap;

    void AddCanvas(Canvas* canvas);
    void RemoveCanvas(Canvas* canvas);
    int GetRenderOrder(const Canvas* canvas) const;
    void SortList();
    static bool CompareFunc(const Canvas* a, const Canvas* b);
    const CanvasList& GetCanvases() const { return m_Canvases; }

    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void UpdateDirtyRenderers(Canvas* canvas);
    bool IsDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer) const;

private:
    CanvasList m_Canvases;
    DirtyRendererMap m_DirtyRenderers;
};

// Null outside the canvas class's life.
CanvasManager* GetCanvasManagerPtr();
CanvasManager& GetCanvasManager();
void InitializeCanvasManager();
void CleanupCanvasManager();
}
