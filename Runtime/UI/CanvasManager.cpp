/*
 * Keeps the list of canvases and the renderers waiting for a sync, and runs the canvas passes from
 * player loop hooks. The drawing and alignment passes each walk a copy of the list, and most pick
 * their canvases by render mode. Marked renderers gather per canvas in a RendererSet, an address
 * array with a sorted front part, until the canvas updates its batches and calls
 * UpdateDirtyRenderers. That syncs them in address order and moves the geometry to jobs when there
 * are many.
 */
#include "Runtime/UI/CanvasManager.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace UI
{
const char* const kGUIZTestModeName = "orlim_GUIZTestMode";

namespace
{
    // Set from InitializeCanvasManager until CleanupCanvasManager, and null outside that span.
    CanvasManager* gCanvasManager = nullptr;

    void SetGUIZTestMode(int mode)
    {
        // The value stays in the shared properties until another pass sets it, so each drawing
        // pass sets its own before it starts. Without a shared context nothing happens.
        if (Techne::g_SharedPassContext != nullptr)
            Techne::g_SharedPassContext->properties.SetFloat(Techne::FastPropertyName(kGUIZTestModeName), float(mode));
    }

    // The hook entries: each forwards to the manager's pass of the same role.
    void EmitWorldGeometryHook() { GetCanvasManager().EmitWorldGeometry(); }
    void EmitScreenSpaceCameraGeometryHook() { GetCanvasManager().EmitScreenSpaceCamerasGeometry(); }
    void RenderOverlaysHook() { GetCanvasManager().RenderOverlays(); }
    void UpdateCanvasRectTransformHook() { GetCanvasManager().UpdateCanvasRectTransform(); }
    void AlignCanvasRectTransformWithCameraHook() { GetCanvasManager().AlignCanvasRectTransformWithCamera(); }
    void WillRenderCanvasesHook() { GetCanvasManager().WillRenderCanvases(); }
    // A camera rendered on its own from a script: the canvases emit for it alone.
    void EmitDataForCameraCallback(const Camera& camera) { GetCanvasManager().EmitDataForCamera(const_cast<Camera*>(&camera)); }

    // The camera is taken from the root canvas, so a nested canvas follows the root's camera.
    Camera* RootCamera(Canvas& canvas) { return canvas.GetRootCanvas().GetCamera(); }
}

CanvasManager* GetCanvasManagerPtr() { return gCanvasManager; }
// Dereferences without a test, so it may be called only while the manager exists. Code that can
// run earlier or later uses GetCanvasManagerPtr.
CanvasManager& GetCanvasManager() { return *gCanvasManager; }

void InitializeCanvasManager()
{
    // A second call changes nothing, which also keeps the camera callback from being registered
    // twice.
    if (gCanvasManager != nullptr)
        return;
    gCanvasManager = ORLIM_NEW(CanvasManager, kMemRenderer)();
    gPlayerLoopCallbacks.CanvasManagerEmitWorldGeometry = &EmitWorldGeometryHook;
    gPlayerLoopCallbacks.CanvasmanagerEmitScreenSpaceCameraGeometry = &EmitScreenSpaceCameraGeometryHook;
    gPlayerLoopCallbacks.CanvasManagerRenderOverlays = &RenderOverlaysHook;
    gPlayerLoopCallbacks.UpdateCanvasRectTransform = &UpdateCanvasRectTransformHook;
    gPlayerLoopCallbacks.AlignCanvasRectTransformWithCamera = &AlignCanvasRectTransformWithCameraHook;
    gPlayerLoopCallbacks.WillRenderCanvases = &WillRenderCanvasesHook;
    GlobalCallbacks::Get().beforeStandaloneRender.Register(&EmitDataForCameraCallback);
}

void CleanupCanvasManager()
{
    if (gCanvasManager == nullptr)
        return;
    // The hooks are taken out before the manager is deleted, because each of them dereferences it.
    gPlayerLoopCallbacks.CanvasManagerEmitWorldGeometry = nullptr;
    gPlayerLoopCallbacks.CanvasmanagerEmitScreenSpaceCameraGeometry = nullptr;
    gPlayerLoopCallbacks.CanvasManagerRenderOverlays = nullptr;
    gPlayerLoopCallbacks.UpdateCanvasRectTransform = nullptr;
    gPlayerLoopCallbacks.AlignCanvasRectTransformWithCamera = nullptr;
    gPlayerLoopCallbacks.WillRenderCanvases = nullptr;
    GlobalCallbacks::Get().beforeStandaloneRender.Unregister(&EmitDataForCameraCallback);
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
    // The map is keyed by address, so a set left behind could be picked up by a later canvas
    // allocated at the same place.
    m_DirtyRenderers.erase(canvas);
    // The cached pointer leads into the entry just erased. A null set makes AddDirtyRenderer look
    // the canvas up again, even if the address matches.
    if (m_LastDirtyCanvas == canvas)
        m_LastDirtySet = nullptr;
}

int CanvasManager::GetRenderOrder(const Canvas* canvas) const
{
    // The position in the list is the order. A canvas that is not listed gets the size of the
    // list, one past the last valid position.
    return static_cast<int>(std::find(m_Canvases.begin(), m_Canvases.end(), canvas) - m_Canvases.begin());
}

// Orders two canvases of one mode: camera canvases from far to near, so distance 100 comes before
// 50, and overlays by rising sorting order. World canvases compare as equal.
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

bool CanvasManager::SortListLess(const Canvas* a, const Canvas* b)
{
    // Each pass takes the canvases of one mode in list order, so where the modes land
    // relative to each other shows only in the render order scripts read.
    const int modeA = a->GetRenderMode();
    const int modeB = b->GetRenderMode();
    // The mode has to decide first. CompareFunc alone calls different modes equal, so overlay 1
    // and overlay 2 would both equal a world canvas and yet differ from each other, which a sort
    // cannot work with.
    return modeA != modeB ? modeA < modeB : CompareFunc(a, b);
}

void CanvasManager::SortList()
{
    // Stable, so canvases that compare equal keep the order they had in the list.
    std::stable_sort(m_Canvases.begin(), m_Canvases.end(), &SortListLess);
}

namespace
{
    // Objects are not laid out in hierarchy order, so the renderers an order pass marks
    // come in any address order; a radix sort over the bits in which they differ takes
    // a few passes over the array where a comparison sort takes a dozen.
    void SortAddresses(uintptr_t* first, uintptr_t* last)
    {
        const size_t count = size_t(last - first);
        // For few items the bucket table would cost more than the sort itself.
        if (count < 64)
        {
            std::sort(first, last);
            return;
        }
        uintptr_t lowest = *first, highest = *first;
        for (const uintptr_t* item = first; item != last; ++item)
        {
            lowest = std::min(lowest, *item);
            highest = std::max(highest, *item);
        }
        const int kDigitBits = 11;
        const size_t kBuckets = size_t(1) << kDigitBits;
        // Only the distance from the lowest address is sorted, so high bits shared by all
        // addresses cost no pass. A span of 0xFFFFFF has 24 bits and takes three passes, at shifts
        // 0, 11 and 22. If all addresses are equal there is no pass at all.
        int bits = 0;
        for (uintptr_t span = highest - lowest; span != 0; span >>= 1)
            ++bits;
        dynamic_array<uintptr_t> buffer(kMemTempAlloc);
        buffer.resize_uninitialized(count);
        dynamic_array<size_t> offsets(kMemTempAlloc);
        offsets.resize_uninitialized(kBuckets);
        uintptr_t* from = first;
        uintptr_t* to = buffer.data();
        for (int shift = 0; shift < bits; shift += kDigitBits)
        {
            std::fill(offsets.begin(), offsets.end(), size_t(0));
            for (size_t i = 0; i < count; ++i)
                ++offsets[((from[i] - lowest) >> shift) & (kBuckets - 1)];
            size_t total = 0;
            // Turns counts into start positions: counts 3, 0, 2 become 0, 3, 3.
            for (size_t& offset : offsets)
            {
                const size_t n = offset;
                offset = total;
                total += n;
            }
            // Items are placed front to back, so those with equal digits keep their order. Each
            // later pass relies on that to preserve the work of the earlier ones.
            for (size_t i = 0; i < count; ++i)
                to[offsets[((from[i] - lowest) >> shift) & (kBuckets - 1)]++] = from[i];
            std::swap(from, to);
        }
        // After an odd number of passes the result lies in the buffer and has to be copied back.
        if (from != first)
            std::copy(from, from + count, first);
    }
}

void CanvasManager::RendererSet::Insert(CanvasRenderer* renderer)
{
    const uintptr_t item = reinterpret_cast<uintptr_t>(renderer);
    const size_t size = m_Items.size();
    // Marking the same renderer twice in a row adds nothing. Other duplicates are let in and
    // folded by Normalize.
    if (size != 0 && m_Items[size - 1] == item)
        return;
    // The first m_SortedCount items are strictly ascending. That part grows only while there is no
    // unsorted tail and the new address is the highest: after 10, 20, 30, inserting 25 leaves the
    // count at 3 and starts a tail.
    const bool inOrder = m_SortedCount == size && (size == 0 || m_Items[size - 1] < item);
    m_Items.push_back(item);
    // With 100 sorted items the array may reach 264 before it is folded.
    if (inOrder)
        ++m_SortedCount;
    // Duplicates are folded before they can outgrow the members.
    else if (m_Items.size() > 2 * m_SortedCount + 64)
        Normalize();
}

// Brings the array to one ascending run without duplicates or removed items. For 10, 20, 30 with
// the tail 25, 20, the tail is sorted to 20, 25, the merge gives 10, 20, 20, 25, 30, and one 20 is
// dropped.
void CanvasManager::RendererSet::Normalize()
{
    if (m_SortedCount == m_Items.size() && !m_HasRemoved)
        return;
    if (m_HasRemoved)
    {
        // Counted before the erase, while the border between front part and tail is still known.
        // remove_if keeps the order of what stays, so the front part remains sorted.
        const size_t sorted = std::count_if(m_Items.begin(), m_Items.begin() + m_SortedCount, [](uintptr_t item) { return (item & 1) == 0; });
        m_Items.erase(std::remove_if(m_Items.begin(), m_Items.end(), [](uintptr_t item) { return (item & 1) != 0; }), m_Items.end());
        m_SortedCount = sorted;
        m_HasRemoved = false;
    }
    // Only the tail needs sorting; the merge then costs one walk over both parts.
    SortAddresses(m_Items.begin() + m_SortedCount, m_Items.end());
    std::inplace_merge(m_Items.begin(), m_Items.begin() + m_SortedCount, m_Items.end());
    m_Items.erase(std::unique(m_Items.begin(), m_Items.end()), m_Items.end());
    m_SortedCount = m_Items.size();
}

// Removes by setting the lowest address bit, which alignment leaves at 0, so nothing has to be
// shifted. The order still holds: 0x1010 becomes 0x1011, which is below the next aligned address.
// Normalize drops the marked items later.
void CanvasManager::RendererSet::Erase(CanvasRenderer* renderer)
{
    const uintptr_t item = reinterpret_cast<uintptr_t>(renderer);
    // The binary search needs the whole array sorted. Marked items do not disturb it, so they
    // alone are no reason to normalize.
    if (m_SortedCount != m_Items.size())
        Normalize();
    dynamic_array<uintptr_t>::iterator found = std::lower_bound(m_Items.begin(), m_Items.end(), item);
    if (found == m_Items.end() || *found != item)
        return;
    *found |= 1;
    m_HasRemoved = true;
}

bool CanvasManager::RendererSet::Contains(const CanvasRenderer* renderer) const
{
    // A linear search, because the tail may be unsorted and a const method cannot normalize. A
    // removed item carries the extra bit and so does not match.
    return std::find(m_Items.begin(), m_Items.end(), reinterpret_cast<uintptr_t>(renderer)) != m_Items.end();
}

void CanvasManager::RendererSet::TakeSorted(dynamic_array<uintptr_t>& members)
{
    Normalize();
    // Cleared before the swap, so the set gets back an empty array and the caller gets the
    // members.
    members.clear();
    members.swap(m_Items);
    m_SortedCount = 0;
}

void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    // The order pass marks every renderer of one canvas in a row.
    if (m_LastDirtyCanvas != canvas || m_LastDirtySet == nullptr)
    {
        // The lookup is kept for the next call with the same canvas. The pointer is valid only as
        // long as the map entry exists, so code that erases an entry must reset it as RemoveCanvas
        // does.
        m_LastDirtySet = &m_DirtyRenderers[canvas];
        m_LastDirtyCanvas = canvas;
    }
    m_LastDirtySet->Insert(renderer);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    // Uses find and not the index operator, which would create an empty set for a canvas that has
    // none.
    DirtyRendererMap::iterator found = m_DirtyRenderers.find(canvas);
    if (found != m_DirtyRenderers.end())
        found->second.Erase(renderer);
}

