#pragma once

// What a client of the layer sends once its connection is accepted: the join
// request, answered by the server with the client's player ID and view ID batches.

#include "External/RakNet/BitStream.h"
#include "External/RakNet/RakPeer.h"

inline bool SendJoinRequest(RakNet::RakPeer& peer, const RakNet::SystemAddress& server)
{
    RakNet::BitStream join;
    join.Write(uint8_t(131));
    join.Write(int32_t(1));
    return peer.Send(&join, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false);
}
