// The transport as scripts reach it: holders of the four configurations and the
// static calls, each reaching the manager once the transport has started.
#include "generated/common/modules/QNETworkingBindings.h"

#include <cstring>
#include <string>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Networking/QNETConnection.h"
#include "Runtime/Networking/QNETManager.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
typedef ScriptingObjectWithIntPtrField<QNETConnectionConfig> ConfigArg;
typedef ScriptingObjectWithIntPtrField<QNETHostTopology> TopologyArg;
typedef ScriptingObjectWithIntPtrField<QNETGlobalProfile> GlobalArg;
typedef ScriptingObjectWithIntPtrField<QNETConnectionSimulatorConfig> SimulatorArg;

// Process-wide and unguarded: scripts call on the main thread only.
int s_nextSceneId = 1;

// The manager, or the exception scripts get before Init().
QNETManager* Transport()
{
    QNETManager* manager = QNETManager::Get();
    if (manager == nullptr)
        Scripting::RaiseNullException("%s", QNETManager::NotStartedMessage());
    return manager;
}

#define ORLIM_TRANSPORT_OR_RETURN(var, ...) \
    QNETManager* var = Transport();         \
    if (var == nullptr)                     \
        return __VA_ARGS__;

// The first `size` bytes of a script's array; false (and an exception) when they are not all there.
bool ScriptBuffer(MonoArray* array, int size, void*& bytes)
{
    const int length = array != nullptr ? int(scripting_array_length(array)) : 0;
    if (size < 0 || size > length)
    {
        Scripting::RaiseArgumentException("size %d does not fit a buffer of %d bytes", size, length);
        return false;
    }
    bytes = length > 0 ? scripting_array_element_ptr(array, 0, 1) : nullptr;
    return true;
}

template<class T>
void DisposeHolder(ScriptingObjectWithIntPtrField<T> self)
{
    T* native = self.GetPtr();
    if (native == nullptr)
        return;
    ORLIM_DELETE(native, kMemQnet);
    self.SetPtr(nullptr);
}

// The receiver of an InitWrapper call; false, after the holder's exception, when there is none.
bool HasReceiver(MonoObject* object)
{
    if (object != nullptr)
        return true;
    Scripting::RaiseNullException("GetRef");
    return false;
}

template<class T>
void ReplaceHolder(ScriptingObjectWithIntPtrField<T> self, T* native)
{
    DisposeHolder(self);
    self.SetPtr(native);
}
}

void ConnectionSimulatorConfig_CUSTOM_ConnectionSimulatorConfig(SimulatorArg self, int outMinDelay, int outAvgDelay, int inMinDelay, int inAvgDelay,
                                                                 float packetLossPercentage)
{
    if (self.GetScriptingObject() == nullptr)
        return;
    ReplaceHolder(self, ORLIM_NEW(QNETConnectionSimulatorConfig, kMemQnet)(outMinDelay, outAvgDelay, inMinDelay, inAvgDelay, packetLossPercentage));
}

void ConnectionSimulatorConfig_CUSTOM_Dispose(SimulatorArg self) { DisposeHolder(self); }

// Connection configuration.

void ConnectionConfigInternal_CUSTOM_InitWrapper(ConfigArg self)
{
    if (HasReceiver(self.GetScriptingObject()))
        ReplaceHolder(self, ORLIM_NEW(QNETConnectionConfig, kMemQnet)());
}

unsigned char ConnectionConfigInternal_CUSTOM_AddChannel(ConfigArg self, int value)
{
    ORLIM_HOLDER_OR_RETURN(config, self, 0)
    return config->AddChannel(uint8_t(value));
}

int ConnectionConfigInternal_CUSTOM_GetChannel(ConfigArg self, int i)
{
    ORLIM_HOLDER_OR_RETURN(config, self, 0)
    if (i < 0 || i > int(config->GetChannelSize()))
    {
        Scripting::RaiseOutOfRangeException("requested channel greater than channel size");
        return 0;
    }
    return config->GetChannel(uint8_t(i));
}

void ConnectionConfigInternal_CUSTOM_InitPacketSize(ConfigArg self, unsigned short value)
{
    ORLIM_HOLDER_OR_RETURN(config, self)
    if (!config->SetPacketSize(value))
        Scripting::RaiseOutOfRangeException("PacketSize is too small");
}

