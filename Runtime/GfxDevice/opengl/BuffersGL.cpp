/*
 * Feeds geometry to legacy OpenGL: data is written into buffers, vertex layouts become client
 * array pointers, and draw ranges become DrawElements or DrawArrays calls. A buffer holds either a
 * GL name or a system-memory copy, and the same pointer code serves both by binding name 0 for the
 * copy. DeviceStateGL mirrors the bound names, the enabled arrays and the last pointers so that
 * repeated GL calls can be skipped. Code that changes GL directly therefore has to update or
 * invalidate that mirror. A new buffer has no storage until an update gives it some, and each
 * begin of a write is closed by its end call before drawing.
 */
#include "Runtime/GfxDevice/opengl/BuffersGL.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Graphics/Mesh/GenericDynamicVBO.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

// The header spells both targets as bare numbers; these checks stop the build if they differ from
// GL's constants.
static_assert(IndexBufferGL::kTarget == GL_ELEMENT_ARRAY_BUFFER_ARB, "index buffer target");
static_assert(VertexBufferGL::kTarget == GL_ARRAY_BUFFER_ARB, "vertex buffer target");

namespace
{
    // Indexed directly by a range's topology value, so the order has to follow the topology enum.
    // DrawBuffers skips values at or beyond kTopologyCountGL.
    const GLenum kTopologyGL[] = { GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_QUADS, GL_LINES, GL_LINE_STRIP, GL_POINTS };
    const int kTopologyCountGL = sizeof(kTopologyGL) / sizeof(kTopologyGL[0]);
    const GLenum kChannelTypeGL[kChannelFormatCount] = { GL_FLOAT, GL_HALF_FLOAT, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT };

    GLenum TranslateType(int format)
    {
        return format >= 0 && format < kChannelFormatCount ? kChannelTypeGL[format] : GL_FLOAT;
    }

    // Returns a reference so that callers can both compare the tracked name and overwrite it.
    // Every target other than the element array shares the array buffer slot.
    unsigned& BoundNameFor(DeviceStateGL& state, unsigned target)
    {
        return target == GL_ELEMENT_ARRAY_BUFFER_ARB ? state.boundElementArrayBuffer : state.boundArrayBuffer;
    }

    void BindBuffer(DeviceStateGL& state, unsigned target, unsigned name)
    {
        unsigned& bound = BoundNameFor(state, target);
        // Skipping the call is correct only while the tracked name matches what GL really has
        // bound.
        if (bound == name)
            return;
        g_GL->BindBufferARB(target, name);
        bound = name;
    }

