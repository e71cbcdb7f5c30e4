// The script API of legacy multiplayer: the manager's settings and operations, the
// players' addresses, view IDs, network views, pings, the state stream of a view and
// the master server.
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/ObservedStatePayloads.h"
#include "Runtime/Network/MasterServer/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/Utility/Ping.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
    NetworkManager& Manager() { return GetNetworkManager(); }

    MonoString* Text(const std::string& text) { return scripting_string_new(text); }

    int Network_CUSTOM_InitializeServer(int connections, int listenPort, ScriptingBool useNat)
    {
        return Manager().InitializeServer(connections, listenPort, useNat != 0);
    }
    int Network_CUSTOM_Internal_InitializeServerDeprecated(int connections, int listenPort)
    {
        return Manager().InitializeServer(connections, listenPort, false);
    }
    int Network_CUSTOM_Internal_ConnectToSingleIP(ICallString ip, int remotePort, int localPort, ICallString password)
    {
        return Manager().Connect(ip.AsUTF8(), remotePort, localPort, password.AsUTF8());
    }
    int Network_CUSTOM_Internal_ConnectToIPs(MonoArray* ips, int remotePort, int localPort, ICallString password)
    {
        std::vector<std::string> hosts;
        const int count = ips != nullptr ? int(scripting_array_length(ips)) : 0;
        for (int i = 0; i < count; ++i)
            hosts.push_back(scripting_cpp_string_for(*static_cast<MonoString**>(scripting_array_element_ptr(ips, i, sizeof(MonoString*)))));
        return Manager().Connect(hosts, remotePort, localPort, password.AsUTF8());
    }
    void Network_CUSTOM_Disconnect(int timeout) { Manager().Disconnect(timeout, true); }
    void Network_CUSTOM_CloseConnection(int player, ScriptingBool sendNotification) { Manager().CloseConnection(player, sendNotification != 0); }

    MonoArray* Network_Get_Custom_PropConnections()
    {
        NetworkManager& manager = Manager();
        const int count = manager.GetConnectionCount();
        MonoArray* players = scripting_array_new(GetScriptingManager().GetCommonClasses().networkPlayer, sizeof(int), size_t(count));
        if (count > 0)
            manager.GetConnections(static_cast<int*>(scripting_array_element_ptr(players, 0, sizeof(int))));
        return players;
    }
    int Network_CUSTOM_Internal_GetPlayer() { return Manager().GetPlayerID(); }
    ScriptingBool Network_Get_Custom_PropIsClient() { return Manager().IsClient() ? 1 : 0; }
    ScriptingBool Network_Get_Custom_PropIsServer() { return Manager().IsServer() ? 1 : 0; }
    int Network_Get_Custom_PropPeerType() { return Manager().GetPeerType(); }
    MonoString* Network_Get_Custom_PropIncomingPassword() { return Text(Manager().GetIncomingPassword()); }
    void Network_Set_Custom_PropIncomingPassword(ICallString password) { Manager().SetIncomingPassword(password.AsUTF8()); }
    int Network_Get_Custom_PropLogLevel() { return Manager().GetDebugLevel(); }
    void Network_Set_Custom_PropLogLevel(int level) { Manager().SetDebugLevel(level); }
    void Network_CUSTOM_SetLevelPrefix(int prefix) { Manager().SetLevelPrefix(prefix); }
    int Network_CUSTOM_GetLastPing(int player) { return Manager().GetLastPing(player); }
    int Network_CUSTOM_GetAveragePing(int player) { return Manager().GetAveragePing(player); }
    float Network_Get_Custom_PropSendRate() { return Manager().GetSendRate(); }
    void Network_Set_Custom_PropSendRate(float rate) { Manager().SetSendRate(rate); }
    ScriptingBool Network_Get_Custom_PropIsMessageQueueRunning() { return Manager().GetMessageQueueRunning() ? 1 : 0; }
    void Network_Set_Custom_PropIsMessageQueueRunning(ScriptingBool running) { Manager().SetMessageQueueRunning(running != 0); }
    void Network_CUSTOM_SetReceivingEnabled(int player, int group, ScriptingBool enabled) { Manager().SetReceivingGroupEnabled(player, group, enabled != 0); }
    void Network_CUSTOM_Internal_SetSendingGlobal(int group, ScriptingBool enabled) { Manager().SetSendingGroupEnabled(group, enabled != 0); }
    void Network_CUSTOM_Internal_SetSendingSpecific(int player, int group, ScriptingBool enabled)
    {
        Manager().SetSendingGroupEnabled(player, group, enabled != 0);
    }
    void Network_CUSTOM_Internal_GetTime(double& time) { time = Manager().GetTime(); }
    int Network_Get_Custom_PropMinimumAllocatableViewIDs() { return Manager().GetMinimumAllocatableViewIDs(); }
    void Network_Set_Custom_PropMinimumAllocatableViewIDs(int minimum) { Manager().SetMinimumAllocatableViewIDs(minimum); }
    int Network_Get_Custom_PropMaxConnections() { return Manager().GetMaxConnections(); }
    void Network_Set_Custom_PropMaxConnections(int connections) { Manager().SetMaxConnections(connections); }

    MonoString* Network_Get_Custom_PropProxyIP()
    {
        char text[32];
        Manager().GetProxyAddress().ToString(false, text);
        return Text(text);
    }
    void Network_Set_Custom_PropProxyIP(ICallString ip)
    {
        RakNet::SystemAddress address = Manager().GetProxyAddress();
        address.SetBinaryAddress(ip.AsUTF8().c_str());
        Manager().SetProxyAddress(address);
    }
    int Network_Get_Custom_PropProxyPort() { return Manager().GetProxyAddress().port; }
    void Network_Set_Custom_PropProxyPort(int port)
    {
        RakNet::SystemAddress address = Manager().GetProxyAddress();
        address.port = uint16_t(port);
        Manager().SetProxyAddress(address);
    }
    ScriptingBool Network_Get_Custom_PropUseProxy() { return Manager().GetUseProxy() ? 1 : 0; }
    void Network_Set_Custom_PropUseProxy(ScriptingBool use) { Manager().SetUseProxy(use != 0); }
    MonoString* Network_Get_Custom_PropProxyPassword() { return Text(Manager().GetProxyPassword()); }
    void Network_Set_Custom_PropProxyPassword(ICallString password) { Manager().SetProxyPassword(password.AsUTF8()); }

    MonoString* NetworkPlayer_CUSTOM_Internal_GetIPAddress(int player) { return Text(Manager().GetIPAddress(player)); }
    int NetworkPlayer_CUSTOM_Internal_GetPort(int player) { return Manager().GetPort(player); }
    MonoString* NetworkPlayer_CUSTOM_Internal_GetGUID(int player) { return Text(Manager().GetGUID(player)); }
    int NetworkPlayer_CUSTOM_Internal_GetPlayerIndex() { return Manager().GetPlayerID(); }

    void Network_CUSTOM_Internal_AllocateViewID(NetworkViewID& viewID) { viewID = Manager().AllocateViewID(); }
    void Network_CUSTOM_INTERNAL_CALL_Internal_RemoveRPCs(int player, const NetworkViewID& viewID, unsigned int groupMask)
    {
        Manager().RemoveRPCs(player, viewID, groupMask);
    }

    MonoObject* Network_CUSTOM_INTERNAL_CALL_Instantiate(ReadOnlyScriptingObjectOfType<Object> prefab, const Vector3f& position,
                                                          const Quaternionf& rotation, int group)
    {
        ORLIM_SELF_OR_RETURN(object, prefab, nullptr)
        return Scripting::ScriptingWrapperFor(Manager().Instantiate(*object, position, rotation, uint32_t(group)));
    }
    void Network_CUSTOM_INTERNAL_CALL_Destroy(const NetworkViewID& viewID) { Manager().DestroyDelayed(viewID); }
    void Network_CUSTOM_DestroyPlayerObjects(int player) { Manager().DestroyPlayerObjects(player); }

    ScriptingBool NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_IsMine(const NetworkViewID& viewID)
    {
        return Manager().WasViewIdAllocatedByMe(viewID) ? 1 : 0;
    }
    void NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetOwner(const NetworkViewID& viewID, int& player)
    {
        player = Manager().GetNetworkViewIDOwner(viewID);
    }
    void NetworkView_CUSTOM_Internal_GetViewID(ReadOnlyScriptingObjectOfType<NetworkView> view, NetworkViewID& viewID)
    {
        ORLIM_SELF_OR_RETURN(self, view)
        viewID = self->GetViewID();
    }
    void NetworkView_CUSTOM_INTERNAL_CALL_Internal_SetViewID(ReadOnlyScriptingObjectOfType<NetworkView> view, const NetworkViewID& viewID)
    {
        ORLIM_SELF_OR_RETURN(self, view)
        self->SetViewID(viewID);
    }
    MonoObject* NetworkView_Get_Custom_PropObserved(ReadOnlyScriptingObjectOfType<NetworkView> view)
    {
        ORLIM_SELF_OR_RETURN(self, view, nullptr)
        return Scripting::ScriptingWrapperFor(self->GetObserved());
    }
    void NetworkView_Set_Custom_PropObserved(ReadOnlyScriptingObjectOfType<NetworkView> view, ReadOnlyScriptingObjectOfType<Orlim::Component> component)
    {
        ORLIM_SELF_OR_RETURN(self, view)
        self->SetObserved(component.GetPtr());
    }
    int NetworkView_Get_Custom_PropGroup(ReadOnlyScriptingObjectOfType<NetworkView> view)
    {
        ORLIM_SELF_OR_RETURN(self, view, 0)
        return self->GetGroup();
    }
    void NetworkView_Set_Custom_PropGroup(ReadOnlyScriptingObjectOfType<NetworkView> view, int group)
    {
        ORLIM_SELF_OR_RETURN(self, view)
        self->SetGroup(unsigned(group));
    }
    int NetworkView_Get_Custom_PropStateSynchronization(ReadOnlyScriptingObjectOfType<NetworkView> view)
    {
        ORLIM_SELF_OR_RETURN(self, view, 0)
        return self->GetStateSynchronization();
    }
    void NetworkView_Set_Custom_PropStateSynchronization(ReadOnlyScriptingObjectOfType<NetworkView> view, int mode)
    {
        ORLIM_SELF_OR_RETURN(self, view)
        self->SetStateSynchronization(mode);
    }
    ScriptingBool NetworkView_CUSTOM_SetScope(ReadOnlyScriptingObjectOfType<NetworkView> view, int player, ScriptingBool relevant)
    {
        ORLIM_SELF_OR_RETURN(self, view, 0)
        return self->SetPlayerScope(player, relevant != 0) ? 1 : 0;
    }

    void NetworkView_CUSTOM_Internal_RPC(ReadOnlyScriptingObjectOfType<NetworkView> view, ICallString name, int mode, MonoArray* arguments)
    {
        ORLIM_SELF_OR_RETURN(self, view)
        self->RPCCall(name.AsUTF8().c_str(), mode, arguments);
    }
    void NetworkView_CUSTOM_Internal_RPC_Target(ReadOnlyScriptingObjectOfType<NetworkView> view, ICallString name, int target, MonoArray* arguments)
    {
        ORLIM_SELF_OR_RETURN(self, view)
        self->RPCCallSpecificTarget(name.AsUTF8().c_str(), target, arguments);
    }
    MonoObject* NetworkView_CUSTOM_INTERNAL_CALL_Find(const NetworkViewID& viewID)
    {
        return Scripting::ScriptingWrapperFor(Manager().ViewIDToNetworkView(viewID));
    }

    // The script object's first field holds its ping; the object owns one reference.
    void Ping_CUSTOM_Ping(ScriptingObjectWithIntPtrField<Ping> self, ICallString ip)
    {
        Ping* ping = ORLIM_NEW(Ping, kMemNetwork)(ip.AsUTF8());
        self.SetPtr(ping);
        if (NetworkManager* manager = GetNetworkManagerPtr())
            manager->PingWrapper(ping);
    }
    void Ping_CUSTOM_DestroyPing(ScriptingObjectWithIntPtrField<Ping> self)
    {
        Ping* ping = self.GetPtr();
        if (ping == nullptr)
            return;
        ping->Release();
        self.SetPtr(nullptr);
    }
    ScriptingBool Ping_Get_Custom_PropIsDone(ScriptingObjectWithIntPtrField<Ping> self)
    {
        Ping* ping = self.GetPtr();
        return ping != nullptr && ping->GetIsDone() ? 1 : 0;
    }
    int Ping_Get_Custom_PropTime(ScriptingObjectWithIntPtrField<Ping> self)
    {
        ORLIM_SELF_OR_RETURN(ping, self, -1)
        return ping->GetTime();
    }
    MonoString* Ping_Get_Custom_PropIp(ScriptingObjectWithIntPtrField<Ping> self)
    {
        ORLIM_SELF_OR_RETURN(ping, self, nullptr)
        return Text(ping->GetIP());
    }
    int Network_CUSTOM_TestConnection(ScriptingBool forceTest) { return Manager().TestConnection(false, forceTest != 0); }
    int Network_CUSTOM_TestConnectionNAT(ScriptingBool forceTest) { return Manager().TestConnection(true, forceTest != 0); }
    MonoString* Network_Get_Custom_PropConnectionTesterIP() { return Text(Manager().GetConnTesterAddress().ToString(false)); }
    void Network_Set_Custom_PropConnectionTesterIP(ICallString ip)
    {
        RakNet::SystemAddress address = Manager().GetConnTesterAddress();
        address.SetBinaryAddress(ip.AsUTF8().c_str());
        Manager().SetConnTesterAddress(address);
    }
    int Network_Get_Custom_PropConnectionTesterPort() { return Manager().GetConnTesterAddress().port; }
    void Network_Set_Custom_PropConnectionTesterPort(int port)
    {
        RakNet::SystemAddress address = Manager().GetConnTesterAddress();
        address.port = uint16_t(port);
        Manager().SetConnTesterAddress(address);
    }
    MonoString* NetworkPlayer_CUSTOM_Internal_GetLocalIP() { return Text(GetLocalIP()); }
    ScriptingBool Network_CUSTOM_HavePublicAddress() { return CheckForPublicAddress() ? 1 : 0; }
    int Application_Get_Custom_PropInternetReachability() { return GetInternetReachability(); }

    // Players: this peer's own address, port and GUID.
    MonoString* NetworkPlayer_CUSTOM_Internal_GetExternalIP() { return Text(Manager().GetExternalIP()); }
    int NetworkPlayer_CUSTOM_Internal_GetExternalPort() { return Manager().GetExternalPort(); }
    int NetworkPlayer_CUSTOM_Internal_GetLocalPort() { return Manager().GetPort(); }
    MonoString* NetworkPlayer_CUSTOM_Internal_GetLocalGUID() { return Text(Manager().GetGUID()); }

    NetworkViewID NetworkViewID_Get_Custom_PropUnassigned() { return NetworkViewID::GetUnassignedViewID(); }
    MonoString* NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString(const NetworkViewID& viewID) { return Text(viewID.ToString()); }
    ScriptingBool NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare(const NetworkViewID& a, const NetworkViewID& b) { return a == b ? 1 : 0; }

    void Network_CUSTOM_InitializeSecurity() { Manager().InitializeSecurity(); }
    int Network_CUSTOM_Internal_ConnectToGuid(ICallString guid, ICallString password)
    {
        RakNet::RakNetGUID target;
        target.FromString(guid.AsUTF8().c_str());
        return Manager().Connect(target, 0, password.AsUTF8());
    }
    ScriptingBool Network_Get_Custom_PropUseNat() { return Manager().GetUseNat() ? 1 : 0; }
    void Network_Set_Custom_PropUseNat(ScriptingBool use) { Manager().SetUseNat(use != 0); }
    MonoString* Network_Get_Custom_PropNatFacilitatorIP() { return Text(Manager().GetFacilitatorAddress(true).ToString(true)); }
    void Network_Set_Custom_PropNatFacilitatorIP(ICallString ip)
    {
        RakNet::SystemAddress address = Manager().GetFacilitatorAddress(false);
        address.SetBinaryAddress(ip.AsUTF8().c_str());
        Manager().SetFacilitatorAddress(address);
    }
    int Network_Get_Custom_PropNatFacilitatorPort() { return Manager().GetFacilitatorAddress(true).port; }
    void Network_Set_Custom_PropNatFacilitatorPort(int port)
    {
        RakNet::SystemAddress address = Manager().GetFacilitatorAddress(false);
        address.port = uint16_t(port);
        Manager().SetFacilitatorAddress(address);
    }

    // The packer lives only during a serialisation call; a stream kept past it has a clear pointer.
