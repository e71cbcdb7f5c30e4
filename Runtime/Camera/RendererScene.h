#pragma once

// The flat table of every drawable node that culling walks. Renderers own their
// membership: they add and remove themselves, and the scene tells them when it moves
// them to another index. While culling runs, additions are refused and removals wait
// until it ends, so the tables culling reads never change under it.

#include <cstdint>
#include <vector>
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Geometry/AABB.h"

class BaseRenderer;
struct IndexList;
struct RendererCullData;

// Per-node visibility bits, kept across frames.
enum
{
    kVisibleThisFrame = 1,
    kVisiblePreviousFrame = 2,
    kToldVisibleThisFrame = 4,
};


class RendererScene
{
public:
    RendererScene();
    ~RendererScene();

    // The new node's index, or -1 while additions are prevented.
    int AddRenderer(BaseRenderer* renderer);
    // The removed node's renderer, or null for a handle out of range.
    BaseRenderer* RemoveRenderer(int handle);

    // Nests: additions and removals stay prevented until every true is matched.
    void SetPreventAddRemoveRenderer(bool prevent) { m_PreventAddRemoveRenderer += prevent ? 1 : -1; }
    bool IsPreventingAddRemove() const { return m_PreventAddRemoveRenderer != 0; }
    void BeginCulling() { SetPreventAddRemoveRenderer(true); }
    // Ends the prevention and, once nothing prevents them, performs the waiting removals.
    void EndCulling();
    bool IsCulling() const { return IsPreventingAddRemove(); }
    // Told by a renderer being destroyed. Those destroyed while removals waited, sorted: a
    // pass that still holds them drops them, for their nodes wait but they are freed.
    void RendererDestroyed(const BaseRenderer* renderer);
    std::vector<const BaseRenderer*> GetRenderersDestroyedWhileWaiting() const;

    // Around each on-screen camera: occlusion data are rebound before it culls, and
    // removals that waited during it are performed after it rendered.
    void BeginCameraRender();
    void EndCameraRender();
    void CleanupPVSAndRequestRebuild();
    void InitializeUmbra();
    // Opens or closes a portal gate of the bound occlusion data.
    void SetOcclusionPortalEnabled(unsigned portalIndex, bool open);

    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    SceneNode& GetNode(int handle) { return m_Nodes[handle]; }
    const AABB& GetBounds(int handle) const { return m_Bounds[handle]; }
    void SetBounds(int handle, const AABB& bounds) { m_Bounds[handle] = bounds; }

    // Queued once per node until RecalculateDirtyBounds refreshes them.
    void QueueDirtyBounds(int handle) { m_DirtyBounds.push_back(handle); }
    const std::vector<int>& GetDirtyBounds() const { return m_DirtyBounds; }
    void RecalculateDirtyBounds();

    // After each culling pass, from the after-culling callbacks: lists 0 (static) and
    // 1 (dynamic) of visible node indices; a renderer newly seen is told once per frame.
    static void SceneAfterCullingOutputReady(const IndexList* visibleLists, const RendererCullData* renderers = nullptr);
    // End of frame: renderers seen last frame and by no camera this frame are told.
    void NotifyInvisible();
    // While a pass's culling jobs may still read the nodes (and what scripts change through
    // them): how to finish them. Called before the pass's first visibility message, so no
    // script writes under a running job; a pass with nothing to tell does not wait.
    void SetCullingJobsInFlight(void (*finish)(void* userData), void* userData)
    {
        m_FinishCullingJobs = finish;
        m_FinishCullingJobsData = userData;
    }
    void FinishCullingJobs()
    {
        if (m_FinishCullingJobs == nullptr)
            return;
        void (*finish)(void*) = m_FinishCullingJobs;
        m_FinishCullingJobs = nullptr;
        finish(m_FinishCullingJobsData);
    }
    uint8_t GetVisibilityState(int handle) const { return m_VisibilityStates[handle]; }

    // The static slots come first; without occlusion data there are none.
    int GetStaticObjectCount() const { return m_StaticObjectCount; }
    int GetStaticCount() const { return GetStaticObjectCount(); }
    int GetDynamicObjectCount() const { return GetNodeCount() - m_StaticObjectCount; }
    const SceneNode* GetStaticSceneNodes() const { return m_Nodes.data(); }
    const AABB* GetStaticBoundingBoxes() const { return m_Bounds.data(); }
    const SceneNode* GetDynamicSceneNodes() const { return m_Nodes.data() + m_StaticObjectCount; }
    const AABB* GetDynamicBoundingBoxes() const { return m_Bounds.data() + m_StaticObjectCount; }
    const void* GetUmbraTome() const { return m_UmbraTome; }
    const void* GetPortalGateStates() const { return m_GateState; }

    // Drawn by every camera of the frame, emptied after the frame's rendering.
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    int GetIntermediateObjectCount() const { return static_cast<int>(m_IntermediateRenderers.GetRendererCount()); }
    void ClearIntermediateRenderers() { m_IntermediateRenderers.Clear(0); }

private:
    void RemoveNow(int handle);
    void SwapNodes(int a, int b);
    void CleanupUmbra();

    IntermediateRenderers m_IntermediateRenderers;
    std::vector<int> m_PendingRemovals;
    std::vector<const BaseRenderer*> m_DestroyedWhileWaiting;
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::vector<uint8_t> m_VisibilityStates;
    std::vector<int> m_DirtyBounds;
    void (*m_FinishCullingJobs)(void*) = nullptr;
    void* m_FinishCullingJobsData = nullptr;
    void* m_GateState = nullptr;
    const void* m_UmbraTome = nullptr;
    int m_StaticObjectCount = 0;
    int m_PreventAddRemoveRenderer = 0;
    bool m_RequestStaticPVSRebuild = false;
};

namespace Orlim
{
    RendererScene& GetRendererScene();
}