    void DisableComponent(DeviceStateGL& state, int component)
    {
        if (component <= kVertexCompNormal)
        {
            static const GLenum kArrays[] = { GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY };
            g_GL->DisableClientState(kArrays[component]);
        }
        else if (component < 12)
        {
            // The coordinate array calls act on the active client texture unit, so the unit has to
            // be selected first.
            g_GL->ClientActiveTextureARB(GL_TEXTURE0_ARB + component - kVertexCompTexCoord0);
            g_GL->DisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        else
            g_GL->DisableVertexAttribArrayARB(component - 12);
        state.clientArrayEnabled[component] = 0;
        state.clientArrayEnabledMask &= ~(1u << component);
        // A cleared entry has count 0, which no real channel has, so the next bind of this
        // component misses the cache and enables the array again. Without this, a bind with the
        // old pointer would be skipped and the array would stay off.
        std::memset(&state.pointerCache[component], 0, sizeof(state.pointerCache[component]));
    }

    // The components the context has: position, colour, normal, the coordinate sets
    // and the generic attributes it reports.
    bool ComponentExists(int component)
    {
        if (component <= kVertexCompNormal)
            return true;
        // The unnumbered coordinate component belongs to no texture unit, so there is no array to
        // switch.
        if (component == kVertexCompTexCoord)
            return false;
        if (component < 12)
            return component - kVertexCompTexCoord0 < gGraphicsCaps.gl.maxTexCoords;
        // Generic attributes start at component 12: with 16 attributes reported, components 12 to
        // 27 exist, and component 14 is attribute 2.
        return component - 12 < gGraphicsCaps.gl.maxVertexAttribs;
    }

    template<class Buffer>
    void UnmapBuffer(GfxDeviceGL& device, Buffer& buffer)
    {
        if (!buffer.HasStorage())
        {
            printf_console("OPENGL: attempt to use null buffer\n");
            return;
        }
        // A zero mapped size means no write is open, so ending a write twice does nothing the
        // second time.
        if (buffer.m_MappedSize == 0)
            return;
        if (buffer.m_GLName != 0)
        {
            device.ExecWorkaroundBufferBindingTracking();
            BindBuffer(device.GetState(), Buffer::kTarget, buffer.m_GLName);
            // The flush offset counts from the start of the mapped range, not of the buffer. After
            // mapping 512 bytes at offset 256, flushing 0 to 512 covers exactly the bytes that
            // were mapped. It has to come before the unmap, as GL does not promise that unflushed
            // writes arrive.
            if (buffer.m_ExplicitFlush && gGraphicsCaps.gl.hasMapBufferRange)
                g_GL->FlushMappedBufferRange(Buffer::kTarget, 0, buffer.m_MappedSize);
            g_GL->UnmapBufferARB(Buffer::kTarget);
        }
        buffer.m_MappedOffset = 0;
        buffer.m_MappedSize = 0;
    }

    template<class Buffer>
    void* MapBuffer(GfxDeviceGL& device, Buffer& buffer, size_t offset, size_t size)
    {
        if (!buffer.HasStorage())
        {
            printf_console("GL: attempt to use null buffer\n");
            return nullptr;
        }
        // Closes a write still open on this buffer, since GL refuses to map a buffer that is
        // already mapped.
        UnmapBuffer(device, buffer);
        // A size of 0 asks for the whole buffer: with m_Size 1024, offset 0 and size 0 become a
        // 1024-byte write.
        const bool whole = size == 0;
        if (whole)
            size = buffer.m_Size;
        buffer.m_MappedOffset = static_cast<uint32_t>(offset);
        buffer.m_MappedSize = static_cast<uint32_t>(size);
        // A system-memory buffer needs no GL call: the caller writes straight into the copy, and
        // the later unmap only resets the mapped range.
        if (buffer.m_GLName == 0)
            return buffer.m_SystemCopy.data() + offset;

        device.ExecWorkaroundBufferBindingTracking();
        BindBuffer(device.GetState(), Buffer::kTarget, buffer.m_GLName);
        const bool wholeBuffer = offset == 0 && size == buffer.m_Size;
        // The explicit-flush access bits chosen below carry no invalidate flag, so the old
        // contents are discarded here where the context offers the call. The caller must then
        // write every byte of the range it asked for, as the previous bytes are undefined.
        if (gGraphicsCaps.gl.hasInvalidateSubData && buffer.m_ExplicitFlush)
        {
            if (wholeBuffer)
                g_GL->InvalidateBufferData(buffer.m_GLName);
            else
                g_GL->InvalidateBufferSubData(buffer.m_GLName, offset, size);
        }
        if (!gGraphicsCaps.gl.hasMapBufferRange)
        {
            // This older call maps the entire buffer, so the offset is added by hand. A failed map
            // stays null instead of turning into a small bogus address.
            uint8_t* base = static_cast<uint8_t*>(g_GL->MapBufferARB(Buffer::kTarget, GL_WRITE_ONLY_ARB));
            return base != nullptr ? base + offset : nullptr;
        }
        // Discarding old contents spares the driver from waiting for draws that still read them.
        // Only a write of the full buffer may discard all of it; a partial one discards just its
        // own range.
        GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
        if (buffer.m_ExplicitFlush)
            access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT;
        else if (wholeBuffer)
            access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
        return g_GL->MapBufferRange(Buffer::kTarget, offset, size, access);
    }

    template<class Buffer>
    void DeleteGLName(DeviceStateGL& state, Buffer& buffer)
    {
        if (buffer.m_GLName == 0)
            return;
        // GL resets a binding to 0 when the bound buffer is deleted, and the tracked name has to
        // follow.
        unsigned& bound = BoundNameFor(state, Buffer::kTarget);
        if (bound == buffer.m_GLName)
            bound = 0;
        g_GL->DeleteBuffersARB(1, &buffer.m_GLName);
        buffer.m_GLName = 0;
    }

    template<class Buffer>
    void UpdateBuffer(GfxDeviceGL& device, Buffer& buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data)
    {
        // A write left open is closed first, because the steps below may delete the storage it
        // points into.
        if (buffer.m_MappedSize != 0)
            UnmapBuffer(device, buffer);
        buffer.m_Label = label;
        // Storage is remade whenever mode or size changes: going from 4096 to 2048 bytes makes a
        // new GL buffer, while a second 4096-byte update in the same mode writes into the existing
        // one. System-memory buffers have no GL name, so they take this branch on every update.
        if (buffer.m_GLName == 0 || mode != buffer.m_Mode || size != buffer.m_Size)
        {
            buffer.m_Mode = mode;
            buffer.m_Size = static_cast<uint32_t>(size);
            if (mode == kGfxBufferModeDynamicVBO)
            {
                // System memory only: the dynamic vertex buffer draws from client pointers.
                DeleteGLName(device.GetState(), buffer);
                // Without data the old bytes are kept and only the grown tail is zeroed: going
                // from 100 to 160 bytes clears bytes 100 to 159.
                const size_t old = buffer.m_SystemCopy.size();
                buffer.m_SystemCopy.resize_uninitialized(size);
                if (data != nullptr)
                    std::memcpy(buffer.m_SystemCopy.data(), data, size);
                else if (size > old)
                    std::memset(buffer.m_SystemCopy.data() + old, 0, size - old);
                return;
            }
            // A buffer leaving system memory gives up its copy, so just one kind of storage is
            // held at a time.
            buffer.m_SystemCopy.clear();
            buffer.m_SystemCopy.shrink_to_fit();
            DeleteGLName(device.GetState(), buffer);
            g_GL->GenBuffersARB(1, &buffer.m_GLName);
            device.ExecWorkaroundBufferBindingTracking();
            BindBuffer(device.GetState(), Buffer::kTarget, buffer.m_GLName);
            g_GL->BufferDataARB(Buffer::kTarget, size, data, mode != kGfxBufferModeImmutable ? GL_STREAM_DRAW_ARB : GL_STATIC_DRAW_ARB);
            // Decided anew with each GL store, as both the access bits in MapBuffer and the flush
            // in UnmapBuffer depend on it.
            buffer.m_ExplicitFlush = data == nullptr && mode != kGfxBufferModeImmutable;
            return;
        }
        // With mode and size unchanged, an update without data leaves the contents alone.
        if (data == nullptr)
            return;
        void* destination = MapBuffer(device, buffer, 0, size);
        if (destination == nullptr)
            return;
        std::memcpy(destination, data, size);
        UnmapBuffer(device, buffer);
    }

    template<class Buffer>
    void ForgetBinding(DeviceStateGL& state, Buffer* buffer)
    {
        // GL drops the binding of a deleted buffer, and the arrays that pointed into it.
        unsigned& bound = BoundNameFor(state, Buffer::kTarget);
        if (buffer->m_GLName != 0 && bound == buffer->m_GLName)
            bound = 0;
        // The pointer cache describes vertex arrays only, so index buffers have nothing to clear
        // there. Name 0 is excluded because it marks empty entries and arrays in system memory,
        // which do not belong to this buffer.
        if (Buffer::kTarget != GL_ARRAY_BUFFER_ARB || buffer->m_GLName == 0)
            return;
        // GL may hand the same name to a later buffer. An entry left behind would then match it
        // and the pointer call would be skipped.
        for (VertexPointerCacheGL& cache : state.pointerCache)
            if (cache.buffer == buffer->m_GLName)
                std::memset(&cache, 0, sizeof(cache));
    }

    const void* OffsetPointer(const uint8_t* base, size_t offset)
    {
        // Added as integers because base is null for GL buffers, where the result is a byte offset
        // rather than an address.
        return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + offset);
    }
}

