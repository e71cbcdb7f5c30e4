#pragma once

// Announces a game server to the master server and lists the servers of a game
// type. Registration and host updates go over the game's own peer, so the master
// server sees the server's public address; host-list queries use a peer of their
// own. Main thread only. The master server is a remote peer: only its address is
// listened to and its answers are read defensively.

#include <string>
#include <vector>
#include "External/RakNet/RakNetTypes.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Network/MasterServer/MasterServerHostList.h"

namespace RakNet { class RakPeer; }
struct MessageData;
struct MessageIdentifier;

class MasterServerInterface : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager, 155)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    typedef void (*ScriptMessageSink)(const MessageIdentifier& message, const MessageData& data);
    typedef double (*Clock)();

    MasterServerInterface(MemLabelId label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void MainThreadCleanup() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }
    void NetworkUpdate() override;
    void NetworkOnApplicationQuit() override;

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void UnregisterHost();
    void QueryHostList(const std::string& gameType);
    void ClearHostList() { m_HostList.clear(); }
    const std::vector<HostData>& PollHostList() const { return m_HostList; }
    void Disconnect();
    // A packet of the game's peer or the query peer; packets from anyone but the
    // master server are ignored.
    void ProcessPacket(const RakNet::Packet& packet);

    const RakNet::SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetMasterServerAddress(const RakNet::SystemAddress& address) { m_MasterServerAddress = address; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_IsDedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_IsDedicatedServer = dedicated; }
    bool IsRegistered() const { return m_Registered; }
    bool IsPendingRegistration() const { return m_PendingRegister; }
    bool IsPendingQuery() const { return m_PendingQuery; }
    int GetRowID() const { return m_RowID; }
    RakNet::RakPeer* GetQueryPeer() { return m_QueryPeer; }

    void SetScriptMessageSink(ScriptMessageSink sink) { m_ScriptMessageSink = sink; }
    // Seconds of the wall clock by default; tests move time on their own.
    void SetClock(Clock clock) { m_Clock = clock; }

private:
    bool CheckServerConnection();
    void ServerConnect();
    void ClientConnect();
    void SendHostUpdate();
    bool PopulateUpdate();
    void SendRowUpdate(bool withRowID);
    bool ResolveMasterServerAddress();
    void ProcessHostList(const RakNet::Packet& packet);
    void ProcessRedirect(const RakNet::Packet& packet);
    void SendToAll(const MessageIdentifier& message, int parameter);
    int DebugLevel() const;

    RakNet::RakPeer* m_QueryPeer;
    bool m_PendingRegister;
    bool m_PendingQuery;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    int m_RowID;
    bool m_Registered;
    double m_LastHostUpdateTime;
    RakNet::SystemAddress m_MasterServerAddress;
    unsigned char m_Version[3];
    int m_UpdateRate;
    std::vector<Database::CellUpdate> m_HostCells;
    bool m_IsDedicatedServer;
    double m_LastQueryTime;
    ScriptMessageSink m_ScriptMessageSink;
    Clock m_Clock;
};

MasterServerInterface& GetMasterServerInterface();
MasterServerInterface* GetMasterServerInterfacePtr();
