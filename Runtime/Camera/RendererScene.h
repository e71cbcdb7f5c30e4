#pragma once

// The flat table of every drawable node that culling walks. Renderers own their
// membership: they add and remove themselves, and the scene tells them when it moves
// them to another index. While culling runs, additions are refused and removals wait
// until it ends, so the tables culling reads never change under it.

#include <cstdint>
#include <vector>
#include "Runtime/Geometry/AABB.h"

class BaseRenderer;
struct IndexList;

// Per-node visibility bits, kept across frames.
enum
{
    kVisibleThisFrame = 1,
    kVisiblePreviousFrame = 2,
    kToldVisibleThisFrame = 4,
};

struct SceneNode
{
    BaseRenderer* renderer = nullptr;
    uint32_t layer = 0;
    uint32_t lodIndexMask = 0;
    uint16_t lodGroupManagerIndex = 0;
    uint16_t lodGroupIndex = 0;
    bool needsCullCallback = false;
    // Kept in the scene but never drawn (a renderer that is hidden without leaving).
    bool disable = false;
    bool dirtyAABB = false;
    bool pendingRemoval = false;
};

class RendererScene
{
public:
    // The new node's index, or -1 while culling runs.
    int AddRenderer(BaseRenderer* renderer);
    void RemoveRenderer(int handle);

    void BeginCulling() { m_PreventAddRemoveRenderer = true; }
    void EndCulling();
    bool IsCulling() const { return m_PreventAddRemoveRenderer; }

    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    SceneNode& GetNode(int handle) { return m_Nodes[handle]; }
    const AABB& GetBounds(int handle) const { return m_Bounds[handle]; }
    void SetBounds(int handle, const AABB& bounds) { m_Bounds[handle] = bounds; }

    // Queued once per node until RecalculateDirtyBounds refreshes them.
    void QueueDirtyBounds(int handle) { m_DirtyBounds.push_back(handle); }
    const std::vector<int>& GetDirtyBounds() const { return m_DirtyBounds; }
    void RecalculateDirtyBounds();

    // After a culling pass: lists 0 (static, none without occlusion data) and 1
    // (dynamic) of visible node indices; a renderer newly seen is told once per frame.
    void SceneAfterCullingOutputReady(const IndexList* visibleLists);
    // End of frame: renderers seen last frame and by no camera this frame are told.
    void NotifyInvisible();
    uint8_t GetVisibilityState(int handle) const { return m_VisibilityStates[handle]; }
    int GetStaticCount() const { return 0; }

private:
    void RemoveNow(int handle);

    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::vector<uint8_t> m_VisibilityStates;
    std::vector<int> m_DirtyBounds;
    std::vector<int> m_PendingRemovals;
    bool m_PreventAddRemoveRenderer = false;
};

namespace Orlim
{
    RendererScene& GetRendererScene();
}
