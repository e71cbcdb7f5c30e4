#include "Runtime/UI/CanvasManager.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace UI
{
namespace
{
    CanvasManager* gCanvasManager = nullptr;
}

CanvasManager* GetCanvasManagerPtr() { return gCanvasManager; }
CanvasManager& GetCanvasManager() { return *gCanvasManager; }

void InitializeCanvasManager()
{
    if (gCanvasManager == nullptr)
        gCanvasManager = ORLIM_NEW(CanvasManager, kMemRenderer)();
}

void CleanupCanvasManager()
{
    ORLIM_DELETE(gCanvasManager, kMemRenderer);
    gCanvasManager = nullptr;
}

void CanvasManager::AddCanvas(Canvas* canvas)
{
    if (canvas->GetRenderMode() != Canvas::kScreenSpaceOverlay)
    {
        m_Canvases.push_back(canvas);
        return;
    }
    // Overlays stay in sorting order; equal orders keep the order they came in.
    CanvasList::iterator place = std::find_if(m_Canvases.begin(), m_Canvases.end(),
        [canvas](const Canvas* listed) { return listed->GetSortingOrder() > canvas->GetSortingOrder(); });
    m_Canvases.insert(place, canvas);
}

void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    CanvasList::iterator found = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    if (found != m_Canvases.end())
        m_Canvases.erase(found);
    m_DirtyRenderers.erase(canvas);
}

int CanvasManager::GetRenderOrder(const Canvas* canvas) const
{
    return static_cast<int>(std::find(m_Canvases.begin(), m_Canvases.end(), canvas) - m_Canvases.begin());
}

bool CanvasManager::CompareFunc(const Canvas* a, const Canvas* b)
{
    const Canvas::RenderMode mode = a->GetRenderMode();
    if (mode != b->GetRenderMode())
        return false;
    if (mode == Canvas::kScreenSpaceCamera)
        return a->GetPlaneDistance() > b->GetPlaneDistance();
    if (mode == Canvas::kScreenSpaceOverlay)
        return a->GetSortingOrder() < b->GetSortingOrder();
    return false;
}

void CanvasManager::SortList()
{
    // The mode leads, so the order is well defined for any mix of modes; each pass takes
    // the canvases of one mode in list order.
    std::stable_sort(m_Canvases.begin(), m_Canvases.end(), [](const Canvas* a, const Canvas* b) {
        const int modeA = a->GetRenderMode();
        const int modeB = b->GetRenderMode();
        return modeA != modeB ? modeA < modeB : CompareFunc(a, b);
    });
}

void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas != nullptr)
        m_DirtyRenderers[canvas].insert(renderer);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    DirtyRendererMap::iterator found = m_DirtyRenderers.find(canvas);
    if (found != m_DirtyRenderers.end())
        found->second.erase(renderer);
}

void CanvasManager::UpdateDirtyRenderers(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    DirtyRendererMap::iterator found = m_DirtyRenderers.find(canvas);
    if (found == m_DirtyRenderers.end())
        return;
    // A sync may mark again; what it marks waits for the next update.
    RendererSet renderers;
    renderers.swap(found->second);
    for (CanvasRenderer* renderer : renderers)
        renderer->SyncDirtyElements();
}

bool CanvasManager::IsDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer) const
{
    DirtyRendererMap::const_iterator found = m_DirtyRenderers.find(canvas);
    return found != m_DirtyRenderers.end() && found->second.count(renderer) != 0;
}
}
