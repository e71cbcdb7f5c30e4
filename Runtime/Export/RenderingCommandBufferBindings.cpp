// The command buffer calls that create, release, convert or check before they record;
// their declarations and table come from RenderingCommandBuffer.bindings.
#include "generated/common/modules/RenderingCommandBufferBindings.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/DepthBufferBits.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // The struct holds only the managed reference, so passing it by value is enough: SetPtr on the
    // copy still writes the pointer field inside the script's object.
    typedef ScriptingObjectWithIntPtrField<RenderingCommandBuffer> BufferArg;

    // Both the largest count SetRenderTarget_Multiple accepts and the length of its local array,
    // so the check and the storage cannot drift apart.
    const int kMaxCommandBufferColorTargets = 8;

    // A texture as a blit source: the texture kind, no temporary name, its instance ID.
    RenderTextureParam TextureAsTarget(ReadOnlyScriptingObjectOfType<Texture> texture)
    {
        RenderTextureParam param;
        param.type = 15;
        param.nameID = -1;
        // A null reference and a destroyed texture both give instance ID 0, because IsNull looks
        // at the engine pointer and not at the managed reference.
        param.instanceID = texture.IsNull() ? 0 : texture.GetPtr()->GetInstanceID();
        return param;
    }
}

// Fills the holder's pointer field, which the recording calls need. It tests the managed reference
// alone, since the pointer is still null at this point and ORLIM_HOLDER_OR_RETURN would raise on
// it. Call it once per holder: the field is overwritten without a look at what it held.
void CommandBuffer_CUSTOM_InitBuffer(BufferArg self)
{
    if (self.GetScriptingObject() == nullptr)
        return;
    self.SetPtr(ORLIM_NEW(RenderingCommandBuffer, kMemRenderer)());
}

// A holder that is null or already emptied returns quietly, so a second release does nothing.
// Recording calls made after the release raise the NullReferenceException of
// ORLIM_HOLDER_OR_RETURN.
void CommandBuffer_CUSTOM_ReleaseBuffer(BufferArg self)
{
    RenderingCommandBuffer* buffer = self.GetPtr();
    if (buffer == nullptr)
        return;
    // Cleared first: the holder must not reach a buffer that a camera may free next.
    self.SetPtr(nullptr);
    buffer->Release();
}

MonoString* CommandBuffer_Get_Custom_PropName(BufferArg self)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self, nullptr)
    return scripting_string_new(buffer->GetName().c_str());
}

void CommandBuffer_Set_Custom_PropName(BufferArg self, ICallString value)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->SetName(value.AsUTF8());
}

// Mesh, material and properties go on as null pointers when the script's reference has no native
// object behind it; only the command buffer itself is checked here.
void CommandBuffer_CUSTOM_INTERNAL_CALL_DrawMesh(BufferArg self, ReadOnlyScriptingObjectOfType<Mesh> mesh, const Matrix4x4f& matrix,
                                                 ReadOnlyScriptingObjectOfType<Orlim::Material> material, int submeshIndex, int shaderPass,
                                                 ScriptingObjectWithIntPtrField<MaterialPropertyBlock> properties)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddDrawMesh(matrix, mesh.GetPtr(), material.GetPtr(), submeshIndex, shaderPass, properties.GetPtr());
}

void CommandBuffer_CUSTOM_DrawRenderer(BufferArg self, ReadOnlyScriptingObjectOfType<Renderer> renderer,
                                       ReadOnlyScriptingObjectOfType<Orlim::Material> material, int submeshIndex, int shaderPass)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddDrawRenderer(renderer.GetPtr(), material.GetPtr(), submeshIndex, shaderPass);
}

// topology is cast to GfxPrimitiveType by value, so the script's numbers have to match that enum;
// no translation takes place.
void CommandBuffer_CUSTOM_INTERNAL_CALL_DrawProcedural(BufferArg self, const Matrix4x4f& matrix, ReadOnlyScriptingObjectOfType<Orlim::Material> material,
                                                       int shaderPass, int topology, int vertexCount, int instanceCount,
                                                       ScriptingObjectWithIntPtrField<MaterialPropertyBlock> properties)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddDrawProcedural(matrix, material.GetPtr(), shaderPass, static_cast<GfxPrimitiveType>(topology), vertexCount, instanceCount,
                              properties.GetPtr());
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_DrawProceduralIndirect(BufferArg self, const Matrix4x4f& matrix,
                                                               ReadOnlyScriptingObjectOfType<Orlim::Material> material, int shaderPass, int topology,
                                                               ScriptingObjectWithIntPtrField<ComputeBuffer> bufferWithArgs, int argsOffset,
                                                               ScriptingObjectWithIntPtrField<MaterialPropertyBlock> properties)
{
    // The argument buffer is checked ahead of the holder, because its handle is read below. With
    // both null the script sees the logged error and no exception.
    ComputeBuffer* args = bufferWithArgs.GetPtr();
    if (args == nullptr)
    {
        ErrorString("CommandBuffer.DrawProceduralIndirect with null buffer");
        return;
    }
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddDrawProceduralIndirect(matrix, material.GetPtr(), shaderPass, static_cast<GfxPrimitiveType>(topology), args->GetBufferHandle(),
                                      argsOffset, properties.GetPtr());
}

void CommandBuffer_CUSTOM_SetRenderTarget_Single(BufferArg self, RenderTextureParam& rt)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddSetRenderTarget(rt);
}

