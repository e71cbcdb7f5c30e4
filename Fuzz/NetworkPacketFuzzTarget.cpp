/*
 * Starts a fresh network peer per input and hands it the bytes as datagrams arriving from one
 * loopback sender, then drains what it delivers and passes RPC packets to a registered reader. The
 * first two bytes set the options and the parameter count, the next ones the parameter kinds, and
 * the rest is a run of length-prefixed datagrams. When the options ask for a connection, a request
 * goes in first, and the peer's answer, read from the sender's socket, gives the start of the
 * check that later datagrams carry. The seed writer builds its files in this same layout.
 */
#include "Fuzz/NetworkPacketFuzzTarget.h"
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "External/RakNet/StringCompressor.h"
#include "Runtime/Allocator/ForwardLinearAllocator.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkMessageInfo.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/RPCArguments.h"
#include "Runtime/Network/Sockets/UdpSocket.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const int kMaximumParameters = 8;
    const int kElementSizes[] = { 1, 4, 12, 16 };
    const char* const kRPCName = "Fuzzed";
    // Datagram kinds and message layout of the peer's wire form.
    const uint8_t kConnectedDatagram = 0, kOfflineDatagram = 1, kSplitFlag = 0x08;

    // The peer is given this object's address as the reader's user data, so the run declares it
    // before the peer and it outlives the peer.
    struct Run
    {
        RPCParameter parameters[kMaximumParameters];
        int count = 0;
    };

    class PlainArgumentFactory : public RPCArgumentFactory
    {
    public:
        void* NewString(const char* text) override
        {
            if (text == nullptr)
                return nullptr;
            m_Strings.emplace_back(text);
            return m_Strings.back().data();
        }
        void* NewArray(const RPCParameter& parameter, uint32_t count, void** elements) override
        {
            // The sizes are widened before multiplying, and the spare byte gives even a count of
            // zero real storage. Growth of the outer vector leaves the array pointers given out
            // valid, since a moved vector takes its buffer with it.
            m_Arrays.emplace_back(size_t(count) * size_t(parameter.elementSize) + 1);
            *elements = m_Arrays.back().data();
            return m_Arrays.back().data();
        }

    private:
        std::vector<std::string> m_Strings;
        std::vector<std::vector<char>> m_Arrays;
    };

    // Called by the peer for an RPC of the registered name, with the run's parameter list as user
    // data. The header comes first and must be readable before the arguments are tried; the
    // decoded values are dropped with the factory and the allocator on return.
    void ReadFuzzedRPC(RakNet::RPCParameters* parameters)
    {
        const Run& run = *static_cast<const Run*>(parameters->userData);
        RakNet::BitStream stream(parameters->input, RakNet::BitsToBytes(parameters->numberOfBitsOfData), false);
        NetworkViewID viewID;
        int mode, target;
        bool relay;
        if (!ReadRPCHeader(stream, viewID, mode, relay, target))
            return;
        NetworkMessageInfo info = { double(parameters->remoteTimestamp) / 1000.0, 1, viewID };
        ForwardLinearAllocator values(1024, kMemTempAlloc);
        void* arguments[kMaximumParameters];
        PlainArgumentFactory factory;
        ReadRPCArguments(run.parameters, run.count, stream, values, factory, info, arguments);
    }

    bool QuietConsole(LogType, const char*, va_list) { return false; }

    // The sender is a socket of the target's own: the peer's answers to it can be read.
    UdpSocket& SenderSocket()
    {
        // Opened once on a port the system picks and kept for the whole process, so answers from
        // an earlier run may still be queued in it.
        static UdpSocket socket;
        static const bool opened = socket.Open("127.0.0.1", 0);
        (void)opened;
        return socket;
    }

    const RakNet::SystemAddress& Sender()
    {
        static const RakNet::SystemAddress sender("127.0.0.1", GetSocketPort(SenderSocket().GetDescriptor()));
        return sender;
    }

    const uint64_t kRequestNonce = 0x5EED5EED5EED5EEDull;

    // The start of the connection's check, from the numbers that end the peer's accept as the
    // sender hears it; 0 when no accept came. The peer answers within the call that took the
    // request, and loopback delivers at once: nothing is waited for.
    uint32_t ReadAcceptedCheckSeed()
    {
        uint32_t seed = 0;
        unsigned char buffer[2048];
        // Drains the socket to the end and lets the last accept win, since the runs share the
        // socket. The 18 is the two leading bytes plus the 16 trailing ones that the checksum
        // covers.
        while (SenderSocket().WaitForAvailableRecvData(0))
        {
            const int received = SenderSocket().Recv(buffer, sizeof(buffer), nullptr, nullptr);
            if (received >= 18 && buffer[0] == kOfflineDatagram && buffer[1] == RakNet::ID_CONNECTION_REQUEST_ACCEPTED)
                seed = uint32_t(crc32(crc32(0L, Z_NULL, 0), buffer + received - 16, 16));
        }
        return seed;
    }

    // A plain connected datagram as the peer sends it: the kind, a counter, the fuzzed body
    // after the kind, and the check of all before it. Without the check the fuzzer would
    // rarely get past it into the connection's reading.
    std::vector<uint8_t> WithCounterAndCheck(const uint8_t* datagram, size_t length, uint64_t counter, uint32_t seed)
    {
        // Kind, counter, body and check: a 5-byte datagram becomes 1 + 8 + 4 + 4 = 17 bytes. The
        // length must be at least 1, which the caller tests.
        std::vector<uint8_t> whole(1 + 8 + (length - 1) + 4);
        whole[0] = kConnectedDatagram;
        for (size_t i = 0; i < 8; ++i)
            whole[1 + i] = uint8_t(counter >> (56 - 8 * i));
        std::copy(datagram + 1, datagram + length, whole.begin() + 9);
        // Continues from the accept's checksum instead of a fresh start and covers all but its own
        // four bytes, so it has to come after the kind, counter and body are in place.
        const uint32_t check = uint32_t(crc32(seed, whole.data(), uInt(whole.size() - 4)));
        for (size_t i = 0; i < 4; ++i)
            whole[whole.size() - 4 + i] = uint8_t(check >> (24 - 8 * i));
        return whole;
    }

    void WriteConnectionRequest(RakNet::BitStream& datagram)
    {
        datagram.Write(kOfflineDatagram);
        datagram.Write(uint8_t(RakNet::ID_CONNECTION_REQUEST));
        datagram.Write(uint64_t(0x0123456789ABCDEFull));
        datagram.Write(uint8_t(0));
        datagram.Write(kRequestNonce);
    }
}

