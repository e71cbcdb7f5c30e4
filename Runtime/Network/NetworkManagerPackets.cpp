// One class, several source files: NetworkManager's handling of each packet the peer receives is here,
// its other members beside it in NetworkManager*.cpp.

#include "Runtime/Network/NetworkManager.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "External/RakNet/StringCompressor.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NetworkLog.h"
#include "Runtime/Network/NetworkManagerProtocol.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace RakNet;
using namespace NetworkProtocol;

// Handles the packet held in m_Packet: the message ID picks a handler, which reads sender and
// contents from that member, so it must stay set until the handler returns. The connection
// handlers carry an attempt from the acceptance, by way of facilitator or proxy where one is used,
// to the init request, and report failed attempts to scripts. A proxy's relayed messages are
// unwrapped and passed to the same code as direct ones, with the client's address in place of the
// proxy's. Several handlers compare the sender with a stored address, because the same ID means
// different things from a player, a facilitator or a proxy.
void NetworkManager::ProcessPacket(unsigned char messageID)
{
    switch (messageID)
    {
        case ID_PING: return;
        case ID_RPC: MsgRPC(); return;
        case ID_CONNECTION_REQUEST_ACCEPTED: MsgConnectionAccepted(); return;
        case ID_NAT_TARGET_NOT_CONNECTED:
        case ID_NAT_CONNECTION_TO_TARGET_LOST: MsgNatTargetGone(messageID); return;
        case ID_NAT_PUNCHTHROUGH_FAILED: MsgPunchthroughFailed(messageID); return;
        case ID_NAT_PUNCHTHROUGH_SUCCEEDED: MsgPunchthroughSucceeded(); return;
        case ID_CONNECTION_ATTEMPT_FAILED: MsgConnectionAttemptFailed(messageID); return;
        case ID_ALREADY_CONNECTED: MsgAlreadyConnected(messageID); return;
        case ID_NEW_INCOMING_CONNECTION: MsgNewIncomingConnection(); return;
        case ID_NO_FREE_INCOMING_CONNECTIONS:
        case ID_RSA_PUBLIC_KEY_MISMATCH:
        case ID_CONNECTION_BANNED:
        case ID_INVALID_PASSWORD: MsgConnectionRefused(messageID); return;
        case ID_DISCONNECTION_NOTIFICATION:
        case ID_CONNECTION_LOST: MsgConnectionClosed(messageID); return;
        case ID_MODIFIED_PACKET: ErrorString("A packet has been tampered with in transit."); return;
        case ID_PONG: MsgPong(); return;
        case kStateUpdateMessage:
        // Data, length and sender are passed explicitly because MsgRelayedMessage calls the same
        // method with an inner message and another address.
        case kInitialStateMessage: MsgStateUpdate(m_Packet->data, m_Packet->length, m_Packet->systemAddress); return;
        case kClientInitMessage: MsgClientInit(); return;
        case kRemoveRPCsMessage: MsgRemoveRPCs(); return;
        // The unassigned address marks a direct request; a relayed one passes the client's address
        // here.
        case kRequestInitMessage: MsgNewConnection(UNASSIGNED_SYSTEM_ADDRESS); return;
        case kRelayedFromClientMessage: MsgRelayedMessage(); return;
        case kProxyServerInitMessage: MsgProxyInit(); return;
        default:
            ErrorString(Format("Unhandled message %d from %s", messageID, NetworkAddressText(m_Packet->systemAddress).c_str()));
            return;
    }
}

// The peer finds and calls the registered RPC and returns an error text, or null when all went
// well.
void NetworkManager::MsgRPC()
{
    const char* error = m_Peer->HandleRPCPacket(m_Packet->data, m_Packet->length, m_Packet->systemAddress);
    // The text goes through "%s" because a percent sign in it would otherwise be read as a format.
    if (error != nullptr)
        NetworkError(m_DebugLevel, "%s", error);
}

// The facilitator is tested first because servers and clients both connect to it. The last branch
// takes each peer that isn't a server: CommonConnect doesn't set a peer type, so a peer that is
// still connecting isn't kClient yet.
void NetworkManager::MsgConnectionAccepted()
{
    const SystemAddress sender = m_Packet->systemAddress;
    if (m_UseNat && sender == m_FacilitatorAddress)
        FacilitatorConnected(sender);
    else if (m_PeerType == kServer)
        ServerConnectionAccepted(sender);
    else
        ClientConnectionAccepted(sender);
}

