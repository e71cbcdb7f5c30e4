/*
 * Switches the running game between scenes: it finds a scene's files, starts the load, tears the
 * old scene down and wakes the new one. LoadLevelAsync resolves the paths and creates the
 * operation; PlayerLoadSceneFromThread later hands the loaded objects to LoadScene, which marks
 * what must survive, unloads, records the new scene and activates it. One SceneLoading instance
 * holds the current scene's identity, the IDs to keep and the name of a bundle scene still to
 * come. A hide flag, set only around the unload, tells the collecting functions what to leave
 * alone.
 */
#include "Runtime/Misc/SceneLoading.h"

#include <chrono>
#include <set>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ManagerContextLoading.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IGISceneManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/AssetBundleManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Misc/PlayerScripting.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Marks the objects kept while a switch runs.
    const int kDontDestroyWhileSwitching = 4;

    SceneLoading* gLoadScene = nullptr;

    // The pointer is cleared as well, so a later GetSceneLoading makes a new instance instead of
    // returning the deleted one.
    void CleanupSceneLoading(void*)
    {
        if (gLoadScene != nullptr)
            ORLIM_DELETE(gLoadScene, kMemManager);
        gLoadScene = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_SceneLoadingCallbacks(nullptr, CleanupSceneLoading);

    Object* GetOrLoadObject(int instanceID)
    {
        Object* object = Object::IDToPointer(instanceID);
        return object != nullptr ? object : ReadObjectFromPersistentManager(instanceID);
    }

    // An empty slot and a slot holding another class both give null, so the cast is made only on a
    // matching object.
    template<class T> T* GetManagerOfClass(int slot)
    {
        Object* manager = GetManagerFromContext(slot);
        return manager != nullptr && manager->Is<T>() ? static_cast<T*>(manager) : nullptr;
    }

    void UpdateAllRenderers()
    {
        GetPlayerGraphics().UpdateAllRenderers();
    }

    // Physics, delayed calls after loading and the quality level: what follows every
    // activation. The scene's quality manager may differ from the one start-up applied.
    void FinishActivation()
    {
        if (Object* physics = GetManagerFromContext(kPhysicsManagerSlot))
            physics->AwakeFromLoad(kDefaultAwakeFromLoad);
        if (DelayedCallManager* delayed = GetManagerOfClass<DelayedCallManager>(kDelayedCallManagerSlot))
            delayed->Update(DelayedCallManager::kDelayedAfterLoad);
        GetPlayerGraphics().ApplyQualitySettings();
    }

    // Keys held across a switch must not stay down in the new scene.
    void ResetInput()
    {
        if (InputManager* input = GetManagerOfClass<InputManager>(kInputManagerSlot))
            input->ResetInputAxes();
    }

    // Instance IDs are registered before managers are bound and before objects wake, so both steps
    // can already find the loaded objects by ID. The two callbacks enclose the awake and get the
    // same path, queue and mode. An additive load passes false to leave the current managers
    // bound.
    void RegisterAwakeAndNotify(const std::string& path, AwakeFromLoadQueue& queue, int mode, bool bindManagers)
    {
        queue.RegisterObjectInstanceIDs();
        if (bindManagers)
            LoadManagers(queue);
        GlobalCallbacks::Get().beforeLoadedSceneAwake.Invoke(path, queue, mode);
        queue.PersistentManagerAwakeFromLoad(path.c_str());
        GlobalCallbacks::Get().afterLoadedSceneAwake.Invoke(path, queue, mode);
    }

    // The object must already be known to be a GameObject, as the cast does not check. One without
    // a Transform has no parent to be destroyed with, so it counts as a root.
    bool IsGameObjectRoot(Object* object)
    {
        Transform* transform = static_cast<Orlim::GameObject*>(object)->QueryComponent<Transform>();
        return transform == nullptr || transform->GetParent() == nullptr;
    }
}

SceneLoading& GetSceneLoading()
{
    if (gLoadScene == nullptr)
        gLoadScene = ORLIM_NEW(SceneLoading, kMemManager)();
    return *gLoadScene;
}

SceneLoading::SceneLoading()
    : m_SceneIndex(-1)
    , m_DontDestroyOnLoadIDs(kMemManager)
    , m_LoadedFromAssetBundle(false)
{
}

