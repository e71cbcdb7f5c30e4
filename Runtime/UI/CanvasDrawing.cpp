// How a canvas puts its batches on the screen: overlays draw their sub-meshes straight
// away, world and camera canvases queue each sub-mesh as a one-frame draw request for the
// cameras. Nested canvases are drawn at their slots in the parent's batches.
#include "Runtime/UI/Canvas.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/AddIntermediateRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/UIBatchGeneration.h"

namespace UI
{
namespace
{
    const int kLightModeAlways = 0;

    // Whether pass p of the material's active sub-shader draws outside any lighting path.
    bool IsAlwaysPass(const Orlim::Material& material, int pass)
    {
        const Shader* shader = material.GetShader();
        const Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        const int active = shader != nullptr ? shader->GetActiveSubShaderIndex() : -1;
        // A missing or unparsed shader, or no active sub-shader, counts as no match. The sign is
        // tested before the cast, since -1 as size_t would be huge.
        if (parsed == nullptr || active < 0 || size_t(active) >= parsed->m_SubShaders.size())
            return false;
        const Techne::SubShader& subShader = *parsed->m_SubShaders[size_t(active)];
        if (pass < 0 || size_t(pass) >= subShader.m_Passes.size() || subShader.m_Passes[size_t(pass)] == nullptr)
            return false;
        return subShader.m_Passes[size_t(pass)]->m_State.m_LightMode == kLightModeAlways;
    }

    // Gives null for ID 0, for an object that is gone and for one that is not a material, so
    // callers need a single null test.
    Orlim::Material* ResolveMaterial(int instanceID)
    {
        Object* object = instanceID != 0 ? PPtrDereference(instanceID) : nullptr;
        return object != nullptr && object->Is<Orlim::Material>() ? static_cast<Orlim::Material*>(object) : nullptr;
    }

