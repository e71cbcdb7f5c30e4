/*
 * Wraps OpenGL ES and desktop OpenGL behind one table of function pointers and a set of mirrors of
 * the context's state. Load fills the table for a level; Invalidate then forces context and
 * mirrors to the same known values and turns caching on, reading gGraphicsCaps, which must be
 * filled by then. After that, binders and state setters compare a request with its mirror and skip
 * GL calls that would change nothing. GL calls made elsewhere on the same context leave the
 * mirrors stale until Invalidate runs again. Delete methods take the handle by reference and
 * overwrite it, so a second delete through the same variable does nothing.
 */
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <dlfcn.h>
#include <algorithm>
#include <cstring>
#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/GfxDevice/GfxDeviceObjects.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FormatGLES.h"
#include "Runtime/GfxDevice/opengles/GfxContextGLES.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ApiGLES* gGL = nullptr;

void* gles::GetProcAddress_core(const char* name)
{
    // A symbol the GL library does not define stays null: a context's own loader
    // would answer any name with a stub.
    return dlsym(RTLD_DEFAULT, name);
}

void* gles::GetProcAddress(const char* name)
{
    // The library's own symbol wins, and the context loader is asked only for names the library
    // lacks. Because that loader can answer an unknown name with a stub, a non-null result does
    // not prove support: the level or the extension list has to be checked as well.
    if (void* symbol = GetProcAddress_core(name))
        return symbol;
    return platform::GetGLProcAddress(name);
}

namespace
{
    const GraphicsCapsGLES& CapsGLES() { return gGraphicsCaps.gles; }
    // Levels share one integer scale: 1 to 5 are ES, 7 to 15 are desktop core, and 6 belongs to
    // neither range. A bare test such as level >= 3 therefore admits core levels too, for example
    // level 9.
    bool IsCoreLevelGLES(int level) { return level >= 7 && level <= 15; }
    bool IsESLevelGLES(int level) { return level >= 1 && level <= 5; }

    // Assigns even when the lookup yields null, so a later load replaces whatever an earlier one
    // found. With core set, only symbols the GL library itself defines are accepted; without it
    // the context loader gets a second try.
    template<class Slot>
    void LoadSlot(Slot& slot, const char* name, bool core)
    {
        slot = reinterpret_cast<Slot>(core ? gles::GetProcAddress_core(name) : gles::GetProcAddress(name));
    }

    // Builds chains of alternative names: the first non-null pointer stays and later names are not
    // even looked up, so the order of the calls is the order of preference.
    template<class Slot>
    void LoadSlotIfEmpty(Slot& slot, const char* name, bool core)
    {
        if (slot == nullptr)
            LoadSlot(slot, name, core);
    }
}

// translate points at a member of this same object and debug is built from *this, so both are tied
// to this address; a memberwise copy would keep referring to the source object.
ApiGLES::ApiGLES() : translate(&m_Translate), debug(*this)
{
    // Every unit starts with a valid dimension, because CreateTexture and GenerateMipmap save this
    // value and hand it back to BindTexture when they restore the previous binding.
    for (int& dim : m_TextureDimensions)
        dim = kTexDim2D;
    m_NativeContext = platform::GetCurrentGLContext();
}

// Captures the arguments of one attribute pointer call, so that EnableVertexArrayAttrib can
// compare a new request with the last one made for the same index.
ApiGLES::VertexArray::VertexArray(const ApiGLES& api, uint32_t source, int size, int format, int strideBytes, const void* at, gl::VertexArrayAttribKind kind)
    : pointer(at), stride(strideBytes), buffer(source)
{
    // Kind, size and type are ORed into one byte. The three bitfields must not overlap and must
    // fit in 8 bits together, or two different layouts would produce the same key and the second
    // one would be skipped as already set.
    key = static_cast<uint8_t>(api.translate->VertexArrayKindBitfield(kind) | api.translate->VertexArraySizeBitfield(size) |
                               api.translate->VertexArrayTypeBitfield(format));
}