#define ORLIM_CONFIG_SETTER(Field, Type)                                               \
    void ConnectionConfigInternal_CUSTOM_Init##Field(ConfigArg self, Type value)        \
    {                                                                                  \
        ORLIM_HOLDER_OR_RETURN(config, self)                                           \
        config->Field = value;                                                         \
    }
ORLIM_CONFIG_SETTER(FragmentSize, unsigned short)
ORLIM_CONFIG_SETTER(ResendTimeout, unsigned int)
ORLIM_CONFIG_SETTER(DisconnectTimeout, unsigned int)
ORLIM_CONFIG_SETTER(ConnectTimeout, unsigned int)
ORLIM_CONFIG_SETTER(MinUpdateTimeout, unsigned int)
ORLIM_CONFIG_SETTER(PingTimeout, unsigned int)
ORLIM_CONFIG_SETTER(ReducedPingTimeout, unsigned int)
ORLIM_CONFIG_SETTER(AllCostTimeout, unsigned int)
ORLIM_CONFIG_SETTER(NetworkDropThreshold, unsigned char)
ORLIM_CONFIG_SETTER(OverflowDropThreshold, unsigned char)
ORLIM_CONFIG_SETTER(MaxConnectionAttempt, unsigned char)
ORLIM_CONFIG_SETTER(AckDelay, unsigned int)
ORLIM_CONFIG_SETTER(MaxCombinedReliableMessageSize, unsigned short)
ORLIM_CONFIG_SETTER(MaxCombinedReliableMessageCount, unsigned short)
ORLIM_CONFIG_SETTER(MaxSentMessageQueueSize, unsigned short)
#undef ORLIM_CONFIG_SETTER

void ConnectionConfigInternal_CUSTOM_Dispose(ConfigArg self) { DisposeHolder(self); }

// Host topology.

void HostTopologyInternal_CUSTOM_InitWrapper(TopologyArg self, ConfigArg config, int maxDefaultConnections)
{
    ORLIM_HOLDER_OR_RETURN(defaultConfig, config)
    if (HasReceiver(self.GetScriptingObject()))
        ReplaceHolder(self, ORLIM_NEW(QNETHostTopology, kMemQnet)(*defaultConfig, uint16_t(maxDefaultConnections)));
}

int HostTopologyInternal_CUSTOM_AddSpecialConnectionConfigWrapper(TopologyArg self, ConfigArg config)
{
    ORLIM_HOLDER_OR_RETURN(topology, self, 0)
    ORLIM_HOLDER_OR_RETURN(special, config, 0)
    return topology->AddSpecialConnectionConfig(*special);
}

void HostTopologyInternal_CUSTOM_InitReceivedPoolSize(TopologyArg self, unsigned short value)
{
    ORLIM_HOLDER_OR_RETURN(topology, self)
    topology->ReceivedPoolSize = value;
}

void HostTopologyInternal_CUSTOM_InitSentMessagePoolSize(TopologyArg self, unsigned short value)
{
    ORLIM_HOLDER_OR_RETURN(topology, self)
    topology->SentMessagePoolSize = value;
}

void HostTopologyInternal_CUSTOM_InitMessagePoolSizeGrowthFactor(TopologyArg self, float value)
{
    ORLIM_HOLDER_OR_RETURN(topology, self)
    topology->MessagePoolSizeGrowthFactor = value;
}

void HostTopologyInternal_CUSTOM_Dispose(TopologyArg self) { DisposeHolder(self); }

// Global configuration.

void GlobalConfigInternal_CUSTOM_InitWrapper(GlobalArg self)
{
    if (HasReceiver(self.GetScriptingObject()))
        ReplaceHolder(self, ORLIM_NEW(QNETGlobalProfile, kMemQnet)());
}

#define ORLIM_GLOBAL_SETTER(Field, Type)                                            \
    void GlobalConfigInternal_CUSTOM_Init##Field(GlobalArg self, Type value)         \
    {                                                                               \
        ORLIM_HOLDER_OR_RETURN(profile, self)                                       \
        profile->Field = value;                                                     \
    }
