#pragma once

// One connection slot of a host, in its two halves: the user side that scripts
// drive on the main thread and the network side that the servicing thread runs.
// The state word and the error byte are the contract between them.

#include <atomic>
#include <cstdint>
#include <sys/socket.h>
#include "Runtime/Networking/QNETMessageQueue.h"
#include "Runtime/Networking/QNETPacket.h"
#include "Runtime/Networking/QNETTimer.h"

namespace QNET
{
    class ConnectionConfig;

    enum ConnectionState : uint32_t
    {
        kConnectionClaimed = 0,
        kConnectionFree = 1,
        kConnectionDisconnectRequested = 2,
        kConnectionClosed = 3,
        kConnectionConnecting = 4,
        kConnectionEstablished = 8,
        kConnectionConnected = 12,
        kConnectionAccepted = 20,
    };

    enum ErrorCode : uint8_t
    {
        kOk = 0,
        kWrongHost = 1,
        kWrongConnection = 2,
        kWrongChannel = 3,
        kNoResources = 4,
        kBadMessage = 5,
        kTimeout = 6,
        kMessageToLong = 7,
        kWrongOperation = 8,
        kVersionMismatch = 9,
        kCRCMismatch = 10,
    };

    enum EventType
    {
        kDataEvent = 0,
        kConnectEvent = 1,
        kDisconnectEvent = 2,
        kNothing = 3,
        kBroadcastEvent = 4,
    };

    // Channel number of connect and disconnect notices.
    const uint8_t kNoticeChannel = 255;

    struct UserMessageEvent
    {
        TimerLink resendLink;          // first: the wheel hands the link back
        int hostID;
        uint16_t connectionID;
        uint8_t channel;
        bool combined;
        uint16_t reliableID;
        uint8_t fragmentedID;
        uint8_t fragmentIndex;
        uint8_t fragmentCount;
        uint8_t sequence;
        const uint8_t* payload;
        uint16_t length;               // payload bytes
        NetBuffer* buffer;
    };

    // The script side of one channel: the counter that names its fragmented
    // messages and the reassembly of the one being received.
    struct UsrChannel
    {
        static const int kMaxFragments = 128;

        uint8_t number = 0;
        uint8_t flags = 0;
        uint8_t fragmentCounter = 1;        // odd start, runs 1 to 255, never 0
        uint8_t fragmentedID = 0;           // message being reassembled, 0 when none
        uint8_t fragmentCount = 0;
        uint8_t fragmentsReceived = 0;
        UserMessageEvent* fragments[kMaxFragments] = {};
    };

    struct UsrConnection
    {
        uint16_t connectionID = 0;
        std::atomic<uint32_t> state{kConnectionFree};
        std::atomic<uint8_t> error{kOk};
        const ConnectionConfig* config = nullptr;
        MessageQueue* outgoing = nullptr;
        UsrChannel* channels = nullptr;

        // The user side stores after a barrier; claiming is a compare-and-swap from free.
        void SetState(uint32_t value) { state.store(value, std::memory_order_release); }
        uint32_t GetState() const { return state.load(std::memory_order_acquire); }
    };

    struct NetChannel
    {
        uint8_t number = 0;
        uint8_t kind = 0;
        uint8_t flags = 0;
        uint8_t headerSize = 3;
        uint8_t outgoingSequence = 0;
        uint8_t lastDeliveredSequence = 0;
        OrderingRing ordering;
        // State-update kinds: only the newest state each way is kept. The queues carry
        // notices without payload; whoever exchanges a state out of its slot owns it.
        std::atomic<UserMessageEvent*> newestOutgoing{nullptr};
        std::atomic<UserMessageEvent*> newestReceived{nullptr};
    };

    struct ConnectionStats
    {
        uint32_t systemCounter = 0;
        uint32_t peerSystemCounter = 0;
        uint32_t peerSystemCounterTime = 0;
        uint32_t rtt = 0;
        uint32_t clockOffset = 0;
        uint8_t overflow = 0;
        uint8_t peerOverflow = 0;
        uint32_t receivedBytes = 0;
        uint32_t droppedBytes = 0;
        uint32_t packetsSent = 0;
        uint32_t packetsSentSnapshot = 0;
        uint8_t peerReceivedPackets = 0;
        uint32_t expectedPackets = 0;
        uint32_t lostPackets = 0;
        uint8_t lossRate = 0;
        uint32_t packetsReceived = 0;
        uint32_t packetsReceivedSnapshot = 0;
        uint32_t pingTimes[8] = {};
        uint8_t pingIndex = 0;
        uint32_t nextSendTime = 0;
        uint32_t sendInterval = 0;
        uint8_t reducedPingCountdown = 32;
    };

