/*
 * Runs a camera's culling pass: jobs test the nodes of each renderer list, and the survivors
 * become results.nodes with LOD fades and transforms. With occlusion culling on, portal queries
 * run first and fill the static visible list; if one fails, they clear a flag and the culling
 * jobs, which wait for them, test the static nodes themselves. The main thread culls lights
 * meanwhile, then sends visibility messages and OnWillRenderObject. Scripts run there may destroy
 * renderers, so running jobs are finished before them and destroyed renderers dropped after them,
 * before any renderer pointer is used again.
 */
#include "Runtime/Camera/SceneCulling.h"
#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/CullingLoops.h"
#include "Runtime/Camera/LightCullingHooks.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Interfaces/IUmbra.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
    // The first and last values also size the arrays in the job data below, so no job count may
    // exceed them.
    enum { kMaxCullingRanges = 16, kMinNodesPerCullingJob = 256, kMaxPortalQueryJobs = 6 };

    // One is allocated for each non-empty list and freed by that list's combine step. The
    // parameters and the output are only borrowed, so both must outlive the cull fence.
    struct CullingJobData
    {
        const SceneCullingParameters* parameters;
        const Umbra::OcclusionBuffer* occlusionBuffer;
        RendererCullData renderers;
        // Points at the output's own flag instead of copying it: a failed portal query may clear
        // the flag after this struct was filled.
        const bool* useOcclusion;
        int listIndex;
        IndexList* output;
        BlockRange ranges[kMaxCullingRanges];
        int rangeCount;
        // Each job's survivors, compacted by the combine step.
        int rangeSizes[kMaxCullingRanges];
    };

    // Shared by all query jobs of a pass. Each job uses only its own slot of the two arrays, so
    // they need no lock.
    struct PortalQueryJobData
    {
        const SceneCullingParameters* parameters;
        int jobCount;
        // Slot 0 belongs to the culling output, the later ones are temporary, and slots from
        // jobCount on are null.
        Umbra::Visibility* visibilities[kMaxPortalQueryJobs];
        bool failed[kMaxPortalQueryJobs];
        CullingOutput* output;
    };

    // Ask this only once the portal fence is done, when the flag has its final value. The culling
    // job and the combine step must get the same answer, or the combine step would overwrite the
    // size of a list the queries filled.
    bool IsStaticListOccluded(const CullingJobData& data)
    {
        return data.listIndex == kStaticRenderers && *data.useOcclusion;
    }

    void CullDynamicObjectsJob(void* userData, unsigned index)
    {
        CullingJobData& data = *static_cast<CullingJobData*>(userData);
        // Visible list 0 then comes from the portal query.
        if (IsStaticListOccluded(data))
            return;
        const BlockRange& range = data.ranges[index];
        // The view is the slice of the shared index array that matches this job's node range:
        // nodes 300 to 599 use slots 300 to 599. Jobs therefore never write to each other's slots,
        // and a range in which every node survives still fits.
        IndexList view;
        view.indices = data.output->indices + range.startIndex;
        view.size = 0;
        view.reservedSize = static_cast<int>(range.rangeSize);
        const SceneCullingParameters& parameters = *data.parameters;
        // This step fills the empty view with candidate indices; the tests after it work on the
        // view alone.
        ProcessIndexListIsNodeVisibleStep1(parameters, data.renderers.nodes, range.startIndex, range.startIndex + range.rangeSize, view);
        if (*data.useOcclusion)
            CullDynamicObjectsUmbra(data.renderers.bounds, data.occlusionBuffer, view);
        else
            CullObjectsWithoutUmbra(parameters, data.renderers.bounds, view);
        ProcessIndexListIsNodeVisibleStep2(parameters, data.renderers.nodes, data.renderers.bounds, view);
        // Called from the job once per range, so calls for different ranges may overlap in time
        // and the callback must allow for that.
        if (parameters.postCullCallback != nullptr)
            parameters.postCullCallback(data.renderers.nodes, data.renderers.bounds, view, parameters.postCullUserData);
        data.rangeSizes[index] = view.size;
    }

    void CullDynamicSceneCombineJob(void* userData)
    {
        CullingJobData* data = static_cast<CullingJobData*>(userData);
        if (!IsStaticListOccluded(*data))
        {
            // Later ranges move down behind the earlier survivors: indices stay ascending.
            int total = data->rangeSizes[0];
            // With ranges starting at 0 and 300 and 40 and 25 survivors, slots 300 to 324 are
            // copied to 40 to 64 and the size becomes 65. A plain forward copy is enough, because
            // the target never lies beyond the source.
            for (int i = 1; i < data->rangeCount; ++i)
            {
                const int* from = data->output->indices + data->ranges[i].startIndex;
                for (int j = 0; j < data->rangeSizes[i]; ++j)
                    data->output->indices[total + j] = from[j];
                total += data->rangeSizes[i];
            }
            data->output->size = total;
        }
        // Freed even when the portal queries supplied the list, since this step is the last user
        // of the data in both cases.
        ORLIM_FREE(kMemTempJobAlloc, data);
    }

    void QueryPortalVisibilityJob(void* userData, unsigned index)
    {
        PortalQueryJobData& data = *static_cast<PortalQueryJobData*>(userData);
        const SceneCullingParameters& parameters = *data.parameters;
        // A true result means that the query failed.
        data.failed[index] = GetIUmbra()->QueryPortalVisibility(data.visibilities[index], &parameters, parameters.umbraQueryFlags,
                                                                static_cast<int>(index), data.jobCount);
    }

    void QueryPortalVisibilityCombineJob(void* userData)
    {
        PortalQueryJobData* data = static_cast<PortalQueryJobData*>(userData);
        CullingOutput& output = *data->output;
        // One failure is enough to give up occlusion for the whole pass. If query 3 of 6 fails,
        // the merge below is skipped, the flag turns false, and the static list is culled by
        // CullObjectsWithoutUmbra in the jobs waiting on the portal fence.
        for (int i = 0; i < data->jobCount; ++i)
            if (data->failed[i])
                output.useUmbraOcclusion = false;
        IUmbra& umbra = *GetIUmbra();
        if (output.useUmbraOcclusion)
        {
            const SceneCullingParameters& parameters = *data->parameters;
            umbra.RemoveDuplicatesFromMultipleIndexLists(output, static_cast<const Umbra::Tome*>(parameters.occlusionData), data->visibilities,
                                                         data->jobCount);
            const RendererCullData& statics = parameters.renderers[kStaticRenderers];
            // The merged list knows only occlusion, so the per-node tests that the culling jobs
            // would have made are applied to it here, in place.
            ProcessIndexListIsNodeVisibleInOut(parameters, statics.nodes, statics.bounds, output.visible[kStaticRenderers]);
        }
        // Starts at 1 because visibility 0 belongs to the output, and its occlusion buffer is
        // still read by the culling jobs that follow.
        for (int i = 1; i < data->jobCount; ++i)
            umbra.FreeVisibility(data->visibilities[i], true, kMemTempJobAlloc);
        ORLIM_FREE(kMemTempJobAlloc, data);
    }

    const Umbra::OcclusionBuffer* SchedulePortalQueries(JobFence& portalFence, const SceneCullingParameters& parameters, CullingOutput& output)
    {
        PortalQueryJobData* data = ORLIM_NEW(PortalQueryJobData, kMemTempJobAlloc);
        data->parameters = &parameters;
        // With one or two job threads a single query does all the work and no temporary visibility
        // is allocated.
        data->jobCount = GetJobQueueThreadCount() > 2 ? kMaxPortalQueryJobs : 1;
        data->output = &output;
        IUmbra& umbra = *GetIUmbra();
        const Umbra::Tome* tome = static_cast<const Umbra::Tome*>(parameters.occlusionData);
        data->visibilities[0] = output.umbraVisibility;
        for (int i = 0; i < kMaxPortalQueryJobs; ++i)
        {
            data->failed[i] = false;
            if (i > 0)
                data->visibilities[i] = i < data->jobCount ? umbra.AllocateVisibility(tome, nullptr, kMemTempJobAlloc) : nullptr;
        }
        ScheduleJobForEachInternal(portalFence, QueryPortalVisibilityJob, data, data->jobCount, QueryPortalVisibilityCombineJob);
        // The buffer is returned while the queries may still be running, so its contents may be
        // read only behind the portal fence.
        return umbra.GetUmbraVisibilityOutputBuffer(output.umbraVisibility);
    }

    void AppendVisibleNode(CullResults& results, BaseRenderer* renderer, float lodFade)
    {
        VisibleNode& visible = results.nodes.emplace_back();
        visible.renderer = renderer;
        visible.lodFade = lodFade;
        visible.hasOffscreenLights = false;
    }

    void PrepareSceneNodesJob(void* userData, unsigned)
    {
        CullResults& results = *static_cast<CullResults*>(userData);
        const SceneCullingParameters& parameters = results.sceneCullParameters;
        size_t total = 0;
        // Counting first lets the nodes be appended without growing the array midway.
        for (int k = 0; k < kRendererListCount; ++k)
            total += results.sceneCullingOutput.visible[k].size;
        results.nodes.reserve(results.nodes.size() + total);
        for (int k = 0; k < kRendererListCount; ++k)
        {
            const IndexList& visible = results.sceneCullingOutput.visible[k];
            const SceneNode* nodes = parameters.renderers[k].nodes;
            for (int i = 0; i < visible.size; ++i)
            {
                const SceneNode& node = nodes[visible.indices[i]];
                if (node.needsCullCallback)
                    results.rendererCullCallbacks.push_back(node.renderer);
                AppendVisibleNode(results, node.renderer, CalculateLODFade(node, parameters));
            }
        }
    }

    // Visibility messages and OnWillRenderObject may destroy any renderer of the pass: its
    // scene node waits, disabled, for the camera's end, but the renderer is freed, so the
    // pass lets go of those. One that only left the scene is still drawn this pass.
    void DropRenderersDestroyedDuringPass(CullResults& results)
    {
        // The binary search relies on this list being sorted. Only pointer values are compared, so
        // a freed renderer is never read.
        const std::vector<const BaseRenderer*> removed = Orlim::GetRendererScene().GetRenderersDestroyedWhileWaiting();
        if (removed.empty())
            return;
        const auto isRemoved = [&](const BaseRenderer* renderer) { return std::binary_search(removed.begin(), removed.end(), renderer); };
        // Survivors move down in place and keep their order: if the second of four nodes is
        // dropped, the third and fourth move to slots 1 and 2 and kept ends at 3.
        size_t kept = 0;
        for (size_t i = 0; i < results.nodes.size(); ++i)
        {
            if (isRemoved(results.nodes[i].renderer))
                continue;
            if (kept != i)
                results.nodes[kept] = results.nodes[i];
            ++kept;
        }
        results.nodes.resize_uninitialized(kept);
        kept = 0;
        for (size_t i = 0; i < results.rendererCullCallbacks.size(); ++i)
            if (!isRemoved(results.rendererCullCallbacks[i]))
                results.rendererCullCallbacks[kept++] = results.rendererCullCallbacks[i];
        results.rendererCullCallbacks.resize_uninitialized(kept);
    }

    // Scripts in OnWillRenderObject may have moved renderers.
    void CopyTransformInfos(CullResults& results)
    {
        // Calls into every renderer, so destroyed ones must have been dropped before.
        for (VisibleNode& node : results.nodes)
            node.renderer->GetTransformInfo(node);
    }

    // Adapts the sync to the scene's callback signature; the pointer must be the CullResults of
    // the running pass.
    void FinishCullingJobs(void* results) { SyncFenceCullResults(*static_cast<CullResults*>(results)); }

    // The light side's hooks, when it set them and the pass culls lights.
    const LightCullingHooks* LightHooksFor(const SceneCullingParameters& parameters)
    {
        const LightCullingHooks* hooks = GetLightCullingHooks();
        return parameters.cullLights && hooks != nullptr ? hooks : nullptr;
    }

    // Both the hook table and each entry in it are optional; when either is missing, the pass goes
    // on without this step.
    void CullLights(const SceneCullingParameters& parameters, CullResults& results)
    {
        if (const LightCullingHooks* hooks = LightHooksFor(parameters))
            if (hooks->cullLights != nullptr)
                hooks->cullLights(parameters, results);
    }

    // The hook receives the fence, so its work may continue after this returns.
    void CullAllPerObjectLights(const SceneCullingParameters& parameters, CullResults& results)
    {
        if (const LightCullingHooks* hooks = LightHooksFor(parameters))
            if (hooks->cullAllPerObjectLights != nullptr)
                hooks->cullAllPerObjectLights(results.perObjectLightCullingFence, parameters.renderPath, results);
    }
}

