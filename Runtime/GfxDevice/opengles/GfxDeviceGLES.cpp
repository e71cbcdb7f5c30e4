/*
 * Starts and tears down the GL device and turns the renderer's state, matrix, texture,
 * render-target and frame calls into GL work. Init takes a master context, builds the API layer on
 * it and publishes that layer and the state mirror through gGL and g_DeviceStateGLES, which the
 * destructor clears again. Pipeline state and matrices land in m_State, while render targets are
 * handed to the framebuffer object of the current context and are bound when its Prepare runs.
 * Where GL may no longer match the mirror, after a plugin, a context switch or a lost context, an
 * invalidation makes the device forget what it believed was set.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxContextGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"
#include "Runtime/Graphics/Mesh/GenericDynamicVBO.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // The constructor of this namespace-scope object runs during static initialisation, so the
    // factory is registered before any code asks for a device and no explicit call is needed.
    struct RegisterGLESDevice
    {
        RegisterGLESDevice() { SetGLDeviceFactories(nullptr, &CreateGLESGfxDevice); }
    } s_RegisterGLESDevice;

    // These are bits, combined in transformDirtyFlags. A new view sets world and view together,
    // because the world-view product depends on both; the projection has a bit of its own and does
    // not make that product stale.
    enum { kDirtyWorld = 1, kDirtyView = 2, kDirtyProjection = 4 };

    bool IsESDeviceLevel(int level) { return level >= 1 && level <= 5; }

    // The built-in vectors the fixed-function emulation reads, at their values after an
    // invalidation: material and colour white, alpha and fog zero, texture transforms identity.
    struct FixedFunctionVectorGLES { const char* name; float x, y, z, w; };
    // Each row is looked up by name when InvalidateState runs, so a name must match the built-in
    // parameter exactly. For the texture transforms x and y are the scale and z and w the offset,
    // hence 1, 1, 0, 0.
    const FixedFunctionVectorGLES kFixedFunctionVectorsGLES[] = {
        { "_glesFrontMaterial.emission", 1, 1, 1, 1 }, { "_glesFrontMaterial.ambient", 1, 1, 1, 1 },
        { "_glesFrontMaterial.diffuse", 1, 1, 1, 1 }, { "_glesFrontMaterial.specular", 1, 1, 1, 1 },
        { "_glesFrontMaterial.shininess", 1, 1, 1, 1 }, { "_glesAlphaTestReference", 0, 0, 0, 0 },
        { "_glesFogColor", 0, 0, 0, 0 }, { "_glesFogParams", 0, 0, 0, 0 }, { "_glesFFColor", 1, 1, 1, 1 },
        { "_glesTextureEnvColor0", 0, 0, 0, 0 }, { "_glesTextureEnvColor1", 0, 0, 0, 0 },
        { "_glesTextureEnvColor2", 0, 0, 0, 0 }, { "_glesTextureEnvColor3", 0, 0, 0, 0 },
        { "_glesTextureST0", 1, 1, 0, 0 }, { "_glesTextureST1", 1, 1, 0, 0 }, { "_glesTextureST2", 1, 1, 0, 0 },
        { "_glesTextureST3", 1, 1, 0, 0 },
    };

    // The untyped handle must point to a GraphicsContextGL, since the cast checks nothing. A null
    // handle gives a null native context instead of being dereferenced.
    platform::GLNativeContext* NativeOf(void* context)
    {
        return context != nullptr ? static_cast<GraphicsContextGL*>(context)->context : nullptr;
    }

    // The back buffer is as large as what the context draws into.
    void SizeBackBufferGLES()
    {
        // With no current context both stay zero, so the surfaces are recorded as 0 by 0 instead
        // of keeping the size of an earlier window.
        int width = 0, height = 0;
        if (platform::GLNativeContext* native = platform::GetCurrentGLContext())
            platform::GetGLContextDrawableSize(native, width, height);
        // Colour and depth are sized together so that the pair always describes one drawable.
        for (RenderSurfaceGLES* surface : { gles::GetBackBufferColorSurface(), gles::GetBackBufferDepthSurface() })
        {
            surface->width = width;
            surface->height = height;
        }
    }
}

// The ceiling is the top of the requested level's own family, so an ES request cannot end in a
// core-profile level: level 3 gives ceiling 5, level 9 gives ceiling 15.
GfxDevice* CreateGLESGfxDevice(int level)
{
    GfxDeviceGLES* device = ORLIM_NEW(GfxDeviceGLES, kMemGfxDevice)();
    const int ceiling = (level >= 1 && level <= 5) ? 5 : 15;
    if (!device->Init(level, ceiling))
    {
        // Init can fail before m_Context and the API layer exist, so the destructor has to cope
        // with a device that was only constructed. Keep its null and ownership tests when changing
        // either one.
        ORLIM_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

GfxDeviceGLES::GfxDeviceGLES()
{
    // This is the value that stays when Init cannot match the level to a family; for example level
    // 0 with ceiling 15 leaves it untouched.
    m_Renderer = kGfxRendererOpenGLCore;
    m_UsesOpenGLTextureCoords = true;
    m_UsesHalfTexelOffset = false;
    // The mirror issues its GL calls through this pointer, so it is set before anything can use
    // m_State.
    m_State.api = &m_Api;
    m_VertexDeclCache = ORLIM_NEW(VertexDeclarationCacheGLES, kMemGfxDevice)();
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    // Shared buffers and the dynamic VBO go first, while the buffer manager and the API layer they
    // were built on are still intact.
    CleanupSharedBuffers();
    DeleteDynamicVBO();
    // GL objects go while the context is still there.
    const bool live = gGL == &m_Api && platform::GetCurrentGLContext() != nullptr;
    // GL names may be deleted only through a current context and only if this device is the one
    // gGL points to. Otherwise the buffer manager just forgets its names, because deleting them
    // could hit objects of another context or have no context to act on.
    if (live)
    {
        ClearFixedFunctionPrograms();
        gles::CleanupTransformFeedbackShaders(m_Api);
        DestroyComputeBuffers();
        m_ConstantBuffers.Clear();
        GetBufferManagerGLES().Clear();
    }
    else
    {
        DestroyComputeBuffers();
        GetBufferManagerGLES().InvalidateAll();
    }
    // The program belonged to the fixed-function caches, so the pointer is dropped and not
    // deleted.
    m_FFPProgram = nullptr;
    gles::FreeAllTextureRecords();
    ORLIM_DELETE(m_VertexDeclCache, kMemGfxDevice);
    // The entry point is tested as well as the capability, since the capabilities are global and
    // can be filled in while this device's own API layer was never initialised.
    if (gGraphicsCaps.gles.hasSamplerObjects && m_Api.fn.glDeleteSamplers != nullptr && platform::GetCurrentGLContext() != nullptr)
        for (uint32_t& sampler : m_State.builtinSamplers)
            m_Api.DeleteSampler(sampler);
    if (m_Context != nullptr)
        ORLIM_DELETE(m_Context, kMemGfxDevice);
    // The native side is closed after the sampler deletion and after m_Context is gone, as both
    // may still need a context to work with.
    ContextGLES::Destroy();
    // The globals are cleared only if they still refer to this device, so destroying an old device
    // does not disconnect a newer one that has already published itself.
    if (g_DeviceStateGLES == &m_State)
        g_DeviceStateGLES = nullptr;
    if (gGL == &m_Api)
        gGL = nullptr;
    // Drops the level request, so the next device can ask for a master context of its own level.
    SetRequestedDeviceLevel(kGfxLevelNone);
}

bool GfxDeviceGLES::Init(int level, int ceiling)
{
    // The master context is made for this device's level when nothing made it before.
    if (!IsMasterGraphicsContextValid())
        SetRequestedDeviceLevel(static_cast<GfxDeviceLevelGL>(level));
    // A null master is the one failure Init reports. It returns before any global is published or
    // m_Context is allocated, which keeps the clean-up of a failed device simple.
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (master == nullptr)
        return false;
    SetMainGraphicsContext(master);
    ActivateGraphicsContext(master, true, 8);

    // Published before the API layer starts, so code that reaches the state through the global
    // already finds this device's mirror.
    g_DeviceStateGLES = &m_State;
    // A ceiling inside a family overrides the level, while the family tops 5 and 15 mean no limit
    // and let the level decide. Level 2 with ceiling 4 gives choice 4; level 1 with ceiling 5
    // gives choice 1 and so the ES 2.0 renderer.
    const int choice = ((ceiling >= 1 && ceiling <= 4) || (ceiling >= 7 && ceiling <= 14)) ? ceiling : level;
    if (choice == 1)
        m_Renderer = kGfxRendererOpenGLES20;
    else if (choice >= 2 && choice <= 5)
        m_Renderer = kGfxRendererOpenGLES3x;
    else if (choice >= 7 && choice <= 15)
        m_Renderer = kGfxRendererOpenGLCore;

    // The order matters: the API layer is initialised from the context object, and
    // SetActiveContext further down needs both of them ready.
    m_Context = ORLIM_NEW(GfxContextGLES, kMemGfxDevice)(level, ceiling);
    m_Api.Init(*m_Context, level, ceiling);
    // Every level copies the screen with glCopyTexSubImage2D or a framebuffer blit.
    gGraphicsCaps.hasGrabIntoRenderTexture = true;
    m_State.api = &m_Api;
    gGL = &m_Api;

    SetGLESGpuProgramFactory(&CreateGlslGpuProgramGLES);
    SetActiveContext(master);
    m_Api.debug.Log("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    // The level is read back from the API layer, so the log line reports what the device really
    // runs at and not what was asked for.
    const int effective = m_Api.GetDeviceLevel();
    // The version is held as major times ten plus minor: 32 prints as 3.2.
    printf_console("OPENGL LOG: Creating OpenGL%s%d.%d graphics device\n", IsESDeviceLevel(effective) ? " ES " : " ",
                   m_Api.GetVersion() / 10, m_Api.GetVersion() % 10);
    InitCommonState();
    // A new context's matrices are the identity, as the legacy device's are: what draws before
    // a camera sets them lands where its vertices say. The copies programs and vertex lights
    // read are the same identity: a light set up before any camera shines as it was placed.
    m_State.worldMatrix = m_State.projectionMatrix = m_State.worldViewMatrix = Matrix4x4f::identity;
    m_ViewMatrix = Matrix4x4f::identity;
    BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
    builtins.SetMatrixParam(kShaderMatView, Matrix4x4f::identity);
    builtins.SetMatrixParam(kShaderMatProj, Matrix4x4f::identity);
    builtins.SetMatrixParam(kShaderMatViewProj, Matrix4x4f::identity);
    // Comes after the identity matrices are stored, so the dirty bits it raises refer to those
    // values and the first draw picks them up.
    InvalidateState();
    m_IsThreadable = true;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    return true;
}

void GfxDeviceGLES::InitCommonState()
{
    gles::InitCommonState(*m_Context, m_State);
    m_Barriers.Reset();
    for (int slot = 0; slot < kRandomWriteSlotsGLES; ++slot)
    {
        // A default identifier marks a slot as empty. Both arrays are cleared, because a slot may
        // hold either a texture or a buffer.
        m_RandomWriteTextures[slot] = TextureID();
        m_RandomWriteBuffers[slot] = ComputeBufferID();
    }
    m_RandomWriteHighest = -1;
}

GfxFramebufferGLES& GfxDeviceGLES::GetFramebuffer() { return m_Context->GetFramebuffer(); }

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    // All three bits are raised, so matrices are treated as changed even if nobody sets them again
    // before the next draw.
    m_State.transformDirtyFlags |= kDirtyWorld | kDirtyView | kDirtyProjection;
    gles::Invalidate(*m_Context, m_State, true);
    InvalidateFixedFunctionState();
    // The winding is sent straight to GL and not compared with a remembered value, so it has to be
    // issued again here.
    ApplyFrontFace();
    // The framebuffer belongs to the current context instance, so there is nothing to invalidate
    // until a context has been made current.
    if (m_Context->GetCurrent() != nullptr)
        GetFramebuffer().InvalidateActiveFramebufferState();
    BuiltinShaderParamValues& params = GetBuiltinParamValues();
    for (const FixedFunctionVectorGLES& v : kFixedFunctionVectorsGLES)
    {
        int index = -1;
        // A name that is not a vector built-in is skipped, which leaves index at -1 and unused.
        if (IsVectorBuiltinParam(v.name, &index))
            params.SetVectorParam(index, Vector4f(v.x, v.y, v.z, v.w));
    }
}

void GfxDeviceGLES::SetActiveContext(void* context)
{
    platform::GLNativeContext* native = NativeOf(context);
    // From here on m_Context refers to the new context's instance. The mirror is invalidated next,
    // because its contents described the previous context and would suppress calls the new one
    // needs.
    GfxContextGLES::Instance* instance = m_Context->MakeCurrent(m_Api, native);
    gles::Invalidate(*m_Context, m_State, false);
    InvalidateFixedFunctionState();
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    instance->GetFramebuffer().SetupDefaultFramebuffer(&color, &depth, 0);
    // Runs after the context is current, since the size is asked of the current context, and after
    // the default framebuffer has been set up.
    SizeBackBufferGLES();
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
}

// Targets are bound lazily, so Prepare makes the requested ones current before foreign code draws.
// Afterwards any GL state may have been changed, so the whole mirror is dropped.
void GfxDeviceGLES::BeforePluginRender() { GetFramebuffer().Prepare(); }
void GfxDeviceGLES::AfterPluginRender() { InvalidateState(); }
int GfxDeviceGLES::GetDeviceLevel() const { return m_Api.GetDeviceLevel(); }
void GfxDeviceGLES::Clear(unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil)
{
    GetFramebuffer().Clear(clearFlags, color, depth, static_cast<int>(stencil));
}
void GfxDeviceGLES::SetInvertProjectionMatrix(bool) {}

void GfxDeviceGLES::RenderTargetBarrier()
{
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    // Advanced blend equations read the destination. Without the coherent variant GL needs a
    // barrier between overlapping draws; with it, or with no advanced blending, the call would be
    // wasted.
    if (caps.hasBlendAdvanced && !caps.hasBlendAdvancedCoherent && m_Api.fn.glBlendBarrier != nullptr)
        m_Api.fn.glBlendBarrier();
}

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return const_cast<DeviceBlendStateGLES*>(gles::CreateBlendState(m_State, state));
}
DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return const_cast<DeviceDepthStateGLES*>(gles::CreateDepthState(m_State, state));
}
DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return const_cast<DeviceStencilStateGLES*>(gles::CreateStencilState(m_State, state));
}
DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return const_cast<DeviceRasterStateGLES*>(gles::CreateRasterState(m_State, state));
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    // The requested target is examined, not the one still bound, because binding is deferred until
    // a draw. A dummy colour surface is reported to the state code so it can take that into
    // account.
    const RenderSurfaceGLES* color = static_cast<const RenderSurfaceGLES*>(GetFramebuffer().GetRequested().color[0].object);
    gles::ApplyBlendState(m_State, static_cast<const DeviceBlendStateGLES*>(state), alphaRef, color != nullptr && color->dummy);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    // Same rule as for blending: the depth surface last asked for decides whether the depth state
    // is applied for a dummy.
    const RenderSurfaceGLES* depth = static_cast<const RenderSurfaceGLES*>(GetFramebuffer().GetRequested().depth.object);
    gles::ApplyDepthState(m_State, static_cast<const DeviceDepthStateGLES*>(state), depth != nullptr && depth->dummy);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    gles::ApplyStencilState(m_State, static_cast<const DeviceStencilStateGLES*>(state), stencilRef);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    // The global biases and the forced cull mode are combined with the state at this point, so a
    // change to them takes effect only when the state is applied again.
    gles::ApplyRasterState(m_State, static_cast<const DeviceRasterStateGLES*>(state), m_GlobalDepthBias, m_GlobalSlopeDepthBias, m_ForceCullMode);
}

void GfxDeviceGLES::SetSRGBWrite(bool) {}
bool GfxDeviceGLES::GetSRGBWrite() { return false; }
void GfxDeviceGLES::SetWireframe(bool) {}
bool GfxDeviceGLES::GetWireframe() const { return false; }

// Two flips cancel out: with both flags equal the front face is clockwise, and with exactly one of
// them set it is counter-clockwise.
void GfxDeviceGLES::ApplyFrontFace() { m_Api.fn.glFrontFace(m_UserBackfaceMode == m_DeviceBackface ? GL_CW : GL_CCW); }

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (m_UserBackfaceMode == enable)
        return;
    m_UserBackfaceMode = enable;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetBackfaceMode(bool backface)
{
    if (m_DeviceBackface == backface)
        return;
    m_DeviceBackface = backface;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetForceCullMode(CullMode mode)
{
    if (m_ForceCullMode == mode)
        return;
    m_ForceCullMode = mode;
    // With no raster state applied yet the mode is only stored, and the next SetRasterState passes
    // it on.
    if (const DeviceRasterStateGLES* current = m_State.rasterState)
    {
        // Re-apply the object the caller asked for, under the new forced mode.
        m_State.rasterState = nullptr;
        // The applied pointer was cleared first, since applying an object that the mirror already
        // holds as current could be taken for no change.
        gles::ApplyRasterState(m_State, current, m_GlobalDepthBias, m_GlobalSlopeDepthBias, mode);
    }
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_State.worldMatrix = matrix;
    // Only the bit is set; the product with the view is left to GetWorldViewMatrix, so several
    // changes before a draw cost one multiplication.
    m_State.transformDirtyFlags |= kDirtyWorld;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_State.transformDirtyFlags |= kDirtyWorld | kDirtyView;
    m_ViewMatrix = matrix;
    BuiltinShaderParamValues& params = GetBuiltinParamValues();
    params.SetMatrixParam(kShaderMatView, matrix);
    // The product uses the projection stored at this moment, so the projection for a camera has to
    // be set before its view.
    params.SetMatrixParam(kShaderMatViewProj, params.GetMatrixParam(kShaderMatProj) * matrix);
    // A new view starts with an identity world matrix. If world W is set and then view V, the
    // world-view matrix is V and W is lost, so objects must set their world after the view.
    m_State.worldMatrix = Matrix4x4f::identity;
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_State.projectionMatrix = matrix;
    GetBuiltinParamValues().SetMatrixParam(kShaderMatProj, matrix);
    m_State.transformDirtyFlags |= kDirtyProjection;
}

const Matrix4x4f& GfxDeviceGLES::GetWorldViewMatrix() const
{
    // The getter is const but refreshes a cached product, which is why constness is cast away. The
    // projection bit is left alone because this product does not involve it.
    DeviceStateGLES& state = const_cast<DeviceStateGLES&>(m_State);
    if (state.transformDirtyFlags & (kDirtyWorld | kDirtyView))
    {
        state.worldViewMatrix = m_ViewMatrix * state.worldMatrix;
        state.transformDirtyFlags &= ~static_cast<uint32_t>(kDirtyWorld | kDirtyView);
    }
    return state.worldViewMatrix;
}

const Matrix4x4f& GfxDeviceGLES::GetWorldMatrix() const { return m_State.worldMatrix; }
const Matrix4x4f& GfxDeviceGLES::GetViewMatrix() const { return m_ViewMatrix; }
const Matrix4x4f& GfxDeviceGLES::GetProjectionMatrix() const { return m_State.projectionMatrix; }
const Matrix4x4f& GfxDeviceGLES::GetDeviceProjectionMatrix() const { return m_State.projectionMatrix; }

void GfxDeviceGLES::SetViewport(const RectT<int>& rect)
{
    // The base class records the rectangle for later queries and the framebuffer object takes care
    // of it on the GL side, so both must be told.
    GfxKeptStateDevice::SetViewport(rect);
    GetFramebuffer().SetViewport(rect);
}

void GfxDeviceGLES::SetScissorRect(const RectT<int>& rect)
{
    // The flag is tested before the base class is called, so it still tells whether the test was
    // on before this call and Enable is issued only on the change.
    if (!m_ScissorEnabled)
        m_Api.Enable(gl::kScissorTest);
    GfxKeptStateDevice::SetScissorRect(rect);
    GetFramebuffer().SetScissor(rect);
}

void GfxDeviceGLES::DisableScissor()
{
    // Tested before the base call for the same reason, so repeated disables issue nothing to GL.
    if (m_ScissorEnabled)
        m_Api.Disable(gl::kScissorTest);
    GfxKeptStateDevice::DisableScissor();
}

void GfxDeviceGLES::SetTexture(ShaderType, int unit, int, TextureID texture, TextureDimension dim, float)
{
    // A texture with no record is bound as name 0, which unbinds the unit. With a record, an
    // earlier shader write may need a memory barrier before this texture is sampled, and that must
    // come before the bind and the draw.
    const TextureRecordGLES* record = gles::FindTextureRecord(texture);
    if (record != nullptr)
        m_Barriers.BeforeDraw(m_Api, record->lastShaderWrite, gl::kBarrierTextureFetch);
    gles::SetTexture(m_State, record != nullptr ? record->name : 0, dim, unit, DeviceStateGLES::kNoBuiltinSampler);
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, TextureDimension dim, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel, bool hasMipMap, TextureColorSpace)
{
    TextureRecordGLES* record = gles::GetOrCreateTextureRecord(texture);
    // The GL name is made on first use, so parameters may be set before any pixels have been
    // uploaded. Later calls reuse it.
    if (record->name == 0)
        record->name = m_Api.GenTexture(dim);
    gles::BindTextureForUpload(m_State, record->name, dim);
    // Trilinear blends between mip levels. A texture without mips has none to blend, and a
    // mipmapped filter would make it incomplete in GL, so it falls back to bilinear.
    if (filter == kTexFilterTrilinear && !hasMipMap)
        filter = kTexFilterBilinear;
    m_Api.TextureSampler(record->name, dim, filter, wrap, anisoLevel, hasMipMap);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    TextureRecordGLES* record = gles::FindTextureRecord(texture);
    if (record == nullptr)
        return;
    // Limited by both the hardware's unit count and the size of the mirror's array, so the loop
    // stays inside the array.
    const int units = std::min(gGraphicsCaps.gles.maxTexImageUnits, static_cast<int>(DeviceStateGLES::kTextureUnits));
    for (int unit = 0; unit < units; ++unit)
        if (m_State.textures[unit].texture == record->name)
            gles::Invalidate(m_State.textures[unit]);
    // The name is copied out before the record is freed. The mirror was cleaned first because GL
    // may hand the same number to a new texture, and a stale entry would make its bind look
    // redundant.
    uint32_t name = record->name;
    gles::FreeTextureRecord(texture);
    m_Api.DeleteTexture(name);
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, intptr_t nativeTex)
{
    gles::GetOrCreateTextureRecord(texture)->name = static_cast<uint32_t>(nativeTex);
}

// Unlike DeleteTexture this issues no GL deletion: the name was supplied from outside and stays
// with its owner.
void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture) { gles::FreeTextureRecord(texture); }

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureRecordGLES* record = gles::FindTextureRecord(texture);
    return record != nullptr ? reinterpret_cast<void*>(static_cast<uintptr_t>(record->name)) : nullptr;
}

uint32_t GfxDeviceGLES::GetNativeTextureID(TextureID texture)
{
    const TextureRecordGLES* record = gles::FindTextureRecord(texture);
    return record != nullptr ? record->name : 0;
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    // A texture the device never made has nothing to label.
    const TextureRecordGLES* record = gles::FindTextureRecord(texture);
    if (record == nullptr || name == nullptr)
        return;
    m_Api.DebugLabel(gl::kTexture, record->name, name);
}

void GfxDeviceGLES::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // Only the surfaces, count, mip and face decide; a set-up's padding and actions do not.
    GfxFramebufferGLES& framebuffer = GetFramebuffer();
    const GfxRenderTargetSetup& requested = framebuffer.GetRequested();
    // Re-requesting the same targets returns early. All colour slots are compared, also those
    // beyond colorCount, so a difference in an unused slot counts as a change.
    bool same = setup.colorCount == requested.colorCount && setup.depth == requested.depth &&
                setup.mipLevel == requested.mipLevel && setup.cubemapFace == requested.cubemapFace;
    for (int i = 0; same && i < kMaxSupportedRenderTargets; ++i)
        same = setup.color[i] == requested.color[i];
    if (same)
        return;
    GfxRenderTargetSetup wanted;
    wanted.colorCount = setup.colorCount;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        wanted.color[i] = setup.color[i];
    wanted.depth = setup.depth;
    wanted.mipLevel = setup.mipLevel;
    wanted.cubemapFace = setup.cubemapFace;
    // This records the request; the GL binding follows when Prepare runs, so a set of targets
    // replaced before any draw need not be bound.
    framebuffer.Activate(wanted);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& surface)
{
    RenderSurfaceBase* record = surface.object;
    if (record == nullptr)
        return;
    const GfxRenderTargetSetup& requested = GetFramebuffer().GetRequested();
    bool inUse = requested.depth.object == record;
    for (int i = 0; i < requested.colorCount; ++i)
        inUse = inUse || requested.color[i].object == record;
    // The flag is set only for a surface among the requested targets and only if framebuffer
    // invalidation exists. For any other surface it is cleared, so an earlier request does not
    // linger.
    record->shouldDiscard = inUse && gGraphicsCaps.gles.hasInvalidateFramebuffer;
    record->loadAction = gGraphicsCaps.gles.isMobileGPUFamily ? 2 : 0;
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index) { return GetFramebuffer().GetRequested().color[index]; }
RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface() { return GetFramebuffer().GetRequested().depth; }
int GfxDeviceGLES::GetActiveRenderTargetCount() { return GetFramebuffer().GetRequested().colorCount; }
void GfxDeviceGLES::SetSurfaceFlags(RenderSurfaceHandle, unsigned, unsigned) {}

GfxDevice::PresentMode GfxDeviceGLES::GetPresentMode() { return kPresentBeforeUpdate; }

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    // Sizes are read again every frame, so a resized window is picked up before the default
    // targets are activated.
    SizeBackBufferGLES();
    GetFramebuffer().Activate(GfxFramebufferGLES::kDefault, true);
}

void GfxDeviceGLES::EndFrame()
{
    GfxFramebufferGLES& framebuffer = GetFramebuffer();
    if (gGraphicsCaps.gles.hasInvalidateFramebuffer && m_Api.fn.glInvalidateFramebuffer != nullptr)
    {
        framebuffer.Activate(GfxFramebufferGLES::kDefault, false);
        // Invalidation acts on the bound framebuffer, so the default one has to be really bound
        // and not just requested. Otherwise the depth of some other target would be thrown away.
        framebuffer.Prepare();
        // GL names the buffers of framebuffer 0 GL_DEPTH and GL_STENCIL, but those of a
        // framebuffer object by attachment point. The default target can be either, so its name
        // decides.
        const bool fbo = framebuffer.GetCurrentFramebufferName() != 0;
        const GLenum attachments[2] = { static_cast<GLenum>(fbo ? GL_DEPTH_ATTACHMENT : GL_DEPTH), static_cast<GLenum>(fbo ? GL_STENCIL_ATTACHMENT : GL_STENCIL) };
        m_Api.fn.glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, attachments);
    }
    framebuffer.Activate(GfxFramebufferGLES::kDefault, false);
    // Buffer pooling moves on once per frame, after the frame's last work has been submitted.
    GetBufferManagerGLES().AdvanceFrame();
    m_InsideFrame = false;
}

// Presentation, validity checks and thread ownership are forwarded to ContextGLES, which handles
// the native context; the device keeps no state of its own for them.
void GfxDeviceGLES::PresentFrame() { ContextGLES::Present(); }

bool GfxDeviceGLES::IsValidState() { return ContextGLES::IsValid(); }

bool GfxDeviceGLES::HandleInvalidState()
{
    bool needsReset = false;
    if (!ContextGLES::HandleInvalidState(&needsReset))
        return false;
    // A reset means the GL objects were lost and must be rebuilt. In either case the mirror is
    // invalidated, since the restored context need not hold the state it had.
    if (needsReset)
        ReloadResources();
    InvalidateState();
    return true;
}

void GfxDeviceGLES::AcquireThreadOwnership() { ContextGLES::Acquire(); }
void GfxDeviceGLES::ReleaseThreadOwnership() { ContextGLES::Release(); }

void GfxDeviceGLES::FinishRendering() { m_Api.fn.glFinish(); }

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (width <= 0 || height <= 0 || rgba32 == nullptr)
        return false;
    // The targets last set are bound only before a draw: read what was asked for.
    GetFramebuffer().Prepare();
    // glReadPixels reads from the read framebuffer, so it is pointed at the one that draws go to.
    m_Api.BindFramebuffer(gl::kReadFramebuffer, m_Api.GetFramebufferBinding(gl::kDrawFramebuffer));
    // Alignment 1 packs rows without padding: a 3 by 2 capture writes 12 bytes per row and 24 in
    // all.
    m_Api.fn.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_Api.fn.glReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

RenderTextureFormat GfxDeviceGLES::GetDefaultRTFormat() const
{
    // This can be asked before any context is current, when there is no framebuffer to look at;
    // format 0 is the answer then, as it is for an unsupported format.
    if (m_Context == nullptr || m_Context->GetCurrent() == nullptr)
        return static_cast<RenderTextureFormat>(0);
    GfxFramebufferGLES& framebuffer = const_cast<GfxDeviceGLES*>(this)->GetFramebuffer();
    // The targets last set, not those still bound from the last draw: a camera's temporary
    // takes the format of where it was asked to draw.
    const RenderTextureFormat format = gles::GetFramebufferColorFormat(const_cast<ApiGLES&>(m_Api), framebuffer.GetRequested().color[0].object);
    return gGraphicsCaps.supportsRenderTextureFormat[format] ? format : static_cast<RenderTextureFormat>(0);
}

RenderTextureFormat GfxDeviceGLES::GetDefaultHDRRTFormat() const
{
    return gGraphicsCaps.supportsRenderTextureFormat[2] ? static_cast<RenderTextureFormat>(2) : GetDefaultRTFormat();
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO() { return ORLIM_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 1, 0, 0); }

int GfxDeviceGLES::GetCurrentTargetAA() const { return m_Context->GetCurrent() != nullptr ? m_Context->GetFramebuffer().GetSamplesCount() : 0; }

void GfxDeviceGLES::ReloadResources()
{
    DeleteDynamicVBO();
    // The lost context took every GL name with it.
    ClearFixedFunctionPrograms();
    gles::CleanupTransformFeedbackShaders(m_Api);
    // The buffer manager forgets its names here and deletes none, because they died with the
    // context and the new one may hand out the same numbers.
    GetBufferManagerGLES().InvalidateAll();
    m_FFPProgram = nullptr;
    CommonReloadResources(7);
    // The old context instances are dropped before SetActiveContext, so that it builds fresh ones,
    // and the full invalidation comes last to cover the new context.
    m_Context->Invalidate(m_Api);
    SetActiveContext(GetMainGraphicsContext());
    InvalidateState();
}

void GfxDeviceGLES::SetAntiAliasFlag(bool on)
{
    // Line smoothing is a desktop GL feature; ES has no such enable and would raise an error.
    if (!gGraphicsCaps.gles.isCoreLevel)
        return;
    if (on)
        m_Api.Enable(gl::kLineSmooth);
    else
        m_Api.Disable(gl::kLineSmooth);
}
