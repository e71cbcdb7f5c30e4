#include "Runtime/BaseClasses/ManagerContext.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"

namespace
{
    // Zero-filled at static construction: no managers, class IDs 0 until resolved.
    ManagerContext gContext;

    const char* const kSlotClassNames[ManagerContext::kManagerCount] = {
        "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "MonoManager",
        "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings",
        "QualitySettings", "ResourceManager", "NetworkManager", "MasterServerInterface", "NavMeshAreas",
        "Physics2DSettings", "RuntimeInitializeOnLoadManager", "CloudWebServicesManager",
        "SceneSettings", "RenderSettings", "HaloManager", "LightmapSettings", "NavMeshSettings",
    };

    bool IsValidSlot(int slot) { return slot >= 0 && slot < ManagerContext::kManagerCount; }
}

void ManagerContext::InitializeClasses()
{
    for (int slot = 0; slot < kManagerCount; ++slot)
        m_ManagerClassIDs[slot] = -1;
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        const int classID = Object::StringToClassID(kSlotClassNames[slot]);
        // A manager whose module is not part of this player counts as unregistered:
        // its slot stays empty instead of failing to be created.
        m_ManagerClassIDs[slot] = classID != -1 && IsClassCodeBuilt(classID) ? classID : -1;
    }
}

const char* ManagerContext::GetSlotClassName(int slot)
{
    return IsValidSlot(slot) ? kSlotClassNames[slot] : "";
}

void ManagerContextInitializeClasses()
{
    gContext.InitializeClasses();
}

ManagerContext& GetManagerContext()
{
    return gContext;
}

Object* GetManagerFromContext(int slot)
{
    return IsValidSlot(slot) ? gContext.m_Managers[slot] : nullptr;
}

Object* GetManagerPtrFromContext(int slot)
{
    return GetManagerFromContext(slot);
}

Object* GetGameManagerIfExists(int slot)
{
    return GetManagerFromContext(slot);
}

bool IsManagerContextAvailable(int slot)
{
    return GetManagerFromContext(slot) != nullptr;
}

void SetManagerPtrInContext(int slot, Object* manager)
{
    if (IsValidSlot(slot))
        gContext.m_Managers[slot] = manager;
}
