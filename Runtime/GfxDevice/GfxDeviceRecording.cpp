/*
 * Keeps a text log of the calls made on a graphics device, so that a caller can read back what was
 * asked of it and in which order. An operation formats its name and arguments through the Arg
 * overloads into one entry of m_Log, hands the call to GfxDeviceNull and, where there is a result,
 * appends it to the same entry as " = value". Buffers, vertex declarations, DrawBuffers and the
 * dynamic buffer are handled here instead; buffers are byte vectors with running ids, shown in the
 * log as ib1 or vb1. BeginRecord returns the index of its entry and EndRecord needs that index, so
 * the two work as a pair around a call. Clearing m_Logging stops the log without changing what the
 * operations return or store.
 */
#include "Runtime/GfxDevice/GfxDeviceRecording.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Misc/AllocatorLabels.h"

typedef GfxDeviceRecording::RecordedCall RecordedCall;

// The index buffer type this device hands out. The buffer operations below reach it from
// IndexBuffer* with a static_cast, so they must be given null or a buffer made by
// CreateIndexBuffer; only GetBufferData checks the real type with a dynamic_cast.
struct GfxDeviceRecording::RecordingIndexBuffer : public IndexBuffer
{
    // Stays 0 until CreateIndexBuffer numbers the buffer. The counters start at 1, so no buffer
    // handed to a caller has id 0.
    int id = 0;
    // Empty until the first accepted update. After that its size equals m_Size, because
    // UpdateBuffer sets both together.
    std::vector<uint8_t, LabelledAllocator<uint8_t, kMemGfxDeviceId> > data;
};

// Same shape as the index buffer type, but numbered by its own counter, so ib1 and vb1 can exist
// side by side. The shared helpers are templates and rely on both types having members named id
// and data.
struct GfxDeviceRecording::RecordingVertexBuffer : public VertexBuffer
{
    int id = 0;
    std::vector<uint8_t, LabelledAllocator<uint8_t, kMemGfxDeviceId> > data;
};

// A vertex declaration that does nothing but remember the channel layout it was made for.
// GetVertexDeclaration compares that layout to decide whether an existing object can be returned.
class GfxDeviceRecording::RecordingDeclaration : public VertexDeclaration
{
public:
    explicit RecordingDeclaration(const VertexChannelsInfo& info) : m_Info(info) {}
    // Held by value, so the caller's key may go away after the lookup that created this object.
    VertexChannelsInfo m_Info;
};

// ---------------------------------------------------------------------------
// How arguments read in the log

namespace
{
    // Returns void, which lets the overloads below write "return Append(...)" as an early exit
    // from a void function.
    void Append(RecordedCall& out, const char* text) { out.append(text); }

    // The attribute has the compiler check the arguments against the format: parameter 2 is the
    // format, parameter 3 the first value. It sits on a separate declaration because GCC does not
    // accept such an attribute on a function definition.
    void AppendFormatted(RecordedCall& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormatted(RecordedCall& out, const char* format, ...)
    {
        // vsnprintf cuts the result to 127 characters plus the terminator, so only short pieces
        // may go through here. The longest list of integers below is the seven of a
        // DrawBuffersRange: 7 x 10 digits, 6 commas and 2 braces make 78. Text of open length,
        // such as shader source, has to use append directly.
        char buffer[128];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        out.append(buffer);
    }

    // %g keeps six significant digits and drops trailing zeros: 1.0f reads as 1, 0.1f as 0.1 and
    // 1234567.0f as 1.23457e+06. Two floats that differ only beyond the sixth digit therefore give
    // the same log text.
    void AppendFloat(RecordedCall& out, float value) { AppendFormatted(out, "%g", static_cast<double>(value)); }

    // Reads count floats that lie one after the other in memory and writes them as (1,0,0,1). The
    // commas here have no space after them, while Args puts ", " between whole arguments, so the
    // two levels can be told apart in an entry.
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
        // Not a copy: the string must live until the Record call that uses it returns. The wrapper
        // exists to pick its own Arg overload, since a bare const char* would be put in quotes.
        const char* text;
    };

    void Arg(RecordedCall& out, const Raw& raw) { Append(out, raw.text); }
    void Arg(RecordedCall& out, bool value) { Append(out, value ? "true" : "false"); }
    void Arg(RecordedCall& out, float value) { AppendFloat(out, value); }
    // Quotes keep an empty string visible as "" and set the word null apart from a null pointer.
    // Quotes or line breaks inside the text are not escaped, and the text is appended whole,
    // whatever its length.
    void Arg(RecordedCall& out, const char* text)
    {
        if (text == nullptr)
            return Append(out, "null");
        out.push_back('"');
        out.append(text);
        out.push_back('"');
    }
    // Goes through c_str(), so a string with an embedded zero byte is logged only up to that byte.
    void Arg(RecordedCall& out, const std::string& text) { Arg(out, text.c_str()); }
    // Texture ids read as tex5 and compute buffer ids as cb5, so the same number in both kinds
    // stays distinct. PRId64 ties the format to a 64-bit m_ID; changing the width of that member
    // means changing the format too.
    void Arg(RecordedCall& out, const TextureID& id) { AppendFormatted(out, "tex%" PRId64, id.m_ID); }
    void Arg(RecordedCall& out, const ComputeBufferID& id) { AppendFormatted(out, "cb%" PRId64, id.m_ID); }
    // Passes the address of the first component and reads four floats from there, which needs x
    // and its three neighbours to be laid out in a row without gaps. The colour overload below
    // depends on the same layout.
    void Arg(RecordedCall& out, const Vector4f& v) { AppendFloats(out, &v.x, 4); }
    void Arg(RecordedCall& out, const ColorRGBAf& c) { AppendFloats(out, &c.r, 4); }
    void Arg(RecordedCall& out, const ColorRGBA32& c) { AppendFormatted(out, "(%d,%d,%d,%d)", c.r, c.g, c.b, c.a); }
    // Writes the sixteen values in the order in which m_Data stores them; nothing is transposed
    // for reading.
    void Arg(RecordedCall& out, const Matrix4x4f& m) { AppendFloats(out, m.m_Data, 16); }
    void Arg(RecordedCall& out, const RectT<int>& r) { AppendFormatted(out, "(%d,%d,%d,%d)", r.x, r.y, r.width, r.height); }
    // Both maps are written in hexadecimal without a prefix, so a map with bits 0, 1 and 3 set (11
    // in decimal) reads as b. Plain unsigned masks elsewhere in the log are decimal.
    void Arg(RecordedCall& out, const ChannelAssigns& c) { AppendFormatted(out, "ch(%x,%x)", c.GetSourceMap(), c.GetTargetMap()); }
    // Unlike other pointers, which read as ptr, a pointer to const ChannelAssigns shows the
    // contents it points to. A pointer to non-const ChannelAssigns would match the catch-all
    // template better and read as ptr.
    void Arg(RecordedCall& out, const ChannelAssigns* c)
    {
        if (c == nullptr)
            return Append(out, "null");
        Arg(out, *c);
    }
    // Gives for instance fog(1,(0.5,0.5,0.5,1),0,300,0.01): mode, colour, start, end, density. It
    // is assembled in three steps because AppendFloats adds its own parentheses around the colour.
    void Arg(RecordedCall& out, const GfxFogParams& fog)
    {
        AppendFormatted(out, "fog(%d,", fog.mode);
        AppendFloats(out, fog.color, 4);
        AppendFormatted(out, ",%g,%g,%g)", static_cast<double>(fog.start), static_cast<double>(fog.end), static_cast<double>(fog.density));
    }
    // Reads as light(type,(position),(colour)), with four floats in both groups. Only these three
    // members of the light reach the log.
    void Arg(RecordedCall& out, const GfxVertexLight& light)
    {
        AppendFormatted(out, "light(%d,", light.type);
        AppendFloats(out, light.position, 4);
        out.append(",");
        AppendFloats(out, light.color, 4);
        out.append(")");
    }
    // The order inside the braces is topology, first index byte, index count, base vertex, first
    // vertex, vertex count, reserved. A draw of 36 indices over 24 vertices from the start, with
    // topology 0, reads as {0,0,36,0,0,24,0}.
    void Arg(RecordedCall& out, const DrawBuffersRange& r)
    {
        AppendFormatted(out, "{%u,%u,%u,%u,%u,%u,%u}", r.topology, r.firstIndexByte, r.indexCount, r.baseVertex, r.firstVertex,
                        r.vertexCount, r.reserved);
    }
    void Arg(RecordedCall& out, const GfxDevice::SparseTextureInfo& info) { AppendFormatted(out, "%dx%d", info.tileWidth, info.tileHeight); }

    // Tells only whether the handle is valid. The value behind it is left out, so two different
    // live handles read the same. For an ObjectHandle this template is more specialised than the
    // catch-all below, and so it wins.
    template<class Tag, class T>
    void Arg(RecordedCall& out, const ObjectHandle<Tag, T>& handle) { Append(out, handle.IsValid() ? "handle" : "null"); }

