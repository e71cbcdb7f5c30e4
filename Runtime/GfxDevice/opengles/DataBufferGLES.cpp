/*
 * Keeps GL buffer objects in a pool sorted by usage and size, and points vertex attributes at such
 * buffers. AcquireBuffer hands a buffer out, its storage is made on first use, and Release gives
 * it back to the manager, which holds it as pending while the GPU may still read it and then as
 * live, open to reuse. Buffers stamp themselves with the manager's frame counter on render, update
 * and recreate, so AdvanceFrame has to run once per frame for their ages to mean anything.
 * SetVertexStateGLES stands apart from the pool and resolves vertex components to attribute
 * locations.
 */
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Four frames are taken to be enough for the GPU to be done with a buffer.
    const uint32_t kPendingFramesGLES = 4;

    // Indexed by the usage value, so the order here must follow that enum.
    const uint32_t kUsageToGLES[DataBufferGLES::kBufferUsageCount] = {
        GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STATIC_COPY, GL_STATIC_DRAW, GL_DYNAMIC_DRAW,
        GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW,
    };
}

// Makes no GL object: the size is only recorded, and Specify allocates the storage later.
DataBufferGLES::DataBufferGLES(BufferManagerGLES& manager, uint32_t size, int usage)
    : m_Manager(manager), m_Size(size), m_Usage(usage), m_GLUsage(mapBufferUsageToGLUsage(usage))
{
}

DataBufferGLES::~DataBufferGLES()
{
    // The pool is a process-wide static and can outlive the device, so gGL may be null here.
    if (m_Buffer != 0 && gGL != nullptr)
        gGL->DeleteBuffer(m_Buffer);
}

uint32_t DataBufferGLES::mapBufferUsageToGLUsage(int usage)
{
    if (usage < 0 || usage >= kBufferUsageCount)
    {
        ErrorString(Format("ERROR: Invalid DataBufferGLES usage: %d", usage));
        return GL_DYNAMIC_DRAW;
    }
    return kUsageToGLES[usage];
}

gl::BufferTarget DataBufferGLES::translateToBufferTarget(int usage)
{
    // Draws do not read the copy-write target, so binding there leaves the current vertex and
    // index bindings alone.
    if (gGraphicsCaps.gles.hasCopyBuffer)
        return gl::kCopyWriteBuffer;
    return usage == kStaticIndex || usage == kDynamicIndex ? gl::kElementArrayBuffer : gl::kArrayBuffer;
}

void DataBufferGLES::Release() { m_Manager.ReleaseBuffer(this); }

void DataBufferGLES::Specify(uint32_t size, const void* data)
{
    const gl::BufferTarget target = translateToBufferTarget(m_Usage);
    if (m_Buffer != 0)
        gGL->RecreateBuffer(m_Buffer, target, size, data, m_GLUsage);
    else
        m_Buffer = gGL->CreateBuffer(target, size, data, m_GLUsage);
    RecordRecreate(size);
}

void DataBufferGLES::EnsureStorage(uint32_t size)
{
    // Never shrinks: a valid buffer of 1024 bytes asked for 512 stays as it is, while asking for
    // 2048 respecifies it and drops the old contents.
    if (m_StorageValid && m_Size >= size)
        return;
    Specify(size, nullptr);
}

void DataBufferGLES::RecreateStorage(uint32_t size) { Specify(size, nullptr); }
void DataBufferGLES::RecreateWithData(uint32_t size, const void* data) { Specify(size, data); }

void DataBufferGLES::Upload(uint32_t offset, uint32_t size, const void* data)
{
    if (!m_StorageValid)
    {
        // A write that covers the whole buffer becomes the allocation itself, which spares a
        // separate sub-data call. This path stamps the recreate frame and not the update frame.
        if (offset == 0 && size == m_Size)
        {
            Specify(m_Size, data);
            return;
        }
        Specify(m_Size, nullptr);
    }
    if (data != nullptr)
        gGL->UploadBufferSubData(m_Buffer, translateToBufferTarget(m_Usage), offset, size, data);
    m_LastUpdated = m_Manager.GetFrame();
}

