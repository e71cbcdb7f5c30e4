/*
 * Runs compute shaders on the GL device: it owns the compute buffers, builds programs, reads back
 * what a kernel binds, and binds and dispatches it. A program goes from CreateComputeProgram
 * through ResolveComputeProgramResources, which yields the bind points that the constant buffer
 * and resource updates then use, to DispatchComputeProgram. Buffers live in m_ComputeBuffers under
 * their ID, and their GL storage comes from the shared buffer manager. A shader write leaves a
 * stamp on the buffer or texture, and later uses hand that stamp to m_Barriers with the kind of
 * access they need. Random-write targets are kept in slots and bound together by
 * BindRandomWriteTargets.
 */
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ComputeShaderTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/FormatGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/UniformsGLES.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // An output binding with this bit set names an image unit, not a buffer binding.
    const uint32_t kOutputIsImageGLES = 0x80000000u;
    // Passed to gles::SetTexture when a texture has no sampler entry of its own, and stored for
    // reflected textures, which name no built-in sampler.
    const uint32_t kNoBuiltinSamplerGLES = 4;

    // The handle carries an untyped object pointer. An empty handle comes out as null, which the
    // callers test before they use it.
    ComputeProgramGLES* ComputeProgramOfGLES(ComputeProgramHandle handle) { return static_cast<ComputeProgramGLES*>(handle.object); }

    DataBufferGLES* AcquireComputeDataGLES(uint32_t size, int usage) { return GetBufferManagerGLES().AcquireBuffer(size, usage); }

    // Storage has to exist before the upload. This serves both the creation of a counter and its
    // reset when a buffer is bound.
    void UploadZeroCounterGLES(DataBufferGLES& counter)
    {
        const uint32_t zero = 0;
        counter.EnsureStorage(sizeof(zero));
        counter.Upload(0, sizeof(zero), &zero);
    }

    // Any type other than int and float is reported as unsigned, so its values go through the
    // glProgramUniform*uiv calls.
    int ComputeParamTypeGLES(ShaderParamType type)
    {
        if (type == kShaderParamInt)
            return ComputeShaderParam::kInt;
        return type == kShaderParamFloat ? ComputeShaderParam::kFloat : ComputeShaderParam::kUInt;
    }

    ComputeShaderParam ComputeParamOfGLES(const GpuProgramParameters::ValueParameter& value)
    {
        ComputeShaderParam param;
        param.name = value.m_Name;
        param.type = ComputeParamTypeGLES(value.m_Type);
        // For a uniform outside a block this is its GL location, which SetComputeUniform later
        // passes on as such; for a member of a constant buffer it is the place within that buffer.
        param.offset = value.m_Index;
        param.arraySize = value.m_ArraySize;
        param.rowCount = value.m_RowCount;
        param.colCount = value.m_ColCount;
        return param;
    }

    // The count is the number of array elements, not of floats: an array of three 4-component
    // vectors passes 3 and reads 12 floats. An unlisted shape sets nothing.
    void SetComputeFloatUniformGLES(const GLESFunctions& fn, uint32_t program, int location, int count, int rows, int columns, const float* data)
    {
        // One row or less means a scalar or vector, chosen by its columns alone. Real matrices go
        // on to the second switch, where 4 columns and 3 rows make 43 and select
        // glProgramUniformMatrix4x3fv, as GL also names columns first.
        if (rows <= 1)
        {
            switch (columns)
            {
                case 1: fn.glProgramUniform1fv(program, location, count, data); break;
                case 2: fn.glProgramUniform2fv(program, location, count, data); break;
                case 3: fn.glProgramUniform3fv(program, location, count, data); break;
                case 4: fn.glProgramUniform4fv(program, location, count, data); break;
                default: break;
            }
            return;
        }
        // Matrices by their shape, columns first.
        switch (columns * 10 + rows)
        {
            case 22: fn.glProgramUniformMatrix2fv(program, location, count, GL_FALSE, data); break;
            case 23: fn.glProgramUniformMatrix2x3fv(program, location, count, GL_FALSE, data); break;
            case 24: fn.glProgramUniformMatrix2x4fv(program, location, count, GL_FALSE, data); break;
            case 32: fn.glProgramUniformMatrix3x2fv(program, location, count, GL_FALSE, data); break;
            case 33: fn.glProgramUniformMatrix3fv(program, location, count, GL_FALSE, data); break;
            case 34: fn.glProgramUniformMatrix3x4fv(program, location, count, GL_FALSE, data); break;
            case 42: fn.glProgramUniformMatrix4x2fv(program, location, count, GL_FALSE, data); break;
            case 43: fn.glProgramUniformMatrix4x3fv(program, location, count, GL_FALSE, data); break;
            case 44: fn.glProgramUniformMatrix4fv(program, location, count, GL_FALSE, data); break;
            default: break;
        }
    }

    // The size is the number of components per element, rows times columns. GL has no integer
    // matrices, so a size above 4 matches no case and nothing is set.
    void SetComputeIntegerUniformGLES(const GLESFunctions& fn, uint32_t program, int location, int count, int size, bool isSigned, const void* data)
    {
        const GLint* i = static_cast<const GLint*>(data);
        const GLuint* u = static_cast<const GLuint*>(data);
        switch (size)
        {
            case 1: isSigned ? fn.glProgramUniform1iv(program, location, count, i) : fn.glProgramUniform1uiv(program, location, count, u); break;
            case 2: isSigned ? fn.glProgramUniform2iv(program, location, count, i) : fn.glProgramUniform2uiv(program, location, count, u); break;
            case 3: isSigned ? fn.glProgramUniform3iv(program, location, count, i) : fn.glProgramUniform3uiv(program, location, count, u); break;
            case 4: isSigned ? fn.glProgramUniform4iv(program, location, count, i) : fn.glProgramUniform4uiv(program, location, count, u); break;
            default: break;
        }
    }
}

