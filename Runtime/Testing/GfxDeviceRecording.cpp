/*
 * Implements a graphics device that draws nothing: it writes its calls as text into a log and
 * keeps buffer contents in plain memory, so that both can be read back. A call is formatted by
 * BeginRecord through the Arg overloads and stored by PushEntry, which gives back an index;
 * EndRecord or AppendRaw later adds the result to that entry. Operations without a body of their
 * own here come from a macro list and are answered by GfxDeviceNull. The log mutex guards the
 * entries, but not the buffers or the declarations. With m_Logging off no entries are added, while
 * the buffers still work.
 */
#include "Runtime/Testing/GfxDeviceRecording.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <type_traits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Misc/AllocatorLabels.h"

typedef GfxDeviceCallLog::RecordedCall RecordedCall;

// The id stays 0 until CreateIndexBuffer numbers the buffer from 1 up; the log then calls it
// "ib1", "ib2" and so on. The bytes are what the last accepted update or write left there.
struct GfxDeviceRecording::RecordingIndexBuffer : public IndexBuffer
{
    int id = 0;
    std::vector<uint8_t, LabelledAllocator<uint8_t, kMemGfxDeviceId> > data;
};

struct GfxDeviceRecording::RecordingVertexBuffer : public VertexBuffer
{
    int id = 0;
    std::vector<uint8_t, LabelledAllocator<uint8_t, kMemGfxDeviceId> > data;
};

// Keeps a copy of the key it was made for, which GetVertexDeclaration compares to find it again.
class GfxDeviceRecording::RecordingDeclaration : public VertexDeclaration
{
public:
    explicit RecordingDeclaration(const VertexChannelsInfo& info) : m_Info(info) {}
    VertexChannelsInfo m_Info;
};

// ---------------------------------------------------------------------------
// How arguments read in the log

namespace
{
    void Append(RecordedCall& out, const char* text) { out.append(text); }

