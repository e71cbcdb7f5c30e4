#pragma once

// The payload of a command the list runs as one device call (GFX_COMMAND_CALL in
// GfxCommandExpansion.h): its wire items, written by the client and read by the worker in the
// same order, so both sides follow the one line of the list. A wire item is a plain value
// of the stream or one of the small types below; the worker turns each into the type the
// device's operation takes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>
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
    // The worker lets its scratch array go (a block that may have been large).
    kGfxAfterFreeScratch = 8,
    // Said before the write: a recording that meets the command takes effect once and
    // yields no list.
    kGfxUnrecordable = 16,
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

// A value in a four-byte slot followed by four bytes of padding (a payload's last item
// where the fixed part ends 8-aligned).
template<class T>
struct alignas(4) GfxWirePadded
{
    T value{};
    int32_t padding = 0;

    GfxWirePadded() = default;
    template<class V> GfxWirePadded(V from) : value(static_cast<T>(from)) {}
    template<class V> explicit operator V() const { return static_cast<V>(value); }
};
static_assert(sizeof(GfxWirePadded<int32_t>) == 8, "padded slot");

// A data block: the caller's bytes, sized by the line's wire item SizeItem (its value
// times sizeof(Unit); none unless above zero), and by pointer on the live stream when bit 0
// of the wire item FlagItem is set (-1: never). Its bytes follow the command's other items,
// in the form both sides decide alike (GetGfxDataBlockForm); a recording keeps the bytes.
template<int SizeItem, int FlagItem = -1, class Unit = uint8_t>
struct GfxWireBlock
{
    static constexpr int flagItem = FlagItem;
    const void* data = nullptr;

    GfxWireBlock() = default;
    GfxWireBlock(const void* bytes) : data(bytes) {}
    template<class T> explicit operator const T*() const { return static_cast<const T*>(data); }

    template<class Items> static size_t SizeIn(const Items& items)
    {
        const int64_t count = static_cast<int64_t>(std::get<SizeItem>(items));
        return count > 0 ? (size_t)count * sizeof(Unit) : 0;
    }
    template<class Items> static bool ByPointerIn(const Items& items)
    {
        if constexpr (FlagItem < 0)
            return false;
        else
            return (static_cast<uint64_t>(std::get<FlagItem>(items)) & 1) != 0;
    }
};
// A data block streamed in chunks on every stream, however small.
template<int SizeItem>
struct GfxWireStreamed : GfxWireBlock<SizeItem>
{
    using GfxWireBlock<SizeItem>::GfxWireBlock;
};
template<class Wire> struct GfxWireIsDataBlock : std::false_type {};
template<int SizeItem, int FlagItem, class Unit> struct GfxWireIsDataBlock<GfxWireBlock<SizeItem, FlagItem, Unit>> : std::true_type {};
template<int SizeItem> struct GfxWireIsDataBlock<GfxWireStreamed<SizeItem>> : std::true_type {};
template<class Wire> struct GfxWireIsStreamed : std::false_type {};
template<int SizeItem> struct GfxWireIsStreamed<GfxWireStreamed<SizeItem>> : std::true_type {};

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
    else if constexpr (GfxWireIsDataBlock<Wire>::value)
        return; // after the other items (WriteGfxBlocks)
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
    else if constexpr (GfxWireIsDataBlock<Wire>::value)
        return Wire(); // after the other items (ReadGfxBlocks)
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
// Its bytes are copied unless the caller's flag promises to keep them until the render
// thread read them; a recording copies them always.
template<int SizeItem, int FlagItem, class Unit> struct GfxWireIsSafeAddress<GfxWireBlock<SizeItem, FlagItem, Unit>> : std::true_type {};
template<int SizeItem> struct GfxWireIsSafeAddress<GfxWireStreamed<SizeItem>> : std::true_type {};
template<> struct GfxWireIsSafeAddress<const GpuProgram*> : std::true_type {};