// Fills fn for the given level with the context current. The core lists come first, because
// QueryExtension reads the driver's list through pointers in fn; the extension blocks follow, so
// that they can replace or complete slots. How that list is read depends on m_RequestedLevel
// rather than on the argument, so the member has to be set beforehand.
void ApiGLES::Load(int level)
{
    // Drops the cached extension list, so the first QueryExtension below reads it again from the
    // context that is current now.
    m_ExtensionsRead = false;
// Each listed name is used twice, as the member of fn and, turned into a string, as the symbol to
// look up. A function added to one of the lists therefore needs a member spelled exactly like the
// GL entry point.
#define ORLIM_GLES_LOAD_CORE(name) LoadSlot(fn.name, #name, true);
    ORLIM_GLES_FUNCTIONS_ALL(ORLIM_GLES_LOAD_CORE)
    if (level >= 2)
    {
        ORLIM_GLES_FUNCTIONS_ES3(ORLIM_GLES_LOAD_CORE)
    }
    if (level >= 3)
    {
        ORLIM_GLES_FUNCTIONS_ES31(ORLIM_GLES_LOAD_CORE)
    }
#undef ORLIM_GLES_LOAD_CORE
    // These tests are cumulative and also hold for desktop levels: level 12 passes the tests for
    // 2, 3 and 4 here and the one for 7 further down, while level 3 stops before this block.
    if (level >= 4)
    {
        LoadSlot(fn.glTexStorage2DMultisample, "glTexStorage2DMultisample", true);
        LoadSlot(fn.glPatchParameteri, "glPatchParameteri", true);
        // The suffixed names are tried only while the slot is still null: the core name is
        // preferred, then EXT, then OES. SetPatchVertices checks the pointer, so a slot that stays
        // empty just turns that call off.
        LoadSlotIfEmpty(fn.glPatchParameteri, "glPatchParameteriEXT", false);
        LoadSlotIfEmpty(fn.glPatchParameteri, "glPatchParameteriOES", false);
        LoadSlot(fn.glPatchParameterfv, "glPatchParameterfv", true);
        LoadSlotIfEmpty(fn.glPatchParameterfv, "glPatchParameterfvEXT", false);
        LoadSlotIfEmpty(fn.glPatchParameterfv, "glPatchParameterfvOES", false);
    }
    // The accepted levels form two separate ranges, one ES and one desktop, so a single lower
    // bound would not do: level 9 is above 3 but does not load the barrier here.
    if ((level >= 3 && level <= 5) || (level >= 12 && level <= 15))
        LoadSlot(fn.glMemoryBarrier, "glMemoryBarrier", true);
    if (QueryExtension("GL_ARB_direct_state_access"))
    {
        // The extension was just found in the driver's list, which vouches for these names, so the
        // context loader may be used as the second source.
        LoadSlot(fn.glCreateBuffers, "glCreateBuffers", false);
        LoadSlot(fn.glNamedBufferData, "glNamedBufferData", false);
        LoadSlot(fn.glNamedBufferSubData, "glNamedBufferSubData", false);
        LoadSlot(fn.glCopyNamedBufferSubData, "glCopyNamedBufferSubData", false);
        LoadSlot(fn.glFlushMappedNamedBufferRange, "glFlushMappedNamedBufferRange", false);
        LoadSlot(fn.glMapNamedBufferRange, "glMapNamedBufferRange", false);
        LoadSlot(fn.glUnmapNamedBuffer, "glUnmapNamedBuffer", false);
        LoadSlot(fn.glBlitNamedFramebuffer, "glBlitNamedFramebuffer", false);
        LoadSlot(fn.glCheckNamedFramebufferStatus, "glCheckNamedFramebufferStatus", false);
        LoadSlot(fn.glGetNamedFramebufferParameteriv, "glGetNamedFramebufferParameteriv", false);
        LoadSlot(fn.glGetNamedFramebufferAttachmentParameteriv, "glGetNamedFramebufferAttachmentParameteriv", false);
        LoadSlot(fn.glCreateRenderbuffers, "glCreateRenderbuffers", false);
        LoadSlot(fn.glNamedRenderbufferStorage, "glNamedRenderbufferStorage", false);
        LoadSlot(fn.glNamedRenderbufferStorageMultisample, "glNamedRenderbufferStorageMultisample", false);
    }
    // Entry points for desktop levels only. ES levels can still receive the base vertex draw from
    // an extension further down.
    if (level >= 7)
    {
        LoadSlot(fn.glDrawBuffer, "glDrawBuffer", true);
        LoadSlot(fn.glPolygonMode, "glPolygonMode", true);
        LoadSlot(fn.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertex", true);
    }
    // A later multisample extension overwrites the storage slot of an earlier one.
    if (QueryExtension("GL_EXT_multisampled_render_to_texture"))
    {
        LoadSlot(fn.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT", false);
        LoadSlot(fn.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT", false);
    }
    if (QueryExtension("GL_APPLE_framebuffer_multisample"))
    {
        LoadSlot(fn.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE", false);
        LoadSlot(fn.glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE", false);
    }
    // Limited to level 1 and to drivers that list both extensions: multisampled storage is of use
    // only with a blit that can resolve it. It comes last of the three, so it wins the slot if
    // several are listed.
    if (level == 1 && QueryExtension("GL_NV_framebuffer_multisample") && QueryExtension("GL_NV_framebuffer_blit"))
        LoadSlot(fn.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV", false);
    if (QueryExtension("GL_QCOM_alpha_test"))
        LoadSlot(fn.glAlphaFuncQCOM, "glAlphaFuncQCOM", false);

    if (QueryExtension("GL_KHR_debug"))
    {
        // KHR_debug functions carry the KHR suffix on ES and none on desktop GL, so the family of
        // the level picks the spelling. A level in neither range, such as 6, loads none of them.
        const bool es = IsESLevelGLES(level);
        const bool core = IsCoreLevelGLES(level);
        if (es || core)
        {
            LoadSlot(fn.glDebugMessageControl, es ? "glDebugMessageControlKHR" : "glDebugMessageControl", false);
            LoadSlot(fn.glDebugMessageCallback, es ? "glDebugMessageCallbackKHR" : "glDebugMessageCallback", false);
            LoadSlot(fn.glDebugMessageInsert, es ? "glDebugMessageInsertKHR" : "glDebugMessageInsert", false);
            LoadSlot(fn.glObjectLabel, es ? "glObjectLabelKHR" : "glObjectLabel", false);
            LoadSlot(fn.glGetObjectLabel, es ? "glGetObjectLabelKHR" : "glGetObjectLabel", false);
            LoadSlot(fn.glPushDebugGroup, es ? "glPushDebugGroupKHR" : "glPushDebugGroup", false);
            LoadSlot(fn.glPopDebugGroup, es ? "glPopDebugGroupKHR" : "glPopDebugGroup", false);
        }
    }
    // Falls back when either of the two pointers is missing and then replaces both, so that the
    // callback and the control that filters its messages come from the same extension.
    if ((fn.glDebugMessageControl == nullptr || fn.glDebugMessageCallback == nullptr) && QueryExtension("GL_ARB_debug_output"))
    {
        LoadSlot(fn.glDebugMessageControl, "glDebugMessageControlARB", false);
        LoadSlot(fn.glDebugMessageCallback, "glDebugMessageCallbackARB", false);
    }
    if (QueryExtension("GL_EXT_debug_marker"))
    {
        LoadSlot(fn.glPushGroupMarkerEXT, "glPushGroupMarkerEXT", false);
        LoadSlot(fn.glPopGroupMarkerEXT, "glPopGroupMarkerEXT", false);
    }
    if (QueryExtension("GL_EXT_debug_label"))
    {
        LoadSlot(fn.glLabelObjectEXT, "glLabelObjectEXT", false);
        LoadSlot(fn.glGetObjectLabelEXT, "glGetObjectLabelEXT", false);
    }

    if (level == 1)
    {
        if (QueryExtension("GL_OES_texture_3D"))
        {
            // Extension names fill in only what the core lookup left empty, so a library that
            // already exports the core function keeps using it.
            LoadSlotIfEmpty(fn.glTexImage3D, "glTexImage3DOES", false);
            LoadSlotIfEmpty(fn.glTexSubImage3D, "glTexSubImage3DOES", false);
        }
        if (QueryExtension("GL_OES_vertex_array_object"))
        {
            LoadSlot(fn.glBindVertexArray, "glBindVertexArrayOES", false);
            LoadSlot(fn.glDeleteVertexArrays, "glDeleteVertexArraysOES", false);
            LoadSlot(fn.glGenVertexArrays, "glGenVertexArraysOES", false);
        }
        if (QueryExtension("GL_EXT_disjoint_timer_query"))
            LoadSlot(fn.glGenQueries, "glGenQueriesEXT", false);
        if (QueryExtension("GL_NV_draw_buffers"))
            LoadSlot(fn.glDrawBuffers, "glDrawBuffersNV", false);
        if (QueryExtension("GL_OES_map_buffer"))
        {
            LoadSlot(fn.glMapBufferOES, "glMapBufferOES", false);
            LoadSlot(fn.glUnmapBuffer, "glUnmapBufferOES", false);
        }
        if (QueryExtension("GL_EXT_map_buffer_range"))
        {
            LoadSlot(fn.glMapBufferRange, "glMapBufferRangeEXT", false);
            LoadSlot(fn.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT", false);
            // EXT_map_buffer_range defines no unmap function of its own and relies on the one from
            // OES_mapbuffer. The EXT spelling is tried only if that lookup gives nothing.
            LoadSlot(fn.glUnmapBuffer, "glUnmapBufferOES", false);
            LoadSlotIfEmpty(fn.glUnmapBuffer, "glUnmapBufferEXT", false);
        }
    }
    // Both extensions write the same slot, so the OES entry point replaces the EXT one on a driver
    // that lists both.
    if (level >= 1 && level <= 5)
    {
        if (QueryExtension("GL_EXT_draw_elements_base_vertex"))
            LoadSlot(fn.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT", false);
        if (QueryExtension("GL_OES_draw_elements_base_vertex"))
            LoadSlot(fn.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES", false);
    }
    // This chain asks the GL library alone. The context loader could answer the first name with a
    // stub, and the slot would then look filled and the suffixed names would never be tried.
    LoadSlot(fn.glQueryCounter, "glQueryCounter", true);
    LoadSlotIfEmpty(fn.glQueryCounter, "glQueryCounterEXT", true);
    LoadSlotIfEmpty(fn.glQueryCounter, "glQueryCounterNV", true);
    LoadSlot(fn.glGetQueryObjectui64v, "glGetQueryObjectui64v", true);
    LoadSlotIfEmpty(fn.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT", true);
    LoadSlotIfEmpty(fn.glGetQueryObjectui64v, "glGetQueryObjectui64vNV", true);
    LoadSlot(fn.glBlendBarrier, "glBlendBarrierKHR", true);
    LoadSlotIfEmpty(fn.glBlendBarrier, "glBlendBarrierNV", true);

    // Names some drivers export instead of the core ones: only into empty slots.
    LoadSlotIfEmpty(fn.glGenQueries, "glGenQueriesEXT", true);
    LoadSlotIfEmpty(fn.glDeleteQueries, "glDeleteQueriesEXT", true);
    LoadSlotIfEmpty(fn.glBeginQuery, "glBeginQueryEXT", true);
    LoadSlotIfEmpty(fn.glEndQuery, "glEndQueryEXT", true);
    LoadSlotIfEmpty(fn.glGetQueryObjectuiv, "glGetQueryObjectuivEXT", true);
    LoadSlotIfEmpty(fn.glGetProgramBinary, "glGetProgramBinaryOES", true);
    LoadSlotIfEmpty(fn.glProgramBinary, "glProgramBinaryOES", true);
    LoadSlotIfEmpty(fn.glMapBufferOES, "glMapBufferOES", true);
    LoadSlotIfEmpty(fn.glMapBufferRange, "glMapBufferRangeEXT", true);
    LoadSlotIfEmpty(fn.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT", true);
    LoadSlotIfEmpty(fn.glUnmapBuffer, "glUnmapBufferOES", true);
    LoadSlotIfEmpty(fn.glDrawBuffers, "glDrawBuffersNV", true);
    LoadSlotIfEmpty(fn.glReadBuffer, "glReadBufferNV", true);
    // glDiscardFramebufferEXT takes the same parameters as glInvalidateFramebuffer (target, count,
    // attachment list), so it can stand in the same slot without an adapter.
    LoadSlotIfEmpty(fn.glInvalidateFramebuffer, "glDiscardFramebufferEXT", true);
    LoadSlotIfEmpty(fn.glBlitFramebuffer, "glBlitFramebufferNV", true);
    LoadSlotIfEmpty(fn.glTexStorage2D, "glTexStorage2DEXT", true);
    // The core lookup is repeated after the EXT one, and both act only on an empty slot: a pointer
    // loaded earlier is kept, then EXT is preferred, then the core name.
    LoadSlotIfEmpty(fn.glTexStorage2D, "glTexStorage2D", true);
    LoadSlotIfEmpty(fn.glTexStorage3D, "glTexStorage3DEXT", true);
    LoadSlotIfEmpty(fn.glTexStorage3D, "glTexStorage3D", true);
}

// A ceiling of 5 or 15, the top of the ES and of the core range, means no limit, and the requested
// level counts. Any lower ceiling is returned as it is: requested 3 with ceiling 5 gives 3, but
// requested 3 with ceiling 2 gives 2.
int ApiGLES::GetDeviceLevel() const
{
    return (m_CeilingLevel == 5 || m_CeilingLevel == 15) ? m_RequestedLevel : m_CeilingLevel;
}

void ApiGLES::InitVersion()
{
    if (m_RequestedLevel == 1)
    {
        // Level 1 is ES 2.0, which has no GL_MAJOR_VERSION or GL_MINOR_VERSION query, so the
        // number is set without asking the driver.
        m_Version = 20;
        return;
    }
    GLint major = 0, minor = 0;
    if (fn.glGetIntegerv != nullptr)
    {
        fn.glGetIntegerv(GL_MAJOR_VERSION, &major);
        fn.glGetIntegerv(GL_MINOR_VERSION, &minor);
    }
    // Packs the version into two decimal digits: major 3 and minor 1 give 31. If glGetIntegerv was
    // not loaded both parts stay 0, and so does the result.
    m_Version = major * 10 + minor;
}

// Returns the driver's extensions as one space-separated string whatever the API. ES 2.0 offers
// them only as a single string, while core profiles dropped that form and list them by index. A
// missing function or a null answer yields an empty string, never a null pointer.
std::string ApiGLES::GetExtensionString() const
{
    if (m_RequestedLevel == 1)
    {
        const char* text = fn.glGetString != nullptr ? reinterpret_cast<const char*>(fn.glGetString(GL_EXTENSIONS)) : nullptr;
        return text != nullptr ? text : "";
    }
    std::string result;
    GLint count = 0;
    if (fn.glGetIntegerv != nullptr)
        fn.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count && fn.glGetStringi != nullptr; ++i)
    {
        const char* name = reinterpret_cast<const char*>(fn.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        // The separator goes in front of each name, so the names A and B give " A B". Without it,
        // neighbouring names would run together and could match a search for a name that is not
        // listed.
        result += ' ';
        if (name != nullptr)
            result += name;
    }
    return result;
}

// The command line switch is tested before the cache, so with no-extensions every query answers
// false, and Load then skips every block that depends on an extension.
bool ApiGLES::QueryExtension(const char* name) const
{
    if (HasARGV("no-extensions"))
        return false;
    // The driver's list does not change under a context: read it once per load.
    if (!m_ExtensionsRead)
    {
        m_Extensions = GetExtensionString();
        m_ExtensionsRead = true;
    }
    return m_Extensions.find(name) != std::string::npos;
}

const char* ApiGLES::GetDriverString(gl::DriverQuery query) const
{
    if (fn.glGetString == nullptr)
        return nullptr;
    // GL numbers the vendor, renderer, version and extension strings consecutively from GL_VENDOR,
    // so the enum value serves as an offset. The values of gl::DriverQuery must keep that order.
    // The text belongs to the driver and must not be freed.
    return reinterpret_cast<const char*>(fn.glGetString(GL_VENDOR + static_cast<GLenum>(query)));
}

// Puts the context and the mirrors into one agreed state, by issuing the GL calls for real and
// recording what they set. Run it when a context becomes current or after foreign code has used
// it. Load must have filled fn first, since many calls here go through pointers that are not
// tested.
void ApiGLES::Invalidate(const GfxContextGLES& context)
{
    const GraphicsCapsGLES& caps = CapsGLES();
    const int level = GetDeviceLevel();
    // With caching off, Enable, Disable and ActiveTextureUnit always reach GL. If it stayed on,
    // they would trust mirrors that may describe another context and skip the very calls that are
    // needed.
    m_Caching = false;
    m_NativeContext = platform::GetCurrentGLContext();
    // Starts from no bits, after which the Enable and Disable calls below record each capability
    // as they set it.
    m_EnabledCaps = 0;

    fn.glDisable(GL_DEPTH_TEST);
    Disable(gl::kBlend);
    Disable(gl::kStencilTest);
    if (caps.hasAlphaTestQCOM)
        Disable(gl::kAlphaTestQCOM);
    Disable(gl::kPolygonOffsetFill);
    Disable(gl::kScissorTest);
    Enable(gl::kDither);
    if (IsCoreLevelGLES(level))
        Enable(gl::kMultisample);
    if (caps.hasSeamlessCubeMap)
        Enable(gl::kTextureCubeMapSeamless);

    fn.glDepthFunc(GL_NEVER);
    fn.glDepthMask(GL_FALSE);
    fn.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    fn.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    fn.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : { GL_FRONT, GL_BACK })
    {
        fn.glStencilFuncSeparate(face, GL_ALWAYS, 0, 0xFF);
        fn.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    fn.glStencilMask(0xFF);
    // No stencil state is recorded, so the next BindStencilState with a real state cannot match
    // the mirror and applies all of it. This matters because that method does not look at
    // m_Caching.
    m_StencilState = nullptr;

    // The cull mode mirror is written by hand next to the three parts it stands for: the culled
    // face, the enabled capability and clockwise front faces.
    m_CullMode = kCullBack;
    fn.glCullFace(GL_BACK);
    Enable(gl::kCullFace);
    fn.glFrontFace(GL_CW);

    if (caps.hasPolygonMode && fn.glPolygonMode != nullptr)
    {
        m_Wireframe = false;
        Disable(gl::kPolygonOffsetLine);
        fn.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    // The driver may report more units than the mirrors have entries, so the loops over units stop
    // at the smaller number. With 96 units reported and 32 entries, for instance, only 32 would be
    // reset.
    const int units = std::min(gGraphicsCaps.gles.maxTexImageUnits, static_cast<int>(kTextureUnitCount));
    // kGLInvalidName marks a binding as unknown. It equals no real name, not even 0, so the next
    // bind to such a slot always reaches GL; only the units reset just below become a known 0.
    for (uint32_t& sampler : m_SamplerBindings)
        sampler = kGLInvalidName;
    if (caps.hasSamplerObjects && fn.glBindSampler != nullptr)
    {
        for (int i = 0; i < units; ++i)
        {
            m_SamplerBindings[i] = 0;
            fn.glBindSampler(i, 0);
        }
    }

    // All targets become unknown first, and the two that are certainly unbound are then recorded
    // as 0. The targets unbound further down under a capability test keep the unknown mark, which
    // at most costs one redundant bind later.
    for (uint32_t& binding : m_BufferBindings)
        binding = kGLInvalidName;
    m_BufferBindings[gl::kElementArrayBuffer] = 0;
    fn.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // The index buffer binding has just changed without going through BindElementArrayBuffer, so
    // the device state has to be told here that its vertex input must be set up again.
    MarkVertexInputDirty();
    m_BufferBindings[gl::kArrayBuffer] = 0;
    fn.glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (caps.hasQueryBuffer)
        fn.glBindBuffer(GL_QUERY_BUFFER, 0);
    if (caps.hasIndirectParameters)
        fn.glBindBuffer(GL_PARAMETER_BUFFER, 0);
    if (caps.hasDrawIndirect)
        fn.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (caps.hasCopyBuffer)
    {
        fn.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        fn.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }

    if (caps.hasUniformBuffer && fn.glBindBufferBase != nullptr)
    {
        for (int i = 0; i < caps.maxUniformBufferBindings; ++i)
        {
            m_UniformBufferBindings[i] = 0;
            fn.glBindBufferBase(GL_UNIFORM_BUFFER, i, 0);
        }
    }
    // -1 is no valid patch size, so the first SetPatchVertices after this always passes its count
    // to GL.
    m_PatchVertices = -1;
    if (caps.hasTransformFeedback && fn.glBindBufferBase != nullptr)
    {
        for (int i = 0; i < caps.maxTransformFeedbackBuffers; ++i)
        {
            m_TransformFeedbackBindings[i] = 0;
            fn.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, i, 0);
        }
    }
    if (gGraphicsCaps.hasComputeShaders && fn.glBindBufferBase != nullptr)
    {
        for (int i = 0; i < caps.maxShaderStorageBufferBindings; ++i)
        {
            m_ShaderStorageBindings[i] = 0;
            fn.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, i, 0);
        }
        for (int i = 0; i < caps.maxAtomicCounterBufferBindings; ++i)
        {
            m_AtomicCounterBindings[i] = 0;
            fn.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, i, 0);
        }
        fn.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }

    m_CurrentProgram = 0;
    m_CurrentProgramHasTessellation = 0;
    fn.glUseProgram(0);

    // The active unit is unknown at this point. The loop runs downwards so that it ends with unit
    // 0 active, in GL and in the mirror alike.
    m_ActiveTextureUnit = kGLInvalidName;
    for (int unit = units - 1; unit >= 0; --unit)
    {
        ActiveTextureUnit(unit);
        fn.glBindTexture(GL_TEXTURE_2D, 0);
        m_TextureBindings[unit] = 0;
        m_TextureDimensions[unit] = kTexDim2D;
    }

    // Rows of uploaded pixels are read as tightly packed. GL's default alignment is 4: a row of
    // three RGB8 pixels has 9 bytes, but GL would step 12 bytes to the next one and skew the
    // image.
    fn.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // Binds directly instead of through BindFramebuffer, because that method compares with the
    // mirror even while caching is off and would skip the call if an outdated mirror happened to
    // hold 0.
    if (caps.hasSeparateReadDrawFramebuffer)
    {
        m_Framebuffers[gl::kDrawFramebuffer] = 0;
        fn.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        m_Framebuffers[gl::kReadFramebuffer] = 0;
        fn.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    else
    {
        fn.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        m_Framebuffers[gl::kDrawFramebuffer] = m_Framebuffers[gl::kReadFramebuffer] = 0;
    }

    // Must come before the attributes are disabled below: the enabled flags of attributes are part
    // of the bound vertex array, so the default array has to be the one that receives them.
    m_DefaultVertexArray = context.GetDefaultVertexArray();
    if (caps.hasVertexArrayObject && fn.glBindVertexArray != nullptr)
    {
        m_VertexArrayBinding = kGLInvalidName;
        m_VertexArrayBinding = m_DefaultVertexArray;
        fn.glBindVertexArray(m_DefaultVertexArray);
    }

    m_EnabledAttributes = 0;
    const int attributes = std::min(caps.maxAttributes, static_cast<int>(kVertexAttribCount));
    for (int i = 0; i < attributes; ++i)
        fn.glDisableVertexAttribArray(i);

    // Only now do the mirrors describe the context, so comparisons may start to skip calls.
    m_Caching = true;
}

// Sets the low three dirty bits of the shared device state, if there is one yet, so that vertex
// input is set up again before it is relied on.
void ApiGLES::MarkVertexInputDirty()
{
    if (g_DeviceStateGLES != nullptr)
        g_DeviceStateGLES->transformDirtyFlags |= 7;
}

// ---------------------------------------------------------------------------
// Draws and clears

void ApiGLES::DrawArrays(int primitiveType, int first, int count, int instances)
{
    // While a program with tessellation stages is bound, GL accepts only GL_PATCHES, so the
    // requested topology is ignored. The flag comes from BindProgram, which therefore has to run
    // before the draw.
    const GLenum mode = m_CurrentProgramHasTessellation ? GL_PATCHES : translate->Topology(primitiveType);
    if (gGraphicsCaps.hasInstancing && instances >= 2 && fn.glDrawArraysInstanced != nullptr)
        fn.glDrawArraysInstanced(mode, first, count, instances);
    else
        fn.glDrawArrays(mode, first, count);
}

// Indices are 16 bits wide on every path. The base vertex call is tried first, because it handles
// an offset and instancing together; a draw of fewer than two instances without an offset uses the
// plain call.
void ApiGLES::DrawElements(int primitiveType, const void* indices, int count, int baseVertex, int instances)
{
    const GLenum mode = m_CurrentProgramHasTessellation ? GL_PATCHES : translate->Topology(primitiveType);
    if (gGraphicsCaps.hasInstancing && CapsGLES().hasDrawBaseVertex && baseVertex != 0 && fn.glDrawElementsInstancedBaseVertex != nullptr)
        fn.glDrawElementsInstancedBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, instances, baseVertex);
    else if (gGraphicsCaps.hasInstancing && instances >= 2 && fn.glDrawElementsInstanced != nullptr)
        fn.glDrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, indices, instances);
    else
        fn.glDrawElements(mode, count, GL_UNSIGNED_SHORT, indices);
}

// Clear values are set only for the buffers named in glFlags, so the others keep their earlier
// values. glClear obeys the scissor and the write masks, which are left as they are: after
// Invalidate depth writes are off, and a depth clear has no effect until they are turned on.
void ApiGLES::Clear(uint32_t glFlags, const ColorRGBAf& color, float depth, int stencil)
{
    if (glFlags & GL_COLOR_BUFFER_BIT)
        fn.glClearColor(color.r, color.g, color.b, color.a);
    if (glFlags & GL_DEPTH_BUFFER_BIT)
        fn.glClearDepthf(depth);
    if (glFlags & GL_STENCIL_BUFFER_BIT)
        fn.glClearStencil(stencil);
    fn.glClear(glFlags);
}

// Draws with transform feedback on. Begin takes the primitive type that is captured, which GL
// limits to points, lines or triangles, while a tessellated draw has to submit patches; that is
// why the two calls can be given different modes. The target buffers must be bound beforehand with
// BindTransformFeedbackBuffer.
void ApiGLES::DrawCapture(int primitiveType, int count)
{
    const GLenum topology = translate->Topology(primitiveType);
    fn.glBeginTransformFeedback(topology);
    fn.glDrawArrays(m_CurrentProgramHasTessellation ? GL_PATCHES : topology, 0, count);
    fn.glEndTransformFeedback();
}

// offset counts bytes into the buffer bound with BindDrawIndirectBuffer; GL takes it in the form
// of a pointer, hence the cast.
void ApiGLES::DrawIndirect(int primitiveType, intptr_t offset)
{
    fn.glDrawArraysIndirect(translate->Topology(primitiveType), reinterpret_cast<const void*>(offset));
}

void ApiGLES::Dispatch(uint32_t x, uint32_t y, uint32_t z) { fn.glDispatchCompute(x, y, z); }

// ---------------------------------------------------------------------------
// Shaders and programs

uint32_t ApiGLES::CreateShader(gl::ShaderStage stage, const char* source)
{
    const GLuint shader = fn.glCreateShader(translate->ShaderStage(stage));
    // Every context of this platform is a desktop one, whose GLSL without a version line
    // is desktop GLSL 1.10: a text without one is read as the GL ES shading language.
    const char* texts[2] = { "#version 100\n", source };
    // A version line has to come before any other code, so the default is passed as a separate
    // string in front of the source rather than copied into it. A source with its own line is sent
    // alone: texts + 1 skips the default and the count drops to 1.
    const bool versioned = std::strstr(source, "#version") != nullptr;
    fn.glShaderSource(shader, versioned ? 1 : 2, versioned ? texts + 1 : texts, nullptr);
    fn.glCompileShader(shader);
    return shader;
}

namespace
{
    // Prints one console message per line, so that a long source or log is not handed over as one
    // huge message. Empty lines are kept: "a\n\nb" prints a, an empty line and b. A final newline
    // adds no extra line.
    void PrintLinesGLES(const char* text)
    {
        for (const char* line = text; *line != '\0';)
        {
            const char* end = std::strchr(line, '\n');
            const size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
            printf_console("%s\n", std::string(line, length).c_str());
            line += length + (end != nullptr ? 1 : 0);
        }
    }
}

// Returns true for a compiled shader and leaves the handle alone. On failure it prints the source,
// the stage and the driver's log, then deletes the shader, so the caller's handle becomes
// kGLInvalidName and must not be attached.
bool ApiGLES::CheckShader(uint32_t& shader)
{
    GLint status = 0;
    fn.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    GLint logLength = 0;
    fn.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength <= 0)
        ErrorString("GLSL compilation failed, no infolog provided");
    else
    {
        // GL reports lengths with the terminator included; the extra zero byte keeps the text
        // terminated even if the driver writes fewer characters than it announced.
        std::string log(static_cast<size_t>(logLength) + 1, '\0');
        fn.glGetShaderInfoLog(shader, logLength, nullptr, &log[0]);
        GLint sourceLength = 0;
        fn.glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength > 0)
        {
            std::string source(static_cast<size_t>(sourceLength) + 1, '\0');
            fn.glGetShaderSource(shader, sourceLength, nullptr, &source[0]);
            GLint type = 0;
            fn.glGetShaderiv(shader, GL_SHADER_TYPE, &type);
            printf_console("-------- Shader compilation failed\n");
            PrintLinesGLES(source.c_str());
            printf_console("-------- failed compiling:\n");
            const uint32_t stage = translate->ReverseShaderStage(static_cast<uint32_t>(type));
            // A type the translator does not recognise gives a value outside the stage list, and
            // the title is then left out rather than looked up with a bad index.
            if (stage < gl::kShaderStageCount)
                PrintLinesGLES(translate->ShaderTitle(static_cast<gl::ShaderStage>(stage)));
        }
        printf_console("-------- GLSL error:\n\n");
        PrintLinesGLES(log.c_str());
    }
    // Deletion comes last, because the log, the source and the type are all read from the shader
    // object.
    DeleteShader(shader);
    return false;
}

// Works like CheckShader for the link step: on failure the program is deleted and the handle
// becomes kGLInvalidName, so callers have to test the result before they bind it.
bool ApiGLES::CheckProgram(uint32_t& program)
{
    GLint status = 0;
    fn.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    GLint logLength = 0;
    fn.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    // The buffer holds at least one zero byte even for a zero or negative length, so log[0] can be
    // read below, and a log that is announced but empty takes the same branch as none at all.
    std::string log(static_cast<size_t>(std::max(logLength, 0)) + 1, '\0');
    if (logLength > 0)
        fn.glGetProgramInfoLog(program, logLength, nullptr, &log[0]);
    if (log[0] != '\0')
        ErrorString(Format("-------- GLSL link error: %s\n\n", log.c_str()));
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    DeleteProgram(program);
    return false;
}

void ApiGLES::DeleteShader(uint32_t& shader)
{
    if (shader == 0 || shader == kGLInvalidName)
        return;
    fn.glDeleteShader(shader);
    shader = kGLInvalidName;
}

uint32_t ApiGLES::CreateProgram() { return fn.glCreateProgram(); }

// Attaches the stages and returns without linking, so the caller can still set anything that has
// to precede LinkProgram. Only 0 stands for an absent stage; shaders should have passed
// CheckShader first.
uint32_t ApiGLES::CreateGraphicsProgram(uint32_t vertex, uint32_t control, uint32_t eval, uint32_t geometry, uint32_t fragment)
{
    const GLuint program = fn.glCreateProgram();
    for (uint32_t shader : { vertex, control, eval, geometry, fragment })
        if (shader != 0)
            fn.glAttachShader(program, shader);
    return program;
}

// A compute program has a single stage, so it is linked at once. The result still needs
// CheckProgram.
uint32_t ApiGLES::CreateComputeProgram(uint32_t compute)
{
    const GLuint program = fn.glCreateProgram();
    fn.glAttachShader(program, compute);
    fn.glLinkProgram(program);
    return program;
}

void ApiGLES::LinkProgram(uint32_t program) { fn.glLinkProgram(program); }

// The tessellation flag is stored only when the program changes, so it has to be a fixed property
// of a program: binding the same one again with another flag changes nothing while caching is on.
// The draw methods use the flag to choose GL_PATCHES.
void ApiGLES::BindProgram(uint32_t program, bool hasTessellation)
{
    if (m_Caching && m_CurrentProgram == program)
        return;
    m_CurrentProgram = program;
    m_CurrentProgramHasTessellation = hasTessellation ? 1 : 0;
    fn.glUseProgram(program);
}

void ApiGLES::DeleteProgram(uint32_t& program)
{
    if (program == 0 || program == kGLInvalidName)
        return;
    // GL keeps a program alive while it is in use, so it is unbound first to be really deleted.
    // Resetting the mirror matters just as much: GL may give the same name to a new program, and
    // BindProgram would then take it for the one already bound.
    if (m_CurrentProgram == program)
    {
        m_CurrentProgram = 0;
        m_CurrentProgramHasTessellation = 0;
        fn.glUseProgram(0);
    }
    fn.glDeleteProgram(program);
    program = kGLInvalidName;
}

// ---------------------------------------------------------------------------
// Framebuffers

uint32_t ApiGLES::CreateFramebuffer()
{
    GLuint name = 0;
    fn.glGenFramebuffers(1, &name);
    return name;
}

void ApiGLES::BindFramebuffer(gl::FramebufferTarget target, uint32_t name)
{
    // Compared whatever the caching switch says: the layer itself binds through here.
    if (m_Framebuffers[target] == name)
        return;
    if (CapsGLES().hasSeparateReadDrawFramebuffer)
    {
        fn.glBindFramebuffer(translate->FramebufferTarget(target), name);
        m_Framebuffers[target] = name;
    }
    else
    {
        fn.glBindFramebuffer(GL_FRAMEBUFFER, name);
        // With a single framebuffer target, one bind changes both reading and drawing, so both
        // mirrors must follow or a later bind of the other one would be wrongly skipped.
        m_Framebuffers[gl::kDrawFramebuffer] = m_Framebuffers[gl::kReadFramebuffer] = name;
    }
}

// Builds a framebuffer from attachment descriptions and returns its name, or kGLInvalidName if the
// driver calls it incomplete. The draw framebuffer bound before is restored in both cases.
uint32_t ApiGLES::CreateFramebuffer(int count, const AttachmentDescGLES* descs)
{
    const GraphicsCapsGLES& caps = CapsGLES();
    const uint32_t previous = m_Framebuffers[gl::kDrawFramebuffer];
    uint32_t name = CreateFramebuffer();
    BindFramebuffer(gl::kDrawFramebuffer, name);
    int colorCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const AttachmentDescGLES& desc = descs[i];
        if (desc.attachment >= GL_COLOR_ATTACHMENT0 && desc.attachment <= GL_COLOR_ATTACHMENT0 + static_cast<uint32_t>(gGraphicsCaps.maxMRTs) && desc.name != 0)
            ++colorCount;
        // ES 2.0 has no combined depth-stencil attachment point, so at level 1 the same object is
        // attached twice, once for depth and once for stencil. Other attachments use one point.
        uint32_t points[2] = { desc.attachment, 0 };
        int pointCount = 1;
        if (desc.attachment == GL_DEPTH_STENCIL_ATTACHMENT && GetDeviceLevel() == 1)
        {
            points[0] = GL_DEPTH_ATTACHMENT;
            points[1] = GL_STENCIL_ATTACHMENT;
            pointCount = 2;
        }
        for (int p = 0; p < pointCount; ++p)
        {
            if (desc.target == GL_RENDERBUFFER)
                fn.glFramebufferRenderbuffer(GL_FRAMEBUFFER, points[p], GL_RENDERBUFFER, desc.name);
            else if (desc.samples >= 2 && caps.hasMultisampledRenderToTexture && fn.glFramebufferTexture2DMultisampleEXT != nullptr)
                fn.glFramebufferTexture2DMultisampleEXT(GL_FRAMEBUFFER, points[p], desc.target, desc.name, desc.level, desc.samples);
            else
                fn.glFramebufferTexture2D(GL_FRAMEBUFFER, points[p], desc.target, desc.name, desc.level);
        }
    }
    // DeleteFramebuffer resets name, and this is what the test below and the caller use to
    // recognise the failure.
    if (!CheckFramebuffer(name, true))
        DeleteFramebuffer(name);
    if (name != kGLInvalidName)
    {
        // Draw buffers are stored in the framebuffer object, so they are set while it is still
        // bound. Without a colour attachment some drivers need drawing switched off explicitly for
        // the object to be usable.
        if (colorCount == 0 && caps.requireDrawBufferNone && fn.glDrawBuffer != nullptr)
            fn.glDrawBuffer(GL_NONE);
        else if (colorCount > 0 && caps.hasDrawBuffers && fn.glDrawBuffers != nullptr)
        {
            GLenum buffers[8];
            const int n = std::min(colorCount, 8);
            // The list names consecutive attachments from 0, so two colour targets give
            // attachments 0 and 1. Descriptions therefore have to fill the colour points without
            // gaps, and at most eight are enabled.
            for (int i = 0; i < n; ++i)
                buffers[i] = GL_COLOR_ATTACHMENT0 + i;
            fn.glDrawBuffers(n, buffers);
        }
    }
    BindFramebuffer(gl::kDrawFramebuffer, previous);
    return name;
}

namespace
{
    // The status names from GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT upward; 0x8CD8 was withdrawn from GL.
    const char* FramebufferStatusName(GLenum status)
    {
        static const char* const kNames[] = { "INCOMPLETE_ATTACHMENT", "INCOMPLETE_MISSING_ATTACHMENT", "unknown error",
                                              "INCOMPLETE_DIMENSIONS", "INCOMPLETE_FORMATS", "INCOMPLETE_DRAW_BUFFER",
                                              "INCOMPLETE_READ_BUFFER", "UNSUPPORTED" };
        const GLenum first = GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
        // The status is used as an offset into the table: GL_FRAMEBUFFER_UNSUPPORTED is 0x8CDD,
        // the first entry 0x8CD6, and the difference 7 selects the last name. Codes outside these
        // eight, such as the incomplete multisample status, end as "unknown error".
        return status >= first && status < first + 8 ? kNames[status - first] : "unknown error";
    }

    const char* AttachmentTypeName(GLint type)
    {
        return type == GL_RENDERBUFFER ? "GL_RENDERBUFFER" : type == GL_TEXTURE ? "GL_TEXTURE" : "GL_NONE";
    }
}

// Lists what is attached to the framebuffer currently bound to target, so it has to run before
// CheckFramebuffer restores the previous binding. Empty attachment points are left out.
std::string ApiGLES::DescribeFramebufferFailure(GLenum target, GLenum status) const
{
    std::string text = Format("OPENGL ERROR, framebuffer fail: %s\nDetailed description:\n", FramebufferStatusName(status));
    if (fn.glGetFramebufferAttachmentParameteriv == nullptr)
        return text;
    auto describe = [&](GLenum point, const char* label) {
        GLint type = GL_NONE, object = 0;
        fn.glGetFramebufferAttachmentParameteriv(target, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        // The object name is asked for only when something is attached; on an empty point ES 2.0
        // answers that query with a GL error.
        if (type != GL_NONE)
            fn.glGetFramebufferAttachmentParameteriv(target, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &object);
        if (object != 0)
            text += Format("%s Type:%s Value:%d\n", label, AttachmentTypeName(type), object);
    };
    for (int i = 0; i < gGraphicsCaps.maxMRTs; ++i)
        describe(GL_COLOR_ATTACHMENT0 + i, Format("GL_COLOR_ATTACHMENT%d", i).c_str());
    describe(GL_DEPTH_ATTACHMENT, "GL_DEPTH_ATTACHMENT");
    describe(GL_STENCIL_ATTACHMENT, "GL_STENCIL_ATTACHMENT");
    return text;
}

bool ApiGLES::CheckFramebuffer(uint32_t name, bool log)
{
    const uint32_t previous = m_Framebuffers[gl::kDrawFramebuffer];
    BindFramebuffer(gl::kDrawFramebuffer, name);
    // The query must name the target BindFramebuffer has just used, and the separate draw target
    // exists only where reading and drawing can be bound apart.
    const GLenum target = CapsGLES().hasSeparateReadDrawFramebuffer ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    const GLenum status = fn.glCheckFramebufferStatus(target);
    // Reported: a render target that silently draws nowhere is far harder to find.
    if (status != GL_FRAMEBUFFER_COMPLETE && log)
        ErrorString(DescribeFramebufferFailure(target, status));
    BindFramebuffer(gl::kDrawFramebuffer, previous);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

void ApiGLES::DeleteFramebuffer(uint32_t& name)
{
    if (name == 0 || name == kGLInvalidName)
        return;
    // Unbinding first keeps the mirrors true, so a new framebuffer that receives the same name is
    // not mistaken for a bound one. With a single target the first bind resets both mirrors, and
    // the second test no longer matches.
    if (m_Framebuffers[gl::kDrawFramebuffer] == name)
        BindFramebuffer(gl::kDrawFramebuffer, 0);
    if (m_Framebuffers[gl::kReadFramebuffer] == name)
        BindFramebuffer(gl::kReadFramebuffer, 0);
    fn.glDeleteFramebuffers(1, &name);
    name = kGLInvalidName;
}

// Copies a rectangle between framebuffers, resolving samples and scaling as needed, and restores
// both bindings afterwards. intermediate is used only for a scaled copy from a multisampled source
// without driver support; it must then be single-sampled and large enough for the source rectangle
// at its original position.
void ApiGLES::BlitFramebuffer(uint32_t src, uint32_t dst, uint32_t intermediate, int srcX, int srcY, int srcW, int srcH,
                              int dstX, int dstY, int dstW, int dstH, gl::FramebufferMask mask)
{
    const GraphicsCapsGLES& caps = CapsGLES();
    const uint32_t previousDraw = m_Framebuffers[gl::kDrawFramebuffer];
    const uint32_t previousRead = m_Framebuffers[gl::kReadFramebuffer];
    // GL_SAMPLES describes the framebuffer bound for drawing, so the source is bound there for a
    // moment just to read its sample count.
    BindFramebuffer(gl::kDrawFramebuffer, src);
    GLint samples = 0;
    fn.glGetIntegerv(GL_SAMPLES, &samples);
    const bool scaled = srcW != dstW || srcH != dstH;
    // Linear filtering is needed only when sizes differ. GL allows it for colour alone, so a
    // scaled copy should not include depth or stencil in its mask.
    GLenum filter = scaled ? GL_LINEAR : GL_NEAREST;
    bool twoSteps = false;
    // A plain multisample resolve must keep the size. Resolving and scaling in one call needs the
    // special filter from an extension; where that is missing, the copy is split in two.
    if (samples > 1 && scaled)
    {
        filter = GL_SCALED_RESOLVE_FASTEST_EXT;
        twoSteps = !caps.hasMultisampleBlitScaled;
    }
    const GLbitfield glMask = translate->FramebufferMask(mask);
    bool sRGBDisabled = false;
    // Turns off sRGB conversion for the copy on drivers marked as needing it. It is remembered, so
    // the capability is switched back on only if it was on before.
    if ((glMask & GL_COLOR_BUFFER_BIT) && IsEnabled(gl::kFramebufferSRGB) && gGraphicsCaps.hasSRGBReadWrite &&
        caps.disableSRGBWriteDuringBlit)
    {
        Disable(gl::kFramebufferSRGB);
        sRGBDisabled = true;
    }
    if (!twoSteps)
    {
        BindFramebuffer(gl::kReadFramebuffer, src);
        BindFramebuffer(gl::kDrawFramebuffer, dst);
        fn.glBlitFramebuffer(srcX, srcY, srcX + srcW, srcY + srcH, dstX, dstY, dstX + dstW, dstY + dstH, glMask, filter);
    }
    else
    {
        BindFramebuffer(gl::kReadFramebuffer, src);
        BindFramebuffer(gl::kDrawFramebuffer, intermediate);
        // First step: resolve at equal size and position, which has to use nearest. For 1920x1080
        // to 960x540, this writes 1920x1080 single-sampled pixels to intermediate, and the next
        // blit halves them with linear filtering.
        fn.glBlitFramebuffer(srcX, srcY, srcX + srcW, srcY + srcH, srcX, srcY, srcX + srcW, srcY + srcH, glMask, GL_NEAREST);
        BindFramebuffer(gl::kReadFramebuffer, intermediate);
        BindFramebuffer(gl::kDrawFramebuffer, dst);
        fn.glBlitFramebuffer(srcX, srcY, srcX + srcW, srcY + srcH, dstX, dstY, dstX + dstW, dstY + dstH, glMask, GL_LINEAR);
    }
    BindFramebuffer(gl::kReadFramebuffer, previousRead);
    BindFramebuffer(gl::kDrawFramebuffer, previousDraw);
    if (sRGBDisabled)
        Enable(gl::kFramebufferSRGB);
}

void ApiGLES::BlitFramebuffer(uint32_t src, uint32_t dst, int width, int height, gl::FramebufferMask mask)
{
    // Equal rectangles can never take the two-step path, so 0 is passed as intermediate and stays
    // unused.
    if (CapsGLES().hasBlitFramebuffer)
        BlitFramebuffer(src, dst, 0, 0, 0, width, height, 0, 0, width, height, mask);
    else if (CapsGLES().hasMultisampleApple && fn.glResolveMultisampleFramebufferAPPLE != nullptr)
    {
        // The Apple resolve takes no rectangle or mask and works on the bound read and draw
        // framebuffers, so width, height and mask play no part here. If neither method is
        // available, nothing is copied.
        const uint32_t previousDraw = m_Framebuffers[gl::kDrawFramebuffer];
        const uint32_t previousRead = m_Framebuffers[gl::kReadFramebuffer];
        BindFramebuffer(gl::kReadFramebuffer, src);
        BindFramebuffer(gl::kDrawFramebuffer, dst);
        fn.glResolveMultisampleFramebufferAPPLE();
        BindFramebuffer(gl::kReadFramebuffer, previousRead);
        BindFramebuffer(gl::kDrawFramebuffer, previousDraw);
    }
}

uint32_t ApiGLES::CreateRenderbuffer(int samples, uint32_t internalFormat, int width, int height)
{
    GLuint name = 0;
    fn.glGenRenderbuffers(1, &name);
    fn.glBindRenderbuffer(GL_RENDERBUFFER, name);
    // One sample or fewer means ordinary storage. The same happens if multisampling is not
    // supported, so the result can have fewer samples than requested; code that needs the real
    // number has to ask GL.
    if (samples >= 2 && gGraphicsCaps.hasMultiSample && fn.glRenderbufferStorageMultisample != nullptr)
        fn.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        fn.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    fn.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

void ApiGLES::DeleteRenderbuffer(uint32_t& name)
{
    if (name == 0 || name == kGLInvalidName)
        return;
    fn.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    fn.glDeleteRenderbuffers(1, &name);
    name = kGLInvalidName;
}

// Describes the framebuffer that is bound for drawing at the moment of the call. Values whose
// feature is absent are not queried, since the driver might reject the enum, and keep what
// FramebufferInfoGLES initialises them with.
FramebufferInfoGLES ApiGLES::GetFramebufferInfo() const
{
    FramebufferInfoGLES info;
    fn.glGetIntegerv(GL_RED_BITS, &info.redBits);
    fn.glGetIntegerv(GL_GREEN_BITS, &info.greenBits);
    fn.glGetIntegerv(GL_BLUE_BITS, &info.blueBits);
    fn.glGetIntegerv(GL_ALPHA_BITS, &info.alphaBits);
    fn.glGetIntegerv(GL_DEPTH_BITS, &info.depthBits);
    if (gGraphicsCaps.hasStencil)
        fn.glGetIntegerv(GL_STENCIL_BITS, &info.stencilBits);
    if (gGraphicsCaps.hasMultiSample)
    {
        fn.glGetIntegerv(GL_SAMPLES, &info.samples);
        fn.glGetIntegerv(GL_SAMPLE_BUFFERS, &info.sampleBuffers);
    }
    if (CapsGLES().hasCoverageSample)
    {
        fn.glGetIntegerv(GL_COVERAGE_SAMPLES_NV, &info.coverageSamples);
        fn.glGetIntegerv(GL_COVERAGE_BUFFERS_NV, &info.coverageBuffers);
    }
    return info;
}

// ---------------------------------------------------------------------------
// Textures and samplers

void ApiGLES::ActiveTextureUnit(int unit)
{
    if (m_Caching && m_ActiveTextureUnit == static_cast<uint32_t>(unit))
        return;
    fn.glActiveTexture(GL_TEXTURE0 + unit);
    m_ActiveTextureUnit = static_cast<uint32_t>(unit);
}

void ApiGLES::BindTexture(int unit, uint32_t name, TextureDimension dim)
{
    ActiveTextureUnit(unit);
    // Only the name is compared, as a texture keeps the target it was first bound to. The unit has
    // already been made active above, even when this returns early, and callers such as
    // CreateTexture rely on that for the glTexParameteri calls that follow.
    if (m_Caching && m_TextureBindings[unit] == name)
        return;
    fn.glBindTexture(translate->TextureTarget(dim), name);
    m_TextureBindings[unit] = name;
    m_TextureDimensions[unit] = dim;
}

void ApiGLES::BindTexture(uint32_t name, TextureDimension dim)
{
    // Before any unit has been selected the mirror holds kGLInvalidName, which is no usable index,
    // so unit 0 is chosen.
    const int unit = m_ActiveTextureUnit == kGLInvalidName ? 0 : static_cast<int>(m_ActiveTextureUnit);
    BindTexture(unit, name, dim);
}

// The dimension is not needed: GL gives a name its type on the first bind, which CreateTexture
// performs.
uint32_t ApiGLES::GenTexture(TextureDimension)
{
    GLuint name = 0;
    fn.glGenTextures(1, &name);
    return name;
}

uint32_t ApiGLES::CreateTexture(TextureDimension dim, int mipCount, TextureFormat format, bool sRGB, int samples, int width, int height, int depth, bool generateMips)
{
    return CreateTexture(GenTexture(dim), dim, mipCount, format, sRGB, samples, width, height, depth, generateMips);
}

// Allocates storage for an existing name without uploading pixels, sets default sampling and
// restores the texture bound before. Everything in between acts on the bound texture, so no other
// bind may be placed there.
uint32_t ApiGLES::CreateTexture(uint32_t name, TextureDimension dim, int mipCount, TextureFormat format, bool sRGB, int samples, int width, int height, int depth, bool generateMips)
{
    const GraphicsCapsGLES& caps = CapsGLES();
    const GLenum target = translate->TextureTarget(dim);
    const GLenum internal = gles::FullInternalFormat(format, sRGB);
    const GLenum type = gles::DataTypeFromFullInternal(internal);
    const GLenum glFormat = gles::TextureFormatFromFullInternal(internal);
    const GLenum base = gles::BaseInternalFormatForTexImage(internal);
    const int unit = m_ActiveTextureUnit == kGLInvalidName ? 0 : static_cast<int>(m_ActiveTextureUnit);
    const uint32_t previous = m_TextureBindings[unit];
    const TextureDimension previousDim = static_cast<TextureDimension>(m_TextureDimensions[unit]);
    BindTexture(unit, name, dim);

    // Texture storage allocates all levels at once and fixes size and format for good; it takes
    // the sized internal format. The older path specifies each level separately and takes the base
    // format together with a pixel format and type.
    if (caps.hasTextureStorage && fn.glTexStorage2D != nullptr)
    {
        if (dim == kTexDim3D && fn.glTexStorage3D != nullptr)
            fn.glTexStorage3D(target, mipCount, internal, width, height, depth);
        else if (dim == kTexDim2D && samples >= 2 && caps.hasTextureMultisample && fn.glTexStorage2DMultisample != nullptr)
            fn.glTexStorage2DMultisample(target, samples, internal, width, height, GL_TRUE);
        else
            fn.glTexStorage2D(target, mipCount, internal, width, height);
    }
    else
    {
        const bool compressed = gles::IsCompressedEngineFormat(format);
        for (int m = 0; m < mipCount; ++m)
        {
            // Each level halves the size, rounded down and never below 1: 300x100 becomes 75x25 at
            // level 2 and, since 100 >> 7 is 0, 2x1 at level 7.
            const int w = std::max(width >> m, 1);
            const int h = std::max(height >> m, 1);
            const int d = std::max(depth >> m, 1);
            if (compressed && dim == kTexDim2D)
                fn.glCompressedTexImage2D(target, m, internal, w, h, 0, CalculateImageSizeInWholeBlocks(w, h, format) * d, nullptr);
            else if (!compressed && dim == kTexDim3D && fn.glTexImage3D != nullptr)
                fn.glTexImage3D(target, m, base, w, h, d, 0, glFormat, type, nullptr);
            else if (!compressed && dim == kTexDim2D)
                fn.glTexImage2D(target, m, base, w, h, 0, glFormat, type, nullptr);
        }
    }
    if (caps.hasTextureBaseLevel)
        fn.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // Limits sampling to the levels that exist: with mipCount 1 the last level is 0. Otherwise GL
    // would expect a chain down to 1x1 and treat the texture as incomplete.
    if (caps.hasMipMaxLevel)
        fn.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    if (generateMips)
        fn.glGenerateMipmap(target);
    // GL's default minification filter reads mipmaps, so a filter without them is set here. The
    // call has to precede the restore below, because it changes whichever texture is bound.
    TextureSampler(name, dim, kTexFilterNearest, kTexWrapClamp, 0, false);
    BindTexture(unit, previous, previousDim);
    return name;
}

// Changes the texture bound to the active unit; the name is ignored, so the caller has to bind it
// first. The requested anisotropy is clamped to the driver's limit, and a value of 0 or less
// leaves the texture's setting alone.
void ApiGLES::TextureSampler(uint32_t, TextureDimension dim, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel, bool hasMips)
{
    const GLenum target = translate->TextureTarget(dim);
    const GLint glWrap = static_cast<GLint>(translate->Wrap(wrap));
    fn.glTexParameteri(target, GL_TEXTURE_WRAP_S, glWrap);
    fn.glTexParameteri(target, GL_TEXTURE_WRAP_T, glWrap);
    if (gGraphicsCaps.has3DTexture)
        fn.glTexParameteri(target, GL_TEXTURE_WRAP_R, glWrap);
    fn.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(translate->FilterMag(filter)));
    fn.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(translate->FilterMin(filter, hasMips)));
    if (CapsGLES().hasAnisoFilter && anisoLevel > 0)
        fn.glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisoLevel, CapsGLES().maxAnisoLevel));
}

void ApiGLES::TextureSubImage(uint32_t, TextureDimension dim, int mip, TextureFormat format, bool sRGB, int x, int y, int z,
                              int width, int height, int depth, int imageSize, const void* data)
{
    // The caller binds the texture; the name only says which one it meant.
    const GLenum target = translate->TextureTarget(dim);
    const GLenum internal = gles::FullInternalFormat(format, sRGB);
    // Compressed data is described by its byte count and internal format; imageSize is used on
    // this path only. The other paths derive the layout from format and type and expect rows
    // without padding, as set up in Invalidate.
    if (gles::IsCompressedEngineFormat(format))
        fn.glCompressedTexSubImage2D(target, mip, x, y, width, height, internal, imageSize, data);
    else if (dim == kTexDim3D)
    {
        if (gGraphicsCaps.has3DTexture && fn.glTexSubImage3D != nullptr)
            fn.glTexSubImage3D(target, mip, x, y, z, width, height, depth, gles::TextureFormatFromFullInternal(internal),
                               gles::DataTypeFromFullInternal(internal), data);
    }
    else
        fn.glTexSubImage2D(target, mip, x, y, width, height, gles::TextureFormatFromFullInternal(internal), gles::DataTypeFromFullInternal(internal), data);
}

// Binds the texture to the active unit for the call and then puts back the one that was there,
// with its own dimension, so the caller's bindings are unchanged.
void ApiGLES::GenerateMipmap(uint32_t name, TextureDimension dim)
{
    const int unit = m_ActiveTextureUnit == kGLInvalidName ? 0 : static_cast<int>(m_ActiveTextureUnit);
    const uint32_t previous = m_TextureBindings[unit];
    const TextureDimension previousDim = static_cast<TextureDimension>(m_TextureDimensions[unit]);
    BindTexture(unit, name, dim);
    fn.glGenerateMipmap(translate->TextureTarget(dim));
    BindTexture(unit, previous, previousDim);
}

void ApiGLES::DeleteTexture(uint32_t& name)
{
    if (name == 0 || name == kGLInvalidName)
        return;
    // Clearing the bindings below switches units, so the active one is remembered and selected
    // again, unless none was known.
    const uint32_t active = m_ActiveTextureUnit;
    const int units = std::min(gGraphicsCaps.gles.maxTexImageUnits, static_cast<int>(kTextureUnitCount));
    for (int unit = 0; unit < units; ++unit)
    {
        if (m_TextureBindings[unit] != name)
            continue;
        ActiveTextureUnit(unit);
        // The recorded dimension gives the target this unit was bound with. Mirror and GL are
        // cleared together; otherwise a new texture that gets the same name would seem to be bound
        // already, and BindTexture would skip it.
        fn.glBindTexture(translate->TextureTarget(static_cast<TextureDimension>(m_TextureDimensions[unit])), 0);
        m_TextureBindings[unit] = 0;
    }
    if (active != kGLInvalidName)
        ActiveTextureUnit(static_cast<int>(active));
    fn.glDeleteTextures(1, &name);
    name = kGLInvalidName;
}

// A sampler overrides the filter and wrap settings of whatever texture shares its unit. This one
// is created with the filter variant that ignores mipmaps.
uint32_t ApiGLES::CreateSampler(TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel)
{
    GLuint sampler = 0;
    fn.glGenSamplers(1, &sampler);
    const GLint glWrap = static_cast<GLint>(translate->Wrap(wrap));
    fn.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, glWrap);
    fn.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, glWrap);
    if (gGraphicsCaps.has3DTexture)
        fn.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, glWrap);
    fn.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(translate->FilterMag(filter)));
    fn.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(translate->FilterMin(filter, false)));
    if (CapsGLES().hasAnisoFilter && anisoLevel > 0)
        fn.glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisoLevel, CapsGLES().maxAnisoLevel));
    return sampler;
}

