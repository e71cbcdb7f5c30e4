#include "Runtime/CloudWebServices/CloudWebServicesManager.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/CloudWebServices/CloudServiceHandlerBehaviour.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/dynamic_array.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(CloudWebServicesManager, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(CloudWebServicesManager)

namespace
{
    // The hidden game object of a service: kept out of scenes, saves and searches.
    const int kServiceObjectHideFlags = 61;
}

void RegisterClass_CloudWebServicesManager()
{
    RegisterInitializeClassCallback(CloudWebServicesManager::GetClassIDStatic(), &CloudWebServicesManager::RegisterClass, nullptr, nullptr, nullptr);
}

CloudWebServicesManager& GetCloudWebServicesManager()
{
    return *static_cast<CloudWebServicesManager*>(GetManagerFromContext(kCloudWebServicesManagerSlot));
}

CloudWebServicesManager* GetCloudWebServicesManagerPtr()
{
    return static_cast<CloudWebServicesManager*>(GetManagerFromContext(kCloudWebServicesManagerSlot));
}

CloudWebServicesManager::CloudWebServicesManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    GlobalCallbacks::Get().exitPlayMode.Register(&OnExitPlayModeStatic);
    GlobalCallbacks::Get().didReloadMonoDomain.Register(&OnDidReloadMonoDomainStatic);
    gPlayerLoopCallbacks.CloudWebServicesUpdate = &CloudWebServicesUpdate;
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    GlobalCallbacks::Get().exitPlayMode.Unregister(&OnExitPlayModeStatic);
    GlobalCallbacks::Get().didReloadMonoDomain.Unregister(&OnDidReloadMonoDomainStatic);
    if (gPlayerLoopCallbacks.CloudWebServicesUpdate == &CloudWebServicesUpdate)
        gPlayerLoopCallbacks.CloudWebServicesUpdate = nullptr;
}

void CloudWebServicesManager::OnExitPlayModeStatic()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->OnExitPlayMode();
}

void CloudWebServicesManager::OnDidReloadMonoDomainStatic()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->OnDidReloadMonoDomain();
}

void CloudWebServicesManager::CloudWebServicesUpdate()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->PlayerLoopHandler();
}

CloudServiceHandlerBehaviour* CloudWebServicesManager::GetCloudService(int serviceType)
{
    Handlers::iterator found = m_Handlers.find(serviceType);
    if (found != m_Handlers.end())
        return found->second;
    if (serviceType != CloudServiceHandlerBehaviour::kAnalyticsServiceType)
        return nullptr;
    Orlim::GameObject& gameObject = CreateGameObjectWithHideFlags("", true, kServiceObjectHideFlags, "Transform", "CloudServiceHandlerBehaviour", nullptr);
    CloudServiceHandlerBehaviour* handler = gameObject.QueryComponent<CloudServiceHandlerBehaviour>();
    if (handler == nullptr)
        return nullptr;
    m_Handlers[serviceType] = handler;
    handler->SetServiceInfo("Cloud", "Analytics", serviceType);
    return handler;
}

void CloudWebServicesManager::RemoveCloudServiceHandlerBehaviour(CloudServiceHandlerBehaviour* handler)
{
    Handlers::iterator found = m_Handlers.find(handler->GetServiceType());
    if (found != m_Handlers.end() && found->second == handler)
        m_Handlers.erase(found);
}

void CloudWebServicesManager::RegisterPlayerLoopHandler(CloudServiceHandlerBehaviour* handler)
{
    m_PlayerLoopHandlers.push_back(handler);
}

void CloudWebServicesManager::UnregisterPlayerLoopHandler(CloudServiceHandlerBehaviour* handler)
{
    m_PlayerLoopHandlers.remove(handler);
}

void CloudWebServicesManager::PlayerLoopHandler()
{
    // A handler's script callbacks may close services (taking them off the list) or start
    // them: the handlers are taken by ID first and each called only while still listed.
    dynamic_array<int> handlers(kMemTempAlloc);
    for (CloudServiceHandlerBehaviour* handler : m_PlayerLoopHandlers)
        handlers.push_back(handler->GetInstanceID());
    for (int instanceID : handlers)
    {
        CloudServiceHandlerBehaviour* handler = dynamic_cast<CloudServiceHandlerBehaviour*>(Object::IDToPointer(instanceID));
        if (handler == nullptr || std::find(m_PlayerLoopHandlers.begin(), m_PlayerLoopHandlers.end(), handler) == m_PlayerLoopHandlers.end())
            continue;
        if (handler->PlayerLoopHandler())
            m_PlayerLoopHandlers.remove(handler);
    }
}

void CloudWebServicesManager::OnExitPlayMode()
{
    // Closing takes a handler off the per-frame list: walk a copy of the map.
    Handlers handlers = m_Handlers;
    for (Handlers::value_type& entry : handlers)
        entry.second->OnExitPlayMode();
}

void CloudWebServicesManager::OnDidReloadMonoDomain()
{
    Handlers handlers = m_Handlers;
    for (Handlers::value_type& entry : handlers)
        entry.second->OnDidReloadMonoDomain();
}