    // Everything else: numbers as numbers, pointers as present or null, records by kind only.
    template<class T>
    void Arg(RecordedCall& out, const T& value)
    {
        // The branches must be if constexpr: for a record type the casts to long long would not
        // compile, and a discarded branch is not instantiated. Pointers show no address, which
        // would vary from run to run. As this template matches a type exactly, it also stops an
        // int or a pointer from sliding into the bool or float overload by conversion. The other
        // side of that is that a type without an overload of its own, a double included, ends in
        // one of these branches without any compile error.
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

    // The fold over the comma operator runs strictly left to right and puts the separator in front
    // of each later argument, so none trails: 3 and 64 become "3, 64". An Arg overload for a type
    // declared outside this namespace must stand above this template. Placed below, it would not
    // be found here, and the catch-all would print {} in its place.
    template<class First, class... Rest>
    void Args(RecordedCall& out, const First& first, const Rest&... rest)
    {
        Arg(out, first);
        ((out.append(", "), Arg(out, rest)), ...);
    }
    // Ends up being called for operations without arguments, which gives entries such as
    // BeginFrame().
    inline void Args(RecordedCall&) {}
}

// For calls whose result is not logged; the entry index is dropped. The definition sits in this
// source file because it needs the Arg overloads, which are local to it, so code that cannot see
// this definition has no way to instantiate it for new argument types.
template<class... Args>
void GfxDeviceRecording::Record(const char* name, const Args&... args) const
{
    BeginRecord(name, args...);
}

// Opens an entry before the operation runs. Anything logged while the operation is in progress
// therefore lands below the call that caused it, and the arguments are shown as they were on
// entry.
template<class... ArgTypes>
size_t GfxDeviceRecording::BeginRecord(const char* name, const ArgTypes&... args) const
{
    // The largest size_t serves as "no entry". It is never below the log's size, so EndRecord and
    // AppendRaw drop it without a check of m_Logging, and no text is formatted while the log is
    // off.
    if (!m_Logging)
        return static_cast<size_t>(-1);
    RecordedCall text(name);
    text.push_back('(');
    Args(text, args...);
    text.push_back(')');
    return PushEntry(std::move(text));
}

// Completes the entry opened by BeginRecord, turning for example GetWireframe() into
// GetWireframe() = false. The entry is found by index and not by pointer, because entries pushed
// in between can make the vector move its contents.
template<class Result>
void GfxDeviceRecording::EndRecord(size_t entry, const Result& result) const
{
    // Covers the "no entry" value from BeginRecord as well as an index that no longer lies inside
    // the log.
    if (entry >= m_Log.size())
        return;
    RecordedCall text(" = ");
    Arg(text, result);
    m_Log[entry].append(text);
}

// The one place where the log grows. It is const, as are the other logging helpers, so that const
// getters can log too. Nothing here takes a lock, so calls on one device must not overlap in time
// while logging is on.
size_t GfxDeviceRecording::PushEntry(RecordedCall&& text) const
{
    m_Log.push_back(std::move(text));
    return m_Log.size() - 1;
}

// Like EndRecord, but for text that is already formatted. The buffer creators use it because
// EndRecord would print their result as ptr and lose the buffer's name.
void GfxDeviceRecording::AppendRaw(size_t entry, const char* text) const
{
    if (entry < m_Log.size())
        m_Log[entry].append(text);
}

namespace
{
    // The dynamic buffer logs into its device's log.
    class RecordingDynamicVBO : public DynamicVBO
    {
    public:
        // Keeps a reference, so the device has to outlive this object.
        explicit RecordingDynamicVBO(const GfxDeviceRecording& device) : m_Device(device) {}
        ~RecordingDynamicVBO() override
        {
            // One block holds vertices and indices together, so this single free covers both.
            if (m_Memory != nullptr)
                ORLIM_FREE(kMemGfxDevice, m_Memory);
        }

        // Hands out one memory block with the vertices first and the indices right behind them.
        // With a stride of 32, 100 vertices and 150 indices it needs 3200 + 300 = 3500 bytes, and
        // the indices start at byte 3200. The block is reused: the next call gives out the same
        // memory again or, if it has to grow, frees it, so pointers from an earlier chunk must not
        // be used after another GetChunk.
        bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType type, void** outVertices,
                      void** outIndices) override
        {
            const size_t entry = m_Device.BeginRecord("DynamicVBO::GetChunk", stride, maxVertices, maxIndices, type);
            // Widened to size_t before multiplying, so that where size_t has 64 bits the product
            // of two 32-bit values cannot wrap. An index takes 2 bytes.
            const size_t bytes = static_cast<size_t>(stride) * maxVertices + static_cast<size_t>(maxIndices) * 2;
            // The block only ever grows. A request that fits costs no allocation, and a request
            // for zero bytes on a fresh object succeeds with a null vertex pointer, as there is no
            // block yet.
            if (bytes > m_Capacity)
            {
                // The new block is obtained before the old one is freed, so a failed allocation
                // leaves m_Memory and m_Capacity as they were. Old contents are not carried over;
                // a chunk starts with whatever bytes the memory holds.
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
            // A caller that asks for no indices gets null, not a pointer to the end of the
            // vertices. Either output may be null if the caller does not want it.
            if (outIndices != nullptr)
                *outIndices = maxIndices > 0 ? static_cast<uint8_t*>(m_Memory) + static_cast<size_t>(stride) * maxVertices : nullptr;
            m_Device.EndRecord(entry, true);
            return true;
        }
        // Logs the counts really used and nothing more: the block stays allocated for the next
        // GetChunk and is not checked against the sizes asked for there.
        void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override
        {
            m_Device.Record("DynamicVBO::ReleaseChunk", actualVertices, actualIndices);
        }
        // The chunk's contents are neither read nor logged. The channels appear by value, the
        // declaration just as ptr or null.
        void DrawChunk(const ChannelAssigns& channels, VertexDeclaration* declaration) override
        {
            m_Device.Record("DynamicVBO::DrawChunk", channels, declaration);
        }

    private:
        const GfxDeviceRecording& m_Device;
        void* m_Memory = nullptr;
        // Size of m_Memory in bytes; 0 exactly while there is no block, since a block is only
        // allocated for a need above the current capacity.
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
    : m_Logging(true)
    , m_FailCreateBuffers(false)
    , m_FailBufferLocks(false)
    , m_MaxBufferBytes(0)
    , m_NextIndexBufferID(1)
    , m_NextVertexBufferID(1)
{
}

// The work is done in this destructor and not left to the base classes because virtual calls made
// from a base destructor no longer reach this class, and only this class knows how to delete the
// buffer types it creates.
GfxDeviceRecording::~GfxDeviceRecording()
{
    // Shared buffers are deleted here, through this device, before the bases go.
    CleanupSharedBuffers();
    // A RecordingDynamicVBO refers back to this device, so it has to be gone while the device is
    // still whole.
    DeleteDynamicVBO();
    // The device owns the declarations it handed out; pointers from GetVertexDeclaration are dead
    // from here on.
    for (RecordingDeclaration*& declaration : m_Declarations)
        ORLIM_DELETE(declaration, kMemGfxDevice);
}

// Returns copies in call order. Later calls on the device do not change a list already taken, and
// a result appended later by EndRecord is missing from it.
std::vector<std::string> GfxDeviceRecording::GetCalls() const
{
    std::vector<std::string> calls;
    calls.reserve(m_Log.size());
    for (const RecordedCall& call : m_Log)
        calls.emplace_back(call.c_str());
    return calls;
}

// Keeps the order of the log and looks only at the start of an entry. The prefix SetTexture also
// picks up SetTextureParams and SetTextureName; SetTexture( with the parenthesis picks just the
// one operation. An empty prefix matches every entry, an empty list of prefixes none.
std::vector<std::string> GfxDeviceRecording::GetCallsStartingWith(const std::vector<std::string>& prefixes) const
{
    std::vector<std::string> kept;
    for (const RecordedCall& call : m_Log)
        for (const std::string& prefix : prefixes)
            if (call.compare(0, prefix.size(), prefix.c_str()) == 0)
            {
                kept.emplace_back(call.c_str());
                // An entry that matches several prefixes is still listed once.
                break;
            }
    return kept;
}

// Gives null for a null pointer, for a buffer of some other type and for a buffer without
// contents; the dynamic_cast handles the first two. The pointer looks straight into the buffer and
// holds until the buffer is next updated or deleted.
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

// Finds a buffer by the number in its log name, so 3 stands for ib3. The static_cast relies on the
// base's list holding nothing but buffers made by CreateIndexBuffer. Null means either that no
// listed buffer has this id or that the buffer has no contents yet.
const uint8_t* GfxDeviceRecording::GetIndexBufferData(int id) const
{
    for (IndexBuffer& buffer : *m_IndexBufferList)
        if (static_cast<const RecordingIndexBuffer&>(buffer).id == id)
            return GetBufferData(&buffer);
    return nullptr;
}

// Searches the vertex buffers alone. The two kinds are counted separately, so the same id passed
// to GetIndexBufferData names an unrelated buffer.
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
    // Writes the name a buffer goes by in the log, such as ib3, or null. It takes the concrete
    // buffer type, because id is not reached through the base class here; callers cast first.
    template<class Buffer>
    void ArgBuffer(RecordedCall& out, const char* prefix, const Buffer* buffer)
    {
        if (buffer == nullptr)
            return Append(out, "null");
        AppendBufferName(out, prefix, buffer->id);
    }
}

// Yields an entry such as CreateIndexBuffer() = ib1. With m_FailCreateBuffers set it logs " =
// null" and returns null before touching the counter, so a failed attempt uses up no number and
// the next buffer continues the sequence.
IndexBuffer* GfxDeviceRecording::CreateIndexBuffer()
{
    const size_t entry = BeginRecord("CreateIndexBuffer");
    if (m_FailCreateBuffers)
    {
        AppendRaw(entry, " = null");
        return nullptr;
    }
    RecordingIndexBuffer* buffer = ORLIM_NEW(RecordingIndexBuffer, kMemGfxDevice)();
    // Numbers follow creation order and are not given out again after a deletion, so a name in the
    // log stands for one buffer over the device's whole life.
    buffer->id = m_NextIndexBufferID++;
    // Registers the buffer with the base class. The id is already set at this point, so the buffer
    // carries its final name from the moment it is registered.
    OnCreateIndexBuffer(buffer);
    RecordedCall name(" = ");
    ArgBuffer(name, "ib", buffer);
    AppendRaw(entry, name.c_str());
    return buffer;
}

// Works as CreateIndexBuffer does, with the vb prefix and the vertex counter; one
// m_FailCreateBuffers switch governs both.
VertexBuffer* GfxDeviceRecording::CreateVertexBuffer()
{
    const size_t entry = BeginRecord("CreateVertexBuffer");
    if (m_FailCreateBuffers)
    {
        AppendRaw(entry, " = null");
        return nullptr;
    }
    RecordingVertexBuffer* buffer = ORLIM_NEW(RecordingVertexBuffer, kMemGfxDevice)();
    buffer->id = m_NextVertexBufferID++;
    OnCreateVertexBuffer(buffer);
    RecordedCall name(" = ");
    ArgBuffer(name, "vb", buffer);
    AppendRaw(entry, name.c_str());
    return buffer;
}

namespace
{
    // Replaces the whole contents of a buffer. It reports nothing back: a refused update leaves
    // data, size and label as they were, and the log entry, written before this runs, looks the
    // same as for an accepted one.
    template<class Buffer>
    void UpdateBuffer(Buffer* buffer, GfxBufferLabel label, size_t size, const void* data, uint32_t maxBytes)
    {
        if (buffer == nullptr)
            return;
        // m_Size has 32 bits, so a larger size could not be stored in it. A maxBytes of 0 means no
        // further limit; with 1024, an update of 1024 bytes is taken and one of 1025 refused.
        if (size > 0xFFFFFFFFu || (maxBytes != 0 && size > maxBytes))
            return;
        // Fills with zeros first, so an update without source data still gives a buffer of the
        // requested size with known contents. A size of 0 empties the buffer, after which it can
        // no longer be locked.
        buffer->data.assign(size, 0);
        if (data != nullptr && size > 0)
            std::memcpy(buffer->data.data(), data, size);
        buffer->m_Size = static_cast<uint32_t>(size);
        buffer->m_Label = label;
    }