// Only the ID is stored, so an object destroyed later leaves an entry that CollectKeptObjects
// drops. Adding an object twice has no further effect, because the IDs found from the list are
// gathered in a set.
void DontDestroyOnLoad(Object& object)
{
    GetSceneLoading().m_DontDestroyOnLoadIDs.push_back(object.GetInstanceID());
}

// Sets the keep flag on what the listed objects reach and returns the IDs it flagged, so that
// LoadScene can undo exactly those.
void SceneLoading::CollectKeptObjects(std::vector<int>& kept)
{
    std::set<int> reachable;
    size_t i = 0;
    // The index advances only past a live entry. With 7, 8 and 9, where 8 is gone, 9 moves to
    // index 1, the size falls to 2 and index 1 is examined again.
    while (i < m_DontDestroyOnLoadIDs.size())
    {
        const int instanceID = m_DontDestroyOnLoadIDs[i];
        Object* object = instanceID != 0 ? GetOrLoadObject(instanceID) : nullptr;
        if (object == nullptr)
        {
            // The last entry takes the dead one's place and is examined next.
            m_DontDestroyOnLoadIDs[i] = m_DontDestroyOnLoadIDs.back();
            m_DontDestroyOnLoadIDs.pop_back();
            continue;
        }
        CollectPPtrs(*object, &reachable);
        ++i;
    }
    for (int instanceID : reachable)
    {
        Object* object = GetOrLoadObject(instanceID);
        // An object that already carries the flag got it elsewhere; leaving it out of the list
        // keeps LoadScene from removing that flag after the unload.
        if (object == nullptr || (object->GetHideFlags() & kDontDestroyWhileSwitching) != 0)
            continue;
        object->SetHideFlags(object->GetHideFlags() | kDontDestroyWhileSwitching);
        kept.push_back(instanceID);
    }
}

// The order of steps matters: the keep flags must be set before the unload, and the new scene's
// identity must be recorded before activation, so that code running while objects wake already
// gets the new index and path.
void SceneLoading::LoadScene(int sceneIndex, const std::string& path, AwakeFromLoadQueue& queue)
{
    std::vector<int> kept;
    CollectKeptObjects(kept);
    if (IAudio* audio = GetIAudio())
        audio->PauseVideoTextures();
    UnloadGameScene();
    // The flags come off right after the unload, otherwise these objects would also survive later
    // switches in which nothing keeps them.
    for (int instanceID : kept)
        if (Object* object = GetOrLoadObject(instanceID))
            object->SetHideFlags(object->GetHideFlags() & ~kDontDestroyWhileSwitching);

    m_SceneIndex = sceneIndex;
    m_ScenePath = path;
    m_LoadedFromAssetBundle = false;
    // A negative index means the scene came from a bundle. Its name was parked in
    // m_PendingSceneName when the path was resolved, since this call receives only index and path.
    // A build scene leaves m_SceneName as it was, because its name is then looked up by index.
    if (sceneIndex < 0)
    {
        m_LoadedFromAssetBundle = true;
        m_SceneName = m_PendingSceneName;
        m_PendingSceneName.clear();
    }

    CompletePreloadManagerLoadScene(path, queue);

    // Sent after activation, so receivers can use the new scene's objects. For a bundle scene the
    // message carries the negative index.
    MessageData data;
    data.SetInt(sceneIndex);
    SendMessageToEveryone(kSceneWasLoaded, data);
    if (IGISceneManager* gi = GetIGISceneManager())
        gi->SceneLoadedRuntime(path);
    GlobalCallbacks::Get().sceneWasLoaded.Invoke();

    if (TimeManager* time = GetManagerOfClass<TimeManager>(kTimeManagerSlot))
        time->DidFinishLoadingScene();
}

// Forgets the scene and the kept IDs without destroying anything; objects that were on the list
// lose that protection at the next switch. The swap also releases the array's memory.
void SceneLoading::ResetLoadScene(int sceneIndex)
{
    dynamic_array<int>(kMemManager).swap(m_DontDestroyOnLoadIDs);
    m_SceneIndex = sceneIndex;
    m_ScenePath.clear();
    m_LoadedFromAssetBundle = false;
    m_SceneName.clear();
    m_PendingSceneName.clear();
}