ORLIM_GLOBAL_SETTER(ThreadAwakeTimeout, unsigned int)
ORLIM_GLOBAL_SETTER(ReactorModel, unsigned char)
ORLIM_GLOBAL_SETTER(ReactorMaximumReceivedMessages, unsigned short)
ORLIM_GLOBAL_SETTER(ReactorMaximumSentMessages, unsigned short)
ORLIM_GLOBAL_SETTER(MaxPacketSize, unsigned short)
#undef ORLIM_GLOBAL_SETTER

void GlobalConfigInternal_CUSTOM_Dispose(GlobalArg self) { DisposeHolder(self); }

// The transport.

void NetworkTransport_CUSTOM_InitWithNoParameters() { QNETManager::InitializeClass(nullptr); }
void NetworkTransport_CUSTOM_InitWithParameters(GlobalArg config) { QNETManager::InitializeClass(config.GetPtr()); }
void NetworkTransport_CUSTOM_Shutdown() { QNETManager::Cleanup(); }

MonoString* NetworkTransport_CUSTOM_GetAssetId(MonoObject*)
{
    // Objects carry no asset ID in this player.
    return scripting_string_new("");
}

void NetworkTransport_CUSTOM_AddSceneId(int id)
{
    if (id >= s_nextSceneId)
        s_nextSceneId = id + 1;
}

int NetworkTransport_CUSTOM_GetNextSceneId() { return s_nextSceneId++; }

void NetworkTransport_CUSTOM_ConnectAsNetworkHost(int hostId, ICallString address, int port, unsigned long long network, unsigned long long source,
                                                  unsigned short node, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager)
    manager->ConnectAsNetworkHost(hostId, address.AsUTF8().c_str(), uint16_t(port), network, source, node, &error);
}

void NetworkTransport_CUSTOM_DisconnectNetworkHost(int hostId, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager)
    manager->DisconnectNetworkHost(hostId, &error);
}

int NetworkTransport_CUSTOM_ReceiveRelayEventFromHost(int hostId, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, QNET::kNothing)
    return manager->PopRelayHostData(hostId, &error);
}

int NetworkTransport_CUSTOM_ConnectToNetworkPeer(int hostId, ICallString address, int port, int exceptionConnectionId, int relaySlotId,
                                                 unsigned long long network, unsigned long long source, unsigned short node, int bytesPerSec,
                                                 float bucketSizeFactor, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    return manager->ConnectToNetworkPeer(hostId, address.AsUTF8().c_str(), uint16_t(port), uint16_t(exceptionConnectionId), uint16_t(relaySlotId),
                                         bucketSizeFactor, network, source, node, uint32_t(bytesPerSec), &error);
}

int NetworkTransport_CUSTOM_GetCurrentIncomingMessageAmount()
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    return int(manager->GetCurrentIncomingMessageAmount());
}

int NetworkTransport_CUSTOM_GetCurrentOutgoingMessageAmount()
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    return int(manager->GetCurrentOutgoingMessageAmount());
}

#define ORLIM_CONNECTION_FIGURE(Name)                                                         \
    int NetworkTransport_CUSTOM_##Name(int hostId, int connectionId, unsigned char& error)      \
    {                                                                                         \
        ORLIM_TRANSPORT_OR_RETURN(manager, 0)                                                 \
        return int(manager->Name(hostId, uint16_t(connectionId), &error));                    \
    }
ORLIM_CONNECTION_FIGURE(GetCurrentRtt)
ORLIM_CONNECTION_FIGURE(GetPacketSentRate)
ORLIM_CONNECTION_FIGURE(GetPacketReceivedRate)
ORLIM_CONNECTION_FIGURE(GetRemotePacketReceivedRate)
#undef ORLIM_CONNECTION_FIGURE

int NetworkTransport_CUSTOM_GetNetIOTimeuS()
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    return manager->GetNetIOTimeuS();
}

MonoString* NetworkTransport_CUSTOM_GetConnectionInfo(int hostId, int connectionId, int& port, unsigned long long& network, unsigned short& dstNode,
                                                      unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, nullptr)
    char address[255] = {0};
    uint64_t networkID = 0;
    uint16_t node = 0;
    manager->GetConnectionInfo(hostId, uint16_t(connectionId), address, sizeof(address), &port, &networkID, &node, &error);
    network = networkID;
    dstNode = node;
    return scripting_string_new(address);
}