// Optional data: a block that follows only when the caller gave its data, the device then
// given null with the size the caller asked. Whether it was given is the word beside the
// line's wire item GivenItem (a GfxWireGiven), set by the writer.
template<class T>
struct GfxWireGiven : GfxWirePadded<T>
{
    using GfxWirePadded<T>::GfxWirePadded;
    int32_t& given() { return this->padding; }
    int32_t given() const { return this->padding; }
};
template<int SizeItem, int GivenItem, int FlagItem = -1>
struct GfxWireGivenBlock : GfxWireBlock<SizeItem, FlagItem>
{
    using Block = GfxWireBlock<SizeItem, FlagItem>;
    static constexpr int givenItem = GivenItem;
    using Block::Block;

    template<class Items> static size_t SizeIn(const Items& items) { return std::get<GivenItem>(items).given() != 0 ? Block::SizeIn(items) : 0; }
    template<class Items> static bool ByPointerIn(const Items& items) { return std::get<GivenItem>(items).given() != 0 && Block::ByPointerIn(items); }
};
template<int SizeItem, int GivenItem, int FlagItem> struct GfxWireIsDataBlock<GfxWireGivenBlock<SizeItem, GivenItem, FlagItem>> : std::true_type {};
template<int SizeItem, int GivenItem, int FlagItem> struct GfxWireIsSafeAddress<GfxWireGivenBlock<SizeItem, GivenItem, FlagItem>> : std::true_type {};
template<class Wire> struct GfxWireIsGivenBlock : std::false_type {};
template<int SizeItem, int GivenItem, int FlagItem> struct GfxWireIsGivenBlock<GfxWireGivenBlock<SizeItem, GivenItem, FlagItem>> : std::true_type {};

template<class Items, size_t... Item>
void MarkGfxGivenBlocks(Items& items, std::index_sequence<Item...>)
{
    auto mark = [&](auto item) {
        using Wire = std::tuple_element_t<decltype(item)::value, Items>;
        if constexpr (GfxWireIsGivenBlock<Wire>::value)
            std::get<Wire::givenItem>(items).given() = std::get<decltype(item)::value>(items).data != nullptr ? 1 : 0;
    };
    (mark(std::integral_constant<size_t, Item>()), ...);
}
// A program the client names or destroys is the caller's until DestroyGpuProgram, whose
// command follows every command naming it on the live stream. A recorded list may name it
// after that: the address is then only passed on, never followed, as no device reads the
// program it names.
template<> struct GfxWireIsSafeAddress<GpuProgram*> : std::true_type {};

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
// Which lines carry data blocks: a Block line at least one, a ClientFirst line any, the
// others none.
enum GfxWireBlocks
{
    kGfxWireNoBlocks,
    kGfxWireSomeBlocks,
    kGfxWireAnyBlocks,
};
#define GFX_COMMAND_WIRE(Name, Id, After, Wires, Copied, Blocks)                                                                            \
    template<>                                                                                                                              \
    struct GfxCommandWire<Id>                                                                                                               \
    {                                                                                                                                       \
        using Items = void Wires;                                                                                                           \
        static constexpr int after = (After);                                                                                               \
        static constexpr bool copied = Copied;                                                                                              \
        static constexpr GfxWireBlocks blocks = Blocks;                                                                                     \
        static constexpr auto operation = &GfxThreadableDevice::Name;                                                                       \
    };
#define GFX_COMMAND_CARRY(Name, Id, Rule, After, Parameters, Arguments, Wires) GFX_COMMAND_WIRE(Name, Id, After, Wires, false, kGfxWireNoBlocks)
#define GFX_COMMAND_COPY(Name, Id, Rule, After, Parameters, Arguments, Wires) GFX_COMMAND_WIRE(Name, Id, After, Wires, true, kGfxWireNoBlocks)
#define GFX_COMMAND_BLOCK(Name, Id, Rule, After, Parameters, Arguments, Wires) GFX_COMMAND_WIRE(Name, Id, After, Wires, false, kGfxWireSomeBlocks)
#define GFX_COMMAND_CALL(Name, Id, Rule, After, Wires) GFX_COMMAND_WIRE(Name, Id, After, Wires, false, kGfxWireAnyBlocks)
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