#define ORLIM_PACKER_OR_RETURN(var, self)                 \
    BitstreamPacker* var = (self).GetPtr();               \
    if (var == nullptr)                                   \
    {                                                     \
        Scripting::RaiseNullException("CHECK_PTR");       \
        return;                                           \
    }
    void BitStream_CUSTOM_Serializeb(ScriptingObjectWithIntPtrField<BitstreamPacker> self, int& value)
    {
        ORLIM_PACKER_OR_RETURN(packer, self)
        bool flag = value != 0;
        packer->Serialize(flag);
        value = flag ? 1 : 0;
    }
    void BitStream_CUSTOM_Serializec(ScriptingObjectWithIntPtrField<BitstreamPacker> self, uint16_t& value)
    {
        ORLIM_PACKER_OR_RETURN(packer, self)
        unsigned char low = (unsigned char)(value & 0xff);
        packer->Serialize(low);
        value = uint16_t((value & 0xff00) | low);
    }
    void BitStream_CUSTOM_Serializes(ScriptingObjectWithIntPtrField<BitstreamPacker> self, short& value)
    {
        ORLIM_PACKER_OR_RETURN(packer, self)
        packer->Serialize(value);
    }
    void BitStream_CUSTOM_Serializei(ScriptingObjectWithIntPtrField<BitstreamPacker> self, int& value)
    {
        ORLIM_PACKER_OR_RETURN(packer, self)
        packer->Serialize(reinterpret_cast<unsigned int&>(value));
    }
    void BitStream_CUSTOM_Serializef(ScriptingObjectWithIntPtrField<BitstreamPacker> self, float& value, float maxDelta)
    {
        ORLIM_PACKER_OR_RETURN(packer, self)
        packer->Serialize(value, maxDelta);
    }
    void BitStream_CUSTOM_INTERNAL_CALL_Serializeq(ScriptingObjectWithIntPtrField<BitstreamPacker> self, Quaternionf& value, float maxDelta)
    {
        ORLIM_PACKER_OR_RETURN(packer, self)
        packer->Serialize(value, maxDelta);
    }
    void BitStream_CUSTOM_INTERNAL_CALL_Serializev(ScriptingObjectWithIntPtrField<BitstreamPacker> self, Vector3f& value, float maxDelta)
    {
        ORLIM_PACKER_OR_RETURN(packer, self)
        packer->Serialize(value, maxDelta);
    }
    void BitStream_CUSTOM_INTERNAL_CALL_Serializen(ScriptingObjectWithIntPtrField<BitstreamPacker> self, NetworkViewID& value)
    {
        ORLIM_PACKER_OR_RETURN(packer, self)
        packer->Serialize(value);
    }
    ScriptingBool BitStream_Get_Custom_PropIsReading(ScriptingObjectWithIntPtrField<BitstreamPacker> self)
    {
        BitstreamPacker* packer = self.GetPtr();
        if (packer == nullptr)
        {
            Scripting::RaiseNullException("CHECK_PTR");
            return 0;
        }
        return packer->IsReading() ? 1 : 0;
    }
    ScriptingBool BitStream_Get_Custom_PropIsWriting(ScriptingObjectWithIntPtrField<BitstreamPacker> self)
    {
        BitstreamPacker* packer = self.GetPtr();
        if (packer == nullptr)
        {
            Scripting::RaiseNullException("CHECK_PTR");
            return 0;
        }
        return packer->IsWriting() ? 1 : 0;
    }
    void BitStream_CUSTOM_Serialize(ScriptingObjectWithIntPtrField<BitstreamPacker> self, MonoString*& value)
    {
        ORLIM_PACKER_OR_RETURN(packer, self)
        std::string text = packer->IsWriting() && value != nullptr ? scripting_cpp_string_for(value) : std::string();
        packer->Serialize(text);
        if (packer->IsReading())
            value = Text(text);
    }
