#pragma once

// Loading one scene file with its shared-assets file on the loading thread, then,
// on the main thread, handing its objects to scene activation. Activation waits
// while scripts hold it back; progress stays at 0.9 until then.

#include <string>
#include "Runtime/Misc/LoadOperation.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"

class LoadSceneOperation : public LoadOperation
{
public:
    enum LoadingMode
    {
        kLoadSceneSingle = 0,
        kLoadSceneAdditive = 1,
        kLoadMainData = 2,
    };

    LoadSceneOperation();

    // Queues the load (and, for a single-scene load, the unloading of unused assets
    // behind it) and returns the operation with one reference for the caller.
    static LoadSceneOperation* LoadScene(const std::string& scenePath, const std::string& sharedAssetsPath, int sceneIndex, LoadingMode mode,
                                         bool mustCompleteNextFrame);

    bool GetAllowSceneActivation() override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    void Perform() override;
    void IntegrateMainThread() override;
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }

    int GetTransferInstructionFlags() const;
    void UnloadStreams(bool unused = false);
    void CleanupMemory();

    // True when the scene file could not be read; the current scene then stays.
    bool HasLoadFailed() const { return m_LoadFailed; }
    LoadingMode GetLoadingMode() const { return m_LoadingMode; }
    const std::string& GetScenePath() const { return m_ScenePath; }

private:
    // The scene file's objects to load, managers left out; answers whether the file holds global managers.
    bool CollectSceneObjects(dynamic_array<int64_t>& localIdentifiers, dynamic_array<int>& awakePositions);

    bool m_AllowSceneActivation;
    dynamic_array<int> m_PreloadInstanceIDs;
    int m_SceneIndex;
    std::string m_ScenePath;
    std::string m_SharedAssetsPath;
    LoadingMode m_LoadingMode;
    bool m_MustCompleteNextFrame;
    // Written by the loading thread before the operation is performed.
    bool m_LoadFailed;
    AwakeFromLoadQueue m_AwakeQueue;
};
