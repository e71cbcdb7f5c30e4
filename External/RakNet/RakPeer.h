#pragma once

// The UDP peer: connections with passwords, unreliable, sequenced, reliable and
// ordered messages over 32 ordering channels, large messages split and joined,
// time stamps converted to the receiver's clock, and named RPCs. A thread of its
// own receives, acknowledges, resends, pings and times connections out; every
// call may come from any thread. Everything that arrives is outside input.

#include <cstdint>
#include "External/RakNet/RakNetStatistics.h"
#include "External/RakNet/RakNetTypes.h"

namespace RakNet
{
    class BitStream;
    struct RakPeerState;

    class RakPeer
    {
    public:
        RakPeer();
        ~RakPeer();

        // Binds one socket (port 0: chosen by the system) and starts the thread,
        // which waits at most threadSleepTimer ms for a datagram between its passes.
        bool Startup(unsigned short maxConnections, int threadSleepTimer, unsigned short localPort, const char* bindAddress = nullptr);
        // Tells every connection, waits up to blockDuration ms for them to hear it,
        // then stops the thread and closes the socket. Queued packets are dropped.
        void Shutdown(unsigned int blockDuration, unsigned char orderingChannel = 0, PacketPriority priority = LOW_PRIORITY);
        bool IsActive() const;

        void SetMaximumIncomingConnections(unsigned short count);
        unsigned short GetMaximumIncomingConnections() const;
        // An empty password (or length 0) lets everybody in.
        void SetIncomingPassword(const char* password, int length);
        void GetIncomingPassword(char* password, int* length) const;
        // Connections that stay silent this long are lost; 10 s by default.
        void SetTimeoutTime(Time milliseconds);

        // Starts connecting: the request is repeated until answered or the attempts
        // run out (ID_CONNECTION_ATTEMPT_FAILED). False when not active or the host
        // cannot be read.
        bool Connect(const char* host, unsigned short remotePort, const char* password, int passwordLength,
                     unsigned int connectionAttempts = 12, unsigned int timeBetweenAttemptsMS = 500);
        void CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification, unsigned char orderingChannel = 0,
                             PacketPriority priority = LOW_PRIORITY);
        bool IsConnected(const SystemAddress& target) const;
        unsigned short NumberOfConnections() const;

        // To one address, or with broadcast to every connection but that address.
        bool Send(const char* data, int length, PacketPriority priority, PacketReliability reliability, char orderingChannel,
                  const SystemAddress& target, bool broadcast);
        bool Send(const BitStream* stream, PacketPriority priority, PacketReliability reliability, char orderingChannel,
                  const SystemAddress& target, bool broadcast);
        // Unconnected ping; an answer arrives as ID_PONG with the 64-bit time sent.
        bool Ping(const char* host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections);

        // The next packet; RPCs are run here and not returned.
        Packet* Receive();
        // The next packet, RPCs included (for HandleRPCPacket in order with the rest).
        Packet* ReceiveIgnoreRPC();
        void DeallocatePacket(Packet* packet);

        void RegisterAsRemoteProcedureCall(const char* name, RPCFunction function, void* userData = nullptr);
        void UnregisterAsRemoteProcedureCall(const char* name);
        // Sends the named RPC with the stream's bits as its payload, preceded by the
        // time stamp when one is given.
        bool RPC(const char* name, const BitStream* parameters, PacketPriority priority, PacketReliability reliability,
                 char orderingChannel, const SystemAddress& target, bool broadcast, const Time* includedTimestamp);
        // The proxy form: proxy byte, proxied target's address, the time stamp and the
        // RPC message, sent to `target` (the proxy).
        bool RPC(const char* name, const BitStream* parameters, PacketPriority priority, PacketReliability reliability,
                 char orderingChannel, const SystemAddress& target, const Time* includedTimestamp, MessageID proxyType,
                 const SystemAddress& proxyTarget);
        // Runs the handler of an RPC message (a packet of ReceiveIgnoreRPC); the error
        // text when it cannot, else null. The text lives until the next call on this thread.
        const char* HandleRPCPacket(const unsigned char* data, unsigned int length, const SystemAddress& sender);

        // Reads one datagram as if it had come from the address: the receive thread's
        // own path, for replaying captured or generated traffic.
        void HandleIncomingDatagram(const SystemAddress& from, const unsigned char* data, unsigned int length);

        RakNetGUID GetMyGUID() const;
        RakNetGUID GetGuidFromSystemAddress(const SystemAddress& address) const;
        // The bound address (127.0.0.1 when bound to any) and port.
        SystemAddress GetInternalID() const;
        // This peer's address as the remote system saw it when the connection was made.
        SystemAddress GetExternalID(const SystemAddress& target) const;
        int GetLastPing(const SystemAddress& target) const;
        // The mean of every round trip measured on the connection; -1 before the first.
        int GetAveragePing(const SystemAddress& target) const;
        void SetOccasionalPing(bool doPing);

        // Delays what this peer sends, as a slow link would: every datagram waits
        // minExtraPing ms plus up to extraPingVariance ms more, and datagrams leave no
        // faster than maxSendBPS bits per second (0: no limit). All zero turns it off.
        void ApplyNetworkSimulator(double maxSendBPS, unsigned short minExtraPing, unsigned short extraPingVariance);
        bool IsNetworkSimulatorActive() const;

        // The NAT punch-through client: attached with the facilitator's address (unassigned
        // detaches it). Only that connection's punch-through messages are taken.
        void SetNatPunchthroughFacilitator(const SystemAddress& facilitator);
        // Asks the facilitator to open the NAT towards the target. Success arrives as
        // ID_NAT_PUNCHTHROUGH_SUCCEEDED from the target's address (the byte after the ID
        // non-zero on the side that asked); failure as ID_NAT_PUNCHTHROUGH_FAILED (the bit
        // after the ID set on that side), or the facilitator's 69 or 71.
        bool OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator);

        // The NAT type detection client: asks the connected detection server for this
        // peer's NAT type, answering its probes until the result (ID_NAT_TYPE_DETECTION_RESULT,
        // the type in the byte after the ID) arrives from it. A probe (ID, uint32 number) that
        // reaches this peer from anywhere is answered to its sender; one the server sends over
        // the connection with a uint16 port after the number is answered to that port of the
        // server's host. Four answers at most.
        bool StartNatTypeDetection(const SystemAddress& server);

        // Connections this peer accepts from now on are sealed (AES-256-GCM under keys
        // agreed with X25519, made now and kept in memory only); requests without the
        // sealed handshake are refused with ID_RSA_PUBLIC_KEY_MISMATCH. False while active.
        bool InitializeSecurity();
        void DisableSecurity();
        bool IsSecurityEnabled() const;

        // The counters of one connection; false when there is none to that address.
        bool GetStatistics(const SystemAddress& target, RakNetStatistics& statistics) const;

    private:
        RakPeer(const RakPeer&) = delete;
        RakPeer& operator=(const RakPeer&) = delete;

        RakPeerState* m_State;
    };
}
