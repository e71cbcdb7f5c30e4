/*
 * Keeps one observed component in step between peers and carries script calls between the copies
 * of a game object. Send packs the component separately for players who already have an initial
 * state and for those who do not; Unpack applies the payload at the other end. With delta
 * compression both sides keep the last state and must advance it together. The RPC methods write a
 * header and arguments for the manager to deliver, and NetworkViewRPCCallScript relays or invokes
 * what arrives. Scripts run during packing, reading and calls and may destroy the view, so it is
 * looked up again by instance ID afterwards.
 */
#include "Runtime/Network/NetworkView.h"
#include "External/RakNet/BitStream.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IAnimationStateNetworkProvider.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Network/PackMonoRPC.h"
#include <set>
#include <string>
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkLog.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkManagerProtocol.h"
#include "Runtime/Network/NetworkMessageInfo.h"
#include "Runtime/Network/ObservedStatePayloads.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace RakNet;

ORLIM_IMPLEMENT_OBJECT_CLASS(NetworkView, false)

namespace
{
    enum ObservedKind { kObservedRigidbody, kObservedTransform, kObservedAnimation, kObservedScript, kObservedUnsupported };

    // In this order, so a class derived from one of them counts as that one.
    ObservedKind ObservedKindOf(Orlim::Component& observed)
    {
        if (observed.IsDerivedFrom(ClassID(Rigidbody)))
            return kObservedRigidbody;
        if (observed.Is<Transform>())
            return kObservedTransform;
        if (observed.IsDerivedFrom(ClassID(Animation)))
            return kObservedAnimation;
        if (observed.IsDerivedFrom(ClassID(VezeVezozazuv)))
            return kObservedScript;
        return kObservedUnsupported;
    }

    // Packs or unpacks the observed component's payload; false for a class that has none.
    bool SerializeObservedState(Orlim::Component& observed, BitstreamPacker& packer, const NetworkMessageInfo& info, bool& changed)
    {
        switch (ObservedKindOf(observed))
        {
            case kObservedRigidbody:
            {
                Rigidbody* body = ComponentAsRigidbody(observed);
                // True tells the caller that the class is supported, not that anything was
                // written. A component that cannot be had as a body therefore counts as unchanged,
                // not as an error.
                changed = body != nullptr && SerializeRigidbody(*body, packer);
                return true;
            }
            case kObservedTransform:
                // Reading leaves changed at false, which does no harm because Unpack does not look
                // at it.
                if (packer.IsReading())
                    UnpackTransform(*static_cast<Transform*>(&observed), packer);
                else
                    changed = PackTransform(*static_cast<Transform*>(&observed), packer);
                return true;
            case kObservedAnimation:
            {
                IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
                // Without an animation provider the component is still a supported class, just one
                // with nothing to send.
                Animation* animation = provider != nullptr ? provider->ComponentAsAnimation(observed) : nullptr;
                changed = animation != nullptr && SerializeAnimation(*animation, packer);
                return true;
            }
            case kObservedScript:
                changed = SerializeMono(*static_cast<VezeVezozazuv*>(&observed), packer, info);
                return true;
            default:
                return false;
        }
    }

    // Each player is looked up again by address right before sending. A failed send is logged and
    // the loop goes on, so one bad connection does not keep the state from the others. relayedLine
    // is a format that takes the address as its one string.
    void SendToPlayers(NetworkManager& manager, const BitStream& stream, const std::vector<SystemAddress>& players, PacketReliability reliability,
                       const char* relayedLine, const char* relayedError, const char* error)
    {
        for (const SystemAddress& address : players)
        {
            // A player the packing script disconnected gets nothing.
            const NetworkManager::PlayerTable* player = manager.GetPlayerEntry(address);
            if (player == nullptr)
                continue;
            if (player->relayed && manager.GetDebugLevel() >= 2)
                LogString(Format(relayedLine, NetworkAddressText(address).c_str()));
            if (!manager.SendToPlayer(stream, *player, HIGH_PRIORITY, reliability))
                ErrorString(player->relayed ? relayedError : error);
        }
    }
}

