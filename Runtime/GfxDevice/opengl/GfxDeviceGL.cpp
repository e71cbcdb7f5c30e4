/*
 * Implements the graphics device on OpenGL by sending calls through the g_GL table and recording
 * in m_State what GL was last told, so that a setter can skip a call that would change nothing.
 * CreateGLGfxDevice loads the table and the capabilities before it constructs the device, whose
 * constructor already uses both. Blend, depth, stencil and raster states take two steps: a Create
 * method caches a description, and the matching Set method applies it against m_State. Code that
 * changes GL past these setters has to mark the matching cached value unknown, or a later setter
 * may skip a call it needs.
 */
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/GfxDisplayGL.h"

#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/Plugins.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/SubProgramDeletion.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengl/BuffersGL.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GlslGpuProgram.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengl/RenderSurfaceGL.h"
#include "Runtime/GfxDevice/opengl/TextureCombinersGL.h"
#include "Runtime/GfxDevice/opengl/TexturesGL.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

// These tables are indexed by the engine's enum values, so their order has to follow the enums.
const int kCmpFuncGL[kFuncCount] = { GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS };
const int kStencilOpGL[kStencilOpCount] = { GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP };
const int kBlendModeGL[kBlendCount] = { GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                        GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
                                        GL_ONE_MINUS_SRC_ALPHA };
const int kBlendFuncGL[5] = { GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX };

namespace
{
    template<class T>
    T Translate(const int* table, int count, int value)
    {
        // A value out of range falls back to slot 0 rather than reading past the table: a blend
        // operation of 9 gives GL_FUNC_ADD, a negative stencil operation GL_KEEP.
        return static_cast<T>(value >= 0 && value < count ? table[value] : table[0]);
    }

    int BlendFactorGL(int mode) { return Translate<int>(kBlendModeGL, kBlendCount, mode); }
    int BlendOpGL(int op) { return Translate<int>(kBlendFuncGL, 5, op); }
    int CmpFuncGL(int func) { return Translate<int>(kCmpFuncGL, kFuncCount, func); }
    int StencilOpGL(int op) { return Translate<int>(kStencilOpGL, kStencilOpCount, op); }

    // The legacy device is the player's default renderer.
    struct RegisterGLDevice
    {
        // Runs during static initialisation, through the object declared with the struct, so the
        // factories are normally in place before main starts.
        RegisterGLDevice()
        {
            SetGLDeviceFactories(&CreateGLGfxDevice, nullptr);
            SetGpuProgramFactories(&CreateGlslGpuProgram, nullptr);
        }
    } s_RegisterGLDevice;

    bool IsMinMaxOp(int op) { return op == kBlendOpMin || op == kBlendOpMax; }
    bool IsSubtractOp(int op) { return op == kBlendOpSub || op == kBlendOpRevSub; }
}

// ---------------------------------------------------------------------------
// State cache