// A server only needs the connection to stand, so that clients can be led to it. A client goes on
// to ask for a way through to its target, and the answer comes back as one of the NAT messages.
void NetworkManager::FacilitatorConnected(const SystemAddress& facilitator)
{
    const std::string text = NetworkAddressText(facilitator);
    NetworkInfo(m_DebugLevel, "Connected to facilitator at %s\n", text.c_str());
    if (m_PeerType == kServer)
        return;
    NetworkInfo(m_DebugLevel, "Doing NAT punch through to %s using %s\n", m_TargetGUID.ToString(), text.c_str());
    m_Peer->OpenNAT(m_TargetGUID, facilitator);
}

void NetworkManager::ServerConnectionAccepted(const SystemAddress& sender)
{
    // A server connects out only to its facilitator and its proxy.
    if (sender != m_ProxyAddress)
    {
        NetworkError(m_DebugLevel, "Unhandled message %d from %s", int(ID_CONNECTION_REQUEST_ACCEPTED), NetworkAddressText(sender).c_str());
        return;
    }
    if (!m_UseProxy)
    {
        ErrorString("Connected to proxy server but proxy support not enabled.");
        return;
    }
    // The request is the ID byte alone. The proxy's answer arrives in MsgProxyInit, which tells
    // scripts that the server is ready.
    BitStream request;
    request.Write(uint8_t(kProxyServerInitMessage));
    if (m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, sender, false))
        NetworkInfo(m_DebugLevel, "Sending init req. to proxy server at %s", NetworkAddressText(sender).c_str());
    else
        ErrorString("Failed to send server init to proxy server.");
}

// Sends the first message after an acceptance. Directly that is a request to the server with the
// protocol version; through a proxy it names the server to reach, and m_ServerAddress keeps the
// value CommonConnect gave it.
void NetworkManager::ClientConnectionAccepted(const SystemAddress& sender)
{
    BitStream request;
    if (m_UseProxy)
    {
        // The proxy is told which server to reach, with the server's password.
        request.Write(uint8_t(kProxyClientInitMessage));
        // Address, password and flag must keep this order, since the stream holds no field names.
        m_ServerAddress.Write(request);
        StringCompressor::Instance()->EncodeString(m_ServerPassword.c_str(), 256, &request);
        request.Write(false);
        NetworkInfo(m_DebugLevel, "Sending init req. to %s, relayed through proxy", NetworkAddressText(m_ServerAddress).c_str());
    }
    else
    {
        // From here on the server can be told from other senders: MsgConnectionClosed and
        // RPCNetworkDestroy both compare against this address.
        m_ServerAddress = sender;
        request.Write(uint8_t(kRequestInitMessage));
        // The fixed width keeps the field at 32 bits on each platform.
        request.Write(int32_t(kProtocolVersion));
    }
    if (!m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, sender, false))
        ErrorString("Failed to send client init to server.");
    NetworkInfo(m_DebugLevel, "Connected to %s\n", NetworkAddressText(sender).c_str());
}

// Both messages mean that the target can't be reached, so scripts get the same event and only the
// message ID tells the cases apart.
void NetworkManager::MsgNatTargetGone(unsigned char messageID)
{
    const SystemAddress sender = m_Packet->systemAddress;
    const std::string senderText = NetworkAddressText(sender);
    // Only the facilitator speaks of targets; the GUID follows the ID.
    BitStream in(m_Packet->data, m_Packet->length, false);
    in.IgnoreBits(8);
    uint64_t target = 0;
    // The GUID is read only once the sender is known to be the facilitator; a packet too short to
    // hold it is dropped as well.
    if (!m_UseNat || sender != m_FacilitatorAddress || !in.Read(target))
    {
        NetworkError(m_DebugLevel, "Dropped NAT message %d from %s, which is not our facilitator or cannot be read", messageID, senderText.c_str());
        return;
    }
    if (messageID == ID_NAT_TARGET_NOT_CONNECTED)
        ErrorString(Format("NAT target %s not connected to NAT facilitator %s\n", RakNetGUID(target).ToString(), senderText.c_str()));
    else
        ErrorString(Format("Connection to target %s lost\n", RakNetGUID(target).ToString()));
    SendToAll(kConnectionAttemptFailed, messageID);
}

