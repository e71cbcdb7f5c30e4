#pragma once

// What NetworkManager's source files share: the IDs of the manager's own messages, the
// names of its internal RPCs and the defaults a reset peer goes back to.

#include <cstdint>

namespace NetworkProtocol
{
    enum
    {
        kStateUpdateMessage = 127,
        kInitialStateMessage = 128,
        kClientInitMessage = 129,
        kRemoveRPCsMessage = 130,
        kRequestInitMessage = 131,
        kProxyClientInitMessage = 132,
        kProxyToServerMessage = 133,
        kProxyToClientMessage = 134,
        kRelayedFromClientMessage = 135,
        kProxyServerInitMessage = 136,
    };
    // Proxy byte and client address ahead of a relayed message.
    inline constexpr unsigned kRelayHeaderSize = 7;

    inline constexpr int kDefaultBatchSize = 50;
    inline constexpr int kProtocolVersion = 1;
    inline constexpr double kPingAnswerWait = 5.0;
    inline constexpr int kConnectionTesterPort = 10737;
    inline constexpr int kFacilitatorPort = 50005;
    // A view ID batch index per 32 bits: more than this many in one join is not a real server.
    inline constexpr uint32_t kMaxBatchesPerJoin = 4096;

    inline constexpr const char* kRequestViewIDBatch = "__RPCRequestViewIDBatch";
    inline constexpr const char* kReceiveViewIDBatch = "__RPCReceiveViewIDBatch";
    inline constexpr const char* kNetworkInstantiateRPCName = "__RPCNetworkInstantiate";
    inline constexpr const char* kNetworkDestroy = "__RPCNetworkDestroy";
}