void CanvasManager::UpdateDirtyRenderers(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    DirtyRendererMap::iterator found = m_DirtyRenderers.find(canvas);
    if (found == m_DirtyRenderers.end())
        return;
    // A sync may mark again; what it marks waits for the next update.
    found->second.TakeSorted(m_SyncingRenderers);
    // The list is moved into a local, so an update entered from within a sync works on the member
    // array and leaves the list being walked alone.
    dynamic_array<uintptr_t> renderers(kMemRenderer);
    renderers.swap(m_SyncingRenderers);
    // Small lists stay on this thread, as do all lists when jobs are switched off or there is no
    // queue.
    if (m_SyncOnJobsAllowed && renderers.size() >= kJobSyncMinimum && GetJobQueue() != nullptr)
        SyncOnJobs(*canvas, renderers);
    else
        SyncInOrder(*canvas, renderers, nullptr);
    // The array goes back for the next update, which then allocates nothing.
    renderers.clear();
    renderers.swap(m_SyncingRenderers);
}

namespace
{
    struct SlotGeometryJobData
    {
        SlotGeometry* items;
        size_t count;
        unsigned chunks;
    };

    void SlotGeometryJob(void* userData, unsigned chunk)
    {
        const SlotGeometryJobData& job = *static_cast<const SlotGeometryJobData*>(userData);
        // Multiplying before dividing makes the chunks meet without gaps or overlap: 1000 items in
        // 3 chunks give 0 to 333, 333 to 666 and 666 to 1000.
        const size_t first = job.count * chunk / job.chunks, end = job.count * (chunk + 1) / job.chunks;
        for (size_t i = first; i < end; ++i)
            SyncSlotGeometry(job.items[i]);
    }
}