// Returns a reference into the vector, which the next push_back may invalidate, so finish with it
// before adding again. An entry found by name is returned as it is: the size and members of the
// new description are not merged into it. The added pointer may be null.
ComputeShaderCB& gles::FindOrAddByName(std::vector<ComputeShaderCB>& list, const ComputeShaderCB& entry, bool* added)
{
    for (ComputeShaderCB& existing : list)
        if (existing.name == entry.name)
        {
            if (added != nullptr)
                *added = false;
            return existing;
        }
    list.push_back(entry);
    if (added != nullptr)
        *added = true;
    return list.back();
}

// ---------------------------------------------------------------------------
// Compute buffers

ComputeBufferGLES* GfxDeviceGLES::FindComputeBufferRecord(ComputeBufferID id)
{
    // Gives null for an unknown ID, which the callers treat as nothing to do. The record stays
    // owned by the map.
    ComputeBufferMapGLES::iterator found = m_ComputeBuffers.find(id.m_ID);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

const ComputeBufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id) const
{
    ComputeBufferMapGLES::const_iterator found = m_ComputeBuffers.find(id.m_ID);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

// Creates the record, its zeroed storage and, for append and counter buffers, a separate counter.
// It does nothing without compute support, for an invalid ID, or for an ID already in use, whose
// buffer stays untouched.
void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, unsigned flags)
{
    if (!gGraphicsCaps.hasComputeShaders || !id.IsValid() || m_ComputeBuffers.find(id.m_ID) != m_ComputeBuffers.end())
        return;
    // A GL buffer of this device holds at most 4 GB; a larger request would wrap to a small buffer.
    if (stride != 0 && count > std::numeric_limits<uint32_t>::max() / stride)
    {
        // With a stride of 16 the largest count let through is 268,435,455, or 4,294,967,280
        // bytes. One element more makes exactly 2 to the power 32, which would become 0 in the
        // cast below. The test divides instead of multiplying so that it cannot overflow itself,
        // and a stride of 0 is kept out of the division.
        ErrorString(Format("Compute buffer of %llu elements of %llu bytes is too large", static_cast<unsigned long long>(count),
                           static_cast<unsigned long long>(stride)));
        return;
    }
    const uint32_t bytes = static_cast<uint32_t>(count * stride);
    ComputeBufferGLES* record = ORLIM_NEW(ComputeBufferGLES, kMemGfxDevice)();
    record->data = AcquireComputeDataGLES(bytes, DataBufferGLES::kCompute);
    record->data->EnsureStorage(bytes);
    // GL rejects a mapping of zero length, so an empty buffer skips the clearing.
    if (bytes != 0)
        if (void* mapped = record->data->Map(0, bytes, GL_MAP_WRITE_BIT))
        {
            std::memset(mapped, 0, bytes);
            record->data->Unmap();
        }
    // The count lives in a small GL buffer of its own, because it is bound as an atomic counter
    // while the data is bound as shader storage. A null counter therefore marks a buffer without a
    // count.
    if (flags & (kComputeBufferAppendGLES | kComputeBufferCounterGLES))
    {
        record->counter = AcquireComputeDataGLES(sizeof(uint32_t), DataBufferGLES::kComputeCounter);
        UploadZeroCounterGLES(*record->counter);
    }
    record->count = count;
    record->stride = stride;
    record->flags = flags;
    // Entered last, so a lookup finds only records whose data buffer is set.
    m_ComputeBuffers[id.m_ID] = record;
}