int NetworkTransport_CUSTOM_GetNetworkTimestamp()
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    return int(manager->GetNetworkTimestamp());
}

int NetworkTransport_CUSTOM_GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    return manager->GetRemoteDelayTimeMS(hostId, uint16_t(connectionId), uint32_t(remoteTime), &error);
}

ScriptingBool NetworkTransport_CUSTOM_StartSendMulticast(int hostId, int channelId, MonoArray* buffer, int size, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    void* bytes = nullptr;
    if (!ScriptBuffer(buffer, size, bytes))
        return 0;
    return manager->StartSendMulticast(hostId, uint8_t(channelId), bytes, size, &error) ? 1 : 0;
}

ScriptingBool NetworkTransport_CUSTOM_SendMulticast(int hostId, int connectionId, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    return manager->SendMulticast(hostId, uint16_t(connectionId), &error) ? 1 : 0;
}

ScriptingBool NetworkTransport_CUSTOM_FinishSendMulticast(int hostId, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    return manager->FinishSendMulticast(hostId, &error) ? 1 : 0;
}

int NetworkTransport_CUSTOM_AddWsHostWrapper(TopologyArg topologyInt, ICallString ip, int port)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, -1)
    ORLIM_HOLDER_OR_RETURN(topology, topologyInt, -1)
    const std::string address = ip.AsUTF8();
    return manager->AddWsHost(*topology, address.c_str(), uint16_t(port));
}

int NetworkTransport_CUSTOM_AddWsHostWrapperWithoutIp(TopologyArg topologyInt, int port)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, -1)
    ORLIM_HOLDER_OR_RETURN(topology, topologyInt, -1)
    return manager->AddWsHost(*topology, nullptr, uint16_t(port));
}

int NetworkTransport_CUSTOM_AddHostWrapper(TopologyArg topologyInt, ICallString ip, int port, int minTimeout, int maxTimeout)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, -1)
    ORLIM_HOLDER_OR_RETURN(topology, topologyInt, -1)
    const std::string address = ip.AsUTF8();
    return manager->AddHost(*topology, address.c_str(), uint16_t(port), minTimeout, maxTimeout);
}

int NetworkTransport_CUSTOM_AddHostWrapperWithoutIp(TopologyArg topologyInt, int port, int minTimeout, int maxTimeout)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, -1)
    ORLIM_HOLDER_OR_RETURN(topology, topologyInt, -1)
    return manager->AddHost(*topology, nullptr, uint16_t(port), minTimeout, maxTimeout);
}

ScriptingBool NetworkTransport_CUSTOM_RemoveHost(int hostId)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    return manager->RemoveHost(hostId) ? 1 : 0;
}

ScriptingBool NetworkTransport_Get_Custom_PropIsStarted() { return QNETManager::IsStarted() ? 1 : 0; }

int NetworkTransport_CUSTOM_Connect(int hostId, ICallString address, int port, int exeptionConnectionId, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    const std::string text = address.AsUTF8();
    return manager->Connect(hostId, text.c_str(), uint16_t(port), uint16_t(exeptionConnectionId), &error);
}

int NetworkTransport_CUSTOM_Internal_ConnectEndPoint(int hostId, void* sockAddrStorage, int sockAddrStorageLen, int exceptionConnectionId,
                                                     unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    return manager->ConnectSockAddr(hostId, static_cast<const sockaddr*>(sockAddrStorage), socklen_t(sockAddrStorageLen),
                                    uint16_t(exceptionConnectionId), &error);
}

int NetworkTransport_CUSTOM_ConnectWithSimulator(int hostId, ICallString address, int port, int exeptionConnectionId, unsigned char& error,
                                                 SimulatorArg)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    const std::string text = address.AsUTF8();
    return manager->ConnectWithSimulator(hostId, text.c_str(), uint16_t(port), uint16_t(exeptionConnectionId), &error);
}

ScriptingBool NetworkTransport_CUSTOM_Disconnect(int hostId, int connectionId, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    return manager->Disconnect(hostId, uint16_t(connectionId), &error) ? 1 : 0;
}

