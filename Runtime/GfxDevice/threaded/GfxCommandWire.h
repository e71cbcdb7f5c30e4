#pragma once

// The payload of a command the list runs as one device call (GFX_COMMAND_CALL in
// GfxCommandList.h): its wire items, written by the client and read by the worker in the
// same order, so both sides follow the one line of the list. A wire item is a plain value
// of the stream or one of the small types below; the worker turns each into the type the
// device's operation takes.

#include <cstdint>
#include <tuple>
#include <type_traits>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/CommandStream.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"

enum GfxCommandAfter
{
    kGfxAfterNothing,
    kGfxAfterRelease,
    kGfxAfterReply,
};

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

// A render surface travels as the client's surface; the device is given the real one.
struct GfxWireSurface
{
    RenderSurfaceBase* surface = nullptr;

    GfxWireSurface() = default;
    GfxWireSurface(RenderSurfaceHandle handle) : surface(handle.object) {}
    explicit operator RenderSurfaceHandle() const { return RenderSurfaceHandle(RealOf(surface)); }
};
static_assert(sizeof(GfxWireSurface) == sizeof(void*), "surface address");

// The wire items of each call command, by id: Items is void(Wire...).
template<int Command>
struct GfxCommandWire;
#define GFX_COMMAND_CALL(Name, Id, After, Wires)                                                                                            \
    template<>                                                                                                                              \
    struct GfxCommandWire<Id>                                                                                                               \
    {                                                                                                                                       \
        using Items = void Wires;                                                                                                           \
        static constexpr GfxCommandAfter after = After;                                                                                     \
    };
#define GFX_COMMAND_DO(Name, Id)
#include "Runtime/GfxDevice/threaded/GfxCommandList.h"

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

template<class... Wire, class... Arg>
void WriteGfxWires(ThreadedStreamBuffer& stream, void (*)(Wire...), const Arg&... args)
{
    static_assert(sizeof...(Wire) == sizeof...(Arg), "a call command is written with one value per wire item");
    (stream.WriteValueType<Wire>(ToGfxWire<Wire>(args)), ...);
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
    const std::tuple<Wire...> items{stream.ReadValueType<Wire>()...};
    CallWithGfxWires(device, Operation, items);
}
