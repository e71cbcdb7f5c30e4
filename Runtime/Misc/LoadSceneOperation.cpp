/*
 * Loads a scene in two halves: Perform reads everything on the loading thread, and
 * IntegrateMainThread hands the result to the activation function for the mode. Perform gathers
 * the preload list, checks that the scene file can be used, then loads the listed assets, the
 * shared assets file and the scene's own objects, in that order. Uploadable assets travel through
 * the inherited time-sliced queue, while the other scene objects collect in m_AwakeQueue for
 * activation. A failure sets m_LoadFailed, which skips activation but still runs the cleanup and
 * completes the progress.
 */
#include "Runtime/Misc/LoadSceneOperation.h"
#include "Runtime/BaseClasses/ClassTable.h"

#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Graphics/SubstanceSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/AssetBundleManager.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Misc/UnloadUnusedAssetsOperation.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Modes beyond the LoadingMode enum, which is why the switches here work on int. Modes 3 and 4
    // match no case in IntegrateMainThread and activate nothing, while 5 is handled as additive.
    enum
    {
        kModeUnnamedUnloading = 3,
        kModeUnnamedPlain = 4,
        kModeUnnamedAdditive = 5,
    };

    const int64_t kPreloadDataLocalIdentifier = 1;
    const float kLoadingThreadProgressCeiling = 0.9f;
    const int kLoadSceneTransferFlags = 1 << 28;

    bool IsAdditiveMode(int mode)
    {
        return mode == LoadSceneOperation::kLoadSceneAdditive || mode == kModeUnnamedAdditive;
    }
}

LoadSceneOperation::LoadSceneOperation()
    : m_AllowSceneActivation(true)
    , m_PreloadInstanceIDs(kMemSerialization)
    , m_SceneIndex(-1)
    , m_LoadingMode(kLoadSceneSingle)
    , m_MustCompleteNextFrame(false)
    , m_LoadFailed(false)
    , m_AwakeQueue(kMemSerialization)
{
}

LoadSceneOperation* LoadSceneOperation::LoadScene(const std::string& scenePath, const std::string& sharedAssetsPath, int sceneIndex, LoadingMode mode,
                                                  bool mustCompleteNextFrame)
{
    LoadSceneOperation* operation = ORLIM_NEW(LoadSceneOperation, kMemSerialization)();
    operation->m_ScenePath = scenePath;
    operation->m_SharedAssetsPath = sharedAssetsPath;
    operation->m_LoadingMode = mode;
    operation->m_SceneIndex = sceneIndex;
    // The fields are set before the operation is queued, since the loading thread may read them
    // from that moment on.
    operation->m_MustCompleteNextFrame = mustCompleteNextFrame;
    GetPreloadManager().AddToQueue(operation);
    // The unload is created after the load has been queued, so that it runs behind it. Nobody here
    // keeps that operation, so its reference is released at once.
    if (mode == kLoadSceneSingle || int(mode) == kModeUnnamedUnloading)
        CreateUnloadUnusedAssetsOperation(true)->Release();
    return operation;
}

int LoadSceneOperation::GetTransferInstructionFlags() const
{
    switch (int(m_LoadingMode))
    {
        case kLoadSceneSingle:
        case kLoadSceneAdditive:
        case kLoadMainData:
        case kModeUnnamedPlain:
            return kLoadSceneTransferFlags;
        default:
            return 0;
    }
}

// Fills two lists that belong together: awakePositions holds indices into localIdentifiers, not
// identifiers. For a file with a global manager (1), a game object (2), a texture (3) and a
// transform (4), localIdentifiers becomes {2, 3, 4} and awakePositions {0, 2}, as the texture is
// integrated by time slices.
bool LoadSceneOperation::CollectSceneObjects(dynamic_array<int64_t>& localIdentifiers, dynamic_array<int>& awakePositions)
{
    PersistentManager& persistent = GetPersistentManager();
    std::vector<int64_t> fileIDs;
    std::vector<int> classIDs;
    persistent.Lock();
    persistent.GetAllFileIDsAndClassIDsFromPath(m_ScenePath, fileIDs, classIDs);
    persistent.Unlock();

    const bool additive = IsAdditiveMode(m_LoadingMode);
    bool globalManagers = false;
    for (size_t i = 0; i < fileIDs.size(); ++i)
    {
        const int classID = classIDs[i];
        if (Object::ClassDerivesFrom(classID, GlobalGameManager::GetClassIDStatic()))
        {
            globalManagers = true;
            continue;
        }
        // An additive scene must not replace the level managers of the running one, so they are
        // skipped; lightmap and navigation mesh settings are the two kinds still loaded.
        if (additive && Object::ClassDerivesFrom(classID, LevelGameManager::GetClassIDStatic()) && classID != ClassID(LightmapSettings) &&
            classID != ClassID(NavMeshSettings))
            continue;
        localIdentifiers.push_back(fileIDs[i]);
        // The identifier was just appended, so its position is the new size minus one.
        if (!IsTimeslicableAsset(classID))
            awakePositions.push_back(int(localIdentifiers.size()) - 1);
    }
    return globalManagers;
}

