#pragma once

// The table through which the engine finds its managers: 24 numbered slots,
// each bound to one manager class and holding at most one manager. Slots 0 to 18
// are global, 19 to 23 belong to the loaded scene. Main thread only.

class Object;

enum ManagerContextSlot
{
    kPlayerSettingsSlot = 0,
    kInputManagerSlot = 1,
    kTagManagerSlot = 2,
    kAudioManagerSlot = 3,
    kScriptMapperSlot = 4,
    kScriptingManagerSlot = 5,
    kGraphicsSettingsSlot = 6,
    kTimeManagerSlot = 7,
    kDelayedCallManagerSlot = 8,
    kPhysicsManagerSlot = 9,
    kBuildSettingsSlot = 10,
    kQualitySettingsSlot = 11,
    kResourceManagerSlot = 12,
    kNetworkManagerSlot = 13,
    kMasterServerInterfaceSlot = 14,
    kNavMeshAreasSlot = 15,
    kPhysics2DSettingsSlot = 16,
    kRuntimeInitializeOnLoadManagerSlot = 17,
    kCloudWebServicesManagerSlot = 18,
    kGlobalManagerCount = 19,
    kSceneSettingsSlot = 19,
    kRenderSettingsSlot = 20,
    kHaloManagerSlot = 21,
    kLightmapSettingsSlot = 22,
    kNavMeshSettingsSlot = 23,
    kManagerContextSlotCount = 24,
};

struct ManagerContext
{
    enum { kManagerCount = kManagerContextSlotCount };

    Object* m_Managers[kManagerCount];
    // -1 when the slot's class is not registered in this player.
    int m_ManagerClassIDs[kManagerCount];

    // Resolves every slot's class by name; run once all classes are registered.
    void InitializeClasses();

    static const char* GetSlotClassName(int slot);
};

void ManagerContextInitializeClasses();
ManagerContext& GetManagerContext();

// Null when the slot is empty; the three are the same lookup.
Object* GetManagerFromContext(int slot);
Object* GetManagerPtrFromContext(int slot);
Object* GetGameManagerIfExists(int slot);
bool IsManagerContextAvailable(int slot);
// The caller owns the manager; clearing the slot (null) does not destroy it.
void SetManagerPtrInContext(int slot, Object* manager);
