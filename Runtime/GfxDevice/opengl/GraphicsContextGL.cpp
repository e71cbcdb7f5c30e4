/*
 * Keeps track of the GL contexts and makes them current, presents them and destroys them. Two
 * pointers single out the master and the main context, which may be the same record, and a shared
 * set holds the registered ones. The master is built on demand by a registered function, so
 * SetMasterContextFunctions must run before the first request unless AssignMasterGraphicsContextGL
 * has supplied a context. Activation flushes the old context, switches, then makes a legacy device
 * drop its cached state. Presenting and destroying hold ownership of the device thread throughout.
 */
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"

#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    GraphicsContextGL* gMasterGraphicsContext = nullptr;
    GraphicsContextGL* gMainGraphicsContext = nullptr;
    RuntimeStatic<GraphicsContextSet> gContexts(kMemGfxDevice, 16, "GfxDevice", "gContexts", kRuntimeStaticCreateOnFirstUse);
    GfxDeviceLevelGL s_MasterContextDeviceLevel = kGfxLevelNone;
    GfxDeviceLevelGL s_DeviceRequestedLevel = kGfxLevelNone;
    PreBlitFunc s_PreBlit = nullptr;
    MakeMasterContextFunc s_MakeMasterContext = nullptr;
    CleanupMasterContextFunc s_CleanupMasterContext = nullptr;

    // Being false without a real device, this also guards the GetRealGfxDevice calls in
    // ActivateGraphicsContextGL.
    bool IsLegacyRealDevice()
    {
        GfxDevice* real = GetUncheckedRealGfxDevice();
        return real != nullptr && real->GetRenderer() == kGfxRendererOpenGL;
    }

    // Also true for the desktop core renderer, so ActivateGraphicsContext notifies that device
    // too.
    bool IsGLESRenderer(GfxDeviceRenderer renderer)
    {
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    }

    // Clears the fields as well as deleting the objects, so a second call finds nothing to delete.
    // With fenceValid false, the next PresentContextGL generates a new fence instead of waiting on
    // a deleted one.
    void DeletePresentObjects(GraphicsContextGL& context)
    {
        if (context.syncObject != nullptr && g_GL->DeleteSync != nullptr)
            g_GL->DeleteSync(static_cast<GLsync>(context.syncObject));
        context.syncObject = nullptr;
        if (context.fenceValid && g_GL->DeleteFencesAPPLE != nullptr)
            g_GL->DeleteFencesAPPLE(1, &context.appleFence);
        context.appleFence = 0;
        context.fenceValid = false;
    }
}

namespace
{
    // Ownership is asked of the device the engine talks to: a threaded client hands the
    // real device over from its render thread, the real device alone cannot.
    GfxDevice* OwnershipDevice()
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        return device != nullptr ? device : GetUncheckedRealGfxDevice();
    }
}

// m_Device stays null when this thread already owns the device, and the destructor then releases
// nothing. A nested scope, such as DestroyContextGL called from DestroyMainContextGL, thus does
// not give up the ownership its caller still needs.
GfxDeviceOwnershipScope::GfxDeviceOwnershipScope() : m_Device(IsRealGfxDeviceThreadOwner() ? nullptr : OwnershipDevice())
{
    if (m_Device != nullptr)
        m_Device->AcquireThreadOwnership();
}

GfxDeviceOwnershipScope::~GfxDeviceOwnershipScope()
{
    if (m_Device != nullptr)
        m_Device->ReleaseThreadOwnership();
}

GfxDeviceLevelGL GetRequestedDeviceLevel()
{
    // A forced level takes priority unless it is none or legacy; those two fall through to the
    // requested level, and legacy is the answer when nothing was requested.
    if (g_ForcedGLLevel != kGfxLevelNone && g_ForcedGLLevel != kGfxLevelLegacyGL)
        return static_cast<GfxDeviceLevelGL>(g_ForcedGLLevel);
    return s_DeviceRequestedLevel != kGfxLevelNone ? s_DeviceRequestedLevel : kGfxLevelLegacyGL;
}

void SetRequestedDeviceLevel(GfxDeviceLevelGL level) { s_DeviceRequestedLevel = level; }

