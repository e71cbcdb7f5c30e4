#pragma once

// The payload of a command the list runs as one device call (GFX_COMMAND_CALL in
// GfxCommandExpansion.h): its wire items, written by the client and read by the worker in the
// same order, so both sides follow the one line of the list. A wire item is a plain value
// of the stream or one of the small types below; the worker turns each into the type the
// device's operation takes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/threaded/CommandStream.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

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
    // The worker hands the read space back only once it has answered: the waiting caller
    // goes on at once, and nothing it reads lies in that space.
    kGfxAfterReplyRelease = 32,
    // The client fences fully between the wait and its read of the answer.
    kGfxAfterReplyFence = 64,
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

// ---------------------------------------------------------------------------
// Items laid out for their command: one item may stand for several of the operation's
// arguments (span: two bools in one slot, a value with an optional structure), lay itself
// out as more than one stream item (WriteTo, ReadFrom), or be resolved with the device that
// is called (ResolveOn: a record with no real object stands for a surface of that device).

// How many of the operation's arguments a wire item stands for.
template<class Wire> constexpr size_t GfxWireSpan()
{
    if constexpr (requires { Wire::span; })
        return Wire::span;
    else
        return 1;
}
template<class... Wire> constexpr bool IsGfxWireOnePerArgument() { return ((GfxWireSpan<Wire>() == 1) && ...); }

// Two bools, a byte each in one four-byte slot.
struct alignas(4) GfxWireBool8Pair
{
    static constexpr size_t span = 2;
    uint8_t first = 0;
    uint8_t second = 0;
    uint8_t padding[2] = {};

    GfxWireBool8Pair() = default;
    GfxWireBool8Pair(bool a, bool b) : first(a ? 1 : 0), second(b ? 1 : 0) {}
    template<size_t Part> bool Get() const { return (Part == 0 ? first : second) != 0; }
};
static_assert(sizeof(GfxWireBool8Pair) == 4, "two one-byte bools in a slot");

// A value and a structure given by pointer or not at all: the value and a has-structure
// byte in one 8-byte item, then the structure when given. The device is given the
// structure (the caller's on a direct call, the stream's copy on the render thread) or null.
template<class Head, class Body>
struct GfxWireWithOptional
{
    static constexpr size_t span = 2;
    struct Slot
    {
        Head head;
        uint8_t hasBody;
        uint8_t padding[3];
    };
    static_assert(sizeof(Head) != 4 || sizeof(Slot) == 8, "a four-byte value and its flag in eight bytes");
    Slot slot{};
    const Body* given = nullptr;
    Body read{};

    GfxWireWithOptional() = default;
    GfxWireWithOptional(Head head, const Body* body) : slot{head, uint8_t(body != nullptr ? 1 : 0), {0, 0, 0}}, given(body) {}
    void WriteTo(ThreadedStreamBuffer& stream) const
    {
        stream.WriteValueType<Slot>(slot);
        if (given != nullptr)
            stream.WriteValueType<Body>(*given);
    }
    static GfxWireWithOptional ReadFrom(ThreadedStreamBuffer& stream)
    {
        GfxWireWithOptional item;
        item.slot = stream.ReadValueType<Slot>();
        if (item.slot.hasBody != 0)
            item.read = stream.ReadValueType<Body>();
        return item;
    }
    template<size_t Part> auto Get() const
    {
        if constexpr (Part == 0)
            return slot.head;
        else
            return slot.hasBody == 0 ? nullptr : given != nullptr ? given : &read;
    }
};

// A client record (a vertex or pose buffer) travels as its address; the device is given
// the real object it stands for (none for no record).
template<class T>
struct GfxWireReal
{
    T* object = nullptr;

    GfxWireReal() = default;
    GfxWireReal(T* client) : object(client) {}
    explicit operator T*() const { return RealOf(object); }
};
static_assert(sizeof(GfxWireReal<VertexBuffer>) == sizeof(void*), "record address");