void ApiGLES::BindSampler(int unit, uint32_t sampler)
{
    if (m_Caching && m_SamplerBindings[unit] == sampler)
        return;
    m_SamplerBindings[unit] = sampler;
    fn.glBindSampler(unit, sampler);
}

void ApiGLES::DeleteSampler(uint32_t& sampler)
{
    if (sampler == 0 || sampler == kGLInvalidName)
        return;
    fn.glDeleteSamplers(1, &sampler);
    sampler = kGLInvalidName;
}

// ---------------------------------------------------------------------------
// Buffers

void ApiGLES::BindBufferTarget(gl::BufferTarget target, uint32_t name, bool compare)
{
    if (compare && m_Caching && m_BufferBindings[target] == name)
        return;
    m_BufferBindings[target] = name;
    fn.glBindBuffer(translate->BufferTarget(target), name);
}

// Buffer contents are accessed through one fixed target, m_MemoryBufferTarget, whatever kind of
// buffer it is; the argument is ignored. The GL enum of that target is returned, and callers must
// use it in the call that follows.
uint32_t ApiGLES::BindMemoryBuffer(uint32_t name, gl::BufferTarget)
{
    BindBufferTarget(m_MemoryBufferTarget, name, true);
    return translate->BufferTarget(m_MemoryBufferTarget);
}

