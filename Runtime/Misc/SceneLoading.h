#pragma once

// The loaded scene and the routines that switch scenes: single-scene activation
// (the old scene goes, except what scripts keep), additive activation, and the
// first scene from "mainData" at start-up. Main thread only.

#include <string>
#include <vector>
#include "Runtime/Misc/LoadSceneOperation.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class AwakeFromLoadQueue;

class SceneLoading
{
public:
    SceneLoading();

    // Single-scene activation.
    void LoadScene(int sceneIndex, const std::string& path, AwakeFromLoadQueue& queue);
    void ResetLoadScene(int sceneIndex);

    // -1 before any load and for bundle scenes; 0 for "mainData".
    int m_SceneIndex;
    std::string m_ScenePath;
    // Objects that survive scene switches, in the order of marking.
    dynamic_array<int> m_DontDestroyOnLoadIDs;
    bool m_LoadedFromAssetBundle;
    std::string m_SceneName;
    std::string m_PendingSceneName;

private:
    void CollectKeptObjects(std::vector<int>& kept);
};

// Made on first use; goes with the runtime's clean-up.
SceneLoading& GetSceneLoading();

void DontDestroyOnLoad(Object& object);

// Activation routines, called by the scene load operation.
void PlayerLoadSceneFromThread(int sceneIndex, const std::string& path, AwakeFromLoadQueue& queue);
void PostLoadSceneAdditive(const std::string& path, AwakeFromLoadQueue& queue, LoadSceneOperation::LoadingMode mode);
void CompletePreloadMainData(AwakeFromLoadQueue& queue);
void CompletePreloadManagerLoadScene(const std::string& path, AwakeFromLoadQueue& queue);
void CleanupAfterLoad();

// Tearing the scene down.
void UnloadGameScene();
void CollectSceneGameObjects(std::vector<int>& instanceIDs);
void CollectWorldObjects(std::vector<int>& instanceIDs);
void DestroyWorldObjects(const std::vector<int>& instanceIDs);
void DestroyWorld();

// The files of a scene given by build index, or by name with index -1. False, with the
// build-settings error logged, when the scene is not in the build.
bool GetSceneAndAssetPath(const std::string& sceneName, int sceneIndex, std::string& scenePath, std::string& sharedAssetsPath, int& resolvedIndex);
bool GetHasLateBoundSceneFromAssetBundle(const std::string& sceneName);
// Resolves the scene and queues its load; null when it is not in the build. Give -1 to
// load by name. The caller releases the returned reference.
LoadSceneOperation* LoadLevelAsync(const std::string& sceneName, int sceneIndex, bool additive, bool mustCompleteNextFrame);

bool IsLoadingScene();
int PlayerGetLoadedSceneIndex();
std::string PlayerGetLoadedScenePath();
std::string PlayerGetLoadedSceneName();
int PlayerGetSceneCount();