// Hands both GL buffers back with Release, deletes the record and erases the map entry last, since
// the iterator is what led to the record. An unknown ID is ignored.
void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID id)
{
    ComputeBufferMapGLES::iterator found = m_ComputeBuffers.find(id.m_ID);
    if (found == m_ComputeBuffers.end())
        return;
    ComputeBufferGLES* record = found->second;
    if (record->data != nullptr)
        record->data->Release();
    if (record->counter != nullptr)
        record->counter->Release();
    ORLIM_DELETE(record, kMemGfxDevice);
    m_ComputeBuffers.erase(found);
}

// Starts again from begin() each time, because the call erases the entry it was given and with it
// any iterator to that entry. The loop ends since each ID it passes comes from the map itself.
void GfxDeviceGLES::DestroyComputeBuffers()
{
    while (!m_ComputeBuffers.empty())
        DestroyComputeBuffer(ComputeBufferID(m_ComputeBuffers.begin()->first));
}

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    ComputeBufferGLES* record = FindComputeBufferRecord(id);
    if (record == nullptr || data == nullptr || size > std::numeric_limits<uint32_t>::max())
        return;
    const uint32_t bytes = static_cast<uint32_t>(size);
    // A buffer the GPU may still be using is swapped rather than waited for, and so is one that is
    // too small. The replacement carries no pending shader writes of this record, so only the
    // branch that keeps the old buffer needs a barrier before the upload.
    if (BufferUpdateCausesStallGLES(*record->data) || record->data->GetSize() < bytes)
    {
        record->data->Release();
        record->data = AcquireComputeDataGLES(bytes, DataBufferGLES::kCompute);
    }
    else
        m_Barriers.Immediate(m_Api, record->writeStamp, gl::kBarrierBufferUpdate);
    record->data->Upload(0, bytes, data);
    record->writeStamp = m_Barriers.runningStamp;
    m_Barriers.BeforeDraw(m_Api, record->writeStamp, gl::kBarrierBufferUpdate);
}

// Reads back from the start of the buffer. On an unknown ID, a null or empty destination, a
// request larger than the buffer or a failed mapping, dest is left as it was, with no sign to the
// caller.
void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* dest, size_t destSize)
{
    ComputeBufferGLES* record = FindComputeBufferRecord(id);
    if (record == nullptr || dest == nullptr || destSize == 0)
        return;
    // Comes before the mapping, so that what shaders wrote to the buffer is visible to the read.
    m_Barriers.Immediate(m_Api, record->writeStamp, gl::kBarrierBufferUpdate);
    // More than the buffer holds cannot be mapped: nothing is copied.
    if (destSize > record->data->GetSize())
        return;
    const uint32_t bytes = static_cast<uint32_t>(destSize);
    if (const void* mapped = record->data->Map(0, bytes, GL_MAP_READ_BIT))
    {
        std::memcpy(dest, mapped, bytes);
        record->data->Unmap();
    }
}

// Copies the count from buffer to buffer on the GL side, without reading it back. Into a 16-byte
// destination the last offset that fits is 12, as 12 + 4 = 16; 13 is refused. The sum is taken in
// 64 bits so that a huge offset cannot wrap round and pass.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID dest, unsigned destOffset)
{
    ComputeBufferGLES* from = FindComputeBufferRecord(source);
    ComputeBufferGLES* to = FindComputeBufferRecord(dest);
    if (from == nullptr || to == nullptr)
        return;
    m_Barriers.Immediate(m_Api, from->writeStamp, gl::kBarrierBufferUpdate);
    m_Barriers.Immediate(m_Api, to->writeStamp, gl::kBarrierBufferUpdate);
    // Only append and counter buffers have a count; the four bytes must land inside the destination.
    if (from->counter == nullptr || static_cast<uint64_t>(destOffset) + sizeof(uint32_t) > to->data->GetSize())
        return;
    to->data->CopySubData(*from->counter, 0, destOffset, sizeof(uint32_t));
}