void ApiGLES::UnbindMemoryBuffer(gl::BufferTarget) { BindBufferTarget(m_MemoryBufferTarget, 0, false); }

uint32_t ApiGLES::CreateBuffer(gl::BufferTarget target, ptrdiff_t size, const void* data, uint32_t usage)
{
    GLuint name = 0;
    fn.glGenBuffers(1, &name);
    return RecreateBuffer(name, target, size, data, usage);
}

// Gives the buffer a new store under the same name, so the old contents are lost while existing
// handles stay valid. A null data pointer only reserves the memory.
uint32_t ApiGLES::RecreateBuffer(uint32_t name, gl::BufferTarget target, ptrdiff_t size, const void* data, uint32_t usage)
{
    const GLenum glTarget = BindMemoryBuffer(name, target);
    fn.glBufferData(glTarget, size, data, usage);
    return name;
}

void ApiGLES::UploadBufferSubData(uint32_t name, gl::BufferTarget target, ptrdiff_t offset, ptrdiff_t size, const void* data)
{
    fn.glBufferSubData(BindMemoryBuffer(name, target), offset, size, data);
}

// access holds raw GL map bits. The result is null if range mapping is missing or the driver
// refuses, so callers must test it before writing and must call UnmapBuffer before GL uses the
// data.
void* ApiGLES::MapBuffer(uint32_t name, gl::BufferTarget target, ptrdiff_t offset, ptrdiff_t length, uint32_t access)
{
    const GLenum glTarget = BindMemoryBuffer(name, target);
    return fn.glMapBufferRange != nullptr ? fn.glMapBufferRange(glTarget, offset, length, access) : nullptr;
}