template<class Base, unsigned Target>
GLBuffer<Base, Target>::~GLBuffer()
{
    if (m_GLName != 0)
    {
        if (m_MappedSize != 0)
        {
            g_GL->BindBufferARB(Target, m_GLName);
            g_GL->UnmapBufferARB(Target);
        }
        g_GL->DeleteBuffersARB(1, &m_GLName);
    }
}

template class GLBuffer<IndexBuffer, 0x8893>;
template class GLBuffer<VertexBuffer, 0x8892>;

// ---------------------------------------------------------------------------
// Declarations

VertexDeclaration* VertexDeclarationCacheGL::CreateVertexDeclaration(const VertexChannelsInfo& key)
{
    return ORLIM_NEW(VertexDeclarationGL, kMemGfxDevice)(key);
}

void VertexDeclarationCacheGL::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    ORLIM_DELETE(declaration, kMemGfxDevice);
}

// ---------------------------------------------------------------------------
// Binding

void BindArrayBuffer(DeviceStateGL& state, unsigned name) { BindBuffer(state, GL_ARRAY_BUFFER_ARB, name); }
void BindElementArrayBuffer(DeviceStateGL& state, unsigned name) { BindBuffer(state, GL_ELEMENT_ARRAY_BUFFER_ARB, name); }