void* DataBufferGLES::Map(uint32_t offset, uint32_t size, uint32_t access)
{
    if (!m_StorageValid)
        Specify(m_Size, nullptr);
    // Remembered for Unmap, which leaves the update stamp alone when the mapping could not have
    // written anything.
    m_ReadOnlyMap = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return gGL->MapBuffer(m_Buffer, translateToBufferTarget(m_Usage), offset, size, access);
}

void DataBufferGLES::FlushMappedRange(uint32_t offset, uint32_t size)
{
    if (gGraphicsCaps.gles.hasMapBufferRange)
        gGL->FlushBuffer(m_Buffer, translateToBufferTarget(m_Usage), offset, size);
}

void DataBufferGLES::Unmap()
{
    gGL->UnmapBuffer(m_Buffer, translateToBufferTarget(m_Usage));
    if (!m_ReadOnlyMap)
        m_LastUpdated = m_Manager.GetFrame();
    m_ReadOnlyMap = false;
}

void DataBufferGLES::CopySubData(const DataBufferGLES& source, uint32_t sourceOffset, uint32_t destOffset, uint32_t size)
{
    // Passing the buffer's own size allocates only when storage is missing, so existing bytes
    // outside the copied range survive.
    EnsureStorage(m_Size);
    gGL->CopyBufferSubData(source.m_Buffer, m_Buffer, sourceOffset, destOffset, size);
    m_LastUpdated = m_Manager.GetFrame();
}

void DataBufferGLES::RecordRender() { m_LastRendered = m_Manager.GetFrame(); }
void DataBufferGLES::RecordUpdate() { m_LastUpdated = m_Manager.GetFrame(); }

void DataBufferGLES::RecordRecreate(uint32_t size)
{
    m_Size = size;
    m_LastRecreated = m_Manager.GetFrame();
    m_StorageValid = true;
}

uint32_t DataBufferGLES::GetRenderAge() const { return m_Manager.GetFrame() - m_LastRendered; }
uint32_t DataBufferGLES::GetUpdateAge() const { return m_Manager.GetFrame() - m_LastUpdated; }
uint32_t DataBufferGLES::GetRecreateAge() const { return m_Manager.GetFrame() - m_LastRecreated; }

// Only the render stamp counts: a buffer last rendered in frame 10 is busy through frame 13 and
// free from frame 14.
bool BufferUpdateCausesStallGLES(const DataBufferGLES& buffer) { return buffer.GetRenderAge() < kPendingFramesGLES; }

// ---------------------------------------------------------------------------
// The pool

BufferManagerGLES::~BufferManagerGLES() { Clear(); }

DataBufferGLES* BufferManagerGLES::AcquireBuffer(uint32_t size, int usage)
{
    // A usage out of range is clamped just to index the array; it then fails the usage == slot
    // test and gets a new buffer.
    const int slot = std::clamp(usage, 0, static_cast<int>(DataBufferGLES::kBufferUsageCount) - 1);
    std::multimap<uint32_t, DataBufferGLES*>& live = m_LiveBuffers[slot];
    // Finds the smallest pooled buffer that fits. For 1000 bytes, sizes 1000 to 1999 are taken and
    // 2000 is not; the 2ull keeps the doubling from overflowing 32 bits. A reused buffer keeps its
    // own, possibly larger, size.
    auto found = live.lower_bound(size);
    // A buffer twice the size or more is kept for requests it fits better.
    if (found != live.end() && found->first < 2ull * size && usage == slot)
    {
        DataBufferGLES* buffer = found->second;
        // Once erased, the buffer is the caller's until it is released; the pool no longer lists
        // it.
        live.erase(found);
        return buffer;
    }
    return ORLIM_NEW(DataBufferGLES, kMemGfxDevice)(*this, size, usage);
}