    int SortingLayerValue(int uniqueID)
    {
        const TagManager* tags = static_cast<TagManager*>(GetManagerFromContext(kTagManagerSlot));
        // Without a tag manager each layer sorts as value 0.
        return tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(static_cast<uint32_t>(uniqueID)) : 0;
    }
}

// The order of steps matters. The order pass can mark renderers dirty, so their sync comes after
// it, and the batches are built last from the synced slots.
bool Canvas::UpdateBatch()
{
    const float alpha = CalculateCanvasAlpha();
    UpdateBatchOrder();
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->UpdateDirtyRenderers(this);
    if (m_CanvasData.dirty)
    {
        // A canvas faded out keeps its order and slots and draws nothing.
        const bool visible = alpha > 0.0f;
        // At alpha 0 this passes null and a count of 0, and dirty is still cleared below. Showing
        // the canvas again therefore needs dirty to be set once more.
        CreateBatchOutput(visible ? m_CanvasData.instructions.data() : nullptr, visible ? uint32_t(m_CanvasData.instructions.size()) : 0u,
                          alpha, m_Batches);
        m_CanvasData.dirty = false;
        SetCachedMeshBoundsDirty();
    }
    // Looked at on each call, because batches kept from an earlier build count as much as new
    // ones.
    for (const auto& entry : m_Batches)
        if (entry.second.GetSubBatchCount() != 0)
            return true;
    return false;
}

// Visits sub-batches in drawing order and hands over to a nested canvas at each flagged one. The
// nth flag goes with the nth nested canvas, so both must be in the same order: flags 0, 1, 0, 1
// with nested A and B give draw 0, A, draw 2, B.
template<class DrawSubBatch, class PassToNested>
void Canvas::WalkSubBatches(bool hasSubBatches, DrawSubBatch draw, PassToNested passToNested)
{
    if (!hasSubBatches)
    {
        // With nothing of its own to draw there are no slots to follow, so the nested canvases are
        // visited in list order. The loop runs over a copy, so a call that changes the list does
        // not disturb it.
        for (Canvas* nested : CanvasList(m_NestedCanvases))
            passToNested(*nested, false);
        return;
    }
    size_t cursor = 0;
    for (auto& entry : m_Batches)
    {
        BatchOutput& output = entry.second;
        for (size_t i = 0; i < output.GetSubBatchCount(); ++i)
        {
            // The size test keeps the cursor inside the list even if it became shorter during the
            // walk.
            if (output.nestedFlags[i] != 0 && cursor < m_NestedCanvases.size())
                passToNested(*m_NestedCanvases[cursor++], true);
            else
                draw(output, i);
        }
    }
}

void Canvas::SetupOverlayMatrices()
{
    GfxDevice& device = GetGfxDevice();
    // View and world are identity, so the projection alone takes the vertices to the screen.
    device.SetProjectionMatrix(GetProjectionMatrix());
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
}

void Canvas::RenderOverlays()
{
    const bool hasSubBatches = UpdateBatch();
    WalkSubBatches(
        hasSubBatches,
        [this](BatchOutput& output, size_t i) {
            // Set again for each sub-batch, because a nested canvas drawn in between leaves its
            // own matrices on the device.
            SetupOverlayMatrices();
            DrawRawMesh(output, i);
        },
        [](Canvas& nested, bool) { nested.RenderOverlays(); });
}

void Canvas::DrawRawMesh(BatchOutput& output, size_t subBatch)
{
    Orlim::Material* material = ResolveMaterial(output.materials[subBatch]);
    if (material == nullptr || output.mesh == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const int passCount = material->GetPassCount();
    for (int pass = 0; pass < passCount; ++pass)
    {
        // Passes that belong to a lighting path are skipped, since overlays are drawn directly and
        // not through a camera's lighting loop.
        if (!IsAlwaysPass(*material, pass))
            continue;
        const ChannelAssigns* channels = material->SetPass(pass, *Techne::g_SharedPassContext, 0, true);
        // Without channels there is no vertex layout to draw with, so the pass is left out.
        if (channels == nullptr)
            continue;
        if (const MaterialPropertyBlock* block = output.propertyBlocks[subBatch])
            device.SetMaterialProperties(*block);
        // A sub-batch and its sub-mesh share one index.
        DrawUtil::DrawMeshRaw(*channels, *output.mesh, int(subBatch), output.mesh->GetInstanceID(), nullptr);
    }
}

void Canvas::EmitWorldGeometry(Camera* camera, uint16_t& drawCounter, bool updateRectTransform, bool force)
{
    // A null camera passes this test. A camera that is not registered gets nothing unless the
    // caller forces it.
    if (camera != nullptr && !camera->IsAddedToManager() && !force)
        return;
    // Done before the batches are updated, so they are built from the current rect.
    if (updateRectTransform)
        UpdateCanvasRectTransform(true);
    const bool hasSubBatches = UpdateBatch();
    const int layer = GetGameObjectPtr() != nullptr ? int(GetGameObject().GetLayer()) : 0;
    WalkSubBatches(
        hasSubBatches,
        [&](BatchOutput& output, size_t i) {
            // The counter is a reference shared with nested canvases, so numbers run on through
            // the whole tree: parent 1, nested 2 and 3, parent 4. It is raised before use, so 0 is
            // not given to the first request.
            ++drawCounter;
            DrawIntermediateRenderer(output, GetRootCanvasLocalToWorldMatrix(), i, layer, camera, drawCounter);
        },
        // The parent's force reaches nested canvases only when it has nothing of its own to draw.
        [&](Canvas& nested, bool atSlot) { nested.EmitWorldGeometry(camera, drawCounter, updateRectTransform, atSlot ? false : force); });
}

void Canvas::DrawIntermediateRenderer(BatchOutput& output, const Matrix4x4f& matrix, size_t subBatch, int layer, Camera* camera, uint16_t sortOrder)
{
    // The bounds come from the root canvas, not from this sub-mesh, so requests of one tree are
    // placed by the same box. Invalid bounds become a box of no size at the origin.
    const MinMaxAABB& meshBounds = GetRootCanvas().EncapsulateChildrenMeshBounds();
    const AABB bounds = meshBounds.IsValid() ? AABB(meshBounds.GetCenter(), meshBounds.GetExtent()) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    IntermediateRenderer* request = AddMeshIntermediateRendererWithDistanceSortOrder(
        matrix, output.mesh, sortOrder, bounds, PPtr<Orlim::Material>(output.materials[subBatch]), layer, 0, false, int(subBatch), camera);
    if (const MaterialPropertyBlock* block = output.propertyBlocks[subBatch])
        request->SetPropertyBlock(*block);
    // Layer and order are read from the canvas that overrides sorting, which need not be this one.
    const Canvas* sorting = GetOrderOverrideCanvas();
    request->SetSortingKey(MakeSortingKey(SortingLayerValue(sorting->GetSortingLayerID()), sorting->GetSortingOrder()));
}
}
