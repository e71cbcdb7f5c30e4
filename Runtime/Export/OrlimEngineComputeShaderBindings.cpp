// The compute shader and compute buffer calls of scripts; their declarations and table
// come from OrlimEngineComputeShader.bindings.
#include "generated/common/modules/OrlimEngineComputeShaderBindings.h"

#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    // The shader bindings below take their receiver as this handle and resolve it to the native
    // shader before doing anything else, SetTexture excepted.
    typedef ReadOnlyScriptingObjectOfType<ComputeShader> ComputeShaderArg;
    // A handle whose native pointer is written by InitBuffer through SetPtr and read back by the
    // later buffer calls.
    typedef ScriptingObjectWithIntPtrField<ComputeBuffer> BufferArg;

    // The array's elements and their byte count for an element size the caller gives.
    void* ArrayBytes(MonoObject* data, int elementSize, size_t& byteCount)
    {
        // The argument is taken to be an array without a type test, so the caller must not pass
        // another kind of object.
        MonoArray* array = reinterpret_cast<MonoArray*>(data);
        const size_t length = array != nullptr ? size_t(scripting_array_length(array)) : 0;
        // Ten elements of size 12 give 120 bytes; an element size of zero or below gives 0 bytes
        // whatever the length.
        byteCount = elementSize > 0 ? length * size_t(elementSize) : 0;
        // A null array, an empty one and a non-positive element size all end the same way, as a
        // null pointer with 0 bytes, so no element address is taken where there is no element.
        return byteCount > 0 ? scripting_array_element_ptr(array, 0, elementSize) : nullptr;
    }

    // Serves floats and ints alike: both have four-byte elements, and only the raw bytes are
    // passed on.
    void SetArrayParam(ComputeShader& shader, ICallString name, MonoArray* values)
    {
        const int count = values != nullptr ? int(scripting_array_length(values)) : 0;
        // Three values make 4 * 3 = 12 bytes. A null or empty array still reaches the shader, as
        // size 0 with a null pointer.
        shader.SetValueParam(ScriptingStringToProperty(name), 4 * count, count > 0 ? scripting_array_element_ptr(values, 0, 4) : nullptr);
    }
}

// ---- ComputeShader ----

int ComputeShader_CUSTOM_FindKernel(ComputeShaderArg self, ICallString name)
{
    // A receiver that does not resolve answers -1, since 0 could be taken for a kernel index.
    ORLIM_SELF_OR_RETURN(shader, self, -1)
    return shader->FindKernel(ScriptingStringToProperty(name));
}

// The value is passed as four raw bytes. Its address is that of this call's own parameter, which
// is gone once the call returns.
void ComputeShader_CUSTOM_SetFloat(ComputeShaderArg self, ICallString name, float val)
{
    ORLIM_SELF_OR_RETURN(shader, self)
    shader->SetValueParam(ScriptingStringToProperty(name), 4, &val);
}

void ComputeShader_CUSTOM_SetInt(ComputeShaderArg self, ICallString name, int val)
{
    ORLIM_SELF_OR_RETURN(shader, self)
    shader->SetValueParam(ScriptingStringToProperty(name), 4, &val);
}

// Four floats of four bytes each make the 16.
void ComputeShader_CUSTOM_INTERNAL_CALL_SetVector(ComputeShaderArg self, ICallString name, const Vector4f& val)
{
    ORLIM_SELF_OR_RETURN(shader, self)
    shader->SetValueParam(ScriptingStringToProperty(name), 16, val.GetPtr());
}

void ComputeShader_CUSTOM_Internal_SetFloats(ComputeShaderArg self, ICallString name, MonoArray* values)
{
    ORLIM_SELF_OR_RETURN(shader, self)
    SetArrayParam(*shader, name, values);
}

void ComputeShader_CUSTOM_Internal_SetInts(ComputeShaderArg self, ICallString name, MonoArray* values)
{
    ORLIM_SELF_OR_RETURN(shader, self)
    SetArrayParam(*shader, name, values);
}

void ComputeShader_CUSTOM_SetTexture(ComputeShaderArg self, int kernelIndex, ICallString name, ReadOnlyScriptingObjectOfType<Texture> texture)
{
    // The texture is checked before the receiver.
    Texture* bound = texture.GetPtr();
    // With both texture and shader missing, the script therefore hears about the texture.
    if (bound == nullptr)
    {
        // The native pointer is null here, so the script object is what the exception can be
        // raised for.
        RaiseNullExceptionObject(texture.GetScriptingObject());
        return;
    }
    ORLIM_SELF_OR_RETURN(shader, self)
    shader->SetTextureParam(unsigned(kernelIndex), ScriptingStringToProperty(name), bound->GetTextureID(), bound->GetDimension());
}

// The receiver is checked first and the buffer second, the reverse of SetTexture. The shader is
// given the buffer's handle and not the ComputeBuffer itself.
void ComputeShader_CUSTOM_SetBuffer(ComputeShaderArg self, int kernelIndex, ICallString name, BufferArg buffer)
{
    ORLIM_SELF_OR_RETURN(shader, self)
    ORLIM_HOLDER_OR_RETURN(bound, buffer)
    shader->SetBufferParam(unsigned(kernelIndex), ScriptingStringToProperty(name), bound->GetBufferHandle());
}

void ComputeShader_CUSTOM_Dispatch(ComputeShaderArg self, int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ)
{
    ORLIM_SELF_OR_RETURN(shader, self)
    shader->DispatchComputeShader(unsigned(kernelIndex), threadGroupsX, threadGroupsY, threadGroupsZ);
}

// ---- ComputeBuffer ----

void ComputeBuffer_CUSTOM_InitBuffer(BufferArg self, int count, int stride, unsigned int type)
{
    // The script object holds the only pointer kept here to the new buffer, so it must last until
    // DestroyBuffer gets it back.
    self.SetPtr(ORLIM_NEW(ComputeBuffer, kMemGfxDevice)(size_t(count), size_t(stride), type));
}

void ComputeBuffer_CUSTOM_DestroyBuffer(BufferArg self)
{
    // The managed class clears its pointer itself.
    ComputeBuffer* buffer = self.GetPtr();
    // The label has to be the one InitBuffer allocated with.
    ORLIM_DELETE(buffer, kMemGfxDevice);
}

int ComputeBuffer_Get_Custom_PropCount(BufferArg self)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self, 0)
    return int(buffer->GetCount());
}

int ComputeBuffer_Get_Custom_PropStride(BufferArg self)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self, 0)
    return int(buffer->GetStride());
}

void ComputeBuffer_CUSTOM_InternalSetData(BufferArg self, MonoObject* data, int elementSize)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    size_t bytes = 0;
    // The array's own length decides how many bytes are uploaded; bytes is filled in by this call
    // and so must be read after it.
    const void* source = ArrayBytes(data, elementSize, bytes);
    buffer->SetData(source, bytes);
}

void ComputeBuffer_CUSTOM_InternalGetData(BufferArg self, MonoObject* data, int elementSize)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    size_t bytes = 0;
    // The data lands directly in the script's array, and the size comes from that array, not from
    // the buffer.
    void* destination = ArrayBytes(data, elementSize, bytes);
    buffer->GetData(destination, bytes);
}

// A static call on two buffers, so there is no receiver to check before the copy.
void ComputeBuffer_CUSTOM_CopyCount(BufferArg src, BufferArg dst, int dstOffset)
{
    ComputeBuffer::CopyCount(src.GetPtr(), dst.GetPtr(), uint32_t(dstOffset));
}