    // Returns a pointer for writing into the buffer, or null if the range does not fit. The offset
    // is tested before it is subtracted, as the unsigned subtraction would wrap otherwise. In a
    // buffer of 100 bytes, offset 60 with size 40 passes, size 41 does not, and offset 120 is
    // stopped by the first test. Offset 100 with size 0 passes and points just past the last byte.
    template<class Buffer>
    void* LockBuffer(Buffer* buffer, size_t offset, size_t size, bool fail)
    {
        // The fail flag makes each lock behave as if the device had refused it. A buffer that
        // never had an accepted update counts as empty and cannot be locked either.
        if (buffer == nullptr || fail || buffer->data.empty())
            return nullptr;
        // Size 0 locks everything from the offset on.
        if (offset > buffer->data.size() || size > buffer->data.size() - offset)
            return nullptr;
        // Writes go directly into the stored bytes, so the matching EndWrite call has nothing to
        // copy. No lock state is kept; the pointer stays good until the next update or deletion of
        // the buffer.
        return buffer->data.data() + offset;
    }
}

// Logs first, then updates, so a refused update is in the log too. Mode and flags have no effect
// beyond the entry, and the source data shows as ptr or null, with the contents to be read through
// GetBufferData.
void GfxDeviceRecording::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size,
                                           const void* data, unsigned flags)
{
    RecordingIndexBuffer* own = static_cast<RecordingIndexBuffer*>(buffer);
    RecordedCall name;
    ArgBuffer(name, "ib", own);
    // Raw holds just a pointer into name, so name has to be a local that lives across this call,
    // not a temporary made in an earlier statement.
    Record("UpdateIndexBuffer", Raw{name.c_str()}, mode, label, size, data, flags);
    UpdateBuffer(own, label, size, data, m_MaxBufferBytes);
}

// The vertex side of UpdateIndexBuffer; m_MaxBufferBytes applies to the single buffer, not to the
// sum over all buffers.
void GfxDeviceRecording::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size,
                                            const void* data, unsigned flags)
{
    RecordingVertexBuffer* own = static_cast<RecordingVertexBuffer*>(buffer);
    RecordedCall name;
    ArgBuffer(name, "vb", own);
    Record("UpdateVertexBuffer", Raw{name.c_str()}, mode, label, size, data, flags);
    UpdateBuffer(own, label, size, data, m_MaxBufferBytes);
}

// Logs the lock with its outcome, for example BeginWriteIndices(ib1, 0, 64) = ptr. An invalid
// range, an empty buffer and m_FailBufferLocks all read as = null, and the caller has to test for
// null before writing.
void* GfxDeviceRecording::BeginWriteIndices(IndexBuffer* buffer, size_t offset, size_t size)
{
    RecordingIndexBuffer* own = static_cast<RecordingIndexBuffer*>(buffer);
    RecordedCall name;
    ArgBuffer(name, "ib", own);
    const size_t entry = BeginRecord("BeginWriteIndices", Raw{name.c_str()}, offset, size);
    void* pointer = LockBuffer(own, offset, size, m_FailBufferLocks);
    EndRecord(entry, pointer);
    return pointer;
}

// Same contract as BeginWriteIndices. A lock never makes a buffer larger, so the buffer must first
// have been sized by UpdateVertexBuffer.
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

// The bytes are already in place, so this adds the entry and no more. bytesWritten is taken as the
// caller states it, without comparing it to the range that was locked.
void GfxDeviceRecording::EndWriteIndices(IndexBuffer* buffer, size_t bytesWritten)
{
    RecordedCall name;
    ArgBuffer(name, "ib", static_cast<RecordingIndexBuffer*>(buffer));
    Record("EndWriteIndices", Raw{name.c_str()}, bytesWritten);
}

// Does not need a preceding BeginWriteVertices; an unpaired call is simply logged, which keeps the
// mismatch readable in the list of calls.
void GfxDeviceRecording::EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten)
{
    RecordedCall name;
    ArgBuffer(name, "vb", static_cast<RecordingVertexBuffer*>(buffer));
    Record("EndWriteVertices", Raw{name.c_str()}, bytesWritten);
}

// The name is formatted while the buffer still exists. Deleting null is allowed and leaves the
// entry DeleteIndexBuffer(null).
void GfxDeviceRecording::DeleteIndexBuffer(IndexBuffer* buffer)
{
    RecordingIndexBuffer* own = static_cast<RecordingIndexBuffer*>(buffer);
    RecordedCall name;
    ArgBuffer(name, "ib", own);
    Record("DeleteIndexBuffer", Raw{name.c_str()});
    if (own == nullptr)
        return;
    // The base class is told before the memory goes, so that its hook still receives a live
    // object.
    OnDeleteIndexBuffer(own);
    ORLIM_DELETE(own, kMemGfxDevice);
}

// Follows the order of DeleteIndexBuffer: name, entry, null test, base hook, free. Pointers
// obtained from BeginWriteVertices or GetBufferData for this buffer end here.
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

// Returns one shared object per distinct layout, so callers may compare declarations by pointer.
// The device keeps ownership until its destructor. The search is linear over the layouts seen so
// far.
VertexDeclaration* GfxDeviceRecording::GetVertexDeclaration(const VertexChannelsInfo& declKey)
{
    // One bit per valid channel: with channels 0, 1 and 3 valid the mask is 1 + 2 + 8 = 11, logged
    // in decimal. This needs kShaderChannelCount to be at most 32, the width of the mask.
    uint32_t mask = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (declKey.channels[channel].IsValid())
            mask |= 1u << channel;
    Record("GetVertexDeclaration", mask);
    // Compares the whole layout and not the mask. Two keys that use the same channels but differ
    // in some other detail log the same number and still get different declarations.
    for (RecordingDeclaration* declaration : m_Declarations)
        if (declaration->m_Info == declKey)
            return declaration;
    RecordingDeclaration* declaration = ORLIM_NEW(RecordingDeclaration, kMemGfxDevice)(declKey);
    m_Declarations.push_back(declaration);
    return declaration;
}

// Logs the draw in full and does not go on to GfxDeviceNull. With two streams an entry reads
// DrawBuffers(ib1, [vb1/32,vb2/16], [{0,0,36,0,0,24,0}], ptr, ch(b,b)). It is put together by hand
// because Record would show the stream and range arrays merely as ptr.
void GfxDeviceRecording::DrawBuffers(IndexBuffer* indexBuf, const VertexStreamSource* vertexStreams, int vertexStreamCount,
                                     const DrawBuffersRange* drawRanges, int drawRangeCount, VertexDeclaration* vertexDecl,
                                     const ChannelAssigns& channels)
{
    // Needed here because this method pushes its text itself and so bypasses the test in
    // BeginRecord.
    if (!m_Logging)
        return;
    RecordedCall text("DrawBuffers(");
    ArgBuffer(text, "ib", static_cast<RecordingIndexBuffer*>(indexBuf));
    text.append(", [");
    // Tests the pointer along with the count, so a null array gives an empty list [] whatever
    // count comes with it. The ranges below are treated the same way.
    for (int i = 0; i < vertexStreamCount && vertexStreams != nullptr; ++i)
    {
        if (i > 0)
            text.append(",");
        ArgBuffer(text, "vb", static_cast<RecordingVertexBuffer*>(vertexStreams[i].buffer));
        // The number after the slash is the stream's stride, so vb1/32 is buffer vb1 read in steps
        // of 32.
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
    // Shows whether a declaration was passed, not which one. The layout itself can be followed
    // through the GetVertexDeclaration entries.
    Arg(text, static_cast<void*>(vertexDecl));
    text.append(", ");
    Arg(text, channels);
    text.append(")");
    PushEntry(std::move(text));
}

// Unlike DrawBuffers this goes through Record, so the streams and indices appear as ptr or null
// without buffer names, and the call is passed on to the base class afterwards.
void GfxDeviceRecording::DrawBuffersCustomIndices(const uint16_t* indices, unsigned indexCount, GfxPrimitiveType topology,
                                                  const VertexStreamSource* vertexStreams, size_t vertexStreamCount,
                                                  unsigned firstVertex, unsigned vertexCount, VertexDeclaration* vertexDecl,
                                                  const ChannelAssigns& channels)
{
    Record("DrawBuffersCustomIndices", indices, indexCount, topology, vertexStreams, vertexStreamCount, firstVertex, vertexCount,
           vertexDecl, channels);
    GfxDeviceNull::DrawBuffersCustomIndices(indices, indexCount, topology, vertexStreams, vertexStreamCount, firstVertex,
                                            vertexCount, vertexDecl, channels);
}

// The object gets a reference to this device, so its chunk calls show up among the device's own
// entries, under names beginning with DynamicVBO::.
DynamicVBO* GfxDeviceRecording::CreateDynamicVBO()
{
    Record("CreateDynamicVBO");
    return ORLIM_NEW(RecordingDynamicVBO, kMemGfxDevice)(*this);
}

// ---------------------------------------------------------------------------
// Every other operation: logged, then answered as the null device answers

void GfxDeviceRecording::InvalidateState()
{
    // The pattern for operations without a logged result: write the entry, then call the base
    // version. The GfxDeviceNull:: qualifier is essential, as an unqualified call would come back
    // to this override and recurse without end. The name is repeated as a string and must be kept
    // equal to the method's name by hand, as the log has no other source for it.
    Record("InvalidateState");
    GfxDeviceNull::InvalidateState();
}

void GfxDeviceRecording::BeforePluginRender()
{
    Record("BeforePluginRender");
    GfxDeviceNull::BeforePluginRender();
}

void GfxDeviceRecording::AfterPluginRender()
{
    Record("AfterPluginRender");
    GfxDeviceNull::AfterPluginRender();
}

// The pattern for operations with a result: open the entry, ask the base class, append the answer,
// return it. The answer is stored in a local, so the base is asked once and the log shows exactly
// what the caller receives.
int GfxDeviceRecording::GetDeviceLevel() const
{
    const size_t entry = BeginRecord("GetDeviceLevel");
    auto result = GfxDeviceNull::GetDeviceLevel();
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::SetMaxBufferedFrames(int frames)
{
    Record("SetMaxBufferedFrames", frames);
    GfxDeviceNull::SetMaxBufferedFrames(frames);
}

// Flags and stencil are decimal and the colour is a group of four, for example Clear(7, (0,0,0,1),
// 1, 0).
void GfxDeviceRecording::Clear(unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil)
{
    Record("Clear", clearFlags, color, depth, stencil);
    GfxDeviceNull::Clear(clearFlags, color, depth, stencil);
}

void GfxDeviceRecording::SetInvertProjectionMatrix(bool enable)
{
    Record("SetInvertProjectionMatrix", enable);
    GfxDeviceNull::SetInvertProjectionMatrix(enable);
}

void GfxDeviceRecording::RenderTargetBarrier()
{
    Record("RenderTargetBarrier");
    GfxDeviceNull::RenderTargetBarrier();
}

// The state is a record without an Arg overload and reads as {}, so calls for different blend
// states look alike in the log. The result shows as ptr or null. The other three state creators
// behave the same way.
DeviceBlendState* GfxDeviceRecording::CreateBlendState(const GfxBlendState& state)
{
    const size_t entry = BeginRecord("CreateBlendState", state);
    auto result = GfxDeviceNull::CreateBlendState(state);
    EndRecord(entry, result);
    return result;
}

DeviceDepthState* GfxDeviceRecording::CreateDepthState(const GfxDepthState& state)
{
    const size_t entry = BeginRecord("CreateDepthState", state);
    auto result = GfxDeviceNull::CreateDepthState(state);
    EndRecord(entry, result);
    return result;
}

DeviceStencilState* GfxDeviceRecording::CreateStencilState(const GfxStencilState& state)
{
    const size_t entry = BeginRecord("CreateStencilState", state);
    auto result = GfxDeviceNull::CreateStencilState(state);
    EndRecord(entry, result);
    return result;
}

DeviceRasterState* GfxDeviceRecording::CreateRasterState(const GfxRasterState& state)
{
    const size_t entry = BeginRecord("CreateRasterState", state);
    auto result = GfxDeviceNull::CreateRasterState(state);
    EndRecord(entry, result);
    return result;
}

// A device operation like the others, despite the name it shares with the logging helper Record.
// The alpha reference comes as a Techne::FloatVal here and is not resolved to a number for the
// log.
void GfxDeviceRecording::RecordSetBlendState(const DeviceBlendState* state, const Techne::FloatVal& alphaRef, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context)
{
    Record("RecordSetBlendState", state, alphaRef, props, context);
    GfxDeviceNull::RecordSetBlendState(state, alphaRef, props, context);
}

// Takes the alpha reference as a plain float, so this entry does show its value.
void GfxDeviceRecording::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    Record("SetBlendState", state, alphaRef);
    GfxDeviceNull::SetBlendState(state, alphaRef);
}

void GfxDeviceRecording::SetRasterState(const DeviceRasterState* state)
{
    Record("SetRasterState", state);
    GfxDeviceNull::SetRasterState(state);
}

void GfxDeviceRecording::SetDepthState(const DeviceDepthState* state)
{
    Record("SetDepthState", state);
    GfxDeviceNull::SetDepthState(state);
}

void GfxDeviceRecording::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    Record("SetStencilState", state, stencilRef);
    GfxDeviceNull::SetStencilState(state, stencilRef);
}

