#include "Runtime/Camera/RendererScene.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Graphics/Renderer.h"

int RendererScene::AddRenderer(BaseRenderer* renderer)
{
    if (m_PreventAddRemoveRenderer)
        return -1;
    SceneNode node;
    node.renderer = renderer;
    m_Nodes.push_back(node);
    m_Bounds.push_back(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    m_VisibilityStates.push_back(0);
    return static_cast<int>(m_Nodes.size()) - 1;
}

void RendererScene::RemoveRenderer(int handle)
{
    if (handle < 0 || handle >= GetNodeCount())
        return;
    if (m_PreventAddRemoveRenderer)
    {
        // The node stays for culling to read but no longer names its renderer.
        m_Nodes[handle].renderer = nullptr;
        m_Nodes[handle].pendingRemoval = true;
        m_PendingRemovals.push_back(handle);
        return;
    }
    RemoveNow(handle);
}

void RendererScene::RemoveNow(int handle)
{
    const int last = GetNodeCount() - 1;
    if (handle != last)
    {
        m_Nodes[handle] = m_Nodes[last];
        m_Bounds[handle] = m_Bounds[last];
        // The moved node keeps its whole state: marking it newly visible would tell a
        // renderer that never left the screen that it became visible again.
        m_VisibilityStates[handle] = m_VisibilityStates[last];
        for (int& dirty : m_DirtyBounds)
            if (dirty == last)
                dirty = handle;
        for (int& pending : m_PendingRemovals)
            if (pending == last)
                pending = handle;
        // Only renderer components live in this scene; intermediate renderers do not.
        if (m_Nodes[handle].renderer != nullptr)
            static_cast<Renderer*>(m_Nodes[handle].renderer)->NotifySceneHandleChange(handle);
    }
    for (size_t i = 0; i < m_DirtyBounds.size();)
    {
        if (m_DirtyBounds[i] == last && handle == last)
        {
            m_DirtyBounds[i] = m_DirtyBounds.back();
            m_DirtyBounds.pop_back();
        }
        else
            ++i;
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_VisibilityStates.pop_back();
}

void RendererScene::SceneAfterCullingOutputReady(const IndexList* visibleLists)
{
    const int staticCount = GetStaticCount();
    for (int i = 0; i < visibleLists[0].size; ++i)
        m_VisibilityStates[visibleLists[0].indices[i]] |= kVisibleThisFrame;
    for (int i = 0; i < visibleLists[1].size; ++i)
        m_VisibilityStates[visibleLists[1].indices[i] + staticCount] |= kVisibleThisFrame;
    // A callback may remove renderers: that waits until the walk is over.
    const bool wasCulling = m_PreventAddRemoveRenderer;
    m_PreventAddRemoveRenderer = true;
    for (size_t i = 0; i < m_VisibilityStates.size(); ++i)
    {
        if (m_VisibilityStates[i] != kVisibleThisFrame)
            continue;
        m_VisibilityStates[i] |= kToldVisibleThisFrame;
        if (m_Nodes[i].renderer != nullptr)
            m_Nodes[i].renderer->RendererBecameVisible();
    }
    if (!wasCulling)
        EndCulling();
}

void RendererScene::NotifyInvisible()
{
    const bool wasCulling = m_PreventAddRemoveRenderer;
    m_PreventAddRemoveRenderer = true;
    for (size_t i = 0; i < m_VisibilityStates.size(); ++i)
        if (m_VisibilityStates[i] == kVisiblePreviousFrame && m_Nodes[i].renderer != nullptr)
            m_Nodes[i].renderer->RendererBecameInvisible();
    for (uint8_t& state : m_VisibilityStates)
        state = static_cast<uint8_t>((state << 1) & kVisiblePreviousFrame);
    if (!wasCulling)
        EndCulling();
}

void RendererScene::EndCulling()
{
    m_PreventAddRemoveRenderer = false;
    while (!m_PendingRemovals.empty())
    {
        const int handle = m_PendingRemovals.back();
        m_PendingRemovals.pop_back();
        RemoveNow(handle);
    }
}

void RendererScene::RecalculateDirtyBounds()
{
    for (int handle : m_DirtyBounds)
    {
        SceneNode& node = m_Nodes[handle];
        node.dirtyAABB = false;
        if (node.renderer != nullptr)
            m_Bounds[handle] = node.renderer->GetWorldAABB();
    }
    m_DirtyBounds.clear();
}

namespace Orlim
{
    RendererScene& GetRendererScene()
    {
        static RendererScene scene;
        return scene;
    }
}
