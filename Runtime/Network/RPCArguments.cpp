/*
 * Turns the bits of an arriving call into the argument list of the receiving method, walking the
 * parameter kinds in declaration order since the reader looks for no type tags in the stream.
 * Plain values are built in the caller's linear allocator and then read in place, strings and
 * arrays come from the factory, and the message info is copied from the caller. A failed packer
 * read or a refused array ends the walk with false.
 */
#include "Runtime/Network/RPCArguments.h"
#include <new>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/StringCompressor.h"
#include "Runtime/Allocator/ForwardLinearAllocator.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkMessageInfo.h"

namespace
{
    const int kMaximumStringCharacters = 4096;

    // Raises alignments below four to four, so a one-byte bool also starts on a four-byte
    // boundary. The pointer goes straight into the argument list, so the allocator's memory must
    // last as long as the arguments are used.
    template<class T> T* NewValue(ForwardLinearAllocator& values, const T& initial)
    {
        return new (values.allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T))) T(initial);
    }
}

bool ReadRPCArguments(const RPCParameter* parameters, int count, RakNet::BitStream& stream, ForwardLinearAllocator& values,
                      RPCArgumentFactory& factory, const NetworkMessageInfo& info, void** arguments)
{
    BitstreamPacker packer(stream, true);
    // A failed read stops the walk before the next parameter and leaves the later entries
    // unwritten, so the list must not be used after false.
    for (int i = 0; i < count && packer.HasReadSucceeded(); ++i)
    {
        const RPCParameter& parameter = parameters[i];
        switch (parameter.kind)
        {
            case kRPCArgumentBool:
                arguments[i] = NewValue(values, false);
                packer.Serialize(*static_cast<bool*>(arguments[i]));
                break;
            case kRPCArgumentInt:
            case kRPCArgumentNetworkPlayer:
                arguments[i] = NewValue(values, 0u);
                packer.Serialize(*static_cast<unsigned int*>(arguments[i]));
                break;
            case kRPCArgumentFloat:
                arguments[i] = NewValue(values, 0.0f);
                packer.Serialize(*static_cast<float*>(arguments[i]), 0.0f);
                break;
            case kRPCArgumentString:
            {
                char decoded[kMaximumStringCharacters];
                const bool read = RakNet::StringCompressor::Instance()->DecodeString(decoded, kMaximumStringCharacters, &stream);
                // Undecodable text reaches the factory as null and does not by itself end the
                // walk.
                arguments[i] = factory.NewString(read ? decoded : nullptr);
                break;
            }
            case kRPCArgumentViewID:
                arguments[i] = NewValue(values, NetworkViewID());
                packer.Serialize(*static_cast<NetworkViewID*>(arguments[i]));
                break;
            case kRPCArgumentVector3:
                arguments[i] = NewValue(values, Vector3f(0, 0, 0));
                packer.Serialize(*static_cast<Vector3f*>(arguments[i]), 0.0f);
                break;
            case kRPCArgumentQuaternion:
                arguments[i] = NewValue(values, Quaternionf(0, 0, 0, 0));
                packer.Serialize(*static_cast<Quaternionf*>(arguments[i]), 0.0f);
                break;
            case kRPCArgumentMessageInfo:
                // Takes nothing from the stream: the values are the ones the caller passed in.
                arguments[i] = NewValue(values, info);
                break;
            case kRPCArgumentArray:
            {
                if (parameter.elementSize <= 0)
                    return false;
                unsigned int elements = 0;
                // The check that follows multiplies in 64 bits because 1431655766 elements of 12
                // bytes would wrap to 8 in 32 bits and pass.
                packer.Serialize(elements);
                // The count comes from the network: its bytes must be there before the array is made.
                if (!packer.HasReadSucceeded() || uint64_t(elements) * uint64_t(parameter.elementSize) > stream.GetNumberOfUnreadBits() / 8)
                    return false;
                void* first = nullptr;
                arguments[i] = factory.NewArray(parameter, elements, &first);
                if (arguments[i] == nullptr)
                    return false;
                // An empty array is still made, but has no bytes to read.
                if (elements > 0)
                    packer.Serialize(static_cast<char*>(first), int(elements * unsigned(parameter.elementSize)));
                break;
            }
            default:
                return false;
        }
    }
    return packer.HasReadSucceeded();
}