void GfxDeviceRecording::SetStencilRefWhenStencilWasSkipped(int stencilRef)
{
    Record("SetStencilRefWhenStencilWasSkipped", stencilRef);
    GfxDeviceNull::SetStencilRefWhenStencilWasSkipped(stencilRef);
}

void GfxDeviceRecording::SetSRGBWrite(bool enable)
{
    Record("SetSRGBWrite", enable);
    GfxDeviceNull::SetSRGBWrite(enable);
}

// Queries are logged as well as changes. A test that compares complete call lists therefore also
// notices an extra read; GetCallsStartingWith can narrow the list to the operations of interest.
bool GfxDeviceRecording::GetSRGBWrite()
{
    const size_t entry = BeginRecord("GetSRGBWrite");
    auto result = GfxDeviceNull::GetSRGBWrite();
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::SetUserBackfaceMode(bool enable)
{
    Record("SetUserBackfaceMode", enable);
    GfxDeviceNull::SetUserBackfaceMode(enable);
}

void GfxDeviceRecording::SetForceCullMode(CullMode mode)
{
    Record("SetForceCullMode", mode);
    GfxDeviceNull::SetForceCullMode(mode);
}

void GfxDeviceRecording::SetWireframe(bool wire)
{
    Record("SetWireframe", wire);
    GfxDeviceNull::SetWireframe(wire);
}

bool GfxDeviceRecording::GetWireframe() const
{
    const size_t entry = BeginRecord("GetWireframe");
    auto result = GfxDeviceNull::GetWireframe();
    EndRecord(entry, result);
    return result;
}

// The entry starts with the same letters as that of SetWorldMatrix. Searching by prefix for the
// latter alone takes SetWorldMatrix( with the parenthesis.
void GfxDeviceRecording::SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type)
{
    Record("SetWorldMatrixAndType", matrix, type);
    GfxDeviceNull::SetWorldMatrixAndType(matrix, type);
}

void GfxDeviceRecording::SetWorldMatrix(const Matrix4x4f& matrix)
{
    Record("SetWorldMatrix", matrix);
    GfxDeviceNull::SetWorldMatrix(matrix);
}

void GfxDeviceRecording::SetViewMatrix(const Matrix4x4f& matrix)
{
    Record("SetViewMatrix", matrix);
    GfxDeviceNull::SetViewMatrix(matrix);
}

void GfxDeviceRecording::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Record("SetProjectionMatrix", matrix);
    GfxDeviceNull::SetProjectionMatrix(matrix);
}

// The result is bound with auto&& and not auto. The method returns a reference, and plain auto
// would make a local copy whose reference would dangle as soon as the method returned. The same
// holds for the other matrix getters below.
const Matrix4x4f& GfxDeviceRecording::GetWorldViewMatrix() const
{
    const size_t entry = BeginRecord("GetWorldViewMatrix");
    auto&& result = GfxDeviceNull::GetWorldViewMatrix();
    EndRecord(entry, result);
    return result;
}

const Matrix4x4f& GfxDeviceRecording::GetWorldMatrix() const
{
    const size_t entry = BeginRecord("GetWorldMatrix");
    auto&& result = GfxDeviceNull::GetWorldMatrix();
    EndRecord(entry, result);
    return result;
}

// Writes all sixteen values of the returned matrix after the equals sign, so frequent calls make
// the log grow quickly.
const Matrix4x4f& GfxDeviceRecording::GetViewMatrix() const
{
    const size_t entry = BeginRecord("GetViewMatrix");
    auto&& result = GfxDeviceNull::GetViewMatrix();
    EndRecord(entry, result);
    return result;
}

const Matrix4x4f& GfxDeviceRecording::GetProjectionMatrix() const
{
    const size_t entry = BeginRecord("GetProjectionMatrix");
    auto&& result = GfxDeviceNull::GetProjectionMatrix();
    EndRecord(entry, result);
    return result;
}