void ApiGLES::UnmapBuffer(uint32_t name, gl::BufferTarget target)
{
    const GLenum glTarget = BindMemoryBuffer(name, target);
    if (fn.glUnmapBuffer != nullptr)
        fn.glUnmapBuffer(glTarget);
}

// GL counts offset from the start of the mapped range, not of the buffer: with a range mapped at
// byte 256, a change at buffer byte 300 is flushed with offset 44. The range must have been mapped
// with the explicit flush bit.
void ApiGLES::FlushBuffer(uint32_t name, gl::BufferTarget target, ptrdiff_t offset, ptrdiff_t length)
{
    const GLenum glTarget = BindMemoryBuffer(name, target);
    if (fn.glFlushMappedBufferRange != nullptr)
        fn.glFlushMappedBufferRange(glTarget, offset, length);
}

void ApiGLES::CopyBufferSubData(uint32_t src, uint32_t dst, ptrdiff_t srcOffset, ptrdiff_t dstOffset, ptrdiff_t size)
{
    // The destination reaches GL_COPY_WRITE_BUFFER only while m_MemoryBufferTarget is that target,
    // since the argument given here does not select it. Changing the member means changing this
    // copy too.
    BindMemoryBuffer(dst, gl::kCopyWriteBuffer);
    BindBufferTarget(gl::kCopyReadBuffer, src, true);
    fn.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, srcOffset, dstOffset, size);
}