    void AppendFormatted(RecordedCall& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormatted(RecordedCall& out, const char* format, ...)
    {
        // Longer text is cut at 127 characters. The longest fixed format here, the seven numbers
        // of a DrawBuffersRange, needs at most 79. Text of open length, such as names and strings,
        // must go through append instead.
        char buffer[128];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        out.append(buffer);
    }

    // %g keeps six significant digits: 0.5 reads "0.5" and 1234567 reads "1.23457e+06", so values
    // that differ only beyond the sixth digit look the same in the log.
    void AppendFloat(RecordedCall& out, float value) { AppendFormatted(out, "%g", static_cast<double>(value)); }

    void AppendFloats(RecordedCall& out, const float* values, int count)
    {
        out.push_back('(');
        for (int i = 0; i < count; ++i)
        {
            if (i > 0)
                out.append(",");
            AppendFloat(out, values[i]);
        }
        out.push_back(')');
    }

    // Text the log takes as it is, such as a buffer's name.
    struct Raw
    {
        const char* text;
    };

    // Without this wrapper a buffer's name would take the const char* overload and be logged in
    // quotes. The struct only borrows the text, so the string behind it must live until the call
    // is recorded.
    void Arg(RecordedCall& out, const Raw& raw) { Append(out, raw.text); }
    void Arg(RecordedCall& out, bool value) { Append(out, value ? "true" : "false"); }
    void Arg(RecordedCall& out, float value) { AppendFloat(out, value); }
    void Arg(RecordedCall& out, const char* text)
    {
        if (text == nullptr)
            return Append(out, "null");
        out.push_back('"');
        out.append(text);
        out.push_back('"');
    }
    void Arg(RecordedCall& out, const std::string& text) { Arg(out, text.c_str()); }
    void Arg(RecordedCall& out, const TextureID& id) { AppendFormatted(out, "tex%" PRId64, id.m_ID); }
    void Arg(RecordedCall& out, const ComputeBufferID& id) { AppendFormatted(out, "cb%" PRId64, id.m_ID); }
    void Arg(RecordedCall& out, const Vector4f& v) { AppendFloats(out, &v.x, 4); }
    void Arg(RecordedCall& out, const ColorRGBAf& c) { AppendFloats(out, &c.r, 4); }
    void Arg(RecordedCall& out, const ColorRGBA32& c) { AppendFormatted(out, "(%d,%d,%d,%d)", c.r, c.g, c.b, c.a); }
    // The sixteen floats are logged in the order they lie in memory, one append each, so the size
    // limit of AppendFormatted does not apply to the whole matrix.
    void Arg(RecordedCall& out, const Matrix4x4f& m) { AppendFloats(out, m.m_Data, 16); }
    void Arg(RecordedCall& out, const RectT<int>& r) { AppendFormatted(out, "(%d,%d,%d,%d)", r.x, r.y, r.width, r.height); }
    void Arg(RecordedCall& out, const ChannelAssigns& c) { AppendFormatted(out, "ch(%x,%x)", c.GetSourceMap(), c.GetTargetMap()); }
    void Arg(RecordedCall& out, const ChannelAssigns* c)
    {
        if (c == nullptr)
            return Append(out, "null");
        Arg(out, *c);
    }
    void Arg(RecordedCall& out, const GfxFogParams& fog)
    {
        AppendFormatted(out, "fog(%d,", fog.mode);
        AppendFloats(out, fog.color, 4);
        AppendFormatted(out, ",%g,%g,%g)", static_cast<double>(fog.start), static_cast<double>(fog.end), static_cast<double>(fog.density));
    }
    void Arg(RecordedCall& out, const GfxVertexLight& light)
    {
        AppendFormatted(out, "light(%d,", light.type);
        AppendFloats(out, light.position, 4);
        out.append(",");
        AppendFloats(out, light.color, 4);
        out.append(")");
    }
    void Arg(RecordedCall& out, const DrawBuffersRange& r)
    {
        AppendFormatted(out, "{%u,%u,%u,%u,%u,%u,%u}", r.topology, r.firstIndexByte, r.indexCount, r.baseVertex, r.firstVertex,
                        r.vertexCount, r.reserved);
    }
    void Arg(RecordedCall& out, const GfxDevice::SparseTextureInfo& info) { AppendFormatted(out, "%dx%d", info.tileWidth, info.tileHeight); }

    // More specialized than the general template below, so handles come here instead of reading
    // "{}".
    template<class Tag, class T>
    void Arg(RecordedCall& out, const ObjectHandle<Tag, T>& handle) { Append(out, handle.IsValid() ? "handle" : "null"); }

    // Everything else: numbers as numbers, pointers as present or null, records by kind only.
    template<class T>
    void Arg(RecordedCall& out, const T& value)
    {
        // Enums and integers are widened first so that one format fits each signedness; a uint8_t
        // of 65 reads "65", not "A". Pointers lose their address, which keeps the log the same
        // from run to run. They do not fall into the bool overload, because this template matches
        // them without a conversion.
        if constexpr (std::is_enum<T>::value)
            AppendFormatted(out, "%lld", static_cast<long long>(value));
        else if constexpr (std::is_integral<T>::value && std::is_signed<T>::value)
            AppendFormatted(out, "%lld", static_cast<long long>(value));
        else if constexpr (std::is_integral<T>::value)
            AppendFormatted(out, "%llu", static_cast<unsigned long long>(value));
        else if constexpr (std::is_pointer<T>::value)
            Append(out, value == nullptr ? "null" : "ptr");
        else
            Append(out, "{}");
    }

    // Needs the Arg overloads declared above it: for built-in types the compiler looks only at
    // what it has seen by this point, so an overload added further down would be passed over. The
    // fold runs left to right, which keeps the arguments in call order.
    template<class First, class... Rest>
    void Args(RecordedCall& out, const First& first, const Rest&... rest)
    {
        Arg(out, first);
        ((out.append(", "), Arg(out, rest)), ...);
    }
    inline void Args(RecordedCall&) {}
}

// For calls without a result to add: the index of the entry is dropped.
template<class... Args>
void GfxDeviceCallLog::Record(const char* name, const Args&... args) const
{
    BeginRecord(name, args...);
}

// The pack must not be named Args here, or it would hide the function Args that the body calls.
// The returned index belongs to EndRecord or AppendRaw; with logging off it is the largest size_t,
// which both of them ignore.
template<class... ArgTypes>
size_t GfxDeviceCallLog::BeginRecord(const char* name, const ArgTypes&... args) const
{
    if (!m_Logging)
        return static_cast<size_t>(-1);
    RecordedCall text(name);
    text.push_back('(');
    Args(text, args...);
    text.push_back(')');
    return PushEntry(std::move(text));
}

template<class Result>
void GfxDeviceCallLog::EndRecord(size_t entry, const Result& result) const
{
    // Nothing was begun with logging off: no text to format, no lock to take.
    if (entry == static_cast<size_t>(-1))
        return;
    RecordedCall text(" = ");
    Arg(text, result);
    // The text is finished before the lock is taken, so other threads wait only for the append.
    // The index is compared with the size again because the log may have become shorter since the
    // call began.
    std::lock_guard<std::mutex> lock(m_LogMutex);
    if (entry >= m_Log.size())
        return;
    m_Log[entry].append(text);
}

// Does not look at m_Logging; callers test it first. An index is returned rather than a reference
// because a later push_back may move the entries.
size_t GfxDeviceCallLog::PushEntry(RecordedCall&& text) const
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    m_Log.push_back(std::move(text));
    return m_Log.size() - 1;
}

