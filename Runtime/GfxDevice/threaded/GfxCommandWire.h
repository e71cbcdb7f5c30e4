#pragma once

// The payload of a command the list runs as one device call (GFX_COMMAND_CALL in
// GfxCommandExpansion.h): its wire items, written by the client and read by the worker in the
// same order, so both sides follow the one line of the list. A wire item is a plain value
// of the stream or one of the small types below; the worker turns each into the type the
// device's operation takes.

#include <cstdint>
#include <tuple>
#include <type_traits>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/CommandStream.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"

// What follows a call command, as flags.
enum GfxCommandAfter
{
    kGfxAfterNothing = 0,
    // The worker hands the read space back.
    kGfxAfterRelease = 1,
    // The client submits at once: the worker should not wait for more.
    kGfxAfterSubmit = 2,
    // The client submits and waits until the worker has run it.
    kGfxAfterReply = 4,
};

// The one forward test: when the client writes a command for the render thread instead of
// calling the real device itself (GfxDeviceClient::CallsRealDevice).
enum GfxWriteRule
{
    // While the client serializes: the render thread owns the device, or a display list
    // is recording. A main thread that holds the device calls it directly.
    kGfxWriteWhileSerializing,
    // Whenever there is a render thread; without one it is called directly, also while
    // recording, and is no part of a display list.
    kGfxWriteWhileThreaded,
    // While threaded or recording: an upload is never run by a main thread that holds the
    // device of a render thread.
    kGfxWriteWhileThreadedOrRecording,
};

constexpr GfxWriteRule GetGfxWriteRule(WorkerCommand command)
{
    switch (command)
    {
#define GFX_COMMAND_CALL(Name, Id, Rule, After, Wires) case kWorkerCmd_##Name: return Rule;
#define GFX_COMMAND_DO(Name, Id, Rule) case kWorkerCmd_##Name: return Rule;
#include "Runtime/GfxDevice/threaded/GfxCommandExpansion.h"
    default:
        return kGfxWriteWhileSerializing;
    }
}

// A bool written as one byte in a four-byte slot.
struct alignas(4) GfxWireBool8
{
    uint8_t value = 0;
    uint8_t padding[3] = {};

    GfxWireBool8() = default;
    GfxWireBool8(bool on) : value(on ? 1 : 0) {}
    explicit operator bool() const { return value != 0; }
};
static_assert(sizeof(GfxWireBool8) == 4, "one-byte bool slot");

// A client record travels as its address; the device is given the real object it stands
// for (none for no record).
template<class Record>
struct GfxWireRecord
{
    const void* record = nullptr;

    GfxWireRecord() = default;
    GfxWireRecord(const void* client) : record(client) {}
    explicit operator decltype(Record::real)() const { return record != nullptr ? static_cast<const Record*>(record)->real : nullptr; }
};
static_assert(sizeof(GfxWireRecord<ClientDeviceBlendState>) == sizeof(void*), "record address");

// A handle (a render surface, a compute program) travels as the client's object; the
// device is given the real one it stands for.
template<class Handle>
struct GfxWireHandle
{
    decltype(Handle::object) object = nullptr;

    GfxWireHandle() = default;
    GfxWireHandle(Handle handle) : object(handle.object) {}
    explicit operator Handle() const { return RealOf(Handle(object)); }
};
using GfxWireSurface = GfxWireHandle<RenderSurfaceHandle>;
static_assert(sizeof(GfxWireSurface) == sizeof(void*), "surface address");

// A name carried by its bytes: its length with the zero (the length an absent name has),
// then the bytes rounded up to four. The worker passes the bytes in place.
struct GfxWireName
{
    const char* text = nullptr;

    GfxWireName() = default;
    GfxWireName(const char* name) : text(name) {}
    explicit operator const char*() const { return text; }
};
struct GfxWireNameLength
{
    int32_t length;
    int32_t padding;
};

// The wire items that are blocks copied into the stream: a Copied line has one, the
// others none, so that the line says what a recording keeps.
template<class Wire> struct GfxWireIsCopiedBlock : std::false_type {};
template<> struct GfxWireIsCopiedBlock<GfxWireName> : std::true_type {};

template<class Wire>
void WriteGfxWire(ThreadedStreamBuffer& stream, const Wire& item)
{
    if constexpr (std::is_same_v<Wire, GfxWireName>)
    {
        stream.WriteValueType<GfxWireNameLength>({GetGfxNameLength(item.text), 0});
        WriteGfxName(stream, item.text);
    }
    else
        stream.WriteValueType<Wire>(item);
}

template<class Wire>
Wire ReadGfxWire(ThreadedStreamBuffer& stream)
{
    if constexpr (std::is_same_v<Wire, GfxWireName>)
    {
        const GfxWireNameLength name = stream.ReadValueType<GfxWireNameLength>();
        return GfxWireName(ReadGfxName(stream, name.length));
    }
    else
        return stream.ReadValueType<Wire>();
}

