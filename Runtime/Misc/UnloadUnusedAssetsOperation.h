#pragma once

// The preload operation that unloads unused assets. The loading thread closes the
// serialized files nobody needs; since it may not run beside other loads, the
// loading thread then waits while the main thread runs the collection.

#include "Runtime/Misc/AsyncOperation.h"

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    explicit UnloadUnusedAssetsOperation(bool includeScriptingRoots) : m_IncludeScriptingRoots(includeScriptingRoots) {}

    void Perform() override;
    void IntegrateMainThread() override;
    bool GetAllowParallelExecution() override { return false; }

private:
    bool m_IncludeScriptingRoots;
};

// Queued; returned with the caller's reference.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool includeScriptingRoots);
// Queues the operation and waits for every preload operation to complete.
void UnloadUnusedAssetsImmediate(bool includeScriptingRoots);
