/*
 * Carries reliable, ordered and sequenced messages between peers over one UDP socket. A thread
 * waits on the socket, takes the state's mutex, passes each datagram through its connection's
 * checks and then runs the timers for resends, pings and time-outs; user calls that touch
 * connections or queues take the same mutex. A connection starts with offline messages: the client
 * asks for the server's key and cookie, sends its request, and the accept gives both ends the same
 * numbers to draw seeds or keys from. Received messages wait as packets until the game collects
 * them, and RPC handlers run on the collecting thread.
 */
#include "External/RakNet/RakPeer.h"
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/random.h>
#include <vector>
#include <zlib.h>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/GetTime.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakNetStatistics.h"
#include "External/RakNet/SecureChannel.h"
#include "External/RakNet/StringCompressor.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/Sockets/UdpSocket.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace RakNet
{
    namespace
    {
        template<class T> using NetVector = std::vector<T, LabelledAllocator<T, kMemNetworkId> >;
        template<class T> using NetDeque = std::deque<T, LabelledAllocator<T, kMemNetworkId> >;
        template<class K, class V> using NetMap = std::map<K, V, std::less<K>, LabelledAllocator<std::pair<const K, V>, kMemNetworkId> >;
        template<class K> using NetSet = std::set<K, std::less<K>, LabelledAllocator<K, kMemNetworkId> >;
        typedef NetVector<unsigned char> Bytes;

        // Datagram kinds: messages of a connection (with acknowledgements first), or
        // one message outside any connection.
        // A secured connection's datagrams are sealed whole: kind, 64-bit counter, sealed bytes.
        enum : uint8_t { kConnectedDatagram = 0, kOfflineDatagram = 1, kSecuredDatagram = 2 };
        // These nine bytes travel unsealed because the receiver needs the counter before it can
        // open the rest. They are handed to Seal and Open beside the body.
        const size_t kSecuredHeaderSize = 1 + 8;
        // A plain datagram of a connection: kind, counter, body, then the check of all before it.
        const size_t kPlainHeaderSize = 1 + 8;
        const size_t kPlainCheckSize = 4;
        // The extra bytes of a connection request whose password travels sealed.
        const size_t kSealedRequestSize = kPublicKeySize + kCookieSize + 2;
        enum : uint8_t { kSplitFlag = 0x08, kReliabilityMask = 0x07 };
        // Payload of one datagram: below the usual path MTU once headers are added.
        const unsigned int kMaximumDatagramPayload = 1200;
        // This is 1168 bytes. The largest message header is 1 + 4 + 5 + 10 + 2 = 22 bytes (flags,
        // reliable number, channel and index, split fields, length), and the datagram's kind and
        // acknowledgement count add 2 more, which the 32 bytes cover.
        const unsigned int kMaximumFragment = kMaximumDatagramPayload - 32;
        const unsigned int kMaximumMessageBytes = 1u << 22;
        // The largest message, 4194304 bytes, makes 3591 full fragments and one of 16 bytes: 3592,
        // exactly this bound. A received header that states more cannot come from SendUser's
        // limits.
        const unsigned int kMaximumSplitCount = kMaximumMessageBytes / kMaximumFragment + 1;
        const size_t kMaximumSplitsInProgress = 8;
        // This bounds the sum over all channels of one connection, while the message limit below
        // is checked for each channel by itself.
        const size_t kMaximumHeldBytes = 1u << 23;
        const size_t kMaximumHeldMessages = 4096;
        // Numbers 65536 or more ahead of the awaited one are refused. For reliable messages that
        // happens before they are acknowledged, so the sender keeps them and tries again once the
        // window has moved.
        const uint32_t kReliableWindow = 1u << 16;
        const int kMaximumPasswordLength = 255;
        const Time kPingInterval = 1000;
        // Well under the shortest resend delay, so that a held acknowledgement never makes
        // the other side send again.
        const Time kAcknowledgementDelay = 5;
        // The count travels in one byte, and 64 numbers of four bytes take 256 bytes of the
        // datagram.
        const size_t kAcknowledgementsPerDatagram = 64;
        // Pings a pong may answer: the most recent ones, each answered once.
        const size_t kPingsRemembered = 4;
        // A gap that outlasts many resends of its message will not be filled: the held
        // messages behind it go on. At least this long, and eight resends.
        const Time kOrderedGapTimeout = 3000;
        const Time kResendsBeforeGiveUp = 8;
        // A sequenced or ordered channel that refuses every message as old for this long had
        // its mark moved ahead by a damaged index: it follows the sender again.
        const Time kSequenceStallTimeout = 2000;
        const Time kCloseLinger = 1000;
        const unsigned int kReceiveBufferSize = 65536;
        // What a simulated slow link holds before it drops, as a router's queue would.
        const size_t kMaximumSimulatedBytes = 1u << 20;

        bool IsReliable(int reliability) { return reliability == RELIABLE || reliability == RELIABLE_ORDERED || reliability == RELIABLE_SEQUENCED; }
        bool IsOrdered(int reliability) { return reliability == RELIABLE_ORDERED; }
        bool IsSequenced(int reliability) { return reliability == UNRELIABLE_SEQUENCED || reliability == RELIABLE_SEQUENCED; }

        // A reliable message waiting for its acknowledgement, stored with its header already
        // encoded. A resend therefore carries the same reliable number, which is how the receiver
        // recognises a copy it has already taken.
        struct Outgoing
        {
            Bytes encoded;
            Time lastSent;
        };

        // A message being put together from fragments. The vector has one place for each fragment,
        // and an empty place means "not arrived", which is why fragments without bytes are refused
        // on reading. Reliability, channel and index are taken from whichever fragment comes
        // first.
        struct Split
        {
            NetVector<Bytes> fragments;
            uint32_t received = 0;
            uint8_t reliability = 0;
            uint8_t channel = 0;
            uint32_t orderIndex = 0;
            Time started = 0;
        };

        // Everything kept for one remote address: numbering and unacknowledged messages for
        // sending, windows and held messages for receiving, and the keys or check seed of its
        // datagrams. AddConnection resets it as a whole, so a new connection starts with every
        // number at its initial value.
        struct Connection
        {
            SystemAddress address;
            RakNetGUID guid;
            SystemAddress externalID;
            // A closing connection takes no further user messages in either direction and no
            // longer counts as connected. It stays in the map so that its last messages can be
            // resent and acknowledged, until nothing is unacknowledged or the deadline passes.
            bool closing = false;
            Time closeDeadline = 0;
            // When the other end last proved it is there: a datagram that passed the
            // connection's checks (sealed, or plain with its check whole and a new counter).
            // Any bytes from its address are not that: a relay on the way sends those too.
            Time lastReceive = 0;
            Time lastPingSent = 0;
            // The newest ping is first. A zero marks a place that is unused or whose ping was
            // already answered.
            Time pingsSent[kPingsRemembered] = {};
            int lastPing = -1;
            // Every measured round trip, for the average.
            uint64_t pingSum = 0;
            uint32_t pingCount = 0;
            // The remote clock minus ours, in milliseconds, as measured by the latest accepted
            // pong. It is 0 until the first one arrives, so time stamps received before that pass
            // unchanged.
            int64_t clockDifference = 0;

            uint32_t nextReliable = 0;
            // Keyed by reliable number, so resends go lowest number first. The map's nodes do not
            // move when others are added or erased, which lets SendMessages work from pointers to
            // the encoded bytes.
            NetMap<uint32_t, Outgoing> unacked;
            // Every number below this was received or given up. Numbers received beyond it wait in
            // the set below, and the base moves up as soon as the set holds it.
            uint32_t receiveBase = 0;
            NetSet<uint32_t> receivedAbove;
            // Since when the lowest reliable number not received has been waited for.
            Time receiveBaseSince = 0;
            NetVector<uint32_t> pendingAcks;
            // When the oldest of them was received: an acknowledgement waits a little for a
            // message of ours to ride with, as an answer to what it acknowledges usually is.
            Time acksPendingSince = 0;

            // The next index to give out on each channel. Ordered and sequenced messages count
            // separately, so using both kinds on one channel leaves no gaps in either.
            uint32_t orderWrite[NUMBER_OF_ORDERED_STREAMS] = {};
            uint32_t sequenceWrite[NUMBER_OF_ORDERED_STREAMS] = {};
            // The index an ordered channel delivers next; for sequenced messages, one past the
            // newest index delivered.
            uint32_t orderRead[NUMBER_OF_ORDERED_STREAMS] = {};
            uint32_t sequenceRead[NUMBER_OF_ORDERED_STREAMS] = {};
            NetMap<uint32_t, Bytes> held[NUMBER_OF_ORDERED_STREAMS];
            // Since when each channel has waited for its next index with messages held.
            Time gapSince[NUMBER_OF_ORDERED_STREAMS] = {};
            // Since when each sequenced or ordered channel has refused every message as old;
            // 0 while it takes them.
            Time sequenceStalledSince[NUMBER_OF_ORDERED_STREAMS] = {};
            Time orderStalledSince[NUMBER_OF_ORDERED_STREAMS] = {};
            // The bytes of all messages in `held`, over every channel. Each path that adds to or
            // removes from `held` has to adjust it, or the limit on held bytes would drift.
            size_t heldBytes = 0;
            // The 16-bit number that ties the fragments of a message together. It is shared by all
            // channels and returns to 0 after 65535.
            uint16_t nextSplit = 0;
            NetMap<uint16_t, Split> splits;
            RakNetStatistics statistics;

            // Secured connections seal each datagram under the key of its direction; the
            // counters refuse what was seen already (a window of 64 below the highest).
            bool secured = false;
            uint8_t sendKey[kSessionKeySize] = {};
            uint8_t receiveKey[kSessionKeySize] = {};
            // Counting starts at 1 because a receiver refuses counter 0 and uses 0 in its own
            // record to mean that nothing has been taken yet.
            uint64_t sendCounter = 1;
            // The client's number from its request, and the check's start made with the server's.
            uint64_t clientNonce = 0;
            uint64_t serverNonce = 0;
            uint32_t checkSeed = 0;
            uint64_t receiveHighest = 0;
            // Bit n stands for the counter n below the highest, so bit 0 is the highest itself. A
            // set bit means that counter was seen.
            uint64_t receiveWindow = 0;
            Time lastTamperReport = 0;
        };

        // The keys both ends derive from one agreement.
        struct HandshakeKeys
        {
            // Four keys come from one shared secret, each under its own label, so that a key
            // serves one purpose: sealing the password, tagging the accept, or sealing one
            // direction's datagrams.
            uint8_t password[kSessionKeySize];
            uint8_t accept[kSessionKeySize];
            uint8_t clientToServer[kSessionKeySize];
            uint8_t serverToClient[kSessionKeySize];

            // `own` and `otherPublic` differ between the ends, but the two public keys after them
            // are passed as client then server by both. Swapping them at one end would give keys
            // that do not match the other's.
            bool Derive(const SecureKeyPair& own, const uint8_t* otherPublic, const uint8_t* clientPublic, const uint8_t* serverPublic)
            {
                uint8_t shared[kSessionKeySize];
                if (!own.Agree(otherPublic, shared))
                    return false;
                const bool derived = DeriveSessionKey(shared, "password", clientPublic, serverPublic, password) &&
                                     DeriveSessionKey(shared, "accept", clientPublic, serverPublic, accept) &&
                                     DeriveSessionKey(shared, "client to server", clientPublic, serverPublic, clientToServer) &&
                                     DeriveSessionKey(shared, "server to client", clientPublic, serverPublic, serverToClient);
                memset(shared, 0, sizeof(shared));
                return derived;
            }

            // The session keys drawn again with both ends' numbers for the connection, so no
            // two connections share keys while their counters start afresh.
            bool BindToConnection(uint64_t clientNonce, uint64_t serverNonce)
            {
                // DeriveSessionKey takes inputs the size of a public key. The two numbers fill the
                // first 16 bytes and the rest stays zero; the same block is passed in both places.
                uint8_t numbers[kPublicKeySize] = {};
                memcpy(numbers, &clientNonce, sizeof(clientNonce));
                memcpy(numbers + sizeof(clientNonce), &serverNonce, sizeof(serverNonce));
                uint8_t bound[kSessionKeySize];
                bool made = DeriveSessionKey(clientToServer, "connection", numbers, numbers, bound);
                memcpy(clientToServer, bound, kSessionKeySize);
                // The second derivation stands before the `&&`, so it runs even if the first one
                // failed. Only the two direction keys are replaced: the accept key stays as it
                // was, so the server can still make its tag after this call. It must run once for
                // each derivation, since a second run would change the keys again.
                made = DeriveSessionKey(serverToClient, "connection", numbers, numbers, bound) && made;
                memcpy(serverToClient, bound, kSessionKeySize);
                memset(bound, 0, sizeof(bound));
                return made;
            }
        };

        // The accept's tag binds the answer to the agreement, so nobody else can forge it
        // or turn a secured connection into a plain one.
        bool AcceptTag(const HandshakeKeys& keys, uint64_t serverGUID, const SystemAddress& seenAs, bool secured, uint64_t clientNonce,
                       uint64_t serverNonce, uint8_t* tag)
        {
            // Both ends build this same sequence, the server from its own values and the client
            // from what it read out of the accept. A difference in any field, including the
            // address the client was seen as, gives a different tag. The order of the writes is
            // therefore part of the protocol.
            BitStream bound;
            bound.Write(serverGUID);
            seenAs.Write(bound);
            bound.Write(uint8_t(secured ? 1 : 0));
            bound.Write(clientNonce);
            bound.Write(serverNonce);
            return ComputeTag(keys.accept, kSessionKeySize, bound.GetData(), bound.GetNumberOfBytesUsed(), tag);
        }

        // A connection's own number, drawn by each end at its handshake.
        uint64_t DrawNonce()
        {
            uint64_t nonce = 0;
            if (getrandom(&nonce, sizeof(nonce), 0) != ssize_t(sizeof(nonce)))
                nonce = GetTime() ^ (uint64_t(reinterpret_cast<uintptr_t>(&nonce)) << 16);
            return nonce;
        }

        // What a plain datagram's check starts from: both ends' numbers of the connection, so
        // that no datagram of another connection between the same addresses passes it.
        uint32_t PlainCheckSeed(uint64_t clientNonce, uint64_t serverNonce)
        {
            // The numbers are laid out highest byte first, so both ends compute the same seed
            // whatever their byte order. PlainCheck continues the CRC from this value, as if these
            // 16 bytes stood in front of every datagram of the connection.
            unsigned char bytes[16];
            for (int i = 0; i < 8; ++i)
            {
                bytes[i] = uint8_t(clientNonce >> (56 - 8 * i));
                bytes[8 + i] = uint8_t(serverNonce >> (56 - 8 * i));
            }
            return uint32_t(crc32(crc32(0L, Z_NULL, 0), bytes, sizeof(bytes)));
        }

        bool IsZeroKey(const uint8_t* key)
        {
            uint8_t any = 0;
            for (int i = 0; i < kPublicKeySize; ++i)
                any |= key[i];
            return any == 0;
        }

        struct DelayedDatagram
        {
            SystemAddress to;
            Bytes data;
        };

        // One outgoing attempt, from Connect until an accept, a refusal or the end of its tries.
        // Update sends its requests at intervals, and replies are matched to it by the sender's
        // address, its stage and its number.
        struct PendingConnect
        {
            SystemAddress address;
            std::string password;
            unsigned int attemptsLeft;
            unsigned int interval;
            Time nextAttempt;
            // Stage 0 asks for the server's key; stage 1 sends the request sealed under it.
            int stage = 0;
            // Made when the first request is sent and kept for the whole attempt. The server's
            // cookie covers the public half and the accept's keys come from the private half, so a
            // new key in between would make both fail.
            SecureKeyPair key;
            uint8_t serverPublic[kPublicKeySize] = {};
            uint8_t cookie[kCookieSize] = {};
            bool serverSecured = false;
            // Sent in the plain form (one end cannot make keys): its answer carries no tag.
            bool plain = false;
            // This attempt's number: every request of it carries it.
            uint64_t nonce = 0;
        };

        // One end of a punch-through: punches go out until the other end is heard.
        struct Punch
        {
            SystemAddress address;
            RakNetGUID guid;
            bool initiator = false;
            Time nextPunch = 0;
            Time deadline = 0;
        };
        // With one punch every 100 ms and a limit of 5000 ms, an end sends about fifty punches
        // before it reports failure.
        const Time kPunchInterval = 100;
        const Time kPunchTimeout = 5000;
        const size_t kMaximumPunches = 16;

        struct Handler
        {
            RPCFunction function;
            void* userData;
        };

        // The address is already in network order and is copied as it is; only the port is kept in
        // host order and needs swapping.
        sockaddr_in ToSockaddr(const SystemAddress& address)
        {
            sockaddr_in result = {};
            result.sin_family = AF_INET;
            result.sin_addr.s_addr = address.binaryAddress;
            result.sin_port = htons(address.port);
            return result;
        }

        void WriteTime(BitStream& stream, Time time) { stream.Write(uint64_t(time)); }

        // Holds the text HandleRPCPacket returns a pointer into. That pointer stays good until the
        // next error on the same thread replaces the text.
        thread_local std::string tRPCError;
    }

    // The state shared by the peer's thread and the user's calls. RakPeer's methods lock the mutex
    // and then call into it; the thread does the same for each round.
    struct RakPeerState
    {
        mutable Mutex mutex;
        UdpSocket* socket = nullptr;
        Thread thread;
        // Atomic because Startup, Shutdown, Connect and Ping read it before they take the mutex.
        std::atomic<bool> active{false};
        // The longest wait for a datagram, and so also about how late the timers in Update can run
        // on a quiet socket.
        int sleepMS = 1;
        // These two limits count different things. maxConnections is compared with every entry in
        // the map, closing ones included; maxIncoming is compared with the connections that are
        // not closing, including those this peer opened itself.
        unsigned short maxConnections = 0;
        unsigned short maxIncoming = 0;
        std::string password;
        Time timeout = 10000;
        bool occasionalPing = true;
        RakNetGUID guid;
        SystemAddress internalID;
        NetMap<SystemAddress, Connection> connections;
        NetVector<PendingConnect> connecting;
        // The numbers of the requests that opened the latest connections: a request that
        // comes again once its connection is gone is stale, and opens nothing.
        NetDeque<std::pair<SystemAddress, uint64_t>> spentNonces;
        // Packets in the order they were delivered. The queue owns them until ReceiveIgnoreRPC
        // hands one out, and Shutdown frees what is left.
        NetDeque<Packet*> packets;
        // This peer's key as a server, and the secret of the cookies that show a request
        // comes from an address that heard the key.
        SystemAddress natFacilitator = UNASSIGNED_SYSTEM_ADDRESS;
        // The GUIDs OpenNAT asked for and that have no answer yet. An answer naming this side as
        // the initiator is taken only if its GUID is here, and uses up one entry.
        NetVector<RakNetGUID> natRequests;
        NetVector<Punch> punches;
        // The detection server while a NAT type detection runs, and the probes it may still send.
        SystemAddress natTypeServer = UNASSIGNED_SYSTEM_ADDRESS;
        int probeAnswersLeft = 0;
        bool securityEnabled = false;
        SecureKeyPair serverKey;
        uint8_t cookieSecret[kSessionKeySize] = {};
        // The network simulator: datagrams wait here until their time (ms) comes.
        double simulatedBitsPerSecond = 0.0;
        unsigned simulatedPing = 0, simulatedVariance = 0;
        // When the simulated link, in milliseconds, will have finished with everything it already
        // accepted. Later datagrams queue behind this moment.
        double simulatedLinkFreeAt = 0.0;
        size_t simulatedBytes = 0;
        uint64_t simulatorRandom = 0x9E3779B97F4A7C15ull;
        // Sorted by due time, so the first entry is the next to leave. A multimap lets several
        // datagrams fall due in the same millisecond.
        std::multimap<Time, DelayedDatagram, std::less<Time>, LabelledAllocator<std::pair<const Time, DelayedDatagram>, kMemNetworkId> > delayed;
        std::map<std::string, Handler, std::less<std::string>, LabelledAllocator<std::pair<const std::string, Handler>, kMemNetworkId> > handlers;

        // All below run with the mutex held.
        bool SimulatorActive() const { return simulatedBitsPerSecond > 0.0 || simulatedPing > 0 || simulatedVariance > 0; }

        void SendNow(const SystemAddress& to, const unsigned char* data, size_t length)
        {
            if (socket == nullptr)
                return;
            const sockaddr_in address = ToSockaddr(to);
            socket->Send(data, length, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        }

        // Every datagram leaves through here, connected or offline, so the simulator affects
        // handshakes and punches as well as messages.
        void SendDatagram(const SystemAddress& to, const unsigned char* data, size_t length)
        {
            if (!SimulatorActive())
            {
                SendNow(to, data, length);
                return;
            }
            // A full link drops what does not fit; the reliable layer resends it.
            if (simulatedBytes + length > kMaximumSimulatedBytes)
                return;
            const double now = double(GetTime());
            double leaves = now;
            if (simulatedBitsPerSecond > 0.0)
            {
                // Sending time is bits divided by rate. At 80000 bits per second 1000 bytes take
                // 1000 * 8 * 1000 / 80000 = 100 ms, so two such datagrams sent at time 0 leave at
                // 100 and 200. After an idle spell the count starts from now, not from the old
                // free time.
                simulatedLinkFreeAt = std::max(simulatedLinkFreeAt, now) + double(length) * 8.0 * 1000.0 / simulatedBitsPerSecond;
                leaves = simulatedLinkFreeAt;
            }
            simulatorRandom ^= simulatorRandom << 13;
            simulatorRandom ^= simulatorRandom >> 7;
            simulatorRandom ^= simulatorRandom << 17;
            // The remainder by variance + 1 gives 0 up to the variance itself. Each datagram draws
            // its own, so a later one can overtake an earlier one, as on a real network.
            const unsigned variance = simulatedVariance > 0 ? unsigned(simulatorRandom % (simulatedVariance + 1)) : 0;
            const Time due = Time(leaves + 0.5) + simulatedPing + variance;
            DelayedDatagram& datagram = delayed.emplace(due, DelayedDatagram())->second;
            datagram.to = to;
            datagram.data.assign(data, data + length);
            simulatedBytes += length;
        }

        // Datagrams wait for the next Update after their time, so the thread's sleep adds to the
        // simulated delay. This runs whether or not the simulator is still on, which lets what was
        // waiting leave after it is switched off.
        void SendDueDatagrams(Time now)
        {
            while (!delayed.empty() && delayed.begin()->first <= now)
            {
                const DelayedDatagram& datagram = delayed.begin()->second;
                SendNow(datagram.to, datagram.data.data(), datagram.data.size());
                // The size is subtracted while the reference is still good; the erase below
                // destroys the datagram.
                simulatedBytes -= datagram.data.size();
                delayed.erase(delayed.begin());
            }
        }

        // Counts the datagram as SendMessages built it, before the counter and the check or seal
        // are added. One the simulated link then drops is counted too.
        void CountSentDatagram(Connection& connection, const BitStream& datagram)
        {
            ++connection.statistics.datagramsSent;
            connection.statistics.bytesSent += datagram.GetNumberOfBytesUsed();
        }

        // Wraps a datagram in the form its connection uses and gives it the next counter. Resent
        // messages come through here in a newly built datagram, so they get a fresh counter and
        // are not mistaken for a replay.
        void SendConnectionDatagram(Connection& connection, const BitStream& datagram)
        {
            CountSentDatagram(connection, datagram);
            const size_t length = datagram.GetNumberOfBytesUsed();
            if (!connection.secured)
            {
                // The counter refuses replays, the check damage: a relay can send both.
                Bytes plain(kPlainHeaderSize + length - 1 + kPlainCheckSize);
                const uint64_t counter = connection.sendCounter++;
                plain[0] = kConnectedDatagram;
                WriteCounter(counter, plain.data() + 1);
                // The built datagram begins with its kind byte, which the plain header already
                // holds, so copying starts at the second byte. A datagram of 100 bytes becomes 9 +
                // 99 + 4 = 112.
                memcpy(plain.data() + kPlainHeaderSize, datagram.GetData() + 1, length - 1);
                const uint32_t check = PlainCheck(connection.checkSeed, plain.data(), plain.size() - kPlainCheckSize);
                for (size_t i = 0; i < kPlainCheckSize; ++i)
                    plain[plain.size() - kPlainCheckSize + i] = uint8_t(check >> (24 - 8 * i));
                SendDatagram(connection.address, plain.data(), plain.size());
                return;
            }
            Bytes sealed(kSecuredHeaderSize + length + kSealTagSize);
            // The counter is used up even if sealing fails, so no counter ever serves twice under
            // one key. The whole datagram is sealed, its kind byte included, and ReadDatagram
            // looks for that byte after opening.
            const uint64_t counter = connection.sendCounter++;
            sealed[0] = kSecuredDatagram;
            WriteCounter(counter, sealed.data() + 1);
            if (!Seal(connection.sendKey, counter, sealed.data(), kSecuredHeaderSize, datagram.GetData(), length, sealed.data() + kSecuredHeaderSize))
                return;
            SendDatagram(connection.address, sealed.data(), sealed.size());
        }

        // Highest byte first: counter 258 is written as 0 0 0 0 0 0 1 2. ReadCounter is its
        // inverse.
        static void WriteCounter(uint64_t counter, unsigned char* out)
        {
            for (int i = 0; i < 8; ++i)
                out[i] = uint8_t(counter >> (56 - 8 * i));
        }

        static uint64_t ReadCounter(const unsigned char* in)
        {
            uint64_t counter = 0;
            for (int i = 0; i < 8; ++i)
                counter = counter << 8 | in[i];
            return counter;
        }

        static uint32_t PlainCheck(uint32_t seed, const unsigned char* data, size_t length)
        {
            return uint32_t(crc32(seed, data, uInt(length)));
        }

        // False for a counter this connection has seen, or one too far below the highest.
        static bool IsNewCounter(const Connection& connection, uint64_t counter)
        {
            // With 100 as the highest counter seen, 101 is new, 40 is looked up at bit 60 of the
            // window, and 36 is refused unseen because it lies 64 below. The distance test comes
            // before the shift, which would be undefined for 64 or more.
            return counter != 0 && (counter > connection.receiveHighest ||
                                    (connection.receiveHighest - counter < 64 && (connection.receiveWindow >> (connection.receiveHighest - counter) & 1) == 0));
        }

        // True for a plain datagram whose check holds and whose counter is new; the counter
        // is then taken.
        bool CheckPlainDatagram(Connection& connection, const unsigned char* data, size_t length)
        {
            // The shortest datagram has an empty body. Checking this first keeps the subtractions
            // below, here and in ReadDatagram, from wrapping.
            if (connection.secured || length < kPlainHeaderSize + kPlainCheckSize)
                return false;
            uint32_t stated = 0;
            for (size_t i = 0; i < kPlainCheckSize; ++i)
                stated = stated << 8 | data[length - kPlainCheckSize + i];
            const uint64_t counter = ReadCounter(data + 1);
            if (stated != PlainCheck(connection.checkSeed, data, length - kPlainCheckSize) || !IsNewCounter(connection, counter))
                return false;
            // The counter is recorded only after the check held. Recording it earlier would let
            // one damaged counter raise the highest value so far that the peer's own datagrams
            // were all refused as old.
            TakeCounter(connection, counter);
            return true;
        }

        static void TakeCounter(Connection& connection, uint64_t counter)
        {
            // What the peer sent before the first datagram taken went to no connection of
            // ours: a copy of it later is a replay, not the peer.
            if (connection.receiveHighest == 0)
            {
                connection.receiveHighest = counter;
                // All bits set means every counter below the first one taken counts as seen
                // already. If the first is 5, then 1 to 4 are refused when they arrive later.
                connection.receiveWindow = ~uint64_t(0);
                return;
            }
            if (counter > connection.receiveHighest)
            {
                const uint64_t shift = counter - connection.receiveHighest;
                // The window moves so that its bits keep their meaning. With highest 10 and window
                // 1, counter 13 shifts by 3 to binary 1000 and the line below sets bit 0, giving
                // 1001: 13 and 10 were seen, 12 and 11 were not. A shift of 64 or more is
                // undefined in C++, and nothing of the old window would remain anyway.
                connection.receiveWindow = shift >= 64 ? 0 : connection.receiveWindow << shift;
                connection.receiveHighest = counter;
            }
            // The caller has already checked the counter with IsNewCounter, so the distance is
            // below 64 here, also for a late counter filling its place.
            connection.receiveWindow |= uint64_t(1) << (connection.receiveHighest - counter);
        }

        // A secured datagram opened into `plain`, or false: not authentic, or seen already.
        bool OpenSecuredDatagram(Connection& connection, const unsigned char* data, size_t length, Bytes& plain)
        {
            // The counter is tested before the costlier opening and recorded only after it
            // succeeded, so a datagram that does not open leaves the window unchanged. `plain` can
            // come back empty, which the caller has to test for.
            if (!connection.secured || length < kSecuredHeaderSize + kSealTagSize)
                return false;
            const uint64_t counter = ReadCounter(data + 1);
            if (!IsNewCounter(connection, counter))
                return false;
            plain.resize(length - kSecuredHeaderSize - kSealTagSize);
            if (!Open(connection.receiveKey, counter, data, kSecuredHeaderSize, data + kSecuredHeaderSize, length - kSecuredHeaderSize, plain.data()))
                return false;
            TakeCounter(connection, counter);
            return true;
        }

        // Sends one message outside any connection. It gets no counter, acknowledgement or resend,
        // so callers that need an answer repeat it themselves, as Update does for connection
        // requests and punches.
        void SendOffline(const SystemAddress& to, const BitStream& message)
        {
            BitStream datagram;
            datagram.Write(uint8_t(kOfflineDatagram));
            datagram.Write(&message, message.GetNumberOfBitsUsed());
            SendDatagram(to, datagram.GetData(), datagram.GetNumberOfBytesUsed());
        }

        void Deliver(const SystemAddress& from, const RakNetGUID& fromGUID, const unsigned char* data, size_t length)
        {
            // The packet and its bytes are one allocation, with the data directly behind the
            // structure, so freeing the packet frees both. The bytes are copied, and the caller's
            // buffer can be reused at once.
            Packet* packet = static_cast<Packet*>(ORLIM_MALLOC(kMemNetwork, sizeof(Packet) + length));
            packet->systemAddress = from;
            packet->guid = fromGUID;
            packet->length = unsigned(length);
            packet->bitSize = uint32_t(length * 8);
            packet->data = reinterpret_cast<unsigned char*>(packet + 1);
            memcpy(packet->data, data, length);
            packets.push_back(packet);
        }

        void DeliverID(const SystemAddress& from, const RakNetGUID& fromGUID, MessageID id)
        {
            Deliver(from, fromGUID, &id, 1);
        }

        // Encodes one message (or one fragment) behind its header.
        static void EncodeMessage(Bytes& out, uint8_t reliability, uint32_t reliableNumber, uint8_t channel, uint32_t index,
                                  const uint16_t* split, uint32_t splitIndex, uint32_t splitCount, const unsigned char* data, size_t length)
        {
            // The reader in ReadConnectedDatagram takes these fields in the same order and decides
            // from the first byte which of them are there. A fragment of a RELIABLE_ORDERED
            // message starts with 3 | 8 = 0x0B and has all 22 header bytes, while a whole
            // UNRELIABLE message has only the flags and the length, 3 bytes.
            BitStream stream;
            stream.Write(uint8_t(reliability | (split != nullptr ? kSplitFlag : 0)));
            if (IsReliable(reliability))
                stream.Write(reliableNumber);
            if (IsOrdered(reliability) || IsSequenced(reliability))
            {
                stream.Write(channel);
                stream.Write(index);
            }
            if (split != nullptr)
            {
                stream.Write(*split);
                stream.Write(splitIndex);
                stream.Write(splitCount);
            }
            // Sixteen bits are enough because SendToConnection never passes more than one
            // fragment's worth.
            stream.Write(uint16_t(length));
            stream.Write(reinterpret_cast<const char*>(data), unsigned(length));
            out.assign(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
        }

        // Packs encoded messages into as few datagrams as their order allows and puts the pending
        // acknowledgements in front. With an empty list it sends the acknowledgements alone, which
        // Update uses when nothing else is due.
        void SendMessages(Connection& connection, const NetVector<const Bytes*>& messages)
        {
            BitStream datagram;
            size_t acks = 0;
            // Starts a datagram with its kind and up to 64 acknowledgements, and moves `acks` on
            // so that each number is written once. With 150 pending, the datagrams begun one after
            // another carry 64, 64 and 22.
            auto begin = [&]() {
                datagram.Reset();
                datagram.Write(uint8_t(kConnectedDatagram));
                const size_t count = std::min<size_t>(connection.pendingAcks.size() - acks, kAcknowledgementsPerDatagram);
                datagram.Write(uint8_t(count));
                for (size_t i = 0; i < count; ++i)
                    datagram.Write(connection.pendingAcks[acks + i]);
                acks += count;
            };
            begin();
            bool hasMessage = false;
            for (const Bytes* message : messages)
            {
                // A datagram is closed when the next message would take it past 1200 bytes. The
                // first message goes in regardless of the space the acknowledgements took, so no
                // datagram is sent without one while messages remain.
                if (hasMessage && datagram.GetNumberOfBytesUsed() + message->size() > kMaximumDatagramPayload)
                {
                    SendConnectionDatagram(connection, datagram);
                    begin();
                }
                datagram.Write(reinterpret_cast<const char*>(message->data()), unsigned(message->size()));
                hasMessage = true;
            }
            SendConnectionDatagram(connection, datagram);
            // More acknowledgements than the message datagrams could carry go out in datagrams of
            // their own.
            while (acks < connection.pendingAcks.size())
            {
                begin();
                SendConnectionDatagram(connection, datagram);
            }
            connection.statistics.acknowledgementsSent += connection.pendingAcks.size();
            // Acknowledgements are forgotten once sent and never resent by themselves. If the
            // datagram is lost, the other end sends its message again, and that copy is
            // acknowledged anew.
            connection.pendingAcks.clear();
        }

        // Numbers, splits, encodes and sends one message within the call. Messages are not queued
        // for later, and reliable ones are additionally kept for resending.
        void SendToConnection(Connection& connection, const unsigned char* data, size_t length, int reliability, uint8_t channel)
        {
            if (length > kMaximumFragment)
            {
                // Fragments of an unreliable message would rarely all arrive.
                if (reliability == UNRELIABLE)
                    reliability = RELIABLE;
                else if (reliability == UNRELIABLE_SEQUENCED)
                    reliability = RELIABLE_SEQUENCED;
            }
            uint32_t index = 0;
            // The index is drawn once and shared by all fragments, because ordering applies to the
            // whole message after it is put together.
            if (IsOrdered(reliability))
                index = connection.orderWrite[channel]++;
            else if (IsSequenced(reliability))
                index = connection.sequenceWrite[channel]++;

            const Time now = GetTime();
            ++connection.statistics.messagesSent;
            connection.statistics.userBytesSent += length;
            NetVector<Bytes> unreliable;
            NetVector<const Bytes*> batch;
            // Rounds up: 3000 bytes give (3000 + 1167) / 1168 = 3 fragments of 1168, 1168 and 664
            // bytes.
            const uint32_t splitCount = length > kMaximumFragment ? uint32_t((length + kMaximumFragment - 1) / kMaximumFragment) : 1;
            const uint16_t splitID = connection.nextSplit;
            if (splitCount > 1)
                ++connection.nextSplit;
            // `batch` holds pointers to the elements of this vector. Without the reserved room a
            // later push_back could move them and leave the pointers dangling.
            unreliable.reserve(splitCount);
            for (uint32_t part = 0; part < splitCount; ++part)
            {
                const size_t offset = size_t(part) * kMaximumFragment;
                const size_t size = splitCount > 1 ? std::min<size_t>(kMaximumFragment, length - offset) : length;
                Bytes encoded;
                // Every fragment has its own reliable number, so only the fragments that were lost
                // are sent again, not the whole message.
                const uint32_t number = IsReliable(reliability) ? connection.nextReliable++ : 0;
                EncodeMessage(encoded, uint8_t(reliability), number, channel, index, splitCount > 1 ? &splitID : nullptr, part, splitCount,
                              data + offset, size);
                if (IsReliable(reliability))
                {
                    // The encoded bytes move into the map before they are sent, and the batch
                    // points at them there.
                    Outgoing& kept = connection.unacked[number];
                    kept.encoded.swap(encoded);
                    kept.lastSent = now;
                    batch.push_back(&kept.encoded);
                }
                else
                {
                    unreliable.push_back(std::move(encoded));
                    batch.push_back(&unreliable.back());
                }
            }
            SendMessages(connection, batch);
        }

        void TimestampToLocal(Connection& connection, unsigned char* data, size_t length)
        {
            if (length < kTimestampHeaderSize || data[0] != ID_TIMESTAMP)
                return;
            BitStream in(data + 1, 8, false);
            uint64_t remote = 0;
            in.Read(remote);
            BitStream out;
            // A remote stamp of 1500 with a difference of 500 becomes 1000 on this clock. Only the
            // eight bytes after the identifier are replaced; a message that is too short or has
            // another identifier stays as it is.
            out.Write(uint64_t(int64_t(remote) - connection.clockDifference));
            memcpy(data + 1, out.GetData(), 8);
        }

        // What this peer tells its game about itself (a connection accepted, lost, refused)
        // or hears outside connections: never the content of a connected message.
        static bool IsLocalNotice(uint8_t id)
        {
            switch (id)
            {
                case ID_PING:
                case ID_PING_OPEN_CONNECTIONS:
                case ID_CONNECTION_REQUEST:
                case ID_OPEN_CONNECTION_REQUEST:
                case ID_OPEN_CONNECTION_REPLY:
                case ID_CONNECTION_REQUEST_ACCEPTED:
                case ID_CONNECTION_ATTEMPT_FAILED:
                case ID_ALREADY_CONNECTED:
                case ID_NEW_INCOMING_CONNECTION:
                case ID_NO_FREE_INCOMING_CONNECTIONS:
                case ID_CONNECTION_LOST:
                case ID_RSA_PUBLIC_KEY_MISMATCH:
                case ID_CONNECTION_BANNED:
                case ID_INVALID_PASSWORD:
                case ID_MODIFIED_PACKET:
                case ID_PONG:
                    return true;
                default:
                    return false;
            }
        }

        // The last stop for each whole message, after duplicates, fragments and order are dealt
        // with. The peer's own messages are consumed here even on a closing connection; everything
        // else is dropped once it is closing, and otherwise queued for the game.
        void HandleInternalOrDeliver(Connection& connection, Bytes& message)
        {
            if (message.empty())
                return;
            const Time now = GetTime();
            switch (message[0])
            {
                case ID_CONNECTED_PING:
                {
                    BitStream in(message.data(), unsigned(message.size()), false);
                    in.IgnoreBits(8);
                    uint64_t sent;
                    if (!in.Read(sent))
                        return;
                    BitStream pong;
                    pong.Write(uint8_t(ID_CONNECTED_PONG));
                    WriteTime(pong, sent);
                    WriteTime(pong, now);
                    // The ping's own time is sent back, so the other end measures the round trip
                    // on its clock alone. A lost pong is not resent; the next ping asks again.
                    SendToConnection(connection, pong.GetData(), pong.GetNumberOfBytesUsed(), UNRELIABLE, 0);
                    return;
                }
                case ID_CONNECTED_PONG:
                {
                    BitStream in(message.data(), unsigned(message.size()), false);
                    in.IgnoreBits(8);
                    uint64_t sent, remote;
                    // Only the time of a ping that is still remembered counts, and only once, so a
                    // repeated or made-up pong cannot alter the measured times.
                    if (!in.Read(sent) || !in.Read(remote) || sent > now || !TakePingAnswered(connection, sent))
                        return;
                    connection.lastReceive = now;
                    const Time roundTrip = now - sent;
                    connection.lastPing = int(std::min<Time>(roundTrip, 0x7FFFFFFF));
                    connection.pingSum += uint64_t(connection.lastPing);
                    ++connection.pingCount;
                    // The remote clock is the peer's to state; the difference wraps as the clocks do.
                    connection.clockDifference = int64_t(remote - (sent + roundTrip / 2));
                    return;
                }
                case ID_DISCONNECTION_NOTIFICATION:
                    // The notification is the one byte alone: a longer message that begins
                    // with it is a damaged one, and dropped.
                    if (message.size() != 1)
                        return;
                    // If this end was already closing, the game started it and gets no notice.
                    if (!connection.closing)
                        DeliverID(connection.address, connection.guid, ID_DISCONNECTION_NOTIFICATION);
                    connection.closing = true;
                    // The deadline is already reached, so the next Update sends the
                    // acknowledgement the other end waits for and then erases the connection. It
                    // is not erased here because callers up the stack still hold references to it.
                    connection.closeDeadline = now;
                    return;
                default:
                    break;
            }
            if (connection.closing)
                return;
            if (connection.address == natTypeServer && message[0] == ID_NAT_TYPE_DETECTION_PROBE)
            {
                AnswerProbeAtServerPort(message);
                return;
            }
            // The result ends the detection, so later probes are no longer answered. The message
            // itself goes on to the game like any other.
            if (connection.address == natTypeServer && message[0] == ID_NAT_TYPE_DETECTION_RESULT)
                natTypeServer = UNASSIGNED_SYSTEM_ADDRESS;
            if (connection.address == natFacilitator && natFacilitator != UNASSIGNED_SYSTEM_ADDRESS && message[0] == ID_NAT_CONNECT_AT_TIME)
            {
                // The facilitator's message is consumed here. The game hears of the punch-through
                // only when it succeeds or fails.
                TakeConnectAtTime(message, now);
                return;
            }
            if (IsLocalNotice(message[0]))
            {
                ++connection.statistics.messagesDropped;
                return;
            }
            ++connection.statistics.messagesReceived;
            connection.statistics.userBytesReceived += message.size();
            // Converted before the packet is queued, with the clock difference known at this
            // moment; later measurements do not change packets already waiting.
            TimestampToLocal(connection, message.data(), message.size());
            Deliver(connection.address, connection.guid, message.data(), message.size());
        }

        // Applies the rule of the message's reliability. Sequenced messages pass only if newer
        // than the last one, ordered ones wait for their predecessors, and the rest go straight
        // on.
        void DeliverOrdered(Connection& connection, uint8_t reliability, uint8_t channel, uint32_t index, Bytes& message)
        {
            if (IsSequenced(reliability))
            {
                // A damaged index far ahead would silence the channel: it is dropped as lost.
                if (index >= connection.sequenceRead[channel] && index - connection.sequenceRead[channel] >= kReliableWindow)
                    return;
                // After index 7 was delivered the mark is 8, so a 5 arriving late is dropped.
                // StalledLongEnough is called only for such an old message and also starts the
                // clock, so its place behind the first test matters.
                if (index < connection.sequenceRead[channel] && !StalledLongEnough(connection.sequenceStalledSince[channel]))
                    return;
                connection.sequenceStalledSince[channel] = 0;
                connection.sequenceRead[channel] = index + 1;
                HandleInternalOrDeliver(connection, message);
                return;
            }
            if (!IsOrdered(reliability))
            {
                HandleInternalOrDeliver(connection, message);
                return;
            }
            uint32_t& expected = connection.orderRead[channel];
            // Done before the index is compared, since it can move the mark. `expected` is a
            // reference and sees the new value.
            SkipUnfilledGap(connection, channel, GetTime());
            if (index < expected && StalledLongEnough(connection.orderStalledSince[channel]))
            {
                // What is held lies past the damaged mark: it came from the damage too.
                connection.orderRead[channel] = index;
                for (const auto& held : connection.held[channel])
                    connection.heldBytes -= held.second.size();
                connection.held[channel].clear();
            }
            if (index >= expected)
                connection.orderStalledSince[channel] = 0;
            if (index != expected)
            {
                // What waits for a gap is bounded: the rest is dropped like a lost datagram.
                if (index > expected && index - expected < kReliableWindow && connection.held[channel].size() < kMaximumHeldMessages &&
                    connection.heldBytes + message.size() <= kMaximumHeldBytes && connection.held[channel].count(index) == 0)
                {
                    // The wait is timed from the first message held, not from the last one
                    // delivered, so a channel that was merely idle has no gap running.
                    if (connection.held[channel].empty())
                        connection.gapSince[channel] = GetTime();
                    // Has to come before the swap, which leaves `message` empty.
                    connection.heldBytes += message.size();
                    connection.held[channel][index].swap(message);
                }
                return;
            }
            HandleInternalOrDeliver(connection, message);
            ++expected;
            DeliverHeldInOrder(connection, channel);
        }

        // What was not acknowledged within about two round trips is sent again.
        static Time ResendDelay(const Connection& connection)
        {
            // Without a measured ping the delay is 100 ms. A ping of 100 gives 220, a ping of 2
            // gives 24 and is raised to 30, and a ping of 600 gives 1220 and is lowered to 1000.
            return std::clamp<Time>(connection.lastPing < 0 ? 100 : Time(connection.lastPing) * 2 + 20, 30, 1000);
        }

        // A ping of 100 gives 8 * 220 = 1760, so the minimum of 3000 ms applies; a ping of 300
        // gives 8 * 620 = 4960. The same time decides when a missing reliable number and an
        // unfinished split message are given up.
        static Time GapTimeout(const Connection& connection)
        {
            return std::max(kOrderedGapTimeout, kResendsBeforeGiveUp * ResendDelay(connection));
        }

        // Called for each message refused as old: true once they were refused for long enough.
        static bool StalledLongEnough(Time& stalledSince)
        {
            const Time now = GetTime();
            // Zero means that nothing is being refused. The first refusal sets the time, and
            // DeliverOrdered puts it back to zero when a message is taken, so only an unbroken run
            // of refusals reaches the limit.
            if (stalledSince == 0)
                stalledSince = now;
            return now - stalledSince >= kSequenceStallTimeout;
        }

        // Delivers the held messages that follow on without a gap. If 4 was awaited and 5, 6 and 8
        // are held, the arrival of 4 lets 5 and 6 through and leaves 8 waiting for 7.
        void DeliverHeldInOrder(Connection& connection, uint8_t channel)
        {
            uint32_t& expected = connection.orderRead[channel];
            NetMap<uint32_t, Bytes>& held = connection.held[channel];
            for (auto it = held.begin(); it != held.end() && it->first == expected; it = held.erase(it))
            {
                connection.heldBytes -= it->second.size();
                HandleInternalOrDeliver(connection, it->second);
                ++expected;
            }
            // What is still held waits for a different index now, so its wait starts again.
            if (!held.empty())
                connection.gapSince[channel] = GetTime();
        }

        // The messages a channel waits for were lost for good (their numbers taken by damaged
        // datagrams, or their acknowledgements forged): what it holds goes on in order.
        void SkipUnfilledGap(Connection& connection, uint8_t channel, Time now)
        {
            // Delivers everything held, jumping over each gap on the way. With 4 awaited and 6 and
            // 9 held, both are delivered and the mark ends at 10; a 4, 5, 7 or 8 that arrives
            // afterwards is old.
            NetMap<uint32_t, Bytes>& held = connection.held[channel];
            if (held.empty() || now - connection.gapSince[channel] < GapTimeout(connection))
                return;
            uint32_t& expected = connection.orderRead[channel];
            for (auto it = held.begin(); it != held.end(); it = held.erase(it))
            {
                connection.heldBytes -= it->second.size();
                expected = it->first;
                HandleInternalOrDeliver(connection, it->second);
                ++expected;
            }
        }

        // True for the answer to a ping this peer sent and that was not answered yet.
        bool TakePingAnswered(Connection& connection, uint64_t sent)
        {
            for (Time& ping : connection.pingsSent)
                if (ping != 0 && ping == sent)
                {
                    // Clearing the place is what makes a second pong with the same time fail.
                    ping = 0;
                    return true;
                }
            return false;
        }

        // True when the reliable message is new (and records it).
        bool AcceptReliable(Connection& connection, uint32_t number)
        {
            // Numbers below the base were received or given up before. Refusing them is the
            // duplicate test for everything the set no longer remembers.
            if (number < connection.receiveBase)
                return false;
            if (number - connection.receiveBase >= kReliableWindow)
                return false;
            // With an empty set nothing showed that a number was missing, so the wait for the base
            // starts with the first number received beyond that state.
            if (connection.receivedAbove.empty())
                connection.receiveBaseSince = GetTime();
            if (!connection.receivedAbove.insert(number).second)
                return false;
            AdvanceReceiveBase(connection);
            return true;
        }

        // Moves the base over every number received without a gap. With base 10, receiving 12 only
        // stores it; 10 then moves the base to 11, and 11 moves it to 13, because 12 leaves the
        // set as well.
        void AdvanceReceiveBase(Connection& connection)
        {
            const uint32_t base = connection.receiveBase;
            while (!connection.receivedAbove.empty() && *connection.receivedAbove.begin() == connection.receiveBase)
            {
                connection.receivedAbove.erase(connection.receivedAbove.begin());
                ++connection.receiveBase;
            }
            if (connection.receiveBase != base)
                connection.receiveBaseSince = GetTime();
        }

        // A reliable number waited for longer than any resend takes will not come (its
        // acknowledgement was forged, or a damaged datagram took it): the window moves on,
        // or it would fill and refuse every later message.
        void SkipUnreceivedReliable(Connection& connection, Time now)
        {
            if (connection.receivedAbove.empty() || now - connection.receiveBaseSince < GapTimeout(connection))
                return;
            // Jumps to the lowest number that did arrive. With base 10 and 12, 13 and 20 in the
            // set, the base goes to 12 and AdvanceReceiveBase takes it on to 14, which also
            // restarts the wait for the next gap.
            connection.receiveBase = *connection.receivedAbove.begin();
            AdvanceReceiveBase(connection);
        }

        // Reads the body of a datagram that passed its connection's checks: first the
        // acknowledgements, then messages until the data ends. Reading stops at the first header
        // that makes no sense, since the start of the next message cannot be found without it;
        // messages before it have already been handled.
        void ReadConnectedDatagram(Connection& connection, BitStream& in)
        {
            uint8_t ackCount;
            if (!in.Read(ackCount))
                return;
            for (uint8_t i = 0; i < ackCount; ++i)
            {
                uint32_t number;
                if (!in.Read(number))
                    return;
                // erase returns nonzero only for a message still waiting, so a repeated
                // acknowledgement changes nothing.
                if (connection.unacked.erase(number) != 0)
                    connection.lastReceive = GetTime();
            }
            while (in.GetNumberOfUnreadBits() >= 8)
            {
                uint8_t header = 0;
                in.Read(header);
                const uint8_t reliability = header & kReliabilityMask;
                if (reliability >= NUMBER_OF_RELIABILITIES)
                    return;
                uint32_t number = 0, index = 0, splitIndex = 0, splitCount = 0;
                uint8_t channel = 0;
                uint16_t splitID = 0, length = 0;
                if (IsReliable(reliability) && !in.Read(number))
                    return;
                if ((IsOrdered(reliability) || IsSequenced(reliability)) && (!in.Read(channel) || !in.Read(index) || channel >= NUMBER_OF_ORDERED_STREAMS))
                    return;
                const bool split = (header & kSplitFlag) != 0;
                if (split && (!in.Read(splitID) || !in.Read(splitIndex) || !in.Read(splitCount)))
                    return;
                // The stated length is compared with what is left before the buffer is made and
                // read.
                if (!in.Read(length) || in.GetNumberOfUnreadBits() < BytesToBits(length))
                    return;
                Bytes message(length);
                in.Read(reinterpret_cast<char*>(message.data()), length);

                if (IsReliable(reliability))
                {
                    // Too far ahead to be remembered. It is skipped without an acknowledgement, so
                    // the sender keeps the message and offers it again.
                    if (number - connection.receiveBase >= kReliableWindow && number >= connection.receiveBase)
                        continue;
                    if (connection.pendingAcks.empty())
                        connection.acksPendingSince = GetTime();
                    // Queued before the duplicate test on purpose: a duplicate usually means that
                    // the earlier acknowledgement was lost, and without another one the sender
                    // would go on resending.
                    connection.pendingAcks.push_back(number);
                    const uint32_t base = connection.receiveBase;
                    if (!AcceptReliable(connection, number))
                    {
                        ++connection.statistics.duplicateMessagesReceived;
                        continue;
                    }
                    // Only the message awaited next: a damaged number lands above it far more
                    // easily than on it.
                    if (connection.receiveBase != base)
                        connection.lastReceive = GetTime();
                }
                if (split)
                {
                    // A split message has at least two fragments. An empty one is refused because
                    // an empty place in the vector means that the fragment is missing, and it
                    // would never count as arrived.
                    if (splitCount < 2 || splitCount > kMaximumSplitCount || splitIndex >= splitCount || length == 0)
                        continue;
                    auto found = connection.splits.find(splitID);
                    if (found == connection.splits.end())
                    {
                        // A damaged header starts a message that never completes: one that
                        // outlasted every resend makes room for the next.
                        const Time now = GetTime();
                        // Old unfinished messages are erased only while the limit of eight is
                        // reached, and only until one place is free.
                        for (auto it = connection.splits.begin(); it != connection.splits.end() && connection.splits.size() >= kMaximumSplitsInProgress;)
                            it = now - it->second.started >= GapTimeout(connection) ? connection.splits.erase(it) : std::next(it);
                        if (connection.splits.size() >= kMaximumSplitsInProgress)
                            continue;
                        found = connection.splits.emplace(splitID, Split()).first;
                        found->second.fragments.resize(splitCount);
                        found->second.reliability = reliability;
                        found->second.channel = channel;
                        found->second.orderIndex = index;
                        found->second.started = now;
                    }
                    Split& parts = found->second;
                    // A fragment whose count disagrees with the first one seen, or whose place is
                    // filled, is ignored.
                    if (parts.fragments.size() != splitCount || !parts.fragments[splitIndex].empty())
                        continue;
                    parts.fragments[splitIndex].swap(message);
                    if (++parts.received < splitCount)
                        continue;
                    Bytes whole;
                    for (const Bytes& fragment : parts.fragments)
                        whole.insert(whole.end(), fragment.begin(), fragment.end());
                    // Copied out because `parts` refers into the map entry that is erased before
                    // the whole message is delivered.
                    const uint8_t wholeReliability = parts.reliability;
                    const uint8_t wholeChannel = parts.channel;
                    const uint32_t wholeIndex = parts.orderIndex;
                    connection.splits.erase(found);
                    DeliverOrdered(connection, wholeReliability, wholeChannel, wholeIndex, whole);
                    continue;
                }
                DeliverOrdered(connection, reliability, channel, index, message);
            }
        }

        // Handles messages that need no connection. They carry no counter or check, so each case
        // decides by itself what it demands of the sender: a pending attempt from that address, a
        // running detection, or a punch under way.
        void ReadOffline(const SystemAddress& from, BitStream& in)
        {
            uint8_t id;
            if (!in.Read(id))
                return;
            const Time now = GetTime();
            switch (id)
            {
                case ID_PING:
                case ID_PING_OPEN_CONNECTIONS:
                {
                    uint64_t sent;
                    if (!in.Read(sent))
                        return;
                    // This kind of ping goes unanswered while the incoming places are taken; the
                    // plain ping is answered in any case.
                    if (id == ID_PING_OPEN_CONNECTIONS && AcceptedConnectionCount() >= maxIncoming)
                        return;
                    BitStream pong;
                    pong.Write(uint8_t(ID_PONG));
                    WriteTime(pong, sent);
                    SendOffline(from, pong);
                    return;
                }
                case ID_PONG:
                {
                    uint64_t sent;
                    if (!in.Read(sent))
                        return;
                    BitStream out;
                    out.Write(uint8_t(ID_PONG));
                    WriteTime(out, sent);
                    Deliver(from, UNASSIGNED_RAKNET_GUID, out.GetData(), out.GetNumberOfBytesUsed());
                    return;
                }
                case ID_OPEN_CONNECTION_REQUEST:
                    AnswerOpenConnectionRequest(from, in);
                    return;
                case ID_NAT_PUNCH:
                case ID_NAT_PUNCH_ANSWER:
                    TakePunch(from, in, id);
                    return;
                case ID_NAT_TYPE_DETECTION_PROBE:
                {
                    // Answered only while a detection runs, and only a few times: nobody
                    // else can make this peer send.
                    uint32_t number;
                    if (natTypeServer == UNASSIGNED_SYSTEM_ADDRESS || probeAnswersLeft <= 0 || !in.Read(number))
                        return;
                    --probeAnswersLeft;
                    BitStream answer;
                    answer.Write(uint8_t(ID_NAT_TYPE_DETECTION_PROBE_ANSWER));
                    answer.Write(number);
                    SendOffline(from, answer);
                    return;
                }
                case ID_OPEN_CONNECTION_REPLY:
                    TakeOpenConnectionReply(from, in, now);
                    return;
                case ID_CONNECTION_REQUEST:
                    AnswerConnectionRequest(from, in);
                    return;
                case ID_CONNECTION_REQUEST_ACCEPTED:
                {
                    uint64_t remoteGUID;
                    SystemAddress seenAs;
                    uint8_t secured = 0;
                    uint8_t tag[kCookieSize];
                    if (!in.Read(remoteGUID) || !seenAs.Read(in))
                        return;
                    auto pending = std::find_if(connecting.begin(), connecting.end(), [&](const PendingConnect& p) { return p.address == from; });
                    // An accept counts only for an attempt that has already sent its connection
                    // request. A second copy of it finds no pending attempt and is ignored.
                    if (pending == connecting.end() || pending->stage != 1)
                        return;
                    HandshakeKeys keys;
                    uint8_t expected[kCookieSize];
                    uint64_t answeredNonce = 0, serverNonce = 0;
                    // The secured flag and the tag are present only in the answer to a sealed
                    // request, so what we sent decides how the answer is read. Both numbers follow
                    // in either form.
                    if (!pending->plain && (!in.Read(secured) || !in.Read(reinterpret_cast<char*>(tag), kCookieSize)))
                        return;
                    if (!in.Read(answeredNonce) || !in.Read(serverNonce) || answeredNonce != pending->nonce)
                        return;
                    // A plain request's answer is plain: nothing was agreed to bind it to.
                    if (!pending->plain &&
                        (!keys.Derive(pending->key, pending->serverPublic, pending->key.PublicKey(), pending->serverPublic) ||
                         !AcceptTag(keys, remoteGUID, seenAs, secured != 0, answeredNonce, serverNonce, expected) || !TagsEqual(tag, expected) ||
                         !keys.BindToConnection(answeredNonce, serverNonce)))
                    {
                        LogString(Format("Dropped a connection answer from %s that does not belong to our request", from.ToString(true)));
                        return;
                    }
                    // Taken out before the erase, which destroys the pending attempt the iterator
                    // points at.
                    const uint64_t clientNonce = pending->nonce;
                    connecting.erase(pending);
                    Connection& connection = AddConnection(from, RakNetGUID(remoteGUID), now);
                    connection.externalID = seenAs;
                    connection.clientNonce = clientNonce;
                    connection.serverNonce = serverNonce;
                    connection.checkSeed = PlainCheckSeed(clientNonce, serverNonce);
                    // The client sends with the client-to-server key; AnswerConnectionRequest
                    // assigns the same two keys the other way round.
                    if (secured != 0)
                    {
                        connection.secured = true;
                        memcpy(connection.sendKey, keys.clientToServer, kSessionKeySize);
                        memcpy(connection.receiveKey, keys.serverToClient, kSessionKeySize);
                    }
                    DeliverID(from, connection.guid, ID_CONNECTION_REQUEST_ACCEPTED);
                    // The first ping measures the round trip and the clock difference, on which
                    // the resend delay and the conversion of time stamps depend.
                    SendPing(connection, now);
                    return;
                }
                case ID_RSA_PUBLIC_KEY_MISMATCH:
                case ID_INVALID_PASSWORD:
                case ID_NO_FREE_INCOMING_CONNECTIONS:
                case ID_ALREADY_CONNECTED:
                case ID_CONNECTION_BANNED:
                {
                    // A refusal matters only to an attempt still pending with its sender. It
                    // cannot end a connection that exists.
                    auto pending = std::find_if(connecting.begin(), connecting.end(), [&](const PendingConnect& p) { return p.address == from; });
                    if (pending == connecting.end())
                        return;
                    connecting.erase(pending);
                    DeliverID(from, UNASSIGNED_RAKNET_GUID, id);
                    return;
                }
                default:
                    return;
            }
        }

        // Counts connections that are not closing, whichever end opened them.
        unsigned AcceptedConnectionCount() const
        {
            unsigned count = 0;
            for (const auto& entry : connections)
                count += !entry.second.closing;
            return count;
        }

        Connection& AddConnection(const SystemAddress& address, const RakNetGUID& remoteGUID, Time now)
        {
            Connection& connection = connections[address];
            // An entry may still be there from a closing connection at the same address; assigning
            // a fresh one clears its keys, counters and held messages. The returned reference
            // stays good while other entries come and go.
            connection = Connection();
            connection.address = address;
            connection.guid = remoteGUID;
            // Without this the connection would look silent since time 0 and be timed out by the
            // next Update.
            connection.lastReceive = now;
            connection.statistics.connectionStartTime = now;
            return connection;
        }

        // The detection server asks, over the connection, for an answer sent to another of
        // its ports: the port its socket sees the answer from tells whether this side's NAT
        // keeps one mapping for every destination. Only the server's own host is answered.
        void AnswerProbeAtServerPort(const Bytes& message)
        {
            BitStream in(message.data(), unsigned(message.size()), false);
            in.IgnoreBits(8);
            uint32_t number;
            uint16_t port;
            if (probeAnswersLeft <= 0 || !in.Read(number) || !in.Read(port) || port == 0)
                return;
            --probeAnswersLeft;
            BitStream answer;
            answer.Write(uint8_t(ID_NAT_TYPE_DETECTION_PROBE_ANSWER));
            answer.Write(number);
            // The host is the known server's; only the port is taken from the message. These
            // answers draw on the same small allowance as those sent from ReadOffline.
            SendOffline(SystemAddress(natTypeServer.binaryAddress, port), answer);
        }

        // The facilitator names the other end; the asking side checks that it asked for it.
        void TakeConnectAtTime(const Bytes& message, Time now)
        {
            BitStream in(message.data(), unsigned(message.size()), false);
            in.IgnoreBits(8);
            uint64_t other;
            SystemAddress address;
            uint8_t initiator;
            if (!in.Read(other) || !address.Read(in) || !in.Read(initiator) || address.binaryAddress == 0 || address.port == 0)
            {
                LogString(Format("Dropped a punch-through message from the facilitator %s that cannot be read", natFacilitator.ToString(true)));
                return;
            }
            if (initiator != 0)
            {
                // Each request pays for one answer, so an answer that is repeated finds its entry
                // gone. The end that did not initiate has asked for nothing and skips this test.
                auto asked = std::find(natRequests.begin(), natRequests.end(), RakNetGUID(other));
                if (asked == natRequests.end())
                {
                    LogString(Format("Dropped a punch-through answer for %s that nobody asked for", RakNetGUID(other).ToString()));
                    return;
                }
                natRequests.erase(asked);
            }
            if (punches.size() >= kMaximumPunches)
                return;
            Punch punch;
            punch.address = address;
            punch.guid = RakNetGUID(other);
            punch.initiator = initiator != 0;
            // The first punch goes out with the next UpdatePunches, with no interval before it.
            punch.nextPunch = now;
            punch.deadline = now + kPunchTimeout;
            punches.push_back(punch);
        }

        void SendPunch(const Punch& punch, MessageID id)
        {
            BitStream message;
            message.Write(uint8_t(id));
            message.Write(uint64_t(guid.g));
            SendOffline(punch.address, message);
        }

        // A punch or its answer from an end we are punching towards: the NAT is open.
        void TakePunch(const SystemAddress& from, BitStream& in, MessageID id)
        {
            uint64_t other;
            if (!in.Read(other))
                return;
            // Both the address and the GUID must match. A punch from another mapping of the same
            // peer, or for another peer behind the same address, is ignored.
            auto punch = std::find_if(punches.begin(), punches.end(),
                                      [&](const Punch& p) { return p.address == from && p.guid.g == other; });
            if (punch == punches.end())
                return;
            // The answer tells the other end that its punch came through, and must be sent while
            // this entry still exists. An answer is not answered in turn, so the exchange ends.
            if (id == ID_NAT_PUNCH)
                SendPunch(*punch, ID_NAT_PUNCH_ANSWER);
            const unsigned char succeeded[2] = { ID_NAT_PUNCHTHROUGH_SUCCEEDED, uint8_t(punch->initiator ? 1 : 0) };
            Deliver(punch->address, punch->guid, succeeded, sizeof(succeeded));
            punches.erase(punch);
        }

        void UpdatePunches(Time now)
        {
            // The index moves on only when the entry stays, because erasing brings the next one to
            // the same position.
            for (size_t i = 0; i < punches.size();)
            {
                Punch& punch = punches[i];
                if (now >= punch.deadline)
                {
                    BitStream failed;
                    failed.Write(uint8_t(ID_NAT_PUNCHTHROUGH_FAILED));
                    failed.Write(punch.initiator);
                    Deliver(punch.address, punch.guid, failed.GetData(), failed.GetNumberOfBytesUsed());
                    punches.erase(punches.begin() + ptrdiff_t(i));
                    continue;
                }
                if (now >= punch.nextPunch)
                {
                    SendPunch(punch, ID_NAT_PUNCH);
                    punch.nextPunch = now + kPunchInterval;
                }
                ++i;
            }
        }

        bool EnsureServerKey()
        {
            // The key and the cookie secret are made together when first needed and then kept,
            // since requests that show an earlier cookie must still match. InitializeSecurity
            // replaces both.
            if (serverKey.IsSet())
                return true;
            return serverKey.Generate() && FillRandom(cookieSecret, sizeof(cookieSecret));
        }

        bool Cookie(const SystemAddress& from, const uint8_t* clientPublic, uint8_t* cookie) const
        {
            // The cookie is computed again when it comes back instead of being stored, so handing
            // one out costs no memory. It covers address, port and client key, and fails for any
            // other combination.
            BitStream bound;
            from.Write(bound);
            bound.Write(reinterpret_cast<const char*>(clientPublic), kPublicKeySize);
            return ComputeTag(cookieSecret, sizeof(cookieSecret), bound.GetData(), bound.GetNumberOfBytesUsed(), cookie);
        }

        // Hands out this peer's key; nothing is kept until a sealed request shows its cookie.
        // A peer that cannot make keys (no cryptography library) hands out the zero key: it
        // takes plain requests only.
        void AnswerOpenConnectionRequest(const SystemAddress& from, BitStream& in)
        {
            uint64_t remoteGUID, clientNonce;
            uint8_t clientPublic[kPublicKeySize];
            if (!in.Read(remoteGUID) || !in.Read(reinterpret_cast<char*>(clientPublic), kPublicKeySize) || !in.Read(clientNonce))
                return;
            const bool keyed = EnsureServerKey();
            // Without keys a secured peer cannot serve the request, and it stays silent; the
            // client's attempts then run out.
            if (!keyed && securityEnabled)
                return;
            const uint8_t noKey[kPublicKeySize] = {};
            BitStream answer;
            answer.Write(uint8_t(ID_OPEN_CONNECTION_REPLY));
            answer.Write(reinterpret_cast<const char*>(keyed ? serverKey.PublicKey() : noKey), kPublicKeySize);
            uint8_t cookie[kCookieSize] = {};
            if (keyed)
                Cookie(from, clientPublic, cookie);
            answer.Write(reinterpret_cast<const char*>(cookie), kCookieSize);
            answer.Write(uint8_t(securityEnabled ? 1 : 0));
            // The attempt's number comes back: a reply to an earlier attempt is not taken.
            answer.Write(clientNonce);
            SendOffline(from, answer);
        }

        void TakeOpenConnectionReply(const SystemAddress& from, BitStream& in, Time now)
        {
            auto pending = std::find_if(connecting.begin(), connecting.end(), [&](const PendingConnect& p) { return p.address == from; });
            uint8_t secured;
            uint8_t serverPublic[kPublicKeySize], cookie[kCookieSize];
            uint64_t answeredNonce = 0;
            // Everything is read into local copies and compared first, so a short or outdated
            // reply leaves the attempt untouched. Requiring stage 0 keeps a second reply from
            // swapping the key once the request has been sealed under it.
            if (pending == connecting.end() || pending->stage != 0 || !in.Read(reinterpret_cast<char*>(serverPublic), kPublicKeySize) ||
                !in.Read(reinterpret_cast<char*>(cookie), kCookieSize) || !in.Read(secured) || !in.Read(answeredNonce) ||
                answeredNonce != pending->nonce)
                return;
            memcpy(pending->serverPublic, serverPublic, kPublicKeySize);
            memcpy(pending->cookie, cookie, kCookieSize);
            pending->serverSecured = secured != 0;
            pending->stage = 1;
            // The request goes out right here, so the next one is due a full interval later. This
            // sending does not use up one of the attempts.
            pending->nextAttempt = now + pending->interval;
            SendConnectionRequest(*pending);
        }

        bool IsSpentNonce(const SystemAddress& from, uint64_t nonce) const
        {
            return std::find(spentNonces.begin(), spentNonces.end(), std::make_pair(from, nonce)) != spentNonces.end();
        }

        // Remembers the last 1024 pairs of address and number; the oldest is forgotten first.
        void SpendNonce(const SystemAddress& from, uint64_t nonce)
        {
            const size_t kRemembered = 1024;
            if (spentNonces.size() >= kRemembered)
                spentNonces.pop_front();
            spentNonces.push_back({ from, nonce });
        }

        // Serves both forms of request. It finds the offered password, sorts out what an existing
        // connection at that address means, opens a connection if there is room, and sends the
        // accept. Every refusal that is answered names its reason in one byte.
        void AnswerConnectionRequest(const SystemAddress& from, BitStream& in)
        {
            uint64_t remoteGUID;
            uint8_t passwordLength;
            if (!in.Read(remoteGUID) || !in.Read(passwordLength) || in.GetNumberOfUnreadBits() < BytesToBits(passwordLength))
                return;
            std::string offered(passwordLength, '\0');
            in.Read(offered.data(), passwordLength);

            // The sealed form: the client's key, the cookie it heard, the sealed password.
            const bool sealedForm = passwordLength == 0 && in.GetNumberOfUnreadBits() >= BytesToBits(kSealedRequestSize);
            HandshakeKeys keys;
            // Every request ends with the number of its attempt; the sealed password covers it.
            uint64_t clientNonce = 0;
            if (sealedForm)
            {
                uint8_t clientPublic[kPublicKeySize], cookie[kCookieSize], expected[kCookieSize];
                uint16_t sealedLength;
                in.Read(reinterpret_cast<char*>(clientPublic), kPublicKeySize);
                in.Read(reinterpret_cast<char*>(cookie), kCookieSize);
                in.Read(sealedLength);
                // The sealed text is the password plus its tag, so it is at least a tag long and
                // at most 255 bytes longer. The lower bound also keeps the subtraction below from
                // wrapping.
                if (!serverKey.IsSet() || sealedLength < kSealTagSize || sealedLength > kMaximumPasswordLength + kSealTagSize ||
                    in.GetNumberOfUnreadBits() < BytesToBits(sealedLength))
                    return;
                Bytes sealed(sealedLength);
                in.Read(reinterpret_cast<char*>(sealed.data()), sealedLength);
                if (!in.Read(clientNonce))
                    return;
                std::string opened(sealedLength - kSealTagSize, '\0');
                // The tests run in order of cost, and each one that fails ends the chain: the
                // cookie first, then the key agreement, then the opening of the password. The
                // number is passed to Open beside the sealed bytes, so a changed number makes the
                // opening fail.
                if (!Cookie(from, clientPublic, expected) || !TagsEqual(cookie, expected) || !keys.Derive(serverKey, clientPublic, clientPublic, serverKey.PublicKey()) ||
                    !Open(keys.password, 0, reinterpret_cast<const uint8_t*>(&clientNonce), sizeof(clientNonce), sealed.data(), sealed.size(),
                          reinterpret_cast<uint8_t*>(opened.data())))
                {
                    LogString(Format("Dropped a connection request from %s whose keys do not match ours", from.ToString(true)));
                    return;
                }
                // From here on `offered` holds the password whichever way it came.
                offered.swap(opened);
            }
            else if (securityEnabled)
            {
                LogString(Format("Refused a connection from %s that did not use the secured handshake", from.ToString(true)));
                BitStream refusal;
                refusal.Write(uint8_t(ID_RSA_PUBLIC_KEY_MISMATCH));
                SendOffline(from, refusal);
                return;
            }

            else if (!in.Read(clientNonce))
                return;
            BitStream answer;
            auto existing = connections.find(from);
            // The same number on a live connection means the client did not get our accept. It is
            // answered again below without opening a second connection or telling the game twice.
            const bool repeated = existing != connections.end() && !existing->second.closing && existing->second.clientNonce == clientNonce;
            // The number once opened a connection that is now closing or gone, so the request is
            // an old copy and gets no answer.
            if (!repeated && IsSpentNonce(from, clientNonce))
                return;
            if (existing != connections.end() && !existing->second.closing && !repeated)
            {
                // A fresh request never ends a live connection: it may be one heard on the way
                // and sent again changed. Only a connection silent past its time-out gives way.
                if (existing->second.guid.g != remoteGUID || GetTime() - existing->second.lastReceive <= timeout)
                {
                    answer.Write(uint8_t(ID_ALREADY_CONNECTED));
                    SendOffline(from, answer);
                    return;
                }
                // The same peer connecting afresh: what it had of the old connection is gone.
                // Only a request that would be accepted ends the old connection.
                if (offered != password)
                {
                    answer.Write(uint8_t(ID_INVALID_PASSWORD));
                    SendOffline(from, answer);
                    return;
                }
                // The notice reads the GUID from the entry, so it comes before the erase. The new
                // connection is then opened and reported as any other.
                DeliverID(from, existing->second.guid, ID_CONNECTION_LOST);
                connections.erase(existing);
            }
            // A repeated request whose answer was lost is answered again.
            if (!repeated)
            {
                if (offered != password)
                {
                    answer.Write(uint8_t(ID_INVALID_PASSWORD));
                    SendOffline(from, answer);
                    return;
                }
                if (AcceptedConnectionCount() >= maxIncoming || connections.size() >= maxConnections)
                {
                    answer.Write(uint8_t(ID_NO_FREE_INCOMING_CONNECTIONS));
                    SendOffline(from, answer);
                    return;
                }
                const Time now = GetTime();
                Connection& connection = AddConnection(from, RakNetGUID(remoteGUID), now);
                connection.clientNonce = clientNonce;
                connection.serverNonce = DrawNonce();
                // The client computes the same seed after the accept tells it our number, so plain
                // datagrams pass at both ends.
                connection.checkSeed = PlainCheckSeed(clientNonce, connection.serverNonce);
                SpendNonce(from, clientNonce);
                // When security is off, a sealed request still protects the password, but the
                // connection's datagrams go in the plain form. The flag in the accept tells the
                // client which it is.
                if (sealedForm && securityEnabled)
                {
                    if (!keys.BindToConnection(clientNonce, connection.serverNonce))
                    {
                        // The entry is removed before anything was reported, so the game never
                        // learns of this connection.
                        connections.erase(from);
                        return;
                    }
                    connection.secured = true;
                    memcpy(connection.sendKey, keys.serverToClient, kSessionKeySize);
                    memcpy(connection.receiveKey, keys.clientToServer, kSessionKeySize);
                }
                DeliverID(from, connection.guid, ID_NEW_INCOMING_CONNECTION);
                // The ping leaves before the accept and may reach the client before it has a
                // connection to match; it is then ignored. Nothing depends on it, since a ping is
                // unreliable and later ones follow.
                SendPing(connection, now);
            }
            answer.Write(uint8_t(ID_CONNECTION_REQUEST_ACCEPTED));
            answer.Write(uint64_t(guid.g));
            from.Write(answer);
            if (sealedForm)
            {
                // The entry exists on both paths, either just added or found as the repeated one,
                // so the index operator does not create it.
                const bool secured = connections[from].secured;
                uint8_t tag[kCookieSize];
                // A repeated request gives the same derived keys and uses the stored server
                // number, so the accept comes out the same as the one that was lost.
                if (!AcceptTag(keys, guid.g, from, secured, clientNonce, connections[from].serverNonce, tag))
                    return;
                answer.Write(uint8_t(secured ? 1 : 0));
                answer.Write(reinterpret_cast<const char*>(tag), kCookieSize);
            }
            // Both numbers close the accept in either form. The client compares the first with its
            // attempt and needs the second for its seed or keys.
            answer.Write(clientNonce);
            answer.Write(connections[from].serverNonce);
            SendOffline(from, answer);
        }

        // Stage 0 asks for the server's key; stage 1 sends the password sealed under the
        // agreement with it, so it never crosses the network readable.
        // Without keys at either end (no cryptography library) the request is plain, as the
        // peer's oldest form is, and only without a password: a password never crosses the
        // network readable.
        void SendConnectionRequest(PendingConnect& pending)
        {
            // The key is made on the first call only; later sends of the same attempt reuse it.
            const bool keyed = pending.key.IsSet() || pending.key.Generate();
            BitStream request;
            if (pending.stage == 0)
            {
                const uint8_t noKey[kPublicKeySize] = {};
                request.Write(uint8_t(ID_OPEN_CONNECTION_REQUEST));
                request.Write(uint64_t(guid.g));
                request.Write(reinterpret_cast<const char*>(keyed ? pending.key.PublicKey() : noKey), kPublicKeySize);
                request.Write(pending.nonce);
                SendOffline(pending.address, request);
                return;
            }
            if (!keyed || IsZeroKey(pending.serverPublic))
            {
                if (!pending.password.empty())
                {
                    LogString(Format("Cannot send the connection password to %s: the keys that seal it cannot be made", pending.address.ToString(true)));
                    // The attempt fails at the next update.
                    pending.attemptsLeft = 0;
                    return;
                }
                // Remembered for the accept, which then has no flag and no tag to read.
                pending.plain = true;
                request.Write(uint8_t(ID_CONNECTION_REQUEST));
                request.Write(uint64_t(guid.g));
                request.Write(uint8_t(0));
                request.Write(pending.nonce);
                SendOffline(pending.address, request);
                return;
            }
            HandshakeKeys keys;
            if (!keys.Derive(pending.key, pending.serverPublic, pending.key.PublicKey(), pending.serverPublic))
                return;
            Bytes sealed(pending.password.size() + kSealTagSize);
            // The attempt's number is sealed with the password: a request with it changed fails.
            if (!Seal(keys.password, 0, reinterpret_cast<const uint8_t*>(&pending.nonce), sizeof(pending.nonce),
                      reinterpret_cast<const uint8_t*>(pending.password.data()), pending.password.size(), sealed.data()))
                return;
            request.Write(uint8_t(ID_CONNECTION_REQUEST));
            request.Write(uint64_t(guid.g));
            // A password length of zero, followed by the longer rest, is what marks the sealed
            // form for the server.
            request.Write(uint8_t(0));
            request.Write(reinterpret_cast<const char*>(pending.key.PublicKey()), kPublicKeySize);
            request.Write(reinterpret_cast<const char*>(pending.cookie), kCookieSize);
            request.Write(uint16_t(sealed.size()));
            request.Write(reinterpret_cast<const char*>(sealed.data()), unsigned(sealed.size()));
            request.Write(pending.nonce);
            SendOffline(pending.address, request);
        }

        void SendPing(Connection& connection, Time now)
        {
            BitStream ping;
            ping.Write(uint8_t(ID_CONNECTED_PING));
            WriteTime(ping, now);
            connection.lastPingSent = now;
            // Moves the remembered pings back one place, from the end so that none is overwritten
            // before it was copied. The oldest falls out, and a pong for it no longer counts.
            for (size_t i = kPingsRemembered - 1; i > 0; --i)
                connection.pingsSent[i] = connection.pingsSent[i - 1];
            connection.pingsSent[0] = now;
            SendToConnection(connection, ping.GetData(), ping.GetNumberOfBytesUsed(), UNRELIABLE, 0);
        }

        // Sorts a datagram by its first byte. Offline ones go on from any address, while the
        // others need a connection at exactly this address and port and must pass its checks
        // before any byte of their content is used.
        void ReadDatagram(const SystemAddress& from, const unsigned char* data, size_t length)
        {
            BitStream in(data, unsigned(length), false);
            uint8_t kind;
            if (!in.Read(kind))
                return;
            if (kind == kOfflineDatagram)
            {
                ReadOffline(from, in);
                return;
            }
            if (kind != kConnectedDatagram && kind != kSecuredDatagram)
                return;
            auto found = connections.find(from);
            if (found == connections.end())
                return;
            Connection& connection = found->second;
            // A secured connection takes sealed datagrams only, a plain one plain ones only.
            if ((kind == kSecuredDatagram) != connection.secured)
                return;
            Bytes plain;
            BitStream opened;
            if (connection.secured)
            {
                if (!OpenSecuredDatagram(connection, data, length, plain))
                {
                    // Told at most once a second: a flood of forgeries must not flood the game.
                    const Time now = GetTime();
                    ++connection.statistics.datagramsDropped;
                    if (now - connection.lastTamperReport >= 1000 || connection.lastTamperReport == 0)
                    {
                        connection.lastTamperReport = now;
                        DeliverID(connection.address, connection.guid, ID_MODIFIED_PACKET);
                    }
                    return;
                }
                // After opening, the inner datagram must begin with its own kind byte, as
                // SendMessages wrote it.
                if (plain.empty() || plain[0] != kConnectedDatagram)
                    return;
            }
            else if (!CheckPlainDatagram(connection, data, length))
            {
                // Damaged or seen before: a relay on the way can send such bytes, the peer cannot.
                ++connection.statistics.datagramsDropped;
                return;
            }
            // Only a datagram that passed the connection's checks proves the peer is there.
            connection.lastReceive = GetTime();
            ++connection.statistics.datagramsReceived;
            connection.statistics.bytesReceived += length;
            if (!connection.secured)
            {
                // The reader expects to start at the acknowledgement count. The plain body has no
                // kind byte of its own; the opened one does, and it is skipped below.
                BitStream body(data + kPlainHeaderSize, unsigned(length - kPlainHeaderSize - kPlainCheckSize), false);
                ReadConnectedDatagram(connection, body);
                return;
            }
            BitStream inner(plain.data(), unsigned(plain.size()), false);
            inner.IgnoreBits(8);
            ReadConnectedDatagram(connection, inner);
        }

        // Runs the timers once in each round of the thread, after the received datagrams, so
        // acknowledgements that have just arrived prevent needless resends.
        void Update()
        {
            const Time now = GetTime();
            SendDueDatagrams(now);
            UpdatePunches(now);
            for (size_t i = 0; i < connecting.size();)
            {
                PendingConnect& pending = connecting[i];
                if (now < pending.nextAttempt)
                {
                    ++i;
                    continue;
                }
                // Tested only once the interval has passed, so the last request still has its full
                // time for an answer. With 3 attempts 500 ms apart and no reply, requests go at 0,
                // 500 and 1000 and the failure is reported at 1500.
                if (pending.attemptsLeft == 0)
                {
                    DeliverID(pending.address, UNASSIGNED_RAKNET_GUID, ID_CONNECTION_ATTEMPT_FAILED);
                    connecting.erase(connecting.begin() + i);
                    continue;
                }
                --pending.attemptsLeft;
                pending.nextAttempt = now + pending.interval;
                SendConnectionRequest(pending);
                ++i;
            }

            for (auto it = connections.begin(); it != connections.end();)
            {
                Connection& connection = it->second;
                // Nothing unacknowledged means the other end has our notification. The deadline
                // ends the wait for a peer that no longer answers.
                if (connection.closing && (connection.unacked.empty() || now >= connection.closeDeadline))
                {
                    // The remote side waits for the acknowledgement of its notification.
                    if (!connection.pendingAcks.empty())
                        SendMessages(connection, NetVector<const Bytes*>());
                    it = connections.erase(it);
                    continue;
                }
                if (!connection.closing && now - connection.lastReceive > timeout)
                {
                    DeliverID(connection.address, connection.guid, ID_CONNECTION_LOST);
                    it = connections.erase(it);
                    continue;
                }
                // Resend what was not acknowledged within about two round trips.
                const Time resendAfter = ResendDelay(connection);
                NetVector<const Bytes*> resend;
                for (auto& entry : connection.unacked)
                    if (now - entry.second.lastSent >= resendAfter)
                    {
                        entry.second.lastSent = now;
                        ++connection.statistics.messagesResent;
                        connection.statistics.bytesResent += entry.second.encoded.size();
                        resend.push_back(&entry.second.encoded);
                        // At most 256 messages are resent in one pass, lowest numbers first. Those
                        // left keep their old time and are due in the next pass.
                        if (resend.size() >= 256)
                            break;
                    }
                // Acknowledgements go out with any resend, or alone once the oldest has waited 5
                // ms or a full set of 64 is there.
                const bool acksDue = !connection.pendingAcks.empty() &&
                                     (now - connection.acksPendingSince >= kAcknowledgementDelay || connection.pendingAcks.size() >= kAcknowledgementsPerDatagram);
                if (!resend.empty() || acksDue)
                    SendMessages(connection, resend);
                // Without occasional pings a connection that went quiet still asks for a
                // pong, or the other end's silence could not be told from its absence.
                const Time pingEvery = std::min<Time>(kPingInterval, std::max<Time>(timeout / 4, 50));
                if (!connection.closing && now - connection.lastPingSent >= pingEvery &&
                    (occasionalPing || now - connection.lastReceive >= std::max<Time>(timeout / 2, pingEvery)))
                    SendPing(connection, now);
                SkipUnreceivedReliable(connection, now);
                // What is delivered here can mark the connection as closing but does not erase it,
                // so the iterator is still good for the step below.
                for (uint8_t channel = 0; channel < NUMBER_OF_ORDERED_STREAMS; ++channel)
                    SkipUnfilledGap(connection, channel, now);
                ++it;
            }
        }

        bool SendUser(const unsigned char* data, size_t length, PacketReliability reliability, char orderingChannel,
                      const SystemAddress& target, bool broadcast)
        {
            if (!active || data == nullptr || length == 0 || length > kMaximumMessageBytes || reliability >= NUMBER_OF_RELIABILITIES)
                return false;
            // A channel outside 0 to 31 falls back to 0. The cast turns a negative char into a
            // value of 128 or more, which the same test catches.
            const uint8_t channel = uint8_t(orderingChannel) < NUMBER_OF_ORDERED_STREAMS ? uint8_t(orderingChannel) : 0;
            bool sent = false;
            for (auto& entry : connections)
            {
                Connection& connection = entry.second;
                // The target changes its meaning with `broadcast`: it is the one connection left
                // out, or the only one sent to. Broadcasting to the unassigned address therefore
                // reaches every open connection.
                if (connection.closing || (broadcast ? connection.address == target : connection.address != target))
                    continue;
                SendToConnection(connection, data, length, reliability, channel);
                sent = true;
            }
            // A broadcast counts as sent even with nobody connected; a message to one target needs
            // that connection.
            return sent || broadcast;
        }

        static void* ThreadEntry(void* data)
        {
            RakPeerState& state = *static_cast<RakPeerState*>(data);
            // Large enough for any UDP datagram, so none is cut on receiving.
            unsigned char* buffer = static_cast<unsigned char*>(ORLIM_MALLOC(kMemNetwork, kReceiveBufferSize));
            while (!state.thread.IsQuitSignaled())
            {
                // The wait happens without the mutex, so user calls can go on while the socket is
                // quiet.
                state.socket->WaitForAvailableRecvData(std::max(state.sleepMS, 1));
                Mutex::AutoLock lock(state.mutex);
                // The number of datagrams in one round is limited so that a steady stream cannot
                // hold the mutex and keep Update from running.
                for (int i = 0; i < 256; ++i)
                {
                    sockaddr_in from = {};
                    socklen_t fromLength = sizeof(from);
                    const int received = state.socket->Recv(buffer, kReceiveBufferSize, reinterpret_cast<sockaddr*>(&from), &fromLength);
                    if (received <= 0)
                        break;
                    if (from.sin_family != AF_INET)
                        continue;
                    state.ReadDatagram(SystemAddress(from.sin_addr.s_addr, ntohs(from.sin_port)), buffer, size_t(received));
                }
                state.Update();
            }
            ORLIM_FREE(kMemNetwork, buffer);
            return nullptr;
        }

        // The RPC message: ID_RPC, the name, the payload's bit count, the payload.
        static void WriteRPCMessage(BitStream& out, const char* name, const BitStream* parameters)
        {
            out.Write(uint8_t(ID_RPC));
            // The limit of 256 equals the name buffer in HandleRPCPacket.
            StringCompressor::Instance()->EncodeString(name, 256, &out);
            const BitSize_t bits = parameters != nullptr ? parameters->GetNumberOfBitsUsed() : 0;
            out.WriteCompressed(bits);
            if (bits > 0)
                out.WriteBits(parameters->GetData(), bits, false);
        }
    };

    RakPeer::RakPeer() : m_State(ORLIM_NEW(RakPeerState, kMemNetwork))
    {
        uint64_t random = 0;
        if (getrandom(&random, sizeof(random), 0) != ssize_t(sizeof(random)))
            random = GetTime() ^ (uint64_t(reinterpret_cast<uintptr_t>(this)) << 16);
        m_State->guid.g = random;
        // The value that means "unassigned" must not be a real peer's GUID, so it is replaced by
        // 1.
        if (m_State->guid == UNASSIGNED_RAKNET_GUID)
            m_State->guid.g = 1;
        m_State->thread.SetName("OrlimRakPeer");
    }

    RakPeer::~RakPeer()
    {
        // Stops and joins the thread before the state it works on is deleted.
        Shutdown(0);
        ORLIM_DELETE(m_State, kMemNetwork);
    }

    bool RakPeer::Startup(unsigned short maxConnections, int threadSleepTimer, unsigned short localPort, const char* bindAddress)
    {
        if (m_State->active || maxConnections == 0)
            return false;
        UdpSocket* socket = ORLIM_NEW(UdpSocket, kMemNetwork)();
        if (!socket->Open(bindAddress, localPort))
        {
            ORLIM_DELETE(socket, kMemNetwork);
            return false;
        }
        {
            Mutex::AutoLock lock(m_State->mutex);
            m_State->socket = socket;
            m_State->maxConnections = maxConnections;
            m_State->sleepMS = threadSleepTimer;
            // The port is asked of the socket, since the system chooses one when the given port is
            // 0.
            SystemAddress internal(bindAddress != nullptr ? bindAddress : "127.0.0.1", GetSocketPort(socket->GetDescriptor()));
            // A socket bound to all interfaces has no address of its own to report, so the
            // loopback address stands in.
            if (internal.binaryAddress == 0)
                internal.SetBinaryAddress("127.0.0.1");
            m_State->internalID = internal;
            m_State->active = true;
        }
        // Started after the socket and settings are in place, because the thread uses the socket
        // without testing it.
        m_State->thread.Run(&RakPeerState::ThreadEntry, m_State);
        return true;
    }

    void RakPeer::Shutdown(unsigned int blockDuration, unsigned char orderingChannel, PacketPriority)
    {
        if (!m_State->active)
            return;
        {
            Mutex::AutoLock lock(m_State->mutex);
            for (auto& entry : m_State->connections)
                if (!entry.second.closing)
                {
                    const unsigned char notification = ID_DISCONNECTION_NOTIFICATION;
                    m_State->SendToConnection(entry.second, &notification, 1, RELIABLE_ORDERED, orderingChannel % NUMBER_OF_ORDERED_STREAMS);
                    entry.second.closing = true;
                    // Update drops the connection when its notification is acknowledged or this
                    // time is reached.
                    entry.second.closeDeadline = GetTime() + blockDuration;
                }
        }
        // Waits for the acknowledgements, polling the thread's progress.
        const Time deadline = GetTime() + blockDuration;
        // The mutex is released between looks so that the thread can receive the acknowledgements
        // and erase finished connections. A duration of 0 skips the wait.
        while (GetTime() < deadline)
        {
            {
                Mutex::AutoLock lock(m_State->mutex);
                if (m_State->connections.empty())
                    break;
            }
            Thread::Sleep(0.002);
        }
        // The mutex must not be held here: the thread needs it to finish its round, and joining it
        // while holding the lock would block both. After the join, the socket can be deleted.
        m_State->thread.WaitForExit(true);
        Mutex::AutoLock lock(m_State->mutex);
        m_State->active = false;
        ORLIM_DELETE(m_State->socket, kMemNetwork);
        m_State->connections.clear();
        m_State->connecting.clear();
        m_State->delayed.clear();
        m_State->simulatedBytes = 0;
        m_State->punches.clear();
        m_State->natRequests.clear();
        m_State->natTypeServer = UNASSIGNED_SYSTEM_ADDRESS;
        // Only packets nobody collected are freed. Those already handed out still belong to the
        // caller, who returns them through DeallocatePacket.
        for (Packet* packet : m_State->packets)
            ORLIM_FREE(kMemNetwork, packet);
        m_State->packets.clear();
    }

    bool RakPeer::IsActive() const { return m_State->active; }

    void RakPeer::SetMaximumIncomingConnections(unsigned short count)
    {
        Mutex::AutoLock lock(m_State->mutex);
        m_State->maxIncoming = count;
    }

    unsigned short RakPeer::GetMaximumIncomingConnections() const
    {
        Mutex::AutoLock lock(m_State->mutex);
        return m_State->maxIncoming;
    }

    void RakPeer::SetIncomingPassword(const char* password, int length)
    {
        Mutex::AutoLock lock(m_State->mutex);
        // At most 255 bytes, the same limit Connect sets for the password it sends. A null
        // password is stored as an empty one.
        length = std::clamp(length, 0, kMaximumPasswordLength);
        m_State->password.assign(password != nullptr ? password : "", password != nullptr ? size_t(length) : 0);
    }

    void RakPeer::GetIncomingPassword(char* password, int* length) const
    {
        Mutex::AutoLock lock(m_State->mutex);
        // On entry `length` is the room in the buffer and on return the whole length of the
        // password. A result larger than the room means the copy was cut; no terminator is
        // written.
        const int copied = std::min(*length, int(m_State->password.size()));
        memcpy(password, m_State->password.data(), size_t(std::max(copied, 0)));
        *length = int(m_State->password.size());
    }

    void RakPeer::SetTimeoutTime(Time milliseconds)
    {
        Mutex::AutoLock lock(m_State->mutex);
        m_State->timeout = milliseconds;
    }

    bool RakPeer::Connect(const char* host, unsigned short remotePort, const char* password, int passwordLength,
                          unsigned int connectionAttempts, unsigned int timeBetweenAttemptsMS)
    {
        // Resolved before the mutex is taken, so a slow name lookup does not hold up the peer's
        // thread.
        const SystemAddress address(host, remotePort);
        if (!m_State->active || address == UNASSIGNED_SYSTEM_ADDRESS || remotePort == 0 || passwordLength > kMaximumPasswordLength)
            return false;
        Mutex::AutoLock lock(m_State->mutex);
        if (m_State->connections.count(address) != 0 && !m_State->connections[address].closing)
        {
            // The call counts as successful, and the game learns of the existing connection by a
            // packet, as it learns of every other outcome.
            m_State->DeliverID(address, m_State->connections[address].guid, ID_ALREADY_CONNECTED);
            return true;
        }
        for (const PendingConnect& pending : m_State->connecting)
            if (pending.address == address)
                return false;
        PendingConnect pending;
        pending.address = address;
        pending.password.assign(password != nullptr ? password : "", password != nullptr ? size_t(std::max(passwordLength, 0)) : 0);
        // At least one attempt and an interval of at least 1 ms. The first try is due at time 0,
        // so the next Update sends it.
        pending.attemptsLeft = std::max(connectionAttempts, 1u);
        pending.interval = std::max(timeBetweenAttemptsMS, 1u);
        pending.nextAttempt = 0;
        // One number serves all requests of this attempt. A repeated request is thus recognised by
        // the server, while a later Connect counts as a new one.
        pending.nonce = DrawNonce();
        m_State->connecting.push_back(std::move(pending));
        return true;
    }

    void RakPeer::CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification, unsigned char orderingChannel, PacketPriority)
    {
        Mutex::AutoLock lock(m_State->mutex);
        auto found = m_State->connections.find(target);
        if (found == m_State->connections.end() || found->second.closing)
            return;
        if (sendDisconnectionNotification)
        {
            const unsigned char notification = ID_DISCONNECTION_NOTIFICATION;
            m_State->SendToConnection(found->second, &notification, 1, RELIABLE_ORDERED, orderingChannel % NUMBER_OF_ORDERED_STREAMS);
            // Set after the notification is sent. The entry lingers for up to a second so that the
            // notification can be resent, and goes sooner if it is acknowledged. Without a
            // notification the connection is erased at once and the other end has to time out.
            found->second.closing = true;
            found->second.closeDeadline = GetTime() + kCloseLinger;
        }
        else
            m_State->connections.erase(found);
    }

    bool RakPeer::IsConnected(const SystemAddress& target) const
    {
        Mutex::AutoLock lock(m_State->mutex);
        auto found = m_State->connections.find(target);
        return found != m_State->connections.end() && !found->second.closing;
    }

    unsigned short RakPeer::NumberOfConnections() const
    {
        Mutex::AutoLock lock(m_State->mutex);
        return static_cast<unsigned short>(m_State->AcceptedConnectionCount());
    }

    bool RakPeer::Send(const char* data, int length, PacketPriority, PacketReliability reliability, char orderingChannel,
                       const SystemAddress& target, bool broadcast)
    {
        // Tested while the length is still signed; the conversion below would make a negative one
        // huge.
        if (length <= 0)
            return false;
        Mutex::AutoLock lock(m_State->mutex);
        return m_State->SendUser(reinterpret_cast<const unsigned char*>(data), size_t(length), reliability, orderingChannel, target, broadcast);
    }

    bool RakPeer::Send(const BitStream* stream, PacketPriority priority, PacketReliability reliability, char orderingChannel,
                       const SystemAddress& target, bool broadcast)
    {
        // Whole bytes are sent, so a stream of 13 bits goes out as 2 bytes and the receiver sees
        // 16 bits.
        return stream != nullptr && Send(reinterpret_cast<const char*>(stream->GetData()), int(stream->GetNumberOfBytesUsed()), priority,
                                         reliability, orderingChannel, target, broadcast);
    }

    bool RakPeer::Ping(const char* host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections)
    {
        const SystemAddress address(host, remotePort);
        if (!m_State->active || address == UNASSIGNED_SYSTEM_ADDRESS)
            return false;
        BitStream ping;
        ping.Write(uint8_t(onlyReplyOnAcceptingConnections ? ID_PING_OPEN_CONNECTIONS : ID_PING));
        // The time comes back in the pong, and the game gets it in an ID_PONG packet to work out
        // the round trip.
        WriteTime(ping, GetTime());
        Mutex::AutoLock lock(m_State->mutex);
        m_State->SendOffline(address, ping);
        return true;
    }

    Packet* RakPeer::ReceiveIgnoreRPC()
    {
        Mutex::AutoLock lock(m_State->mutex);
        if (m_State->packets.empty())
            return nullptr;
        Packet* packet = m_State->packets.front();
        m_State->packets.pop_front();
        // The caller owns the packet from here on and gives it back through DeallocatePacket.
        return packet;
    }

    Packet* RakPeer::Receive()
    {
        // RPC packets are handled here, on the calling thread and without the mutex, and the
        // search goes on with the next packet. The caller sees only other messages, or null when
        // the queue is empty.
        while (Packet* packet = ReceiveIgnoreRPC())
        {
            // An RPC may stand behind a time stamp, so the identifier is looked for past that
            // header, provided at least one byte follows it.
            const bool stamped = packet->length >= kTimestampHeaderSize + 1 && packet->data[0] == ID_TIMESTAMP;
            const MessageID id = stamped ? packet->data[kTimestampHeaderSize] : packet->data[0];
            if (id != ID_RPC)
                return packet;
            HandleRPCPacket(packet->data, packet->length, packet->systemAddress);
            DeallocatePacket(packet);
        }
        return nullptr;
    }

    void RakPeer::DeallocatePacket(Packet* packet)
    {
        if (packet != nullptr)
            ORLIM_FREE(kMemNetwork, packet);
    }

    void RakPeer::RegisterAsRemoteProcedureCall(const char* name, RPCFunction function, void* userData)
    {
        if (name == nullptr || function == nullptr)
            return;
        Mutex::AutoLock lock(m_State->mutex);
        // Registering a name again replaces its handler.
        m_State->handlers[name] = Handler{function, userData};
    }

    void RakPeer::UnregisterAsRemoteProcedureCall(const char* name)
    {
        Mutex::AutoLock lock(m_State->mutex);
        m_State->handlers.erase(name != nullptr ? name : "");
    }

    bool RakPeer::RPC(const char* name, const BitStream* parameters, PacketPriority priority, PacketReliability reliability,
                      char orderingChannel, const SystemAddress& target, bool broadcast, const Time* includedTimestamp)
    {
        if (name == nullptr || name[0] == 0)
            return false;
        BitStream message;
        // The stamp goes in front because Receive and HandleRPCPacket look there for it, and
        // because TimestampToLocal converts it only at the start of a message.
        if (includedTimestamp != nullptr)
        {
            message.Write(uint8_t(ID_TIMESTAMP));
            WriteTime(message, *includedTimestamp);
        }
        RakPeerState::WriteRPCMessage(message, name, parameters);
        return Send(&message, priority, reliability, orderingChannel, target, broadcast);
    }

    bool RakPeer::RPC(const char* name, const BitStream* parameters, PacketPriority priority, PacketReliability reliability,
                      char orderingChannel, const SystemAddress& target, const Time* includedTimestamp, MessageID proxyType,
                      const SystemAddress& proxyTarget)
    {
        if (name == nullptr || name[0] == 0)
            return false;
        BitStream message;
        message.Write(uint8_t(proxyType));
        proxyTarget.Write(message);
        // After the proxy's type and target comes a complete time-stamped RPC message. The stamp
        // is always present here, with the current time when the caller gave none.
        message.Write(uint8_t(ID_TIMESTAMP));
        WriteTime(message, includedTimestamp != nullptr ? *includedTimestamp : GetTime());
        RakPeerState::WriteRPCMessage(message, name, parameters);
        return Send(&message, priority, reliability, orderingChannel, target, false);
    }

    const char* RakPeer::HandleRPCPacket(const unsigned char* data, unsigned int length, const SystemAddress& sender)
    {
        BitStream in(data, length, false);
        Time timestamp = 0;
        uint8_t id;
        if (!in.Read(id))
            return (tRPCError = "Received an empty RPC packet").c_str();
        if (id == ID_TIMESTAMP)
        {
            uint64_t stamp;
            if (!in.Read(stamp) || !in.Read(id))
                return (tRPCError = "Received a time-stamped RPC packet that is too short").c_str();
            timestamp = stamp;
        }
        if (id != ID_RPC)
            return (tRPCError = "Received a packet that is not an RPC as an RPC").c_str();
        char name[256];
        uint32_t bits;
        // The stated bit count is compared with what is left before a buffer of that size is made.
        if (!StringCompressor::Instance()->DecodeString(name, sizeof(name), &in) || !in.ReadCompressed(bits) || bits > in.GetNumberOfUnreadBits())
            return (tRPCError = "Received an RPC packet that could not be read").c_str();
        Handler handler;
        RakNetGUID senderGUID;
        {
            Mutex::AutoLock lock(m_State->mutex);
            auto found = m_State->handlers.find(name);
            if (found == m_State->handlers.end())
            {
                char text[320];
                snprintf(text, sizeof(text), "Received the RPC '%s' that is not registered", name);
                return (tRPCError = text).c_str();
            }
            // Copied while the lock is held and called after it is released, so user code does not
            // run under the mutex and another thread may unregister the name meanwhile.
            handler = found->second;
            auto connection = m_State->connections.find(sender);
            // If the sender's connection is already gone, the GUID stays unassigned and the
            // handler still runs.
            if (connection != m_State->connections.end())
                senderGUID = connection->second.guid;
        }
        // The handler reads its payload from bit 0 of a buffer of its own.
        Bytes payload(BitsToBytes(bits) + 1);
        // The extra byte keeps the buffer from being empty when the call has no payload. The
        // handler's input points into it, so it is good only until the handler returns.
        in.ReadBits(payload.data(), bits, false);
        RPCParameters parameters;
        parameters.input = payload.data();
        parameters.numberOfBitsOfData = bits;
        parameters.sender = sender;
        parameters.senderGUID = senderGUID;
        parameters.remoteTimestamp = timestamp;
        parameters.functionName = name;
        parameters.recipient = this;
        parameters.userData = handler.userData;
        handler.function(&parameters);
        return nullptr;
    }

    // Feeds a datagram through the same path the thread uses for the socket, with the same checks
    // and under the same mutex.
    void RakPeer::HandleIncomingDatagram(const SystemAddress& from, const unsigned char* data, unsigned int length)
    {
        Mutex::AutoLock lock(m_State->mutex);
        if (data != nullptr && length > 0)
            m_State->ReadDatagram(from, data, length);
    }

    // Needs no lock, because the GUID is set in the constructor and not changed afterwards.
    RakNetGUID RakPeer::GetMyGUID() const { return m_State->guid; }

    RakNetGUID RakPeer::GetGuidFromSystemAddress(const SystemAddress& address) const
    {
        Mutex::AutoLock lock(m_State->mutex);
        auto found = m_State->connections.find(address);
        return found != m_State->connections.end() ? found->second.guid : UNASSIGNED_RAKNET_GUID;
    }

    SystemAddress RakPeer::GetInternalID() const
    {
        Mutex::AutoLock lock(m_State->mutex);
        return m_State->active ? m_State->internalID : UNASSIGNED_SYSTEM_ADDRESS;
    }

    SystemAddress RakPeer::GetExternalID(const SystemAddress& target) const
    {
        Mutex::AutoLock lock(m_State->mutex);
        auto found = m_State->connections.find(target);
        // The address the other end saw us at, as told in its accept. Only the end that connected
        // learns it; on an accepted connection it stays unassigned.
        return found != m_State->connections.end() ? found->second.externalID : UNASSIGNED_SYSTEM_ADDRESS;
    }

    int RakPeer::GetLastPing(const SystemAddress& target) const
    {
        Mutex::AutoLock lock(m_State->mutex);
        auto found = m_State->connections.find(target);
        return found != m_State->connections.end() ? found->second.lastPing : -1;
    }

    int RakPeer::GetAveragePing(const SystemAddress& target) const
    {
        Mutex::AutoLock lock(m_State->mutex);
        auto found = m_State->connections.find(target);
        if (found == m_State->connections.end() || found->second.pingCount == 0)
            return -1;
        // The mean of all round trips since the connection began, with the fraction cut off.
        // Without a pong there is nothing to divide by, and the result is -1.
        return int(found->second.pingSum / found->second.pingCount);
    }

    void RakPeer::SetOccasionalPing(bool doPing)
    {
        Mutex::AutoLock lock(m_State->mutex);
        m_State->occasionalPing = doPing;
    }

    void RakPeer::ApplyNetworkSimulator(double maxSendBPS, unsigned short minExtraPing, unsigned short extraPingVariance)
    {
        Mutex::AutoLock lock(m_State->mutex);
        // All three values at zero switch the simulator off, and a negative rate counts as no
        // limit.
        m_State->simulatedBitsPerSecond = maxSendBPS > 0.0 ? maxSendBPS : 0.0;
        m_State->simulatedPing = minExtraPing;
        m_State->simulatedVariance = extraPingVariance;
        m_State->simulatorRandom ^= m_State->guid.g | 1;
        // What waits goes out at its time; nothing new is held once it is off.
    }

    bool RakPeer::IsNetworkSimulatorActive() const
    {
        Mutex::AutoLock lock(m_State->mutex);
        return m_State->SimulatorActive();
    }

    bool RakPeer::GetStatistics(const SystemAddress& target, RakNetStatistics& statistics) const
    {
        Mutex::AutoLock lock(m_State->mutex);
        auto found = m_State->connections.find(target);
        if (found == m_State->connections.end())
            return false;
        const Connection& connection = found->second;
        statistics = connection.statistics;
        // The waiting messages, the last ping and the simulated rate are filled into the copy when
        // asked for, not kept up to date in the connection's own counters.
        statistics.messagesWaitingForAcknowledgement = uint32_t(connection.unacked.size());
        size_t held = 0;
        for (const auto& channel : connection.held)
            held += channel.size();
        statistics.messagesWaitingForOrder = uint32_t(held);
        statistics.lastPing = connection.lastPing;
        statistics.simulatedBitsPerSecond = m_State->simulatedBitsPerSecond;
        return true;
    }

    bool RakPeer::InitializeSecurity()
    {
        Mutex::AutoLock lock(m_State->mutex);
        // Keys are replaced only while the peer is stopped, so no handshake under way loses the
        // key or the cookie it was given.
        if (m_State->active)
            return false;
        // Fresh keys each time: nothing of an earlier session is kept.
        if (!m_State->serverKey.Generate() || !FillRandom(m_State->cookieSecret, sizeof(m_State->cookieSecret)))
            return false;
        m_State->securityEnabled = true;
        return true;
    }

    void RakPeer::DisableSecurity()
    {
        Mutex::AutoLock lock(m_State->mutex);
        // This affects later handshakes only. A connection already secured has its own flag and
        // keys and stays sealed.
        m_State->securityEnabled = false;
    }

    bool RakPeer::IsSecurityEnabled() const
    {
        Mutex::AutoLock lock(m_State->mutex);
        return m_State->securityEnabled;
    }

    void RakPeer::SetNatPunchthroughFacilitator(const SystemAddress& facilitator)
    {
        Mutex::AutoLock lock(m_State->mutex);
        m_State->natFacilitator = facilitator;
        if (facilitator == UNASSIGNED_SYSTEM_ADDRESS)
        {
            // Without a facilitator no answers are expected, so open requests and running punches
            // are dropped without a notice.
            m_State->natRequests.clear();
            m_State->punches.clear();
        }
    }

    bool RakPeer::OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator)
    {
        BitStream request;
        request.Write(uint8_t(ID_NAT_PUNCHTHROUGH_REQUEST));
        request.Write(uint64_t(target.g));
        {
            Mutex::AutoLock lock(m_State->mutex);
            if (m_State->natFacilitator != facilitator || facilitator == UNASSIGNED_SYSTEM_ADDRESS)
                return false;
            // Recorded before the request is sent, so even a quick answer finds it. The block ends
            // the lock before Send, which takes the mutex itself.
            if (m_State->natRequests.size() < kMaximumPunches)
                m_State->natRequests.push_back(target);
        }
        return Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
    }

    bool RakPeer::StartNatTypeDetection(const SystemAddress& server)
    {
        BitStream request;
        request.Write(uint8_t(ID_NAT_TYPE_DETECTION_REQUEST));
        // GetInternalID takes the mutex itself, so it is called before the block below.
        GetInternalID().Write(request);
        {
            Mutex::AutoLock lock(m_State->mutex);
            m_State->natTypeServer = server;
            // Four answers in all for one detection, shared between probes that arrive over the
            // connection and those that arrive outside it. Server and allowance are set before the
            // request leaves, so the first probe finds them ready.
            m_State->probeAnswersLeft = 4;
        }
        return Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
    }
}