// --- Activation -----------------------------------------------------------------------

void PlayerLoadSceneFromThread(int sceneIndex, const std::string& path, AwakeFromLoadQueue& queue)
{
    GetSceneLoading().LoadScene(sceneIndex, path, queue);
}

// Input is reset before the objects wake, so their first code sees no keys from the old scene. The
// cleanup waits until the new managers are bound and the objects have woken.
void CompletePreloadManagerLoadScene(const std::string& path, AwakeFromLoadQueue& queue)
{
    ResetInput();
    RegisterAwakeAndNotify(path, queue, LoadSceneOperation::kLoadSceneSingle, true);
    CleanupAfterLoad();
}

// The scene joins the one already running, so input is left alone, no managers are bound and no
// cleanup follows.
void PostLoadSceneAdditive(const std::string& path, AwakeFromLoadQueue& queue, LoadSceneOperation::LoadingMode mode)
{
    RegisterAwakeAndNotify(path, queue, mode, false);
}

void CompletePreloadMainData(AwakeFromLoadQueue& queue)
{
    ResetInput();
    // The level managers start-up made from code give way to the scene's own.
    DestroyLevelManagers();
    // This call binds the loaded managers, so the old ones must be destroyed before it; the other
    // way round, the new ones would be at risk.
    RegisterAwakeAndNotify("mainData", queue, LoadSceneOperation::kLoadMainData, true);
    FinishActivation();
    UpdateAllRenderers();
    if (IGISceneManager* gi = GetIGISceneManager())
        gi->SceneLoadedRuntime("mainData");
}

void CleanupAfterLoad()
{
    GlobalCallbacks::Get().cleanupAfterLoad.Invoke();
    GetPlayerGraphics().GarbageCollectRenderBuffers(0);
    // What the old scene left bound on the device is gone.
    GetPlayerGraphics().InvalidateDeviceState();
    ClearRepeatingLogMessageState();
    // After a scene switch the old objects are destroyed and the new ones awake by now, so the
    // collection can free what only the old scene held.
    if (GetPlayerScripting().IsInitialized())
        GetPlayerScripting().CollectGarbage();
    UpdateAllRenderers();
    FinishActivation();
}

// --- Tearing down -----------------------------------------------------------------------

void CollectSceneGameObjects(std::vector<int>& instanceIDs)
{
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(Orlim::GameObject::GetClassIDStatic(), &gameObjects);
    for (Object* object : gameObjects)
        if ((object->GetHideFlags() & kDontDestroyWhileSwitching) == 0 && !object->IsPersistent())
            instanceIDs.push_back(object->GetInstanceID());
}

// Managers follow the game objects in the list, so DestroyListed reaches them in its second pass,
// when the root hierarchies are gone.
void CollectWorldObjects(std::vector<int>& instanceIDs)
{
    CollectSceneGameObjects(instanceIDs);
    CollectLevelGameManagers(instanceIDs);
}

namespace
{
    void DestroyListed(const std::vector<int>& instanceIDs)
    {
        // Roots first, each with its hierarchy; then what a kept parent left behind.
        for (int instanceID : instanceIDs)
        {
            // Each ID is looked up anew, as an earlier step may have destroyed the object. If 5 is
            // a child of 3, the first pass skips 5 and destroys 3 with its hierarchy; the second
            // then finds neither.
            Object* object = Object::IDToPointer(instanceID);
            if (object != nullptr && object->Is<Orlim::GameObject>() && IsGameObjectRoot(object))
                DestroyObjectHighLevel(object, false);
        }
        for (int instanceID : instanceIDs)
            if (Object* object = Object::IDToPointer(instanceID))
                DestroyObjectHighLevel(object, false);
    }