void ApiGLES::BindReadBuffer(uint32_t name) { BindBufferTarget(gl::kCopyReadBuffer, name, true); }
void ApiGLES::BindArrayBuffer(uint32_t name) { BindBufferTarget(gl::kArrayBuffer, name, true); }
void ApiGLES::BindDrawIndirectBuffer(uint32_t name) { BindBufferTarget(gl::kDrawIndirectBuffer, name, true); }

void ApiGLES::BindElementArrayBuffer(uint32_t name)
{
    // The comparison is made here rather than in BindBufferTarget, so that vertex input is marked
    // dirty only when the index buffer really changes.
    if (m_Caching && m_BufferBindings[gl::kElementArrayBuffer] == name)
        return;
    BindBufferTarget(gl::kElementArrayBuffer, name, false);
    MarkVertexInputDirty();
}

// Shared by the four indexed binders below. mirror is the member array that belongs to target and
// slots its length; the two must match, as the range test is all that protects the array.
void ApiGLES::BindIndexedBuffer(gl::BufferTarget target, uint32_t* mirror, int slots, int index, uint32_t name)
{
    // Bindings can come from stored kernels: one past the mirror is never bound.
    if (index < 0 || index >= slots)
        return;
    if (m_Caching && mirror[index] == name)
        return;
    mirror[index] = name;
    fn.glBindBufferBase(translate->BufferTarget(target), index, name);
}