// Has an entry of its own, apart from GetProjectionMatrix, so the log shows which of the two
// matrices the caller asked for.
const Matrix4x4f& GfxDeviceRecording::GetDeviceProjectionMatrix() const
{
    const size_t entry = BeginRecord("GetDeviceProjectionMatrix");
    auto&& result = GfxDeviceNull::GetDeviceProjectionMatrix();
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::SetLODFade(float fade)
{
    Record("SetLODFade", fade);
    GfxDeviceNull::SetLODFade(fade);
}

void GfxDeviceRecording::SetFFLightmapScaleOffset(const Vector4f& scaleOffset)
{
    Record("SetFFLightmapScaleOffset", scaleOffset);
    GfxDeviceNull::SetFFLightmapScaleOffset(scaleOffset);
}

void GfxDeviceRecording::SetBackfaceMode(bool backface)
{
    Record("SetBackfaceMode", backface);
    GfxDeviceNull::SetBackfaceMode(backface);
}

// Booleans are written as true or false and the enum as its number, so the arguments can still be
// told apart by kind.
void GfxDeviceRecording::SetFFLighting(bool on, bool separateSpecular, ColorMaterialMode colorMaterial)
{
    Record("SetFFLighting", on, separateSpecular, colorMaterial);
    GfxDeviceNull::SetFFLighting(on, separateSpecular, colorMaterial);
}

// The material values are Techne::VectorVal and Techne::FloatVal objects, and the entry shows that
// they were passed but not what they contain.
void GfxDeviceRecording::RecordSetFFMaterial(const Techne::VectorVal& ambient, const Techne::VectorVal& diffuse, const Techne::VectorVal& specular, const Techne::VectorVal& emissive, const Techne::FloatVal& shininess, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context)
{
    Record("RecordSetFFMaterial", ambient, diffuse, specular, emissive, shininess, props, context);
    GfxDeviceNull::RecordSetFFMaterial(ambient, diffuse, specular, emissive, shininess, props, context);
}

// The whole material is one record and reads as {}. SetFFColor below, by contrast, prints its four
// components.
void GfxDeviceRecording::SetFFMaterial(const GfxMaterialParams& material)
{
    Record("SetFFMaterial", material);
    GfxDeviceNull::SetFFMaterial(material);
}

void GfxDeviceRecording::RecordSetFFColor(const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context)
{
    Record("RecordSetFFColor", color, props, context);
    GfxDeviceNull::RecordSetFFColor(color, props, context);
}

void GfxDeviceRecording::SetFFColor(const ColorRGBAf& color)
{
    Record("SetFFColor", color);
    GfxDeviceNull::SetFFColor(color);
}

// Of the fog settings only the mode is readable here, as a number. EnableFFFog receives resolved
// values and prints them all.
void GfxDeviceRecording::RecordEnableFFFog(FogMode mode, const Techne::FloatVal& start, const Techne::FloatVal& end, const Techne::FloatVal& density, const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context)
{
    Record("RecordEnableFFFog", mode, start, end, density, color, props, context);
    GfxDeviceNull::RecordEnableFFFog(mode, start, end, density, color, props, context);
}

void GfxDeviceRecording::EnableFFFog(const GfxFogParams& fog)
{
    Record("EnableFFFog", fog);
    GfxDeviceNull::EnableFFFog(fog);
}

void GfxDeviceRecording::DisableFFFog()
{
    Record("DisableFFFog");
    GfxDeviceNull::DisableFFFog();
}

void GfxDeviceRecording::SetViewport(const RectT<int>& rect)
{
    Record("SetViewport", rect);
    GfxDeviceNull::SetViewport(rect);
}

// Rectangles are written as x, y, width, height, so a full 640 by 480 view reads GetViewport() =
// (0,0,640,480).
RectT<int> GfxDeviceRecording::GetViewport() const
{
    const size_t entry = BeginRecord("GetViewport");
    auto result = GfxDeviceNull::GetViewport();
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::SetScissorRect(const RectT<int>& rect)
{
    Record("SetScissorRect", rect);
    GfxDeviceNull::SetScissorRect(rect);
}

void GfxDeviceRecording::DisableScissor()
{
    Record("DisableScissor");
    GfxDeviceNull::DisableScissor();
}

bool GfxDeviceRecording::IsScissorEnabled() const
{
    const size_t entry = BeginRecord("IsScissorEnabled");
    auto result = GfxDeviceNull::IsScissorEnabled();
    EndRecord(entry, result);
    return result;
}

RectT<int> GfxDeviceRecording::GetScissorRect() const
{
    const size_t entry = BeginRecord("GetScissorRect");
    auto result = GfxDeviceNull::GetScissorRect();
    EndRecord(entry, result);
    return result;
}

// The bindings are an array behind a pointer and show as ptr; count is the only trace of how many
// there are.
TextureCombinersHandle GfxDeviceRecording::CreateTextureCombiners(int count, const Techne::TextureBinding* bindings, const Techne::PropertySheet* props, bool hasVertexColorOrLighting, bool usesAddSpecular)
{
    const size_t entry = BeginRecord("CreateTextureCombiners", count, bindings, props, hasVertexColorOrLighting, usesAddSpecular);
    auto result = GfxDeviceNull::CreateTextureCombiners(count, bindings, props, hasVertexColorOrLighting, usesAddSpecular);
    EndRecord(entry, result);
    return result;
}

// The handle comes by non-const reference, so the base version is free to change it. Logging first
// makes the entry show the handle as the caller passed it.
void GfxDeviceRecording::DeleteTextureCombiners(TextureCombinersHandle& combiners)
{
    Record("DeleteTextureCombiners", combiners);
    GfxDeviceNull::DeleteTextureCombiners(combiners);
}

void GfxDeviceRecording::SetTextureCombiners(TextureCombinersHandle combiners, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context)
{
    Record("SetTextureCombiners", combiners, props, context);
    GfxDeviceNull::SetTextureCombiners(combiners, props, context);
}

// Stage and dimension are numbers, the texture has its tex prefix: SetTexture(1, 0, 0, tex5, 2, 0)
// binds texture 5 on unit 0 with sampler unit 0 and no bias.
void GfxDeviceRecording::SetTexture(ShaderType stage, int unit, int samplerUnit, TextureID texture, TextureDimension dim, float bias)
{
    Record("SetTexture", stage, unit, samplerUnit, texture, dim, bias);
    GfxDeviceNull::SetTexture(stage, unit, samplerUnit, texture, dim, bias);
}

void GfxDeviceRecording::SetTextureParams(TextureID texture, TextureDimension dim, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel, bool hasMipMap, TextureColorSpace colorSpace)
{
    Record("SetTextureParams", texture, dim, filter, wrap, anisoLevel, hasMipMap, colorSpace);
    GfxDeviceNull::SetTextureParams(texture, dim, filter, wrap, anisoLevel, hasMipMap, colorSpace);
}

// The block's contents do not reach the log, which records that properties were set and when.
void GfxDeviceRecording::SetMaterialProperties(const MaterialPropertyBlock& block)
{
    Record("SetMaterialProperties", block);
    GfxDeviceNull::SetMaterialProperties(block);
}

// The complete program source goes into the entry in quotes, line breaks included, so one entry
// can span many lines of text. The output record is shown as {} and is written by the base version
// after the arguments were logged.
GpuProgram* GfxDeviceRecording::CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output)
{
    const size_t entry = BeginRecord("CreateGpuProgram", source, output);
    auto result = GfxDeviceNull::CreateGpuProgram(source, output);
    EndRecord(entry, result);
    return result;
}

// Programs is an array of pointers and reads as ptr. The log tells neither its length nor which
// entries in it are null.
void GfxDeviceRecording::SetShadersMainThread(Techne::SubProgram** programs, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context)
{
    Record("SetShadersMainThread", programs, props, context);
    GfxDeviceNull::SetShadersMainThread(programs, props, context);
}

bool GfxDeviceRecording::IsShaderActive(ShaderType stage) const
{
    const size_t entry = BeginRecord("IsShaderActive", stage);
    auto result = GfxDeviceNull::IsShaderActive(stage);
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::DestroySubProgram(Techne::SubProgram* subprogram)
{
    Record("DestroySubProgram", subprogram);
    GfxDeviceNull::DestroySubProgram(subprogram);
}

void GfxDeviceRecording::DestroyGpuProgram(const GpuProgram* program)
{
    Record("DestroyGpuProgram", program);
    GfxDeviceNull::DestroyGpuProgram(program);
}

void GfxDeviceRecording::SetConstantBufferInfo(int id, int size)
{
    Record("SetConstantBufferInfo", id, size);
    GfxDeviceNull::SetConstantBufferInfo(id, size);
}

void GfxDeviceRecording::DisableLights(int startLight)
{
    Record("DisableLights", startLight);
    GfxDeviceNull::DisableLights(startLight);
}

// Light index first, then the light itself, for example SetLight(0, light(1,(0,0,1,0),(1,1,1,1))).
void GfxDeviceRecording::SetLight(int light, const GfxVertexLight& data)
{
    Record("SetLight", light, data);
    GfxDeviceNull::SetLight(light, data);
}

void GfxDeviceRecording::SetAmbient(const ColorRGBAf& ambient)
{
    Record("SetAmbient", ambient);
    GfxDeviceNull::SetAmbient(ambient);
}

// The instructions are not followed through their pointer; the entry gives their number in count.
void GfxDeviceRecording::ScheduleGeometryJobsInternal(GeometryJobFunc job, const GeometryJobInstruction* instructions, unsigned count)
{
    Record("ScheduleGeometryJobsInternal", job, instructions, count);
    GfxDeviceNull::ScheduleGeometryJobsInternal(job, instructions, count);
}

void GfxDeviceRecording::SyncGeometryJob(UniqueSmallID fence)
{
    Record("SyncGeometryJob", fence);
    GfxDeviceNull::SyncGeometryJob(fence);
}

void GfxDeviceRecording::EndGeometryJobFrame()
{
    Record("EndGeometryJobFrame");
    GfxDeviceNull::EndGeometryJobFrame();
}

void GfxDeviceRecording::AddStaticBatchStats(unsigned primitives, unsigned vertices, unsigned calls)
{
    Record("AddStaticBatchStats", primitives, vertices, calls);
    GfxDeviceNull::AddStaticBatchStats(primitives, vertices, calls);
}

// Holds two notations side by side: shaderChannels prints its maps in hexadecimal as ch(b,b),
// while channelMask with the same bits set prints as 11.
void GfxDeviceRecording::BeginDynamicBatching(const ChannelAssigns& shaderChannels, unsigned channelMask, unsigned stride, VertexDeclaration* vertexDecl, size_t maxVertices, size_t maxIndices, GfxPrimitiveType topology)
{
    Record("BeginDynamicBatching", shaderChannels, channelMask, stride, vertexDecl, maxVertices, maxIndices, topology);
    GfxDeviceNull::BeginDynamicBatching(shaderChannels, channelMask, stride, vertexDecl, maxVertices, maxIndices, topology);
}

// The matrix arrives by reference and is written out with all its values, the vertex data as {}.
// The number after the equals sign is what the base version returned, and the caller gets the
// same.
unsigned GfxDeviceRecording::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, unsigned firstVertex, unsigned vertexCount, const uint16_t* indices, unsigned indexCount, GfxTransformVerticesFlags flags)
{
    const size_t entry = BeginRecord("DynamicBatchMesh", matrix, vertices, firstVertex, vertexCount, indices, indexCount, flags);
    auto result = GfxDeviceNull::DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, indexCount, flags);
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::EndDynamicBatching(TransformType transformType)
{
    Record("EndDynamicBatching", transformType);
    GfxDeviceNull::EndDynamicBatching(transformType);
}

// The sizes array is passed as non-const, and the base version gets the caller's own pointer, not
// a copy. Its values are not in the entry.
void GfxDeviceRecording::DynamicBatchBillboards(const Billboard* const* billboards, int count, float* sizes, int flags)
{
    Record("DynamicBatchBillboards", billboards, count, sizes, flags);
    GfxDeviceNull::DynamicBatchBillboards(billboards, count, sizes, flags);
}

// Here the matrix comes by pointer, so it reads as ptr or null and its values are missing, unlike
// in DynamicBatchMesh.
void GfxDeviceRecording::DynamicBatchSprite(const Matrix4x4f* matrix, const SpriteVertex* vertices, unsigned vertexCount, const uint16_t* indices, unsigned indexCount, ColorRGBA32 color)
{
    Record("DynamicBatchSprite", matrix, vertices, vertexCount, indices, indexCount, color);
    GfxDeviceNull::DynamicBatchSprite(matrix, vertices, vertexCount, indices, indexCount, color);
}

void GfxDeviceRecording::AddBatchingStats(int primitives, int vertices, int calls)
{
    Record("AddBatchingStats", primitives, vertices, calls);
    GfxDeviceNull::AddBatchingStats(primitives, vertices, calls);
}

void GfxDeviceRecording::AddSetPassStat()
{
    Record("AddSetPassStat");
    GfxDeviceNull::AddSetPassStat();
}

void GfxDeviceRecording::ReleaseSharedMeshData(SharedMeshData* data)
{
    Record("ReleaseSharedMeshData", data);
    GfxDeviceNull::ReleaseSharedMeshData(data);
}

void GfxDeviceRecording::ReleaseSharedTextureData(SharedTextureData* data)
{
    Record("ReleaseSharedTextureData", data);
    GfxDeviceNull::ReleaseSharedTextureData(data);
}

GPUSkinPoseBuffer* GfxDeviceRecording::CreateGPUSkinPoseBuffer()
{
    const size_t entry = BeginRecord("CreateGPUSkinPoseBuffer");
    auto result = GfxDeviceNull::CreateGPUSkinPoseBuffer();
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    Record("DeleteGPUSkinPoseBuffer", buffer);
    GfxDeviceNull::DeleteGPUSkinPoseBuffer(buffer);
}

// Of the bone matrices just their count is readable, since the catch-all does not look behind a
// pointer, even one to a type that has an Arg overload.
void GfxDeviceRecording::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* boneMatrices, int boneCount)
{
    Record("UpdateSkinPoseBuffer", buffer, boneMatrices, boneCount);
    GfxDeviceNull::UpdateSkinPoseBuffer(buffer, boneMatrices, boneCount);
}

// The buffers are passed to Record as plain pointers and read as ptr, not as vb1 or vb2; only
// calls that go through ArgBuffer show names. The source stream is a record and reads as {}.
void GfxDeviceRecording::SkinOnGPU(const VertexStreamSource& sourceMesh, VertexBuffer* sourceSkin, GPUSkinPoseBuffer* poseBuffer, VertexBuffer* destBuffer, int vertexCount, int bonesPerVertex, unsigned channelMask, bool lastThisFrame)
{
    Record("SkinOnGPU", sourceMesh, sourceSkin, poseBuffer, destBuffer, vertexCount, bonesPerVertex, channelMask, lastThisFrame);
    GfxDeviceNull::SkinOnGPU(sourceMesh, sourceSkin, poseBuffer, destBuffer, vertexCount, bonesPerVertex, channelMask, lastThisFrame);
}