void DeviceStateGL::Invalidate(int textureUnitCount, bool seamlessCubeMaps)
{
    // The cached values below become ones that no real state uses, so the next setter finds a
    // difference and sends its call. ~0u stands for an unknown buffer, since 0 is the valid name
    // for none bound.
    boundElementArrayBuffer = ~0u;
    boundArrayBuffer = ~0u;
    depthFunc = -1;
    depthWrite = -1;
    blending = -1;
    srcBlend = destBlend = srcBlendAlpha = destBlendAlpha = -1;
    blendOp = blendOpAlpha = -1;
    alphaFunc = -1;
    // blendState and stencilState keep their pointers here; the -1 in alphaValue and stencilRef is
    // what makes SetBlendState and SetStencilState go past their early return, for any reference
    // other than -1.
    alphaValue = -1.0f;
    culling = -1;
    scissor = -1;
    lighting = -1;
    for (int i = 0; i < 4; ++i)
        matAmbient[i] = matDiffuse[i] = matSpecular[i] = matEmissive[i] = ambient[i] = -1.0f;
    matShininess = -1.0f;
    colorMaterial = -1;
    // Zero is a common real offset, so the unknown mark is a value far outside the usual ones;
    // SetRasterState then sends even an offset of 0, 0.
    offsetFactor = offsetUnits = -1000.0f;
    activeGpuProgram = nullptr;
    activeGpuProgramParams = nullptr;
    shaderEnabledImpl = -1;
    boundProgram = ~0u;
    separateSpecular = -1;
    colorWriteMask = -1;
    for (TextureUnitStateGL& unit : textures)
        InvalidateTextureUnitGL(unit);
    activeTextureUnit = -1;
    for (int i = 0; i < kMaxSupportedVertexLightsGL; ++i)
    {
        vertexLights[i] = VertexLightStateGL{ -1, -1.0f, -1000.0f };
        vertexLightTypes[i] = 1;
    }
    vertexLightCount = 0;
    sRGBWriteApplied = -1;
    sRGBWriteBlocked = -1;
    // SetDepthState returns early on the same pointer alone, so the pointer has to be dropped for
    // the depth values above to be compared again.
    depthState = nullptr;
    stencilRef = -1;
    worldMatrix = Matrix4x4f::identity;
    lightmapMatrixUnits = 0;

    // The client arrays the device may have left on go off; their pointers are forgotten.
    InvalidateVertexAttribGL(*this);
    // From here on GL itself is put into a known baseline, which needs a current context.
    // Looked-up entries may be null in the table, hence the tests before the calls.
    if (g_GL->UseProgramObjectARB != nullptr)
        g_GL->UseProgramObjectARB(0);
    g_GL->Hint(GL_FOG_HINT, GL_NICEST);
    g_GL->LightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1.0f);
    g_GL->LoadIdentity();
    if (g_GL->ActiveTextureARB != nullptr)
    {
        // Object plane for the generated R coordinate: it picks out the object's z, so a vertex at
        // (2, 3, 5) gets r = 5 where object-linear generation is on.
        static const float kRPlane[4] = { 0.0f, 0.0f, 1.0f, 0.0f };
        for (int i = 0; i < textureUnitCount; ++i)
        {
            g_GL->ActiveTextureARB(GL_TEXTURE0_ARB + i);
            g_GL->TexGenfv(GL_R, GL_OBJECT_PLANE, kRPlane);
        }
        g_GL->ActiveTextureARB(GL_TEXTURE0_ARB);
    }
    activeTextureUnit = -1;
    if (g_GL->BindBufferARB != nullptr)
    {
        g_GL->BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        g_GL->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    if (seamlessCubeMaps)
        g_GL->Enable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // Normals are rescaled to unit length after the modelview transform; without this a scaled
    // world matrix would change the brightness of fixed-function lighting.
    g_GL->Enable(GL_NORMALIZE);
}

DeviceStateGL& GetDeviceStateGL()
{
    return static_cast<GfxDeviceGL&>(GetRealGfxDevice()).GetState();
}

// ---------------------------------------------------------------------------
// Creation and destruction

GfxDeviceGL::GfxDeviceGL()
    : m_VertexDeclCache(ORLIM_NEW(VertexDeclarationCacheGL, kMemGfxDevice)())
{
    m_Renderer = kGfxRendererOpenGL;
    m_IsThreadable = true;
    m_UsesOpenGLTextureCoords = true;
    m_UsesHalfTexelOffset = false;
    m_MaxBufferedFrames = -1;
    m_ViewMatrix = Matrix4x4f::identity;
    m_ProjectionMatrix = Matrix4x4f::identity;
    // Already issues GL calls and reads gGraphicsCaps, so a context must be current, the table
    // loaded and the capabilities filled in before construction.
    InvalidateState();
    SetBackBufferColorSurface(CreateBackBufferColorSurfaceGL());
    SetBackBufferDepthSurface(CreateBackBufferDepthSurfaceGL());
    // Plug-ins hear of the device, though this one hands them none of its own.
    PluginsSetGraphicsDevice(nullptr, 0, kGfxDeviceEventInitialize);
}

// Teardown still makes GL calls, so the device's context has to be current. Pointers returned by
// the Create state methods end here, when the caches that own the records are cleared.
GfxDeviceGL::~GfxDeviceGL()
{
    if (const GfxDisplayFunctionsGL* displays = GetGfxDisplayFunctionsGL())
        displays->exit();
    PluginsSetGraphicsDevice(nullptr, 0, kGfxDeviceEventShutdown);
    if (m_State.renderTargetFBO != 0 && g_GL->DeleteFramebuffersEXT != nullptr)
        g_GL->DeleteFramebuffersEXT(1, &m_State.renderTargetFBO);
    if (m_State.helperFBO != 0 && g_GL->DeleteFramebuffersEXT != nullptr)
        g_GL->DeleteFramebuffersEXT(1, &m_State.helperFBO);
    DeleteDynamicVBO();
    CleanupSharedBuffers();
    ORLIM_DELETE(m_VertexDeclCache, kMemGfxDevice);
    // The active-target record outlives devices; it must not name their surfaces.
    ResetActiveRenderTargetsGL();
    // The pointers are saved first, because the device is made to let go of both surfaces before
    // they are deleted.
    RenderSurfaceBase* backColor = m_BackBufferColor;
    RenderSurfaceBase* backDepth = m_BackBufferDepth;
    SetBackBufferColorSurface(nullptr);
    SetBackBufferDepthSurface(nullptr);
    ORLIM_DELETE(backColor, kMemGfxDevice);
    ORLIM_DELETE(backDepth, kMemGfxDevice);
    m_CachedBlendStates.clear();
    m_CachedDepthStates.clear();
    m_CachedStencilStates.clear();
    m_CachedRasterStates.clear();
}