void ApiGLES::BindUniformBuffer(int index, uint32_t name) { BindIndexedBuffer(gl::kUniformBuffer, m_UniformBufferBindings, kUniformSlots, index, name); }
void ApiGLES::BindTransformFeedbackBuffer(int index, uint32_t name) { BindIndexedBuffer(gl::kTransformFeedbackBuffer, m_TransformFeedbackBindings, kTransformFeedbackSlots, index, name); }
void ApiGLES::BindShaderStorageBuffer(int index, uint32_t name) { BindIndexedBuffer(gl::kShaderStorageBuffer, m_ShaderStorageBindings, kShaderStorageSlots, index, name); }
void ApiGLES::BindAtomicCounterBuffer(int index, uint32_t name) { BindIndexedBuffer(gl::kAtomicCounterBuffer, m_AtomicCounterBindings, kAtomicCounterSlots, index, name); }

// Answers from the mirrors without asking GL. An index out of range or a target without indexed
// slots gives 0, the same answer as for an empty slot.
uint32_t ApiGLES::GetIndexedBufferBinding(gl::BufferTarget target, int index) const
{
    switch (target)
    {
        case gl::kUniformBuffer: return index >= 0 && index < kUniformSlots ? m_UniformBufferBindings[index] : 0;
        case gl::kTransformFeedbackBuffer: return index >= 0 && index < kTransformFeedbackSlots ? m_TransformFeedbackBindings[index] : 0;
        case gl::kShaderStorageBuffer: return index >= 0 && index < kShaderStorageSlots ? m_ShaderStorageBindings[index] : 0;
        case gl::kAtomicCounterBuffer: return index >= 0 && index < kAtomicCounterSlots ? m_AtomicCounterBindings[index] : 0;
        default: return 0;
    }
}

void ApiGLES::DeleteBuffer(uint32_t& name)
{
    if (name == 0 || name == kGLInvalidName)
        return;
    const GraphicsCapsGLES& caps = CapsGLES();
    struct TargetUse { gl::BufferTarget target; bool used; };
    // Each target is paired with whether this context supports it, because binding to an unknown
    // target raises a GL error.
    const TargetUse uses[] = {
        { gl::kArrayBuffer, true }, { gl::kElementArrayBuffer, true }, { gl::kQueryBuffer, caps.hasQueryBuffer },
        { gl::kParameterBuffer, caps.hasIndirectParameters }, { gl::kCopyReadBuffer, caps.hasCopyBuffer },
        { gl::kCopyWriteBuffer, caps.hasCopyBuffer }, { gl::kDispatchIndirectBuffer, gGraphicsCaps.hasComputeShaders },
        { gl::kDrawIndirectBuffer, caps.hasDrawIndirect },
    };
    for (const TargetUse& use : uses)
    {
        if (!use.used || m_BufferBindings[use.target] != name)
            continue;
        // Bound without comparison, so GL and the mirror are both cleared. GL can hand out a
        // deleted name again, and a mirror still holding it would suppress the bind of the new
        // buffer.
        BindBufferTarget(use.target, 0, false);
        if (use.target == gl::kElementArrayBuffer)
            MarkVertexInputDirty();
    }
    struct Slots { gl::BufferTarget target; uint32_t* mirror; int count; };
    const Slots slots[] = {
        { gl::kUniformBuffer, m_UniformBufferBindings, kUniformSlots },
        { gl::kTransformFeedbackBuffer, m_TransformFeedbackBindings, kTransformFeedbackSlots },
        { gl::kShaderStorageBuffer, m_ShaderStorageBindings, kShaderStorageSlots },
        { gl::kAtomicCounterBuffer, m_AtomicCounterBindings, kAtomicCounterSlots },
    };
    for (const Slots& s : slots)
    {
        // A buffer can sit in several slots at once, so the search goes through the whole array
        // instead of stopping at the first match.
        for (int i = 0; i < s.count; ++i)
        {
            if (s.mirror[i] != name)
                continue;
            s.mirror[i] = 0;
            fn.glBindBufferBase(translate->BufferTarget(s.target), i, 0);
        }
    }
    fn.glDeleteBuffers(1, &name);
    name = kGLInvalidName;
}

