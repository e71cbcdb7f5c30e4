#pragma once

// The one legacy multiplayer game of the player: a peer started as a server or
// connected as a client, the table of connected players, the join handshake that
// hands out player IDs and view ID batches, the buffer of RPCs replayed to late
// joiners, and the engine messages that tell scripts about connections. Main
// thread only. Everything a remote peer sends is outside input: senders are
// checked against the table before anything is applied.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/RakNetTypes.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/OrlimGUID.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"
#include "Runtime/Threads/Thread.h"

namespace RakNet { class RakPeer; }
struct MessageIdentifier;
class NetworkView;
class Ping;
class ConnectionTester;
struct MessageData;

namespace Orlim { class GameObject; class Component; }
class Vector3f;
class Quaternionf;
class Transform;

class NetworkManager : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager, 149)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    typedef std::map<OrlimGUID, PPtr<Orlim::GameObject> > AssetToPrefab;
    typedef std::map<PPtr<Orlim::GameObject>, OrlimGUID> PrefabToAsset;

    enum PeerType { kDisconnected = 0, kServer = 1, kClient = 2 };

    struct PlayerTable
    {
        int playerIndex;
        int initIndex;
        RakNet::SystemAddress playerAddress;
        uint32_t mayReceiveGroups;
        uint32_t maySendGroups;
        bool isDisconnected;
        bool relayed;
        std::string guid;
    };

    struct RPCMsg
    {
        std::string name;
        NetworkViewID viewID;
        int sender;
        uint32_t group;
        RakNet::BitStream* stream;
    };

    // Where script messages go; every game object by default.
    typedef void (*ScriptMessageSink)(const MessageIdentifier& message, const MessageData& data);

    NetworkManager(MemLabelId label, ObjectCreationMode mode);
    ~NetworkManager() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }
    void NetworkOnApplicationQuit() override;

    int InitializeServer(int connections, int listenPort, bool useNat);
    int Connect(const std::string& host, int remotePort, int listenPort, const std::string& password);
    int Connect(const std::vector<std::string>& hosts, int remotePort, int listenPort, const std::string& password);
    // Through the NAT facilitator to the server of that GUID.
    int Connect(const RakNet::RakNetGUID& guid, int listenPort, const std::string& password);
    void InitializeSecurity();
    // The peer's network simulator: level 1 to 4 from a fast link to a modem, any other off.
    void SetSimulation(int level);
    // The connection's statistics text: on a client the server's, on a server the table
    // entry at that position's behind "Player %d\n"; empty without such a connection.
    std::string GetStats(int player) const;
    void Disconnect(int timeoutMS, bool resetParameters = true);
    void CloseConnection(int player, bool sendDisconnectionNotification);

    // Once a frame: takes the peer's packets and handles them in order.
    void NetworkUpdate() override;

    // Sending and keeping RPCs.
    void PerformRPC(const std::string& name, int mode, RakNet::BitStream& stream, const NetworkViewID& viewID, uint32_t group);
    void BroadcastRPC(const char* name, const RakNet::BitStream* stream, RakNet::PacketPriority priority,
                      const RakNet::SystemAddress& excluded, RakNet::Time timestamp, uint32_t group);
    void PerformRPCSpecificTarget(const char* name, const PlayerTable* player, const RakNet::BitStream& stream, uint32_t group);
    // On the peer that received a call: a server forwards it by its mode and keeps it when buffered.
    void PeformRPCRelayAll(const char* name, int mode, const NetworkViewID& viewID, uint32_t group, RakNet::Time timestamp,
                           const RakNet::SystemAddress& sender, const RakNet::BitStream& stream);
    void PerformRPCRelaySpecific(const char* name, const RakNet::BitStream& stream, int player);
    void AddRPC(const std::string& name, int sender, const NetworkViewID& viewID, uint32_t group, const RakNet::BitStream& stream);
    void RemoveRPCs(int player, const NetworkViewID& viewID, uint32_t groupMask);
    void SendRPCBuffer(const PlayerTable& player);
    size_t GetRPCBufferSize() const { return m_RPCBuffer.size(); }
    NetworkViewID AllocateViewID();
    // A named RPC this manager's peer runs the handler of when it arrives.
    void RegisterRPC(const char* name, RakNet::RPCFunction handler);
    // A message to one player: through the proxy server, wrapped with its address, when the player is relayed.
    bool SendToPlayer(const RakNet::BitStream& stream, const PlayerTable& player, RakNet::PacketPriority priority,
                      RakNet::PacketReliability reliability);

    // Instantiation on every peer: the new object (game object or component) or null.
    Object* Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, uint32_t group);
    Object* NetworkInstantiateImpl(RakNet::BitStream& payload, const RakNet::SystemAddress& sender, RakNet::Time timestamp);
    void DestroyDelayed(const NetworkViewID& viewID);
    void DestroyPlayerObjects(int player);

    // Queries and settings.
    RakNet::RakPeer* GetPeer() { return m_Peer; }
    int GetPeerType() const { return m_PeerType; }
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int GetPlayerID() const { return m_PlayerID; }
    const std::vector<PlayerTable>& GetPlayerAddresses() const { return m_Players; }
    PlayerTable* GetPlayerEntry(const RakNet::SystemAddress& address);
    PlayerTable* GetPlayerEntry(int player);
    int GetIndexFromSystemAddress(const RakNet::SystemAddress& address) const;
    RakNet::SystemAddress GetSystemAddressFromIndex(int player) const;
    int GetConnectionCount() const { return int(m_Players.size()); }
    void GetConnections(int* players) const;
    int GetValidInitIndex();

    void SetReceivingGroupEnabled(int player, int group, bool enabled);
    void SetSendingGroupEnabled(int group, bool enabled);
    void SetSendingGroupEnabled(int player, int group, bool enabled);
    bool MaySend(int group) const { return (m_SendingEnabled & GroupBit(group)) != 0; }
    bool MaySendToPlayer(const RakNet::SystemAddress& address, int group);
    bool MayReceiveFromPlayer(const RakNet::SystemAddress& address, int group);

    std::string GetIPAddress(int player) const;
    int GetPort(int player) const;
    std::string GetGUID(int player) const;
    // This peer: its address as the first connection saw it, its own port (0 while inactive) and GUID.
    std::string GetExternalIP() const;
    int GetExternalPort() const;
    int GetPort() const;
    std::string GetGUID() const;

    bool GetUseNat() const { return m_UseNat; }
    void SetUseNat(bool use);
    // With resolve, an unset address is looked up from the facilitator's default host first.
    RakNet::SystemAddress GetFacilitatorAddress(bool resolve);
    void SetFacilitatorAddress(const RakNet::SystemAddress& address) { m_FacilitatorAddress = address; }
    const RakNet::RakNetGUID& GetTargetGUID() const { return m_TargetGUID; }
    // A master server's redirect: the peer leaves the current facilitator for the new one.
    void SwapFacilitatorID(const RakNet::SystemAddress& address);
    void SetOldMasterServerAddress(const RakNet::SystemAddress& address) { m_OldMasterServerAddress = address; }
    const RakNet::SystemAddress& GetOldMasterServerAddress() const { return m_OldMasterServerAddress; }
    const RakNet::SystemAddress& GetOldFacilitatorAddress() const { return m_OldFacilitatorAddress; }
    // The connection tester's cached result unless forced or none has finished yet.
    int TestConnection(bool forceNATTest, bool force);
    void SetConnTesterAddress(const RakNet::SystemAddress& address);
    const RakNet::SystemAddress& GetConnTesterAddress() const { return m_ConnTesterAddress; }
    ConnectionTester* GetConnectionTester() { return m_ConnTester; }

    // Queues an ICMP echo; pings run one at a time, in order, on the ping thread.
    void PingWrapper(Ping* ping);
    bool IsPingThreadRunning() const { return m_PingThread.IsRunning(); }
    size_t GetQueuedPingCount() const { return m_PingQueue.size(); }
    int GetLastPing(int player) const;
    int GetAveragePing(int player) const;
    double GetTime() const;
    RakNet::Time GetTimestamp() const;

    void SetMaxConnections(int connections);
    int GetMaxConnections() const { return m_MaxConnections; }
    bool IsPasswordProtected() const;
    std::string GetIncomingPassword() const;
    void SetIncomingPassword(const std::string& password);

    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    bool GetMessageQueueRunning() const { return m_MessageQueueRunning; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    int GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
    void SetMinimumAllocatableViewIDs(int minimum);
    void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    int GetLevelPrefix() const { return m_LevelPrefix; }
    NetworkViewIDAllocator& GetNetworkViewIDAllocator() { return m_NetworkViewIDAllocator; }
    bool WasViewIdAllocatedByMe(const NetworkViewID& viewID) const;
    int GetNetworkViewIDOwner(const NetworkViewID& viewID) const;

    // The views: all of them, and those on the synchronised or the other list while added.
    void AddAllNetworkView(NetworkView& view);
    void AddListedNetworkView(NetworkView& view, bool synchronised);
    void RemoveListedNetworkView(NetworkView& view);
    void RemoveNetworkView(NetworkView& view);
    NetworkView* ViewIDToNetworkView(const NetworkViewID& viewID);
    // A scene ID one above every view's; the view's own ID when it is a scene ID no other listed view has, else a new one.
    NetworkViewID AllocateSceneViewID() const;
    NetworkViewID ValidateSceneViewID(const NetworkView& view, const NetworkViewID& viewID) const;
    size_t GetInitIndexCount() const { return m_UsedInitIndices.size(); }

    // The proxy server that relays for this peer when it is in use.
    void SetProxyAddress(const RakNet::SystemAddress& address) { m_ProxyAddress = address; }
    const RakNet::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    void SetUseProxy(bool use) { m_UseProxy = use; }
    bool GetUseProxy() const { return m_UseProxy; }
    void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }
    std::string GetProxyPassword() const { return m_ProxyPassword; }
    int GetRelayPort() const { return m_RelayPort; }

    void SetScriptMessageSink(ScriptMessageSink sink) { m_ScriptMessageSink = sink; }
    void SetAssetToPrefab(const AssetToPrefab& map);
    const AssetToPrefab& GetAssetToPrefab() const { return m_AssetToPrefab; }
    const PrefabToAsset& GetPrefabToAsset() const { return m_PrefabToAsset; }

    static uint32_t GroupBit(int group) { return 1u << (unsigned(group) % 32u); }

