// The VR module's start-up and shut-down. The device is made just before the graphics
// device, so that it is there before any script runs, and again whenever a script asks
// for another one; the frame loop reaches it through four hooks.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/VR/VRDeviceNull.h"
#include "Runtime/VR/VRDeviceOculus.h"
#include "Runtime/VR/VRModule.h"

namespace
{
    VRDevice* ActiveDevice()
    {
        // Every device the module makes derives from VRDevice.
        return static_cast<VRDevice*>(GetIVRDevice());
    }

    // Each hook looks the device up on every call instead of holding a pointer, so a device
    // replaced between two calls is picked up without setting the hook again. With no device the
    // call does nothing.
    void VREarlyUpdate() { if (VRDevice* device = ActiveDevice()) device->EarlyPlayerLoopUpdate(); }
    void VRBeginFrame() { if (VRDevice* device = ActiveDevice()) device->BeginFrame(); }
    void VRUpdate() { if (VRDevice* device = ActiveDevice()) device->Update(); }
    void VREndFrame() { if (VRDevice* device = ActiveDevice()) device->EndFrame(); }

    void ClearVRHooks()
    {
        gPlayerLoopCallbacks.VREarlyUpdate = nullptr;
        gPlayerLoopCallbacks.VRBeginFrame = nullptr;
        gPlayerLoopCallbacks.VRUpdate = nullptr;
        gPlayerLoopCallbacks.VREndFrame = nullptr;
    }

    // The hooks are the device's: without one, whatever holds them is left alone.
    void ReleaseVRDevice()
    {
        VRDevice* device = ActiveDevice();
        if (device == nullptr)
            return;
        // Hooks and the global pointer go before the object does, so neither the frame loop nor
        // ActiveDevice can reach a device that is being destroyed.
        ClearVRHooks();
        SetIVRDevice(nullptr);
        ORLIM_DELETE(device, kMemVR);
    }

    void CreateVRDeviceBeforeGraphics()
    {
        const VRDeviceType type = VRDevice::DetermineWhichVRDeviceIsRequested();
        // The old device is deleted before the new one is made, so the two never exist together
        // and the release cannot wipe hooks set for the new one.
        ReleaseVRDevice();
        if (type == kVRDeviceOculus)
        {
            VRDevice* device = CreateOculusVRDevice();
            if (device->Initialize())
            {
                printf_console("[VRDevice] Successfully created device %s.\n", kVRDeviceStrings[kVRDeviceOculus]);
                // Hooks are set only once Initialize has succeeded; a device that fails is deleted
                // below without ever having been passed to SetIVRDevice.
                gPlayerLoopCallbacks.VRBeginFrame = &VRBeginFrame;
                gPlayerLoopCallbacks.VRUpdate = &VRUpdate;
                gPlayerLoopCallbacks.VREndFrame = &VREndFrame;
                gPlayerLoopCallbacks.VREarlyUpdate = &VREarlyUpdate;
                SetIVRDevice(device);
                return;
            }
            printf_console("[VRDevice] Initialization of device %s failed.\n", kVRDeviceStrings[kVRDeviceOculus]);
            ORLIM_DELETE(device, kMemVR);
        }
        // Reached when another type was requested or initialization failed. The null device gets
        // the early update alone; the begin, update and end hooks are not set for it.
        gPlayerLoopCallbacks.VREarlyUpdate = &VREarlyUpdate;
        SetIVRDevice(CreateNullVRDevice());
    }

    void VRInitializeGfxResources() { if (VRDevice* device = ActiveDevice()) device->InitializeGfxResources(); }
    void VRCleanupGfxResources() { if (VRDevice* device = ActiveDevice()) device->CleanupGfxResources(); }

    void VRLoadScene(const std::string&, AwakeFromLoadQueue&, int loadingMode)
    {
        VRDevice* device = ActiveDevice();
        if (device == nullptr)
            return;
        // Modes 2 and 4 enter play mode and 3 leaves it; any other value leaves the device as it
        // is.
        if (loadingMode == 2 || loadingMode == 4)
            device->EnterPlayMode();
        else if (loadingMode == 3)
            device->ExitPlayMode();
    }

    // Takes the first null entry and stops, so callbacks already in the array keep their places.
    void PutInFirstFreeSlot(GfxDevice::GfxDeviceResourcesCallback (&slots)[GfxDevice::kCallbackSlotCount], GfxDevice::GfxDeviceResourcesCallback callback)
    {
        for (GfxDevice::GfxDeviceResourcesCallback& slot : slots)
            if (slot == nullptr)
            {
                slot = callback;
                return;
            }
    }

    // Walks the whole array without stopping at a match, so a callback stored twice is removed
    // twice. The emptied entries can be filled again by PutInFirstFreeSlot.
    void RemoveFromSlots(GfxDevice::GfxDeviceResourcesCallback (&slots)[GfxDevice::kCallbackSlotCount], GfxDevice::GfxDeviceResourcesCallback callback)
    {
        for (GfxDevice::GfxDeviceResourcesCallback& slot : slots)
            if (slot == callback)
                slot = nullptr;
    }
}

void InitializeVRModule()
{
    // The same two resource functions are also registered with the global callbacks below, so
    // set-up and clean-up can reach the device by either route.
    PutInFirstFreeSlot(GfxDevice::CleanupGfxDeviceResourcesCallbacks, &VRCleanupGfxResources);
    PutInFirstFreeSlot(GfxDevice::InitializeGfxDeviceResourcesCallbacks, &VRInitializeGfxResources);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeInitializeEngineGraphics.Register(&CreateVRDeviceBeforeGraphics);
    callbacks.initializedEngineGraphics.Register(&VRInitializeGfxResources);
    callbacks.playerQuit.Register(&VRCleanupGfxResources);
    callbacks.beforeLoadedSceneAwake.Register(&VRLoadScene);
}

void CleanupVRModule()
{
    RemoveFromSlots(GfxDevice::CleanupGfxDeviceResourcesCallbacks, &VRCleanupGfxResources);
    RemoveFromSlots(GfxDevice::InitializeGfxDeviceResourcesCallbacks, &VRInitializeGfxResources);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeInitializeEngineGraphics.Unregister(&CreateVRDeviceBeforeGraphics);
    callbacks.initializedEngineGraphics.Unregister(&VRInitializeGfxResources);
    callbacks.playerQuit.Unregister(&VRCleanupGfxResources);
    callbacks.beforeLoadedSceneAwake.Unregister(&VRLoadScene);
    // The device goes after the callbacks are taken back, so none of them can create another one
    // behind this release.
    ReleaseVRDevice();
    // ReleaseVRDevice returns early when there is no device, so the hooks are cleared here in that
    // case too.
    ClearVRHooks();
}

void CreateVRDevice()
{
    // This path deletes the current device first, so pointers to it are dead after the call and
    // must be fetched again.
    CreateVRDeviceBeforeGraphics();
}

void InitializeModule_VR()
{
    InitializeVRModule();
}

void CleanupModule_VR()
{
    CleanupVRModule();
}