// Both ends can receive this. Only the one that started the punch-through has an attempt of its
// own to report to scripts; the other just logs.
void NetworkManager::MsgPunchthroughFailed(unsigned char messageID)
{
    BitStream in(m_Packet->data, m_Packet->length, false);
    in.IgnoreBits(8);
    bool initiator = false;
    // A packet too short to hold the flag counts as the receiving side.
    if (in.Read(initiator) && initiator)
    {
        ErrorString(Format("Initiating NAT punchthrough attempt to target %s failed\n", m_Packet->guid.ToString()));
        SendToAll(kConnectionAttemptFailed, messageID);
    }
    else
        ErrorString(Format("Receiving NAT punchthrough attempt from target %s failed\n", m_Packet->guid.ToString()));
}

// For the side that started it, the opened path is only the beginning: an ordinary connection
// follows, and its acceptance comes back through MsgConnectionAccepted.
void NetworkManager::MsgPunchthroughSucceeded()
{
    const SystemAddress sender = m_Packet->systemAddress;
    // The second byte says whether this peer started the punch-through: only then does it connect.
    if (m_Packet->length < 2 || m_Packet->data[1] == 0)
    {
        NetworkInfo(m_DebugLevel, "Successfully accepted NAT punchthrough connection from %s\n", NetworkAddressText(sender).c_str());
        return;
    }
    NetworkInfo(m_DebugLevel, "Successfully performed NAT punchthrough to %s\n", NetworkAddressText(sender).c_str());
    // The sender's address is the one the path was opened to, so it becomes the server's address
    // before the connection is tried.
    m_ServerAddress = sender;
    if (!m_Peer->Connect(NetworkAddressText(sender, false).c_str(), sender.port, m_ServerPassword.c_str(), int(m_ServerPassword.size()), 12, 500))
        ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
}

void NetworkManager::MsgConnectionAttemptFailed(unsigned char messageID)
{
    ErrorString(Format("The connection request to %s failed. Are you sure the server can be connected to?",
                       NetworkAddressText(m_Packet->systemAddress).c_str()));
    SendToAll(kConnectionAttemptFailed, messageID);
}

void NetworkManager::MsgAlreadyConnected(unsigned char messageID)
{
    NetworkError(m_DebugLevel,
                 "Failed to connect to %s because this system is already connected. This can occur when the network connection "
                 "is disconnected too quickly for the remote system to receive the disconnect notification, for example when "
                 "using Network.Disconnect(0).",
                 NetworkAddressText(m_Packet->systemAddress).c_str());
    SendToAll(kConnectionAttemptFailed, messageID);
}

// Turns a refusal into a readable reason and then reports it like other failed attempts. The cases
// match the IDs that ProcessPacket sends here; a new ID needs a case in both places, or an empty
// reason is logged.
void NetworkManager::MsgConnectionRefused(unsigned char messageID)
{
    const char* reason = "";
    switch (messageID)
    {
        case ID_NO_FREE_INCOMING_CONNECTIONS: reason = "The system we attempted to connect to is not accepting new connections."; break;
        case ID_RSA_PUBLIC_KEY_MISMATCH: reason = "We preset an RSA public key which does not match what the system we connected to is using."; break;
        case ID_CONNECTION_BANNED: reason = "We are banned from the system we attempted to connect to."; break;
        case ID_INVALID_PASSWORD:
            // Two passwords can be in play, the proxy's and the server's, and the sender tells
            // which was refused. An unset proxy address is ruled out first, so it can't match a
            // sender without an address.
            reason = m_ProxyAddress != UNASSIGNED_SYSTEM_ADDRESS && m_Packet->systemAddress == m_ProxyAddress
                         ? "The proxy server is using a password and has refused our connection because we did not set it correctly."
                         : "The remote system is using a password and has refused our connection because we did not set the correct password.";
            break;
    }
    ErrorString(reason);
    SendToAll(kConnectionAttemptFailed, messageID);
}