// Returns null when there is no master context, the entry points cannot be loaded or framebuffer
// objects are missing. The steps depend on each other: context, then entry points, then
// capabilities, then the device.
GfxDevice* CreateGLGfxDevice()
{
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (master == nullptr)
        return nullptr;
    if (GetMainGraphicsContext() == nullptr)
        SetMainGraphicsContext(master);
    ActivateGraphicsContextGL(*master, kGLContextSkipInvalidateState | kGLContextSkipUnbindObjects);
    if (!LoadGLFunctions())
        return nullptr;
    gGraphicsCaps.InitGL();
    // The device draws its back buffer, render textures and shadows through framebuffer
    // objects and has no path without them: refused here, before anything is drawn.
    if (!gGraphicsCaps.hasRenderToTexture)
    {
        printf_console("OpenGL framebuffer objects are required. Your GPU (%s) or OpenGL drivers do not support GL_EXT_framebuffer_object\n",
                       gGraphicsCaps.rendererString.c_str());
        return nullptr;
    }
    initDebugOutputGL();
    GfxDeviceGL* device = ORLIM_NEW(GfxDeviceGL, kMemGfxDevice)();
    device->OnDeviceCreated(false);
    return device;
}

// Undoes one nested AcquireThreadOwnership, or hands the context over when none is open. Example:
// a release hands over, an acquire on the next thread takes it, a nested acquire and release move
// the depth to 1 and back to 0, and the next release hands over again.
void GfxDeviceGL::ReleaseThreadOwnership()
{
    if (m_OwnershipDepth > 0)
    {
        --m_OwnershipDepth;
        return;
    }
    // The outermost release: the thread gives its context up so the next owner can make
    // it current (a context current on two threads is refused).
    m_HandedOverContext = platform::GetCurrentGLContext();
    m_HandedOver = true;
    std::string ignored;
    platform::MakeGLContextCurrent(nullptr, ignored);
}

void GfxDeviceGL::AcquireThreadOwnership()
{
    // Nothing handed over means the device is already owned, so this only counts a nested level
    // for the matching release.
    if (!m_HandedOver)
    {
        ++m_OwnershipDepth;
        return;
    }
    m_HandedOver = false;
    std::string error;
    // A null handle means the releasing thread had no context current, so there is nothing to make
    // current. A failure is logged, but the handover still counts as done.
    if (m_HandedOverContext != nullptr && !platform::MakeGLContextCurrent(m_HandedOverContext, error))
        ErrorString("OpenGL: the device's context could not be made current on the thread taking the device over: " + error);
    m_HandedOverContext = nullptr;
}

void GfxDeviceGL::OnDeviceCreated(bool)
{
    ActivateGraphicsContext(GetMainGraphicsContext(), true, 0);
}

int GfxDeviceGL::GetDeviceLevel() const
{
    return kGfxLevelLegacyGL;
}

// Resets the cache, GL and the built-in matrices together, so that shaders and fixed-function
// drawing start from the same identity matrices.
void GfxDeviceGL::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_State.Invalidate(gGraphicsCaps.maxTexUnits, gGraphicsCaps.gl.hasSeamlessCubeMap);
    m_ViewMatrix = Matrix4x4f::identity;
    m_ProjectionMatrix = Matrix4x4f::identity;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, Matrix4x4f::identity);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, Matrix4x4f::identity);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatViewProj, Matrix4x4f::identity);
    // The winding has no cached GL value: it is sent again from the two backface flags, which
    // DeviceStateGL::Invalidate leaves alone.
    ApplyFrontFace();
    g_GL->Fogf(GL_FOG_DENSITY, 0.0f);
    g_GL->Disable(GL_FOG);
    m_FogParams.mode = 0;
    m_FogParams.density = 0.0f;
}

void GfxDeviceGL::SetInvertProjectionMatrix(bool) {}

// ---------------------------------------------------------------------------
// State objects

DeviceBlendState* GfxDeviceGL::CreateBlendState(const GfxBlendState& state)
{
    // Equal descriptions share one record, so the setters can compare pointers. m_State keeps its
    // address, so the container must not move its values when it grows.
    auto found = m_CachedBlendStates.find(state);
    if (found != m_CachedBlendStates.end())
        return &found->second;
    DeviceBlendStateGL record;
    record.sourceState = state;
    record.alphaFunc = CmpFuncGL(state.alphaTest);
    return &m_CachedBlendStates.emplace(state, record).first->second;
}