// The entry ends with the surface that the base version returned, while the leading tex id ties
// the surface to its texture.
RenderSurfaceHandle GfxDeviceRecording::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, TextureDimension dim, RenderTextureFormat format, unsigned flags)
{
    const size_t entry = BeginRecord("CreateRenderColorSurface", texture, width, height, samples, depth, dim, format, flags);
    auto result = GfxDeviceNull::CreateRenderColorSurface(texture, width, height, samples, depth, dim, format, flags);
    EndRecord(entry, result);
    return result;
}

RenderSurfaceHandle GfxDeviceRecording::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, TextureDimension dim, DepthBufferFormat depthFormat, unsigned flags)
{
    const size_t entry = BeginRecord("CreateRenderDepthSurface", texture, width, height, samples, dim, depthFormat, flags);
    auto result = GfxDeviceNull::CreateRenderDepthSurface(texture, width, height, samples, dim, depthFormat, flags);
    EndRecord(entry, result);
    return result;
}

// Logged before the base version runs, because that one receives the caller's handle by non-const
// reference and may alter it. DiscardContents below keeps the same order for the same reason.
void GfxDeviceRecording::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    Record("DestroyRenderSurface", surface);
    GfxDeviceNull::DestroyRenderSurface(surface);
}

// The setup is a record and reads as {}, so the log shows that targets changed but not to which
// surfaces.
void GfxDeviceRecording::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    Record("SetRenderTargets", setup);
    GfxDeviceNull::SetRenderTargets(setup);
}

void GfxDeviceRecording::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle dest)
{
    Record("ResolveColorSurface", source, dest);
    GfxDeviceNull::ResolveColorSurface(source, dest);
}

void GfxDeviceRecording::DiscardContents(RenderSurfaceHandle& surface)
{
    Record("DiscardContents", surface);
    GfxDeviceNull::DiscardContents(surface);
}

void GfxDeviceRecording::IgnoreNextUnresolveOnCurrentRenderTarget()
{
    Record("IgnoreNextUnresolveOnCurrentRenderTarget");
    GfxDeviceNull::IgnoreNextUnresolveOnCurrentRenderTarget();
}

void GfxDeviceRecording::IgnoreNextUnresolveOnRS(RenderSurfaceHandle surface)
{
    Record("IgnoreNextUnresolveOnRS", surface);
    GfxDeviceNull::IgnoreNextUnresolveOnRS(surface);
}

void GfxDeviceRecording::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    Record("ResolveDepthIntoTexture", color, depth);
    GfxDeviceNull::ResolveDepthIntoTexture(color, depth);
}

RenderSurfaceHandle GfxDeviceRecording::GetActiveRenderColorSurface(int index)
{
    const size_t entry = BeginRecord("GetActiveRenderColorSurface", index);
    auto result = GfxDeviceNull::GetActiveRenderColorSurface(index);
    EndRecord(entry, result);
    return result;
}

RenderSurfaceHandle GfxDeviceRecording::GetActiveRenderDepthSurface()
{
    const size_t entry = BeginRecord("GetActiveRenderDepthSurface");
    auto result = GfxDeviceNull::GetActiveRenderDepthSurface();
    EndRecord(entry, result);
    return result;
}

int GfxDeviceRecording::GetActiveRenderTargetCount()
{
    const size_t entry = BeginRecord("GetActiveRenderTargetCount");
    auto result = GfxDeviceNull::GetActiveRenderTargetCount();
    EndRecord(entry, result);
    return result;
}

// A surface pointer is logged as ptr or null, so two entries cannot show whether the same back
// buffer surface was returned both times.
RenderSurfaceBase* GfxDeviceRecording::GetBackBufferColorSurface()
{
    const size_t entry = BeginRecord("GetBackBufferColorSurface");
    auto result = GfxDeviceNull::GetBackBufferColorSurface();
    EndRecord(entry, result);
    return result;
}

RenderSurfaceBase* GfxDeviceRecording::GetBackBufferDepthSurface()
{
    const size_t entry = BeginRecord("GetBackBufferDepthSurface");
    auto result = GfxDeviceNull::GetBackBufferDepthSurface();
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::SetBackBufferColorSurface(RenderSurfaceBase* color)
{
    Record("SetBackBufferColorSurface", color);
    GfxDeviceNull::SetBackBufferColorSurface(color);
}

void GfxDeviceRecording::SetBackBufferDepthSurface(RenderSurfaceBase* depth)
{
    Record("SetBackBufferDepthSurface", depth);
    GfxDeviceNull::SetBackBufferDepthSurface(depth);
}

bool GfxDeviceRecording::IsRenderTargetConfigValid(unsigned width, unsigned height, RenderTextureFormat colorFormat, DepthBufferFormat depthFormat)
{
    const size_t entry = BeginRecord("IsRenderTargetConfigValid", width, height, colorFormat, depthFormat);
    auto result = GfxDeviceNull::IsRenderTargetConfigValid(width, height, colorFormat, depthFormat);
    EndRecord(entry, result);
    return result;
}

// flags and keepFlags are both written in decimal, next to each other in this order, so bit
// patterns have to be converted when reading.
void GfxDeviceRecording::SetSurfaceFlags(RenderSurfaceHandle surface, unsigned flags, unsigned keepFlags)
{
    Record("SetSurfaceFlags", surface, flags, keepFlags);
    GfxDeviceNull::SetSurfaceFlags(surface, flags, keepFlags);
}

// The new id is visible in the result, as in CreateTextureID() = tex7, and later entries that
// mention tex7 can be traced back to this line.
TextureID GfxDeviceRecording::CreateTextureID()
{
    const size_t entry = BeginRecord("CreateTextureID");
    auto result = GfxDeviceNull::CreateTextureID();
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::FreeTextureID(TextureID texture)
{
    Record("FreeTextureID", texture);
    GfxDeviceNull::FreeTextureID(texture);
}

// nativeTex is an integer type, not a pointer, and is therefore printed as a number. If it holds
// an address, this entry can differ between runs where other pointers would read as ptr.
void GfxDeviceRecording::RegisterNativeTexture(TextureID texture, intptr_t nativeTex)
{
    Record("RegisterNativeTexture", texture, nativeTex);
    GfxDeviceNull::RegisterNativeTexture(texture, nativeTex);
}

void GfxDeviceRecording::UnregisterNativeTexture(TextureID texture)
{
    Record("UnregisterNativeTexture", texture);
    GfxDeviceNull::UnregisterNativeTexture(texture);
}

// The pixels are not logged: srcData reads as ptr or null and srcSize gives the byte count. A
// comparison of two logs thus notices a changed size or format but not changed contents.
void GfxDeviceRecording::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width, int height, TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace)
{
    Record("UploadTexture2D", texture, dimension, srcData, srcSize, width, height, format, mipCount, uploadFlags, usageMode, colorSpace);
    GfxDeviceNull::UploadTexture2D(texture, dimension, srcData, srcSize, width, height, format, mipCount, uploadFlags, usageMode, colorSpace);
}

// The position x, y comes before width and height, and the mip level before all four, so the entry
// lists the target area in the order of the parameters.
void GfxDeviceRecording::UploadTextureSubData2D(TextureID texture, const uint8_t* srcData, int srcSize, int mipLevel, int x, int y, int width, int height, TextureFormat format, TextureColorSpace colorSpace)
{
    Record("UploadTextureSubData2D", texture, srcData, srcSize, mipLevel, x, y, width, height, format, colorSpace);
    GfxDeviceNull::UploadTextureSubData2D(texture, srcData, srcSize, mipLevel, x, y, width, height, format, colorSpace);
}

void GfxDeviceRecording::UploadTextureCube(TextureID texture, const uint8_t* srcData, int srcSize, int faceDataSize, int size, TextureFormat format, int mipCount, unsigned uploadFlags, TextureColorSpace colorSpace)
{
    Record("UploadTextureCube", texture, srcData, srcSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace);
    GfxDeviceNull::UploadTextureCube(texture, srcData, srcSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace);
}

void GfxDeviceRecording::UploadTexture3D(TextureID texture, const uint8_t* srcData, int srcSize, int width, int height, int depth, TextureFormat format, int mipCount, unsigned uploadFlags)
{
    Record("UploadTexture3D", texture, srcData, srcSize, width, height, depth, format, mipCount, uploadFlags);
    GfxDeviceNull::UploadTexture3D(texture, srcData, srcSize, width, height, depth, format, mipCount, uploadFlags);
}

void GfxDeviceRecording::DeleteTexture(TextureID texture)
{
    Record("DeleteTexture", texture);
    GfxDeviceNull::DeleteTexture(texture);
}

// The result has its own short form, tile width and height joined by an x, such as = 256x128. Any
// other member of the returned record stays out of the log.
GfxDevice::SparseTextureInfo GfxDeviceRecording::CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount, TextureColorSpace colorSpace)
{
    const size_t entry = BeginRecord("CreateSparseTexture", texture, width, height, format, mipCount, colorSpace);
    auto result = GfxDeviceNull::CreateSparseTexture(texture, width, height, format, mipCount, colorSpace);
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* srcData, int srcSize, int srcPitch)
{
    Record("UploadSparseTextureTile", texture, tileX, tileY, mip, srcData, srcSize, srcPitch);
    GfxDeviceNull::UploadSparseTextureTile(texture, tileX, tileY, mip, srcData, srcSize, srcPitch);
}

GfxDevice::PresentMode GfxDeviceRecording::GetPresentMode()
{
    const size_t entry = BeginRecord("GetPresentMode");
    auto result = GfxDeviceNull::GetPresentMode();
    EndRecord(entry, result);
    return result;
}

// The prefix BeginFrame also matches BeginFrameStats and BeginFrameVR; BeginFrame( selects this
// operation alone. EndFrame has the same kind of neighbours.
void GfxDeviceRecording::BeginFrame()
{
    Record("BeginFrame");
    GfxDeviceNull::BeginFrame();
}

void GfxDeviceRecording::EndFrame()
{
    Record("EndFrame");
    GfxDeviceNull::EndFrame();
}

void GfxDeviceRecording::PresentFrame()
{
    Record("PresentFrame");
    GfxDeviceNull::PresentFrame();
}

// Shares its name with the overload without arguments. The entries still differ: that one reads
// PresentFrame(), this one has null or the channel maps between the parentheses.
void GfxDeviceRecording::PresentFrame(const ChannelAssigns* channels)
{
    Record("PresentFrame", channels);
    GfxDeviceNull::PresentFrame(channels);
}