void LoadSceneOperation::Perform()
{
    if (ISubstanceSystem* substances = GetSubstanceSystemPtr())
        substances->IncrementLoadGeneration();
    PersistentManager& persistent = GetPersistentManager();

    if (!m_SharedAssetsPath.empty())
    {
        const int preloadID = persistent.GetInstanceIDFromPathAndFileID(m_SharedAssetsPath, kPreloadDataLocalIdentifier);
        // Object creation is locked only for the pointer lookup. It is released before
        // ReadObjectThreaded, which is needed only when the preload object is not in memory yet.
        LockObjectCreation();
        Object* preload = Object::IDToPointer(preloadID);
        UnlockObjectCreation();
        if (preload == nullptr)
            preload = persistent.ReadObjectThreaded(preloadID);
        if (preload != nullptr && preload->Is<PreloadData>())
        {
            const PreloadData& data = *static_cast<PreloadData*>(preload);
            for (const PPtr<Object>& asset : data.m_Assets)
                m_PreloadInstanceIDs.push_back(asset.GetInstanceID());
            // The bundles the scene names add, in file order, what its assets need from them.
            if (!data.m_Dependencies.empty())
            {
                // CollectPreloadData works on a std::vector that already holds the scene's own
                // assets; the result then replaces the whole member list.
                std::vector<int> preloadIDs(m_PreloadInstanceIDs.begin(), m_PreloadInstanceIDs.end());
                GetAssetBundleManager().CollectPreloadData(data.m_Dependencies, preloadIDs, false);
                m_PreloadInstanceIDs.assign(preloadIDs.begin(), preloadIDs.end());
            }
        }
    }

    const std::string error = persistent.GetLoadErrorMessageFromPath(m_ScenePath);
    if (!error.empty())
        ErrorString(error);
    // Beside the messages above, one line that names each file that cannot be opened and why.
    for (const std::string* path : { &m_ScenePath, &m_SharedAssetsPath })
    {
        if (path->empty())
            continue;
        const std::string failure = persistent.GetLoadFailureDescription(*path);
        if (!failure.empty())
            ErrorString(failure);
    }

    dynamic_array<int64_t> localIdentifiers(kMemTempAlloc);
    dynamic_array<int> awakePositions(kMemTempAlloc);
    if (!m_ScenePath.empty())
    {
        const bool globalManagers = CollectSceneObjects(localIdentifiers, awakePositions);
        // A scene that cannot be opened must not replace the running one.
        if (!persistent.IsStreamLoaded(m_ScenePath))
        {
            // The general message appears only when the manager gave no error text above. The flag
            // is set either way.
            if (error.empty())
                ErrorString("Unknown error occurred while loading '" + m_ScenePath + "'.");
            m_LoadFailed = true;
        }
        // Only "mainData" holds the global managers beside its scene: a scene file that holds
        // them is a main data file in a scene's place, and loading it would start the game over.
        else if (globalManagers && m_LoadingMode != kLoadMainData && m_ScenePath != "mainData")
        {
            ErrorString("The file '" + persistent.RemapToAbsolutePath(m_ScenePath) + "' holds the global game managers of a main data file: it is not a scene.");
            m_LoadFailed = true;
        }
    }

    LoadProgress progress;
    progress.m_Progress = &m_Progress;
    progress.m_MaxProgress = kLoadingThreadProgressCeiling;
    progress.m_TotalItems = float(m_PreloadInstanceIDs.size() + localIdentifiers.size());
    progress.m_ObjectLoadedCallback = &AddToTimeSliceAwakeFromLoadQueueProgressCallback;
    progress.m_UserData = &m_TimeSliceAwakeQueue;

    // Listed assets and the shared assets file are loaded before the scene, whose objects may
    // refer to them.
    persistent.LoadObjectsThreaded(m_PreloadInstanceIDs.data(), int(m_PreloadInstanceIDs.size()), progress);
    if (!m_SharedAssetsPath.empty())
        persistent.LoadFileCompletelyThreaded(m_SharedAssetsPath, nullptr, nullptr, -1, false, progress);
    persistent.ExtractTimeSliceAwakeFromLoadQueue(m_TimeSliceAwakeQueue);

    // One lock covers reading the scene, extracting its objects and unloading the streams, so no
    // other thread can use the manager between these steps.
    persistent.Lock();
    if (!m_LoadFailed && !localIdentifiers.empty())
    {
        // Runs parallel to localIdentifiers: the load fills slot i with the instance ID for
        // identifier i, which is what lets awakePositions index it below.
        dynamic_array<int> instanceIDs(localIdentifiers.size(), kMemTempAlloc);
        // A scene whose identifiers cannot be given instance IDs loads nothing and is refused.
        if (persistent.LoadFileCompletelyThreaded(m_ScenePath, localIdentifiers.data(), instanceIDs.data(), int(localIdentifiers.size()), true, progress) != 0)
            m_LoadFailed = true;
        dynamic_array<int> awake(kMemTempAlloc);
        awake.reserve(awakePositions.size());
        // With instanceIDs {100, 102, 104} and awakePositions {0, 2}, awake becomes {100, 104}.
        for (int position : awakePositions)
            awake.push_back(instanceIDs[size_t(position)]);
        // The extraction also runs when the load above was refused. IntegrateMainThread then skips
        // activation, and CleanupMemory clears the queue.
        persistent.ExtractAwakeFromLoadQueue(awake.data(), int(awake.size()), m_AwakeQueue);
    }
    persistent.ExtractTimeSliceAwakeFromLoadQueue(m_TimeSliceAwakeQueue);
    UnloadStreams();
    persistent.Unlock();
    // Progress stops here, unlike in LoadOperation::Perform, because the scene is not active yet;
    // IntegrateMainThread sets it to 1.
    m_Progress = kLoadingThreadProgressCeiling;
}