// The connection tester is looked for first, whatever this peer's role, so its probe isn't logged
// as a player or closed as a stranger.
void NetworkManager::MsgNewIncomingConnection()
{
    const SystemAddress sender = m_Packet->systemAddress;
    if (m_ConnTester != nullptr && sender == m_ConnTesterAddress)
    {
        // The tester reached our game port from outside: the public address test passed.
        m_ConnTester->ReportTestSucceeded();
        m_ConnTesterStatus = 2;
    }
    else if (m_PeerType == kServer)
        NetworkInfo(m_DebugLevel, "New connection established (%s)", NetworkAddressText(sender).c_str());
    else
    {
        // A client's peer has a listening socket too, so others can reach it. It closes such a
        // connection and tells the other side.
        m_Peer->CloseConnection(sender, true, 0, LOW_PRIORITY);
        NetworkError(m_DebugLevel, "New incoming connection but not a server.");
    }
}

// The order of the tests decides what a loss means. Former services and the tester are ignored,
// the facilitator is called again, and the proxy has its own rule; only then does a server take
// the sender for a player. Moved further down, the facilitator's loss would be handled as a client
// leaving.
void NetworkManager::MsgConnectionClosed(unsigned char messageID)
{
    const SystemAddress sender = m_Packet->systemAddress;
    // The services a server moved away from, and the connection tester, are not players: their goodbyes are not the game's.
    if (m_PeerType == kServer && (sender == m_OldMasterServerAddress || sender == m_OldFacilitatorAddress))
        return;
    if (sender == m_ConnTesterAddress)
        return;
    if (m_PeerType == kServer && sender == m_FacilitatorAddress)
    {
        // A server hosting by GUID is reachable only through its facilitator.
        if (m_Peer->Connect(NetworkAddressText(sender, false).c_str(), sender.port, "", 0, 12, 500))
            LogString("Connection lost to NAT facilitator, reconnecting.\n");
        else
            ErrorString(Format("Failed to reconnect to NAT facilitator at %s\n", NetworkAddressText(sender).c_str()));
        return;
    }
    // For a client the proxy is the way to its server, so losing it ends the game. A server only
    // logs it and carries on.
    if (m_UseProxy && sender == m_ProxyAddress)
    {
        LogString(Format("Lost connection to proxy server at %s", NetworkAddressText(sender).c_str()));
        if (m_PeerType == kClient)
            ClientConnectionDisconnected(messageID);
        return;
    }
    if (m_PeerType == kServer)
    {
        // The player ID is looked up for the log before MsgClientDidDisconnect handles the
        // departure.
        NetworkInfo(m_DebugLevel, "A client has disconnected from this server. Player ID %d, IP %s", GetIndexFromSystemAddress(sender),
                    NetworkAddressText(sender).c_str());
        MsgClientDidDisconnect(sender);
        return;
    }
    // Only the server's leaving ends a client's game.
    if (m_ServerAddress != UNASSIGNED_SYSTEM_ADDRESS && sender != m_ServerAddress)
        return;
    // Also reached while no server address is known: a closing that got past the tests above then
    // counts as the server's.
    LogString("The server has disconnected from the client. Most likely the server has shut down.");
    ClientConnectionDisconnected(messageID);
}

// Ends the search begun by the Connect that takes several hosts: the first to answer wins. Later
// pongs find the flag off and are only logged.
void NetworkManager::MsgPong()
{
    const SystemAddress sender = m_Packet->systemAddress;
    LogString(Format("Received pong from %s", NetworkAddressText(sender).c_str()));
    if (!m_PingingTargets)
        return;
    m_PingingTargets = false;
    // Uses the password that Connect stored before pinging. CommonConnect receives the member
    // itself by reference and may assign it to itself, which leaves a string unchanged.
    CommonConnect(NetworkAddressText(sender, false), sender.port, m_ServerPassword);
}

// Shared gate for what only a proxy may send. It needs all three: this peer is a server, uses a
// proxy, and the packet came from that proxy's address. It logs the refusal itself, so callers
// just return.
bool NetworkManager::IsFromProxyServer(const char* what)
{
    // Only the proxy server this server asked may speak for the clients it relays.
    const SystemAddress sender = m_Packet->systemAddress;
    if (m_PeerType == kServer && m_UseProxy && sender == m_ProxyAddress)
        return true;
    NetworkError(m_DebugLevel, "Ignored a %s from %s, which is not the proxy server", what, NetworkAddressText(sender).c_str());
    return false;
}