bool GfxDeviceRecording::IsValidState()
{
    const size_t entry = BeginRecord("IsValidState");
    auto result = GfxDeviceNull::IsValidState();
    EndRecord(entry, result);
    return result;
}

bool GfxDeviceRecording::HandleInvalidState()
{
    const size_t entry = BeginRecord("HandleInvalidState");
    auto result = GfxDeviceNull::HandleInvalidState();
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::ResetDynamicResources()
{
    Record("ResetDynamicResources");
    GfxDeviceNull::ResetDynamicResources();
}

void GfxDeviceRecording::FinishRendering()
{
    Record("FinishRendering");
    GfxDeviceNull::FinishRendering();
}

// The fence number is logged as the result, so a later WaitOnCPUFence entry with the same number
// can be matched to the insertion it waits for.
unsigned GfxDeviceRecording::InsertCPUFence()
{
    const size_t entry = BeginRecord("InsertCPUFence");
    auto result = GfxDeviceNull::InsertCPUFence();
    EndRecord(entry, result);
    return result;
}

unsigned GfxDeviceRecording::GetNextCPUFence()
{
    const size_t entry = BeginRecord("GetNextCPUFence");
    auto result = GfxDeviceNull::GetNextCPUFence();
    EndRecord(entry, result);
    return result;
}

// Logged before the base version is called, so the entry is already there while any waiting takes
// place.
void GfxDeviceRecording::WaitOnCPUFence(unsigned fence)
{
    Record("WaitOnCPUFence", fence);
    GfxDeviceNull::WaitOnCPUFence(fence);
}

// Concerns ownership as the base version sees it. It does not guard m_Log, which is written the
// same way with or without this call.
void GfxDeviceRecording::AcquireThreadOwnership()
{
    Record("AcquireThreadOwnership");
    GfxDeviceNull::AcquireThreadOwnership();
}

void GfxDeviceRecording::ReleaseThreadOwnership()
{
    Record("ReleaseThreadOwnership");
    GfxDeviceNull::ReleaseThreadOwnership();
}

// The floats go through %g one by one as separate arguments and are not grouped in parentheses
// like a vector.
void GfxDeviceRecording::ImmediateShape(float x, float y, float z, float size, ImmediateShapeType shape)
{
    Record("ImmediateShape", x, y, z, size, shape);
    GfxDeviceNull::ImmediateShape(x, y, z, size, shape);
}

void GfxDeviceRecording::ImmediateVertex(float x, float y, float z)
{
    Record("ImmediateVertex", x, y, z);
    GfxDeviceNull::ImmediateVertex(x, y, z);
}

void GfxDeviceRecording::ImmediateNormal(float x, float y, float z)
{
    Record("ImmediateNormal", x, y, z);
    GfxDeviceNull::ImmediateNormal(x, y, z);
}

void GfxDeviceRecording::ImmediateColor(float r, float g, float b, float a)
{
    Record("ImmediateColor", r, g, b, a);
    GfxDeviceNull::ImmediateColor(r, g, b, a);
}

void GfxDeviceRecording::ImmediateTexCoordAll(float x, float y, float z)
{
    Record("ImmediateTexCoordAll", x, y, z);
    GfxDeviceNull::ImmediateTexCoordAll(x, y, z);
}

void GfxDeviceRecording::ImmediateTexCoord(int unit, float x, float y, float z)
{
    Record("ImmediateTexCoord", unit, x, y, z);
    GfxDeviceNull::ImmediateTexCoord(unit, x, y, z);
}

// The channels come by pointer to const and so are printed by content, as ch(...), or as null if
// none were given.
void GfxDeviceRecording::ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    Record("ImmediateBegin", type, channels);
    GfxDeviceNull::ImmediateBegin(type, channels);
}

void GfxDeviceRecording::ImmediateEnd()
{
    Record("ImmediateEnd");
    GfxDeviceNull::ImmediateEnd();
}

// Not to be mixed up with the helper BeginRecord. This is a device operation that passes to the
// base version, and it neither starts nor stops the text log; m_Logging does not change here.
bool GfxDeviceRecording::BeginRecording()
{
    const size_t entry = BeginRecord("BeginRecording");
    auto result = GfxDeviceNull::BeginRecording();
    EndRecord(entry, result);
    return result;
}

// The display list is an output behind outDisplayList. The entry shows whether the caller supplied
// a place for it and what the base version returned, but not whether a list was written there.
bool GfxDeviceRecording::EndRecording(GfxDisplayList** outDisplayList, const Techne::ShaderPassContext& context)
{
    const size_t entry = BeginRecord("EndRecording", outDisplayList, context);
    auto result = GfxDeviceNull::EndRecording(outDisplayList, context);
    EndRecord(entry, result);
    return result;
}

// The base version gets the caller's pixel memory directly; the log has the area and the returned
// true or false, but no pixels.
bool GfxDeviceRecording::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    const size_t entry = BeginRecord("CaptureScreenshot", left, bottom, width, height, rgba32);
    auto result = GfxDeviceNull::CaptureScreenshot(left, bottom, width, height, rgba32);
    EndRecord(entry, result);
    return result;
}

bool GfxDeviceRecording::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    const size_t entry = BeginRecord("ReadbackImage", image, left, bottom, width, height, destX, destY);
    auto result = GfxDeviceNull::ReadbackImage(image, left, bottom, width, height, destX, destY);
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height)
{
    Record("GrabIntoRenderTexture", color, depth, x, y, width, height);
    GfxDeviceNull::GrabIntoRenderTexture(color, depth, x, y, width, height);
}

// DrawBuffers in this class neither calls this nor reaches the base version, so a DrawBuffers
// entry does not bring a BeforeDrawCall entry along by itself.
void GfxDeviceRecording::BeforeDrawCall()
{
    Record("BeforeDrawCall");
    GfxDeviceNull::BeforeDrawCall();
}

void GfxDeviceRecording::AfterDrawCall()
{
    Record("AfterDrawCall");
    GfxDeviceNull::AfterDrawCall();
}

void GfxDeviceRecording::SetActiveContext(void* context)
{
    Record("SetActiveContext", context);
    GfxDeviceNull::SetActiveContext(context);
}

void GfxDeviceRecording::ResetFrameStats()
{
    Record("ResetFrameStats");
    GfxDeviceNull::ResetFrameStats();
}

void GfxDeviceRecording::BeginFrameStats()
{
    Record("BeginFrameStats");
    GfxDeviceNull::BeginFrameStats();
}

void GfxDeviceRecording::EndFrameStats()
{
    Record("EndFrameStats");
    GfxDeviceNull::EndFrameStats();
}

void GfxDeviceRecording::SaveDrawStats()
{
    Record("SaveDrawStats");
    GfxDeviceNull::SaveDrawStats();
}

void GfxDeviceRecording::RestoreDrawStats()
{
    Record("RestoreDrawStats");
    GfxDeviceNull::RestoreDrawStats();
}

void GfxDeviceRecording::SynchronizeStats()
{
    Record("SynchronizeStats");
    GfxDeviceNull::SynchronizeStats();
}

void GfxDeviceRecording::SetGlobalDepthBias(float factor, float units)
{
    Record("SetGlobalDepthBias", factor, units);
    GfxDeviceNull::SetGlobalDepthBias(factor, units);
}

// The name is quoted, or reads as null without quotes if no name was given. The texture keeps its
// tex id in the log; naming it has no influence on later entries.
void GfxDeviceRecording::SetTextureName(TextureID texture, const char* name)
{
    Record("SetTextureName", texture, name);
    GfxDeviceNull::SetTextureName(texture, name);
}

void GfxDeviceRecording::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    Record("SetRenderSurfaceName", surface, name);
    GfxDeviceNull::SetRenderSurfaceName(surface, name);
}

// Takes the buffer as a plain pointer, so the entry reads as ptr followed by the quoted name. The
// vb number is not shown, and later entries continue to use that number, not the name set here.
void GfxDeviceRecording::SetVertexBufferName(VertexBuffer* buffer, const char* name)
{
    Record("SetVertexBufferName", buffer, name);
    GfxDeviceNull::SetVertexBufferName(buffer, name);
}

void GfxDeviceRecording::SetIndexBufferName(IndexBuffer* buffer, const char* name)
{
    Record("SetIndexBufferName", buffer, name);
    GfxDeviceNull::SetIndexBufferName(buffer, name);
}

void GfxDeviceRecording::SetGpuProgramName(GpuProgram* program, const char* name)
{
    Record("SetGpuProgramName", program, name);
    GfxDeviceNull::SetGpuProgramName(program, name);
}

// m is passed by non-const reference and changed, if at all, by the base version. The entry is
// written first and so holds the matrix that went in; the one that comes out is not logged.
void GfxDeviceRecording::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLTextureCoords, bool invertY) const
{
    Record("CalculateDeviceProjectionMatrix", m, usesOpenGLTextureCoords, invertY);
    GfxDeviceNull::CalculateDeviceProjectionMatrix(m, usesOpenGLTextureCoords, invertY);
}

void GfxDeviceRecording::UnbindObjects()
{
    Record("UnbindObjects");
    GfxDeviceNull::UnbindObjects();
}

RenderTextureFormat GfxDeviceRecording::GetDefaultRTFormat() const
{
    const size_t entry = BeginRecord("GetDefaultRTFormat");
    auto result = GfxDeviceNull::GetDefaultRTFormat();
    EndRecord(entry, result);
    return result;
}

RenderTextureFormat GfxDeviceRecording::GetDefaultHDRRTFormat() const
{
    const size_t entry = BeginRecord("GetDefaultHDRRTFormat");
    auto result = GfxDeviceNull::GetDefaultHDRRTFormat();
    EndRecord(entry, result);
    return result;
}

void* GfxDeviceRecording::GetNativeGfxDevice()
{
    const size_t entry = BeginRecord("GetNativeGfxDevice");
    auto result = GfxDeviceNull::GetNativeGfxDevice();
    EndRecord(entry, result);
    return result;
}

// The pointer's value is hidden as ptr or null, while GetNativeTextureID below returns an integer
// and so has its number logged.
void* GfxDeviceRecording::GetNativeTexturePointer(TextureID texture)
{
    const size_t entry = BeginRecord("GetNativeTexturePointer", texture);
    auto result = GfxDeviceNull::GetNativeTexturePointer(texture);
    EndRecord(entry, result);
    return result;
}