// Binds a buffer as shader storage and, where it has one, its counter. An unknown ID changes
// nothing, so what was bound at that point before stays bound. A negative counterBinding means
// that the shader uses no counter with this buffer.
void GfxDeviceGLES::SetComputeBuffer(ComputeBufferID id, int binding, int counterBinding, bool resetCounter, bool usedByRendering, bool written)
{
    if (!id.IsValid())
        return;
    ComputeBufferGLES* record = FindComputeBufferRecord(id);
    if (record == nullptr)
        return;
    m_Api.BindShaderStorageBuffer(binding, record->data->GetBuffer());
    if (usedByRendering)
        record->data->RecordRender();
    // Uses the stamp of the previous write, so it has to come before a new stamp is stored below.
    // The other way round, this access would be compared with its own write and the earlier one
    // would be lost.
    m_Barriers.BeforeDraw(m_Api, record->writeStamp, gl::kBarrierShaderStorage);
    // A buffer of indirect arguments can also be read by the command processor, which needs a
    // barrier kind of its own.
    if (record->flags & kComputeBufferIndirectArgsGLES)
        m_Barriers.BeforeDraw(m_Api, record->writeStamp, gl::kBarrierCommand);
    if (written)
    {
        record->writeStamp = m_Barriers.StampShaderWrite();
        // Tells the data buffer that its contents changed, apart from the stamp, which lives on
        // the record and serves the barriers.
        record->data->RecordUpdate();
    }
    if (record->counter == nullptr || counterBinding < 0)
        return;
    // Reset before the binding, and only on request: dispatches pass false and go on counting,
    // while random-write targets pass true.
    if (resetCounter)
        UploadZeroCounterGLES(*record->counter);
    m_Api.BindAtomicCounterBuffer(counterBinding, record->counter->GetBuffer());
}

// Binds level 0 of a render texture to an image unit for writing. GL_TRUE binds the whole level
// with its layers, so the layer argument after it plays no part.
void GfxDeviceGLES::SetImageTexture(TextureID texture, int unit)
{
    if (!texture.IsValid())
        return;
    TextureRecordGLES* record = gles::FindTextureRecord(texture);
    // The record stores its format plus one, leaving 0 for a texture that is not a render texture:
    // a stored 1 means format 0, and a stored 0 gives -1. A missing record gives -1 too and leaves
    // at the test below, so record is not null after it.
    const int format = record != nullptr ? static_cast<int>(record->renderTextureFormat) - 1 : -1;
    // The number of entries in the support table, which bounds the index before the table is read.
    const int formats = static_cast<int>(sizeof(gGraphicsCaps.gles.supportsRandomWriteFormat) / sizeof(bool));
    if (format < 0 || format >= formats || !gGraphicsCaps.gles.supportsRandomWriteFormat[format] || m_Api.fn.glBindImageTexture == nullptr)
    {
        WarningString("Bad render texture format for random writes: Not supported as GL image unit format.");
        return;
    }
    // The old stamp is used first and replaced on the next line, in the same order as in
    // SetComputeBuffer.
    m_Barriers.BeforeDraw(m_Api, record->lastShaderWrite, gl::kBarrierShaderImageAccess);
    record->lastShaderWrite = m_Barriers.StampShaderWrite();
    m_Api.fn.glBindImageTexture(static_cast<GLuint>(unit), record->name, 0, GL_TRUE, 0, GL_WRITE_ONLY,
                                gles::FullInternalFormat(static_cast<RenderTextureFormat>(format)));
}

// ---------------------------------------------------------------------------
// Random-write targets

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (index < 0 || index >= kRandomWriteSlotsGLES)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    // Remembers the highest slot touched, so that binding and clearing stop there instead of
    // walking through every slot.
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
    m_RandomWriteTextures[index] = texture;
    // A slot holds a texture or a buffer, not both. Clearing the other kind matters because
    // BindRandomWriteTargets looks at the texture first and would pass over the buffer.
    m_RandomWriteBuffers[index] = ComputeBufferID();
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (index < 0 || index >= kRandomWriteSlotsGLES)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
    m_RandomWriteBuffers[index] = buffer;
    // Without this a texture set earlier in the same slot would win over the buffer when the
    // targets are bound.
    m_RandomWriteTextures[index] = TextureID();
}