// The array must have room for kMaxCullingRanges entries, as the one in CullingJobData has.
int ConfigureCullingBlockRanges(BlockRange* ranges, int nodeCount, bool singleRange, unsigned workerCount)
{
    if (singleRange)
        return ConfigureBlockRanges(ranges, nodeCount, 1);
    return ConfigureBlockRanges(ranges, nodeCount, CalculateJobCountWithMinIndicesPerJob(nodeCount, kMinNodesPerCullingJob, workerCount));
}

float CalculateLODFade(const SceneNode& node, const SceneCullingParameters& parameters)
{
    // A zero mask is checked first, so the manager index of a node without LODs is never used for
    // a lookup.
    if (node.lodIndexMask == 0 || parameters.lodDataArray == nullptr)
        return 0;
    const LODDataArray& lod = parameters.lodDataArray[node.lodGroupManagerIndex];
    if (lod.masks == nullptr || lod.fades == nullptr)
        return 0;
    return LODGroupManager::CalculateLODFade(node.lodGroupIndex, node.lodIndexMask, lod.masks, lod.fades);
}

void CullScene(JobFence& portalFence, JobFence& cullFence, const SceneCullingParameters& parameters, CullingOutput& output)
{
    // Read before the portal queries start: their combine step may clear it.
    const bool useOcclusion = output.useUmbraOcclusion;
    const Umbra::OcclusionBuffer* occlusionBuffer = nullptr;
    if (useOcclusion)
        occlusionBuffer = SchedulePortalQueries(portalFence, parameters, output);

    int listCount = 0;
    for (int k = 0; k < kRendererListCount; ++k)
        if (parameters.renderers[k].rendererCount != 0)
            ++listCount;
    // The count must equal the number of lists scheduled below, so both loops skip empty lists by
    // the same test.
    BeginJobSet(cullFence, listCount);
    const unsigned workers = GetJobQueueThreadCount();
    for (int k = 0; k < kRendererListCount; ++k)
    {
        const RendererCullData& renderers = parameters.renderers[k];
        if (renderers.rendererCount == 0)
            continue;
        CullingJobData* data = ORLIM_NEW(CullingJobData, kMemTempJobAlloc);
        data->parameters = &parameters;
        data->occlusionBuffer = occlusionBuffer;
        data->renderers = renderers;
        data->useOcclusion = &output.useUmbraOcclusion;
        data->listIndex = k;
        data->output = &output.visible[k];
        // While occlusion holds, the static job returns at once, so splitting it would only
        // schedule idle jobs. After a failed query this one range covers all static nodes.
        const bool singleRange = k == kStaticRenderers && useOcclusion;
        data->rangeCount = ConfigureCullingBlockRanges(data->ranges, static_cast<int>(renderers.rendererCount), singleRange, workers);
        for (int& size : data->rangeSizes)
            size = 0;
        // Waiting on the portal fence makes the occlusion flag and buffer final before any culling
        // job reads them.
        ScheduleJobForEachJobSetInternal(cullFence, CullDynamicObjectsJob, data, data->rangeCount, portalFence, CullDynamicSceneCombineJob);
    }
    EndJobSet(cullFence);
}

