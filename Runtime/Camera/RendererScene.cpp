#include "Runtime/Camera/RendererScene.h"

#include <algorithm>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererSceneLink.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Interfaces/IUmbra.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

RendererScene::RendererScene()
{
    GlobalCallbacks::Get().afterCullingOutputReady.Register(&RendererScene::SceneAfterCullingOutputReady);
}

RendererScene::~RendererScene()
{
    ClearIntermediateRenderers();
    CleanupUmbra();
    GlobalCallbacks::Get().afterCullingOutputReady.Unregister(&RendererScene::SceneAfterCullingOutputReady);
}

int RendererScene::AddRenderer(BaseRenderer* renderer)
{
    if (IsPreventingAddRemove())
        return -1;
    SceneNode node;
    node.renderer = renderer;
    node.layer = static_cast<uint32_t>(renderer->GetLayer());
    m_Nodes.push_back(node);
    m_Bounds.push_back(renderer->GetWorldAABB());
    m_VisibilityStates.push_back(0);
    return static_cast<int>(m_Nodes.size()) - 1;
}

BaseRenderer* RendererScene::RemoveRenderer(int handle)
{
    if (handle < 0 || handle >= GetNodeCount())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    BaseRenderer* renderer = m_Nodes[handle].renderer;
    if (IsPreventingAddRemove())
    {
        // Culling results still index this node: it stays, skipped, until the camera ends.
        m_Nodes[handle].disable = true;
        m_PendingRemovals.push_back(handle);
        return renderer;
    }
    RemoveNow(handle);
    return renderer;
}

void RendererScene::RemoveNow(int handle)
{
    if (handle < m_StaticObjectCount)
    {
        // A static slot keeps its place: its index is the occlusion data's object index.
        m_VisibilityStates[handle] = 0;
        m_Nodes[handle].renderer = nullptr;
        m_Nodes[handle].dirtyAABB = false;
        return;
    }
    const int last = GetNodeCount() - 1;
    if (handle != last && m_Nodes[last].renderer != nullptr)
    {
        m_Nodes[handle] = m_Nodes[last];
        m_Bounds[handle] = m_Bounds[last];
        // The moved node keeps its whole state: marking it newly visible would tell a
        // renderer that never left the screen that it became visible again.
        m_VisibilityStates[handle] = m_VisibilityStates[last];
        for (int& dirty : m_DirtyBounds)
            if (dirty == last)
                dirty = handle;
        // Only renderer components live in this scene; intermediate renderers do not.
        static_cast<Renderer*>(m_Nodes[handle].renderer)->NotifySceneHandleChange(handle);
    }
    m_DirtyBounds.erase(std::remove(m_DirtyBounds.begin(), m_DirtyBounds.end(), last), m_DirtyBounds.end());
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_VisibilityStates.pop_back();
}

void RendererScene::SceneAfterCullingOutputReady(const IndexList* visibleLists, const RendererCullData*)
{
    RendererScene& scene = Orlim::GetRendererScene();
    const int staticCount = scene.GetStaticObjectCount();
    const int nodeCount = scene.GetNodeCount();
    std::vector<uint8_t>& states = scene.m_VisibilityStates;
    for (int i = 0; i < visibleLists[0].size; ++i)
        if (visibleLists[0].indices[i] < nodeCount)
            states[visibleLists[0].indices[i]] |= kVisibleThisFrame;
    for (int i = 0; i < visibleLists[1].size; ++i)
        if (visibleLists[1].indices[i] + staticCount < nodeCount)
            states[visibleLists[1].indices[i] + staticCount] |= kVisibleThisFrame;
    // A visibility message may remove renderers: that waits until the camera ends.
    scene.SetPreventAddRemoveRenderer(true);
    for (size_t i = 0; i < states.size(); ++i)
    {
        if (states[i] != kVisibleThisFrame)
            continue;
        states[i] |= kToldVisibleThisFrame;
        // A node waiting for removal may name a renderer an earlier message destroyed.
        if (scene.m_Nodes[i].renderer != nullptr && !scene.m_Nodes[i].disable)
        {
            scene.FinishCullingJobs();
            scene.m_Nodes[i].renderer->RendererBecameVisible();
        }
    }
    scene.SetPreventAddRemoveRenderer(false);
}

void RendererScene::NotifyInvisible()
{
    SetPreventAddRemoveRenderer(true);
    for (size_t i = 0; i < m_VisibilityStates.size(); ++i)
    {
        // A node waiting for removal was told by its renderer as it left.
        const SceneNode& node = m_Nodes[i];
        if (m_VisibilityStates[i] == kVisiblePreviousFrame && node.renderer != nullptr && !node.disable)
            node.renderer->RendererBecameInvisible();
    }
    for (uint8_t& state : m_VisibilityStates)
        state = static_cast<uint8_t>((state << 1) & kVisiblePreviousFrame);
    // The removals the messages asked for are done now, outside any camera: kept for the
    // next camera, their handles would name other nodes once a renderer leaves meanwhile.
    EndCulling();
}

void RendererScene::EndCulling()
{
    SetPreventAddRemoveRenderer(false);
    if (!IsPreventingAddRemove())
        EndCameraRender();
}

void RendererScene::BeginCameraRender()
{
    if (!m_RequestStaticPVSRebuild)
        return;
    m_RequestStaticPVSRebuild = false;
    InitializeUmbra();
}

void RendererScene::EndCameraRender()
{
    // Highest first, so that filling a hole from the last slot never moves a node that
    // is still waiting.
    m_DestroyedWhileWaiting.clear();
    std::vector<int> pending;
    pending.swap(m_PendingRemovals);
    std::sort(pending.begin(), pending.end());
    for (size_t i = pending.size(); i-- > 0;)
        if (i + 1 == pending.size() || pending[i] != pending[i + 1])
            RemoveRenderer(pending[i]);
}