void BufferManagerGLES::InsertLive(DataBufferGLES* buffer)
{
    const int slot = std::clamp(buffer->GetUsage(), 0, static_cast<int>(DataBufferGLES::kBufferUsageCount) - 1);
    // The key is the size at this moment, so a buffer must not be respecified to another size
    // while it is pooled.
    m_LiveBuffers[slot].emplace(buffer->GetSize(), buffer);
}

void BufferManagerGLES::ReleaseBuffer(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    if (BufferUpdateCausesStallGLES(*buffer))
        m_PendingBuffers.push_back(buffer);
    else
        InsertLive(buffer);
}

void BufferManagerGLES::AdvanceFrame()
{
    ++m_CurrentFrame;
    for (size_t i = 0; i < m_PendingBuffers.size();)
    {
        DataBufferGLES* buffer = m_PendingBuffers[i];
        if (buffer->GetRenderAge() >= kPendingFramesGLES)
        {
            InsertLive(buffer);
            // The last entry fills the gap and i stays put, so the moved buffer is examined next.
            m_PendingBuffers[i] = m_PendingBuffers.back();
            m_PendingBuffers.pop_back();
        }
        else
            ++i;
    }
    if (m_CurrentFrame % 10 != 0)
        return;
    const float k = 1.0f / 6000.0f;
    for (std::multimap<uint32_t, DataBufferGLES*>& live : m_LiveBuffers)
        for (auto it = live.begin(); it != live.end();)
        {
            DataBufferGLES* buffer = it->second;
            // Size and idle time add up, so large buffers go sooner. One of 600000 bytes is capped
            // at 50 points and goes at age 9, while one of 600 bytes has 0.1 points and stays
            // until age 59. The scan runs every tenth frame, so the actual deletion can come
            // later.
            const float score = std::min(static_cast<float>(buffer->GetSize()) * k, 50.0f) + static_cast<float>(buffer->GetRenderAge());
            if (score >= 59.0f)
            {
                it = live.erase(it);
                ORLIM_DELETE(buffer, kMemGfxDevice);
            }
            else
                ++it;
        }
}

// Counts pending buffers too, although they cannot be acquired yet; GetLiveCount leaves them out.
size_t BufferManagerGLES::GetTotalFreeSize() const
{
    size_t total = 0;
    for (const DataBufferGLES* buffer : m_PendingBuffers)
        total += buffer->GetSize();
    for (const std::multimap<uint32_t, DataBufferGLES*>& live : m_LiveBuffers)
        for (const auto& entry : live)
            total += entry.second->GetSize();
    return total;
}

size_t BufferManagerGLES::GetLiveCount() const
{
    size_t count = 0;
    for (const std::multimap<uint32_t, DataBufferGLES*>& live : m_LiveBuffers)
        count += live.size();
    return count;
}

void BufferManagerGLES::Clear()
{
    for (DataBufferGLES*& buffer : m_PendingBuffers)
        ORLIM_DELETE(buffer, kMemGfxDevice);
    m_PendingBuffers.clear();
    for (std::multimap<uint32_t, DataBufferGLES*>& live : m_LiveBuffers)
    {
        for (auto& entry : live)
            ORLIM_DELETE(entry.second, kMemGfxDevice);
        live.clear();
    }
}

// Reaches pooled buffers only; those handed out at the time are not listed here. Disowning must
// come before Clear, whose deletes would otherwise pass stale names to GL.
void BufferManagerGLES::InvalidateAll()
{
    // The context that owned the names is gone: forget them instead of deleting them.
    for (DataBufferGLES* buffer : m_PendingBuffers)
        buffer->Disown();
    for (std::multimap<uint32_t, DataBufferGLES*>& live : m_LiveBuffers)
        for (auto& entry : live)
            entry.second->Disown();
    Clear();
}