uint32_t GfxDeviceRecording::GetNativeTextureID(TextureID texture)
{
    const size_t entry = BeginRecord("GetNativeTextureID", texture);
    auto result = GfxDeviceNull::GetNativeTextureID(texture);
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::InsertCustomMarker(int marker)
{
    Record("InsertCustomMarker", marker);
    GfxDeviceNull::InsertCustomMarker(marker);
}

// Gives ids like cb3. The cb prefix keeps them apart from texture ids, which come from a different
// call and may carry the same number.
ComputeBufferID GfxDeviceRecording::CreateComputeBufferID()
{
    const size_t entry = BeginRecord("CreateComputeBufferID");
    auto result = GfxDeviceNull::CreateComputeBufferID();
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::FreeComputeBufferID(ComputeBufferID id)
{
    Record("FreeComputeBufferID", id);
    GfxDeviceNull::FreeComputeBufferID(id);
}

void GfxDeviceRecording::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    Record("SetComputeBufferData", buffer, data, size);
    GfxDeviceNull::SetComputeBufferData(buffer, data, size);
}

// The entry is written before dest is filled by the base version, and no result is appended, so
// the log does not tell what was read back.
void GfxDeviceRecording::GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t destSize)
{
    Record("GetComputeBufferData", buffer, dest, destSize);
    GfxDeviceNull::GetComputeBufferData(buffer, dest, destSize);
}

void GfxDeviceRecording::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID dest, unsigned destOffset)
{
    Record("CopyComputeBufferCount", source, dest, destOffset);
    GfxDeviceNull::CopyComputeBufferCount(source, dest, destOffset);
}

void GfxDeviceRecording::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    Record("SetRandomWriteTargetTexture", index, texture);
    GfxDeviceNull::SetRandomWriteTargetTexture(index, texture);
}

// The counterpart for buffers: the second argument reads as cb3 here and as tex3 in the texture
// version, so the two entries differ in more than the operation's name.
void GfxDeviceRecording::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    Record("SetRandomWriteTargetBuffer", index, buffer);
    GfxDeviceNull::SetRandomWriteTargetBuffer(index, buffer);
}

void GfxDeviceRecording::ClearRandomWriteTargets()
{
    Record("ClearRandomWriteTargets");
    GfxDeviceNull::ClearRandomWriteTargets();
}

// code points to unsigned bytes and not to char, so it takes the pointer branch and is not read as
// text. That matters, because the bytes need not end in a zero.
ComputeProgramHandle GfxDeviceRecording::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    const size_t entry = BeginRecord("CreateComputeProgram", code, codeSize);
    auto result = GfxDeviceNull::CreateComputeProgram(code, codeSize);
    EndRecord(entry, result);
    return result;
}

void GfxDeviceRecording::DestroyComputeProgram(ComputeProgramHandle& program)
{
    Record("DestroyComputeProgram", program);
    GfxDeviceNull::DestroyComputeProgram(program);
}

// The two vectors read as {} whether they are empty or full, since there is no Arg overload for
// containers. All three non-const references go on to the base version unchanged.
void GfxDeviceRecording::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel, std::vector<ComputeShaderCB>& constants, std::vector<ComputeShaderParam>& uniforms, bool preResolved)
{
    Record("ResolveComputeProgramResources", program, kernel, constants, uniforms, preResolved);
    GfxDeviceNull::ResolveComputeProgramResources(program, kernel, constants, uniforms, preResolved);
}

// outCBs is filled, if at all, by the base version after the entry was written. Only count and the
// presence of both arrays are in the log.
void GfxDeviceRecording::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* outCBs)
{
    Record("CreateComputeConstantBuffers", count, sizes, outCBs);
    GfxDeviceNull::CreateComputeConstantBuffers(count, sizes, outCBs);
}

void GfxDeviceRecording::DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs)
{
    Record("DestroyComputeConstantBuffers", count, cbs);
    GfxDeviceNull::DestroyComputeConstantBuffers(count, cbs);
}

// Element count and stride are logged separately: 100 elements of 16 bytes appear as 100, 16 and
// not as a total of 1600.
void GfxDeviceRecording::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, unsigned flags)
{
    Record("CreateComputeBuffer", id, count, stride, flags);
    GfxDeviceNull::CreateComputeBuffer(id, count, stride, flags);
}

void GfxDeviceRecording::DestroyComputeBuffer(ComputeBufferID id)
{
    Record("DestroyComputeBuffer", id);
    GfxDeviceNull::DestroyComputeBuffer(id);
}

void GfxDeviceRecording::SetComputeUniform(ComputeProgramHandle program, ComputeShaderParam& param, size_t size, const void* data)
{
    Record("SetComputeUniform", program, param, size, data);
    GfxDeviceNull::SetComputeUniform(program, param, size, data);
}

// cbDirty is written in decimal, so 5 stands for bits 0 and 2. The arrays are not followed;
// dataSize and count are the readable measures of what was passed.
void GfxDeviceRecording::UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs, unsigned cbDirty, size_t dataSize, const uint8_t* data, const uint32_t* cbSizes, const uint32_t* cbOffsets, const int* bindPoints)
{
    Record("UpdateComputeConstantBuffers", count, cbs, cbDirty, dataSize, data, cbSizes, cbOffsets, bindPoints);
    GfxDeviceNull::UpdateComputeConstantBuffers(count, cbs, cbDirty, dataSize, data, cbSizes, cbOffsets, bindPoints);
}

// Sixteen arguments go through the log in the order of the signature. The names are absent from
// the entry, so it has to be read by position, and a parameter added or moved must be changed in
// the signature, the Record call and the base call alike.
void GfxDeviceRecording::UpdateComputeResources(unsigned texCount, const TextureID* textures, const TextureDimension* texDims, const int* texBindPoints, unsigned samplerCount, const uint32_t* samplers, unsigned inBufferCount, const ComputeBufferID* inBuffers, const int* inBufferBindPoints, const int* inBufferCounters, unsigned outBufferCount, const ComputeBufferID* outBuffers, const TextureID* outTextures, const TextureDimension* outTexDims, const uint32_t* outBindPoints, const int* outCounters)
{
    Record("UpdateComputeResources", texCount, textures, texDims, texBindPoints, samplerCount, samplers, inBufferCount, inBuffers, inBufferBindPoints, inBufferCounters, outBufferCount, outBuffers, outTextures, outTexDims, outBindPoints, outCounters);
    GfxDeviceNull::UpdateComputeResources(texCount, textures, texDims, texBindPoints, samplerCount, samplers, inBufferCount, inBuffers, inBufferBindPoints, inBufferCounters, outBufferCount, outBuffers, outTextures, outTexDims, outBindPoints, outCounters);
}

void GfxDeviceRecording::SetComputeProgram(ComputeProgramHandle program)
{
    Record("SetComputeProgram", program);
    GfxDeviceNull::SetComputeProgram(program);
}

void GfxDeviceRecording::DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX, unsigned threadGroupsY, unsigned threadGroupsZ)
{
    Record("DispatchComputeProgram", program, threadGroupsX, threadGroupsY, threadGroupsZ);
    GfxDeviceNull::DispatchComputeProgram(program, threadGroupsX, threadGroupsY, threadGroupsZ);
}

void GfxDeviceRecording::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    Record("DrawNullGeometry", topology, vertexCount, instanceCount);
    GfxDeviceNull::DrawNullGeometry(topology, vertexCount, instanceCount);
}

// The draw's counts lie in a compute buffer, so the entry names that buffer and the offset into
// it, such as cb3, 16, but not how much would be drawn.
void GfxDeviceRecording::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID bufferWithArgs, unsigned argsOffset)
{
    Record("DrawNullGeometryIndirect", topology, bufferWithArgs, argsOffset);
    GfxDeviceNull::DrawNullGeometryIndirect(topology, bufferWithArgs, argsOffset);
}

void GfxDeviceRecording::SetStereoTarget(StereoscopicEye eye)
{
    Record("SetStereoTarget", eye);
    GfxDeviceNull::SetStereoTarget(eye);
}

void GfxDeviceRecording::BeginFrameVR(unsigned frame)
{
    Record("BeginFrameVR", frame);
    GfxDeviceNull::BeginFrameVR(frame);
}

void GfxDeviceRecording::EndFrameVR(unsigned frame)
{
    Record("EndFrameVR", frame);
    GfxDeviceNull::EndFrameVR(frame);
}

void GfxDeviceRecording::EndEyeVR(unsigned eye)
{
    Record("EndEyeVR", eye);
    GfxDeviceNull::EndEyeVR(eye);
}

int GfxDeviceRecording::GetMultiGPUCount()
{
    const size_t entry = BeginRecord("GetMultiGPUCount");
    auto result = GfxDeviceNull::GetMultiGPUCount();
    EndRecord(entry, result);
    return result;
}

int GfxDeviceRecording::GetCurrentGPU()
{
    const size_t entry = BeginRecord("GetCurrentGPU");
    auto result = GfxDeviceNull::GetCurrentGPU();
    EndRecord(entry, result);
    return result;
}

// The answer comes from the base version, and this class adds no switch to force a failure as it
// does for buffers and locks.
bool GfxDeviceRecording::ActivateDisplay(unsigned displayId)
{
    const size_t entry = BeginRecord("ActivateDisplay", displayId);
    auto result = GfxDeviceNull::ActivateDisplay(displayId);
    EndRecord(entry, result);
    return result;
}

bool GfxDeviceRecording::SetDisplayTarget(unsigned displayId)
{
    const size_t entry = BeginRecord("SetDisplayTarget", displayId);
    auto result = GfxDeviceNull::SetDisplayTarget(displayId);
    EndRecord(entry, result);
    return result;
}

// This can be logged because by the time anyone can call it, the constructor has set up m_Logging
// and the log.
void GfxDeviceRecording::OnDeviceCreated(bool callingFromRenderThread)
{
    Record("OnDeviceCreated", callingFromRenderThread);
    GfxDeviceNull::OnDeviceCreated(callingFromRenderThread);
}

bool GfxDeviceRecording::IsCombineModeSupported(unsigned combiner)
{
    const size_t entry = BeginRecord("IsCombineModeSupported", combiner);
    auto result = GfxDeviceNull::IsCombineModeSupported(combiner);
    EndRecord(entry, result);
    return result;
}

// texColors and fixedColors are pointers, so they read as ptr or null although Vector4f and
// ColorRGBAf passed by reference would be written out.
void GfxDeviceRecording::SetTextureCombinersThreadable(TextureCombinersHandle combiners, const TexEnvData* texEnvData, const Vector4f* texColors, const ColorRGBAf* fixedColors)
{
    Record("SetTextureCombinersThreadable", combiners, texEnvData, texColors, fixedColors);
    GfxDeviceNull::SetTextureCombinersThreadable(combiners, texEnvData, texColors, fixedColors);
}

// All three arguments are pointers to arrays, so an entry can only vary between ptr and null in
// its three places.
void GfxDeviceRecording::SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params, const uint8_t* const* paramsBuffer)
{
    Record("SetShadersThreadable", programs, params, paramsBuffer);
    GfxDeviceNull::SetShadersThreadable(programs, params, paramsBuffer);
}
