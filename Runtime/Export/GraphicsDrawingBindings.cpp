// The drawing, render target and property block calls of scripts; their declarations
// and table come from GraphicsDrawing.bindings.
#include "generated/common/modules/GraphicsDrawingBindings.h"

#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/AddIntermediateRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTargetScripting.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // The managed block keeps its native pointer in an IntPtr field. ORLIM_HOLDER_OR_RETURN reads
    // it into a named local, or leaves the function with the given fallback when it is null.
    typedef ScriptingObjectWithIntPtrField<MaterialPropertyBlock> BlockArg;

    // The planes the frustum test marks in a 32-bit mask.
    const int kMaxTestPlanes = 32;
    // A frustum has six sides, so this is the smallest array the plane extraction can fill.
    const int kFrustumPlaneCount = 6;

    // Scripts pass the property as a number, so no name string is looked up here.
    Techne::FastPropertyName NameOf(int nameID)
    {
        return Techne::FastPropertyName(nameID);
    }

    // Sets count in every case: a null or empty array gives 0 and a null pointer. The pointer
    // leads into the managed array, not to a copy, so writing through it changes what the script
    // sees.
    template<class T>
    T* ElementsOf(MonoArray* array, int& count)
    {
        count = array != nullptr ? int(scripting_array_length(array)) : 0;
        return count > 0 ? static_cast<T*>(scripting_array_element_ptr(array, 0, sizeof(T))) : nullptr;
    }

    // An ID of 0 means the buffer belongs to no texture. An ID whose object is gone, or whose
    // class is not exactly RenderTexture, also gives null, which MixingAllowed below treats as the
    // screen.
    RenderTexture* RenderTextureOfBuffer(const ScriptingRenderBuffer& buffer)
    {
        if (buffer.instanceID == 0)
            return nullptr;
        Object* object = PPtr<Object>(buffer.instanceID);
        return object != nullptr && object->GetClassID() == RenderTexture::GetClassIDStatic() ? static_cast<RenderTexture*>(object) : nullptr;
    }

    // Colour and depth come both from render textures or both from the screen.
    bool MixingAllowed(const ScriptingRenderBuffer& color, const ScriptingRenderBuffer& depth)
    {
        // Two textures pass, and so do two screen buffers. Each of the two mixed cases has its own
        // message, naming the side that came from the screen. Callers skip the target change on
        // false, so the current target stays.
        const bool colorFromTexture = RenderTextureOfBuffer(color) != nullptr;
        const bool depthFromTexture = RenderTextureOfBuffer(depth) != nullptr;
        if (colorFromTexture && !depthFromTexture)
        {
            ErrorString("SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying to set depth buffer from the screen.");
            return false;
        }
        if (!colorFromTexture && depthFromTexture)
        {
            ErrorString("SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying to set color buffer from the screen.");
            return false;
        }
        return true;
    }

    // The colour buffers of an array form, or null (with the exception raised) for none.
    const ScriptingRenderBuffer* ColorBuffersOf(MonoArray* colors, int& count)
    {
        // A null array and an empty one both end here, since ElementsOf gives null for each.
        const ScriptingRenderBuffer* buffers = ElementsOf<ScriptingRenderBuffer>(colors, count);
        if (buffers == nullptr)
        {
            RaiseArgumentException("The color buffer array must hold at least one buffer");
            return nullptr;
        }
        // Extra buffers are ignored, not refused. Callers must use this reduced count, not the
        // array length, for everything sized per target.
        count = std::min(count, int(kMaxSupportedRenderTargets));
        return buffers;
    }

    // Null, with the exception raised or the line logged, for no surface or one gone with
    // its texture's release or destruction.
    RenderSurfaceBase* SurfaceOrRaise(const ScriptingRenderBuffer& buffer)
    {
        // The null test comes first, so a buffer that has no surface raises the exception and does
        // not reach the currency check.
        if (buffer.surface == nullptr)
        {
            RaiseArgumentException("The render buffer has no surface");
            return nullptr;
        }
        // The single buffer is passed in the last place, with a null colour list of length 0. When
        // it is no longer current its surface pointer must not be followed, so null is returned.
        return RenderBuffersAreCurrent("RenderBufferHelper", nullptr, 0, buffer) ? buffer.surface : nullptr;
    }

    // Both DrawMesh forms end here. The mesh is not drawn at once: an intermediate renderer is
    // added to carry the request, and the optional parts are then set on it.
    void QueueMesh(const Matrix4x4f& matrix, int layer, int subMeshIndex, int castShadows, int receiveShadows, int probeAnchor,
                   BlockArg properties, ReadOnlyScriptingObjectOfType<Orlim::Material> material, ReadOnlyScriptingObjectOfType<Mesh> mesh,
                   ReadOnlyScriptingObjectOfType<Camera> camera)
    {
        // The material travels as a reference by instance ID. A null managed material becomes ID
        // 0, and its instance ID is not asked for.
        const PPtr<Orlim::Material> materialReference(material.GetScriptingObject() != nullptr ? material.GetInstanceID() : 0);
        IntermediateRenderer* request = AddMeshIntermediateRenderer(matrix, mesh.GetPtr(), materialReference, layer, castShadows,
                                                                    receiveShadows != 0, subMeshIndex, camera.GetPtr());
        // An anchor ID of 0 means none was given, and the request then keeps the probe settings it
        // was created with.
        if (probeAnchor != 0)
        {
            request->SetReflectionProbeUsage(3);
            request->SetProbeAnchor(probeAnchor);
        }
        // The property block is optional; without one the request is left as it is.
        if (const MaterialPropertyBlock* block = properties.GetPtr())
            request->SetPropertyBlock(*block);
    }

    // A Material.SetPass came first; checked before the mesh is looked at.
    bool HasCurrentPassOrLog()
    {
        // Two things must hold: a shader ID was recorded, and that shader still exists. A shader
        // destroyed after SetPass leaves a nonzero ID that no longer resolves, which fails here.
        if (s_ScriptingCurrentShader != 0 && !PPtr<Shader>(s_ScriptingCurrentShader).IsNull())
            return true;
        ErrorString("DrawMesh requires material.SetPass before!");
        return false;
    }
}

