#pragma once

// One state sent as a network view in the delta mode sends it: packed against the
// sender's last record, unpacked against the receiver's, both records replaced.

#include <functional>
#include "External/RakNet/BitStream.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Utilities/dynamic_array.h"

struct StateRoundTrip
{
    dynamic_array<uint8_t> sent{kMemNetwork};
    dynamic_array<uint8_t> received{kMemNetwork};
    unsigned bits = 0;

    // What `serialize` returned while packing: whether anything changed.
    bool Send(const std::function<bool(BitstreamPacker&)>& pack, const std::function<void(BitstreamPacker&)>& unpack)
    {
        RakNet::BitStream stream;
        dynamic_array<uint8_t> newSent(kMemNetwork);
        BitstreamPacker packer(stream, &newSent, sent.data(), int(sent.size()), false);
        const bool changed = pack(packer);
        sent.swap(newSent);
        bits = stream.GetNumberOfBitsUsed();
        dynamic_array<uint8_t> newReceived(kMemNetwork);
        newReceived.resize_initialized(received.size(), uint8_t(0));
        BitstreamPacker reader(stream, &newReceived, received.data(), int(received.size()), true);
        unpack(reader);
        received.swap(newReceived);
        return changed;
    }
};
