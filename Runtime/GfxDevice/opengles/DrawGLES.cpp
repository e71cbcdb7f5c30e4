// What the GL ES / GL core device does between a pass and a GL draw: buffers and
// surfaces it hands out, the active GLSL program or a generated fixed-function one,
// the built-in values and per-object matrices they read, and the draws.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SubProgramDeletion.h"
#include "Runtime/GfxDevice/TexEnvData.h"
#include "Runtime/GfxDevice/opengl/TextureCombinersGL.h"
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/FixedFunctionGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Bits of transformDirtyFlags. They decide which matrices a draw sends again: with 2 alone
    // (the camera moved) UploadObjectMatrices resends the products that contain the view, but not
    // the world matrix or its inverse.
    enum { kDirtyWorldGLES = 1, kDirtyViewGLES = 2, kDirtyProjectionGLES = 4 };

    // Process-wide: each distinct state builds its shaders once.
    std::map<ffp::State, FfpGpuProgramGLES*, FullStateLessGLES> s_FFProgramsGLES;
    // The shader maps take the full key too, but order it with comparators of their own. A key
    // that is new to the program map can therefore still find its vertex or its fragment shader
    // here, and one shader can end up in several programs. For that reason the maps own the shader
    // names, and ClearFixedFunctionPrograms deletes them once each.
    std::map<ffp::State, uint32_t, VertexStateLessGLES> s_FFVertexShadersGLES;
    std::map<ffp::State, uint32_t, FragmentStateLessGLES> s_FFFragmentShadersGLES;

    // Built-in vector slots by name, looked up once.
    int BuiltinVectorGLES(const char* name)
    {
        int index = -1;
        // An unknown name gives -1, which SetBuiltinVectorGLES skips, so a built-in missing from
        // the engine's table costs nothing at draw time.
        return IsVectorBuiltinParam(name, &index) ? index : -1;
    }

    // Indices into the built-in vector values. The _gles slots are filled here for generated
    // programs just before a draw; lightmapST differs in that this code reads it, as the scale and
    // offset of lightmap stages.
    struct BuiltinSlotsGLES
    {
        int ffColor, alphaRef, fogColor, fogParams, lightmapST, ambient;
        int envColor[4], textureST[4];
        int material[5];
        int lightColor[8];
        BuiltinSlotsGLES()
        {
            ambient = BuiltinVectorGLES("glstate_lightmodel_ambient");
            // The order is fixed by BeforeDrawCall: it writes its array of emissive, ambient,
            // diffuse and specular colours to material[0] to material[3] by position, and the
            // shininess to material[4]. Reorder both together.
            const char* const kMaterial[5] = { "_glesFrontMaterial.emission", "_glesFrontMaterial.ambient", "_glesFrontMaterial.diffuse",
                                               "_glesFrontMaterial.specular", "_glesFrontMaterial.shininess" };
            for (int i = 0; i < 5; ++i)
                material[i] = BuiltinVectorGLES(kMaterial[i]);
            for (int i = 0; i < 8; ++i)
                lightColor[i] = BuiltinVectorGLES((std::string("_glesLightColor") + static_cast<char>('0' + i)).c_str());
            ffColor = BuiltinVectorGLES("_glesFFColor");
            alphaRef = BuiltinVectorGLES("_glesAlphaTestReference");
            fogColor = BuiltinVectorGLES("_glesFogColor");
            fogParams = BuiltinVectorGLES("_glesFogParams");
            lightmapST = BuiltinVectorGLES("orlim_LightmapST");
            for (int i = 0; i < 4; ++i)
            {
                const char digit[2] = { static_cast<char>('0' + i), '\0' };
                envColor[i] = BuiltinVectorGLES((std::string("_glesTextureEnvColor") + digit).c_str());
                textureST[i] = BuiltinVectorGLES((std::string("_glesTextureST") + digit).c_str());
            }
        }
    };

    const BuiltinSlotsGLES& BuiltinSlots()
    {
        // Built at the first call, not during static initialization, so the name lookups do not
        // depend on the order in which other files set up their globals.
        static const BuiltinSlotsGLES slots;
        return slots;
    }

    void SetBuiltinVectorGLES(BuiltinShaderParamValues& values, int index, const Vector4f& value)
    {
        if (index >= 0)
            values.SetVectorParam(index, value);
    }

    // Primitives that n vertices or indices make, rounded down to whole ones. A strip of 5 gives 3
    // triangles and one of 2 gives 0; 10 quad vertices hold two whole quads, so 4 triangles. An
    // unknown topology counts as 0.
    int PrimitiveCountGLES(int topology, int n)
    {
        switch (topology)
        {
            case kPrimitiveTriangles: return n / 3;
            case kPrimitiveTriangleStrip: return std::max(n - 2, 0);
            case kPrimitiveQuads: return (n / 4) * 2;
            case kPrimitiveLines: return n / 2;
            case kPrimitiveLineStrip: return std::max(n - 1, 0);
            case kPrimitivePoints: return n;
            default: return 0;
        }
    }

    Matrix4x4f General3DInverse(const Matrix4x4f& m)
    {
        // Starting from identity keeps the result defined even if the inversion were to write
        // nothing, since its return value is not looked at here.
        Matrix4x4f out = Matrix4x4f::identity;
        InvertMatrix4x4_General3D(m.GetPtr(), out.GetPtr());
        return out;
    }

    // Takes the matrix by value: Transpose works in place, and callers pass the device's own
    // world-view matrix, which must stay as it is.
    Matrix4x4f Transposed(Matrix4x4f m)
    {
        m.Transpose();
        return m;
    }
}