// After this m_RandomWriteHighest is -1, so the loops here and in BindRandomWriteTargets run zero
// times until a target is set again.
void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int slot = 0; slot <= m_RandomWriteHighest; ++slot)
    {
        m_RandomWriteTextures[slot] = TextureID();
        m_RandomWriteBuffers[slot] = ComputeBufferID();
    }
    m_RandomWriteHighest = -1;
}

// The slot number serves directly as image unit or storage binding. A slot below the highest that
// was not set holds two invalid IDs and falls through to SetComputeBuffer, which ignores it.
// Without active parameters the buffers are bound without counters.
void GfxDeviceGLES::BindRandomWriteTargets()
{
    const dynamic_array<GpuProgramParameters::BufferParameter>* buffers =
        m_ActiveParams != nullptr ? &m_ActiveParams->GetBufferParams() : nullptr;
    for (int slot = 0; slot <= m_RandomWriteHighest; ++slot)
    {
        if (m_RandomWriteTextures[slot].IsValid())
        {
            SetImageTexture(m_RandomWriteTextures[slot], slot);
            continue;
        }
        // The program's storage block at this binding names the binding of its counter.
        const int counter = buffers != nullptr && slot < static_cast<int>(buffers->size()) ? (*buffers)[slot].m_Value : -1;
        // The counter is reset here, so an append buffer starts again at 0 with each binding, and
        // the buffer is stamped as written.
        SetComputeBuffer(m_RandomWriteBuffers[slot], slot, counter, true, false, true);
    }
}

// ---------------------------------------------------------------------------
// Compute programs

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    // Any failure here or below returns an empty handle, which the other program functions accept
    // and ignore.
    if (!gGraphicsCaps.hasComputeShaders || code == nullptr || m_Api.fn.glDispatchCompute == nullptr)
        return ComputeProgramHandle();
    // The stored text need not end in a zero.
    const std::string source(reinterpret_cast<const char*>(code), strnlen(reinterpret_cast<const char*>(code), codeSize));
    uint32_t shader = m_Api.CreateShader(gl::kComputeShaderStage, source.c_str());
    if (!m_Api.CheckShader(shader))
        return ComputeProgramHandle();
    uint32_t program = m_Api.CreateComputeProgram(shader);
    // Once the program is linked the shader object is no longer needed, so it goes before the link
    // result is even looked at.
    m_Api.DeleteShader(shader);
    if (!m_Api.CheckProgram(program))
    {
        ErrorString("ERROR: Unable to link compute shader!");
        return ComputeProgramHandle();
    }
    ComputeProgramGLES* handle = ORLIM_NEW(ComputeProgramGLES, kMemGfxDevice)();
    handle->program = program;
    return ComputeProgramHandle(handle);
}

// Empties the caller's handle as well, so a second call with it does nothing. Other copies of the
// handle still point at the deleted object.
void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program)
{
    ComputeProgramGLES* handle = ComputeProgramOfGLES(program);
    if (handle == nullptr)
        return;
    m_Api.DeleteProgram(handle->program);
    ORLIM_DELETE(handle, kMemGfxDevice);
    program = ComputeProgramHandle();
}