// A vertex stream laid out as it is, its buffer's record standing for the real buffer.
struct GfxWireStreamSource
{
    VertexStreamSource source;

    GfxWireStreamSource() = default;
    GfxWireStreamSource(const VertexStreamSource& given) : source(given) {}
    explicit operator VertexStreamSource() const
    {
        VertexStreamSource real = source;
        real.buffer = RealOf(source.buffer);
        return real;
    }
};
static_assert(sizeof(GfxWireStreamSource) == 16, "a stream source is its buffer and eight more bytes");

// A surface without which the operation does nothing: none given, neither the command nor
// the device's call is made.
struct GfxWireRequiredSurface : GfxWireSurface
{
    using GfxWireSurface::GfxWireSurface;
    bool IsGiven() const { return object != nullptr; }
};

// A render-target set-up laid out whole (every colour slot, also past its count). Its
// colour records up to the count and its depth record stand for their real surfaces; one
// without (none, or one the device could not make) for the device's back buffer.
struct GfxWireTargets
{
    GfxRenderTargetSetup setup;

    GfxWireTargets() = default;
    GfxWireTargets(const GfxRenderTargetSetup& given) : setup(given) {}
    template<class Device> GfxRenderTargetSetup ResolveOn(Device& device) const
    {
        GfxRenderTargetSetup real = setup;
        for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        {
            RenderSurfaceBase* surface = RealOf(setup.color[i].object);
            real.color[i].object = surface != nullptr ? surface : device.GetBackBufferColorSurface();
        }
        RenderSurfaceBase* depth = RealOf(setup.depth.object);
        real.depth.object = depth != nullptr ? depth : device.GetBackBufferDepthSurface();
        return real;
    }
};
static_assert(sizeof(GfxWireTargets) == 112 && alignof(GfxWireTargets) == 8, "a render-target set-up");

template<class Wire> struct GfxWireIsSafeAddress;
template<class T> struct GfxWireIsSafeAddress<GfxWireReal<T>> : std::true_type {};
template<> struct GfxWireIsSafeAddress<GfxWireStreamSource> : std::true_type {};
template<> struct GfxWireIsSafeAddress<GfxWireRequiredSurface> : std::true_type {};
template<> struct GfxWireIsSafeAddress<GfxWireTargets> : std::true_type {};
// The structure's bytes are copied into the stream, never its address.
template<class Head, class Body> struct GfxWireIsSafeAddress<GfxWireWithOptional<Head, Body>> : std::true_type {};

// Where each item's arguments begin (the spans before it added up), the last entry the
// number of arguments.
template<class... Wire> constexpr std::array<size_t, sizeof...(Wire) + 1> GfxWireStarts()
{
    std::array<size_t, sizeof...(Wire) + 1> starts{};
    const size_t spans[] = {GfxWireSpan<Wire>()..., 0};
    for (size_t i = 0; i < sizeof...(Wire); ++i)
        starts[i + 1] = starts[i] + spans[i];
    return starts;
}
// The item that argument Argument belongs to.
template<size_t Argument, class... Wire> constexpr size_t GfxWireOfArgument()
{
    constexpr auto starts = GfxWireStarts<Wire...>();
    size_t item = 0;
    while (starts[item + 1] <= Argument)
        ++item;
    return item;
}

// A non-const reference parameter is given a value that lives until the call returns.
template<class T>
struct GfxWireLvalue
{
    T value;
    operator T&() { return value; }
};