void UnbindVertexBuffersGL(DeviceStateGL& state)
{
    // Both calls go to GL whatever is tracked. The tracked names then become ~0u, which differs
    // from 0, so even a following bind of 0 is issued.
    g_GL->BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    g_GL->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    state.boundArrayBuffer = ~0u;
    state.boundElementArrayBuffer = ~0u;
}

void DisableVertexAttribs(DeviceStateGL& state, uint32_t keep)
{
    // Each pass handles the lowest set bit and then clears it. With arrays 0, 1 and 2 enabled
    // (mask 7) and keep 1, off starts at 6, so components 1 and 2 are disabled in turn.
    for (uint32_t off = state.clientArrayEnabledMask & ~keep; off != 0; off &= off - 1)
    {
        const int component = __builtin_ctz(off);
        if (ComponentExists(component))
            DisableComponent(state, component);
    }
}

void InvalidateVertexAttribGL(DeviceStateGL& state)
{
    // Nothing is known of what GL has on: every array the context has goes off.
    state.clientArrayEnabledMask = 0;
    for (int component = 0; component < kVertexCompCount; ++component)
    {
        // Entry points can be null on a context without the extension. Components from 4 up need
        // the client texture call, and those from 12 up also need the attribute call.
        const bool reachable = (component < 4 || g_GL->ClientActiveTextureARB != nullptr) && (component < 12 || g_GL->DisableVertexAttribArrayARB != nullptr);
        if (ComponentExists(component) && reachable)
            state.clientArrayEnabledMask |= 1u << component;
    }
    // The mask now claims that every reachable array is on, so this issues a real disable for
    // each. The clearing below also covers components that were not reachable.
    DisableVertexAttribs(state, 0);
    std::memset(state.clientArrayEnabled, 0, sizeof(state.clientArrayEnabled));
    state.clientArrayEnabledMask = 0;
    std::memset(state.pointerCache, 0, sizeof(state.pointerCache));
}