// Reads the linked program's interface and records where a kernel's resources bind. With
// preResolved the kernel arrives with its resource lists filled, and the entries are matched by
// name and given the bind points of this program. Otherwise the lists are rebuilt from reflection
// alone, storage blocks as inputs and images as outputs. Constant buffer bindings are rebuilt in
// both cases.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel, std::vector<ComputeShaderCB>& constants,
                                                   std::vector<ComputeShaderParam>& uniforms, bool preResolved)
{
    const ComputeProgramGLES* handle = ComputeProgramOfGLES(program);
    if (handle == nullptr)
        return;
    if (!preResolved)
    {
        kernel.textures.clear();
        kernel.builtinSamplers.clear();
        kernel.inBuffers.clear();
        kernel.outBuffers.clear();
    }
    // The descriptions are shared by the variant's kernels: each kernel adds the ones it
    // uses that no kernel before it added, so the indices earlier kernels took stay right.
    kernel.cbs.clear();

    gles::UseGLSLProgram(m_State, handle->program, false, 0);
    GpuProgramParameters params;
    FillParamsBaseGLES(handle->program, params, nullptr, true);

    for (const GpuProgramParameters::ValueParameter& value : params.GetValueParams())
        uniforms.push_back(ComputeParamOfGLES(value));

    for (const GpuProgramParameters::ConstantBuffer& buffer : params.GetConstantBuffers())
    {
        ComputeShaderCB description;
        description.name = buffer.m_Name;
        description.byteSize = buffer.m_Size;
        bool added = false;
        ComputeShaderCB& entry = gles::FindOrAddByName(constants, description, &added);
        // The members are filled in once, by the kernel that first brings the block; doing it
        // again would list each of them twice. The bind point below belongs to this kernel, so it
        // goes into kernel.cbs and not into the shared description.
        if (added)
            for (const GpuProgramParameters::ValueParameter& member : buffer.m_ValueParams)
                entry.params.push_back(ComputeParamOfGLES(member));
        ComputeShaderResource resource;
        resource.name = buffer.m_Name;
        resource.bindPoint = buffer.m_BindIndex;
        kernel.cbs.push_back(resource);
    }

    for (const GpuProgramParameters::BufferParameter& buffer : params.GetBufferParams())
    {
        // Matching goes by name, so a block without a valid one has nothing to be found by.
        if (!buffer.m_Name.IsValid())
            continue;
        if (!preResolved)
        {
            ComputeShaderResource resource;
            resource.name = buffer.m_Name;
            resource.bindPoint = buffer.m_Index;
            // Carries the binding of the block's atomic counter, the same value
            // BindRandomWriteTargets passes on as the counter binding.
            resource.secondaryBindPoint = buffer.m_Value;
            kernel.inBuffers.push_back(resource);
            continue;
        }
        // Both lists are searched to the end, as the same buffer may be listed as an input and as
        // an output.
        for (std::vector<ComputeShaderResource>* list : { &kernel.inBuffers, &kernel.outBuffers })
            for (ComputeShaderResource& resource : *list)
                if (resource.name == buffer.m_Name)
                    resource.bindPoint = buffer.m_Index;
    }

    const auto& textures = params.GetTextureParams();
    if (!preResolved)
        for (const GpuProgramParameters::TextureParameter& texture : textures)
        {
            ComputeShaderResource resource;
            resource.name = texture.m_Name;
            resource.bindPoint = texture.m_Index;
            kernel.textures.push_back(resource);
            ComputeShaderBuiltinSampler sampler;
            sampler.sampler = kNoBuiltinSamplerGLES;
            sampler.bindPoint = 0;
            kernel.builtinSamplers.push_back(sampler);
        }
    else
        for (size_t i = kernel.textures.size(); i-- > 0;)
        {
            // The index runs from the end down because entries are erased on the way: removing
            // entry i shifts only those behind it, which have been handled. Textures that this
            // program does not use are dropped.
            const auto reflected = std::find_if(textures.begin(), textures.end(), [&](const GpuProgramParameters::TextureParameter& t) {
                return t.m_Name == kernel.textures[i].name;
            });
            if (reflected == textures.end())
            {
                kernel.textures.erase(kernel.textures.begin() + static_cast<ptrdiff_t>(i));
                // builtinSamplers runs parallel to textures, index by index, so an erased texture
                // takes its sampler along. The size test covers a sampler list that is shorter.
                if (i < kernel.builtinSamplers.size())
                    kernel.builtinSamplers.erase(kernel.builtinSamplers.begin() + static_cast<ptrdiff_t>(i));
                continue;
            }
            // Only the low 16 bits hold the unit; the high bits are kept. A bind point of
            // 0x00030001 with a reflected unit of 5 becomes 0x00030005.
            kernel.textures[i].bindPoint = (kernel.textures[i].bindPoint & ~0xFFFF) | (reflected->m_Index & 0xFFFF);
            if (i < kernel.builtinSamplers.size())
                kernel.builtinSamplers[i].bindPoint = reflected->m_Index;
        }

    // Images appear among the outputs, so in the pre-resolved case only outBuffers is searched,
    // and the first match ends the search.
    for (const GpuProgramParameters::ImageParameter& image : params.GetImageParams())
    {
        if (!preResolved)
        {
            ComputeShaderResource resource;
            resource.name = image.m_Name;
            resource.bindPoint = image.m_Unit;
            kernel.outBuffers.push_back(resource);
            continue;
        }
        for (ComputeShaderResource& resource : kernel.outBuffers)
            if (resource.name == image.m_Name)
            {
                resource.bindPoint = image.m_Unit;
                break;
            }
    }
}

