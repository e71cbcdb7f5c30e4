// The second-screen module: a bridge exists only when the player was started with
// "nscreenid", and only then is its per-frame hook set.
#include <string>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/NScreen/NScreenBridge.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    enum { kBridgeHideFlags = 61 };
    NScreenBridge* s_Bridge = nullptr;

    void UpdateBridge()
    {
        if (s_Bridge != nullptr)
            s_Bridge->Update();
    }

    void ShutdownBridge()
    {
        // The bridge object outlives the quit callback; only its block is given up, and later
        // Updates return early.
        if (s_Bridge != nullptr)
            s_Bridge->Shutdown();
    }
}

NScreenBridge* GetNScreenBridge()
{
    return s_Bridge;
}

void InitializeModule_NScreen()
{
    if (!HasARGV("nscreenid"))
        return;
    const int id = StringToInt(GetFirstValueForARGV("nscreenid").c_str());
    s_Bridge = static_cast<NScreenBridge*>(Object::Produce(NScreenBridge::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    s_Bridge->Reset();
    s_Bridge->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    s_Bridge->SetHideFlags(kBridgeHideFlags);
    s_Bridge->InitClient(id);
    // Set only after InitClient, so the hook finds a bridge that is fully awake. It is set even
    // when attaching failed; Update then returns at once.
    gPlayerLoopCallbacks.NScreenUpdate = &UpdateBridge;
    GlobalCallbacks::Get().playerQuit.Register(&ShutdownBridge);
}

void CleanupModule_NScreen()
{
    if (s_Bridge == nullptr)
        return;
    // Both callbacks are removed before the bridge goes, so neither can reach it during its
    // destruction.
    GlobalCallbacks::Get().playerQuit.Unregister(&ShutdownBridge);
    gPlayerLoopCallbacks.NScreenUpdate = nullptr;
    s_Bridge->Shutdown();
    NScreenBridge* bridge = s_Bridge;
    // Cleared before the destruction, so GetNScreenBridge returns null from here on.
    s_Bridge = nullptr;
    DestroySingleObject(bridge);
}
