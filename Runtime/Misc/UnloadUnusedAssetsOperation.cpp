/*
 * Runs an asset unload as a queued preload operation that starts with one reference held by its
 * creator, who either keeps the pointer and releases it later or uses the immediate form, which
 * does both.
 */
#include "Runtime/Misc/UnloadUnusedAssetsOperation.h"

#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/PersistentManager.h"

void UnloadUnusedAssetsOperation::Perform()
{
    GetPersistentManager().UnloadNonDirtyStreams();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    GarbageCollectSharedAssets(m_IncludeScriptingRoots);
    m_Progress = 1.0f;
}

UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool includeScriptingRoots)
{
    UnloadUnusedAssetsOperation* operation = ORLIM_NEW(UnloadUnusedAssetsOperation, kMemSerialization)(includeScriptingRoots);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void UnloadUnusedAssetsImmediate(bool includeScriptingRoots)
{
    UnloadUnusedAssetsOperation* operation = CreateUnloadUnusedAssetsOperation(includeScriptingRoots);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // The creator's reference is dropped only after the wait, when the operation has run.
    operation->Release();
}