// Syncs the renderers one after another on the calling thread. With a deferred list the geometry
// work is collected there for the caller to run; with null there is no such list.
void CanvasManager::SyncInOrder(const Canvas& canvas, const dynamic_array<uintptr_t>& renderers, SlotGeometryList* deferred)
{
    CanvasRenderer::LiveCanvas live = { &canvas, nullptr };
    // The canvas and its transform are looked up once for the whole list. If the ID no longer
    // leads to this canvas, the renderers get null in place of the shared lookup.
    const bool alive = Object::IDToPointer(canvas.GetInstanceID()) == &canvas;
    if (alive && canvas.GetGameObjectPtr() != nullptr)
        live.transform = static_cast<Transform*>(canvas.GetGameObject().QueryComponentTransform());
    const size_t count = renderers.size();
    for (size_t i = 0; i < count; ++i)
        RendererSet::Member(renderers[i])->SyncDirtyElements(deferred, alive ? &live : nullptr);
}

void CanvasManager::SyncOnJobs(const Canvas& canvas, const dynamic_array<uintptr_t>& renderers)
{
    // The steps that reach into the object model run here, in order; the transform
    // products, bounds and world rects, which read only their own slot, its vertices and
    // the canvas data's matrix, run on the workers.
    m_SlotGeometry.clear();
    // The collected items point straight at slots, so no slot may be added or moved until the
    // fence below is complete.
    SyncInOrder(canvas, renderers, &m_SlotGeometry);
    SlotGeometryJobData job;
    job.items = m_SlotGeometry.data();
    job.count = m_SlotGeometry.size();
    // One chunk for each full 256 items, up to four per thread with this one counted in. With 7
    // workers the limit is 32, so 1000 items make 3 chunks; fewer than 256 items still make 1,
    // which avoids a division by zero in the job.
    job.chunks = std::max(1u, std::min<unsigned>(unsigned(job.count / 256), 4 * (GetJobQueueThreadCount() + 1)));
    JobFence fence;
    ScheduleJobForEachInternal(fence, &SlotGeometryJob, &job, job.chunks, nullptr);
    // The wait is required before returning: the job data lives on this stack frame and the
    // batches read the slots next.
    CompleteFenceInternal(fence);
    m_SlotGeometry.clear();
}