// ---- MaterialPropertyBlock ----

void MaterialPropertyBlock_CUSTOM_InitBlock(BlockArg self)
{
    self.SetPtr(MaterialPropertyBlock::CreateForScripting());
}

// Pairs with InitBlock. The managed field is cleared before the release, so no later call can find
// the pointer, and destroying a second time returns early.
void MaterialPropertyBlock_CUSTOM_DestroyBlock(BlockArg self)
{
    MaterialPropertyBlock* block = self.GetPtr();
    if (block == nullptr)
        return;
    self.SetPtr(nullptr);
    block->ReleaseFromScripting();
}

// The Set calls go to the block's Replace functions, while the Add calls further down go to its
// Add functions; keeping them apart is what separates the two families.
void MaterialPropertyBlock_CUSTOM_SetFloat(BlockArg self, int nameID, float value)
{
    ORLIM_HOLDER_OR_RETURN(block, self)
    block->ReplacePropertyFloat(NameOf(nameID), value);
}

void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_SetVector(BlockArg self, int nameID, const Vector4f& value)
{
    ORLIM_HOLDER_OR_RETURN(block, self)
    block->ReplacePropertyVector(NameOf(nameID), value);
}

void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_SetColor(BlockArg self, int nameID, const ColorRGBAf& value)
{
    ORLIM_HOLDER_OR_RETURN(block, self)
    block->ReplacePropertyColor(NameOf(nameID), value);
}

void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_SetMatrix(BlockArg self, int nameID, const Matrix4x4f& value)
{
    ORLIM_HOLDER_OR_RETURN(block, self)
    block->ReplacePropertyMatrix(NameOf(nameID), value);
}