void GfxDeviceCallLog::AppendRaw(size_t entry, const char* text) const
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    // The index BeginRecord gives with logging off is larger than any log, so this test drops it
    // as well.
    if (entry < m_Log.size())
        m_Log[entry].append(text);
}

namespace
{
    // The dynamic buffer logs into its device's log.
    class RecordingDynamicVBO : public DynamicVBO
    {
    public:
        // Keeps only a reference, so the device must outlive this object; the device's destructor
        // calls DeleteDynamicVBO for that reason.
        explicit RecordingDynamicVBO(const GfxDeviceRecording& device) : m_Device(device) {}
        ~RecordingDynamicVBO() override
        {
            if (m_Memory != nullptr)
                ORLIM_FREE(kMemGfxDevice, m_Memory);
        }

        // Serves vertices and indices from one block that only grows and is reused by later
        // chunks. With a stride of 16, 4 vertices and 6 indices it needs 64 + 12 = 76 bytes, and
        // the indices start at byte 64. Pointers from an earlier chunk end when the block is
        // replaced, and their contents are not carried over.
        bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType type, void** outVertices,
                      void** outIndices) override
        {
            const size_t entry = m_Device.BeginRecord("DynamicVBO::GetChunk", stride, maxVertices, maxIndices, type);
            // Widened before multiplying, since a product of two 32-bit values could wrap. An
            // index takes 2 bytes.
            const size_t bytes = static_cast<size_t>(stride) * maxVertices + static_cast<size_t>(maxIndices) * 2;
            if (bytes > m_Capacity)
            {
                // The new block is obtained before the old one is freed, so a failed request
                // leaves the old block and its capacity in place.
                void* grown = ORLIM_MALLOC_NULL(kMemGfxDevice, bytes);
                if (grown == nullptr)
                {
                    m_Device.EndRecord(entry, false);
                    return false;
                }
                if (m_Memory != nullptr)
                    ORLIM_FREE(kMemGfxDevice, m_Memory);
                m_Memory = grown;
                m_Capacity = bytes;
            }
            if (outVertices != nullptr)
                *outVertices = m_Memory;
            if (outIndices != nullptr)
                *outIndices = maxIndices > 0 ? static_cast<uint8_t*>(m_Memory) + static_cast<size_t>(stride) * maxVertices : nullptr;
            m_Device.EndRecord(entry, true);
            return true;
        }
        void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override
        {
            m_Device.Record("DynamicVBO::ReleaseChunk", actualVertices, actualIndices);
        }
        // The declaration shows only as "ptr" or "null"; the chunk's contents are not logged.
        void DrawChunk(const ChannelAssigns& channels, VertexDeclaration* declaration) override
        {
            m_Device.Record("DynamicVBO::DrawChunk", channels, declaration);
        }

    private:
        const GfxDeviceRecording& m_Device;
        void* m_Memory = nullptr;
        size_t m_Capacity = 0;
    };

    void AppendBufferName(RecordedCall& out, const char* prefix, int id)
    {
        AppendFormatted(out, "%s%d", prefix, id);
    }
}

// ---------------------------------------------------------------------------
// Construction

GfxDeviceRecording::GfxDeviceRecording()
    : m_FailCreateBuffers(false)
    , m_FailBufferLocks(false)
    , m_MaxBufferBytes(0)
    , m_NextIndexBufferID(1)
    , m_NextVertexBufferID(1)
{
}