// A zero owner address stands for no owner throughout this class.
NetworkView::NetworkView(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_StateSynchronization(kReliableDeltaCompressed), m_Group(0), m_OwnerAddress(uint32_t(0), uint16_t(0)),
      m_LastPackState(kMemNetwork), m_LastUnpackState(kMemNetwork), m_HasReceivedInitialState(false)
{
}

NetworkView::~NetworkView() {}

// Only the mode, the observed component and the view ID are serialised here. Group, owner, scope
// and the pack records belong to the running session and start from the constructor's values.
template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID, "m_ViewID");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(NetworkView)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(NetworkView)

void NetworkView::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // This enters the view in the list of all views only; AddToManager puts it in the lists that
    // lookups by ID go through.
    manager->AddAllNetworkView(*this);
    // Loads from a file carry the flag along with others (a threaded load sets two).
    if ((int(mode) & 1) != 0 && m_ViewID.IsSceneID())
        m_ViewID.ReplaceLevelPrefix(uint32_t(manager->GetLevelPrefix()));
}

void NetworkView::MainThreadCleanup()
{
    // The manager keeps plain pointers to its views, so this one has to leave every list before
    // the object goes away.
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RemoveNetworkView(*this);
    Behaviour::MainThreadCleanup();
}

void NetworkView::Reset()
{
    Behaviour::Reset();
    // Fills in a default only: a component that was already chosen is kept, and a view without a
    // game object has nothing to query.
    if (m_Observed.IsNull() && GetGameObjectPtr() != nullptr)
        m_Observed = QueryComponent<Transform>();
}

// A view with synchronisation off is listed as well, among the unsynchronised ones, because
// incoming RPCs find their view through these lists.
void NetworkView::AddToManager()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->AddListedNetworkView(*this, m_StateSynchronization != kStateSyncOff);
}

void NetworkView::RemoveFromManager()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RemoveListedNetworkView(*this);
}

