#pragma once

// The component that puts a game object into the legacy multiplayer game: its
// view ID, the group the manager can switch per player, the one component whose
// state it sends at the manager's send rate (full state to a player first, then
// deltas or full updates by mode), and which players are in its scope.

#include <cstdint>
#include <vector>
#include "External/RakNet/RakNetTypes.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

namespace RakNet { class BitStream; struct RPCParameters; }
class NetworkManager;
struct NetworkMessageInfo;

class NetworkView : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(NetworkView, Behaviour, 148)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum { kStateSyncOff = 0, kReliableDeltaCompressed = 1, kUnreliable = 2 };

    NetworkView(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass();
    // Every script RPC name the scripting runtime reported, registered with the manager's peer.
    static void RegisterKnownRPCs(NetworkManager& manager);
    ~NetworkView() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewID(const NetworkViewID& viewID);
    void SetObserved(Orlim::Component* component) { m_Observed = component; }
    Orlim::Component* GetObserved() const { return m_Observed; }
    int GetGroup() const { return int(m_Group); }
    void SetGroup(unsigned group);
    int GetStateSynchronization() const { return m_StateSynchronization; }
    void SetStateSynchronization(int mode) { m_StateSynchronization = mode; }
    const RakNet::SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }

    bool SetPlayerScope(int player, bool relevant);
    void SetScope(unsigned initIndex, bool inScope);
    bool CheckScope(unsigned initIndex);
    void SetInitState(unsigned initIndex, bool sent);
    bool GetInitStateStatus(unsigned initIndex) const;
    void ClearInitStateAndOwner();

    // A script's RPC to everyone the mode names (run here at once in mode "all"), or to one player.
    void RPCCall(const char* name, int mode, MonoArray* arguments);
    void RPCCallSpecificTarget(const char* name, int player, MonoArray* arguments);

    void Send(const RakNet::SystemAddress& target, bool broadcast);
    void SendToAllButOwner() { Send(m_OwnerAddress, true); }
    // The stream stands after the view ID; nothing is applied from a short payload.
    void Unpack(RakNet::BitStream& stream, NetworkMessageInfo& info, int messageID);

private:
    static void RegisterRPC(const char* name);
    // False, with the reason logged, while not connected or while the view's group may not send.
    bool MaySendRPC(NetworkManager& manager, const char* name) const;
    static void NetworkViewRPCCallScript(RakNet::RPCParameters* parameters);

    bool Pack(RakNet::BitStream& stream, dynamic_array<uint8_t>* newState, const uint8_t* lastState, int lastStateSize, int messageID);

    NetworkViewID m_ViewID;
    PPtr<Orlim::Component> m_Observed;
    int m_StateSynchronization;
    uint32_t m_Group;
    RakNet::SystemAddress m_OwnerAddress;
    dynamic_array<uint8_t> m_LastPackState;
    dynamic_array<uint8_t> m_LastUnpackState;
    std::vector<bool> m_InitState;
    std::vector<bool> m_Scope;
    bool m_HasReceivedInitialState;
};