// Sets a uniform on the program itself, so the program need not be current. A 4x4 matrix with an
// array size of 1 expects 16 elements, or 64 bytes. With 80 bytes it warns and uses the first 16
// elements, because the count passed to GL comes from the parameter. With 60 bytes it sets
// nothing, since GL would read past the end of the data.
void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle program, ComputeShaderParam& param, size_t size, const void* data)
{
    const ComputeProgramGLES* handle = ComputeProgramOfGLES(program);
    if (handle == nullptr || data == nullptr)
        return;
    const int expected = param.rowCount * param.colCount * param.arraySize;
    const size_t given = size / 4;
    if (given > static_cast<size_t>(expected))
        WarningString(Format("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess data is being discarded.",
                             static_cast<int>(given), expected));
    else if (given < static_cast<size_t>(expected))
    {
        ErrorString(Format("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.",
                           static_cast<int>(given), expected));
        return;
    }
    // One pointer is tested on behalf of the whole glProgramUniform family that the helpers call.
    if (m_Api.fn.glProgramUniform4fv == nullptr)
        return;
    if (param.type == ComputeShaderParam::kFloat)
        SetComputeFloatUniformGLES(m_Api.fn, handle->program, param.offset, param.arraySize, param.rowCount, param.colCount, static_cast<const float*>(data));
    else
        SetComputeIntegerUniformGLES(m_Api.fn, handle->program, param.offset, param.arraySize, param.rowCount * param.colCount,
                          param.type == ComputeShaderParam::kInt, data);
}

// ---------------------------------------------------------------------------
// Constant buffers, resources and dispatch

void GfxDeviceGLES::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* outCBs)
{
    // Without compute support the output still gets an empty handle for each entry, and the update
    // and destroy functions skip those.
    for (unsigned i = 0; i < count; ++i)
        outCBs[i] = gGraphicsCaps.hasComputeShaders ? ConstantBufferHandle(AcquireComputeDataGLES(sizes[i], DataBufferGLES::kUniform))
                                                    : ConstantBufferHandle();
}

// Each handle is emptied after its release, so calling this twice on the same array does not
// release a buffer twice.
void GfxDeviceGLES::DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs)
{
    for (unsigned i = 0; i < count; ++i)
    {
        if (DataBufferGLES* buffer = static_cast<DataBufferGLES*>(cbs[i].object))
            buffer->Release();
        cbs[i] = ConstantBufferHandle();
    }
}

// Uploads the changed constant buffers and binds those the kernel uses. Bit i of cbDirty belongs
// to buffer i, and the range given by cbOffsets and cbSizes picks its bytes out of data. An empty
// handle or a negative bind point skips the entry.
void GfxDeviceGLES::UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs, unsigned cbDirty, size_t dataSize, const uint8_t* data,
                                                 const uint32_t* cbSizes, const uint32_t* cbOffsets, const int* bindPoints)
{
    for (unsigned i = 0; i < count; ++i)
    {
        DataBufferGLES* buffer = static_cast<DataBufferGLES*>(cbs[i].object);
        if (buffer == nullptr || bindPoints[i] < 0)
            continue;
        // Added in 64 bits: an offset of 0xFFFFFFF0 with a size of 32 would wrap to 16 in 32 bits
        // and look as if it were inside. A range beyond the data is not uploaded, but the buffer
        // is still bound.
        const bool inside = data != nullptr && static_cast<uint64_t>(cbOffsets[i]) + cbSizes[i] <= dataSize;
        if ((cbDirty & (1u << i)) && inside)
        {
            if (BufferUpdateCausesStallGLES(*buffer))
            {
                buffer->Release();
                buffer = AcquireComputeDataGLES(cbSizes[i], DataBufferGLES::kUniform);
                // The old buffer has been released, so the caller's array must take the new one;
                // otherwise the next update would work on a buffer that is no longer its own.
                cbs[i] = ConstantBufferHandle(buffer);
            }
            buffer->EnsureStorage(cbSizes[i]);
            buffer->Upload(0, cbSizes[i], data + cbOffsets[i]);
        }
        // Also reached by buffers with nothing to upload, whose storage may not exist yet. They
        // are bound too, because a binding belongs to the GL context and another kernel may have
        // replaced it.
        buffer->EnsureStorage(cbSizes[i]);
        m_Api.BindUniformBuffer(bindPoints[i], buffer->GetBuffer());
    }
}