// The owner follows from the ID. The peer that allocated it stores its own internal address, the
// server looks up the player the ID was given to, and any other client stores zero. The manager's
// check of incoming state updates relies on these values.
void NetworkView::SetViewID(const NetworkViewID& viewID)
{
    NetworkManager& manager = GetNetworkManager();
    if (manager.GetDebugLevel() >= 2)
        LogString(Format("Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(), viewID.ToString().c_str()));
    if (manager.WasViewIdAllocatedByMe(viewID))
        m_OwnerAddress = manager.GetPeer()->GetInternalID();
    else if (manager.IsServer())
    {
        const SystemAddress owner = manager.GetSystemAddressFromIndex(manager.GetNetworkViewIDOwner(viewID));
        // A player that is not found comes back as the unassigned address; it is turned into zero
        // so that no owner has a single form.
        m_OwnerAddress = owner == UNASSIGNED_SYSTEM_ADDRESS ? SystemAddress(uint32_t(0), uint16_t(0)) : owner;
    }
    else
        m_OwnerAddress = SystemAddress(uint32_t(0), uint16_t(0));
    // Slots added here start in scope and existing ones keep their value: growing from 2 to 5 sets
    // slots 2, 3 and 4 to true.
    m_Scope.resize(manager.GetInitIndexCount(), true);
    m_ViewID = viewID;
}

void NetworkView::SetGroup(unsigned group)
{
    // The parameter is unsigned, so a negative number from a caller wraps to a huge one and is
    // refused here too.
    if (group > 31)
    {
        ErrorString("Groups must be between 0 and 31.");
        return;
    }
    m_Group = group;
}

// Scope is stored by init index, not by player index, so the player has to be translated first. An
// entry whose init index is -1 has no slot, and the cast below would turn it into a huge index.
bool NetworkView::SetPlayerScope(int player, bool relevant)
{
    const NetworkManager::PlayerTable* entry = GetNetworkManager().GetPlayerEntry(player);
    if (entry == nullptr || entry->initIndex == -1)
    {
        ErrorString(Format("Player index %d not found when setting scope in network view %s", player, m_ViewID.ToString().c_str()));
        return false;
    }
    SetScope(unsigned(entry->initIndex), relevant);
    return true;
}

void NetworkView::SetScope(unsigned initIndex, bool inScope)
{
    // Noted before the array grows, because afterwards the log could no longer tell a new slot
    // from an old one.
    const bool inside = initIndex < m_Scope.size();
    if (!inside)
        m_Scope.resize(initIndex + 1, false);
    m_Scope[initIndex] = inScope;
    if (GetNetworkManager().GetDebugLevel() >= 1)
        LogString(Format(inside ? "Scope index %d is now %s scope for %s" : "New scope index %d is now %s scope for %s", int(initIndex),
                         inScope ? "in" : "out of", m_ViewID.ToString().c_str()));
}

// A player this view has no slot for yet is taken to be in scope, and the slot is created so that
// the read below stays within the array.
bool NetworkView::CheckScope(unsigned initIndex)
{
    if (initIndex >= m_Scope.size())
        SetScope(initIndex, true);
    return m_Scope[initIndex];
}

// Clearing the flag of an index past the end needs no storage, since GetInitStateStatus reads a
// missing slot as not sent.
void NetworkView::SetInitState(unsigned initIndex, bool sent)
{
    if (initIndex < m_InitState.size())
    {
        m_InitState[initIndex] = sent;
        if (GetNetworkManager().GetDebugLevel() >= 1)
            LogString(Format("Initial state being sent to index %d", int(initIndex)));
    }
    else if (sent)
    {
        m_InitState.resize(initIndex + 1, false);
        m_InitState[initIndex] = true;
    }
}

bool NetworkView::GetInitStateStatus(unsigned initIndex) const
{
    return initIndex < m_InitState.size() && m_InitState[initIndex];
}

// With the flags gone, the next Send treats every player as new and gives them a full initial
// state again.
void NetworkView::ClearInitStateAndOwner()
{
    m_InitState.clear();
    m_OwnerAddress = SystemAddress(uint32_t(0), uint16_t(0));
}

// Writes the header and then the payload, and returns whether the payload holds a change worth
// sending. With lastState null there is nothing to compare against, which is how Send asks for a
// full state.
bool NetworkView::Pack(BitStream& stream, dynamic_array<uint8_t>* newState, const uint8_t* lastState, int lastStateSize, int messageID)
{
    Orlim::Component* observed = m_Observed;
    NetworkManager& manager = GetNetworkManager();
    stream.Reset();
    // The proxy forwards a client's state to the server by this byte.
    if (manager.IsClient() && manager.GetUseProxy())
        stream.Write(uint8_t(NetworkProtocol::kProxyToServerMessage));
    // The order of stamp, message ID and view ID must match what MsgStateUpdate reads. The stamp
    // is in milliseconds; the receiver divides it by 1000.
    stream.Write(uint8_t(ID_TIMESTAMP));
    stream.Write(uint64_t(manager.GetTimestamp()));
    stream.Write(uint8_t(messageID));
    m_ViewID.Write(stream);
    if (observed == nullptr)
        return false;
    BitstreamPacker packer(stream, newState, lastState, lastStateSize, false);
    bool changed = false;
    // Nothing has been received while packing, so time and sender are both -1.
    const NetworkMessageInfo info = {-1.0, -1, m_ViewID};
    if (SerializeObservedState(*observed, packer, info, changed))
        return changed;
    ErrorString(Format("Network View synchronization of  %s is not supported. Pack the state manually from a script.", observed->GetClassName()));
    return false;
}

// With broadcast on, target is the one player left out; with it off, target is the only one
// served. Players are sorted into two groups, because those without an initial state cannot use an
// update.
void NetworkView::Send(const SystemAddress& target, bool broadcast)
{
    NetworkManager& manager = GetNetworkManager();
    // Packing runs the observed script, which may end the session or destroy this view:
    // the players are kept by address and found again, this view by ID.
    std::vector<SystemAddress> updates, initials;
    for (const NetworkManager::PlayerTable& player : manager.GetPlayerAddresses())
    {
        const bool addressed = broadcast ? player.playerAddress != target : player.playerAddress == target;
        // A client skips the address and group tests, so what it sends is limited only by the init
        // index and scope below.
        if (!manager.IsClient() && !(addressed && manager.MaySendToPlayer(player.playerAddress, int(m_Group))))
            continue;
        // The sign is tested before the cast, since -1 would become a huge index and make
        // CheckScope grow the array to match.
        if (player.initIndex < 0 || !CheckScope(unsigned(player.initIndex)))
            continue;
        if (GetInitStateStatus(unsigned(player.initIndex)))
            updates.push_back(player.playerAddress);
        else
        {
            initials.push_back(player.playerAddress);
            // From now on this player counts as having the initial state, and the next Send puts
            // it among the updates.
            SetInitState(unsigned(player.initIndex), true);
        }
    }

    const int viewID = GetInstanceID();
    BitStream stream;
    if (!updates.empty())
    {
        dynamic_array<uint8_t> newState(kMemNetwork);
        const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
        // 127 marks an update and 128 an initial state; Unpack goes by these numbers.
        const bool changed = delta ? Pack(stream, &newState, m_LastPackState.data(), int(m_LastPackState.size()), 127)
                                   : Pack(stream, nullptr, nullptr, 0, 127);
        if (Object::IDToPointer(viewID) == nullptr)
            return;
        // An unchanged state is not sent, and the record then stays as it was.
        if (changed)
        {
            // A delta builds on the state before it, so every one must arrive, and in order.
            // Without delta each payload stands on its own, so a lost one is made up for by the
            // next.
            SendToPlayers(manager, stream, updates, delta ? RELIABLE_ORDERED : UNRELIABLE_SEQUENCED,
                          "Sending state update relay message through proxy, destination is %s", "Failed to send relayed state update",
                          "Failed to send state update");
            if (manager.GetDebugLevel() >= 2)
                LogString(Format("Sending generic state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off", m_ViewID.ToString().c_str()));
            // Advanced only once the state has gone out, so that the next delta starts from what
            // the players were sent.
            m_LastPackState.swap(newState);
        }
    }
    if (!initials.empty())
    {
        dynamic_array<uint8_t> newState(kMemNetwork);
        // Packed against nothing, because these players have no earlier state. The result is
        // ignored on purpose: a new player needs the state even if nothing has changed.
        Pack(stream, m_StateSynchronization == kReliableDeltaCompressed ? &newState : nullptr, nullptr, 0, 128);
        if (Object::IDToPointer(viewID) == nullptr)
            return;
        SendToPlayers(manager, stream, initials, RELIABLE_ORDERED, "Sending initial state relay message through proxy, destination is %s",
                      "Failed to send relayed initial update", "Failed to send initial update");
        if (manager.GetDebugLevel() >= 2)
            LogString(Format("Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off", m_ViewID.ToString().c_str()));
        // The full state becomes the base for later deltas. Without delta compression newState is
        // empty, so the record is emptied.
        m_LastPackState.swap(newState);
    }
}


// Applies one payload to the observed component. The record of the last state is replaced only
// after a complete read, because the sender's next delta is measured from it.
void NetworkView::Unpack(BitStream& stream, NetworkMessageInfo& info, int messageID)
{
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    // An initial state was packed against nothing, so the old record has to go before it is read.
    if (messageID == 128)
    {
        m_HasReceivedInitialState = true;
        m_LastUnpackState.clear();
    }
    else if (delta && !m_HasReceivedInitialState)
    {
        // A delta cannot be read without the state it is based on. Other modes send whole payloads
        // and may begin with an update.
        ErrorString(Format("Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n", m_ViewID.ToString().c_str()));
        return;
    }
    Orlim::Component* observed = m_Observed;
    if (observed == nullptr)
    {
        DebugStringToFile("Receiving state for an object whose network view exists but the observed object no longer exists", 0, LogSourceFile(__FILE__), __LINE__,
                          kLogMessage, GetInstanceID());
        return;
    }
    // Checked before the packer is built, so an unsupported class is reported without reading the
    // payload.
    if (ObservedKindOf(*observed) == kObservedUnsupported)
    {
        DebugStringToFile("Network View synchronization error. Received packet but the observed class is not supported as a synchronization type", 0, LogSourceFile(__FILE__), __LINE__, kLogError, GetInstanceID());
        return;
    }
    dynamic_array<uint8_t> newState(kMemNetwork);
    // Starts at the size of the old record, filled with zeros. The packer works on this copy, so a
    // read that fails midway leaves m_LastUnpackState intact.
    newState.resize_initialized(m_LastUnpackState.size(), uint8_t(0));
    BitstreamPacker packer(stream, delta ? &newState : nullptr, delta ? m_LastUnpackState.data() : nullptr,
                           delta ? int(m_LastUnpackState.size()) : 0, true);
    bool changed = false;
    const int viewID = GetInstanceID();
    SerializeObservedState(*observed, packer, info, changed);
    // A script reading the state may have destroyed this view; a short payload applied
    // nothing: either way the record stays as it was.
    if (Object::IDToPointer(viewID) == nullptr || !packer.HasReadSucceeded())
        return;
    if (GetNetworkManager().GetDebugLevel() >= 2)
        LogString(Format("Received state update for view ID %s\n", m_ViewID.ToString().c_str()));
    if (delta)
        m_LastUnpackState.swap(newState);
    else
        m_LastUnpackState.clear();
}

void RegisterClass_NetworkView()
{
    RegisterInitializeClassCallback(NetworkView::GetClassIDStatic(), &NetworkView::RegisterClass, &NetworkView::InitializeClass, nullptr, nullptr);
}

// Script RPCs.

namespace
{
    // Script caches may be built before the manager exists: the names wait here for it.
    std::set<std::string>& ScriptRPCNames()
    {
        // Built on the first call, so it is ready however early a script cache asks for it.
        static std::set<std::string> names;
        return names;
    }
}

void NetworkView::InitializeClass()
{
    Object::MarkDeprecated(GetClassIDStatic());
    RegisterMonoRPC(&RegisterRPC);
}

// Called with the name of each script RPC. The set keeps a name that several scripts share from
// being registered twice; if there is no manager yet, the name waits for RegisterKnownRPCs.
void NetworkView::RegisterRPC(const char* name)
{
    if (!ScriptRPCNames().insert(name).second)
        return;
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RegisterRPC(name, &NetworkViewRPCCallScript);
}

void NetworkView::RegisterKnownRPCs(NetworkManager& manager)
{
    // All names share one handler, which learns from the message which function was called.
    for (const std::string& name : ScriptRPCNames())
        manager.RegisterRPC(name.c_str(), &NetworkViewRPCCallScript);
}

// Being disconnected is reported as an error, while a disabled group is a normal state and shows
// up only in the debug log.
bool NetworkView::MaySendRPC(NetworkManager& manager, const char* name) const
{
    if (manager.GetPeerType() == NetworkManager::kDisconnected)
    {
        ErrorString("Can't send RPC function since no connection was started.");
        return false;
    }
    if (!manager.MaySend(int(m_Group)))
    {
        if (manager.GetDebugLevel() >= 1)
            LogString(Format("RPC %s is ignored since the group of its network view is disabled.", name));
        return false;
    }
    return true;
}

// Packs the call once and uses the same stream for the local call and for the network. If the
// arguments cannot be packed, nothing is called or sent.
void NetworkView::RPCCall(const char* name, int mode, MonoArray* arguments)
{
    NetworkManager& manager = GetNetworkManager();
    if (!MaySendRPC(manager, name))
        return;
    Orlim::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    BitStream stream;
    WriteRPCHeader(stream, m_ViewID, mode);
    // The local call below has to start reading behind the header, so the position is noted here.
    const BitSize_t argumentsStart = stream.GetNumberOfBitsUsed();
    if (!PackRPCParameters(*gameObject, name, stream, arguments, this))
        return;
    const int viewID = GetInstanceID();
    // The low two bits choose the receivers and the higher ones are separate: mode 5 and mode 1
    // both give 1. The whole mode is passed on to PerformRPC.
    if ((mode & 3) == kRPCModeAll)
    {
        stream.SetReadOffset(argumentsStart);
        UnpackAndInvokeRPCMethod(*gameObject, name, stream, manager.GetPlayerID(), m_ViewID, manager.GetTimestamp(), this);
        // The call may have destroyed this view.
        if (Object::IDToPointer(viewID) == nullptr)
            return;
    }
    manager.PerformRPC(name, mode, stream, m_ViewID, m_Group);
}

void NetworkView::RPCCallSpecificTarget(const char* name, int player, MonoArray* arguments)
{
    NetworkManager& manager = GetNetworkManager();
    if (!MaySendRPC(manager, name))
        return;
    const NetworkManager::PlayerTable* target = manager.GetPlayerEntry(player);
    BitStream stream;
    // A target in this peer's own player table is reached directly, so its header asks for no
    // relay.
    if (target != nullptr)
        WriteRPCHeader(stream, m_ViewID, kRPCModeSpecificTarget, false);
    else if (manager.IsClient())
    {
        // Another client: the server forwards it.
        WriteRPCHeader(stream, m_ViewID, kRPCModeSpecificTarget, true, player);
        target = manager.GetPlayerEntry(0);
    }
    else
    {
        ErrorString("Can't send RPC function because the target is not connected to the server.");
        return;
    }
    Orlim::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !PackRPCParameters(*gameObject, name, stream, arguments, this))
        return;
    manager.PerformRPCSpecificTarget(name, target, stream, m_Group);
}

// The receiving end of every script RPC. A call for one other player is forwarded by the server
// and not run there; anything else is offered for relay and then invoked on the local view.
void NetworkView::NetworkViewRPCCallScript(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    const char* name = parameters->functionName;
    BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    NetworkViewID viewID;
    int mode = 0;
    bool relay = false;
    int target = -1;
    const NetworkManager::PlayerTable* sender = manager.GetPlayerEntry(parameters->sender);
    // Calls are taken from players only, and whole.
    if (sender == nullptr || !ReadRPCHeader(stream, viewID, mode, relay, target))
    {
        ErrorString(Format("Ignored RPC '%s' from %s", name, parameters->sender.ToString(true)));
        return;
    }
    if (manager.GetDebugLevel() >= 2)
        LogString(Format("Received RPC '%s'- mode %d - sender %s", name, mode & 3, parameters->sender.ToString(true)));
    // Only the server can reach the other clients, so a relay request that arrives anywhere else
    // is dropped.
    if ((mode & 3) == kRPCModeSpecificTarget && relay)
    {
        if (!manager.IsServer())
            return;
        if (manager.GetDebugLevel() >= 2)
            LogString(Format("Relay RPC to specifc target - player ID %d", target));
        BitStream forwarded;
        // Written again with the relay flag off, so that the target runs the call instead of
        // trying to forward it.
        WriteRPCHeader(forwarded, viewID, mode, false);
        // Counted from the exact number of bits, because the stream is rounded up to bytes. A
        // message of 201 bits fills 26 bytes, or 208 bits, and the 7 bits of padding must not be
        // forwarded.
        const BitSize_t left = BitSize_t(parameters->numberOfBitsOfData) - stream.GetReadOffset();
        if (left > 0)
            forwarded.Write(&stream, left);
        manager.PerformRPCRelaySpecific(name, forwarded, target);
        return;
    }
    NetworkView* view = manager.ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        WarningString(Format("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", name, viewID.ToString().c_str()));
        return;
    }
    // Tested before the relay, so a call refused for its group does not reach other players
    // through this peer either.
    if (!manager.MayReceiveFromPlayer(parameters->sender, view->GetGroup()))
    {
        if (manager.GetDebugLevel() >= 1)
            LogString(Format("RPC %s is ignored since the group of the network view is disabled.", name));
        return;
    }
    const BitSize_t argumentsStart = stream.GetReadOffset();
    // The relay gets the message from its first bit, header included, in a stream of its own, so
    // the position in the other one is not disturbed.
    BitStream whole(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    // Relayed before the local call, since the script may destroy the view. This also means that
    // the others get the call when the game object is missing here.
    manager.PeformRPCRelayAll(name, mode, viewID, uint32_t(view->GetGroup()), parameters->remoteTimestamp, parameters->sender, whole);
    Orlim::GameObject* gameObject = view->GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    stream.SetReadOffset(argumentsStart);
    UnpackAndInvokeRPCMethod(*gameObject, name, stream, sender->playerIndex, viewID, parameters->remoteTimestamp, view);
}