// One colour target is the array form with a count of 1: the address of color stands for an array
// of one element.
void CommandBuffer_CUSTOM_SetRenderTarget_ColDepth(BufferArg self, RenderTextureParam& color, RenderTextureParam& depth)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddSetRenderTarget(1, &color, depth);
}

// Copies the managed array into a native one of fixed size and records it with the depth target.
// The count is checked before the holder, so a bad array logs its error even when the holder is
// empty.
void CommandBuffer_CUSTOM_SetRenderTarget_Multiple(BufferArg self, MonoArray* color, RenderTextureParam& depth)
{
    // A null array counts as 0 and ends in the same error as an empty one; counts 1 to 8 pass, 9
    // is refused.
    const int count = color != nullptr ? int(scripting_array_length_safe(color)) : 0;
    if (count < 1 || count > kMaxCommandBufferColorTargets)
    {
        ErrorString("Invalid color buffer count for SetRenderTarget");
        return;
    }
    RenderTextureParam colors[kMaxCommandBufferColorTargets];
    // Every slot gets a defined value first: with a count of 3, entries 3 to 7 keep this filler
    // and not leftover stack contents.
    for (RenderTextureParam& entry : colors)
        entry = RenderTextureParam{15, -1, 0};
    // Only the array's own elements are read: count is its length.
    const RenderTextureParam* elements = reinterpret_cast<const RenderTextureParam*>(scripting_array_element_ptr(color, 0, sizeof(RenderTextureParam)));
    // The managed elements are read in place as RenderTextureParam, so both sides must keep the
    // same field layout and size.
    for (int i = 0; i < count; ++i)
        colors[i] = elements[i];
    const RenderTextureParam depthCopy = depth;
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddSetRenderTarget(count, colors, depthCopy);
}

// The source texture is first turned into a RenderTextureParam, which brings this call onto the
// same blit command as Blit_Identifier.
void CommandBuffer_CUSTOM_Blit_Texture(BufferArg self, ReadOnlyScriptingObjectOfType<Texture> source, RenderTextureParam& dest,
                                       ReadOnlyScriptingObjectOfType<Orlim::Material> mat, int pass)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddBlitRenderTarget(TextureAsTarget(source), dest, mat.GetPtr(), pass);
}

void CommandBuffer_CUSTOM_Blit_Identifier(BufferArg self, RenderTextureParam& source, RenderTextureParam& dest,
                                          ReadOnlyScriptingObjectOfType<Orlim::Material> mat, int pass)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddBlitRenderTarget(source, dest, mat.GetPtr(), pass);
}

// depthBuffer is a number of bits and is translated into a depth format; filter and format are
// enum values cast as they are. Mind the order: the script gives depth, filter, format, while the
// recording call takes format, depth, filter.
void CommandBuffer_CUSTOM_GetTemporaryRT(BufferArg self, int nameID, int width, int height, int depthBuffer, int filter, int format, int readWrite,
                                         int antiAliasing)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddGetTempRT(Techne::FastPropertyName(nameID), width, height, static_cast<RenderTextureFormat>(format),
                         static_cast<DepthBufferFormat>(DepthBufferFormatFromBits(depthBuffer)), static_cast<TextureFilterMode>(filter), readWrite,
                         antiAliasing);
}

void CommandBuffer_CUSTOM_ReleaseTemporaryRT(BufferArg self, int nameID)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddReleaseTempRT(Techne::FastPropertyName(nameID));
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_ClearRenderTarget(BufferArg self, ScriptingBool clearDepth, ScriptingBool clearColor,
                                                          const ColorRGBAf& backgroundColor, float depth)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    // Colour is bit 1; a depth clear takes the stencil with it (bits 2 and 4).
    const unsigned flags = (clearColor != 0 ? 1u : 0u) | (clearDepth != 0 ? 6u : 0u);
    // Colour alone gives 1, depth alone 6, both 7. With neither, the flags are 0 and the command
    // is recorded all the same.
    buffer->AddClearRenderTarget(flags, backgroundColor, depth, 0);
}

void CommandBuffer_CUSTOM_SetGlobalFloat(BufferArg self, int nameID, float value)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddSetGlobalFloat(Techne::FastPropertyName(nameID), value);
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_SetGlobalVector(BufferArg self, int nameID, const Vector4f& value)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddSetGlobalVector(Techne::FastPropertyName(nameID), value);
}

// Recorded through the same command as SetGlobalVector, so there is no separate colour kind to
// keep in step.
void CommandBuffer_CUSTOM_INTERNAL_CALL_SetGlobalColor(BufferArg self, int nameID, const ColorRGBAf& value)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    // The four floats as they are: no colour-space conversion.
    buffer->AddSetGlobalVector(Techne::FastPropertyName(nameID), Vector4f(value.r, value.g, value.b, value.a));
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_SetGlobalMatrix(BufferArg self, int nameID, const Matrix4x4f& value)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddSetGlobalMatrix(Techne::FastPropertyName(nameID), value);
}

void CommandBuffer_CUSTOM_SetGlobalTexture_Impl(BufferArg self, int nameID, RenderTextureParam& rt)
{
    ORLIM_HOLDER_OR_RETURN(buffer, self)
    buffer->AddSetGlobalTexture(Techne::FastPropertyName(nameID), rt);
}