BufferManagerGLES& GetBufferManagerGLES()
{
    // Process-wide: buffers released after the device is gone still find their pool.
    static BufferManagerGLES s_BufferManagerGLES;
    return s_BufferManagerGLES;
}

// ---------------------------------------------------------------------------
// Vertex input

void SetVertexStateGLES(const ChannelAssigns& channels, const VertexDeclarationGLES& declaration, const VertexStreamSource* streams,
                        int streamCount, int defaultVertexCount)
{
    ApiGLES& api = *gGL;
    const int maxAttributes = std::min(gGraphicsCaps.gles.maxAttributes, static_cast<int>(ApiGLES::kVertexAttribCount));
    // One bit per location set up by this call. A component skipped by any continue below leaves
    // its bit clear, so its location is disabled at the end.
    uint32_t enabled = 0;
    const uint32_t mask = channels.GetTargetMap();
    for (int component = 0; component < kVertexCompCount && (mask >> component) != 0; ++component)
    {
        if ((mask & (1u << component)) == 0)
            continue;
        const ShaderChannel channel = channels.GetSourceForTarget(static_cast<VertexComponent>(component));
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = declaration.channels.channels[channel];
        if (info.dimension == 0)
            continue;
        VertexStreamSource stream;
        // A stream index equal to streamCount, one past the caller's streams, stands for the
        // device's default vertex buffer, used for channels the mesh lacks. It counts only with a
        // non-zero defaultVertexCount; otherwise the component is skipped.
        if (defaultVertexCount != 0 && info.stream == streamCount)
            stream = GetRealGfxDevice().GetDefaultVertexBuffer(channel == kShaderChannelColor || channel == kShaderChannelTangent ? 1 : 0,
                                                              defaultVertexCount);
        else if (info.stream < streamCount)
            stream = streams[info.stream];
        else
            continue;
        DataBufferGLES* buffer = GetVertexDataBufferGLES(stream.buffer);
        if (buffer == nullptr)
            continue;

        // The color format is always passed as four components, whatever dimension the channel
        // states.
        const int size = info.format == kChannelFormatColor ? 4 : info.dimension;
        gl::VertexArrayAttribKind kind = gl::kVertexArrayAttribFloat;
        int location = -1;
        if (component == kVertexCompVertex || component == kVertexCompNormal)
            location = component;
        else if (component == kVertexCompColor)
        {
            location = 1;
            kind = gl::kVertexArrayAttribSNorm;
        }
        else if (component == kVertexCompTexCoord)
        {
            printf_console("Warning: unspecified texcoord bound\n");
            continue;
        }
        else
        {
            // One numbering with the programs' attribute binding: component - 1 from the
            // first texture coordinate on.
            location = component - 1;
            if (component >= 12)
                kind = gl::kVertexArrayAttribSNorm;
        }
        // Comes after the choices above so that 32-bit unsigned data is passed as integers even
        // where the component asked for normalized values.
        if (info.format == kChannelFormatUInt32)
            kind = gl::kVertexArrayAttribInteger;
        // Locations start at 0, so with a limit of 16 the last usable one is 15.
        if (location >= maxAttributes)
        {
            printf_console("Warning: Exceeds maximum vertex attributes.\n");
            continue;
        }
        api.EnableVertexArrayAttrib(location, buffer->GetBuffer(), kind, size, info.format, static_cast<int>(stream.stride),
                                    reinterpret_cast<const void*>(static_cast<uintptr_t>(info.offset)));
        enabled |= 1u << location;
    }
    // Turns off arrays left enabled by earlier draws, which could still point at other buffers.
    // The loop starts at 1, so location 0 is never disabled here.
    for (int location = 1; location < maxAttributes; ++location)
        if ((enabled & (1u << location)) == 0)
            api.DisableVertexArrayAttrib(location);
}