template<class Wire>
void WriteGfxWire(ThreadedStreamBuffer& stream, const Wire& item)
{
    if constexpr (std::is_same_v<Wire, GfxWireName>)
    {
        stream.WriteValueType<GfxWireNameLength>({GetGfxNameLength(item.text), 0});
        WriteGfxName(stream, item.text);
    }
    else if constexpr (requires { item.WriteTo(stream); })
        item.WriteTo(stream); // its block, if it carries one, after the other items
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
    else if constexpr (requires { Wire::ReadFrom(stream); })
        return Wire::ReadFrom(stream); // its block, if it carries one, after the other items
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

// ---------------------------------------------------------------------------
// Counted slots: a count and the arrays it counts (the operation's arguments side by side),
// laid out as the count, then each slot's items in the arrays' order. The device is given
// the caller's arrays on a direct call, the stream's copies on the render thread. More
// slots than the render thread holds are refused, with neither the command nor the call
// made (the caller's error, named by the operation).

// An operation's name as a template argument.
template<size_t N>
struct GfxWireOperationName
{
    char text[N];
    constexpr GfxWireOperationName(const char (&name)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = name[i];
    }
};

template<GfxWireOperationName Operation, class... Column>
struct GfxWireSlots
{
    static constexpr size_t span = 1 + sizeof...(Column);
    static_assert(((std::is_trivially_copyable_v<Column> && (sizeof(Column) == 4 || sizeof(Column) == 8)) && ...),
                  "a slot's items are plain values of four or eight bytes");
    uint32_t count = 0;
    bool read = false;
    std::tuple<const Column*...> given{};
    std::tuple<std::array<Column, kGfxMaxComputeSlots>...> copies{};

    GfxWireSlots() = default;
    GfxWireSlots(unsigned slots, const Column*... columns) : count(slots), given(columns...) {}

    bool IsGiven() const
    {
        if (count <= (uint32_t)kGfxMaxComputeSlots)
            return true;
        ErrorString(Format("%s: at most %d constant buffers or resources in one call", Operation.text, (int)kGfxMaxComputeSlots));
        return false;
    }
    void WriteTo(ThreadedStreamBuffer& stream) const
    {
        stream.WriteValueType<uint32_t>(count);
        WriteSlotsTo(stream);
    }
    static GfxWireSlots ReadFrom(ThreadedStreamBuffer& stream) { return ReadSlotsFrom(stream, stream.ReadValueType<uint32_t>()); }
    // The slots without their count, for an item that lays the count apart from them.
    void WriteSlotsTo(ThreadedStreamBuffer& stream) const
    {
        std::apply([&](const Column*... column) {
            for (uint32_t i = 0; i < count; ++i)
                (stream.WriteValueType<Column>(column[i]), ...);
        }, given);
    }
    static GfxWireSlots ReadSlotsFrom(ThreadedStreamBuffer& stream, uint32_t count)
    {
        GfxWireSlots item;
        item.read = true;
        item.count = count;
        std::apply([&](std::array<Column, kGfxMaxComputeSlots>&... column) {
            for (uint32_t i = 0; i < item.count; ++i)
            {
                const std::tuple<Column...> slot{stream.ReadValueType<Column>()...};
                if (i < (uint32_t)kGfxMaxComputeSlots)
                    std::tie(column[i]...) = slot;
            }
        }, item.copies);
        if (item.count > (uint32_t)kGfxMaxComputeSlots)
            item.count = kGfxMaxComputeSlots;
        return item;
    }
    template<size_t Part> auto Get() const
    {
        if constexpr (Part == 0)
            return count;
        else if (read)
            return static_cast<const std::tuple_element_t<Part - 1, std::tuple<Column...>>*>(std::get<Part - 1>(copies).data());
        else
            return std::get<Part - 1>(given);
    }
};
// The slots' values are copied into the stream, never the arrays' addresses.
template<GfxWireOperationName Operation, class... Column> struct GfxWireIsSafeAddress<GfxWireSlots<Operation, Column...>> : std::true_type {};

// ---------------------------------------------------------------------------
// Constant buffer updates: one item for the whole line, as its payload interleaves the
// arguments (the mask between the count and the slots, whose sizes, offsets and bind points
// come after the data among the arguments): the count, the mask, each slot's buffer record,
// size, offset and bind point, the data's size, then the data streamed after the other
// items. The client sends nothing for no buffers and refuses more than the render thread
// holds; the render thread reads every slot written and gives the device those it holds.
// The device is given each buffer's real object, on either path, and the record keeps the
// one the device hands back.
struct GfxWireConstantBuffers
{
    static constexpr size_t span = 8;
    static constexpr int flagItem = -1;
    using Slots = GfxWireSlots<"UpdateComputeConstantBuffers", ConstantBufferHandle, uint32_t, uint32_t, int32_t>;
    Slots slots;
    uint32_t mask = 0;
    uint64_t dataSize = 0;
    const void* data = nullptr;
    // Filled for the call only: on the main thread a record's real object is read only when
    // it calls the device itself.
    mutable std::array<ConstantBufferHandle, kGfxMaxComputeSlots> real{};

    GfxWireConstantBuffers() = default;
    GfxWireConstantBuffers(unsigned count, const ConstantBufferHandle* buffers, unsigned cbDirty, size_t size, const uint8_t* bytes,
                           const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints)
        : slots(count, buffers, sizes, offsets, bindPoints), mask(cbDirty), dataSize(size), data(bytes)
    {
    }
    bool IsGiven() const { return slots.count != 0 && slots.IsGiven(); }
    void WriteTo(ThreadedStreamBuffer& stream) const
    {
        stream.WriteValueType<uint32_t>(slots.count);
        stream.WriteValueType<uint32_t>(mask);
        slots.WriteSlotsTo(stream);
        stream.WriteValueType<uint64_t>(dataSize);
    }
    static GfxWireConstantBuffers ReadFrom(ThreadedStreamBuffer& stream)
    {
        GfxWireConstantBuffers item;
        const uint32_t count = stream.ReadValueType<uint32_t>();
        item.mask = stream.ReadValueType<uint32_t>();
        item.slots = Slots::ReadSlotsFrom(stream, count);
        item.dataSize = stream.ReadValueType<uint64_t>();
        return item;
    }
    template<class Items> static size_t SizeIn(const Items& items) { return (size_t)std::get<GfxWireConstantBuffers>(items).dataSize; }
    template<class Items> static bool ByPointerIn(const Items&) { return false; }
    // An update that would stall may give a buffer back for a fresh one in the array: the
    // record keeps it, written on the calling thread as the worker writes it at creation.
    void AfterCall() const
    {
        const ConstantBufferHandle* buffers = slots.template Get<1>();
        for (uint32_t i = 0; i < slots.count; ++i)
        {
            ClientDeviceConstantBuffer* record = static_cast<ClientDeviceConstantBuffer*>(buffers[i].object);
            if (record != nullptr && record->real.object != real[i].object)
                record->real = real[i];
        }
    }
    template<size_t Part> auto Get() const
    {
        if constexpr (Part == 0)
            return slots.count;
        else if constexpr (Part == 1)
        {
            const ConstantBufferHandle* buffers = slots.template Get<1>();
            for (uint32_t i = 0; i < slots.count; ++i)
                real[i] = RealOf(buffers[i]);
            return real.data();
        }
        else if constexpr (Part == 2)
            return mask;
        else if constexpr (Part == 3)
            return (size_t)dataSize;
        else if constexpr (Part == 4)
            return static_cast<const uint8_t*>(data);
        else
            return slots.template Get<Part - 3>();
    }
};
template<> struct GfxWireIsDataBlock<GfxWireConstantBuffers> : std::true_type {};
template<> struct GfxWireIsStreamed<GfxWireConstantBuffers> : std::true_type {};
// Buffer records (freed through a later command of the same stream) and the data's bytes.
template<> struct GfxWireIsSafeAddress<GfxWireConstantBuffers> : std::true_type {};

// ---------------------------------------------------------------------------
// Answers: commands the main thread waits for (kGfxAfterReply), made from their lines on
// both sides. Their items may be addresses of the caller's (the wait keeps them alive);
// the device's result is written through the line's last item, GfxWireResult.

// A four-byte value that starts the payload 8-aligned, as the payload's first item.
template<class T>
struct GfxWireAt8
{
    static_assert(sizeof(T) == 4, "a four-byte slot");
    T value{};

    GfxWireAt8() = default;
    template<class V> GfxWireAt8(V from) : value(static_cast<T>(from)) {}
    template<class V> explicit operator V() const { return static_cast<V>(value); }
};

// The caller's object or block the device writes its answer into, by address; given to
// the device as the reference or pointer it takes.
template<class T>
struct GfxWireOut
{
    T* address = nullptr;
};
// The same, written after the line's other items.
template<class T>
struct GfxWireOutLast : GfxWireOut<T>
{
};
// Where the device's result goes: the client's local the wait returns.
template<class T>
struct GfxWireResult
{
    T* address = nullptr;
};
// A string the caller keeps, by its characters' address; given to the device as a string.
struct GfxWireText
{
    const char* text = nullptr;
};

// ---------------------------------------------------------------------------
// Cached records: the client's state record travels as its address; the worker makes the
// real object from the description the record keeps and stores it there.
template<class Record>
struct GfxWireMadeRecord
{
    using RecordType = Record;
    Record* record = nullptr;
};

template<class Items> struct GfxFirstWire;
template<class First, class... Rest> struct GfxFirstWire<void(First, Rest...)> { using Type = First; };

template<auto Operation, class Record, class Device>
void RunGfxCachedRecord(Device& device, ThreadedStreamBuffer& stream, void (*)(GfxWireMadeRecord<Record>))
{
    Record* record = stream.ReadValueType<GfxWireMadeRecord<Record>>().record;
    record->real = (device.*Operation)(record->sourceState);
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
    if constexpr (std::is_lvalue_reference_v<Param> && !std::is_const_v<std::remove_reference_t<Param>>)
    {
        // Only a handle the device may change in place (and the caller keeps its own): an
        // out-parameter would lose what the device writes into the copy.
        static_assert(std::is_base_of_v<GfxWireHandle<Value>, Wire>, "a non-const reference parameter is carried only as a handle");
        return GfxWireLvalue<Value>{static_cast<Value>(item)};
    }
    else if constexpr (std::is_same_v<Value, Wire>)
        return (const Wire&)item;
    else
        return static_cast<Value>(item);
}

// The items of a line from the operation's arguments, each made from those it spans.
template<class Wire, size_t Start, class Args, size_t... Part>
Wire MakeGfxWire(const Args& args, std::index_sequence<Part...>)
{
    if constexpr (GfxWireSpan<Wire>() == 1)
        return Wire(ToGfxWire<Wire>(std::get<Start>(args)));
    else
        return Wire(std::get<Start + Part>(args)...);
}
template<class... Wire, class Args, size_t... Item>
std::tuple<Wire...> MakeGfxWires(const Args& args, std::index_sequence<Item...>)
{
    constexpr auto starts = GfxWireStarts<Wire...>();
    return std::tuple<Wire...>{MakeGfxWire<Wire, starts[Item]>(args, std::make_index_sequence<GfxWireSpan<Wire>()>())...};
}
template<class... Wire, class... Arg>
std::tuple<Wire...> MakeGfxWires(void (*)(Wire...), const Arg&... args)
{
    static_assert(GfxWireStarts<Wire...>().back() == sizeof...(Arg), "a call command is written with the values its wire items span");
    return MakeGfxWires<Wire...>(std::forward_as_tuple(args...), std::index_sequence_for<Wire...>());
}

// The device's argument Argument from the item it belongs to: its part of an item that
// spans more than one, or the item resolved on the device called, or converted.
template<class Param, size_t Argument, class Device, class... Wire>
decltype(auto) FromGfxWires(Device& device, const std::tuple<Wire...>& items)
{
    constexpr size_t item = GfxWireOfArgument<Argument, Wire...>();
    using Item = std::tuple_element_t<item, std::tuple<Wire...>>;
    const Item& wire = std::get<item>(items);
    if constexpr (GfxWireSpan<Item>() != 1)
        return static_cast<std::remove_cvref_t<Param>>(wire.template Get<Argument - GfxWireStarts<Wire...>()[item]>());
    else if constexpr (requires { wire.ResolveOn(device); })
        return wire.ResolveOn(device);
    else
        return FromGfxWire<Param>(wire);
}
template<class Wire> constexpr bool kGfxWireResolvedOnDevice = requires(const Wire& wire, GfxThreadableDevice& device) { wire.ResolveOn(device); };
template<class Wire> constexpr bool kGfxWireRequired = requires(const Wire& wire) { wire.IsGiven(); };
template<class... Wire> constexpr bool IsGfxWireResolvedOnDevice() { return (kGfxWireResolvedOnDevice<Wire> || ...); }
// A line carries its items one per argument, each converted alone.
template<class... Wire> constexpr bool IsGfxWireCallPlain() { return IsGfxWireOnePerArgument<Wire...>() && !IsGfxWireResolvedOnDevice<Wire...>(); }

// Whether every item the operation cannot do without was given (GfxWireRequiredSurface).
template<class... Wire, class... Arg>
bool AreGfxWiresGiven(void (*items)(Wire...), const Arg&... args)
{
    if constexpr ((kGfxWireRequired<Wire> || ...))
    {
        auto given = [](const auto& wire) {
            if constexpr (kGfxWireRequired<std::remove_cvref_t<decltype(wire)>>)
                return wire.IsGiven();
            else
                return true;
        };
        return std::apply([&](const Wire&... wire) { return (given(wire) && ...); }, MakeGfxWires(items, args...));
    }
    else
        return true;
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
    static_assert(GfxWireStarts<Wire...>().back() == sizeof...(Arg), "a call command is written with the values its wire items span");
    static_assert((IsSafeGfxWire<Wire, After>() && ...), "an address crosses only as a record, a hand-over or with a reply");
    static_assert((GfxWireIsCopiedBlock<Wire>::value || ...) == Copied, "a block copied into the stream is a Copied line's, and only its");
    static_assert(Blocks == kGfxWireAnyBlocks || HasGfxDataBlock<Wire...>() == (Blocks == kGfxWireSomeBlocks),
                  "a data block is a Block line's (or a ClientFirst line's), and a Block line has one");
    static_assert(CountGfxDataBlocks<Wire...>() <= kGfxMaxLineBlocks, "a line carries at most four data blocks");
    static_assert(FreesGfxLineScratch<After>((void (*)(Wire...)) nullptr), "a line of several blocks frees its scratch arrays after the call");
    if constexpr (HasGfxDataBlock<Wire...>())
    {
        std::tuple<Wire...> items = MakeGfxWires((void (*)(Wire...)) nullptr, args...);
        if (where == kGfxBlockKept)
            ClearGfxByPointerFlags(items, std::index_sequence_for<Wire...>());
        // After the flags are cleared: a cleared flag item is a new value, its word unset.
        MarkGfxGivenBlocks(items, std::index_sequence_for<Wire...>());
        std::apply([&](const Wire&... item) { (WriteGfxWire<Wire>(stream, item), ...); }, items);
        WriteGfxBlocks(stream, where, items, std::index_sequence_for<Wire...>());
    }
    else if constexpr (!IsGfxWireOnePerArgument<Wire...>())
        std::apply([&](const Wire&... item) { (WriteGfxWire<Wire>(stream, item), ...); }, MakeGfxWires((void (*)(Wire...)) nullptr, args...));
    else
        (WriteGfxWire<Wire>(stream, ToGfxWire<Wire>(args)), ...);
}

// The direct call of a client that does not write: the same conversions as across the
// thread, without the stream (a record becomes the real object it stands for).
template<class Device, class Result, class Owner, class... Param, class... Wire, size_t... Argument>
void CallWithGfxWires(Device& device, Result (Owner::*operation)(Param...), const std::tuple<Wire...>& items, std::index_sequence<Argument...>)
{
    (device.*operation)(FromGfxWires<Param, Argument>(device, items)...);
}

// An item that takes back what the device wrote into its arguments does so after the call.
template<class Wire> void AfterGfxWireCall(const Wire& item)
{
    if constexpr (requires { item.AfterCall(); })
        item.AfterCall();
}

template<class Device, class Result, class Owner, class... Param, class... Wire>
void CallWithGfxWires(Device& device, Result (Owner::*operation)(Param...), const std::tuple<Wire...>& items)
{
    static_assert(GfxWireStarts<Wire...>().back() == sizeof...(Param), "a call command's wire items span the operation's parameters");
    if constexpr (IsGfxWireCallPlain<Wire...>())
        std::apply([&](const Wire&... item) { (device.*operation)(FromGfxWire<Param>(item)...); }, items);
    else
        CallWithGfxWires(device, operation, items, std::index_sequence_for<Param...>());
    std::apply([](const Wire&... item) { (AfterGfxWireCall(item), ...); }, items);
}

template<class Device, class Result, class Owner, class... Param, class... Wire, class... Arg>
void CallThroughGfxWires(Device& device, Result (Owner::*operation)(Param...), void (*items)(Wire...), const Arg&... args)
{
    if constexpr (IsGfxWireCallPlain<Wire...>())
        (device.*operation)(FromGfxWire<Param>(ToGfxWire<Wire>(args))...);
    else
        CallWithGfxWires(device, operation, MakeGfxWires(items, args...));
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

// ---------------------------------------------------------------------------
// Answers, read and written (their items: above).

template<class Wire> struct GfxWireIsOutLast : std::false_type {};
template<class T> struct GfxWireIsOutLast<GfxWireOut<T>> : std::false_type {};
template<class T> struct GfxWireIsOutLast<GfxWireOutLast<T>> : std::true_type {};
template<class T> struct GfxWireIsOutLast<GfxWireResult<T>> : std::true_type {};

template<class Wire> struct GfxAnswerWire
{
    template<class Arg> static Wire From(Arg&& arg) { return ToGfxWire<Wire>(arg); }
    template<class Param> static decltype(auto) To(const Wire& item) { return FromGfxWire<Param>(item); }
};
template<class T> struct GfxAnswerWire<GfxWireOut<T>>
{
    template<class Arg> static GfxWireOut<T> From(Arg&& arg)
    {
        if constexpr (std::is_pointer_v<std::remove_cvref_t<Arg>>)
            return {static_cast<T*>(arg)};
        else
            return {&arg};
    }
    template<class Param> static decltype(auto) To(const GfxWireOut<T>& item)
    {
        if constexpr (std::is_reference_v<Param>)
            return static_cast<Param>(*item.address);
        else
            return static_cast<Param>(item.address);
    }
};
template<class T> struct GfxAnswerWire<GfxWireOutLast<T>>
{
    template<class Arg> static GfxWireOutLast<T> From(Arg&& arg) { return {GfxAnswerWire<GfxWireOut<T>>::From(arg)}; }
    template<class Param> static decltype(auto) To(const GfxWireOutLast<T>& item) { return GfxAnswerWire<GfxWireOut<T>>::template To<Param>(item); }
};
template<class T> struct GfxAnswerWire<GfxWireResult<T>>
{
    static GfxWireResult<T> From(T* result) { return {result}; }
};
template<> struct GfxAnswerWire<GfxWireText>
{
    static GfxWireText From(const std::string& text) { return {text.c_str()}; }
    template<class Param> static std::string To(const GfxWireText& item) { return std::string(item.text); }
};

template<class Wire> struct GfxWireIsAt8 : std::false_type {};
template<class T> struct GfxWireIsAt8<GfxWireAt8<T>> : std::true_type {};

template<class Wire>
void WriteGfxAnswerItem(ThreadedStreamBuffer& stream, const Wire& item)
{
    if constexpr (GfxWireIsAt8<Wire>::value)
        memcpy(stream.GetWriteDataPointer(sizeof(item.value), 8), &item.value, sizeof(item.value));
    else
        stream.WriteValueType<Wire>(item);
}
template<class Wire>
void ReadGfxAnswerItem(ThreadedStreamBuffer& stream, Wire& item)
{
    if constexpr (GfxWireIsAt8<Wire>::value)
        memcpy(&item.value, stream.GetReadDataPointer(sizeof(item.value), 8), sizeof(item.value));
    else
        item = stream.ReadValueType<Wire>();
}

template<class Wire> struct GfxAnswerResult { using Type = void; };
template<class T> struct GfxAnswerResult<GfxWireResult<T>> { using Type = T; };
template<class... Wire> using GfxAnswerResultOf = typename GfxAnswerResult<std::tuple_element_t<sizeof...(Wire) - 1, std::tuple<Wire...>>>::Type;

// What the caller gets when nothing answers (no render thread runs, or it stopped): a
// sparse texture's tiles are at least one texel wide, so a tile upload stays possible.
template<class T> T GfxAnswerStart() { return T{}; }
template<> inline GfxDevice::SparseTextureInfo GfxAnswerStart<GfxDevice::SparseTextureInfo>() { return {1, 1}; }

// The items in the line's order, those written last after the others, the result last
// of all: the worker reads them back in the same order.
template<class... Wire, class... Arg>
void WriteGfxAnswer(ThreadedStreamBuffer& stream, void (*)(Wire...), Arg&&... args)
{
    static_assert(sizeof...(Wire) == sizeof...(Arg), "an answer is written with one value per wire item");
    const std::tuple<Wire...> items{GfxAnswerWire<Wire>::From(std::forward<Arg>(args))...};
    std::apply([&](const Wire&... item) {
        ((GfxWireIsOutLast<Wire>::value ? void() : WriteGfxAnswerItem<Wire>(stream, item)), ...);
        ((GfxWireIsOutLast<Wire>::value ? WriteGfxAnswerItem<Wire>(stream, item) : void()), ...);
    }, items);
}

template<class Device, class Result, class Owner, class... Param, class... Wire, size_t... Item>
void CallGfxAnswer(Device& device, Result (Owner::*operation)(Param...), const std::tuple<Wire...>& items, std::index_sequence<Item...>)
{
    static_assert(std::is_same_v<Result, GfxAnswerResultOf<Wire...>>, "an answer's last item is its result, and only an answer with a result has one");
    if constexpr (std::is_void_v<Result>)
        (device.*operation)(GfxAnswerWire<std::tuple_element_t<Item, std::tuple<Wire...>>>::template To<Param>(std::get<Item>(items))...);
    else
        *std::get<sizeof...(Wire) - 1>(items).address = (device.*operation)(GfxAnswerWire<std::tuple_element_t<Item, std::tuple<Wire...>>>::template To<Param>(std::get<Item>(items))...);
}

template<auto Operation, class... Wire, class Device>
void RunGfxAnswer(Device& device, ThreadedStreamBuffer& stream, void (*)(Wire...))
{
    std::tuple<Wire...> items;
    std::apply([&](Wire&... item) {
        ((GfxWireIsOutLast<Wire>::value ? void() : ReadGfxAnswerItem<Wire>(stream, item)), ...);
        ((GfxWireIsOutLast<Wire>::value ? ReadGfxAnswerItem<Wire>(stream, item) : void()), ...);
    }, items);
    CallGfxAnswer(device, Operation, items, std::make_index_sequence<sizeof...(Wire) - (std::is_void_v<GfxAnswerResultOf<Wire...>> ? 0 : 1)>());
}
