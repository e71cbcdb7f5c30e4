/*
 * Turns a camera's culled nodes into sortable draw records and keeps the per-camera state the
 * render paths share. FillRenderLoopRecords first calls PrepareFrame, because AddRecords reads the
 * view matrix, camera position and sort mode it stores. The paths then draw the two lists, with
 * CameraRenderablesIterator slipping camera renderables in by queue, and RenderImageFilters runs
 * an effect chain after the opaque or the whole scene. Temp buffers registered on the way stay
 * with the loop until CleanupAfterRenderLoop returns them to the pool.
 */
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderable.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    // A mirroring world matrix (negative determinant) is transform type bit 4.
    const int kTransformTypeOddNegativeScale = 4;

    // Appends one record per material slot that resolves to a shader. Nodes without a renderer,
    // and renderers with shadow casting mode 3, add nothing.
    void AddRecords(RenderLoop& loop, VisibleNode& node, const ShaderReplaceData& replace)
    {
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr || renderer->GetShadowCastingMode() == 3)
            return;
        const RenderLoopContext& context = loop.context;
        const Vector3f centre = node.worldAABB.GetCenter();
        const Matrix4x4f& view = context.worldToCameraMatrix;
        // Only the third row of the view matrix is needed for the view-space z of the bounds'
        // centre. It is negative in front of the camera, which is why cameraDepth stores its
        // negation.
        const float viewZ = view.Get(2, 0) * centre.x + view.Get(2, 1) * centre.y + view.Get(2, 2) * centre.z + view.Get(2, 3);
        // Larger means nearer in both modes. A centre 10 units straight ahead gives -10 in
        // orthographic sorting and -100 in perspective, where the squared distance saves a square
        // root.
        const float base = context.sortOrthographic ? viewZ : -SqrMagnitude(centre - context.cameraPosition);
        const float fudge = renderer->GetSortingFudge();
        const int count = renderer->GetMaterialCount();
        const int staticBatchIndex = renderer->GetStaticBatchIndex();
        if (count <= 0)
            return;
        // A positive fudge makes the object sort as if farther away: with 5, the values -10 and
        // -100 become -15 and -105. In perspective it therefore counts in squared units.
        const float sortDistance = base - fudge;
        // Static index in the low 16 bits, dynamic in the high 16: static 2 and dynamic 1 pack to
        // 0x00010002. An index wider than 16 bits would spill over or be cut off.
        const uint32_t lightmapIndices = uint32_t(renderer->GetLightmapIndex(kStaticLightmap)) |
                                         (uint32_t(renderer->GetLightmapIndex(kDynamicLightmap)) << 16);
        for (int i = 0; i < count; ++i)
        {
            Orlim::Material* material = renderer->GetMaterial(i);
            // An empty material slot is drawn with the default material; the slot is skipped only
            // if that is missing too.
            if (material == nullptr)
                material = Orlim::Material::GetDefault();
            if (material == nullptr)
                continue;
            Shader* shader = material->GetShader();
            // 0x7FFF is the largest value the record's 15-bit field can hold, so it cannot be
            // mistaken for a real index as long as those stay below it.
            int subShader = kNoReplacementSubShader;
            int queue;
            if (replace.replacementShader != nullptr)
            {
                subShader = CalculateSubShaderIndexToUse(shader, replace.replacementShader, replace.replacementTagID,
                                                         material->GetOverrideTag(replace.replacementTagID));
                // The replacement shader has no sub-shader for this material's tag, so the object
                // is left out of the replaced rendering altogether.
                if (subShader < 0)
                    continue;
                shader = replace.replacementShader;
                const Techne::IntShader* parsed = shader->GetParsedShader();
                // A custom queue of 0 or more on the material wins over the replacement shader's
                // own queue; 2000 serves when that shader has no parsed form.
                queue = material->GetCustomRenderQueue() >= 0 ? material->GetCustomRenderQueue()
                      : parsed != nullptr ? parsed->GetRenderQueue(subShader) : 2000;
            }
            else
            {
                if (shader == nullptr)
                    continue;
                queue = material->GetActualRenderQueue();
            }
            // Queue 2500 is still opaque and 2501 is the first transparent one, matching the
            // half-open queue ranges that the passes are given.
            RenderObjectDataContainer& list = queue > kQueueIndexOpaqueSplit ? loop.transparentObjects : loop.opaqueObjects;
            // The record type has no default values, so a field added to it must also be set here
            // or it will hold garbage.
            RenderObjectData record;
            record.material = material;
            record.queueIndex = int16_t(queue);
            record.subsetIndex = uint16_t(renderer->GetSubsetIndex(i));
            record.subShaderIndex = uint16_t(subShader);
            record.mirroredTransform = (node.transformType & kTransformTypeOddNegativeScale) != 0;
            record.sourceMaterialIndex = uint16_t(i);
            record.lightmapIndices = lightmapIndices;
            record.staticBatchIndex = staticBatchIndex;
            record.sortDistance = sortDistance;
            record.cameraDepth = -viewZ;
            // Points into the cull results' node array, so records are valid only while that array
            // is neither freed nor resized.
            record.visibleNode = &node;
            record.shader = shader;
            record.distanceSortPriority = uint16_t(renderer->GetDistanceSortPriority());
            record.sortingLayerKey = renderer->GetSortingKey();
            list.push_back(record);
        }
    }
}