void MaterialPropertyBlock_CUSTOM_SetTexture(BlockArg self, int nameID, ReadOnlyScriptingObjectOfType<Texture> value)
{
    // The texture is checked before the block.
    Texture* texture = value.GetPtr();
    if (texture == nullptr)
    {
        ErrorString("Invalid argument for SetTexture()");
        return;
    }
    // The block receives the texture's dimension and ID, not the Texture object. This is why
    // GetTexture has to search for the texture by its ID.
    ORLIM_HOLDER_OR_RETURN(block, self)
    block->ReplacePropertyTexture(NameOf(nameID), texture->GetDimension(), texture->GetTextureID());
}

void MaterialPropertyBlock_CUSTOM_AddFloat(BlockArg self, int nameID, float value)
{
    // The value is described by its shape: 1 by 1 for a float, 1 by 4 for a vector and 4 by 4 for
    // a matrix. The shape must match the floats behind the pointer: 1, 4 and 16.
    ORLIM_HOLDER_OR_RETURN(block, self)
    block->AddProperty(NameOf(nameID), &value, 1, 1, 1);
}

void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_AddVector(BlockArg self, int nameID, const Vector4f& value)
{
    ORLIM_HOLDER_OR_RETURN(block, self)
    block->AddProperty(NameOf(nameID), value.GetPtr(), 1, 4, 1);
}

void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_AddColor(BlockArg self, int nameID, const ColorRGBAf& value)
{
    // A colour has its own function and is not passed as a plain 1 by 4 value, so it must not be
    // merged with AddVector.
    ORLIM_HOLDER_OR_RETURN(block, self)
    block->AddPropertyColor(NameOf(nameID), value);
}

void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_AddMatrix(BlockArg self, int nameID, const Matrix4x4f& value)
{
    ORLIM_HOLDER_OR_RETURN(block, self)
    block->AddProperty(NameOf(nameID), value.GetPtr(), 4, 4, 1);
}

void MaterialPropertyBlock_CUSTOM_AddTexture(BlockArg self, int nameID, ReadOnlyScriptingObjectOfType<Texture> value)
{
    // As in SetTexture, a null texture is reported and the block keeps what it had.
    Texture* texture = value.GetPtr();
    if (texture == nullptr)
    {
        ErrorString("Invalid argument for AddTexture()");
        return;
    }
    ORLIM_HOLDER_OR_RETURN(block, self)
    block->AddPropertyTexture(NameOf(nameID), texture->GetDimension(), texture->GetTextureID());
}

float MaterialPropertyBlock_CUSTOM_GetFloat(BlockArg self, int nameID)
{
    // A property the block does not hold reads as 0, so scripts cannot tell it from one stored as
    // 0. GetVector answers the same way with a zero vector.
    ORLIM_HOLDER_OR_RETURN(block, self, 0.0f)
    const float* value = block->FindFloat(NameOf(nameID));
    return value != nullptr ? *value : 0.0f;
}