DeviceDepthState* GfxDeviceGL::CreateDepthState(const GfxDepthState& state)
{
    auto found = m_CachedDepthStates.find(state);
    if (found != m_CachedDepthStates.end())
        return &found->second;
    DeviceDepthStateGL record;
    record.sourceState = state;
    // The record keeps the engine's value as well as GL's, because the table gives GL_NEVER for
    // both of its first slots and SetDepthState has to recognise kFuncDisabled.
    record.depthFunc = CmpFuncGL(state.depthFunc);
    return &m_CachedDepthStates.emplace(state, record).first->second;
}

DeviceStencilState* GfxDeviceGL::CreateStencilState(const GfxStencilState& state)
{
    auto found = m_CachedStencilStates.find(state);
    if (found != m_CachedStencilStates.end())
        return &found->second;
    DeviceStencilStateGL record;
    record.sourceState = state;
    record.stencilFuncFront = CmpFuncGL(state.stencilFuncFront);
    record.stencilFailOpFront = StencilOpGL(state.stencilFailOpFront);
    record.depthFailOpFront = StencilOpGL(state.stencilZFailOpFront);
    record.depthPassOpFront = StencilOpGL(state.stencilPassOpFront);
    record.stencilFuncBack = CmpFuncGL(state.stencilFuncBack);
    record.stencilFailOpBack = StencilOpGL(state.stencilFailOpBack);
    record.depthFailOpBack = StencilOpGL(state.stencilZFailOpBack);
    record.depthPassOpBack = StencilOpGL(state.stencilPassOpBack);
    return &m_CachedStencilStates.emplace(state, record).first->second;
}

DeviceRasterState* GfxDeviceGL::CreateRasterState(const GfxRasterState& state)
{
    auto found = m_CachedRasterStates.find(state);
    if (found != m_CachedRasterStates.end())
        return &found->second;
    DeviceRasterStateGL record;
    // No GL values are translated here: the cull face and depth offset also depend on the device's
    // forced cull mode and global biases, so SetRasterState works them out when the state is
    // applied.
    record.sourceState = state;
    return &m_CachedRasterStates.emplace(state, record).first->second;
}

void GfxDeviceGL::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    // The same state with a new alpha reference still has to go through, and so does the same
    // state after a Clear that opened the colour mask, which nulls blendState.
    if (state == m_State.blendState && alphaRef == m_State.alphaValue)
        return;
    m_State.blendState = state;
    if (state == nullptr)
        return;
    const DeviceBlendStateGL& record = *static_cast<const DeviceBlendStateGL*>(state);
    const GfxBlendState& desc = record.sourceState;

    const int mask = IsActiveRenderTargetWithColorGL() ? static_cast<int>(desc.renderTargetWriteMask) : 0;
    if (mask != m_State.colorWriteMask)
    {
        g_GL->ColorMask((mask & kColorWriteR) != 0, (mask & kColorWriteG) != 0, (mask & kColorWriteB) != 0, (mask & kColorWriteA) != 0);
        m_State.colorWriteMask = mask;
    }

    // One and zero on both colour and alpha just copy the source, so blending goes off. The cached
    // factors and equation stay, as GL keeps its own, and still hold when blending returns.
    if (desc.srcBlend == kBlendOne && desc.dstBlend == kBlendZero && desc.srcBlendAlpha == kBlendOne && desc.dstBlendAlpha == kBlendZero)
    {
        if (m_State.blending != 0)
        {
            g_GL->Disable(GL_BLEND);
            m_State.blending = 0;
        }
    }
    else
    {
        const GraphicsCapsGL& caps = gGraphicsCaps.gl;
        const int src = BlendFactorGL(desc.srcBlend), dst = BlendFactorGL(desc.dstBlend);
        const int srcAlpha = BlendFactorGL(desc.srcBlendAlpha), dstAlpha = BlendFactorGL(desc.dstBlendAlpha);
        if (src != m_State.srcBlend || dst != m_State.destBlend || srcAlpha != m_State.srcBlendAlpha || dstAlpha != m_State.destBlendAlpha)
        {
            if (caps.hasSeparateAlphaBlend)
                g_GL->BlendFuncSeparateEXT(src, dst, srcAlpha, dstAlpha);
            else
                g_GL->BlendFunc(src, dst);
            // Without separate alpha blending the alpha factors never reach GL, but they are
            // cached too, or a repeated state could look changed and send its factors again.
            m_State.srcBlend = src;
            m_State.destBlend = dst;
            m_State.srcBlendAlpha = srcAlpha;
            m_State.destBlendAlpha = dstAlpha;
        }

        const int op = BlendOpGL(desc.blendOp), opAlpha = BlendOpGL(desc.blendOpAlpha);
        if (op != m_State.blendOp || opAlpha != m_State.blendOpAlpha)
        {
            // An equation the GL cannot do is left as it was, uncached.
            const bool unsupported = ((IsMinMaxOp(desc.blendOp) || IsMinMaxOp(desc.blendOpAlpha)) && !caps.hasBlendMinMax) ||
                                     ((IsSubtractOp(desc.blendOp) || IsSubtractOp(desc.blendOpAlpha)) && !caps.hasBlendSub);
            if (!unsupported)
            {
                if (caps.hasSeparateAlphaBlend)
                    g_GL->BlendEquationSeparateEXT(op, opAlpha);
                else
                    g_GL->BlendEquation(op);
                m_State.blendOp = op;
                m_State.blendOpAlpha = opAlpha;
            }
        }

        if (m_State.blending != 1)
        {
            g_GL->Enable(GL_BLEND);
            m_State.blending = 1;
        }
    }

    // The cache holds the engine's alphaTest value, not the GL one, so that a disabled test stays
    // distinct from GL_NEVER.
    if (desc.alphaTest != m_State.alphaFunc || alphaRef != m_State.alphaValue)
    {
        if (desc.alphaTest == kFuncDisabled)
            g_GL->Disable(GL_ALPHA_TEST);
        else
        {
            g_GL->AlphaFunc(record.alphaFunc, alphaRef);
            g_GL->Enable(GL_ALPHA_TEST);
        }
        m_State.alphaFunc = desc.alphaTest;
        m_State.alphaValue = alphaRef;
    }
}