// ---------------------------------------------------------------------------
// Render surfaces

RenderSurfaceHandle GfxDeviceGLES::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, TextureDimension dim,
                                                            RenderTextureFormat format, unsigned flags)
{
    RenderSurfaceDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.samples = samples;
    // The surface is made first, then the format is noted on the texture's record. A texture
    // without a record is simply passed over, and the surface is returned all the same.
    RenderSurfaceHandle surface(gles::CreateColorRenderSurfaceFull(m_Api, format, texture, 0, dim, flags, desc));
    // Image units need the format the texture was made with.
    if (TextureRecordGLES* record = gles::FindTextureRecord(texture))
        record->renderTextureFormat = static_cast<uint32_t>(format) + 1;
    return surface;
}

RenderSurfaceHandle GfxDeviceGLES::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, TextureDimension dim,
                                                            DepthBufferFormat depthFormat, unsigned flags)
{
    RenderSurfaceDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.samples = samples;
    return RenderSurfaceHandle(gles::CreateDepthRenderSurfaceFull(m_Api, depthFormat, texture, 0, dim, flags, desc));
}

void GfxDeviceGLES::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    RenderSurfaceGLES* record = static_cast<RenderSurfaceGLES*>(surface.object);
    if (record == nullptr)
        return;
    // The framebuffer code gets the record while it is still alive, so it can let go of anything
    // built on this surface. Destroying the record first would leave it with a dangling pointer.
    GetFramebuffer().ReleaseFramebuffer(record);
    gles::DestroyRenderSurface(m_Api, record);
    // Clears the caller's handle, so a second call with it finds a null object and returns at the
    // check above.
    surface.Reset();
}

RenderTextureFormat GfxDeviceGLES::GetFramebufferColorFormat() const
{
    GfxFramebufferGLES& framebuffer = const_cast<GfxDeviceGLES*>(this)->GetFramebuffer();
    // The answer is read from the applied targets, so targets that were set but not yet applied
    // have to be applied first. That changes the framebuffer object, hence the const_cast in a
    // const method.
    framebuffer.Prepare();
    return gles::GetFramebufferColorFormat(const_cast<ApiGLES&>(m_Api), framebuffer.GetApplied().color[0].object);
}

// ---------------------------------------------------------------------------
// Index and vertex buffers

IndexBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    IndexBufferGLES* buffer = ORLIM_NEW(IndexBufferGLES, kMemGfxDevice)();
    // Pairs with OnDeleteIndexBuffer in DeleteIndexBuffer: a buffer made or destroyed without its
    // call would put the base class's bookkeeping out of step.
    OnCreateIndexBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data, unsigned)
{
    if (buffer != nullptr)
        static_cast<IndexBufferGLES*>(buffer)->Update(mode, label, size, data);
}