template<class Items, size_t... Item>
void WriteGfxBlocks(ThreadedStreamBuffer& stream, GfxBlockStream where, const Items& items, std::index_sequence<Item...>)
{
    auto write = [&](auto item) {
        using Wire = std::tuple_element_t<decltype(item)::value, Items>;
        if constexpr (GfxWireIsStreamed<Wire>::value)
            stream.WriteStreamingData(std::get<decltype(item)::value>(items).data, (uint32_t)Wire::SizeIn(items), 4, kGfxStreamChunkSize);
        else if constexpr (GfxWireIsDataBlock<Wire>::value)
            WriteGfxDataBlock(stream, std::get<decltype(item)::value>(items).data, Wire::SizeIn(items), Wire::ByPointerIn(items), where);
    };
    (write(std::integral_constant<size_t, Item>()), ...);
}

// Blocks are read after the other items, sized from them; Blocks reads one
// (ReadBufferData, ReadStreamedData: the reader's scratch array and stream kind).
template<class Items, class Blocks, size_t... Item>
void ReadGfxBlocks(ThreadedStreamBuffer& stream, Blocks& blocks, Items& items, std::index_sequence<Item...>)
{
    auto read = [&](auto item) {
        using Wire = std::tuple_element_t<decltype(item)::value, Items>;
        if constexpr (GfxWireIsStreamed<Wire>::value)
            std::get<decltype(item)::value>(items).data = blocks.ReadStreamedData(stream, Wire::SizeIn(items));
        else if constexpr (GfxWireIsDataBlock<Wire>::value)
            std::get<decltype(item)::value>(items).data = blocks.ReadBufferData(stream, Wire::SizeIn(items), Wire::ByPointerIn(items));
    };
    (read(std::integral_constant<size_t, Item>()), ...);
}

// A kept stream holds every block's bytes: its payload does not say a block comes by its
// address (bit 0 of the block's flag item).
template<class Items, size_t... Item>
void ClearGfxByPointerFlags(Items& items, std::index_sequence<Item...>)
{
    auto clear = [&](auto item) {
        using Wire = std::tuple_element_t<decltype(item)::value, Items>;
        if constexpr (GfxWireIsDataBlock<Wire>::value)
            if constexpr (Wire::flagItem >= 0)
            {
                auto& flags = std::get<Wire::flagItem>(items);
                flags = static_cast<std::remove_reference_t<decltype(flags)>>(static_cast<uint64_t>(flags) & ~uint64_t(1));
            }
    };
    (clear(std::integral_constant<size_t, Item>()), ...);
}

template<class... Wire> constexpr bool HasGfxDataBlock() { return (GfxWireIsDataBlock<Wire>::value || ...); }

// Several data blocks on one line. Each block's read hands the ring's bytes before it back
// (and so does a reader that waits for the writer), so an inline block but the last is
// copied into a scratch array of its own before the next is read; a streamed block goes to
// its own array too. Every block is then whole until after the call. The writer lays each
// block as a lone one.
template<class... Wire> constexpr int CountGfxDataBlocks() { return (int(GfxWireIsDataBlock<Wire>::value) + ... + 0); }

// Blocks gives the stream's kind (BlockStream) and each block's scratch array (LineScratch).
// Those arrays stay grown until the line's after-step lets them go.
template<int After, class... Wire> constexpr bool FreesGfxLineScratch(void (*)(Wire...))
{
    return CountGfxDataBlocks<Wire...>() <= 1 || (After & kGfxAfterFreeScratch) != 0;
}