// There is no early return on the same pointer: SetForceCullMode passes the current state again
// and relies on the values being compared.
void GfxDeviceGL::SetRasterState(const DeviceRasterState* state)
{
    if (state == nullptr)
    {
        m_State.rasterState = nullptr;
        return;
    }
    m_State.rasterState = state;
    const GfxRasterState& desc = state->sourceState;

    // -1 means no forced mode. Any result other than back or front switches culling off.
    const int cull = m_ForceCullMode != -1 ? static_cast<int>(m_ForceCullMode) : desc.cullMode;
    if (cull != m_State.culling)
    {
        if (cull == kCullBack || cull == kCullFront)
        {
            g_GL->CullFace(cull == kCullBack ? GL_BACK : GL_FRONT);
            g_GL->Enable(GL_CULL_FACE);
        }
        else
            g_GL->Disable(GL_CULL_FACE);
        m_State.culling = cull;
    }

    // The state's bias and the global one add up: slopes of 1 and 0.5 give a factor of 1.5. The
    // offset is enabled when either sum is non-zero, so opposite biases cancel out entirely.
    const float factor = desc.slopeScaledDepthBias + m_GlobalSlopeDepthBias;
    const float units = desc.depthBias + m_GlobalDepthBias;
    if (factor == m_State.offsetFactor && units == m_State.offsetUnits)
        return;
    g_GL->PolygonOffset(factor, units);
    if (factor != 0.0f || units != 0.0f)
        g_GL->Enable(GL_POLYGON_OFFSET_FILL);
    else
        g_GL->Disable(GL_POLYGON_OFFSET_FILL);
    m_State.offsetFactor = factor;
    m_State.offsetUnits = units;
}

void GfxDeviceGL::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_State.depthState)
        return;
    m_State.depthState = state;
    if (state == nullptr)
        return;
    const DeviceDepthStateGL& record = *static_cast<const DeviceDepthStateGL*>(state);
    const int func = record.sourceState.depthFunc;
    if (func != m_State.depthFunc)
    {
        if (func == kFuncDisabled)
            g_GL->Disable(GL_DEPTH_TEST);
        else
        {
            g_GL->DepthFunc(record.depthFunc);
            g_GL->Enable(GL_DEPTH_TEST);
        }
        m_State.depthFunc = func;
    }
    const int write = record.sourceState.depthWrite;
    if (write != m_State.depthWrite)
    {
        g_GL->DepthMask(write != 0 ? GL_TRUE : GL_FALSE);
        m_State.depthWrite = write;
    }
}