void* GfxDeviceGLES::BeginWriteIndices(IndexBuffer* buffer, size_t offset, size_t size)
{
    // A null buffer gives a null pointer instead of memory to write to, so callers must test the
    // result. EndWriteIndices ignores a null buffer in the same way.
    return buffer != nullptr ? static_cast<IndexBufferGLES*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceGLES::EndWriteIndices(IndexBuffer* buffer, size_t bytesWritten)
{
    if (buffer != nullptr)
        static_cast<IndexBufferGLES*>(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Told to the base class while the object still exists. The cast below then returns to the
    // type that ORLIM_NEW created, under the same memory label.
    OnDeleteIndexBuffer(buffer);
    IndexBufferGLES* record = static_cast<IndexBufferGLES*>(buffer);
    ORLIM_DELETE(record, kMemGfxDevice);
}

VertexBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    VertexBufferGLES* buffer = ORLIM_NEW(VertexBufferGLES, kMemGfxDevice)();
    OnCreateVertexBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data, unsigned)
{
    if (buffer != nullptr)
        static_cast<VertexBufferGLES*>(buffer)->Update(mode, label, size, data);
}

void* GfxDeviceGLES::BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size)
{
    return buffer != nullptr ? static_cast<VertexBufferGLES*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceGLES::EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten)
{
    // bytesWritten may be less than the size asked for in BeginWriteVertices: the caller reports
    // here what it really filled.
    if (buffer != nullptr)
        static_cast<VertexBufferGLES*>(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Same order as for index buffers: the base class hears of it before the memory goes.
    OnDeleteVertexBuffer(buffer);
    VertexBufferGLES* record = static_cast<VertexBufferGLES*>(buffer);
    ORLIM_DELETE(record, kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo& declKey)
{
    return m_VertexDeclCache->GetVertexDecl(declKey);
}

// ---------------------------------------------------------------------------
// Programs and fixed-function state

void GfxDeviceGLES::SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params, const uint8_t* const* paramsBuffer)
{
    // A GLSL program is linked from its stages as a whole, so the vertex slot alone stands for it,
    // and the parameters and values are taken from that slot as well. The other entries are not
    // read.
    GpuProgram* program = programs != nullptr ? programs[kShaderVertex] : nullptr;
    // The type test guards the static_cast below. A null or different program, or missing
    // parameters, leaves no active program, and BeforeDrawCall then turns to a generated
    // fixed-function one.
    if (program == nullptr || program->GetProgramType() != 6 || params == nullptr || params[kShaderVertex] == nullptr)
    {
        m_ActiveProgram = nullptr;
        m_ActiveParams = nullptr;
        return;
    }
    m_ActiveProgram = static_cast<GlslGpuProgramGLES*>(program);
    m_ActiveParams = const_cast<GpuProgramParameters*>(params[kShaderVertex]);
    // A negative size counts as 0, since converting it to size_t would ask for a huge buffer.
    const size_t size = static_cast<size_t>(std::max(m_ActiveParams->GetValuesSize(), 0));
    // The buffer grows and does not shrink, so switching between passes settles without further
    // allocation. It may hold bytes of a larger earlier pass beyond size; the copy below covers
    // the first size bytes.
    if (m_ParamsBuffer.size() < size)
        m_ParamsBuffer.resize_uninitialized(size);
    if (size != 0 && paramsBuffer != nullptr && paramsBuffer[kShaderVertex] != nullptr)
        std::memcpy(m_ParamsBuffer.data(), paramsBuffer[kShaderVertex], size);
    m_ActiveProgram->ApplyGpuProgramGLES(*m_ActiveParams, m_ParamsBuffer.data());
    // Both pointers lead into the parameters of this pass and own nothing. UploadObjectMatrices
    // and SetObjectMatrix follow them at every draw, so they must be cleared before the parameters
    // are destroyed, as DestroySubProgram does.
    m_ActiveMatrices = &m_ActiveParams->GetBuiltinParams();
    m_ActiveBlocks = m_ActiveParams;
}

bool GfxDeviceGLES::IsShaderActive(ShaderType stage) const
{
    // False for every stage while fixed function is in use, because a generated program does not
    // set m_ActiveProgram.
    return m_ActiveProgram != nullptr && (stage == kShaderVertex || stage == kShaderFragment);
}

void GfxDeviceGLES::DestroySubProgram(Techne::SubProgram* subprogram)
{
    // The program may be the active one: no draw may reach it once it is gone.
    m_ActiveProgram = nullptr;
    // Cleared whichever subprogram is going, without comparing. With no matrices set,
    // UploadObjectMatrices returns at once; with no active program, the next draw selects a
    // generated one unless a pass sets its shaders first.
    m_ActiveParams = nullptr;
    m_ActiveMatrices = nullptr;
    m_ActiveBlocks = nullptr;
    DeleteSubProgram(subprogram);
}

void GfxDeviceGLES::DestroyGpuProgram(const GpuProgram* program)
{
    // Unlike DestroySubProgram, this compares first, so destroying some other program leaves the
    // active pass usable. The pointers go before the base class gets the program.
    if (program != nullptr && program == m_ActiveProgram)
    {
        m_ActiveProgram = nullptr;
        m_ActiveParams = nullptr;
        m_ActiveMatrices = nullptr;
        m_ActiveBlocks = nullptr;
    }
    GfxDevice::DestroyGpuProgram(program);
}

bool GfxDeviceGLES::IsCombineModeSupported(unsigned) { return true; }

void GfxDeviceGLES::SetConstantBufferInfo(int id, int size) { m_ConstantBuffers.SetCBInfo(id, size); }

void GfxDeviceGLES::SetMaterialProperties(const MaterialPropertyBlock& block)
{
    // Fixed-function passes read their values when their state is set.
    if (m_ActiveProgram == nullptr || m_ActiveParams == nullptr || block.IsEmpty())
        return;
    // Writes through the uniform cache of the active program, so a block must be applied after
    // SetShadersThreadable has made its program active. A block set earlier would reach the
    // previous program.
    SetValuesFunctorGLES functor = { *this, m_ActiveProgram->GetUniformCache() };
    ApplyMaterialPropertyBlockValuesES(block, *m_ActiveParams, functor);
}

void GfxDeviceGLES::InvalidateFixedFunctionState()
{
    // Returns the inputs of the fixed-function key to a known start: no lights, lighting off,
    // vertex colour taken as bound, no lightmap stages. The constant colour and the fog are not
    // part of this and keep their values.
    m_LightCount = 0;
    for (int& type : m_LightTypes)
        type = kLightDirectional;
    for (float* color : { m_FFMaterial.ambient, m_FFMaterial.diffuse, m_FFMaterial.specular, m_FFMaterial.emissive })
        std::fill_n(color, 4, -1.0f);
    m_FFMaterial.shininess = -1.0f;
    m_ColorMaterial = 255;
    m_FFLighting = false;
    m_FFSpecular = false;
    m_VertexColorBound = true;
    m_TextureMatrixMask = 0;
}

void GfxDeviceGLES::SetFFColor(const ColorRGBAf& color)
{
    // Kept for generated programs: SelectFixedFunctionProgram copies it to the built-in values at
    // each draw that uses one.
    m_FFColor = color;
    // Immediate vertices that give no colour of their own take it.
    GfxDevice::ImmediateColor(color.r, color.g, color.b, color.a);
}

void GfxDeviceGLES::SetFFLighting(bool on, bool separateSpecular, ColorMaterialMode colorMaterial)
{
    // Nothing goes to GL here. The three values become flags in the key at the next fixed-function
    // draw, so changing one of them can select, or build, a different program.
    m_FFLighting = on;
    m_FFSpecular = separateSpecular;
    m_ColorMaterial = static_cast<int>(colorMaterial);
}

void GfxDeviceGLES::SetFFMaterial(const GfxMaterialParams& material)
{
    m_FFMaterial = material;
    // Alpha is forced to 1 in three of the colours; the diffuse one keeps the alpha of the
    // material.
    m_FFMaterial.ambient[3] = m_FFMaterial.specular[3] = m_FFMaterial.emissive[3] = 1.0f;
    // The exponent the emulation raises to, as the legacy device hands it to GL.
    m_FFMaterial.shininess = std::clamp(material.shininess, 0.0f, 1.0f) * 128.0f;
}

void GfxDeviceGLES::SetLight(int light, const GfxVertexLight& data)
{
    if (light < 0 || light >= 8)
        return;
    m_LightTypes[light] = data.type;
    // A high-water mark, not a count of calls. Setting light 2 alone gives 3, and the key then
    // covers lights 0 and 1 with the types last stored for them. DisableLights brings it down
    // again.
    m_LightCount = std::max(m_LightCount, light + 1);
    SetupVertexLightParams(light, data);
}

void GfxDeviceGLES::DisableLights(int startLight)
{
    // Can lower the count but not raise it: with 3 lights set, a start of 1 leaves 1, a start of 5
    // leaves 3 and a negative one leaves 0.
    m_LightCount = std::clamp(startLight, 0, std::min(m_LightCount, 8));
    // A program reading the light arrays must not see an earlier object's lights.
    DisableVertexLightParams(std::max(startLight, 0));
}

void GfxDeviceGLES::SetAmbient(const ColorRGBAf& ambient)
{
    SetBuiltinVectorGLES(GetBuiltinParamValues(), BuiltinSlots().ambient, Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
}

void GfxDeviceGLES::EnableFFFog(const GfxFogParams& fog) { m_FogParams = fog; }
void GfxDeviceGLES::DisableFFFog()
{
    if (m_FogParams.mode == 0)
        return;
    // Mode 0 means no fog, both in the key and in BeforeDrawCall. Colour, start and end may keep
    // their old values because they are read while the mode is above 0.
    m_FogParams.mode = 0;
    m_FogParams.density = 0.0f;
}

TextureCombinersHandle GfxDeviceGLES::CreateTextureCombiners(int count, const Techne::TextureBinding* bindings, const Techne::PropertySheet*,
                                                             bool, bool)
{
    // At most four stages, the size of the local arrays here and in SetTextureCombiners and of the
    // per-unit built-in slots. No stages at all is valid, even with null bindings. Otherwise the
    // caller gets an empty handle, which the setters ignore.
    if (count < 0 || count > 4 || (count > 0 && bindings == nullptr))
        return TextureCombinersHandle();
    TextureCombinersGLES::Stage stages[4] = {};
    for (int i = 0; i < count; ++i)
        stages[i] = { bindings[i].combColor, bindings[i].combAlpha, bindings[i].lightmapMatrix };
    return TextureCombinersHandle(TextureCombinersGLES::Create(count, stages, bindings));
}

void GfxDeviceGLES::SetTextureCombiners(TextureCombinersHandle combiners, const Techne::PropertySheet* sheet, const Techne::ShaderPassContext& context)
{
    const TextureCombinersGLES* record = static_cast<const TextureCombinersGLES*>(combiners.object);
    if (record == nullptr)
        return;
    TexEnvData data[4];
    Vector4f scaleOffsets[4];
    ColorRGBAf colors[4];
    // Property names are resolved to plain values here, where the sheet and the pass context are
    // at hand. The threadable setter below then needs nothing but the three arrays.
    ResolveTextureBindingsGL(record->bindings, record->count, sheet, context, data, scaleOffsets, colors);
    SetTextureCombinersThreadable(combiners, data, scaleOffsets, colors);
}

void GfxDeviceGLES::DeleteTextureCombiners(TextureCombinersHandle& combiners)
{
    TextureCombinersGLES* record = static_cast<TextureCombinersGLES*>(combiners.object);
    if (record != nullptr)
        ORLIM_DELETE(record, kMemGfxDevice);
    // Done for an empty handle too, so the caller's handle is empty afterwards in either case.
    combiners.Reset();
}

void GfxDeviceGLES::SetTextureCombinersThreadable(TextureCombinersHandle combiners, const TexEnvData* texEnvData, const Vector4f* texColors,
                                                  const ColorRGBAf* fixedColors)
{
    const TextureCombinersGLES* record = static_cast<const TextureCombinersGLES*>(combiners.object);
    if (record == nullptr)
        return;
    // The smallest of three limits: the stages of the record, the texture units of the hardware
    // and the four slots of the built-in values. Four stages on hardware with two units use the
    // first two.
    const int units = std::min(record->count, std::min(gGraphicsCaps.gles.maxTexImageUnits, 4));
    m_State.textureUnitsInUse = units;
    // Rebuilt from nothing, so a lightmap stage of the previous pass cannot leave its bit behind.
    m_TextureMatrixMask = 0;
    for (int i = 0; i < units; ++i)
    {
        const TexEnvData& data = texEnvData[i];
        // The low four bits hold the dimension; the same mask is used for the unit's own record
        // below, so both agree.
        SetTexture(kShaderFragment, i, i, data.textureID, static_cast<TextureDimension>(data.textureDimension & 0xF), data.mipBias);
        if (record->stages[i].textureMatrix)
            m_TextureMatrixMask |= 1u << i;
        TextureUnitStateGLES& unit = m_State.textures[i];
        unit.combinerColor[0] = fixedColors[i].r;
        unit.combinerColor[1] = fixedColors[i].g;
        unit.combinerColor[2] = fixedColors[i].b;
        unit.combinerColor[3] = fixedColors[i].a;
        // Despite its name, texColors carries the scale and offset of each texture, as
        // SetTextureCombiners passes it. The colours come in fixedColors.
        std::memcpy(unit.scaleOffset, &texColors[i].x, sizeof(unit.scaleOffset));
        // The descriptions are kept in the unit because SelectFixedFunctionProgram hands the
        // device state to ComputeFFPState. No shader is chosen yet: lighting, fog or the vertex
        // layout may still change before the draw.
        unit.combinerColorDesc = static_cast<int>(record->stages[i].colorCombiner);
        unit.combinerAlphaDesc = static_cast<int>(record->stages[i].alphaCombiner);
        unit.dimension = static_cast<int>(data.textureDimension & 0xF);
    }
    // Set once more after the loop, so the count is that of this pass whatever the SetTexture
    // calls did to it.
    m_State.textureUnitsInUse = units;
    // This is the switch to fixed function: without an active program BeforeDrawCall selects a
    // generated one. A GLSL pass has to come through SetShadersThreadable again.
    m_ActiveProgram = nullptr;
    m_ActiveParams = nullptr;
    m_Api.ActiveTextureUnit(0);
}

void GfxDeviceGLES::ClearFixedFunctionPrograms()
{
    // Without a GL interface the names are just forgotten, as there is nothing to delete them
    // from. GL keeps a deleted shader until no program has it attached, so the shaders may go
    // before the programs that use them.
    for (auto& entry : s_FFVertexShadersGLES)
        if (gGL != nullptr)
            gGL->DeleteShader(entry.second);
    for (auto& entry : s_FFFragmentShadersGLES)
        if (gGL != nullptr)
            gGL->DeleteShader(entry.second);
    // An entry may be null: that is how a key whose program could not be built is remembered.
    for (auto& entry : s_FFProgramsGLES)
        if (entry.second != nullptr)
            ORLIM_DELETE(entry.second, kMemGfxDevice);
    s_FFVertexShadersGLES.clear();
    s_FFFragmentShadersGLES.clear();
    s_FFProgramsGLES.clear();
}

size_t GfxDeviceGLES::GetFixedFunctionCacheSizes(size_t* vertexShaders, size_t* fragmentShaders)
{
    if (vertexShaders != nullptr)
        *vertexShaders = s_FFVertexShadersGLES.size();
    if (fragmentShaders != nullptr)
        *fragmentShaders = s_FFFragmentShadersGLES.size();
    // Counts keys, those without a usable program included.
    return s_FFProgramsGLES.size();
}

void GfxDeviceGLES::SelectFixedFunctionProgram()
{
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    const BuiltinSlotsGLES& slots = BuiltinSlots();
    // The built-in values are filled before the program is looked up, because ApplyGpuProgramGLES
    // at the end reads them. The colour, the stage colours and the scales are not handed to the
    // key, so they can change without a new program.
    SetBuiltinVectorGLES(values, slots.ffColor, Vector4f(m_FFColor.r, m_FFColor.g, m_FFColor.b, m_FFColor.a));
    const int units = std::min(m_State.textureUnitsInUse, 4);
    for (int i = 0; i < units; ++i)
    {
        const TextureUnitStateGLES& unit = m_State.textures[i];
        SetBuiltinVectorGLES(values, slots.envColor[i], Vector4f(unit.combinerColor[0], unit.combinerColor[1], unit.combinerColor[2], unit.combinerColor[3]));
        // A stage with its mask bit set takes the lightmap scale and offset of the current object,
        // the others their own. With a mask of 2, unit 1 reads the lightmap slot and unit 0 its
        // scaleOffset. If the slot is unknown, every unit uses its own.
        const Vector4f st = (m_TextureMatrixMask >> i) & 1u && slots.lightmapST >= 0
                                ? values.GetVectorParam(slots.lightmapST)
                                : Vector4f(unit.scaleOffset[0], unit.scaleOffset[1], unit.scaleOffset[2], unit.scaleOffset[3]);
        SetBuiltinVectorGLES(values, slots.textureST[i], st);
    }
    // GL ES 2 and later and core GL have no fixed alpha test, so the function has to be part of
    // the shader and therefore of the key. With no blend state set it is 0.
    const int alphaTest = m_State.blendState != nullptr ? m_State.blendState->sourceState.alphaTest : 0;
    uint8_t lighting = 0;
    uint32_t lightTypes = 0;
    int lights = 0;
    if (m_FFLighting)
    {
        // With lighting off, the count, types and flags all stay 0, so unlit draws share a program
        // whatever lights were set before.
        lights = std::min(m_LightCount, 8);
        lighting = ffp::kFlagLighting | (m_FFSpecular ? ffp::kFlagSpecular : 0);
        // Stays true when there are no lights, so a lit draw without lights also carries the
        // all-directional flag.
        bool directional = true;
        for (int i = 0; i < lights; ++i)
        {
            // Four bits for each light, eight lights in 32 bits: type 2 on light 1 adds 0x20. The
            // mask keeps a larger type value from spilling into the next light's bits.
            lightTypes |= static_cast<uint32_t>(m_LightTypes[i] & 0xF) << (4 * i);
            directional = directional && m_LightTypes[i] == kLightDirectional;
        }
        if (directional)
            lighting |= ffp::kFlagAllDirectional;
        if (m_ColorMaterial == kColorMatAmbientAndDiffuse)
            lighting |= ffp::kFlagColorMaterialAmbientDiffuse;
        else if (m_ColorMaterial == kColorMatEmission)
            lighting |= ffp::kFlagColorMaterialEmission;
    }
    ffp::State key = gles::ComputeFFPState(m_State, std::max(m_FogParams.mode, 0), m_VertexColorBound, alphaTest, lighting);
    // ComputeFFPState is not given the lights, so these two are added afterwards. The key must be
    // complete before the first lookup, because all three maps are searched and filled with it.
    key.lightCount = static_cast<uint8_t>(lights);
    key.lightType = lightTypes;

    FfpGpuProgramGLES* program = nullptr;
    auto found = s_FFProgramsGLES.find(key);
    if (found != s_FFProgramsGLES.end())
        program = found->second;
    else
    {
        const int version = gGraphicsCaps.gles.shaderLanguageVersion;
        bool vertexUsable = false, fragmentUsable = false;
        uint32_t vertex = 0, fragment = 0;
        // A miss in the program map does not mean that both halves are new. Each is searched for
        // separately, and only the one not found has its source generated and compiled.
        auto v = s_FFVertexShadersGLES.find(key);
        if (v != s_FFVertexShadersGLES.end())
        {
            vertex = v->second;
            vertexUsable = vertex != 0 && vertex != kGLInvalidName;
        }
        else
        {
            vertex = m_Api.CreateShader(gl::kVertexShaderStage, ffp::gles::BuildVProgSource(key, version).c_str());
            vertexUsable = m_Api.CheckShader(vertex);
            s_FFVertexShadersGLES[key] = vertex;
        }
        auto f = s_FFFragmentShadersGLES.find(key);
        if (f != s_FFFragmentShadersGLES.end())
        {
            fragment = f->second;
            fragmentUsable = fragment != 0 && fragment != kGLInvalidName;
        }
        else
        {
            fragment = m_Api.CreateShader(gl::kFragmentShaderStage, ffp::gles::BuildFShaderSource(key, version).c_str());
            fragmentUsable = m_Api.CheckShader(fragment);
            s_FFFragmentShadersGLES[key] = fragment;
        }
        if (vertexUsable && fragmentUsable)
        {
            program = ORLIM_NEW(FfpGpuProgramGLES, kMemGfxDevice)(vertex, fragment);
            // A program that does not link is kept as no program: it is not tried again.
            if (program->GetGLProgram() == 0)
                ORLIM_DELETE(program, kMemGfxDevice);
        }
        // Stored even when a shader was unusable and the program is null. Later draws with this
        // key then find the entry and return below, instead of building it again at each draw.
        s_FFProgramsGLES[key] = program;
    }
    if (program == nullptr)
        return;
    program->ApplyGpuProgramGLES(values, m_ConstantBuffers);
    // From here the matrix upload follows the generated program's parameters. m_ActiveProgram
    // stays null on purpose, so the next draw comes through here again and notices a change of
    // state.
    m_ActiveMatrices = &program->GetParams().GetBuiltinParams();
    m_ActiveBlocks = &program->GetParams();
    m_FFPProgram = program;
}

void GfxDeviceGLES::SetObjectMatrix(int index, const float* values, bool normalMatrix)
{
    // Needs m_ActiveMatrices to be set, which UploadObjectMatrices has checked. values holds 16
    // floats in column order. A negative gpuIndex means the program does not use this matrix.
    const BuiltinShaderParamIndices::MatrixParamData& entry = m_ActiveMatrices->mat[index];
    if (entry.gpuIndex < 0)
        return;
    // Here the matrix is a plain uniform and gpuIndex its location. For any other cbID it lives in
    // a uniform block, and gpuIndex is a byte offset inside that block.
    if (entry.cbID == -1 || entry.cbID == 0)
    {
        if (normalMatrix)
        {
            // The upper left 3 x 3 part: the fourth float of each column is left out, as
            // glUniformMatrix3fv expects nine packed floats.
            const float m3[9] = { values[0], values[1], values[2], values[4], values[5], values[6], values[8], values[9], values[10] };
            m_Api.fn.glUniformMatrix3fv(entry.gpuIndex, 1, GL_FALSE, m3);
        }
        else
            m_Api.fn.glUniformMatrix4fv(entry.gpuIndex, 1, GL_FALSE, values);
        return;
    }
    if (m_ActiveBlocks == nullptr)
        return;
    for (const GpuProgramParameters::ConstantBuffer& cb : m_ActiveBlocks->GetConstantBuffers())
    {
        // A block is identified by its size in the high 16 bits and its name index in the low
        // ones, so two blocks of one name but different sizes stay apart. Size 256 with name index
        // 5 gives 16777221. The entry's cbID has to be composed in the same way to match.
        const int key = static_cast<int>((static_cast<uint32_t>(cb.m_Size) << 16) | static_cast<uint32_t>(cb.m_Name.index));
        if (key != entry.cbID)
            continue;
        const int position = m_ConstantBuffers.FindAndBindCB(cb.m_Name.index, cb.m_BindIndex, cb.m_Size);
        // In the 3 x 3 case the columns go to offsets 0, 16 and 32 from gpuIndex, 12 bytes each.
        // The four bytes after each column are not written.
        if (normalMatrix)
        {
            // A block's 3 x 3 matrix is three columns of four floats.
            for (int column = 0; column < 3; ++column)
                m_ConstantBuffers.SetCBConstant(position, entry.gpuIndex + 16 * column, values + 4 * column, 12);
        }
        else
            m_ConstantBuffers.SetCBConstant(position, entry.gpuIndex, values, 64);
        return;
    }
}

// dirty is the copy BeforeDrawCall took before it cleared bits in the device state, so test the
// argument here, not transformDirtyFlags.
void GfxDeviceGLES::UploadObjectMatrices(uint32_t dirty)
{
    if (m_ActiveMatrices == nullptr)
        return;
    const bool worldView = (dirty & (kDirtyWorldGLES | kDirtyViewGLES)) != 0;
    const bool world = (dirty & kDirtyWorldGLES) != 0;
    const Matrix4x4f& mv = m_State.worldViewMatrix;
    // Tested before each product is formed: SetObjectMatrix would drop an unused matrix anyway,
    // but the multiplication or inversion would already have been paid for.
    auto wanted = [this](int index) { return m_ActiveMatrices->mat[index].gpuIndex >= 0; };
    // The one matrix here that depends on the projection. Column vectors are assumed: the world
    // matrix acts first, then the view, then the projection.
    if (wanted(kShaderInstanceMatMVP) && (dirty & (kDirtyWorldGLES | kDirtyViewGLES | kDirtyProjectionGLES)))
        SetObjectMatrix(kShaderInstanceMatMVP, (m_State.projectionMatrix * mv).GetPtr(), false);
    if (wanted(kShaderInstanceMatMV) && worldView)
        SetObjectMatrix(kShaderInstanceMatMV, mv.GetPtr(), false);
    if (wanted(kShaderInstanceMatTransMV) && worldView)
        SetObjectMatrix(kShaderInstanceMatTransMV, Transposed(mv).GetPtr(), false);
    if (wanted(kShaderInstanceMatInvTransMV) && worldView)
        SetObjectMatrix(kShaderInstanceMatInvTransMV, Transposed(General3DInverse(mv)).GetPtr(), false);
    // Depends on the world matrix alone, so a camera change does not send it again.
    if (wanted(kShaderInstanceMatM) && world)
        SetObjectMatrix(kShaderInstanceMatM, m_State.worldMatrix.GetPtr(), false);
    if (wanted(kShaderInstanceMatInvM) && world)
        SetObjectMatrix(kShaderInstanceMatInvM, General3DInverse(m_State.worldMatrix).GetPtr(), false);
    // The same inverse transpose as above, sent as 3 x 3. It keeps normals perpendicular to their
    // surface under a scale that is not uniform.
    if (wanted(kShaderInstanceMatNormalMatrix) && worldView)
        SetObjectMatrix(kShaderInstanceMatNormalMatrix, Transposed(General3DInverse(mv)).GetPtr(), true);
}

void GfxDeviceGLES::BeforeDrawCall()
{
    // Pending render targets are applied first, so the draw lands in the surfaces that were set
    // last.
    GetFramebuffer().Prepare();
    // Copied before the world and view bits are cleared. UploadObjectMatrices runs much later and
    // must still see what had changed.
    const uint32_t dirty = m_State.transformDirtyFlags;
    if (dirty & (kDirtyWorldGLES | kDirtyViewGLES))
    {
        // Computed once for a change of either matrix; all the matrices derived from it are then
        // taken from this copy.
        m_State.worldViewMatrix = GetViewMatrix() * m_State.worldMatrix;
        m_State.transformDirtyFlags &= ~static_cast<uint32_t>(kDirtyWorldGLES | kDirtyViewGLES);
    }
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    const BuiltinSlotsGLES& slots = BuiltinSlots();
    if (m_FogParams.mode > 0)
    {
        SetBuiltinVectorGLES(values, slots.fogColor, Vector4f(m_FogParams.color[0], m_FogParams.color[1], m_FogParams.color[2], m_FogParams.color[3]));
        const float density = m_FogParams.density;
        float z = 0.0f, w = 0.0f;
        if (m_FogParams.mode == 1)
        {
            const float range = m_FogParams.end - m_FogParams.start;
            // Linear fog: z * distance + w falls from 1 at start to 0 at end. Start 10 and end 50
            // give r = 0.025, so z = -0.025 and w = 1.25: 1 at distance 10, 0 at 50. When start
            // and end nearly meet, r is 0 instead of a huge or infinite quotient.
            const float r = std::abs(range) > 0.0001f ? 1.0f / range : 0.0f;
            z = -r;
            w = m_FogParams.end * r;
        }
        // 1.442695 is 1 / ln 2 and 1.2011224 its square root: the factors that turn an exponent of
        // base e into one of base 2, for a density used once and for one that is squared.
        SetBuiltinVectorGLES(values, slots.fogParams, Vector4f(density * 1.2011224f, density * 1.442695f, z, w));
    }
    if (m_FFLighting)
    {
        // Same order as material[0] to material[3] in BuiltinSlotsGLES; the shininess follows on
        // its own, repeated in all four components.
        const float* colors[4] = { m_FFMaterial.emissive, m_FFMaterial.ambient, m_FFMaterial.diffuse, m_FFMaterial.specular };
        for (int i = 0; i < 4; ++i)
            SetBuiltinVectorGLES(values, slots.material[i], Vector4f(colors[i][0], colors[i][1], colors[i][2], colors[i][3]));
        const float shininess = m_FFMaterial.shininess;
        SetBuiltinVectorGLES(values, slots.material[4], Vector4f(shininess, shininess, shininess, shininess));
        for (int i = 0; i < std::min(m_LightCount, 8); ++i)
            SetBuiltinVectorGLES(values, slots.lightColor[i], values.GetVectorParam(kShaderVecLightColor0 + i) * 0.5f);
    }
    const float reference = m_State.alphaReference;
    SetBuiltinVectorGLES(values, slots.alphaRef, Vector4f(reference, reference, reference, reference));
    // After the fog, material, light and alpha values, because selecting a generated program also
    // applies it with those values. It must also precede the matrix upload, which needs to know
    // whose matrix locations to use.
    if (m_ActiveProgram == nullptr)
        SelectFixedFunctionProgram();
    UploadObjectMatrices(dirty);
    // Follows the matrices, since SetObjectMatrix may just have written some of them into a block.
    // A constant set after this point would miss the draw.
    m_ConstantBuffers.UpdateBuffers();
    if (gGraphicsCaps.hasComputeShaders)
        BindRandomWriteTargets();
    m_Barriers.Issue(m_Api);
    m_Barriers.PassShaderWrites();
}

// ---------------------------------------------------------------------------
// Draws

void GfxDeviceGLES::DrawBuffers(IndexBuffer* indexBuf, const VertexStreamSource* vertexStreams, int vertexStreamCount,
                                const DrawBuffersRange* drawRanges, int drawRangeCount, VertexDeclaration* vertexDecl,
                                const ChannelAssigns& channels)
{
    if (vertexDecl == nullptr || drawRanges == nullptr || drawRangeCount <= 0)
        return;
    // The vertex streams are set up once for all ranges, so the setup gets the largest vertex
    // count among them: ranges of 24, 300 and 60 vertices pass 300.
    uint32_t largest = 0;
    for (int i = 0; i < drawRangeCount; ++i)
        largest = std::max(largest, drawRanges[i].vertexCount);
    SetVertexStateGLES(channels, *static_cast<const VertexDeclarationGLES*>(vertexDecl), vertexStreams, vertexStreamCount,
                       static_cast<int>(largest));
    // True when the colour input is really fed from the mesh's colour channel; a colour target fed
    // from another channel does not count. It goes into the fixed-function key, so it has to be
    // set before BeforeDrawCall.
    m_VertexColorBound = (channels.GetTargetMap() & (1u << kVertexCompColor)) != 0 &&
                         channels.GetSourceForTarget(kVertexCompColor) == kShaderChannelColor;
    BeforeDrawCall();

    DataBufferGLES* indices = indexBuf != nullptr ? static_cast<IndexBufferGLES*>(indexBuf)->GetBuffer() : nullptr;
    // An index buffer that has no data buffer yet ends the call. Falling through would draw the
    // ranges as if they were not indexed.
    if (indexBuf != nullptr && indices == nullptr)
        return;
    // With an element buffer bound, GL reads the pointer given to an indexed draw as a byte offset
    // into it. That is why firstIndexByte is cast to a pointer below: 16-bit index number 6 starts
    // at byte 12.
    if (indices != nullptr)
        m_Api.BindElementArrayBuffer(indices->GetBuffer());
    const bool gather = m_Stats.IsGatheringStats();
    bool counted = false;
    for (int i = 0; i < drawRangeCount; ++i)
    {
        const DrawBuffersRange& range = drawRanges[i];
        // GL ES and core GL have no quads: such a range is neither drawn nor counted.
        if (range.topology == kPrimitiveQuads)
        {
            // Warned about once per device and not per draw, so a mesh of quads does not flood the
            // log.
            if (!m_QuadWarningShown)
                WarningString("Quads cannot be drawn on this device: the range is skipped");
            m_QuadWarningShown = true;
            continue;
        }
        int elements;
        if (indices != nullptr)
        {
            m_Api.DrawElements(static_cast<int>(range.topology), reinterpret_cast<const void*>(static_cast<uintptr_t>(range.firstIndexByte)),
                               static_cast<int>(range.indexCount), static_cast<int>(range.baseVertex), 1);
            elements = static_cast<int>(range.indexCount);
        }
        else
        {
            m_Api.DrawArrays(static_cast<int>(range.topology), static_cast<int>(range.firstVertex), static_cast<int>(range.vertexCount), 1);
            elements = static_cast<int>(range.vertexCount);
        }
        if (!gather)
            continue;
        GfxDeviceStats::DrawStats& stats = m_Stats.GetDrawStats();
        // Counted by what was submitted: indices for an indexed range, vertices for the others.
        // Lines and points add to the triangle figures too, as primitives.
        const int primitives = PrimitiveCountGLES(static_cast<int>(range.topology), elements);
        ++stats.calls;
        stats.tris += primitives;
        stats.trisSent += primitives;
        stats.verts += static_cast<int>(range.vertexCount);
        // The first range counts the call itself; batches are the batching code's to count,
        // as on the legacy device, so a frame's statistics read the same on both.
        if (!counted)
        {
            ++stats.drawBuffersCalls;
            counted = true;
        }
    }
    // Recorded once per call, however many ranges were drawn from the buffer.
    if (indices != nullptr)
        indices->RecordRender();
    for (int i = 0; i < vertexStreamCount; ++i)
        if (DataBufferGLES* buffer = GetVertexDataBufferGLES(vertexStreams[i].buffer))
            buffer->RecordRender();
}

void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // No vertex streams are set here, so the shader has to make its vertices without them, for
    // instance from the vertex index. The state is prepared even for quads, which are then not
    // drawn.
    BeforeDrawCall();
    if (topology == kPrimitiveQuads)
        return;
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
}