    // A component a damaged file cut from its game object. A script object of no game
    // object is a ScriptableObject, which the asset collection judges, unless its class is
    // a behaviour's or it has neither class nor managed instance (a ScriptableObject
    // always has both).
    bool IsOrphanedComponent(Object& object)
    {
        // The cast holds because the caller passes only objects found as Component or a class
        // derived from it.
        Orlim::Component& component = static_cast<Orlim::Component&>(object);
        if (component.GetGameObjectPtr() != nullptr)
            return false;
        if (!object.IsDerivedFrom(ClassID(VezeVezozazuv)))
            return true;
        IPlayerScripting& scripting = GetPlayerScripting();
        MonoClass* klass = scripting.GetBehaviourClass(component);
        // An unknown class alone does not prove an orphan: while a managed instance still has a
        // class, the object may be a ScriptableObject and is kept.
        if (klass == nullptr)
            return scripting.GetBehaviourInstanceClass(component) == nullptr;
        MonoClass* behaviourClass = scripting.ClassOfClassID(ClassID(VezeVezozazuv));
        // When the behaviour class cannot be found, the object cannot be judged and is kept.
        return behaviourClass != nullptr && scripting.ClassDerivesFrom(klass, behaviourClass);
    }

    // A damaged scene's component whose game object never resolved belongs to no
    // hierarchy the unload walks, and the asset collection keeps every scene component:
    // left alone, each load of such a scene would add to what nothing ever frees.
    void DestroySceneComponentsWithoutGameObject()
    {
        std::vector<Object*> components;
        Object::FindObjectsOfType(ClassID(Component), &components);
        std::vector<int> orphans;
        for (Object* object : components)
            if (!object->IsPersistent() && (object->GetHideFlags() & kDontDestroyWhileSwitching) == 0 && IsOrphanedComponent(*object))
                orphans.push_back(object->GetInstanceID());
        // Destruction runs on IDs after the search is complete, and both conditions are tested
        // again, since destroying one orphan may remove or change another.
        for (int instanceID : orphans)
            if (Object* object = Object::IDToPointer(instanceID))
                if (static_cast<Orlim::Component*>(object)->GetGameObjectPtr() == nullptr)
                    DestroyObjectHighLevel(object, false);
    }
}

// The caller gathers the list beforehand. The keep flag is not tested again here, so objects
// flagged after collection are destroyed too.
void DestroyWorldObjects(const std::vector<int>& instanceIDs)
{
    DestroyListed(instanceIDs);
    GlobalCallbacks::Get().didUnloadScene.Invoke();
}

void DestroyWorld()
{
    std::vector<int> world;
    CollectWorldObjects(world);
    DestroyWorldObjects(world);
}