void CullScene(SceneCullingParameters& parameters, CullResults& results)
{
    CullScene(results.occlusionPortalQueryFence, results.sceneCullingFence, parameters, results.sceneCullingOutput);
    // Depends on the culling fence because it reads the combined list sizes.
    ScheduleJobDependsInternal(results.sceneNodePreparationFence, PrepareSceneNodesJob, &results, results.sceneCullingFence);

    CullLights(parameters, results);

    // The callbacks below read the visible lists on this thread, so these must be complete.
    CompleteFenceInternal(results.sceneCullingFence);
    // The node preparation and the lights' jobs (shadow casters) still read the nodes, the
    // renderers and the lights, which the scripts told from here on may change: the jobs are
    // finished before the first script runs, when one does.
    RendererScene& scene = Orlim::GetRendererScene();
    scene.SetCullingJobsInFlight(&FinishCullingJobs, &results);
    GlobalCallbacks::Get().afterCullingOutputReady.Invoke(results.sceneCullingOutput.visible, parameters.renderers);
    // The preparation job fills rendererCullCallbacks, so it must end before the list is tested.
    CompleteFenceInternal(results.sceneNodePreparationFence);
    // OnWillRenderObject is about to run scripts. If a visibility message already finished the
    // jobs, this call does nothing.
    if (!results.rendererCullCallbacks.empty())
        scene.FinishCullingJobs();
    // Clears the callback so that no later message reaches this pass's results through it.
    scene.SetCullingJobsInFlight(nullptr, nullptr);

    // Needed before the messages too, since InvokeOnWillRenderObject reads an ID from each
    // renderer.
    DropRenderersDestroyedDuringPass(results);
    InvokeOnWillRenderObject(results.rendererCullCallbacks);
    DropRenderersDestroyedDuringPass(results);
    CopyTransformInfos(results);

    CullAllPerObjectLights(parameters, results);
}