void FuzzNetworkPacketOnce(const uint8_t* bytes, size_t size)
{
    if (size < 2)
        return;
    Run run;
    const uint8_t flags = bytes[0];
    run.count = bytes[1] % (kMaximumParameters + 1);
    size_t at = 2;
    for (int i = 0; i < run.count; ++i, ++at)
    {
        // One byte holds two choices: the remainder is the kind, and the quotient picks the
        // element size. The array byte in the rpc seed has a quotient of 1 and so gets 4-byte
        // elements. Bytes missing at the end count as 0.
        const uint8_t kind = at < size ? bytes[at] : 0;
        run.parameters[i].kind = RPCArgumentKind(kind % (kRPCArgumentUnsupported + 1));
        run.parameters[i].elementSize = kElementSizes[(kind / (kRPCArgumentUnsupported + 1)) % std::size(kElementSizes)];
        run.parameters[i].elementClass = nullptr;
    }

    if (getenv("ORLIM_FUZZ_VERBOSE") == nullptr)
        SetLogEntryHandler(&QuietConsole);
    RakNet::RakPeer peer;
    if ((flags & 2) != 0 && !peer.InitializeSecurity())
        return;
    if (!peer.Startup(2, 1, 0, "127.0.0.1"))
        return;
    peer.SetMaximumIncomingConnections(2);
    peer.RegisterAsRemoteProcedureCall(kRPCName, &ReadFuzzedRPC, &run);
    // Bit 2: the sender is the punch-through facilitator and a detection runs against it.
    if (flags & 4)
    {
        peer.SetNatPunchthroughFacilitator(Sender());
        peer.StartNatTypeDetection(Sender());
    }
    uint32_t seed = 0;
    if (flags & 1)
    {
        RakNet::BitStream request;
        WriteConnectionRequest(request);
        peer.HandleIncomingDatagram(Sender(), request.GetData(), request.GetNumberOfBytesUsed());
        seed = ReadAcceptedCheckSeed();
    }
    uint64_t counter = 0;
    while (at < size)
    {
        // The prefix is low byte first and cut to what is left, so 5, 0 asks for five bytes and
        // gets three if only three remain. A single last byte has no prefix and is itself the
        // datagram. A length of zero still moves past its prefix, so the loop ends.
        size_t length = size - at;
        if (length >= 2)
        {
            length = std::min<size_t>(size_t(bytes[at]) | size_t(bytes[at + 1]) << 8, size - at - 2);
            at += 2;
        }
        // Bit 3: plain connected datagrams go in as they are, their check unwritten.
        if ((flags & 8) == 0 && length > 0 && bytes[at] == kConnectedDatagram)
        {
            const std::vector<uint8_t> whole = WithCounterAndCheck(bytes + at, length, ++counter, seed);
            peer.HandleIncomingDatagram(Sender(), whole.data(), unsigned(whole.size()));
        }
        else
            peer.HandleIncomingDatagram(Sender(), bytes + at, unsigned(length));
        at += length;
    }
    while (RakNet::Packet* packet = peer.ReceiveIgnoreRPC())
    {
        // Points into the packet, so the RPC is handled before the packet is given back below.
        // Skipping a proxy head takes more than its 7 bytes, and looking behind a timestamp more
        // than its header, so an id byte is left to read in both cases.
        const unsigned char* data = packet->data;
        unsigned length = packet->length;
        // A proxied RPC carries its proxy byte and target address first.
        if ((data[0] == RakNet::ID_PROXY_CLIENT_MESSAGE || data[0] == RakNet::ID_PROXY_SERVER_MESSAGE) && length > 7)
        {
            data += 7;
            length -= 7;
        }
        const bool stamped = length > RakNet::kTimestampHeaderSize && data[0] == RakNet::ID_TIMESTAMP;
        if ((stamped ? data[RakNet::kTimestampHeaderSize] : data[0]) == RakNet::ID_RPC)
            peer.HandleRPCPacket(data, length, packet->systemAddress);
        peer.DeallocatePacket(packet);
    }
    peer.Shutdown(0);
    SetLogEntryHandler(nullptr);
}

