// Registration of the AI module with the engine core.
#include "Runtime/AI/AIModule.h"
#include "Runtime/AI/Internal/NavMeshSettings.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"

namespace
{
    // The scene-load operation's two additive modes.
    bool IsAdditiveLoad(int mode) { return mode == 1 || mode == 5; }

    // Returns the first navigation settings object among the scene's queued managers, or null when
    // the scene brought none. Later matches are not looked at.
    NavMeshSettings* FindSettingsInQueue(AwakeFromLoadQueue& queue)
    {
        const int group = AwakeFromLoadQueue::kManagersQueue;
        for (size_t i = 0; i < queue.GetItemCount(group); ++i)
        {
            const int instanceID = queue.GetItem(group, i).instanceID;
            if (instanceID == 0)
                continue;
            // Loaded from its file when the map holds no live object.
            Object* object = PPtr<Object>(instanceID);
            // The queue mixes manager types, so the class test has to precede the static_cast.
            if (object != nullptr && object->IsDerivedFrom(NavMeshSettings::GetClassIDStatic()))
                return static_cast<NavMeshSettings*>(object);
        }
        return nullptr;
    }
}

void PostLoadSceneAdditiveStatic(const std::string& scenePath, AwakeFromLoadQueue& queue, int loadingMode)
{
    if (!IsAdditiveLoad(loadingMode))
        return;
    NavMeshSettings* added = FindSettingsInQueue(queue);
    NavMeshSettings* global = GetNavMeshSettingsPtr();
    // Without the last test, settings that are themselves the global object would take over their
    // own data and then be destroyed below.
    if (added == nullptr || global == nullptr || added == global)
        return;
    // The data must change hands before the next line destroys its former holder.
    global->AcquireNavMeshData(scenePath, *added);
    DestroyObjectHighLevel(added, false);
}

void RegisterModuleClasses_AI(ClassRegistrationContext&)
{
    RegisterClass_NavMeshAreas();
    RegisterClass_NavMeshData();
    RegisterClass_NavMeshObsolete();
    RegisterClass_NavMeshAgent();
    RegisterClass_NavMeshSettings();
    RegisterClass_OffMeshLink();
    RegisterClass_NavMeshObstacle();
}

void InitializeModule_AI()
{
    // From here on the callback runs for each loaded scene before its objects wake; loads in other
    // modes are turned away by the function itself.
    GlobalCallbacks::Get().beforeLoadedSceneAwake.Register(&PostLoadSceneAdditiveStatic);
}

void CleanupModule_AI()
{
}