#undef ORLIM_PACKER_OR_RETURN

    MasterServerInterface& MasterServer() { return GetMasterServerInterface(); }
    MonoString* MasterServer_Get_Custom_PropIpAddress() { return Text(MasterServer().GetMasterServerAddress().ToString(false)); }
    void MasterServer_Set_Custom_PropIpAddress(ICallString ip)
    {
        RakNet::SystemAddress address = MasterServer().GetMasterServerAddress();
        address.SetBinaryAddress(ip.AsUTF8().c_str());
        MasterServer().SetMasterServerAddress(address);
    }
    int MasterServer_Get_Custom_PropPort() { return MasterServer().GetMasterServerAddress().port; }
    void MasterServer_Set_Custom_PropPort(int port)
    {
        RakNet::SystemAddress address = MasterServer().GetMasterServerAddress();
        address.port = uint16_t(port);
        MasterServer().SetMasterServerAddress(address);
    }
    void MasterServer_CUSTOM_RequestHostList(ICallString gameType) { MasterServer().QueryHostList(gameType.AsUTF8()); }

    MonoArray* Strings(const std::vector<std::string>& texts)
    {
        MonoArray* array = scripting_array_new(mono_get_string_class(), sizeof(MonoString*), texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            Scripting::SetScriptingArrayStringElementImpl(array, int(i), Text(texts[i]));
        return array;
    }
    MonoObject* NewHostData(const HostData& host)
    {
        MonoObject* managed = scripting_object_new(GetScriptingManager().GetCommonClasses().hostData);
        int useNat = host.useNat, connected = host.connectedPlayers, limit = host.playerLimit, port = host.port;
        ScriptingBool password = host.passwordProtected ? 1 : 0;
        MonoSetObjectField(managed, "m_Nat", &useNat);
        MonoSetObjectField(managed, "m_GameType", Text(host.gameType));
        MonoSetObjectField(managed, "m_GameName", Text(host.gameName));
        MonoSetObjectField(managed, "m_ConnectedPlayers", &connected);
        MonoSetObjectField(managed, "m_PlayerLimit", &limit);
        MonoSetObjectField(managed, "m_IP", Strings(host.IP));
        MonoSetObjectField(managed, "m_Port", &port);
        MonoSetObjectField(managed, "m_PasswordProtected", &password);
        MonoSetObjectField(managed, "m_Comment", Text(host.comment));
        MonoSetObjectField(managed, "m_GUID", Text(host.guid));
        return managed;
    }
    MonoArray* MasterServer_CUSTOM_PollHostList()
    {
        const std::vector<HostData>& hosts = MasterServer().PollHostList();
        MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().hostData, sizeof(MonoObject*), hosts.size());
        for (size_t i = 0; i < hosts.size(); ++i)
            mono_array_setref(array, i, NewHostData(hosts[i]));
        return array;
    }
    void MasterServer_CUSTOM_RegisterHost(ICallString gameType, ICallString gameName, ICallString comment)
    {
        MasterServer().RegisterHost(gameType.AsUTF8(), gameName.AsUTF8(), comment.AsUTF8());
    }
    void MasterServer_CUSTOM_UnregisterHost() { MasterServer().UnregisterHost(); }
    void MasterServer_CUSTOM_ClearHostList() { MasterServer().ClearHostList(); }
    int MasterServer_Get_Custom_PropUpdateRate() { return MasterServer().GetUpdateRate(); }
    void MasterServer_Set_Custom_PropUpdateRate(int seconds) { MasterServer().SetUpdateRate(seconds); }
    ScriptingBool MasterServer_Get_Custom_PropDedicatedServer() { return MasterServer().GetDedicatedServer() ? 1 : 0; }
    void MasterServer_Set_Custom_PropDedicatedServer(ScriptingBool dedicated) { MasterServer().SetDedicatedServer(dedicated != 0); }

    MonoObject* NetworkMessageInfo_CUSTOM_NullNetworkView(void*) { return nullptr; }
}