GfxDeviceRecording::~GfxDeviceRecording()
{
    // Shared buffers are deleted here, through this device, before the bases go.
    CleanupSharedBuffers();
    // Done while the device is still whole, because the dynamic buffer refers to it.
    DeleteDynamicVBO();
    // The device owns its declarations and frees them nowhere else, so a pointer from
    // GetVertexDeclaration holds for as long as the device does.
    for (RecordingDeclaration*& declaration : m_Declarations)
        ORLIM_DELETE(declaration, kMemGfxDevice);
}

// Returns a copy made under the lock; calls logged later do not show up in it.
std::vector<std::string> GfxDeviceCallLog::GetCalls() const
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    std::vector<std::string> calls;
    calls.reserve(m_Log.size());
    for (const RecordedCall& call : m_Log)
        calls.emplace_back(call.c_str());
    return calls;
}

// Keeps the log's order, whatever the order of the prefixes. The prefix "DynamicVBO::" keeps the
// chunk calls but not "CreateDynamicVBO()". An empty list of prefixes keeps nothing.
std::vector<std::string> GfxDeviceCallLog::GetCallsStartingWith(const std::vector<std::string>& prefixes) const
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    std::vector<std::string> kept;
    for (const RecordedCall& call : m_Log)
        for (const std::string& prefix : prefixes)
            if (call.compare(0, prefix.size(), prefix.c_str()) == 0)
            {
                kept.emplace_back(call.c_str());
                // A call that fits two prefixes is still kept once.
                break;
            }
    return kept;
}

// Gives null for a null buffer, one of another class or one without bytes. The pointer looks
// straight into the buffer: a later update may move the bytes, and deleting the buffer frees them.
const uint8_t* GfxDeviceRecording::GetBufferData(const IndexBuffer* buffer) const
{
    const RecordingIndexBuffer* own = dynamic_cast<const RecordingIndexBuffer*>(buffer);
    return own != nullptr && !own->data.empty() ? own->data.data() : nullptr;
}

const uint8_t* GfxDeviceRecording::GetBufferData(const VertexBuffer* buffer) const
{
    const RecordingVertexBuffer* own = dynamic_cast<const RecordingVertexBuffer*>(buffer);
    return own != nullptr && !own->data.empty() ? own->data.data() : nullptr;
}

// Finds a buffer by the number in its log name, so 2 means "ib2". Numbers are not used twice, so
// that of a deleted buffer gives null. The cast relies on the list holding only buffers made by
// CreateIndexBuffer.
const uint8_t* GfxDeviceRecording::GetIndexBufferData(int id) const
{
    for (IndexBuffer& buffer : *m_IndexBufferList)
        if (static_cast<const RecordingIndexBuffer&>(buffer).id == id)
            return GetBufferData(&buffer);
    return nullptr;
}