// Runs no culling jobs and sends neither visibility messages nor OnWillRenderObject, so nothing
// has to be dropped before the transforms are copied.
void CullIntermediateRenderersOnly(const SceneCullingParameters& parameters, CullResults& results)
{
    const RendererCullData& list = parameters.renderers[kCameraIntermediate];
    results.nodes.reserve(results.nodes.size() + list.rendererCount);
    for (uint64_t i = 0; i < list.rendererCount; ++i)
        AppendVisibleNode(results, list.nodes[i].renderer, CalculateLODFade(list.nodes[i], parameters));
    CopyTransformInfos(results);
    CullLights(parameters, results);
    CullAllPerObjectLights(parameters, results);
}

void InvokeOnWillRenderObject(const dynamic_array<BaseRenderer*, 8>& renderers)
{
    if (renderers.empty())
        return;
    // A renderer that disables or destroys itself here leaves the scene after the camera.
    // A script may destroy a renderer later in the list: each is found again by its ID.
    dynamic_array<int> ids(kMemTempAlloc);
    ids.reserve(renderers.size());
    // The cast is unchecked: every entry must really be a Renderer. All IDs are taken before the
    // first script runs, while the pointers are still valid.
    for (const BaseRenderer* renderer : renderers)
        ids.push_back(static_cast<const Renderer*>(renderer)->GetInstanceID());
    RendererScene& scene = Orlim::GetRendererScene();
    scene.SetPreventAddRemoveRenderer(true);
    for (int id : ids)
    {
        Renderer* renderer = static_cast<Renderer*>(Object::IDToPointer(id));
        if (renderer == nullptr)
            continue;
        MessageData data;
        renderer->SendMessageAny(kOnWillRenderObject, data);
    }
    // Only lowers the nesting count; waiting removals are left to the scene's own end of culling
    // or camera.
    scene.SetPreventAddRemoveRenderer(false);
}