void GfxDeviceGL::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference is part of the comparison because it is passed with the call rather than
    // stored in the state object.
    if (state == m_State.stencilState && stencilRef == m_State.stencilRef)
        return;
    m_State.stencilState = state;
    if (state == nullptr)
        return;
    const DeviceStencilStateGL& record = *static_cast<const DeviceStencilStateGL*>(state);
    const GfxStencilState& desc = record.sourceState;
    if (desc.stencilEnable)
        g_GL->Enable(GL_STENCIL_TEST);
    else
        g_GL->Disable(GL_STENCIL_TEST);
    // Sent as a whole, without comparing fields: front and back get their own test and operations
    // but share the reference and the read and write masks.
    g_GL->StencilFuncSeparate(GL_FRONT, record.stencilFuncFront, stencilRef, desc.readMask);
    g_GL->StencilOpSeparate(GL_FRONT, record.stencilFailOpFront, record.depthFailOpFront, record.depthPassOpFront);
    g_GL->StencilFuncSeparate(GL_BACK, record.stencilFuncBack, stencilRef, desc.readMask);
    g_GL->StencilOpSeparate(GL_BACK, record.stencilFailOpBack, record.depthFailOpBack, record.depthPassOpBack);
    g_GL->StencilMask(desc.writeMask);
    m_State.stencilRef = stencilRef;
}

// ---------------------------------------------------------------------------
// Winding, wireframe and sRGB

void GfxDeviceGL::ApplyFrontFace()
{
    // Equal flags give clockwise fronts, and either flag alone flips the winding: app on with user
    // off gives GL_CCW, both on cancel out to GL_CW.
    g_GL->FrontFace(m_State.appBackfaceMode == m_UserBackfaceMode ? GL_CW : GL_CCW);
}

void GfxDeviceGL::ApplyBackfaceMode()
{
    ApplyFrontFace();
    // The forced cull mode and the depth offset are checked again for the new winding.
    if ((m_State.culling == kCullFront || m_State.culling == kCullBack) && m_State.rasterState != nullptr)
    {
        const DeviceRasterState* current = m_State.rasterState;
        SetRasterState(nullptr);
        SetRasterState(current);
    }
}

void GfxDeviceGL::SetBackfaceMode(bool backface)
{
    if (m_State.appBackfaceMode == backface)
        return;
    m_State.appBackfaceMode = backface;
    ApplyBackfaceMode();
}

void GfxDeviceGL::SetUserBackfaceMode(bool enable)
{
    if (m_UserBackfaceMode == enable)
        return;
    m_UserBackfaceMode = enable;
    ApplyBackfaceMode();
}

void GfxDeviceGL::SetForceCullMode(CullMode mode)
{
    if (mode == m_ForceCullMode)
        return;
    // Takes effect at once through the current raster state; with none set, the stored mode is
    // picked up by the next SetRasterState.
    m_ForceCullMode = mode;
    SetRasterState(m_State.rasterState);
}