const uint8_t* GfxDeviceRecording::GetVertexBufferData(int id) const
{
    for (VertexBuffer& buffer : *m_VertexBufferList)
        if (static_cast<const RecordingVertexBuffer&>(buffer).id == id)
            return GetBufferData(&buffer);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Buffers: plain memory, named in creation order

namespace
{
    template<class Buffer>
    void ArgBuffer(RecordedCall& out, const char* prefix, const Buffer* buffer)
    {
        if (buffer == nullptr)
            return Append(out, "null");
        AppendBufferName(out, prefix, buffer->id);
    }
}

// A forced failure is logged as " = null" and uses up no number, so the next buffer that succeeds
// continues the sequence without a gap.
IndexBuffer* GfxDeviceRecording::CreateIndexBuffer()
{
    const size_t entry = BeginRecord("CreateIndexBuffer");
    if (m_FailCreateBuffers)
    {
        AppendRaw(entry, " = null");
        return nullptr;
    }
    RecordingIndexBuffer* buffer = ORLIM_NEW(RecordingIndexBuffer, kMemGfxDevice)();
    buffer->id = m_NextIndexBufferID++;
    OnCreateIndexBuffer(buffer);
    // Written with AppendRaw because EndRecord would log the pointer as "ptr" and lose the name.
    RecordedCall name(" = ");
    ArgBuffer(name, "ib", buffer);
    AppendRaw(entry, name.c_str());
    return buffer;
}

VertexBuffer* GfxDeviceRecording::CreateVertexBuffer()
{
    const size_t entry = BeginRecord("CreateVertexBuffer");
    if (m_FailCreateBuffers)
    {
        AppendRaw(entry, " = null");
        return nullptr;
    }
    RecordingVertexBuffer* buffer = ORLIM_NEW(RecordingVertexBuffer, kMemGfxDevice)();
    // Counted apart from the index buffers, so "ib1" and "vb1" can exist side by side.
    buffer->id = m_NextVertexBufferID++;
    OnCreateVertexBuffer(buffer);
    RecordedCall name(" = ");
    ArgBuffer(name, "vb", buffer);
    AppendRaw(entry, name.c_str());
    return buffer;
}

namespace
{
    template<class Buffer>
    void UpdateBuffer(Buffer* buffer, GfxBufferLabel label, size_t size, const void* data, uint32_t maxBytes)
    {
        if (buffer == nullptr)
            return;
        // A refused update leaves the old contents, size and label, though the caller has already
        // logged it. A limit of 0 means no limit beyond 32 bits; with a limit of 1024, 1024 bytes
        // pass and 1025 do not. The first test also keeps the cast to m_Size from cutting the
        // value.
        if (size > 0xFFFFFFFFu || (maxBytes != 0 && size > maxBytes))
            return;
        // Null data leaves a buffer of the asked size filled with zeros. Size 0 empties the
        // buffer, after which LockBuffer answers null.
        buffer->data.assign(size, 0);
        if (data != nullptr && size > 0)
            std::memcpy(buffer->data.data(), data, size);
        buffer->m_Size = static_cast<uint32_t>(size);
        buffer->m_Label = label;
    }

    // Hands out a pointer into the buffer itself, so writes land at once. The offset is tested
    // before it is subtracted, which keeps the unsigned difference from wrapping: in 64 bytes,
    // offset 48 with size 16 passes and size 17 gives null.
    template<class Buffer>
    void* LockBuffer(Buffer* buffer, size_t offset, size_t size, bool fail)
    {
        if (buffer == nullptr || fail || buffer->data.empty())
            return nullptr;
        // Size 0 locks everything from the offset on.
        if (offset > buffer->data.size() || size > buffer->data.size() - offset)
            return nullptr;
        return buffer->data.data() + offset;
    }
}

void GfxDeviceRecording::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size,
                                           const void* data, unsigned flags)
{
    // The cast is not checked, so the buffer must come from this device. Null stays null: it is
    // logged as such and UpdateBuffer ignores it.
    RecordingIndexBuffer* own = static_cast<RecordingIndexBuffer*>(buffer);
    RecordedCall name;
    ArgBuffer(name, "ib", own);
    // Logged before the update, so refused ones are in the log too. The mode and the flags have no
    // effect beyond this entry, and the data shows only as present or null.
    Record("UpdateIndexBuffer", Raw{name.c_str()}, mode, label, size, data, flags);
    UpdateBuffer(own, label, size, data, m_MaxBufferBytes);
}

void GfxDeviceRecording::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size,
                                            const void* data, unsigned flags)
{
    RecordingVertexBuffer* own = static_cast<RecordingVertexBuffer*>(buffer);
    RecordedCall name;
    ArgBuffer(name, "vb", own);
    Record("UpdateVertexBuffer", Raw{name.c_str()}, mode, label, size, data, flags);
    UpdateBuffer(own, label, size, data, m_MaxBufferBytes);
}

void* GfxDeviceRecording::BeginWriteIndices(IndexBuffer* buffer, size_t offset, size_t size)
{
    RecordingIndexBuffer* own = static_cast<RecordingIndexBuffer*>(buffer);
    RecordedCall name;
    ArgBuffer(name, "ib", own);
    const size_t entry = BeginRecord("BeginWriteIndices", Raw{name.c_str()}, offset, size);
    // A forced lock failure and a range outside the buffer look alike in the log: both end in " =
    // null".
    void* pointer = LockBuffer(own, offset, size, m_FailBufferLocks);
    EndRecord(entry, pointer);
    return pointer;
}