Vector4f MaterialPropertyBlock_CUSTOM_GetVector(BlockArg self, int nameID)
{
    ORLIM_HOLDER_OR_RETURN(block, self, Vector4f(0.0f, 0.0f, 0.0f, 0.0f))
    const Vector4f* value = block->FindVector(NameOf(nameID));
    return value != nullptr ? *value : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

Matrix4x4f MaterialPropertyBlock_CUSTOM_GetMatrix(BlockArg self, int nameID)
{
    // The fallback is the identity and not a zero matrix, both for a missing block and for a
    // missing property.
    ORLIM_HOLDER_OR_RETURN(block, self, Matrix4x4f::identity)
    const Matrix4x4f* value = block->FindMatrix(NameOf(nameID));
    return value != nullptr ? *value : Matrix4x4f::identity;
}

MonoObject* MaterialPropertyBlock_CUSTOM_GetTexture(BlockArg self, int nameID)
{
    ORLIM_HOLDER_OR_RETURN(block, self, nullptr)
    const TextureID id = block->FindTexture(NameOf(nameID));
    // Turns the stored ID back into a Texture object. If no texture has that ID, the script gets
    // null.
    Texture* texture = Texture::FindTextureByID(id);
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

void MaterialPropertyBlock_CUSTOM_Clear(BlockArg self)
{
    ORLIM_HOLDER_OR_RETURN(block, self)
    block->Clear();
}

// ---- RenderBufferHelper ----

int RenderBufferHelper_CUSTOM_GetLoadAction(ScriptingRenderBuffer& b)
{
    // A result of 0 is also what comes back when SurfaceOrRaise refuses the buffer; the raised
    // exception or logged line tells the cases apart.
    RenderSurfaceBase* surface = SurfaceOrRaise(b);
    return surface != nullptr ? surface->loadAction : 0;
}

void RenderBufferHelper_CUSTOM_SetLoadAction(ScriptingRenderBuffer& b, int a)
{
    // The action is written on the surface itself, not in the script's struct, so other buffer
    // values that hold the same surface see the change.
    if (RenderSurfaceBase* surface = SurfaceOrRaise(b))
        surface->loadAction = a;
}

int RenderBufferHelper_CUSTOM_GetStoreAction(ScriptingRenderBuffer& b)
{
    RenderSurfaceBase* surface = SurfaceOrRaise(b);
    return surface != nullptr ? surface->storeAction : 0;
}

void RenderBufferHelper_CUSTOM_SetStoreAction(ScriptingRenderBuffer& b, int a)
{
    if (RenderSurfaceBase* surface = SurfaceOrRaise(b))
        surface->storeAction = a;
}

// ---- Graphics ----

void Graphics_CUSTOM_Internal_DrawMeshTR(ScriptingDrawMeshTRArguments& arguments, BlockArg properties,
                                         ReadOnlyScriptingObjectOfType<Orlim::Material> material, ReadOnlyScriptingObjectOfType<Mesh> mesh,
                                         ReadOnlyScriptingObjectOfType<Camera> camera)
{
    // Only position and rotation are given, so the matrix carries no scale; a scaled mesh needs
    // the matrix form below.
    Matrix4x4f matrix;
    matrix.SetTR(arguments.position, arguments.rotation);
    QueueMesh(matrix, arguments.layer, arguments.subMeshIndex, arguments.castShadows, arguments.receiveShadows,
              arguments.reflectionProbeAnchorInstanceID, properties, material, mesh, camera);
}

void Graphics_CUSTOM_Internal_DrawMeshMatrix(ScriptingDrawMeshMatrixArguments& arguments, BlockArg properties,
                                             ReadOnlyScriptingObjectOfType<Orlim::Material> material, ReadOnlyScriptingObjectOfType<Mesh> mesh,
                                             ReadOnlyScriptingObjectOfType<Camera> camera)
{
    // The script's matrix is used unchanged, and the rest follows the same path as the position
    // and rotation form.
    QueueMesh(arguments.matrix, arguments.layer, arguments.subMeshIndex, arguments.castShadows, arguments.receiveShadows,
              arguments.reflectionProbeAnchorInstanceID, properties, material, mesh, camera);
}

void Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow1(ReadOnlyScriptingObjectOfType<Mesh> mesh, Vector3f& position, Quaternionf& rotation,
                                                        int materialIndex)
{
    // The pass is tested before the mesh is resolved, so a call that lacks both reports the
    // missing SetPass.
    if (!HasCurrentPassOrLog())
        return;
    // The mesh is drawn at once with the vertex channels recorded for the current pass. If none
    // are recorded, the call ends without drawing and without a message.
    ORLIM_SELF_OR_RETURN(drawn, mesh)
    if (const ChannelAssigns* channels = s_ScriptingCurrentChannels)
        DrawUtil::DrawMesh(*channels, *drawn, position, rotation, materialIndex);
}

void Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow2(ReadOnlyScriptingObjectOfType<Mesh> mesh, Matrix4x4f& matrix, int materialIndex)
{
    // Keeps the same order of checks as DrawMeshNow1; only the transform differs.
    if (!HasCurrentPassOrLog())
        return;
    ORLIM_SELF_OR_RETURN(drawn, mesh)
    if (const ChannelAssigns* channels = s_ScriptingCurrentChannels)
        DrawUtil::DrawMesh(*channels, *drawn, matrix, materialIndex);
}

void Graphics_CUSTOM_DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    DrawUtil::DrawProcedural(GfxPrimitiveType(topology), vertexCount, instanceCount);
}

void Graphics_CUSTOM_DrawProceduralIndirect(int topology, ScriptingObjectWithIntPtrField<ComputeBuffer> bufferWithArgs, int argsOffset)
{
    // The vertex and instance counts are not passed by the script: the device reads them from this
    // buffer, starting at argsOffset. Without a buffer there is nothing to draw from, so the call
    // is reported and dropped.
    ComputeBuffer* buffer = bufferWithArgs.GetPtr();
    if (buffer == nullptr)
    {
        ErrorString("Graphics.DrawProceduralIndirect with null buffer");
        return;
    }
    DrawUtil::DrawProceduralIndirect(GfxPrimitiveType(topology), buffer->GetBufferHandle(), unsigned(argsOffset));
}

void Graphics_CUSTOM_DrawTexture(ScriptingDrawTextureArguments& arguments)
{
    // The struct holds bare managed references, so each is wrapped here to reach its native
    // object. A null material is passed on as null.
    Texture* texture = ReadOnlyScriptingObjectOfType<Texture>{arguments.texture}.GetPtr();
    Orlim::Material* material = ReadOnlyScriptingObjectOfType<Orlim::Material>{arguments.material}.GetPtr();
    DrawGUITexture(arguments.screenRect, texture, arguments.sourceRect, arguments.leftBorder, arguments.rightBorder, arguments.topBorder,
                   arguments.bottomBorder, arguments.color, material);
}

void Graphics_CUSTOM_ExecuteCommandBuffer(ScriptingObjectWithIntPtrField<RenderingCommandBuffer> buffer)
{
    // The temporary render textures are released only after the commands have run, since the
    // commands may draw into them or read from them.
    ORLIM_HOLDER_OR_RETURN(commands, buffer)
    commands->ExecuteCommandBuffer(*Techne::g_SharedPassContext);
    commands->ReleaseTempRTs();
}

void Graphics_CUSTOM_Blit(ReadOnlyScriptingObjectOfType<Texture> source, ReadOnlyScriptingObjectOfType<RenderTexture> dest)
{
    // Both pointers are passed on as they are, null included.
    ImageFilters::Blit(source.GetPtr(), dest.GetPtr());
}

void Graphics_CUSTOM_Internal_BlitMaterial(ReadOnlyScriptingObjectOfType<Texture> source, ReadOnlyScriptingObjectOfType<RenderTexture> dest,
                                           ReadOnlyScriptingObjectOfType<Orlim::Material> mat, int pass, ScriptingBool setRT)
{
    Orlim::Material* material = mat.GetPtr();
    // Only the material is tested here; a null source or destination goes on to ImageFilters.
    if (material == nullptr)
    {
        ErrorString("Graphics.Blit: material is null");
        return;
    }
    ImageFilters::Blit(source.GetPtr(), dest.GetPtr(), material, pass, setRT != 0, -1);
}

void Graphics_CUSTOM_Internal_BlitMultiTap(ReadOnlyScriptingObjectOfType<Texture> source, ReadOnlyScriptingObjectOfType<RenderTexture> dest,
                                           ReadOnlyScriptingObjectOfType<Orlim::Material> mat, MonoArray* offsets)
{
    Orlim::Material* material = mat.GetPtr();
    if (material == nullptr)
    {
        ErrorString("Graphics.BlitMultiTap: material is null");
        return;
    }
    // A null array is an error, but an empty one is not: it goes on with a count of 0 and null
    // taps. The material is tested first, so if both are null only its message is logged.
    if (offsets == nullptr)
    {
        ErrorString("Graphics.BlitMultiTap: offsets is null");
        return;
    }
    int count = 0;
    // Each Vector2f is one tap, so an array of four offsets gives a count of 4.
    const Vector2f* taps = ElementsOf<Vector2f>(offsets, count);
    ImageFilters::BlitMultiTap(source.GetPtr(), dest.GetPtr(), material, count, taps, -1);
}

void Graphics_CUSTOM_Internal_SetNullRT()
{
    RenderTexture::SetActive(nullptr, 0, -1, 0);
}

void Graphics_CUSTOM_Internal_SetRTFullSetup(ScriptingRenderBuffer& colorBuffer, ScriptingRenderBuffer& depthBuffer, int mip, int face,
                                             int colorLoad, int colorStore, int depthLoad, int depthStore)
{
    // The load and store actions for colour and depth are passed along with the buffers. The
    // simple form below uses the overload without them.
    if (MixingAllowed(colorBuffer, depthBuffer))
        SetRenderTargetScript(colorBuffer, depthBuffer, mip, face, colorLoad, colorStore, depthLoad, depthStore);
}

void Graphics_CUSTOM_Internal_SetRTSimple(ScriptingRenderBuffer& colorBuffer, ScriptingRenderBuffer& depthBuffer, int mip, int face)
{
    if (MixingAllowed(colorBuffer, depthBuffer))
        SetRenderTargetScript(colorBuffer, depthBuffer, mip, face);
}

void Graphics_CUSTOM_Internal_SetMRTFullSetup(MonoArray* colorSA, ScriptingRenderBuffer& depth, int mip, int face, MonoArray* colorLoadSA,
                                              MonoArray* colorStoreSA, int depthLoad, int depthStore)
{
    int count = 0;
    // The count here is already limited to the supported number of targets, and the action arrays
    // are measured against it.
    const ScriptingRenderBuffer* colors = ColorBuffersOf(colorSA, count);
    if (colors == nullptr)
        return;
    // Null action arrays count as 0 and are refused below. For three colour buffers, two load
    // actions raise the exception, while four are accepted and the fourth is ignored.
    int loadCount = 0, storeCount = 0;
    const int32_t* loads = ElementsOf<int32_t>(colorLoadSA, loadCount);
    const int32_t* stores = ElementsOf<int32_t>(colorStoreSA, storeCount);
    // One load and one store action per colour buffer used: nothing is read past an array.
    if (loadCount < count || storeCount < count)
    {
        RaiseArgumentException("The load and store action arrays must hold one action per color buffer");
        return;
    }
    if (MixingAllowed(colors[0], depth))
        SetRenderTargetScript(colors, count, depth, mip, face, loads, stores, depthLoad, depthStore);
}

void Graphics_CUSTOM_Internal_SetMRTSimple(MonoArray* colorSA, ScriptingRenderBuffer& depth, int mip, int face)
{
    int count = 0;
    const ScriptingRenderBuffer* colors = ColorBuffersOf(colorSA, count);
    // A null result means the exception has already been raised, so the condition also keeps
    // colors[0] from being read when there is no buffer.
    if (colors != nullptr && MixingAllowed(colors[0], depth))
        SetRenderTargetScript(colors, count, depth, mip, face);
}

namespace
{
    // Names the texture owning the surface, which may not be the active one (one texture's
    // colour bound with another's depth), so the buffer can be bound again later.
    void RenderBufferOfBoundSurface(ScriptingRenderBuffer& res, RenderSurfaceBase* surface)
    {
        // The ID is taken from the texture that owns the surface, then from the active texture if
        // no owner is found, and is 0 if there is neither, which the rest of the code reads as the
        // screen.
        const RenderTexture* owner = FindRenderTextureOfSurface(surface);
        const RenderTexture* active = RenderTexture::GetActive();
        res.instanceID = owner != nullptr ? owner->GetInstanceID() : active != nullptr ? active->GetInstanceID() : 0;
        res.padding = 0;
        res.surface = surface;
    }
}

void Graphics_CUSTOM_GetActiveColorBuffer(ScriptingRenderBuffer& res)
{
    // Index 0 picks the first colour target, so with several targets bound the others are not
    // reported.
    RenderBufferOfBoundSurface(res, GetGfxDevice().GetActiveRenderColorSurface(0).object);
}

void Graphics_CUSTOM_GetActiveDepthBuffer(ScriptingRenderBuffer& res)
{
    RenderBufferOfBoundSurface(res, GetGfxDevice().GetActiveRenderDepthSurface().object);
}

void Graphics_CUSTOM_ClearRandomWriteTargets()
{
    GetGfxDevice().ClearRandomWriteTargets();
}

void Graphics_CUSTOM_Internal_SetRandomWriteTargetRT(int index, ReadOnlyScriptingObjectOfType<RenderTexture> uav)
{
    RenderTexture* texture = uav.GetPtr();
    // A null texture still reaches the device, as a default TextureID for that slot.
    GetGfxDevice().SetRandomWriteTargetTexture(index, texture != nullptr ? texture->GetTextureID() : TextureID());
}

void Graphics_CUSTOM_Internal_SetRandomWriteTargetBuffer(int index, ScriptingObjectWithIntPtrField<ComputeBuffer> uav)
{
    // Unlike the texture form, a missing buffer ends the call here and the device is not told
    // anything.
    ORLIM_HOLDER_OR_RETURN(buffer, uav)
    GetGfxDevice().SetRandomWriteTargetBuffer(index, buffer->GetBufferHandle());
}

void Graphics_CUSTOM_SetupVertexLights(MonoArray* lights)
{
    int count = 0;
    MonoObject** elements = ElementsOf<MonoObject*>(lights, count);
    // Null entries and lights whose native object is gone are left out, and the rest keep their
    // order: of three entries with the middle one null, the first and third are passed with a
    // count of 2.
    std::vector<Light*> live;
    live.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        if (Light* light = ReadOnlyScriptingObjectOfType<Light>{elements[i]}.GetPtr())
            live.push_back(light);
    SetupVertexLights(live.data(), int(live.size()));
}

// ---- GeometryUtility ----

void GeometryUtility_CUSTOM_INTERNAL_CALL_Internal_ExtractPlanes(MonoArray* planes, Matrix4x4f& worldToProjectionMatrix)
{
    int count = 0;
    Plane* out = ElementsOf<Plane>(planes, count);
    // The script supplies the array and it is filled in place, so its length is checked before
    // anything is written through out. A null array has a count of 0 and is refused here too.
    if (count < kFrustumPlaneCount)
    {
        RaiseArgumentException("The planes array must hold at least 6 planes");
        return;
    }
    ExtractProjectionPlanes(worldToProjectionMatrix, out);
}

ScriptingBool GeometryUtility_CUSTOM_INTERNAL_CALL_TestPlanesAABB(MonoArray* planes, AABB& bounds)
{
    int count = 0;
    const Plane* tested = ElementsOf<Plane>(planes, count);
    // The limit itself is refused: 31 planes pass and 32 raise the exception. A null or empty
    // array gets through with a count of 0.
    if (count >= kMaxTestPlanes)
    {
        RaiseArgumentException("At most 31 planes can be tested against a box");
        return 0;
    }
    return TestPlanesAABB(tested, count, bounds) ? 1 : 0;
}