void GfxDeviceGL::SetWireframe(bool wire)
{
    if (wire)
    {
        // GL enables polygon offset separately for lines and fills, and SetRasterState switches
        // only the fill one; lines then use the same factor and units.
        g_GL->Enable(GL_POLYGON_OFFSET_LINE);
        g_GL->PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
    else
    {
        g_GL->Disable(GL_POLYGON_OFFSET_LINE);
        g_GL->PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    m_State.wireframe = wire;
}

bool GfxDeviceGL::GetWireframe() const
{
    return m_State.wireframe;
}

void GfxDeviceGL::UpdateSRGBWrite()
{
    if (!gGraphicsCaps.hasSRGBReadWrite)
        return;
    // The request is kept apart from what is applied, so a blocked target turns conversion off for
    // a time and a later update brings it back without a new SetSRGBWrite.
    bool apply = m_State.sRGBWriteRequested;
    if (gGraphicsCaps.gl.sRGBWriteOnlyForSRGBTargets && m_State.sRGBWriteBlocked == 1)
        apply = false;
    if (static_cast<int>(apply) != m_State.sRGBWriteApplied)
    {
        if (apply)
            g_GL->Enable(GL_FRAMEBUFFER_SRGB_EXT);
        else
            g_GL->Disable(GL_FRAMEBUFFER_SRGB_EXT);
        m_State.sRGBWriteApplied = apply;
    }
}

void GfxDeviceGL::SetSRGBWrite(bool enable)
{
    m_State.sRGBWriteRequested = enable;
    UpdateSRGBWrite();
}

bool GfxDeviceGL::GetSRGBWrite()
{
    return gGraphicsCaps.hasSRGBReadWrite && m_State.sRGBWriteRequested;
}

// ---------------------------------------------------------------------------
// Clearing, matrices, viewport and scissor

void GfxDeviceGL::Clear(unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil)
{
    GLbitfield bits = 0;
    if ((clearFlags & 1) != 0 && IsActiveRenderTargetWithColorGL())
    {
        // GL applies the colour mask to clears too, so all channels are opened first.
        if (m_State.colorWriteMask != kColorWriteAll)
        {
            g_GL->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            m_State.colorWriteMask = kColorWriteAll;
            // The next blend state brings its own mask back.
            m_State.blendState = nullptr;
        }
        g_GL->ClearColor(color.r, color.g, color.b, color.a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((clearFlags & 2) != 0)
    {
        // The depth mask also limits clears. The write flag is cached as on and depthState
        // dropped, so setting the same depth state again restores its own write flag.
        g_GL->DepthMask(GL_TRUE);
        m_State.depthWrite = 1;
        m_State.depthState = nullptr;
        g_GL->ClearDepth(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if ((clearFlags & 4) != 0)
    {
        g_GL->ClearStencil(static_cast<GLint>(stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    g_GL->Clear(bits);
}

// The combined view-projection parameter is not updated here but in SetViewMatrix, which
// multiplies with m_ProjectionMatrix; a new projection therefore goes first, then the view.
void GfxDeviceGL::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, matrix);
    g_GL->MatrixMode(GL_PROJECTION);
    g_GL->LoadMatrixf(matrix.GetPtr());
    g_GL->MatrixMode(GL_MODELVIEW);
}

void GfxDeviceGL::SetViewMatrix(const Matrix4x4f& matrix)
{
    g_GL->MatrixMode(GL_MODELVIEW);
    g_GL->LoadMatrixf(matrix.GetPtr());
    m_ViewMatrix = matrix;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4REF(&m_ProjectionMatrix, &matrix, &viewProjection);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatViewProj, viewProjection);
    // GL's modelview now holds the view alone, so the cached world matrix has to be identity to
    // match it.
    m_State.worldMatrix = Matrix4x4f::identity;
}

void GfxDeviceGL::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_State.worldMatrix = matrix;
    // GL has one modelview matrix for view times world, so the view is loaded afresh each time;
    // multiplying onto the old contents would pile up world matrices. Modelview must be the
    // current matrix mode.
    g_GL->LoadMatrixf(m_ViewMatrix.GetPtr());
    g_GL->MultMatrixf(matrix.GetPtr());
}

const Matrix4x4f& GfxDeviceGL::GetWorldViewMatrix() const
{
    // Read back from GL into one shared static: the next call overwrites what the returned
    // reference shows, so copy it to keep it.
    static Matrix4x4f s_WorldView;
    g_GL->GetFloatv(GL_MODELVIEW_MATRIX, s_WorldView.GetPtr());
    return s_WorldView;
}

const Matrix4x4f& GfxDeviceGL::GetWorldMatrix() const { return m_State.worldMatrix; }
const Matrix4x4f& GfxDeviceGL::GetViewMatrix() const { return m_ViewMatrix; }
const Matrix4x4f& GfxDeviceGL::GetProjectionMatrix() const { return m_ProjectionMatrix; }
const Matrix4x4f& GfxDeviceGL::GetDeviceProjectionMatrix() const { return GetProjectionMatrix(); }

void GfxDeviceGL::SetViewport(const RectT<int>& rect)
{
    m_State.viewport[0] = rect.x;
    m_State.viewport[1] = rect.y;
    m_State.viewport[2] = rect.width;
    m_State.viewport[3] = rect.height;
    g_GL->Viewport(rect.x, rect.y, rect.width, rect.height);
}

RectT<int> GfxDeviceGL::GetViewport() const
{
    return RectT<int>(m_State.viewport[0], m_State.viewport[1], m_State.viewport[2], m_State.viewport[3]);
}

void GfxDeviceGL::SetScissorRect(const RectT<int>& rect)
{
    if (m_State.scissor != 1)
    {
        g_GL->Enable(GL_SCISSOR_TEST);
        m_State.scissor = 1;
    }
    m_State.scissorRect[0] = rect.x;
    m_State.scissorRect[1] = rect.y;
    m_State.scissorRect[2] = rect.width;
    m_State.scissorRect[3] = rect.height;
    g_GL->Scissor(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGL::DisableScissor()
{
    if (m_State.scissor != 0)
    {
        g_GL->Disable(GL_SCISSOR_TEST);
        m_State.scissor = 0;
    }
}

bool GfxDeviceGL::IsScissorEnabled() const
{
    // The unknown state of -1 reads as disabled.
    return m_State.scissor == 1;
}

RectT<int> GfxDeviceGL::GetScissorRect() const
{
    return RectT<int>(m_State.scissorRect[0], m_State.scissorRect[1], m_State.scissorRect[2], m_State.scissorRect[3]);
}

// ---------------------------------------------------------------------------
// Frames

GfxDevice::PresentMode GfxDeviceGL::GetPresentMode() { return kPresentBeforeUpdate; }
void GfxDeviceGL::BeginFrame() { m_InsideFrame = true; }
void GfxDeviceGL::EndFrame() { m_InsideFrame = false; }

void GfxDeviceGL::PresentFrame() { PresentFrame(nullptr); }

void GfxDeviceGL::PresentFrame(const ChannelAssigns* channels)
{
    if (const GfxDisplayFunctionsGL* displays = GetGfxDisplayFunctionsGL())
        displays->present();
    PresentContextGL(GetMainGraphicsContext(), channels);
}

bool GfxDeviceGL::ActivateDisplay(unsigned index)
{
    const GfxDisplayFunctionsGL* displays = GetGfxDisplayFunctionsGL();
    return displays != nullptr && displays->activate(static_cast<int>(index));
}

bool GfxDeviceGL::SetDisplayTarget(unsigned index)
{
    const GfxDisplayFunctionsGL* displays = GetGfxDisplayFunctionsGL();
    return displays != nullptr && displays->setup(*this, static_cast<int>(index));
}

bool GfxDeviceGL::IsValidState() { return true; }
void GfxDeviceGL::FinishRendering() { g_GL->Finish(); }

void GfxDeviceGL::SetActiveContext(void* context)
{
    // The caller has flushed, invalidated and unbound already.
    if (context != nullptr)
        ActivateGraphicsContextGL(*static_cast<GraphicsContextGL*>(context),
                                  kGLContextSkipInvalidateState | kGLContextSkipUnbindObjects | kGLContextSkipFlush);
}

void GfxDeviceGL::ExecWorkaroundBufferBindingTracking()
{
    // Uploads outside a frame may come from code that bound buffers behind the cache.
    if (!m_InsideFrame)
    {
        // ~0u equals no real buffer name, so the next bind is sent even if it repeats the last one
        // the cache knew.
        m_State.boundElementArrayBuffer = ~0u;
        m_State.boundArrayBuffer = ~0u;
    }
}

void ExecWorkaroundBufferBindingTracking()
{
    static_cast<GfxDeviceGL&>(GetRealGfxDevice()).ExecWorkaroundBufferBindingTracking();
}

RenderTextureFormat GfxDeviceGL::GetDefaultRTFormat() const { return static_cast<RenderTextureFormat>(0); }
RenderTextureFormat GfxDeviceGL::GetDefaultHDRRTFormat() const { return static_cast<RenderTextureFormat>(2); }

void* GfxDeviceGL::GetNativeTexturePointer(TextureID texture)
{
    // The returned pointer only carries the integer from the id map; it is not an address to read
    // from.
    const intptr_t name = TextureIdMap::QueryNativeTexture(texture);
    return reinterpret_cast<void*>(name);
}

// ---------------------------------------------------------------------------
// Sub-programs

void GfxDeviceGL::ForgetBoundProgram(const GpuProgram* program)
{
    // The active program is the one whose GL object is bound.
    if (program == nullptr || program != m_State.activeGpuProgram)
        return;
    // No later draw or property block may reach a program that is gone.
    m_State.activeGpuProgram = nullptr;
    // The pointers and the bound name are dropped together: a later program may reuse the same
    // address or GL name, and a cache still holding it could take the new program for the old one.
    m_State.activeGpuProgramParams = nullptr;
    m_State.shaderEnabledImpl = -1;
    m_State.boundProgram = ~0u;
}

void GfxDeviceGL::DestroySubProgram(Techne::SubProgram* subprogram)
{
    // Behind a render thread the variant hands its program back to the client, not to
    // this device: the bound program is let go of here.
    GpuProgram* program = nullptr;
    GpuProgramParameters* params = nullptr;
    const ShaderPropertyLookup& lookup = GetShaderPropertyLookup();
    // Both outputs stay null when there is no sub-program or the lookup is not installed, and
    // ForgetBoundProgram then does nothing.
    if (subprogram != nullptr && lookup.getSubProgramParts != nullptr)
        lookup.getSubProgramParts(subprogram, &program, &params);
    // Has to precede the deletion, while the pointer still identifies the program to compare.
    ForgetBoundProgram(program);
    DeleteSubProgram(subprogram);
}

void GfxDeviceGL::DestroyGpuProgram(const GpuProgram* program)
{
    ForgetBoundProgram(program);
    GfxDevice::DestroyGpuProgram(program);
}