private:
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    bool StartPeer(int maxPeers, int listenPort);
    int CommonConnect(const std::string& host, int remotePort, const std::string& password);
    // The frame's packets, each handled in order; then, at the send rate, the state of the synchronised views.
    void ProcessReceivedPackets();
    void SendViewStates();
    // Hands the packet in m_Packet to the handler of its kind.
    void ProcessPacket(unsigned char messageID);
    void MsgRPC();
    void MsgConnectionAccepted();
    void FacilitatorConnected(const RakNet::SystemAddress& facilitator);
    void ServerConnectionAccepted(const RakNet::SystemAddress& sender);
    void ClientConnectionAccepted(const RakNet::SystemAddress& sender);
    void MsgNatTargetGone(unsigned char messageID);
    void MsgPunchthroughFailed(unsigned char messageID);
    void MsgPunchthroughSucceeded();
    void MsgConnectionAttemptFailed(unsigned char messageID);
    void MsgAlreadyConnected(unsigned char messageID);
    // The answers that refuse a connection for a reason of the remote system's.
    void MsgConnectionRefused(unsigned char messageID);
    void MsgNewIncomingConnection();
    void MsgConnectionClosed(unsigned char messageID);
    void MsgPong();
    // False, and logged as an ignored message of that kind, unless this server's proxy server sent the packet.
    bool IsFromProxyServer(const char* what);
    void MsgNewConnection(const RakNet::SystemAddress& relayedClient);
    // Appends the join answer to m_Stream: the server's and the new player's IDs and the player's first view ID batches.
    void WriteClientInit(int player);
    void MsgProxyInit();
    // An RPC to one player, through the proxy server when the player is relayed.
    bool SendRPCTo(const char* name, const RakNet::BitStream* stream, RakNet::PacketPriority priority, const PlayerTable& player,
                   const RakNet::Time* timestamp);
    void MsgRelayedMessage();
    void MsgRelayedRPC(const RakNet::SystemAddress& client, const unsigned char* message, unsigned length);
    void MsgClientInit();
    void MsgStateUpdate(const unsigned char* message, unsigned length, const RakNet::SystemAddress& sender);
    // Whether the sender may move that view: its group is open to the sender, and the sender is its owner (the server, on a client).
    bool AcceptsStateUpdate(const NetworkView& view, const NetworkViewID& viewID, const RakNet::SystemAddress& sender);
    void MsgRemoveRPCs();
    void MsgClientDidDisconnect(const RakNet::SystemAddress& address);
    void ClientConnectionDisconnected(int reason);
    void FreeRPCBuffer();

    void SendToAll(const MessageIdentifier& message);
    void SendToAll(const MessageIdentifier& message, int parameter);

    static void RPCRequestViewIDBatch(RakNet::RPCParameters* parameters);
    static void RPCReceiveViewIDBatch(RakNet::RPCParameters* parameters);
    static void RPCNetworkInstantiate(RakNet::RPCParameters* parameters);
    static void RPCNetworkDestroy(RakNet::RPCParameters* parameters);
    int PlayerOfAddress(const RakNet::SystemAddress& address) const;
    bool IsListed(const NetworkView* view) const;

    bool m_MessageQueueRunning;
    float m_Sendrate;
    double m_LastSendTime;
    int m_PeerType;
    int m_PlayerID;
    int m_HighestPlayerID;
    int m_MinimumAllocatableViewIDs;
    RakNet::RakPeer* m_Peer;
    RakNet::Packet* m_Packet;
    int m_LevelPrefix;
    RakNet::BitStream m_Stream;
    RakNet::SystemAddress m_ServerAddress;
    std::string m_ServerPassword;
    std::list<RPCMsg> m_RPCBuffer;
    std::vector<PlayerTable> m_Players;
    int m_DebugLevel;
    NetworkViewIDAllocator m_NetworkViewIDAllocator;
    uint32_t m_SendingEnabled;
    bool m_PingingTargets;
    double m_PingStartTime;
    std::vector<bool> m_UsedInitIndices;
    int m_MaxConnections;
    RakNet::SystemAddress m_ProxyAddress;
    bool m_UseProxy;
    std::string m_ProxyPassword;
    uint16_t m_RelayPort;
    void StopPings();
    void CreateConnectionTester();
    void DestroyConnectionTester();

    ScriptMessageSink m_ScriptMessageSink;
    Thread m_PingThread;
    ConnectionTester* m_ConnTester;
    int m_ConnTesterStatus;
    RakNet::SystemAddress m_ConnTesterAddress;
    bool m_UseNat;
    RakNet::SystemAddress m_FacilitatorAddress;
    RakNet::RakNetGUID m_TargetGUID;
    RakNet::SystemAddress m_OldMasterServerAddress;
    RakNet::SystemAddress m_OldFacilitatorAddress;
    std::list<Ping*> m_PingQueue;
    std::vector<NetworkView*> m_SyncViews, m_NonSyncViews, m_AllViews;
    AssetToPrefab m_AssetToPrefab;
    PrefabToAsset m_PrefabToAsset;
};

NetworkManager& GetNetworkManager();
NetworkManager* GetNetworkManagerPtr();
