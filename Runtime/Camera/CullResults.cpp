/*
 * Owns the memory and job fences of one culling pass. Init allocates the index lists and, when
 * occlusion data exists, a visibility object tied to the static list. Jobs may still be filling
 * these, so SyncFenceCullResults must run before the results are read. The destructor waits on the
 * same fences before it frees anything.
 */
#include "Runtime/Camera/CullResults.h"

#include "Runtime/Allocator/MemoryMacros.h"

#include "Runtime/Camera/LightCullingHooks.h"
#include "Runtime/Interfaces/IUmbra.h"

void CreateCullingOutput(const RendererCullData* renderers, CullingOutput& output)
{
    // Room for every renderer of a list, so the culling jobs never allocate.
    for (int i = 0; i < kRendererListCount; ++i)
        InitIndexList(output.visible[i], static_cast<unsigned long>(renderers[i].rendererCount));
}

void DestroyCullingOutput(CullingOutput& output)
{
    for (int i = 0; i < kRendererListCount; ++i)
        DestroyIndexList(output.visible[i]);
}

// The destructor calls this again after a reader has, so it must stay harmless to repeat.
void SyncFenceCullResults(CullResults& results)
{
    CompleteFenceInternal(results.occlusionPortalQueryFence);
    CompleteFenceInternal(results.sceneCullingFence);
    CompleteFenceInternal(results.sceneNodePreparationFence);
    CompleteFenceInternal(results.perObjectLightCullingFence);
    const LightCullingHooks* hooks = GetLightCullingHooks();
    if (results.lights != nullptr && hooks != nullptr && hooks->syncLights != nullptr)
        hooks->syncLights(results);
}

CullResults::CullResults()
    : nodes(kMemTempJobAlloc)
    , rendererCullCallbacks(kMemTempJobAlloc)
    , lights(nullptr)
    , lodDataArrays(kMemTempAlloc)
    , treeSceneNodes(kMemTempAlloc)
    , treeBoundingBoxes(kMemTempAlloc)
    , shadowCullData(nullptr)
    , isValid(false)
{
    // Points into this same object, so a member-wise copy would write to the original's lists.
    sceneCullParameters.cullingOutput = &sceneCullingOutput;
}

CullResults::~CullResults()
{
    SyncFenceCullResults(*this);
    // The visibility was given the static list's index array, so it is freed before that list is
    // destroyed.
    if (sceneCullingOutput.umbraVisibility != nullptr && GetIUmbra() != nullptr)
        GetIUmbra()->FreeVisibility(sceneCullingOutput.umbraVisibility, false, kMemTempAlloc);
    if (lights != nullptr)
    {
        const LightCullingHooks* hooks = GetLightCullingHooks();
        if (hooks != nullptr && hooks->destroyLights != nullptr)
            hooks->destroyLights(*this);
    }
    DestroyCullingOutput(sceneCullingOutput);
    if (shadowCullData != nullptr)
        ORLIM_FREE(kMemTempAlloc, shadowCullData);
}

// Runs once per object: a second call would overwrite the lists' pointers without freeing them.
// The lists come first because the visibility receives the static list's array.
void CullResults::Init(const Umbra::Tome* occlusionData, const RendererCullData* renderers)
{
    CreateCullingOutput(renderers, sceneCullingOutput);
    sceneCullingOutput.umbraVisibility = nullptr;
    if (occlusionData != nullptr && GetIUmbra() != nullptr)
        sceneCullingOutput.umbraVisibility = GetIUmbra()->AllocateVisibility(occlusionData, sceneCullingOutput.visible[kStaticRenderers].indices, kMemTempAlloc);
    // Occlusion culls this pass when the data can be queried; a failed query clears it again.
    sceneCullingOutput.useUmbraOcclusion = sceneCullingOutput.umbraVisibility != nullptr;
}
