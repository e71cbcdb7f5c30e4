#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Interfaces/IGISceneManager.h"
#include "Runtime/Interfaces/IGUIManager.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Input/Cursor.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Misc/PlayerShell.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LogAssert.h"

#include <vector>

static bool g_sIsEngineGraphicsInitialized = false;

namespace
{
// Objects that survive a scene switch while it runs.
const int kDontDestroyWhileSwitching = 4;

enum ObjectPass
{
    kNonPersistentSceneObjects,
    kAllNonPersistentGameObjects,
    kAssetsNotSurvivingSwitch,
    kAllAssets,
    kEverything,
};

bool BelongsToPass(const Object& object, ObjectPass pass)
{
    bool survivesSwitch = (object.GetHideFlags() & kDontDestroyWhileSwitching) != 0;
    switch (pass)
    {
        case kNonPersistentSceneObjects:
            return object.Is<Orlim::GameObject>() && !object.IsPersistent() && !survivesSwitch;
        case kAllNonPersistentGameObjects:
            return object.Is<Orlim::GameObject>() && !object.IsPersistent();
        case kAssetsNotSurvivingSwitch:
            return !object.Is<GameManager>() && !survivesSwitch;
        case kAllAssets:
            return !object.Is<GameManager>();
        case kEverything:
            return true;
    }
    return false;
}

// Each pass lists the live objects once and looks each one up again: an object
// destroyed by an earlier step of the same pass is skipped.
void RunCleanupPass(ObjectPass pass)
{
    std::vector<int> instanceIDs;
    Object::FindAllDerivedObjects(0, &instanceIDs);
    for (int instanceID : instanceIDs)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr || !BelongsToPass(*object, pass))
            continue;
        if (pass <= kAllNonPersistentGameObjects)
            DestroyObjectHighLevel(object, false);
        else
            delete_object_internal(object);
    }
}
}

bool IsEngineGraphicsInitialized()
{
    return g_sIsEngineGraphicsInitialized;
}

bool InitializeEngineNoGraphics()
{
    RecordCurrentThreadAsMainThread();
    InitializeBatchDelete();
    RegisterAllClasses();
    Object::InitializeAllClasses();
    InitializeAsyncReadManager();
    Orlim::GameObject::InitializeMessageIdentifiers();
    ManagerContextInitializeClasses();
    ModuleManager::Get().CallEngineInitialize();
    // The settings loaded next already find the screen and the input devices.
    const PlayerShellHooks& shell = GetPlayerShellHooks();
    if (shell.initScreenManager != nullptr)
        shell.initScreenManager();
    if (IGUIManager* gui = GetIGUIManager())
        gui->InitGUIManager();
    if (shell.inputInit != nullptr)
        shell.inputInit();
    Object::CallInitializeClass();
    GetPlayerGraphics().InitializeNoGraphics();
    return true;
}

bool InitializeEngineGraphics(bool batchMode)
{
    if (g_sIsEngineGraphicsInitialized)
        return true;
    printf_console("Initialize engine version: %s (%s)\n", kEngineVersion, kEngineRevision);
    SetIsBatchmode(batchMode);
    IPlayerGraphics& graphics = GetPlayerGraphics();
    if (!graphics.InitializeDevice())
        return false;
    CreateJobSystem();
    graphics.InitializeShaderState();
    Object::CallPostInitializeClass();
    Orlim::GameObject::InitializeMessageHandlers();
    InitializeAllResources();
    graphics.LoadDefaultShaders();
    g_sIsEngineGraphicsInitialized = true;
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    return true;
}

bool CleanupEngineGraphics()
{
    if (g_sIsEngineGraphicsInitialized)
    {
        GetBuiltinResourceManager().DestroyAllResources();
        GetPlayerGraphics().CleanupDevice();
        g_sIsEngineGraphicsInitialized = false;
    }
    return true;
}

void CleanupAllObjects()
{
    if (IGISceneManager* gi = GetIGISceneManager())
        gi->Clear();
    GetPlayerGraphics().ReleasePooledBuffers();
    RunCleanupPass(kNonPersistentSceneObjects);
    RunCleanupPass(kAllNonPersistentGameObjects);

    // The files must not hand out the managers' identifiers once they are gone. This is
    // done before the object-creation lock is taken: the persistent manager's own lock
    // comes first wherever both are held.
    if (PersistentManager* persistent = GetPersistentManagerPtr())
        for (int slot = kManagerContextSlotCount - 1; slot >= 1; --slot)
            if (Object* manager = GetManagerFromContext(slot))
                persistent->MakeObjectUnpersistent(manager->GetInstanceID(), kDontDestroyFromFile);

    LockObjectCreation();
    // The text cache destroys the meshes it made: it goes before the passes below delete
    // every object, or its later flush would destroy them a second time.
    if (TextRendering::ITextRendering* text = TextRendering::GetITextRendering())
        text->TMGenFlush();
    RunCleanupPass(kAssetsNotSurvivingSwitch);
    RunCleanupPass(kAllAssets);
    // Managers from the last slot down; player settings (slot 0) go with the rest,
    // so every other manager may still read them while it goes.
    for (int slot = kManagerContextSlotCount - 1; slot >= 1; --slot)
    {
        if (Object* manager = GetManagerFromContext(slot))
        {
            delete_object_internal(manager);
            SetManagerPtrInContext(slot, nullptr);
        }
    }
    RunCleanupPass(kEverything);
    // Slot 0's manager went with the rest: leave no dangling pointer behind.
    SetManagerPtrInContext(0, nullptr);
    UnlockObjectCreation();
}

void CleanupEngine()
{
    FinishAllCaptureScreenshot();
    GetPlayerGraphics().FinishRendering();
    CleanupAllObjects();
    // The batch deleter's worker may still be freeing those objects, whose destructors
    // reach the managers cleaned up below (a camera's image filters the render buffers).
    FlushBatchDelete();
    // After the objects: destroyed script components leave the GUI's list first.
    if (IGUIManager* gui = GetIGUIManager())
        gui->CleanupGUIManager();
    GetPlayerGraphics().CleanupNoGraphics();
    Object::CleanupAllClasses();
    ModuleManager::Get().CallEngineCleanup();
    CleanupEngineGraphics();
    CleanupBatchDelete();
    DestroyJobSystem();
    Cursors::CleanupCursors();
    if (GetPlayerShellHooks().releaseScreenManager != nullptr)
        GetPlayerShellHooks().releaseScreenManager();
    ReleaseLogHandlers();
    // The asynchronous reader outlives the engine: the persistent manager's clean-up
    // still closes its files through it, and then stops it.
}