namespace
{
    // Writes one message with only the fields its kind has: RELIABLE gets the number,
    // UNRELIABLE_SEQUENCED a zero byte and the index, RELIABLE_ORDERED both, UNRELIABLE neither;
    // an argument for an absent field is ignored. A split index of zero or more marks a fragment,
    // which adds the split fields and copies length bytes starting at from. For a whole message
    // those two are replaced by its full extent.
    void WriteMessage(RakNet::BitStream& datagram, uint8_t reliability, uint32_t number, uint32_t index, const RakNet::BitStream& message,
                      int splitIndex = -1, uint32_t splitCount = 0, unsigned from = 0, unsigned length = 0)
    {
        const bool split = splitIndex >= 0;
        datagram.Write(uint8_t(reliability | (split ? kSplitFlag : 0)));
        if (reliability == RakNet::RELIABLE || reliability == RakNet::RELIABLE_ORDERED || reliability == RakNet::RELIABLE_SEQUENCED)
            datagram.Write(number);
        if (reliability != RakNet::UNRELIABLE && reliability != RakNet::RELIABLE)
        {
            datagram.Write(uint8_t(0));
            datagram.Write(index);
        }
        if (!split)
        {
            from = 0;
            length = message.GetNumberOfBytesUsed();
        }
        else
        {
            datagram.Write(uint16_t(7));
            datagram.Write(uint32_t(splitIndex));
            datagram.Write(splitCount);
        }
        datagram.Write(uint16_t(length));
        datagram.Write(reinterpret_cast<const char*>(message.GetData()) + from, length);
    }

    bool WriteSeed(const std::string& folder, const char* name, const std::vector<uint8_t>& head, const std::vector<const RakNet::BitStream*>& datagrams)
    {
        std::vector<uint8_t> seed = head;
        for (const RakNet::BitStream* datagram : datagrams)
        {
            const unsigned length = datagram->GetNumberOfBytesUsed();
            seed.push_back(uint8_t(length));
            seed.push_back(uint8_t(length >> 8));
            seed.insert(seed.end(), datagram->GetData(), datagram->GetData() + length);
        }
        FILE* file = fopen((folder + "/seed-" + name).c_str(), "wb");
        if (file == nullptr)
            return false;
        const bool written = fwrite(seed.data(), 1, seed.size(), file) == seed.size();
        // Closes the file even after a short write, and counts a failing close as failure too,
        // since buffered bytes may be written out only then.
        return fclose(file) == 0 && written;
    }
}

