#pragma once

// What the scene loader and the shutdown ask of the GI scene manager. Null while the GI
// module is absent; the module sets it when it initialises and clears it when it cleans up.

#include <string>

class IGISceneManager
{
public:
    virtual ~IGISceneManager() {}
    // After "OnLevelWasLoaded" of a scene, with its path ("mainData" for the first).
    virtual void SceneLoadedRuntime(const std::string& scenePath) = 0;
    // First thing when all objects are cleaned up.
    virtual void Clear() = 0;
};

IGISceneManager* GetIGISceneManager();
void SetIGISceneManager(IGISceneManager* value);