// Unlike DestroyWorld, this also removes components without a game object, and it lists the
// managers only after the scene's objects are gone.
void UnloadGameScene()
{
    // A steady clock ignores changes to the system time, so they cannot distort the printed
    // duration.
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point start = Clock::now();
    std::vector<int> gameObjects;
    CollectSceneGameObjects(gameObjects);
    DestroyListed(gameObjects);
    DestroySceneComponentsWithoutGameObject();
    std::vector<int> managers;
    CollectLevelGameManagers(managers);
    for (int instanceID : managers)
        DestroyObjectHighLevel(Object::IDToPointer(instanceID), false);
    GlobalCallbacks::Get().didUnloadScene.Invoke();
    printf_console("UnloadTime: %f ms\n", std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

// --- Finding scenes ---------------------------------------------------------------------

namespace
{
    // The scene file a loaded bundle provides under the name, when its file is open.
    std::string LateBoundScenePath(const std::string& sceneName)
    {
        const std::string path = GetAssetBundleManager().GetAssetBundleScenePath(sceneName);
        return !path.empty() && GetPersistentManager().HasMemoryOrCachedSerializedFile(path) ? path : std::string();
    }
}

// Makes the same test as a lookup by name in GetSceneAndAssetPath, so true means such a load would
// take the bundle's scene.
bool GetHasLateBoundSceneFromAssetBundle(const std::string& sceneName)
{
    return !LateBoundScenePath(sceneName).empty();
}

// An index of -1 asks for a lookup by name, in which an open bundle scene wins over the build
// list; another index goes straight to the build settings. The results are cleared first, so a
// failure leaves empty paths and a resolved index of -1.
bool GetSceneAndAssetPath(const std::string& sceneName, int sceneIndex, std::string& scenePath, std::string& sharedAssetsPath, int& resolvedIndex)
{
    scenePath.clear();
    sharedAssetsPath.clear();
    resolvedIndex = -1;
    // Settings of another class in the build-settings slot count as no build settings.
    BuildSettings* settings = GetManagerOfClass<BuildSettings>(kBuildSettingsSlot);
    int index = sceneIndex;
    if (sceneIndex == -1)
    {
        const std::string bundleScene = LateBoundScenePath(sceneName);
        if (!bundleScene.empty())
        {
            scenePath = bundleScene;
            sharedAssetsPath = bundleScene + ".sharedAssets";
            // The name is parked for LoadScene, and the resolved index stays -1, by which
            // LoadScene later recognises a bundle scene.
            GetSceneLoading().m_PendingSceneName = sceneName;
            return true;
        }
        // Without build settings the index is -1 and the path below stays empty, so the call ends
        // in the last error message.
        index = settings != nullptr ? settings->GetSceneIndex(sceneName) : -1;
    }
    const std::string path = settings != nullptr ? settings->GetScenePathName(index) : std::string();
    if (!path.empty() && IsFileCreated(path.c_str()))
    {
        scenePath = path;
        resolvedIndex = index;
        // Index 3 gives "sharedassets3.assets". The resolved index is used, so a scene found by
        // name gets its number as well.
        sharedAssetsPath = "sharedassets" + std::to_string(index) + ".assets";
        return true;
    }
    // A scene in the build whose file is there but cannot be read says so, not that it is missing.
    const std::string cause = path.empty() ? std::string() : DescribeUnreadableFile(GetPersistentManager().RemapToAbsolutePath(path));
    if (!cause.empty())
    {
        ErrorString(Format("Level '%s' (%d) couldn't be loaded: the file '%s' could not be read: %s.",
                           path.c_str(), index, GetPersistentManager().RemapToAbsolutePath(path).c_str(), cause.c_str()));
        return false;
    }
    if (!path.empty())
    {
        ErrorString(Format("Level '%s' (%d) couldn't be loaded: the file '%s' does not exist.",
                           path.c_str(), index, GetPersistentManager().RemapToAbsolutePath(path).c_str()));
        return false;
    }
    // No path was found at this point, so the message shows the name and index as the caller gave
    // them.
    ErrorString(Format("Level '%s' (%d) couldn't be loaded because it has not been added to the build settings.\n"
                       "To add a level to the build settings use the menu File->Build Settings...",
                       sceneName.c_str(), sceneIndex));
    return false;
}

// Null means the scene could not be resolved; the reason has then already been reported and
// nothing was started.
LoadSceneOperation* LoadLevelAsync(const std::string& sceneName, int sceneIndex, bool additive, bool mustCompleteNextFrame)
{
    std::string scenePath, sharedAssetsPath;
    int resolvedIndex;
    if (!GetSceneAndAssetPath(sceneName, sceneIndex, scenePath, sharedAssetsPath, resolvedIndex))
        return nullptr;
    const LoadSceneOperation::LoadingMode mode = additive ? LoadSceneOperation::kLoadSceneAdditive : LoadSceneOperation::kLoadSceneSingle;
    return LoadSceneOperation::LoadScene(scenePath, sharedAssetsPath, resolvedIndex, mode, mustCompleteNextFrame);
}

// Asks about the preload manager's whole queue, so operations that load no scene count as well.
bool IsLoadingScene()
{
    return GetPreloadManager().IsLoadingOrQueued();
}

// A negative value means either that no scene has been loaded or that the current one came from a
// bundle.
int PlayerGetLoadedSceneIndex()
{
    return GetSceneLoading().m_SceneIndex;
}

std::string PlayerGetLoadedScenePath()
{
    return GetSceneLoading().m_ScenePath;
}

std::string PlayerGetLoadedSceneName()
{
    const SceneLoading& scene = GetSceneLoading();
    // A build scene's name is read from the settings on each call, a bundle scene's from the
    // stored copy. Before the first load neither case applies and the name is empty.
    if (scene.m_SceneIndex >= 0)
    {
        BuildSettings* settings = GetManagerOfClass<BuildSettings>(kBuildSettingsSlot);
        return settings != nullptr ? settings->GetSceneName(scene.m_SceneIndex) : std::string();
    }
    return scene.m_LoadedFromAssetBundle ? scene.m_SceneName : std::string();
}

// Without usable build settings the count is 0, so a loop over the scenes does nothing.
int PlayerGetSceneCount()
{
    BuildSettings* settings = GetManagerOfClass<BuildSettings>(kBuildSettingsSlot);
    return settings != nullptr ? settings->GetSceneCount() : 0;
}