template<class Items, class Blocks, size_t... Item>
void ReadGfxLineBlocks(ThreadedStreamBuffer& stream, Blocks& blocks, Items& items, std::index_sequence<Item...>)
{
    constexpr int kLast = CountGfxDataBlocks<std::tuple_element_t<Item, Items>...>() - 1;
    const GfxBlockStream where = blocks.BlockStream();
    int block = 0;
    auto read = [&](auto item) {
        using Wire = std::tuple_element_t<decltype(item)::value, Items>;
        if constexpr (GfxWireIsDataBlock<Wire>::value)
        {
            GfxScratchArray& scratch = blocks.LineScratch(block);
            const size_t size = Wire::SizeIn(items);
            const void* data;
            if constexpr (GfxWireIsStreamed<Wire>::value)
            {
                stream.ReadStreamingData(scratch.Resize(size), (uint32_t)size, 4, kGfxStreamChunkSize);
                data = scratch.data;
            }
            else
            {
                const bool byPointer = Wire::ByPointerIn(items);
                data = ReadGfxDataBlock(stream, scratch, size, byPointer, where);
                if (block < kLast && size > 0 && GetGfxDataBlockForm(stream, size, byPointer, where) == kGfxBlockInline)
                    data = memcpy(scratch.Resize(size), data, size);
            }
            std::get<decltype(item)::value>(items).data = data;
            ++block;
        }
    };
    (read(std::integral_constant<size_t, Item>()), ...);
}

template<int After, bool Copied, GfxWireBlocks Blocks, class... Wire, class... Arg>
void WriteGfxWires(ThreadedStreamBuffer& stream, GfxBlockStream where, void (*)(Wire...), const Arg&... args)
{
    static_assert(sizeof...(Wire) == sizeof...(Arg), "a call command is written with one value per wire item");
    static_assert((IsSafeGfxWire<Wire, After>() && ...), "an address crosses only as a record, a hand-over or with a reply");
    static_assert((GfxWireIsCopiedBlock<Wire>::value || ...) == Copied, "a block copied into the stream is a Copied line's, and only its");
    static_assert(Blocks == kGfxWireAnyBlocks || HasGfxDataBlock<Wire...>() == (Blocks == kGfxWireSomeBlocks),
                  "a data block is a Block line's (or a ClientFirst line's), and a Block line has one");
    static_assert(CountGfxDataBlocks<Wire...>() <= kGfxMaxLineBlocks, "a line carries at most four data blocks");
    static_assert(FreesGfxLineScratch<After>((void (*)(Wire...)) nullptr), "a line of several blocks frees its scratch arrays after the call");
    if constexpr (HasGfxDataBlock<Wire...>())
    {
        std::tuple<Wire...> items{ToGfxWire<Wire>(args)...};
        if (where == kGfxBlockKept)
            ClearGfxByPointerFlags(items, std::index_sequence_for<Wire...>());
        // After the flags are cleared: a cleared flag item is a new value, its word unset.
        MarkGfxGivenBlocks(items, std::index_sequence_for<Wire...>());
        std::apply([&](const Wire&... item) { (WriteGfxWire<Wire>(stream, item), ...); }, items);
        WriteGfxBlocks(stream, where, items, std::index_sequence_for<Wire...>());
    }
    else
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

// Reads the wire items in order (a braced list is evaluated left to right), then the
// blocks, and calls.
template<auto Operation, class... Wire, class Device, class Blocks>
void RunGfxCall(Device& device, ThreadedStreamBuffer& stream, Blocks& blocks, void (*)(Wire...))
{
    static_assert(CountGfxDataBlocks<Wire...>() <= kGfxMaxLineBlocks, "a line carries at most four data blocks");
    std::tuple<Wire...> items{ReadGfxWire<Wire>(stream)...};
    if constexpr (CountGfxDataBlocks<Wire...>() > 1)
        ReadGfxLineBlocks(stream, blocks, items, std::index_sequence_for<Wire...>());
    else if constexpr (HasGfxDataBlock<Wire...>())
        ReadGfxBlocks(stream, blocks, items, std::index_sequence_for<Wire...>());
    CallWithGfxWires(device, Operation, items);
}