// Binds a kernel's textures, input buffers and outputs before DispatchComputeProgram. The arrays
// run parallel within each group, and the bind points are those that
// ResolveComputeProgramResources found.
void GfxDeviceGLES::UpdateComputeResources(unsigned texCount, const TextureID* textures, const TextureDimension* texDims, const int* texBindPoints,
                                           unsigned samplerCount, const uint32_t* samplers, unsigned inBufferCount, const ComputeBufferID* inBuffers,
                                           const int* inBufferBindPoints, const int* inBufferCounters, unsigned outBufferCount,
                                           const ComputeBufferID* outBuffers, const TextureID* outTextures, const TextureDimension*,
                                           const uint32_t* outBindPoints, const int* outCounters)
{
    // The smaller of what the driver offers and what the device state tracks, so that a unit is
    // valid for both.
    const int units = std::min(gGraphicsCaps.gles.maxTexImageUnits, static_cast<int>(DeviceStateGLES::kTextureUnits));
    for (unsigned i = 0; i < texCount; ++i)
    {
        // The low half of the bind point is the unit. An unused bind point of -1 turns into 65535
        // and is skipped by the range test.
        const int unit = texBindPoints[i] & 0xFFFF;
        if (unit >= units)
            continue;
        TextureRecordGLES* record = gles::FindTextureRecord(textures[i]);
        if (record != nullptr)
            m_Barriers.BeforeDraw(m_Api, record->lastShaderWrite, gl::kBarrierTextureFetch);
        // The high half of the sampler word selects the built-in sampler: 0x00020005 selects 2. A
        // texture beyond the sampler array gets the value for none.
        const int sampler = i < samplerCount ? static_cast<int>(samplers[i] >> 16) : static_cast<int>(kNoBuiltinSamplerGLES);
        // An unknown texture binds name 0, so the unit does not keep the texture of an earlier
        // kernel.
        gles::SetTexture(m_State, record != nullptr ? record->name : 0, texDims[i], unit, sampler);
    }
    // Reflection lists every storage block as an input and cannot tell the read-only ones
    // from those the kernel writes: each counts as written, so no later use of a buffer
    // the kernel wrote misses its barrier.
    for (unsigned i = 0; i < inBufferCount; ++i)
        SetComputeBuffer(inBuffers[i], inBufferBindPoints[i], inBufferCounters[i], false, true, true);
    for (unsigned i = 0; i < outBufferCount; ++i)
    {
        // The top bit tells the two kinds apart: 0x80000002 is image unit 2 and takes its texture
        // from outTextures, while 2 is storage binding 2 and takes its buffer from outBuffers.
        if (outBindPoints[i] & kOutputIsImageGLES)
            SetImageTexture(outTextures[i], static_cast<int>(outBindPoints[i] & ~kOutputIsImageGLES));
        else
            SetComputeBuffer(outBuffers[i], static_cast<int>(outBindPoints[i]), outCounters[i], false, false, true);
    }
}

// Expects constants and resources to be bound already. The barriers are issued before the
// dispatch, because a memory barrier makes earlier shader writes visible only to the commands that
// follow it.
void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX, unsigned threadGroupsY, unsigned threadGroupsZ)
{
    const ComputeProgramGLES* handle = ComputeProgramOfGLES(program);
    if (handle == nullptr)
        return;
    gles::UseGLSLProgram(m_State, handle->program, false, 0);
    m_Barriers.mask = MemoryBarriersGLES::kDispatchMask;
    m_Barriers.Issue(m_Api);
    m_Barriers.PassShaderWrites();
    m_Api.Dispatch(threadGroupsX, threadGroupsY, threadGroupsZ);
}

// Draws without vertex data, with the counts read by the GPU from a compute buffer. Quads are
// turned away because neither GL ES nor core GL has such a primitive.
void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID bufferWithArgs, unsigned argsOffset)
{
    ComputeBufferGLES* record = FindComputeBufferRecord(bufferWithArgs);
    if (record == nullptr || topology == kPrimitiveQuads)
        return;
    m_Barriers.mask = MemoryBarriersGLES::kIndirectDrawMask;
    BeforeDrawCall();
    // With a buffer bound here, GL takes the pointer argument of the indirect draw as a byte
    // offset into it, which is why argsOffset is passed as an integer.
    m_Api.BindDrawIndirectBuffer(record->data->GetBuffer());
    m_Api.DrawIndirect(topology, static_cast<intptr_t>(argsOffset));
}