void BindDefaultVertexArray(DeviceStateGL& state, const ChannelAssigns& channels, const VertexDeclarationGL& declaration,
                            const VertexStreamSource* streams, int streamCount, uint32_t baseVertex)
{
    uint32_t used = 0;
    for (uint32_t targets = channels.GetTargetMap() & ((1u << kVertexCompCount) - 1); targets != 0; targets &= targets - 1)
    {
        const int component = __builtin_ctz(targets);
        const int channel = channels.GetSourceForTarget(static_cast<VertexComponent>(component));
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = declaration.m_Info.channels[channel];
        if (info.dimension == 0)
        {
            // With the colour array off, GL uses the current colour for every vertex, so a layout
            // without colours draws as white.
            if (component == kVertexCompColor)
                g_GL->Color4f(1.0f, 1.0f, 1.0f, 1.0f);
            continue;
        }
        // A component without a usable stream never enters used, so its array is switched off at
        // the end.
        if (info.stream >= streamCount || streams[info.stream].buffer == nullptr)
            continue;
        const VertexBufferGL& buffer = *static_cast<const VertexBufferGL*>(streams[info.stream].buffer);
        if (!buffer.HasStorage())
            continue;

        const int stride = static_cast<int>(streams[info.stream].stride);
        // For a GL buffer the client pointer is null and this is a plain offset: channel offset
        // 12, base vertex 100 and stride 32 give 12 + 3200 = 3212. For a system copy the same sum
        // is added to the copy's address.
        const void* pointer = OffsetPointer(buffer.GetClientPointer(), info.offset + static_cast<size_t>(baseVertex) * stride);
        const int count = info.dimension;
        const int type = static_cast<int>(TranslateType(info.format));
        // Set before the cache test, because an array whose pointer is already right must still
        // survive the final disable.
        used |= 1u << component;

        VertexPointerCacheGL& cache = state.pointerCache[component];
        if (cache.buffer == buffer.m_GLName && cache.count == count && cache.type == type && cache.stride == stride && cache.pointer == pointer)
            continue;
        cache = VertexPointerCacheGL{ buffer.m_GLName, count, type, stride, pointer };
        // GL records the bound array buffer at the moment of the pointer call, so the bind has to
        // come first. Name 0 makes GL read the pointer as a memory address.
        BindBuffer(state, GL_ARRAY_BUFFER_ARB, buffer.m_GLName);
        const bool enable = state.clientArrayEnabled[component] != 1;
        if (component == kVertexCompVertex)
        {
            g_GL->VertexPointer(count, type, stride, pointer);
            if (enable)
                g_GL->EnableClientState(GL_VERTEX_ARRAY);
        }
        else if (component == kVertexCompColor)
        {
            g_GL->ColorPointer(count, type, stride, pointer);
            if (enable)
                g_GL->EnableClientState(GL_COLOR_ARRAY);
        }
        else if (component == kVertexCompNormal)
        {
            g_GL->NormalPointer(type, stride, pointer);
            if (enable)
                g_GL->EnableClientState(GL_NORMAL_ARRAY);
        }
        else if (component == kVertexCompTexCoord)
        {
            printf_console("Warning: unspecified texcoord bound\n");
            continue;
        }
        else if (component < 12)
        {
            g_GL->ClientActiveTextureARB(GL_TEXTURE0_ARB + component - kVertexCompTexCoord0);
            g_GL->TexCoordPointer(count, type, stride, pointer);
            if (enable)
                g_GL->EnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        else
        {
            // GL_TRUE normalizes integer formats: an unsigned byte of 255 reaches the shader as
            // 1.0. Float data is unaffected.
            g_GL->VertexAttribPointerARB(component - 12, count, type, GL_TRUE, stride, pointer);
            if (enable)
                g_GL->EnableVertexAttribArrayARB(component - 12);
        }
        state.clientArrayEnabled[component] = 1;
        state.clientArrayEnabledMask |= 1u << component;
    }
    DisableVertexAttribs(state, used);
}

// Leftover elements that complete no primitive are dropped: 7 elements make 2 triangles, 5 strip
// triangles, 3 lines or 6 line strip segments.
int PrimitiveCountGL(int topology, int n)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return n / 3;
        case kPrimitiveTriangleStrip: return n > 2 ? n - 2 : 0;
        case kPrimitiveQuads: return n / 4;
        case kPrimitiveLines: return n / 2;
        case kPrimitiveLineStrip: return n > 1 ? n - 1 : 0;
        case kPrimitivePoints: return n;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Device operations

IndexBuffer* GfxDeviceGL::CreateIndexBuffer()
{
    IndexBufferGL* buffer = ORLIM_NEW(IndexBufferGL, kMemGfxDevice)();
    OnCreateIndexBuffer(buffer);
    return buffer;
}

VertexBuffer* GfxDeviceGL::CreateVertexBuffer()
{
    VertexBufferGL* buffer = ORLIM_NEW(VertexBufferGL, kMemGfxDevice)();
    OnCreateVertexBuffer(buffer);
    return buffer;
}

void GfxDeviceGL::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data, unsigned)
{
    if (buffer != nullptr)
        UpdateBuffer(*this, *static_cast<IndexBufferGL*>(buffer), mode, label, size, data);
}

void GfxDeviceGL::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data, unsigned)
{
    if (buffer != nullptr)
        UpdateBuffer(*this, *static_cast<VertexBufferGL*>(buffer), mode, label, size, data);
}

void* GfxDeviceGL::BeginWriteIndices(IndexBuffer* buffer, size_t offset, size_t size)
{
    return buffer != nullptr ? MapBuffer(*this, *static_cast<IndexBufferGL*>(buffer), offset, size) : nullptr;
}

void* GfxDeviceGL::BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size)
{
    return buffer != nullptr ? MapBuffer(*this, *static_cast<VertexBufferGL*>(buffer), offset, size) : nullptr;
}

// The size argument is ignored: the unmap uses the range recorded when the write began.
void GfxDeviceGL::EndWriteIndices(IndexBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        UnmapBuffer(*this, *static_cast<IndexBufferGL*>(buffer));
}

void GfxDeviceGL::EndWriteVertices(VertexBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        UnmapBuffer(*this, *static_cast<VertexBufferGL*>(buffer));
}