void LoadSceneOperation::UnloadStreams(bool)
{
    PersistentManager& persistent = GetPersistentManager();
    const std::string* paths[] = { &m_ScenePath, &m_SharedAssetsPath };
    // A path may be empty when a load has only one of the two files. Files held in memory or
    // cached keep their streams.
    for (const std::string* path : paths)
        if (!path->empty() && !persistent.HasMemoryOrCachedSerializedFile(*path))
            persistent.UnloadStream(*path, false);
}

void LoadSceneOperation::IntegrateMainThread()
{
    // The base class finishes loaded textures first, so they are ready before the scene objects
    // awake.
    LoadOperation::IntegrateMainThread();
    if (!m_LoadFailed)
    {
        switch (int(m_LoadingMode))
        {
            case kLoadSceneSingle:
                PlayerLoadSceneFromThread(m_SceneIndex, m_ScenePath, m_AwakeQueue);
                break;
            case kLoadSceneAdditive:
            case kModeUnnamedAdditive:
                PostLoadSceneAdditive(m_ScenePath, m_AwakeQueue, m_LoadingMode);
                break;
            case kLoadMainData:
                CompletePreloadMainData(m_AwakeQueue);
                break;
            default:
                break;
        }
    }
    // Cleanup comes after activation, which still reads m_AwakeQueue. It runs for a failed load
    // too, and progress reaches 1 so that whoever waits for the operation does not wait forever.
    CleanupMemory();
    m_Progress = 1.0f;
}

// Resets the ring buffer as well, so neither thread may be using the time-sliced queue when this
// is called.
void LoadSceneOperation::CleanupMemory()
{
    dynamic_array<int>(kMemSerialization).swap(m_PreloadInstanceIDs);
    m_AwakeQueue.Clear();
    m_TimeSliceAwakeQueue.Clear();
}
