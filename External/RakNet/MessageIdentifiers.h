#pragma once

// The first byte of every message. IDs below ID_USER_PACKET_ENUM are the peer's;
// the game's own messages start there.

namespace RakNet
{
    enum DefaultMessageIDTypes
    {
        ID_CONNECTED_PING = 0,
        ID_PING = 1,
        ID_PING_OPEN_CONNECTIONS = 2,
        ID_CONNECTED_PONG = 3,
        ID_CONNECTION_REQUEST = 4,
        // A connecting peer asks for the server's key, and hears it with a cookie.
        ID_OPEN_CONNECTION_REQUEST = 5,
        ID_OPEN_CONNECTION_REPLY = 6,
        ID_RPC = 11,
        ID_CONNECTION_REQUEST_ACCEPTED = 14,
        ID_CONNECTION_ATTEMPT_FAILED = 15,
        ID_ALREADY_CONNECTED = 16,
        ID_NEW_INCOMING_CONNECTION = 17,
        ID_NO_FREE_INCOMING_CONNECTIONS = 18,
        ID_DISCONNECTION_NOTIFICATION = 19,
        ID_CONNECTION_LOST = 20,
        ID_RSA_PUBLIC_KEY_MISMATCH = 21,
        ID_CONNECTION_BANNED = 22,
        ID_INVALID_PASSWORD = 23,
        ID_MODIFIED_PACKET = 26,
        ID_TIMESTAMP = 27,
        ID_PONG = 28,
        // Punch-through through a facilitator: a peer asks for a target by GUID; the
        // facilitator tells both ends where the other is; each end then sends punches.
        ID_NAT_PUNCHTHROUGH_REQUEST = 64,
        ID_NAT_CONNECT_AT_TIME = 65,
        ID_NAT_PUNCH = 66,
        ID_NAT_PUNCH_ANSWER = 67,
        ID_NAT_TARGET_NOT_CONNECTED = 69,
        ID_NAT_CONNECTION_TO_TARGET_LOST = 71,
        ID_NAT_PUNCHTHROUGH_FAILED = 73,
        ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
        // NAT type detection: the client tells the server its own address; the server may
        // probe it from elsewhere (answered with the probe's number) and reports the type.
        ID_NAT_TYPE_DETECTION_REQUEST = 107,
        ID_NAT_TYPE_DETECTION_RESULT = 108,
        ID_NAT_TYPE_DETECTION_PROBE = 109,
        ID_NAT_TYPE_DETECTION_PROBE_ANSWER = 110,
        ID_USER_PACKET_ENUM = 127,
    };

    // The bytes between a time-stamped message's first byte and its own ID.
    enum { kTimestampHeaderSize = 1 + 8 };

    // Proxy bytes that put a target address in front of an RPC (client to proxy, server to proxy).
    enum { ID_PROXY_CLIENT_MESSAGE = 133, ID_PROXY_SERVER_MESSAGE = 134 };
}