// How a wire item crosses the thread, stated once: by its bytes (copied into the stream), or
// as an address the worker follows later. An address is safe only as one of: a client
// record or handle (freed through a later command of the same stream, so after the worker
// has read it), a sub-program or program handed over to the device (which frees it), or any address
// of a command whose reply the client waits for.
template<class Wire> struct GfxWireIsSafeAddress : std::false_type {};
template<class Record> struct GfxWireIsSafeAddress<GfxWireRecord<Record>> : std::true_type {};
template<class Handle> struct GfxWireIsSafeAddress<GfxWireHandle<Handle>> : std::true_type {};
template<> struct GfxWireIsSafeAddress<Techne::SubProgram*> : std::true_type {};
template<> struct GfxWireIsSafeAddress<const GpuProgram*> : std::true_type {};

template<class Wire, int After>
constexpr bool IsSafeGfxWire()
{
    if constexpr (GfxWireIsSafeAddress<Wire>::value || (After & kGfxAfterReply) != 0)
        return true;
    else
        return std::is_trivially_copyable_v<Wire> && !std::is_pointer_v<Wire>;
}

// The wire items of each call command, by id: Items is void(Wire...); the device's
// operation the worker calls and the client forwards to.
template<int Command>
struct GfxCommandWire;
#define GFX_COMMAND_WIRE(Name, Id, After, Wires, Copied)                                                                                    \
    template<>                                                                                                                              \
    struct GfxCommandWire<Id>                                                                                                               \
    {                                                                                                                                       \
        using Items = void Wires;                                                                                                           \
        static constexpr int after = (After);                                                                                               \
        static constexpr bool copied = Copied;                                                                                              \
        static constexpr auto operation = &GfxThreadableDevice::Name;                                                                       \
    };
#define GFX_COMMAND_COPY(Name, Id, Rule, After, Parameters, Arguments, Wires) GFX_COMMAND_WIRE(Name, Id, After, Wires, true)
#define GFX_COMMAND_CALL(Name, Id, Rule, After, Wires) GFX_COMMAND_WIRE(Name, Id, After, Wires, false)
#include "Runtime/GfxDevice/threaded/GfxCommandExpansion.h"
#undef GFX_COMMAND_WIRE

// Values already of the wire's type are written from where they stand.
template<class Wire, class Arg>
decltype(auto) ToGfxWire(const Arg& value)
{
    if constexpr (std::is_same_v<Wire, Arg>)
        return static_cast<const Wire&>(value);
    else
        return static_cast<Wire>(value);
}

template<class Param, class Wire>
decltype(auto) FromGfxWire(const Wire& item)
{
    using Value = std::remove_cvref_t<Param>;
    if constexpr (std::is_same_v<Value, Wire>)
        return (const Wire&)item;
    else
        return static_cast<Value>(item);
}

template<int After, bool Copied, class... Wire, class... Arg>
void WriteGfxWires(ThreadedStreamBuffer& stream, void (*)(Wire...), const Arg&... args)
{
    static_assert(sizeof...(Wire) == sizeof...(Arg), "a call command is written with one value per wire item");
    static_assert((IsSafeGfxWire<Wire, After>() && ...), "an address crosses only as a record, a hand-over or with a reply");
    static_assert((GfxWireIsCopiedBlock<Wire>::value || ...) == Copied, "a block copied into the stream is a Copied line's, and only its");
    (WriteGfxWire<Wire>(stream, ToGfxWire<Wire>(args)), ...);
}

// The direct call of a client that does not write: the same conversions as across the
// thread, without the stream (a record becomes the real object it stands for).
template<class Device, class Result, class Owner, class... Param, class... Wire, class... Arg>
void CallThroughGfxWires(Device& device, Result (Owner::*operation)(Param...), void (*)(Wire...), const Arg&... args)
{
    (device.*operation)(FromGfxWire<Param>(ToGfxWire<Wire>(args))...);
}

template<class Device, class Result, class Owner, class... Param, class... Wire>
void CallWithGfxWires(Device& device, Result (Owner::*operation)(Param...), const std::tuple<Wire...>& items)
{
    std::apply([&](const Wire&... item) { (device.*operation)(FromGfxWire<Param>(item)...); }, items);
}

// Reads the wire items in order (a braced list is evaluated left to right) and calls.
template<auto Operation, class... Wire, class Device>
void RunGfxCall(Device& device, ThreadedStreamBuffer& stream, void (*)(Wire...))
{
    const std::tuple<Wire...> items{ReadGfxWire<Wire>(stream)...};
    CallWithGfxWires(device, Operation, items);
}