// In the order the managed runtime registers them; the reachability call, which the
// application group has no slot for, comes last.
#define ORLIM_NETWORKING_ICALLS(ICALL) \
    ICALL("OrlimEngine.NetworkPlayer::Internal_GetIPAddress", NetworkPlayer_CUSTOM_Internal_GetIPAddress) \
    ICALL("OrlimEngine.NetworkPlayer::Internal_GetPort", NetworkPlayer_CUSTOM_Internal_GetPort) \
    ICALL("OrlimEngine.NetworkPlayer::Internal_GetExternalIP", NetworkPlayer_CUSTOM_Internal_GetExternalIP) \
    ICALL("OrlimEngine.NetworkPlayer::Internal_GetExternalPort", NetworkPlayer_CUSTOM_Internal_GetExternalPort) \
    ICALL("OrlimEngine.NetworkPlayer::Internal_GetLocalIP", NetworkPlayer_CUSTOM_Internal_GetLocalIP) \
    ICALL("OrlimEngine.NetworkPlayer::Internal_GetLocalPort", NetworkPlayer_CUSTOM_Internal_GetLocalPort) \
    ICALL("OrlimEngine.NetworkPlayer::Internal_GetPlayerIndex", NetworkPlayer_CUSTOM_Internal_GetPlayerIndex) \
    ICALL("OrlimEngine.NetworkPlayer::Internal_GetGUID", NetworkPlayer_CUSTOM_Internal_GetGUID) \
    ICALL("OrlimEngine.NetworkPlayer::Internal_GetLocalGUID", NetworkPlayer_CUSTOM_Internal_GetLocalGUID) \
    ICALL("OrlimEngine.NetworkViewID::get_unassigned", NetworkViewID_Get_Custom_PropUnassigned) \
    ICALL("OrlimEngine.NetworkViewID::INTERNAL_CALL_Internal_IsMine", NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_IsMine) \
    ICALL("OrlimEngine.NetworkViewID::INTERNAL_CALL_Internal_GetOwner", NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetOwner) \
    ICALL("OrlimEngine.NetworkViewID::INTERNAL_CALL_Internal_GetString", NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString) \
    ICALL("OrlimEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare", NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare) \
    ICALL("OrlimEngine.Ping::.ctor", Ping_CUSTOM_Ping) \
    ICALL("OrlimEngine.Ping::DestroyPing", Ping_CUSTOM_DestroyPing) \
    ICALL("OrlimEngine.Ping::get_isDone", Ping_Get_Custom_PropIsDone) \
    ICALL("OrlimEngine.Ping::get_time", Ping_Get_Custom_PropTime) \
    ICALL("OrlimEngine.Ping::get_ip", Ping_Get_Custom_PropIp) \
    ICALL("OrlimEngine.NetworkView::Internal_RPC", NetworkView_CUSTOM_Internal_RPC) \
    ICALL("OrlimEngine.NetworkView::Internal_RPC_Target", NetworkView_CUSTOM_Internal_RPC_Target) \
    ICALL("OrlimEngine.NetworkView::get_observed", NetworkView_Get_Custom_PropObserved) \
    ICALL("OrlimEngine.NetworkView::set_observed", NetworkView_Set_Custom_PropObserved) \
    ICALL("OrlimEngine.NetworkView::get_stateSynchronization", NetworkView_Get_Custom_PropStateSynchronization) \
    ICALL("OrlimEngine.NetworkView::set_stateSynchronization", NetworkView_Set_Custom_PropStateSynchronization) \
    ICALL("OrlimEngine.NetworkView::Internal_GetViewID", NetworkView_CUSTOM_Internal_GetViewID) \
    ICALL("OrlimEngine.NetworkView::INTERNAL_CALL_Internal_SetViewID", NetworkView_CUSTOM_INTERNAL_CALL_Internal_SetViewID) \
    ICALL("OrlimEngine.NetworkView::get_group", NetworkView_Get_Custom_PropGroup) \
    ICALL("OrlimEngine.NetworkView::set_group", NetworkView_Set_Custom_PropGroup) \
    ICALL("OrlimEngine.NetworkView::SetScope", NetworkView_CUSTOM_SetScope) \
    ICALL("OrlimEngine.NetworkView::INTERNAL_CALL_Find", NetworkView_CUSTOM_INTERNAL_CALL_Find) \
    ICALL("OrlimEngine.Network::InitializeServer", Network_CUSTOM_InitializeServer) \
    ICALL("OrlimEngine.Network::Internal_InitializeServerDeprecated", Network_CUSTOM_Internal_InitializeServerDeprecated) \
    ICALL("OrlimEngine.Network::get_incomingPassword", Network_Get_Custom_PropIncomingPassword) \
    ICALL("OrlimEngine.Network::set_incomingPassword", Network_Set_Custom_PropIncomingPassword) \
    ICALL("OrlimEngine.Network::get_logLevel", Network_Get_Custom_PropLogLevel) \
    ICALL("OrlimEngine.Network::set_logLevel", Network_Set_Custom_PropLogLevel) \
    ICALL("OrlimEngine.Network::InitializeSecurity", Network_CUSTOM_InitializeSecurity) \
    ICALL("OrlimEngine.Network::Internal_ConnectToSingleIP", Network_CUSTOM_Internal_ConnectToSingleIP) \
    ICALL("OrlimEngine.Network::Internal_ConnectToGuid", Network_CUSTOM_Internal_ConnectToGuid) \
    ICALL("OrlimEngine.Network::Internal_ConnectToIPs", Network_CUSTOM_Internal_ConnectToIPs) \
    ICALL("OrlimEngine.Network::Disconnect", Network_CUSTOM_Disconnect) \
    ICALL("OrlimEngine.Network::CloseConnection", Network_CUSTOM_CloseConnection) \
    ICALL("OrlimEngine.Network::get_connections", Network_Get_Custom_PropConnections) \
    ICALL("OrlimEngine.Network::Internal_GetPlayer", Network_CUSTOM_Internal_GetPlayer) \
    ICALL("OrlimEngine.Network::Internal_AllocateViewID", Network_CUSTOM_Internal_AllocateViewID) \
    ICALL("OrlimEngine.Network::INTERNAL_CALL_Instantiate", Network_CUSTOM_INTERNAL_CALL_Instantiate) \
    ICALL("OrlimEngine.Network::INTERNAL_CALL_Destroy", Network_CUSTOM_INTERNAL_CALL_Destroy) \
    ICALL("OrlimEngine.Network::DestroyPlayerObjects", Network_CUSTOM_DestroyPlayerObjects) \
    ICALL("OrlimEngine.Network::INTERNAL_CALL_Internal_RemoveRPCs", Network_CUSTOM_INTERNAL_CALL_Internal_RemoveRPCs) \
    ICALL("OrlimEngine.Network::get_isClient", Network_Get_Custom_PropIsClient) \
    ICALL("OrlimEngine.Network::get_isServer", Network_Get_Custom_PropIsServer) \
    ICALL("OrlimEngine.Network::get_peerType", Network_Get_Custom_PropPeerType) \
    ICALL("OrlimEngine.Network::SetLevelPrefix", Network_CUSTOM_SetLevelPrefix) \
    ICALL("OrlimEngine.Network::GetLastPing", Network_CUSTOM_GetLastPing) \
    ICALL("OrlimEngine.Network::GetAveragePing", Network_CUSTOM_GetAveragePing) \
    ICALL("OrlimEngine.Network::get_sendRate", Network_Get_Custom_PropSendRate) \
    ICALL("OrlimEngine.Network::set_sendRate", Network_Set_Custom_PropSendRate) \
    ICALL("OrlimEngine.Network::get_isMessageQueueRunning", Network_Get_Custom_PropIsMessageQueueRunning) \
    ICALL("OrlimEngine.Network::set_isMessageQueueRunning", Network_Set_Custom_PropIsMessageQueueRunning) \
    ICALL("OrlimEngine.Network::SetReceivingEnabled", Network_CUSTOM_SetReceivingEnabled) \
    ICALL("OrlimEngine.Network::Internal_SetSendingGlobal", Network_CUSTOM_Internal_SetSendingGlobal) \
    ICALL("OrlimEngine.Network::Internal_SetSendingSpecific", Network_CUSTOM_Internal_SetSendingSpecific) \
    ICALL("OrlimEngine.Network::Internal_GetTime", Network_CUSTOM_Internal_GetTime) \
    ICALL("OrlimEngine.Network::get_minimumAllocatableViewIDs", Network_Get_Custom_PropMinimumAllocatableViewIDs) \
    ICALL("OrlimEngine.Network::set_minimumAllocatableViewIDs", Network_Set_Custom_PropMinimumAllocatableViewIDs) \
    ICALL("OrlimEngine.Network::get_useNat", Network_Get_Custom_PropUseNat) \
    ICALL("OrlimEngine.Network::set_useNat", Network_Set_Custom_PropUseNat) \
    ICALL("OrlimEngine.Network::get_natFacilitatorIP", Network_Get_Custom_PropNatFacilitatorIP) \
    ICALL("OrlimEngine.Network::set_natFacilitatorIP", Network_Set_Custom_PropNatFacilitatorIP) \
    ICALL("OrlimEngine.Network::get_natFacilitatorPort", Network_Get_Custom_PropNatFacilitatorPort) \
    ICALL("OrlimEngine.Network::set_natFacilitatorPort", Network_Set_Custom_PropNatFacilitatorPort) \
    ICALL("OrlimEngine.Network::TestConnection", Network_CUSTOM_TestConnection) \
    ICALL("OrlimEngine.Network::TestConnectionNAT", Network_CUSTOM_TestConnectionNAT) \
    ICALL("OrlimEngine.Network::get_connectionTesterIP", Network_Get_Custom_PropConnectionTesterIP) \
    ICALL("OrlimEngine.Network::set_connectionTesterIP", Network_Set_Custom_PropConnectionTesterIP) \
    ICALL("OrlimEngine.Network::get_connectionTesterPort", Network_Get_Custom_PropConnectionTesterPort) \
    ICALL("OrlimEngine.Network::set_connectionTesterPort", Network_Set_Custom_PropConnectionTesterPort) \
    ICALL("OrlimEngine.Network::HavePublicAddress", Network_CUSTOM_HavePublicAddress) \
    ICALL("OrlimEngine.Network::get_maxConnections", Network_Get_Custom_PropMaxConnections) \
    ICALL("OrlimEngine.Network::set_maxConnections", Network_Set_Custom_PropMaxConnections) \
    ICALL("OrlimEngine.Network::get_proxyIP", Network_Get_Custom_PropProxyIP) \
    ICALL("OrlimEngine.Network::set_proxyIP", Network_Set_Custom_PropProxyIP) \
    ICALL("OrlimEngine.Network::get_proxyPort", Network_Get_Custom_PropProxyPort) \
    ICALL("OrlimEngine.Network::set_proxyPort", Network_Set_Custom_PropProxyPort) \
    ICALL("OrlimEngine.Network::get_useProxy", Network_Get_Custom_PropUseProxy) \
    ICALL("OrlimEngine.Network::set_useProxy", Network_Set_Custom_PropUseProxy) \
    ICALL("OrlimEngine.Network::get_proxyPassword", Network_Get_Custom_PropProxyPassword) \
    ICALL("OrlimEngine.Network::set_proxyPassword", Network_Set_Custom_PropProxyPassword) \
    ICALL("OrlimEngine.BitStream::Serializeb", BitStream_CUSTOM_Serializeb) \
    ICALL("OrlimEngine.BitStream::Serializec", BitStream_CUSTOM_Serializec) \
    ICALL("OrlimEngine.BitStream::Serializes", BitStream_CUSTOM_Serializes) \
    ICALL("OrlimEngine.BitStream::Serializei", BitStream_CUSTOM_Serializei) \
    ICALL("OrlimEngine.BitStream::Serializef", BitStream_CUSTOM_Serializef) \
    ICALL("OrlimEngine.BitStream::INTERNAL_CALL_Serializeq", BitStream_CUSTOM_INTERNAL_CALL_Serializeq) \
    ICALL("OrlimEngine.BitStream::INTERNAL_CALL_Serializev", BitStream_CUSTOM_INTERNAL_CALL_Serializev) \
    ICALL("OrlimEngine.BitStream::INTERNAL_CALL_Serializen", BitStream_CUSTOM_INTERNAL_CALL_Serializen) \
    ICALL("OrlimEngine.BitStream::get_isReading", BitStream_Get_Custom_PropIsReading) \
    ICALL("OrlimEngine.BitStream::get_isWriting", BitStream_Get_Custom_PropIsWriting) \
    ICALL("OrlimEngine.BitStream::Serialize", BitStream_CUSTOM_Serialize) \
    ICALL("OrlimEngine.MasterServer::get_ipAddress", MasterServer_Get_Custom_PropIpAddress) \
    ICALL("OrlimEngine.MasterServer::set_ipAddress", MasterServer_Set_Custom_PropIpAddress) \
    ICALL("OrlimEngine.MasterServer::get_port", MasterServer_Get_Custom_PropPort) \
    ICALL("OrlimEngine.MasterServer::set_port", MasterServer_Set_Custom_PropPort) \
    ICALL("OrlimEngine.MasterServer::RequestHostList", MasterServer_CUSTOM_RequestHostList) \
    ICALL("OrlimEngine.MasterServer::PollHostList", MasterServer_CUSTOM_PollHostList) \
    ICALL("OrlimEngine.MasterServer::RegisterHost", MasterServer_CUSTOM_RegisterHost) \
    ICALL("OrlimEngine.MasterServer::UnregisterHost", MasterServer_CUSTOM_UnregisterHost) \
    ICALL("OrlimEngine.MasterServer::ClearHostList", MasterServer_CUSTOM_ClearHostList) \
    ICALL("OrlimEngine.MasterServer::get_updateRate", MasterServer_Get_Custom_PropUpdateRate) \
    ICALL("OrlimEngine.MasterServer::set_updateRate", MasterServer_Set_Custom_PropUpdateRate) \
    ICALL("OrlimEngine.MasterServer::get_dedicatedServer", MasterServer_Get_Custom_PropDedicatedServer) \
    ICALL("OrlimEngine.MasterServer::set_dedicatedServer", MasterServer_Set_Custom_PropDedicatedServer) \
    ICALL("OrlimEngine.NetworkMessageInfo::NullNetworkView", NetworkMessageInfo_CUSTOM_NullNetworkView) \
    ICALL("OrlimEngine.Application::get_internetReachability", Application_Get_Custom_PropInternetReachability)

ORLIM_DEFINE_BINDINGS_GROUP(Networking, ORLIM_NETWORKING_ICALLS)

namespace
{
    // Script network views get their stream from here: the same holder the calls above read.
    MonoObject* BindScriptBitStream(BitstreamPacker& packer)
    {
        MonoClass* bitStream = GetScriptingManager().GetCommonClasses().bitStream;
        if (bitStream == nullptr)
            return nullptr;
        ScriptingObjectWithIntPtrField<BitstreamPacker> stream{scripting_object_new(bitStream)};
        stream.SetPtr(&packer);
        return stream.GetScriptingObject();
    }
    void ClearScriptBitStream(MonoObject* object)
    {
        ScriptingObjectWithIntPtrField<BitstreamPacker>{object}.SetPtr(nullptr);
    }
    struct ScriptBitStreamRegistration
    {
        ScriptBitStreamRegistration() { SetScriptBitStreamBinder({&BindScriptBitStream, &ClearScriptBitStream}); }
    } s_ScriptBitStreamRegistration;
}