void NetworkManager::MsgProxyInit()
{
    // Only the proxy server this server asked may set its relay port.
    if (!IsFromProxyServer("proxy answer"))
        return;
    BitStream in(m_Packet->data, m_Packet->length, false);
    in.IgnoreBits(8);
    int32_t version = 0;
    uint16_t port = 0;
    // Version and port are both read before anything is stored, so a truncated answer leaves the
    // relay port as it was.
    if (!in.Read(version) || !in.Read(port))
    {
        NetworkError(m_DebugLevel, "Ignored a damaged proxy answer from %s", NetworkAddressText(m_Packet->systemAddress).c_str());
        return;
    }
    LogString(Format("Proxy version %d", int(version)));
    // Port 0 is the proxy's way of saying that it had none to give.
    if (port != 0)
    {
        m_RelayPort = port;
        LogString(Format("Successfully initialized relay service from proxy server. Using port %u.", unsigned(port)));
        // Scripts tell the outcomes apart by this number: -2 is a start through the proxy, -1
        // below a failed one, while a server without a proxy sends its player ID, 0.
        SendToAll(kServerInitialized, -2);
    }
    else
    {
        LogString("Failed to initialize relay service from proxy server. No available ports reported.");
        SendToAll(kServerInitialized, -1);
    }
}

// The packet is a relay header, made up of the message ID and the client's address, followed by
// the client's own message. The inner message ID picks the handler, as ProcessPacket does for
// direct packets.
void NetworkManager::MsgRelayedMessage()
{
    // Whoever relays clients speaks for them: only the configured proxy server may.
    if (!IsFromProxyServer("relayed message"))
        return;
    BitStream in(m_Packet->data, m_Packet->length, false);
    in.IgnoreBits(8);
    SystemAddress client;
    // At least one byte must follow the header, or the read of the inner ID below would run past
    // the end. A packet exactly as long as the header is refused.
    if (m_Packet->length <= kRelayHeaderSize || !client.Read(in))
    {
        NetworkError(m_DebugLevel, "Ignored a damaged relayed message from %s", NetworkAddressText(m_Packet->systemAddress).c_str());
        return;
    }
    unsigned char inner = m_Packet->data[kRelayHeaderSize];
    // A timestamped message has its real ID behind the timestamp. If the packet ends before that
    // ID, 0 is used instead of reading beyond the data.
    if (inner == ID_TIMESTAMP)
        inner = m_Packet->length > kRelayHeaderSize + kTimestampHeaderSize ? m_Packet->data[kRelayHeaderSize + kTimestampHeaderSize] : 0;
    // The whole inner message is passed on, with its timestamp if it has one; only the relay
    // header is cut off.
    const unsigned char* message = m_Packet->data + kRelayHeaderSize;
    const unsigned length = m_Packet->length - kRelayHeaderSize;
    // Only these kinds are taken from a relayed client; others are logged and dropped.
    switch (inner)
    {
        case ID_RPC: MsgRelayedRPC(client, message, length); return;
        case ID_DISCONNECTION_NOTIFICATION:
            NetworkInfo(m_DebugLevel, "A proxied client has disconnected from this server. Player ID %d, IP %s", GetIndexFromSystemAddress(client),
                        NetworkAddressText(client).c_str());
            MsgClientDidDisconnect(client);
            return;
        case kStateUpdateMessage:
        case kInitialStateMessage:
            NetworkLog(m_DebugLevel, "State update from client %s, through proxy", NetworkAddressText(client).c_str());
            // The client's address is given as the sender. The proxy's would make the updates of
            // all relayed clients look like those of one peer.
            MsgStateUpdate(message, length, client);
            return;
        case kRequestInitMessage: MsgNewConnection(client); return;
        default:
            NetworkError(m_DebugLevel, "Unhandled relayed message %d from %s", int(inner), NetworkAddressText(m_Packet->systemAddress).c_str());
            return;
    }
}

// The client must already be a player, so a relayed init request has to come before its RPCs.
void NetworkManager::MsgRelayedRPC(const SystemAddress& client, const unsigned char* message, unsigned length)
{
    if (GetPlayerEntry(client) == nullptr)
    {
        NetworkError(m_DebugLevel, "Ignored a relayed message from %s, who is not a player", NetworkAddressText(client).c_str());
        return;
    }
    // With the client's address as sender, handlers such as RPCNetworkInstantiate look up that
    // player's entry and check ownership against the player, not the proxy.
    const char* error = m_Peer->HandleRPCPacket(message, length, client);
    if (error != nullptr)
        NetworkError(m_DebugLevel, "Error receiving proxy RPC: %s", error);
}
