#include "Runtime/Camera/RendererScene.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Graphics/Renderer.h"

int RendererScene::AddRenderer(BaseRenderer* renderer)
{
    if (m_PreventAddRemoveRenderer)
        return -1;
    SceneNode node;
    node.renderer = renderer;
    m_Nodes.push_back(node);
    m_Bounds.push_back(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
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
