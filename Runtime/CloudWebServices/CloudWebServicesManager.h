#pragma once

// The cloud services' global manager (context slot 18): one handler per service type,
// created on first request, and the list of handlers it steps once a frame from the
// player-loop hook. It persists nothing of its own.

#include <list>
#include <map>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Serialize/SerializeUtility.h"

class CloudServiceHandlerBehaviour;

class CloudWebServicesManager : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(CloudWebServicesManager, GlobalGameManager, 301)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    CloudWebServicesManager(MemLabelId label, ObjectCreationMode mode);
    ~CloudWebServicesManager() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
    void Update() override {}

    // Type 1, the analytics service, is made on first request; other types give null.
    CloudServiceHandlerBehaviour* GetCloudService(int serviceType);
    void RemoveCloudServiceHandlerBehaviour(CloudServiceHandlerBehaviour* handler);
    void RegisterPlayerLoopHandler(CloudServiceHandlerBehaviour* handler);
    void UnregisterPlayerLoopHandler(CloudServiceHandlerBehaviour* handler);
    void PlayerLoopHandler();
    void OnExitPlayMode();
    void OnDidReloadMonoDomain();
    size_t GetPlayerLoopHandlerCount() const { return m_PlayerLoopHandlers.size(); }

private:
    static void OnExitPlayModeStatic();
    static void OnDidReloadMonoDomainStatic();
    static void CloudWebServicesUpdate();

    typedef std::map<int, CloudServiceHandlerBehaviour*, std::less<int>, LabelledAllocator<std::pair<const int, CloudServiceHandlerBehaviour*>, kMemCloudServiceId> > Handlers;
    typedef std::list<CloudServiceHandlerBehaviour*, LabelledAllocator<CloudServiceHandlerBehaviour*, kMemCloudServiceId> > HandlerList;
    Handlers m_Handlers;
    HandlerList m_PlayerLoopHandlers;
};

CloudWebServicesManager& GetCloudWebServicesManager();
CloudWebServicesManager* GetCloudWebServicesManagerPtr();