void RendererScene::RendererDestroyed(const BaseRenderer* renderer)
{
    if (IsPreventingAddRemove())
        m_DestroyedWhileWaiting.push_back(renderer);
}

std::vector<const BaseRenderer*> RendererScene::GetRenderersDestroyedWhileWaiting() const
{
    std::vector<const BaseRenderer*> renderers = m_DestroyedWhileWaiting;
    std::sort(renderers.begin(), renderers.end());
    return renderers;
}

void RendererScene::CleanupPVSAndRequestRebuild()
{
    CleanupUmbra();
    m_RequestStaticPVSRebuild = true;
}

void RendererScene::CleanupUmbra()
{
    m_UmbraTome = nullptr;
    if (m_GateState != nullptr)
        ORLIM_FREE(kMemCulling, m_GateState);
    m_GateState = nullptr;
    m_StaticObjectCount = 0;
    for (SceneNode& node : m_Nodes)
        node.umbraObjectIndex = -1;
    // Placeholders of an earlier binding go; the same index is checked again after each.
    for (int i = 0; i < GetNodeCount();)
    {
        if (m_Nodes[i].renderer == nullptr)
            RemoveNow(i);
        else
            ++i;
    }
}

void RendererScene::InitializeUmbra()
{
    RecalculateDirtyBounds();
    CleanupUmbra();
    const SceneSettings* settings = GetSceneSettingsPtr();
    IUmbra* umbra = GetIUmbra();
    const Umbra::Tome* tome = settings != nullptr ? settings->GetUmbraTome() : nullptr;
    if (tome == nullptr || umbra == nullptr)
        return;
    m_UmbraTome = tome;
    const int objectCount = umbra->GetUmbraObjectCount(tome);
    const SceneSettings::PVSObjectsArray& objects = settings->GetPVSObjectsArray();
    for (int i = 0; i < objectCount; ++i)
    {
        const unsigned userID = unsigned(umbra->GetObjectUserID(tome, i));
        Renderer* renderer = nullptr;
        if (userID < objects.size())
            renderer = dynamic_cast<Renderer*>(Object::IDToPointer(objects[userID].GetInstanceID()));
        const int handle = renderer != nullptr ? renderer->GetSceneHandle() : -1;
        if (handle >= 0 && handle < GetNodeCount() && m_Nodes[handle].renderer == renderer && m_Nodes[handle].umbraObjectIndex == -1)
        {
            m_Nodes[handle].umbraObjectIndex = i;
            continue;
        }
        // A missing object keeps its slot as a placeholder: slot numbers are the data's object numbers.
        SceneNode placeholder;
        placeholder.umbraObjectIndex = i;
        m_Nodes.push_back(placeholder);
        m_Bounds.push_back(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        m_VisibilityStates.push_back(0);
    }
    // Every node, not only the first slots: a bound renderer may stand anywhere.
    for (int i = 0; i < GetNodeCount(); ++i)
    {
        while (m_Nodes[i].umbraObjectIndex != -1 && m_Nodes[i].umbraObjectIndex != i)
            SwapNodes(i, m_Nodes[i].umbraObjectIndex);
    }
    m_StaticObjectCount = objectCount;
    m_GateState = umbra->SetupPortals();
}

void RendererScene::SwapNodes(int a, int b)
{
    std::swap(m_Nodes[a], m_Nodes[b]);
    std::swap(m_Bounds[a], m_Bounds[b]);
    std::swap(m_VisibilityStates[a], m_VisibilityStates[b]);
    for (int& dirty : m_DirtyBounds)
        dirty = dirty == a ? b : dirty == b ? a : dirty;
    if (m_Nodes[a].renderer != nullptr)
        static_cast<Renderer*>(m_Nodes[a].renderer)->NotifySceneHandleChange(a);
    if (m_Nodes[b].renderer != nullptr)
        static_cast<Renderer*>(m_Nodes[b].renderer)->NotifySceneHandleChange(b);
}

void RendererScene::SetOcclusionPortalEnabled(unsigned portalIndex, bool open)
{
    if (IUmbra* umbra = GetIUmbra())
        umbra->SetOcclusionPortalEnabled(static_cast<const Umbra::Tome*>(m_UmbraTome), m_GateState, portalIndex, open);
}

void RendererScene::RecalculateDirtyBounds()
{
    for (int handle : m_DirtyBounds)
    {
        if (handle >= GetNodeCount())
            continue;
        SceneNode& node = m_Nodes[handle];
        if (!node.dirtyAABB)
            continue;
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

namespace
{
    // The renderers reach the one scene through the graphics level's link.
    class RendererSceneOfRenderers : public IRendererSceneLink
    {
    public:
        RendererSceneOfRenderers() { SetRendererSceneLink(this); }

        int AddRenderer(BaseRenderer* renderer) override { return Orlim::GetRendererScene().AddRenderer(renderer); }
        BaseRenderer* RemoveRenderer(int handle) override { return Orlim::GetRendererScene().RemoveRenderer(handle); }
        SceneNode& GetNode(int handle) override { return Orlim::GetRendererScene().GetNode(handle); }
        void SetBounds(int handle, const AABB& bounds) override { Orlim::GetRendererScene().SetBounds(handle, bounds); }
        void QueueDirtyBounds(int handle) override { Orlim::GetRendererScene().QueueDirtyBounds(handle); }
        void RendererDestroyed(const BaseRenderer* renderer) override { Orlim::GetRendererScene().RendererDestroyed(renderer); }
    } s_RendererSceneOfRenderers;
}