// Returns the former setting so that a caller can put it back afterwards.
bool CanvasManager::SetSyncOnJobsAllowed(bool allowed)
{
    const bool previous = m_SyncOnJobsAllowed;
    m_SyncOnJobsAllowed = allowed;
    return previous;
}

bool CanvasManager::IsDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer) const
{
    DirtyRendererMap::const_iterator found = m_DirtyRenderers.find(canvas);
    return found != m_DirtyRenderers.end() && found->second.Contains(renderer);
}

// ---------------------------------------------------------------------------
// The frame's passes. Each walks a copy of the list: a canvas drawn may not change it,
// but a script told that canvases will render may.

void CanvasManager::RenderOverlays()
{
    GfxDevice& device = GetGfxDevice();
    // The window rect is flipped where the device needs it and set once, before any overlay draws.
    RectInt viewport = RectfToRectInt(GetRenderManager().GetWindowRect());
    FlipScreenRectIfNeeded(device, viewport);
    device.SetViewport(viewport);
    SetGUIZTestMode(kGUIZTestModeOverlays);
    for (Canvas* canvas : CanvasList(m_Canvases))
        if (canvas->GetRenderMode() == Canvas::kScreenSpaceOverlay)
            canvas->RenderOverlays();
}

void CanvasManager::EmitWorldGeometry()
{
    SetGUIZTestMode(kGUIZTestModeCameras);
    // One counter runs through all canvases of the pass, so list order carries over into the sort
    // order of the requests. It starts again at 0 in each pass.
    uint16_t drawCounter = 0;
    for (Canvas* canvas : CanvasList(m_Canvases))
        if (canvas->GetRenderMode() == Canvas::kWorldSpace)
            canvas->EmitWorldGeometry(nullptr, drawCounter, false, false);
}