void SetMasterContextLevel(GfxDeviceLevelGL level) { s_MasterContextDeviceLevel = level; }
GfxDeviceLevelGL GetMasterContextLevel() { return s_MasterContextDeviceLevel; }

// The make function's result is not read here: it has to store the new context through
// AssignMasterGraphicsContextGL. The handle is still null if it did not, or if no function is
// registered, so callers must check.
GraphicsContextHandle GetMasterGraphicsContext()
{
    if (gMasterGraphicsContext == nullptr && s_MakeMasterContext != nullptr)
        s_MakeMasterContext(GetRequestedDeviceLevel());
    return gMasterGraphicsContext;
}

void SetMasterContextFunctions(MakeMasterContextFunc make, CleanupMasterContextFunc cleanup)
{
    s_MakeMasterContext = make;
    s_CleanupMasterContext = cleanup;
}

// Unlike GetMasterGraphicsContext, this does not create a master as a side effect.
bool IsMasterGraphicsContextValid() { return gMasterGraphicsContext != nullptr; }

void AssignMasterGraphicsContextGL(GraphicsContextGL* context)
{
    gMasterGraphicsContext = context;
    if (context != nullptr)
        gContexts->insert(context);
    // The first master also serves as the main context until SetMainGraphicsContext names another.
    // An existing main context is left alone.
    if (gMainGraphicsContext == nullptr)
        gMainGraphicsContext = context;
}

GraphicsContextHandle GetMainGraphicsContext() { return gMainGraphicsContext; }
void SetMainGraphicsContext(GraphicsContextHandle context) { gMainGraphicsContext = context; }

platform::GLNativeContext* gl::GetCurrentContext() { return platform::GetCurrentGLContext(); }

GraphicsContextGL GetCurrentGraphicsContext()
{
    GraphicsContextGL current;
    current.context = gl::GetCurrentContext();
    return current;
}

void RegisterGraphicsContextGL(GraphicsContextGL* context)
{
    if (context != nullptr)
        gContexts->insert(context);
}

bool ActivateGraphicsContextGL(GraphicsContextGL& context, int flags)
{
    // Commands still queued in the outgoing context are sent off before the switch. With no
    // current context there is nothing to flush, and a GL call would be undefined.
    if ((flags & kGLContextSkipFlush) == 0 && gl::GetCurrentContext() != nullptr)
        g_GL->Flush();
    std::string error;
    if (!platform::MakeGLContextCurrent(context.context, error))
        printf_console("GLContext: CGLSetCurrentContext() failed: %s\n", error.c_str());
    // Another context may have changed any GL state: the device forgets what it knew.
    if ((flags & kGLContextSkipInvalidateState) == 0 && IsLegacyRealDevice())
        GetRealGfxDevice().InvalidateState();
    if ((flags & kGLContextSkipUnbindObjects) == 0 && IsLegacyRealDevice())
        GetRealGfxDevice().UnbindObjects();
    return true;
}

bool ActivateGraphicsContext(GraphicsContextHandle context, bool skipDeviceNotification, int flags)
{
    // A null handle is swapped for a default record, so both cases follow the same path without
    // dereferencing null.
    GraphicsContextGL none;
    GraphicsContextGL& record = context != nullptr ? *context : none;
    const bool mainThread = Thread::CurrentThreadIsMainThread();
    // Only the main thread takes ownership around the switch; other threads switch directly.
    if (mainThread && IsGfxDevice())
    {
        GfxDevice& device = *OwnershipDevice();
        device.AcquireThreadOwnership();
        ActivateGraphicsContextGL(record, flags);
        device.ReleaseThreadOwnership();
    }
    else
        ActivateGraphicsContextGL(record, flags);

    // The device is told after ownership has been released, and receives the caller's handle,
    // which may be null.
    if (!skipDeviceNotification && mainThread && IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        if (device.GetRenderer() == kGfxRendererOpenGL || IsGLESRenderer(GetRealGfxDevice().GetRenderer()))
            device.SetActiveContext(context);
    }
    return true;
}

bool ActivateMasterContextGL()
{
    // This may create the master, so null here means that none could be made.
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (master == nullptr)
    {
        ErrorString("!ctx.IsValid()");
        return true;
    }
    ActivateGraphicsContext(master, false, 0);
    return true;
}