ScriptingBool NetworkTransport_CUSTOM_Send(int hostId, int connectionId, int channelId, MonoArray* buffer, int size, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    void* bytes = nullptr;
    if (!ScriptBuffer(buffer, size, bytes))
        return 0;
    return manager->Send(hostId, uint16_t(connectionId), uint8_t(channelId), bytes, size, &error) ? 1 : 0;
}

namespace
{
// One receive into the script's buffer, the results widened to the script's integers.
template<class Pop>
int ReceiveInto(MonoArray* buffer, int bufferSize, int& connectionId, int& channelId, int& receivedSize, Pop pop)
{
    void* bytes = nullptr;
    if (!ScriptBuffer(buffer, bufferSize, bytes))
        return QNET::kNothing;
    uint16_t connection = 0;
    uint8_t channel = 0;
    size_t received = 0;
    const int kind = pop(&connection, &channel, bytes, size_t(bufferSize), &received);
    connectionId = connection;
    channelId = channel;
    receivedSize = int(received);
    return kind;
}
}

int NetworkTransport_CUSTOM_Receive(int& hostId, int& connectionId, int& channelId, MonoArray* buffer, int bufferSize, int& receivedSize,
                                    unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, QNET::kNothing)
    return ReceiveInto(buffer, bufferSize, connectionId, channelId, receivedSize,
                       [&](uint16_t* connection, uint8_t* channel, void* bytes, size_t size, size_t* received) {
                           return manager->PopData(&hostId, connection, channel, bytes, size, received, &error);
                       });
}

int NetworkTransport_CUSTOM_ReceiveFromHost(int hostId, int& connectionId, int& channelId, MonoArray* buffer, int bufferSize, int& receivedSize,
                                            unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, QNET::kNothing)
    return ReceiveInto(buffer, bufferSize, connectionId, channelId, receivedSize,
                       [&](uint16_t* connection, uint8_t* channel, void* bytes, size_t size, size_t* received) {
                           return manager->PopDataFromHost(hostId, connection, channel, bytes, size, received, &error);
                       });
}

void NetworkTransport_CUSTOM_SetPacketStat(int direction, int packetStatId, int value)
{
    ORLIM_TRANSPORT_OR_RETURN(manager)
    manager->SetPacketStat(direction, packetStatId, value);
}

ScriptingBool NetworkTransport_CUSTOM_StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion, MonoArray* buffer,
                                                              int size, int timeout, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    void* bytes = nullptr;
    if (!ScriptBuffer(buffer, size, bytes))
        return 0;
    return manager->StartBroadcastDiscovery(hostId, broadcastPort, key, version, subversion, bytes, size, timeout, &error) ? 1 : 0;
}

void NetworkTransport_CUSTOM_StopBroadcastDiscovery()
{
    ORLIM_TRANSPORT_OR_RETURN(manager)
    manager->StopBroadcastDiscovery();
}

ScriptingBool NetworkTransport_CUSTOM_IsBroadcastDiscoveryRunning()
{
    ORLIM_TRANSPORT_OR_RETURN(manager, 0)
    return manager->IsBroadcastDiscoveryRunning() ? 1 : 0;
}

void NetworkTransport_CUSTOM_SetBroadcastCredentials(int hostId, int key, int version, int subversion, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager)
    error = QNET::kOk;
    if (!manager->CheckHost(hostId))
    {
        error = QNET::kWrongHost;
        return;
    }
    manager->SetBroadcastCredentials(hostId, uint32_t(key), uint32_t(version), uint32_t(subversion), &error);
}

MonoString* NetworkTransport_CUSTOM_GetBroadcastConnectionInfo(int hostId, int& port, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager, nullptr)
    char address[256] = {0};
    manager->GetBroadcastConnectionInfo(hostId, address, sizeof(address) - 1, &port, &error);
    return scripting_string_new(address);
}

void NetworkTransport_CUSTOM_GetBroadcastConnectionMessage(int hostId, MonoArray* buffer, int bufferSize, int& receivedSize, unsigned char& error)
{
    ORLIM_TRANSPORT_OR_RETURN(manager)
    void* bytes = nullptr;
    if (!ScriptBuffer(buffer, bufferSize, bytes))
        return;
    size_t received = 0;
    manager->GetBroadcastConnectionMessage(hostId, bytes, size_t(bufferSize), &received, &error);
    receivedSize = int(received);
}