// ---------------------------------------------------------------------------
// Vertex arrays

uint32_t ApiGLES::CreateVertexArray()
{
    GLuint name = 0;
    fn.glGenVertexArrays(1, &name);
    return name;
}

// The handle becomes 0 here rather than kGLInvalidName as with the other objects.
void ApiGLES::DeleteVertexArray(uint32_t& name)
{
    if (name != 0 && fn.glDeleteVertexArrays != nullptr)
        fn.glDeleteVertexArrays(1, &name);
    name = 0;
}

void ApiGLES::BindVertexArray(uint32_t name)
{
    if (m_Caching && m_VertexArrayBinding == name)
        return;
    m_VertexArrayBinding = name;
    fn.glBindVertexArray(name);
}

// Enables an attribute and describes its data, each only if it differs from what is recorded.
// index must be below the length of m_VertexArrays and small enough for its bit in
// m_EnabledAttributes. With a buffer bound, pointer is a byte offset into it.
void ApiGLES::EnableVertexArrayAttrib(int index, uint32_t buffer, gl::VertexArrayAttribKind kind, int size, int format, int stride, const void* pointer)
{
    if (!m_Caching || (m_EnabledAttributes & (1u << index)) == 0)
    {
        fn.glEnableVertexAttribArray(index);
        m_EnabledAttributes |= 1u << index;
    }
    const VertexArray record(*this, buffer, size, format, stride, pointer, kind);
    if (m_Caching && m_VertexArrays[index] == record)
        return;
    m_VertexArrays[index] = record;
    // GL stores the buffer bound to GL_ARRAY_BUFFER at the moment of the pointer call, so this
    // bind has to come first or the attribute would read from another buffer.
    BindArrayBuffer(buffer);
    const GLenum type = translate->VertexType(format);
    // Integer attributes need their own call, as the other one converts values to float. There,
    // only the SNorm kind is normalized; a signed byte of 127 then arrives as 1.0 instead of
    // 127.0.
    if (kind == gl::kVertexArrayAttribInteger)
        fn.glVertexAttribIPointer(index, size, type, stride, pointer);
    else
        fn.glVertexAttribPointer(index, size, type, kind == gl::kVertexArrayAttribSNorm, stride, pointer);
}

void ApiGLES::DisableVertexArrayAttrib(int index)
{
    if (m_Caching && (m_EnabledAttributes & (1u << index)) == 0)
        return;
    m_EnabledAttributes &= ~(1u << index);
    fn.glDisableVertexAttribArray(index);
}

// ---------------------------------------------------------------------------
// Raster state

void ApiGLES::Enable(gl::EnabledCap cap)
{
    // The mirror has 64 bits, one per capability. The 1 is widened before the shift, since
    // shifting a 32-bit value by 32 or more is undefined.
    const uint64_t bit = uint64_t(1) << cap;
    if (m_Caching && (m_EnabledCaps & bit) != 0)
        return;
    m_EnabledCaps |= bit;
    fn.glEnable(translate->Enable(cap));
}

void ApiGLES::Disable(gl::EnabledCap cap)
{
    const uint64_t bit = uint64_t(1) << cap;
    if (m_Caching && (m_EnabledCaps & bit) == 0)
        return;
    m_EnabledCaps &= ~bit;
    fn.glDisable(translate->Enable(cap));
}

// Applies the whole stencil state. The test does not depend on m_Caching, so Invalidate forces a
// refresh by clearing m_StencilState. The reference is compared as well, because the same state
// can be used with different references. state must not be null once past the test, as it is read
// right away.
void ApiGLES::BindStencilState(const GfxStencilState* state, int reference)
{
    // States are interned: the same pointer is the same content.
    if (m_StencilState == state && m_StencilReference == reference)
        return;
    m_StencilState = state;
    m_StencilReference = reference;
    if (state->stencilEnable)
        Enable(gl::kStencilTest);
    else
        Disable(gl::kStencilTest);
    const TranslateGLES& t = *translate;
    if (CapsGLES().hasTwoSidedStencil)
    {
        fn.glStencilFuncSeparate(GL_FRONT, t.Func(state->stencilFuncFront), reference, state->readMask);
        fn.glStencilOpSeparate(GL_FRONT, t.StencilOperation(state->stencilFailOpFront), t.StencilOperation(state->stencilZFailOpFront), t.StencilOperation(state->stencilPassOpFront));
        fn.glStencilFuncSeparate(GL_BACK, t.Func(state->stencilFuncBack), reference, state->readMask);
        fn.glStencilOpSeparate(GL_BACK, t.StencilOperation(state->stencilFailOpBack), t.StencilOperation(state->stencilZFailOpBack), t.StencilOperation(state->stencilPassOpBack));
    }
    else
    {
        // Without two-sided support the front settings apply to both faces and the back settings
        // are ignored.
        fn.glStencilFunc(t.Func(state->stencilFuncFront), reference, state->readMask);
        fn.glStencilOp(t.StencilOperation(state->stencilFailOpFront), t.StencilOperation(state->stencilZFailOpFront), t.StencilOperation(state->stencilPassOpFront));
    }
    fn.glStencilMask(state->writeMask);
}

void ApiGLES::SetCullMode(int mode)
{
    if (m_Caching && m_CullMode == mode)
        return;
    m_CullMode = mode;
    // Any mode other than back or front turns culling off and leaves the culled face as it was,
    // which is harmless because this branch sets it again before enabling.
    if (mode == kCullBack || mode == kCullFront)
    {
        fn.glCullFace(mode == kCullBack ? GL_BACK : GL_FRONT);
        Enable(gl::kCullFace);
    }
    else
        Disable(gl::kCullFace);
}

void ApiGLES::SetPolygonMode(bool wireframe)
{
    if (!CapsGLES().hasPolygonMode || fn.glPolygonMode == nullptr)
        return;
    if (m_Caching && m_Wireframe == wireframe)
        return;
    m_Wireframe = wireframe;
    // GL has separate depth offset switches for lines and filled polygons, so the line switch
    // follows the mode to keep depth offset working in wireframe.
    if (wireframe)
        Enable(gl::kPolygonOffsetLine);
    else
        Disable(gl::kPolygonOffsetLine);
    fn.glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
}

void ApiGLES::SetPatchVertices(int count)
{
    if (m_Caching && m_PatchVertices == count)
        return;
    m_PatchVertices = count;
    if (fn.glPatchParameteri != nullptr)
        fn.glPatchParameteri(GL_PATCH_VERTICES, count);
}

// hasDebugKHR decides between the two extensions, and DebugPopMarker makes the same choice, so a
// push is closed by the matching pop. Each push needs one pop.
void ApiGLES::DebugPushMarker(const char* name)
{
    const GraphicsCapsGLES& caps = CapsGLES();
    if (!caps.hasDebugMarker || name == nullptr)
        return;
    if (caps.hasDebugKHR)
    {
        // A length of -1 tells KHR_debug that the name is terminated by a zero byte; the marker
        // extension below uses 0 for the same purpose.
        if (fn.glPushDebugGroup != nullptr)
            fn.glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, name);
    }
    else if (fn.glPushGroupMarkerEXT != nullptr)
        fn.glPushGroupMarkerEXT(0, name);
}

void ApiGLES::DebugPopMarker()
{
    const GraphicsCapsGLES& caps = CapsGLES();
    if (!caps.hasDebugMarker)
        return;
    if (caps.hasDebugKHR)
    {
        if (fn.glPopDebugGroup != nullptr)
            fn.glPopDebugGroup();
    }
    else if (fn.glPopGroupMarkerEXT != nullptr)
        fn.glPopGroupMarkerEXT();
}

void ApiGLES::DebugLabel(gl::ObjectType type, uint32_t name, const char* label) { DebugLabel(type, name, 0, label); }

void ApiGLES::DebugLabel(gl::ObjectType type, uint32_t name, int length, const char* label)
{
    const GraphicsCapsGLES& caps = CapsGLES();
    if (!caps.hasDebugLabel || name == 0 || name == kGLInvalidName || label == nullptr)
        return;
    if (caps.hasDebugKHR)
    {
        // A length of 0 stands for a terminated string here. EXT_debug_label understands it that
        // way, but KHR_debug would take it as an empty label and wants a negative value, so 0
        // becomes -1; a length of 5 is passed unchanged to either.
        if (fn.glObjectLabel != nullptr)
            fn.glObjectLabel(translate->ObjectType(type), name, length > 0 ? length : -1, label);
    }
    else if (fn.glLabelObjectEXT != nullptr)
        fn.glLabelObjectEXT(translate->ObjectType(type), name, length, label);
}

// Without label support nothing is written to length or label, so callers should initialise both
// before the call.
void ApiGLES::GetDebugLabel(gl::ObjectType type, uint32_t name, int bufferSize, int* length, char* label)
{
    const GraphicsCapsGLES& caps = CapsGLES();
    if (!caps.hasDebugLabel)
        return;
    if (caps.hasDebugKHR)
    {
        if (fn.glGetObjectLabel != nullptr)
            fn.glGetObjectLabel(translate->ObjectType(type), name, bufferSize, length, label);
    }
    else if (fn.glGetObjectLabelEXT != nullptr)
        fn.glGetObjectLabelEXT(translate->ObjectType(type), name, bufferSize, length, label);
}