bool WriteNetworkPacketSeeds(const std::string& folder)
{
    RakNet::BitStream ping;
    ping.Write(kOfflineDatagram);
    ping.Write(uint8_t(RakNet::ID_PING));
    ping.Write(uint64_t(1234));

    // A time-stamped RPC whose arguments match the parameter kinds of the seed's head.
    RakNet::BitStream payload;
    NetworkViewID viewID;
    viewID.SetAllocatedID(51);
    WriteRPCHeader(payload, viewID, kRPCModeAll);
    BitstreamPacker packer(payload, false);
    unsigned int number = 7;
    float value = 0.5f;
    std::string text = "seed";
    Vector3f position(1, 2, 3);
    unsigned int count = 2;
    char elements[8] = { 1, 0, 0, 0, 2, 0, 0, 0 };
    // The order must follow the kinds in rpcHead: integer, float, string, vector, then the array
    // as a count of 2 and its 8 bytes. For the last kind, the message info, nothing is written.
    packer.Serialize(number);
    packer.Serialize(value, 0.0f);
    packer.Serialize(text);
    packer.Serialize(position, 0.0f);
    packer.Serialize(count);
    packer.Serialize(elements, 8);
    RakNet::BitStream rpc;
    rpc.Write(uint8_t(RakNet::ID_TIMESTAMP));
    rpc.Write(uint64_t(5000));
    rpc.Write(uint8_t(RakNet::ID_RPC));
    RakNet::StringCompressor::Instance()->EncodeString(kRPCName, 256, &rpc);
    rpc.WriteCompressed(payload.GetNumberOfBitsUsed());
    rpc.WriteBits(payload.GetData(), payload.GetNumberOfBitsUsed(), false);
    RakNet::BitStream connected;
    connected.Write(kConnectedDatagram);
    // The byte after the kind counts acknowledgements: none here, two in the mixed datagram below,
    // where the numbers 0 and 5 follow it. The counter and check are left out, since the run
    // inserts them.
    connected.Write(uint8_t(0));
    WriteMessage(connected, RakNet::RELIABLE_ORDERED, 0, 0, rpc);
    const std::vector<uint8_t> rpcHead = { 1, 6, kRPCArgumentInt, kRPCArgumentFloat, kRPCArgumentString, kRPCArgumentVector3,
                                           uint8_t(kRPCArgumentArray + (kRPCArgumentUnsupported + 1)), kRPCArgumentMessageInfo };

    // A user message in two fragments, the second first.
    RakNet::BitStream user;
    user.Write(uint8_t(RakNet::ID_USER_PACKET_ENUM));
    for (int i = 0; i < 40; ++i)
        user.Write(uint32_t(i));
    RakNet::BitStream second, first;
    second.Write(kConnectedDatagram);
    second.Write(uint8_t(0));
    // The message is 161 bytes, an id and 40 integers of 4, so this fragment carries the last 61
    // and the other the first 100. Both share ordering index 0 but have message numbers of their
    // own.
    WriteMessage(second, RakNet::RELIABLE_ORDERED, 1, 0, user, 1, 2, 100, user.GetNumberOfBytesUsed() - 100);
    first.Write(kConnectedDatagram);
    first.Write(uint8_t(0));
    WriteMessage(first, RakNet::RELIABLE_ORDERED, 0, 0, user, 0, 2, 0, 100);

    // Acknowledgements, then sequenced messages out of order and a duplicate.
    RakNet::BitStream small;
    small.Write(uint8_t(RakNet::ID_USER_PACKET_ENUM + 1));
    RakNet::BitStream mixed;
    mixed.Write(kConnectedDatagram);
    mixed.Write(uint8_t(2));
    mixed.Write(uint32_t(0));
    mixed.Write(uint32_t(5));
    WriteMessage(mixed, RakNet::UNRELIABLE_SEQUENCED, 0, 3, small);
    WriteMessage(mixed, RakNet::UNRELIABLE_SEQUENCED, 0, 1, small);
    WriteMessage(mixed, RakNet::RELIABLE, 0, 0, small);
    WriteMessage(mixed, RakNet::RELIABLE, 0, 0, small);

    // The handshake: a request for the key, the reply a client hears, a sealed request
    // whose cookie and keys nobody agreed, a forged accept, and a sealed datagram.
    RakNet::BitStream open, reply, sealedRequest, accept, secured;
    open.Write(kOfflineDatagram);
    open.Write(uint8_t(RakNet::ID_OPEN_CONNECTION_REQUEST));
    open.Write(uint64_t(0x0123456789ABCDEFull));
    reply.Write(kOfflineDatagram);
    reply.Write(uint8_t(RakNet::ID_OPEN_CONNECTION_REPLY));
    sealedRequest.Write(kOfflineDatagram);
    sealedRequest.Write(uint8_t(RakNet::ID_CONNECTION_REQUEST));
    sealedRequest.Write(uint64_t(0x0123456789ABCDEFull));
    sealedRequest.Write(uint8_t(0));
    for (int i = 0; i < 48; ++i)
    {
        open.Write(uint8_t(i * 7 + 1));
        reply.Write(uint8_t(i * 5 + 3));
        sealedRequest.Write(uint8_t(i * 7 + 1));
    }
    reply.Write(uint8_t(1));
    sealedRequest.Write(uint16_t(20));
    sealedRequest.Write("four", 4);
    for (int i = 0; i < 16; ++i)
        sealedRequest.Write(uint8_t(0xA5));
    sealedRequest.Write(kRequestNonce);
    accept.Write(kOfflineDatagram);
    accept.Write(uint8_t(RakNet::ID_CONNECTION_REQUEST_ACCEPTED));
    accept.Write(uint64_t(5));
    Sender().Write(accept);
    accept.Write(uint8_t(1));
    for (int i = 0; i < 16; ++i)
        accept.Write(uint8_t(i));
    // The nonce and the number after it make up the last 16 bytes, the same stretch of a real
    // accept from which the run starts its check.
    accept.Write(kRequestNonce);
    accept.Write(uint64_t(7));
    // This kind is not the plain connected one, so the run passes the datagram on unchanged; its
    // counter and its 16 closing bytes are therefore written here.
    secured.Write(uint8_t(2));
    secured.Write(uint64_t(1));
    secured.Write(&connected, connected.GetNumberOfBitsUsed());
    for (int i = 0; i < 16; ++i)
        secured.Write(uint8_t(0));

    // Punch-through and detection: punches and probes nobody asked for, and the
    // facilitator's answer on a connection.
    RakNet::BitStream punch, probe, connectAtTime, connectAtTimeDatagram;
    punch.Write(kOfflineDatagram);
    punch.Write(uint8_t(RakNet::ID_NAT_PUNCH));
    punch.Write(uint64_t(42));
    probe.Write(kOfflineDatagram);
    probe.Write(uint8_t(RakNet::ID_NAT_TYPE_DETECTION_PROBE));
    probe.Write(uint32_t(7));
    connectAtTime.Write(uint8_t(RakNet::ID_NAT_CONNECT_AT_TIME));
    connectAtTime.Write(uint64_t(42));
    Sender().Write(connectAtTime);
    connectAtTime.Write(uint8_t(1));
    connectAtTimeDatagram.Write(kConnectedDatagram);
    connectAtTimeDatagram.Write(uint8_t(0));
    WriteMessage(connectAtTimeDatagram, RakNet::RELIABLE_ORDERED, 0, 0, connectAtTime);

    // The first byte of each head is the options: 1 connects first, 3 adds security to that, 5 the
    // facilitator, and 0 sends the datagrams to a peer with no connection. Writing stops at the
    // first file that fails.
    return WriteSeed(folder, "ping", { 0, 0 }, { &ping }) && WriteSeed(folder, "rpc", rpcHead, { &connected }) &&
           WriteSeed(folder, "nat", { 5, 0 }, { &punch, &probe, &connectAtTimeDatagram }) &&
           WriteSeed(folder, "handshake", { 0, 0 }, { &open, &reply, &sealedRequest, &accept }) &&
           WriteSeed(folder, "secured", { 3, 0 }, { &secured, &connected }) &&
           WriteSeed(folder, "split", { 1, 0 }, { &second, &first }) && WriteSeed(folder, "mixed", { 1, 0 }, { &mixed });
}