// Must run before records are added. It empties both lists by setting their size to zero, so their
// storage serves the next frame.
void RenderLoop::PrepareFrame(bool skipRenderables, bool hasReplacementShader)
{
    Camera& camera = *context.camera;
    context.worldToCameraMatrix = camera.GetWorldToCameraMatrix();
    context.cameraPosition = camera.GetPosition();
    context.renderRect = camera.GetRenderRectangle();
    const int mode = camera.GetSortMode();
    // An explicit sort mode overrides the projection; any other mode follows whether the camera
    // itself is orthographic.
    context.sortOrthographic = mode == Camera::kSortOrthographic ? true
                             : mode == Camera::kSortPerspective ? false
                             : camera.GetOrthographic();
    context.skipRenderables = skipRenderables;
    context.hasReplacementShader = hasReplacementShader;
    context.stats = RenderLoopStats();
    opaqueObjects.resize_uninitialized(0);
    transparentObjects.resize_uninitialized(0);
    // Only forgets the pointers. Buffers of the previous frame must already have gone back through
    // CleanupAfterRenderLoop, or they would be lost to the pool.
    std::fill(tempBuffers, tempBuffers + kRenderLoopTempBufferCount, nullptr);
}

// The caller owns the result and frees it with DeleteRenderLoop, which uses the same memory label.
// The camera must outlive the loop.
RenderLoop* CreateRenderLoop(Camera& camera)
{
    RenderLoop* loop = ORLIM_NEW(RenderLoop, kMemRenderer)();
    loop->context.camera = &camera;
    // The back pointer lets passes that receive only the context reach the loop's temp buffers.
    loop->context.renderLoop = loop;
    loop->opaqueObjects.set_memory_label(kMemRenderer);
    loop->transparentObjects.set_memory_label(kMemRenderer);
    // The array has no initialiser of its own, and cleanup would otherwise hand stray pointers to
    // the pool.
    std::fill(loop->tempBuffers, loop->tempBuffers + kRenderLoopTempBufferCount, nullptr);
    return loop;
}

void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop != nullptr)
        ORLIM_DELETE(loop, kMemRenderer);
}

void FillRenderLoopRecords(RenderLoop& loop, CullResults& results, bool skipRenderables)
{
    const ShaderReplaceData& replace = results.shaderReplaceData;
    loop.PrepareFrame(skipRenderables, replace.replacementShader != nullptr);
    for (size_t i = 0; i < results.nodes.size(); ++i)
        AddRecords(loop, results.nodes[i], replace);
}

ImageFilters& GetRenderLoopImageFilters(RenderLoop& loop)
{
    return loop.imageFilters;
}

bool RenderImageFilters(RenderLoop& loop, RenderTexture* target, bool afterOpaque)
{
    Camera& camera = *loop.context.camera;
    ImageFilters& filters = loop.imageFilters;
    Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
    camera.ExecuteCommandBuffers(afterOpaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects, passContext);
    const bool needsRT = camera.CalculateNeedsToRenderIntoRT();
    const bool anyFilters = filters.HasImageFilters();
    const bool usesScreen = anyFilters && camera.GetUsesScreenForCompositing(needsRT);
    if (usesScreen)
    {
        // The camera drew into the screen: its rectangle is the chain's source.
        RenderTexture* source = afterOpaque ? (filters.GetAfterOpaqueFilters().empty() ? nullptr : filters.GetTargetBeforeOpaque())
                                            : filters.GetTargetAfterOpaque(needsRT, true);
        if (source != nullptr)
        {
            GetGfxDevice().IgnoreNextUnresolveOnCurrentRenderTarget();
            RectInt rect = RectfToRectInt(camera.GetCameraRect(false));
            // The camera rectangle can exceed the source texture, so the grab is cut to what fits.
            rect.width = std::min(rect.width, source->GetWidth());
            rect.height = std::min(rect.height, source->GetHeight());
            source->GrabPixels(rect.x, rect.y, rect.width, rect.height);
            source->CorrectVerticalTexelSize(false);
        }
    }
    // A camera forced into a texture (the deferred paths) is copied to its target here too.
    if (anyFilters || needsRT)
    {
        // On false the camera and this loop are gone, so nothing reached through them may be
        // touched, not even for the closing event.
        if (!filters.DoRender(target, needsRT, afterOpaque, usesScreen, camera.GetUsingHDR(), camera.GetInstanceID()))
            return false;
        // The transparent objects draw on where the after-opaque chain left the picture; on
        // the camera's own target should an effect have destroyed that texture.
        if (afterOpaque && !usesScreen)
        {
            RenderTexture* final = filters.GetTargetFinal();
            camera.ActivateCurrentTargetTexture(final != nullptr ? final : camera.GetTargetTexture());
        }
    }
    camera.ExecuteCommandBuffers(afterOpaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects, passContext);
    return true;
}