bool ActivateMainContextGL()
{
    if (gMainGraphicsContext == nullptr)
        return false;
    ActivateGraphicsContext(gMainGraphicsContext, false, 0);
    return true;
}

void PresentContextGL(GraphicsContextHandle context, const ChannelAssigns* channels)
{
    GfxDeviceOwnershipScope ownership;
    if (context == nullptr)
        return;
    // Never more than one presented frame ahead of the GPU.
    if (gGraphicsCaps.gl.hasAppleFence)
    {
        // The first present only creates the fence. Each later one waits for the fence set by the
        // present before it, then sets it again: the third present waits for the second's.
        if (context->fenceValid)
            g_GL->FinishFenceAPPLE(context->appleFence);
        else
        {
            g_GL->GenFencesAPPLE(1, &context->appleFence);
            context->fenceValid = true;
        }
        g_GL->SetFenceAPPLE(context->appleFence);
    }
    // The binding is saved before the pre-blit, which may bind another framebuffer, and restored
    // after the flush so the caller's target survives.
    GLint framebuffer = 0;
    g_GL->GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    RunPresentPreBlit(channels);
    platform::FlushGLContextDrawable(context->context);
    if (g_GL->BindFramebufferEXT != nullptr)
        g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(framebuffer));
}

void CleanupPresentSync(GraphicsContextGL& context)
{
    DeletePresentObjects(context);
}

void DestroyContextGL(GraphicsContextHandle& context)
{
    GfxDeviceOwnershipScope ownership;
    // Called for its side effect: the master is created now if possible, so the comparison below
    // and the fallback for the main context see it.
    GetMasterGraphicsContext();
    if (context != nullptr && context == gMasterGraphicsContext)
    {
        // The master owns every GL object: only CleanupMasterContext may release it.
        ErrorString("GetMasterGraphicsContext () == contextHandle");
        return;
    }
    if (context == nullptr)
        return;
    // The main pointer moves to the master before the record is deleted, so it is not left
    // dangling.
    if (context == gMainGraphicsContext)
        gMainGraphicsContext = GetMasterGraphicsContext();
    gContexts->erase(context);
    DeletePresentObjects(*context);
    platform::DestroyGLContext(context->context);
    ORLIM_DELETE(context, kMemGfxDevice);
}

GraphicsContextHandle DestroyMainContextGL()
{
    GfxDeviceOwnershipScope ownership;
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (gMainGraphicsContext != master)
    {
        if (gMainGraphicsContext != nullptr)
        {
            // The local copy is essential. DestroyContextGL takes its handle by reference and
            // reassigns gMainGraphicsContext; passing that global itself would turn the handle
            // into the master halfway through and destroy the wrong context.
            GraphicsContextHandle old = gMainGraphicsContext;
            // Waits until the GPU has finished the current context's work before switching away
            // and destroying the old one.
            g_GL->Finish();
            if (master != nullptr)
                ActivateGraphicsContext(master, false, kGLContextSkipUnbindObjects);
            DestroyContextGL(old);
        }
        gMainGraphicsContext = master;
    }
    return master;
}

void CleanupMasterContext()
{
    GfxDeviceOwnershipScope ownership;
    // Tests the pointer directly, because GetMasterGraphicsContext could create a master just to
    // destroy it.
    if (gMasterGraphicsContext == nullptr)
        return;
    gContexts->erase(gMasterGraphicsContext);
    // The callback receives the record while it is still alive, so it must run before the delete.
    if (s_CleanupMasterContext != nullptr)
        s_CleanupMasterContext(*gMasterGraphicsContext);
    if (gMainGraphicsContext == gMasterGraphicsContext)
        gMainGraphicsContext = nullptr;
    ORLIM_DELETE(gMasterGraphicsContext, kMemGfxDevice);
}

GraphicsContextSet& GetGLContexts() { return *gContexts; }

void SetPresentPreBlit(PreBlitFunc preBlit) { s_PreBlit = preBlit; }

void RunPresentPreBlit(const ChannelAssigns* channels)
{
    // Without a registered function the channels are ignored and presenting goes straight to the
    // flush.
    if (s_PreBlit != nullptr)
        s_PreBlit(channels);
}
