#pragma once

// A NAT facilitator on loopback for tests: peers connect to it, one asks for another by
// GUID, and it tells both ends where the other is (the asking end as the initiator), or
// answers 69 when the target is not connected to it. Malformed requests are counted.

#include <map>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"

struct TestNatFacilitator
{
    RakNet::RakPeer peer;
    std::map<uint64_t, RakNet::SystemAddress> connected;
    int requests = 0;
    int malformed = 0;

    TestNatFacilitator()
    {
        peer.Startup(16, 1, 0, "127.0.0.1");
        peer.SetMaximumIncomingConnections(16);
    }
    ~TestNatFacilitator() { peer.Shutdown(0); }
    RakNet::SystemAddress Address() const { return RakNet::SystemAddress("127.0.0.1", peer.GetInternalID().port); }

    void Serve()
    {
        using namespace RakNet;
        while (Packet* packet = peer.Receive())
        {
            const unsigned char id = packet->data[0];
            if (id == ID_NEW_INCOMING_CONNECTION)
                connected[packet->guid.g] = packet->systemAddress;
            else if (id == ID_DISCONNECTION_NOTIFICATION || id == ID_CONNECTION_LOST)
                connected.erase(packet->guid.g);
            else if (id == ID_NAT_PUNCHTHROUGH_REQUEST)
                Answer(*packet);
            peer.DeallocatePacket(packet);
        }
    }

private:
    void Answer(const RakNet::Packet& packet)
    {
        using namespace RakNet;
        ++requests;
        BitStream in(packet.data, packet.length, false);
        in.IgnoreBits(8);
        uint64_t target = 0;
        if (packet.length != 9 || !in.Read(target))
        {
            ++malformed;
            return;
        }
        auto found = connected.find(target);
        if (found == connected.end() || found->second == packet.systemAddress)
        {
            BitStream answer;
            answer.Write(uint8_t(ID_NAT_TARGET_NOT_CONNECTED));
            answer.Write(target);
            peer.Send(&answer, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
            return;
        }
        BitStream toTarget, toAsker;
        toTarget.Write(uint8_t(ID_NAT_CONNECT_AT_TIME));
        toTarget.Write(uint64_t(packet.guid.g));
        packet.systemAddress.Write(toTarget);
        toTarget.Write(uint8_t(0));
        toAsker.Write(uint8_t(ID_NAT_CONNECT_AT_TIME));
        toAsker.Write(target);
        found->second.Write(toAsker);
        toAsker.Write(uint8_t(1));
        if (!peer.Send(&toTarget, HIGH_PRIORITY, RELIABLE_ORDERED, 0, found->second, false))
        {
            BitStream lost;
            lost.Write(uint8_t(ID_NAT_CONNECTION_TO_TARGET_LOST));
            lost.Write(target);
            peer.Send(&lost, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
            return;
        }
        peer.Send(&toAsker, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
    }
};