void* GfxDeviceRecording::BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size)
{
    RecordingVertexBuffer* own = static_cast<RecordingVertexBuffer*>(buffer);
    RecordedCall name;
    ArgBuffer(name, "vb", own);
    const size_t entry = BeginRecord("BeginWriteVertices", Raw{name.c_str()}, offset, size);
    void* pointer = LockBuffer(own, offset, size, m_FailBufferLocks);
    EndRecord(entry, pointer);
    return pointer;
}

// The bytes are already in place, as the caller wrote through the pointer into the buffer; the
// count is only logged and not compared with the locked size.
void GfxDeviceRecording::EndWriteIndices(IndexBuffer* buffer, size_t bytesWritten)
{
    RecordedCall name;
    ArgBuffer(name, "ib", static_cast<RecordingIndexBuffer*>(buffer));
    Record("EndWriteIndices", Raw{name.c_str()}, bytesWritten);
}

void GfxDeviceRecording::EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten)
{
    RecordedCall name;
    ArgBuffer(name, "vb", static_cast<RecordingVertexBuffer*>(buffer));
    Record("EndWriteVertices", Raw{name.c_str()}, bytesWritten);
}

void GfxDeviceRecording::DeleteIndexBuffer(IndexBuffer* buffer)
{
    RecordingIndexBuffer* own = static_cast<RecordingIndexBuffer*>(buffer);
    RecordedCall name;
    ArgBuffer(name, "ib", own);
    // The name is read and logged while the buffer still exists. Deleting null leaves an entry but
    // does nothing more.
    Record("DeleteIndexBuffer", Raw{name.c_str()});
    if (own == nullptr)
        return;
    // Counterpart of OnCreateIndexBuffer in CreateIndexBuffer; it has to run while the object is
    // still alive.
    OnDeleteIndexBuffer(own);
    ORLIM_DELETE(own, kMemGfxDevice);
}

void GfxDeviceRecording::DeleteVertexBuffer(VertexBuffer* buffer)
{
    RecordingVertexBuffer* own = static_cast<RecordingVertexBuffer*>(buffer);
    RecordedCall name;
    ArgBuffer(name, "vb", own);
    Record("DeleteVertexBuffer", Raw{name.c_str()});
    if (own == nullptr)
        return;
    OnDeleteVertexBuffer(own);
    ORLIM_DELETE(own, kMemGfxDevice);
}

VertexDeclaration* GfxDeviceRecording::GetVertexDeclaration(const VertexChannelsInfo& declKey)
{
    // One bit per channel in use: channels 0, 1 and 3 give 1 + 2 + 8 = 11, logged in decimal. Keys
    // that differ only in how those channels are laid out therefore log the same number.
    uint32_t mask = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (declKey.channels[channel].IsValid())
            mask |= 1u << channel;
    Record("GetVertexDeclaration", mask);
    // Compares the whole key, not the mask, so equal keys get the same pointer and different
    // layouts get their own.
    for (RecordingDeclaration* declaration : m_Declarations)
        if (declaration->m_Info == declKey)
            return declaration;
    RecordingDeclaration* declaration = ORLIM_NEW(RecordingDeclaration, kMemGfxDevice)(declKey);
    m_Declarations.push_back(declaration);
    return declaration;
}

void GfxDeviceRecording::DrawBuffers(IndexBuffer* indexBuf, const VertexStreamSource* vertexStreams, int vertexStreamCount,
                                     const DrawBuffersRange* drawRanges, int drawRangeCount, VertexDeclaration* vertexDecl,
                                     const ChannelAssigns& channels)
{
    // Needed here because the text is built by hand and PushEntry would store it even with logging
    // off.
    if (!m_Logging)
        return;
    RecordedCall text("DrawBuffers(");
    ArgBuffer(text, "ib", static_cast<RecordingIndexBuffer*>(indexBuf));
    text.append(", [");
    // Each stream reads as name and stride, each range as its seven fields in braces, for example
    // "DrawBuffers(ib1, [vb1/32], [{0,0,6,0,0,4,0}], ptr, ch(1,1))". A null array reads as an
    // empty list whatever its count.
    for (int i = 0; i < vertexStreamCount && vertexStreams != nullptr; ++i)
    {
        if (i > 0)
            text.append(",");
        ArgBuffer(text, "vb", static_cast<RecordingVertexBuffer*>(vertexStreams[i].buffer));
        AppendFormatted(text, "/%u", vertexStreams[i].stride);
    }
    text.append("], [");
    for (int i = 0; i < drawRangeCount && drawRanges != nullptr; ++i)
    {
        if (i > 0)
            text.append(",");
        Arg(text, drawRanges[i]);
    }
    text.append("], ");
    Arg(text, static_cast<void*>(vertexDecl));
    text.append(", ");
    Arg(text, channels);
    text.append(")");
    PushEntry(std::move(text));
}