void CanvasManager::EmitScreenSpaceCamerasGeometry()
{
    SetGUIZTestMode(kGUIZTestModeCameras);
    uint16_t drawCounter = 0;
    for (Canvas* canvas : CanvasList(m_Canvases))
        if (canvas->GetRenderMode() == Canvas::kScreenSpaceCamera)
            canvas->EmitWorldGeometry(RootCamera(*canvas), drawCounter, false, false);
}

// Emits the canvases that belong to canvasCamera but addresses their requests to renderCamera, so
// one camera's canvases can be drawn by another.
void CanvasManager::EmitScreenSpaceCamerasGeometryForCamera(Camera* canvasCamera, Camera* renderCamera)
{
    SetGUIZTestMode(kGUIZTestModeCameras);
    uint16_t drawCounter = 0;
    for (Canvas* canvas : CanvasList(m_Canvases))
        if (canvas->GetRenderMode() == Canvas::kScreenSpaceCamera && RootCamera(*canvas) == canvasCamera)
            canvas->EmitWorldGeometry(renderCamera, drawCounter, false, false);
}

void CanvasManager::EmitGeometryForCamera(Camera* camera)
{
    SetGUIZTestMode(kGUIZTestModeCameras);
    uint16_t drawCounter = 0;
    for (Canvas* canvas : CanvasList(m_Canvases))
    {
        const Canvas::RenderMode mode = canvas->GetRenderMode();
        // World canvases are emitted for whichever camera is given, camera canvases only if it is
        // their root's own. Overlays are not queued here.
        if (mode == Canvas::kWorldSpace || (mode == Canvas::kScreenSpaceCamera && RootCamera(*canvas) == camera))
            canvas->EmitWorldGeometry(camera, drawCounter, false, false);
    }
}

void CanvasManager::UpdateCanvasRectTransform()
{
    // Runs for each listed canvas, whatever its mode.
    for (Canvas* canvas : CanvasList(m_Canvases))
        canvas->UpdateCanvasRectTransform(false);
}

void CanvasManager::AlignCanvasRectTransformWithCamera()
{
    for (Canvas* canvas : CanvasList(m_Canvases))
        if (canvas->GetRenderMode() == Canvas::kScreenSpaceCamera)
            canvas->AlignCanvasRectTransformWithCamera();
}

void CanvasManager::WillRenderCanvases()
{
    // Without a running managed runtime, or with an engine assembly without canvases, no
    // script can listen.
    if (!IsMonoInitialized() || GetScriptingManagerPtr() == nullptr)
        return;
    // Found with the other common methods at each assembly load, not by name every frame.
    const ScriptingMethodMono method = GetScriptingManagerPtr()->GetCommonClasses().canvasSendWillRenderCanvases;
    if (method.IsNull())
        return;
    // The method is invoked without arguments or a target object, and scripts it reaches may add
    // or remove canvases.
    ScriptingInvocation invocation(method);
    invocation.Invoke();
}
}
