#pragma once

// Reading the arguments of an arriving script RPC by the kinds of the receiving
// method's parameters. The managed runtime only makes the strings and arrays, so
// the reading itself, which takes outside input, stands on its own.

#include <cstdint>

namespace RakNet { class BitStream; }
class ForwardLinearAllocator;
struct NetworkMessageInfo;

enum RPCArgumentKind
{
    kRPCArgumentBool,
    kRPCArgumentInt,
    kRPCArgumentFloat,
    kRPCArgumentString,
    kRPCArgumentNetworkPlayer,
    kRPCArgumentViewID,
    kRPCArgumentVector3,
    kRPCArgumentQuaternion,
    kRPCArgumentMessageInfo,
    kRPCArgumentArray,
    kRPCArgumentUnsupported,
};

struct RPCParameter
{
    RPCArgumentKind kind;
    // Arrays: bytes per element (1, 4, 12 or 16) and the element class of the runtime.
    int elementSize;
    void* elementClass;
};

// Makes the reference arguments in the receiving runtime.
class RPCArgumentFactory
{
public:
    virtual ~RPCArgumentFactory() {}
    // A string from UTF-8 text, or null for text that could not be decoded (text null).
    virtual void* NewString(const char* text) = 0;
    // An array of count elements; `elements` receives the address of the first.
    virtual void* NewArray(const RPCParameter& parameter, uint32_t count, void** elements) = 0;
};

// Fills arguments[i] with the address of each value (or the reference itself for
// strings and arrays); values live in `values`. False when the stream runs short,
// an array claims more bytes than the stream holds (refused before it is made) or
// a parameter kind is not supported.
bool ReadRPCArguments(const RPCParameter* parameters, int count, RakNet::BitStream& stream, ForwardLinearAllocator& values,
                      RPCArgumentFactory& factory, const NetworkMessageInfo& info, void** arguments);