DynamicVBO* GfxDeviceRecording::CreateDynamicVBO()
{
    Record("CreateDynamicVBO");
    return ORLIM_NEW(RecordingDynamicVBO, kMemGfxDevice)(*this);
}

// ---------------------------------------------------------------------------
// Every other operation: logged, then answered as the null device answers

namespace
{
    // Logs the call with its arguments, makes it and logs what it answered. Out of line, so
    // that an operation with logging off is a plain jump to the device.
    template<class Result, class Call, class Arguments>
    __attribute__((noinline)) Result Logged(const GfxDeviceCallLog& log, const char* name, const Call& call, const Arguments& arguments)
    {
        // The entry is made before the call, so anything the call itself logs comes after it, and
        // the result still goes to the right entry by its index. The tuple holds references to the
        // operation's parameters, which live until Logged returns.
        const size_t entry = std::apply([&](const auto&... values) { return log.BeginRecord(name, values...); }, arguments);
        if constexpr (std::is_void_v<Result>)
            call();
        else
        {
            Result result = call();
            log.EndRecord(entry, result);
            return result;
        }
    }
}

// Expands to one method for each operation in the list included below. Arguments carries its own
// parentheses, so it serves both as the argument list of the base call and as that of the tuple.
// The base is named explicitly: a plain call to Name would come back to this method.
#define GFX_DEVICE_OPERATION(Result, Name, Parameters, Arguments, Crossing)                                                     \
    Result GfxDeviceCallLog::Name Parameters                                                                          \
    {                                                                                                                 \
        /* With logging off nothing is gathered for the text. */                                                      \
        if (!m_Logging)                                                                                               \
            return GfxDeviceNull::Name Arguments;                                                                     \
        return Logged<Result>(*this, #Name, [&]() -> Result { return GfxDeviceNull::Name Arguments; },                \
                              std::forward_as_tuple Arguments);                                                       \
    }
// The list's other spellings of an operation get the same definition.
#define GFX_DEVICE_REQUIRED GFX_DEVICE_OPERATION
#define GFX_DEVICE_THREADABLE GFX_DEVICE_OPERATION
#include "Runtime/GfxDevice/GfxDeviceOperations.h"

// This method and those below are written out by hand; an entry for one of them in the operation
// list would define it twice.
void GfxDeviceCallLog::OnDeviceCreated(bool callingFromRenderThread)
{
    Record("OnDeviceCreated", callingFromRenderThread);
    GfxDeviceNull::OnDeviceCreated(callingFromRenderThread);
}

bool GfxDeviceCallLog::IsCombineModeSupported(unsigned combiner)
{
    // The entry is begun before the base is asked and completed afterwards, the same order as in
    // Logged.
    const size_t entry = BeginRecord("IsCombineModeSupported", combiner);
    auto result = GfxDeviceNull::IsCombineModeSupported(combiner);
    EndRecord(entry, result);
    return result;
}

// The three pointers are logged as "ptr" or "null", so a changed color or environment does not
// show in the log.
void GfxDeviceCallLog::SetTextureCombinersThreadable(TextureCombinersHandle combiners, const TexEnvData* texEnvData, const Vector4f* texColors, const ColorRGBAf* fixedColors)
{
    Record("SetTextureCombinersThreadable", combiners, texEnvData, texColors, fixedColors);
    GfxDeviceNull::SetTextureCombinersThreadable(combiners, texEnvData, texColors, fixedColors);
}

// The arrays are passed on untouched and logged only as present or null; which programs were set
// cannot be read from the entry.
void GfxDeviceCallLog::SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params, const uint8_t* const* paramsBuffer)
{
    Record("SetShadersThreadable", programs, params, paramsBuffer);
    GfxDeviceNull::SetShadersThreadable(programs, params, paramsBuffer);
}
