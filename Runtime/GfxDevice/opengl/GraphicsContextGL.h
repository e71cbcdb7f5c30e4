#pragma once

// The device side of the OpenGL contexts: the master context that owns every GL
// object and that all others share with, the main context the player renders into,
// activation with the device notifications a switch needs, presentation and
// destruction. The contexts themselves come from the shell (GLContextOSX.h).

#include <cstdint>
#include <set>

namespace platform { class GLNativeContext; }
class ChannelAssigns;
class GfxDevice;

// GL work of a thread that does not own the real device waits for the owner: the
// scope takes ownership for its lifetime when the calling thread lacks it.
class GfxDeviceOwnershipScope
{
public:
    GfxDeviceOwnershipScope();
    ~GfxDeviceOwnershipScope();
    GfxDeviceOwnershipScope(const GfxDeviceOwnershipScope&) = delete;
    GfxDeviceOwnershipScope& operator=(const GfxDeviceOwnershipScope&) = delete;

private:
    GfxDevice* m_Device;
};

// One per context.
struct GraphicsContextGL
{
    platform::GLNativeContext* context = nullptr;
    void* syncObject = nullptr;
    uint32_t appleFence = 0;
    bool fenceValid = false;
};

// What callers pass around: the record, or null.
typedef GraphicsContextGL* GraphicsContextHandle;

enum GfxDeviceLevelGL
{
    kGfxLevelNone = 0,
    kGfxLevelES2 = 1,
    kGfxLevelES3 = 2,
    kGfxLevelES31 = 3,
    kGfxLevelES31AEP = 4,
    kGfxLevelESLast = 5,
    kGfxLevelLegacyGL = 6,
    kGfxLevelCore32 = 7,
    kGfxLevelCoreLast = 15,
};

// Activation flags.
enum
{
    kGLContextSkipInvalidateState = 1,
    kGLContextSkipUnbindObjects = 2,
    kGLContextSkipFlush = 4,
};

struct GraphicsContextLess
{
    bool operator()(const GraphicsContextGL* a, const GraphicsContextGL* b) const { return a->context < b->context; }
};
typedef std::set<GraphicsContextGL*, GraphicsContextLess> GraphicsContextSet;

GfxDeviceLevelGL GetRequestedDeviceLevel();
// The level a device asks its contexts to be made for when none is forced (0: the legacy level).
void SetRequestedDeviceLevel(GfxDeviceLevelGL level);
void SetMasterContextLevel(GfxDeviceLevelGL level);
GfxDeviceLevelGL GetMasterContextLevel();

GraphicsContextHandle GetMasterGraphicsContext();
bool IsMasterGraphicsContextValid();
void AssignMasterGraphicsContextGL(GraphicsContextGL* context);
GraphicsContextHandle GetMainGraphicsContext();
void SetMainGraphicsContext(GraphicsContextHandle context);

namespace gl { platform::GLNativeContext* GetCurrentContext(); }
GraphicsContextGL GetCurrentGraphicsContext();

bool ActivateGraphicsContext(GraphicsContextHandle context, bool skipDeviceNotification, int flags);
bool ActivateGraphicsContextGL(GraphicsContextGL& context, int flags);
bool ActivateMasterContextGL();
bool ActivateMainContextGL();
void PresentContextGL(GraphicsContextHandle context, const ChannelAssigns* channels = nullptr);
void CleanupPresentSync(GraphicsContextGL& context);
// Adds a context made by the shell to the set (the set owns the record from then on).
void RegisterGraphicsContextGL(GraphicsContextGL* context);
void DestroyContextGL(GraphicsContextHandle& context);
GraphicsContextHandle DestroyMainContextGL();
void CleanupMasterContext();
GraphicsContextSet& GetGLContexts();

// The shell chooses the pixel format of the master context, makes it and destroys it;
// it registers how from a static constructor. Unset, there is no master context.
typedef void (*MakeMasterContextFunc)(GfxDeviceLevelGL level);
typedef void (*CleanupMasterContextFunc)(GraphicsContextGL& context);
void SetMasterContextFunctions(MakeMasterContextFunc make, CleanupMasterContextFunc cleanup);

// Run by the present step just before the drawable is flushed (the screen manager's
// blit of an off-screen frame), given the blit material's channels when the present
// set that material (else null); null for none.
typedef void (*PreBlitFunc)(const ChannelAssigns* channels);
void SetPresentPreBlit(PreBlitFunc preBlit);
// The registered pre-blit, for a present of another device (the GL core one has no blit material).
void RunPresentPreBlit(const ChannelAssigns* channels);