void CleanupAfterRenderLoop(RenderLoop& loop)
{
    loop.imageFilters.ReleaseTargets();
    Techne::ClearGrabPassFrameState();
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // Iterates by reference so that each slot itself is nulled, even without a pool, and a second
    // cleanup releases nothing twice.
    for (RenderTexture*& texture : loop.tempBuffers)
    {
        if (texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
}

// Storing a texture hands its release to CleanupAfterRenderLoop. A slot already in use is
// overwritten without releasing its old texture, and a type outside 0 to 14 is ignored.
void AddRenderLoopTempBuffer(RenderLoop* loop, int type, RenderTexture* texture)
{
    if (loop != nullptr && type >= 0 && type < kRenderLoopTempBufferCount)
        loop->tempBuffers[type] = texture;
}

RenderTexture* GetRenderLoopTempBuffer(RenderLoop* loop, int type)
{
    // Tested before the loop pointer, so this type is answered even for a null loop and whatever
    // slot 1 holds is not consulted.
    if (type == 1)
        return RenderTexture::GetActive();
    if (loop == nullptr || type < 0 || type >= kRenderLoopTempBufferCount)
        return nullptr;
    return loop->tempBuffers[type];
}

// Keeps a reference to the context, which must outlive the iterator and have its queue range set
// beforehand. Starting at the range's first queue means a record at exactly that queue triggers no
// drawing.
CameraRenderablesIterator::CameraRenderablesIterator(const RenderLoopContext& context)
    : m_Context(context), m_Position(0), m_LastQueue(context.renderQueueStart)
{
}

namespace
{
    // Folds skipped, absent and empty renderables into null, so callers need a single test.
    const RenderManager::Renderables* RenderablesOf(const RenderLoopContext& context)
    {
        RenderManager* manager = GetRenderManagerPtr();
        if (context.skipRenderables || manager == nullptr || manager->GetRenderables().empty())
            return nullptr;
        return &manager->GetRenderables();
    }

    // The iterator stores a count instead of a map position and walks from the beginning each
    // time. Entries added or removed ahead of it during a pass would shift what the count refers
    // to.
    RenderManager::Renderables::const_iterator Advance(const RenderManager::Renderables& map, int position)
    {
        RenderManager::Renderables::const_iterator it = map.begin();
        std::advance(it, position);
        return it;
    }
}

// A coarse test: true when the queue has risen and renderables exist, even if none of them falls
// within the step.
bool CameraRenderablesIterator::NeedsDraw(int queue) const
{
    return queue > m_LastQueue && RenderablesOf(m_Context) != nullptr;
}

// Relies on the map's ascending keys and on the caller passing queues inside the pass's range, as
// the range's end is not checked here.
void CameraRenderablesIterator::DrawUpTo(int queue, Techne::ShaderPassContext& passContext)
{
    const RenderManager::Renderables* map = RenderablesOf(m_Context);
    if (queue <= m_LastQueue || map == nullptr)
        return;
    RenderManager::Renderables::const_iterator it = Advance(*map, m_Position);
    for (; it != map->end() && it->first <= queue; ++it, ++m_Position)
    {
        // Entries below the range are counted but not drawn. With a start of 2501, keys 1000, 3000
        // and 3100 and a record at 3000, the first is passed over, the second drawn and the
        // position ends at 2; another record at 3000 returns at once.
        if (it->first >= m_Context.renderQueueStart)
            it->second->RenderRenderable(*m_Context.cullResults, passContext);
    }
    m_LastQueue = queue;
}

void CameraRenderablesIterator::DrawRemaining(Techne::ShaderPassContext& passContext)
{
    const RenderManager::Renderables* map = RenderablesOf(m_Context);
    if (map == nullptr)
        return;
    RenderManager::Renderables::const_iterator it = Advance(*map, m_Position);
    // Needed when DrawUpTo has not yet moved past the entries of earlier ranges, for example when
    // the pass had no records.
    for (; it != map->end() && it->first < m_Context.renderQueueStart; ++it, ++m_Position)
    {
    }
    // The end is exclusive: with 2501, an entry at 2500 draws now and one at 2501 waits for the
    // transparent pass.
    for (; it != map->end() && it->first < m_Context.renderQueueEnd; ++it, ++m_Position)
        it->second->RenderRenderable(*m_Context.cullResults, passContext);
}
