#pragma once

// Lists of engine-event callbacks: modules put plain functions in, and the engine
// calls each list at its event, so the core never names the modules.

#include <string>
#include "Runtime/Core/Callbacks/CallbackArray.h"

class AwakeFromLoadQueue;
class Camera;
class GfxDevice;
struct IndexList;
struct RendererCullData;

struct GlobalCallbacks
{
    // Scene-load lists receive the scene path, the awake queue and the loading mode.
    typedef CallbackArray<const std::string&, AwakeFromLoadQueue&, int> SceneLoadCallbacks;
    typedef CallbackArray<const Camera&> CameraCallbacks;

    CallbackArray<> didReloadMonoDomain;
    CallbackArray<> didUnloadScene;
    SceneLoadCallbacks beforeLoadedSceneAwake;
    SceneLoadCallbacks afterLoadedSceneAwake;
    CallbackArray<> cleanupAfterLoad;
    // At the very end of a single-scene activation.
    CallbackArray<> sceneWasLoaded;
    CallbackArray<> initializedPreloadedPlugins;
    CallbackArray<> beforeInitializeEngineGraphics;
    CallbackArray<> initializedEngineGraphics;
    CallbackArray<> unloadDomain;
    CallbackArray<> playerQuit;
    CallbackArray<> enterPlayModePostStart;
    CallbackArray<> exitPlayMode;
    CameraCallbacks beforeCameraRender;
    CameraCallbacks beforeStandaloneRender;
    // After a camera's render loop and OnPostRender, while it renders for the screen or a
    // script: debug overlays that its image effects, GUI layer and last buffers draw over.
    CameraCallbacks afterCameraRenderLoop;
    // After a camera drew everything of its own, overlays included: debug views draw on top.
    CameraCallbacks afterCameraRender;
    // A device about to be deleted: caches that made buffers on it release them through it.
    CallbackArray<GfxDevice&> beforeGfxDeviceDelete;
    CallbackArray<const IndexList*, const RendererCullData*> afterCullingOutputReady;
    // A light's caster lists, before its shadow map is drawn.
    CallbackArray<const IndexList*, const RendererCullData*> afterShadowCullingOutputReady;

    static GlobalCallbacks& Get();
};