void GfxDeviceGL::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    IndexBufferGL* gl = static_cast<IndexBufferGL*>(buffer);
    // Has to run before the delete, while m_GLName is still readable; the destructor has no access
    // to the device state and cannot correct it.
    ForgetBinding(m_State, gl);
    OnDeleteIndexBuffer(buffer);
    ORLIM_DELETE(gl, kMemGfxDevice);
}

void GfxDeviceGL::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    VertexBufferGL* gl = static_cast<VertexBufferGL*>(buffer);
    ForgetBinding(m_State, gl);
    OnDeleteVertexBuffer(buffer);
    ORLIM_DELETE(gl, kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGL::GetVertexDeclaration(const VertexChannelsInfo& declKey)
{
    // The cache keeps ownership and hands the same pointer to every caller with an equal key, so
    // callers must not destroy it.
    return m_VertexDeclCache->GetVertexDecl(declKey);
}

DynamicVBO* GfxDeviceGL::CreateDynamicVBO()
{
    return ORLIM_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, kGfxBufferModeDynamicVBO, 0, 0);
}

void GfxDeviceGL::DrawBuffers(IndexBuffer* indexBuf, const VertexStreamSource* vertexStreams, int vertexStreamCount,
                              const DrawBuffersRange* drawRanges, int drawRangeCount, VertexDeclaration* vertexDecl,
                              const ChannelAssigns& channels)
{
    // At least one range is required, as the first one's base vertex is read before the loop.
    if (vertexDecl == nullptr || drawRangeCount <= 0)
        return;
    const VertexDeclarationGL& declaration = *static_cast<const VertexDeclarationGL*>(vertexDecl);
    const IndexBufferGL* indices = static_cast<const IndexBufferGL*>(indexBuf);
    // An index buffer without storage draws nothing; only a null one selects the non-indexed path.
    if (indices != nullptr && !indices->HasStorage())
        return;

    uint32_t boundBase = drawRanges[0].baseVertex;
    BindDefaultVertexArray(m_State, channels, declaration, vertexStreams, vertexStreamCount, boundBase);
    BeforeDrawCall();
    // Indices in system memory have name 0, which makes DrawElements read its last argument as an
    // address instead of an offset.
    if (indices != nullptr)
        BindElementArrayBuffer(m_State, indices->m_GLName);

    const bool gather = m_Stats.IsGatheringStats();
    bool counted = false;
    for (int i = 0; i < drawRangeCount; ++i)
    {
        const DrawBuffersRange& range = drawRanges[i];
        // A topology GL does not know is not drawn, so it is not counted either.
        if (range.topology >= static_cast<uint32_t>(kTopologyCountGL))
            continue;
        const GLenum mode = kTopologyGL[range.topology];
        int elements;
        if (indices != nullptr)
        {
            // The base vertex moves the arrays: every GL this device runs on can do that.
            if (range.baseVertex != boundBase)
            {
                // Vertex arrays are pointed again only when the base changes: ranges with bases 0,
                // 0 and 400 cause one extra bind, at the third.
                boundBase = range.baseVertex;
                BindDefaultVertexArray(m_State, channels, declaration, vertexStreams, vertexStreamCount, boundBase);
            }
            // Indices are 16 bits wide and firstIndexByte counts bytes, so a range starting at
            // index 30 passes 60.
            g_GL->DrawElements(mode, range.indexCount, GL_UNSIGNED_SHORT, OffsetPointer(indices->GetClientPointer(), range.firstIndexByte));
            elements = static_cast<int>(range.indexCount);
        }
        else
        {
            g_GL->DrawArrays(mode, range.firstVertex, range.vertexCount);
            elements = static_cast<int>(range.vertexCount);
        }
        if (!gather)
            continue;
        // Elements are indices in an indexed draw and vertices otherwise, while the vertex total
        // below takes vertexCount in both cases.
        const int primitives = PrimitiveCountGL(static_cast<int>(range.topology), elements);
        GfxDeviceStats::DrawStats& stats = m_Stats.GetDrawStats();
        ++stats.calls;
        stats.tris += primitives;
        stats.trisSent += primitives;
        stats.verts += static_cast<int>(range.vertexCount);
        // The first range counts the call itself; batches are the batching code's to count.
        if (!counted)
        {
            ++stats.drawBuffersCalls;
            counted = true;
        }
    }
}