    enum RelayHostState : uint32_t
    {
        kRelayHostNotRegistered = 1,
        kRelayHostLeaving = 2,
        kRelayHostGone = 3,
        kRelayHostRegistering = 4,
        kRelayHostRegistered = 8,
        kRelayHostReported = 12,
    };

    // A host's registration with a relay server. The user side writes the fields and
    // then the state 4 or 2 after a barrier; the network side answers with 8 or 3.
    struct RelayNetworkHost
    {
        uint64_t networkID = ~uint64_t(0);
        uint64_t sourceID = ~uint64_t(0);
        uint16_t nodeID = 0;
        std::atomic<uint32_t> state{kRelayHostNotRegistered};
        uint8_t attempts = 0;
        uint16_t assignedNodeID = 0;
        uint32_t lastPacketTime = 0;
        sockaddr_storage address = {};
        socklen_t addressLength = 0;

        void Reset(uint8_t attemptsLeft)
        {
            networkID = ~uint64_t(0);
            sourceID = ~uint64_t(0);
            nodeID = 0;
            attempts = attemptsLeft;
            assignedNodeID = 0;
            state.store(kRelayHostNotRegistered, std::memory_order_release);
        }
        uint32_t GetState() const { return state.load(std::memory_order_acquire); }
        void SetState(uint32_t value) { state.store(value, std::memory_order_release); }
    };

    enum RelayUserState : uint32_t
    {
        kRelayDirect = 1,
        kRelayConnecting = 4,
        kRelayed = 12,
    };

    // A connection's way through a relay server: written by the user side before it
    // hands the connection over, then by the network side only.
    struct RelayNetworkUser
    {
        uint64_t networkID = ~uint64_t(0);
        uint64_t sourceID = ~uint64_t(0);
        uint16_t nodeID = 0;
        uint32_t state = kRelayDirect;
        uint8_t attempts = 0;
        uint16_t ownSlot = 0;
        uint16_t peerSlot = 0;

        void Reset(uint8_t attemptsLeft)
        {
            *this = RelayNetworkUser();
            attempts = attemptsLeft;
        }
    };

    // What a host's discovery packets must carry to be taken: the user side sets it,
    // the network side compares every arriving discovery packet with it.
    struct BroadcastCredentials
    {
        std::atomic<uint32_t> key{0};
        std::atomic<uint32_t> version{0};
        std::atomic<uint32_t> subversion{0};
    };

    struct NetConnection
    {
        TimerLink timerLink;
        uint16_t connectionID = 0;
        UsrConnection* usr = nullptr;
        const ConnectionConfig* config = nullptr;
        NetChannel* channels = nullptr;
        uint8_t channelCount = 0;

        uint16_t peerConnectionID = 0;
        uint16_t peerSessionID = 0;
        sockaddr_storage peerAddress = {};
        socklen_t peerAddressLength = 0;
        uint32_t lastReceiveTime = 0;
        ConnectionStats stats;

        uint16_t packetCounter = 0;
        uint16_t sessionID = 0;
        uint16_t reliableSendCounter = 0;
        uint32_t lastAckTime = 0;
        uint8_t ackRepeat = 0;
        uint32_t attemptsLeft = 0;
        RelayNetworkUser relay;

        NetBuffer* packet = nullptr;
        uint16_t headerSize = 6;
        uint16_t headerOffset = 0;

        // Send window of reliable messages.
        int windowSize = 32;
        int head = 31;
        uint8_t inFlight = 0;
        UserMessageEvent* window[64] = {};
        bool acknowledged[64] = {};

        ReliableReceiveWindow receiveWindow;
        ReplayProtector replay;
        UserMessageEvent* pending = nullptr;
        BandwidthRegulator regulator;
    };
}
