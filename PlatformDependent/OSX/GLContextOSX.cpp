/*
 * Creates OpenGL contexts in two steps: the wishes are written as a zero-terminated attribute
 * list, which is then parsed into a pixel format from which the context is made. The master should
 * exist first, because later contexts share with whatever master they find and are unshared if
 * there is none. Window contexts fall back to fewer samples and less colour when refused. The
 * selected display is file-wide state read while a full-screen list is built, so SetDisplayID must
 * come before the context is made. A static object registers the master's create and cleanup
 * functions at load.
 */
#include "PlatformDependent/OSX/GLContextOSX.h"

#include <cstring>
#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceUtilities.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/LogAssert.h"

extern bool g_ForceGLRefDevice;

namespace
{
    unsigned gSelectedDisplay = 0;
    int s_LastAttributes[kMaxPixelAttributes];

    // The ES range is tested first, then the one legacy level; whatever is left gets the 3.2 core
    // profile.
    int ProfileForLevel(GfxDeviceLevelGL level)
    {
        if (level >= kGfxLevelES2 && level <= kGfxLevelESLast)
            return platform::kGLProfileNone;
        if (level == kGfxLevelLegacyGL)
            return platform::kGLProfileLegacy;
        return platform::kGLProfile3_2Core;
    }

    unsigned DisplayMask(unsigned display)
    {
        // Displays count from 1 and 0 stands for the first, so 0 and 1 both give mask 1, while 3
        // gives 1 << 2 = 4. The index must stay below 32 for the shift to be defined.
        const unsigned index = display == 0 ? 0 : display - 1;
        return 1u << index;
    }

    // A quiet attempt leaves the failure to the caller, who may still try a lesser format.
    platform::GLNativeContext* ChooseAndCreate(const int* attributes, platform::GLNativeContext* share, bool quiet = false)
    {
        // Copies all kMaxPixelAttributes entries and not just those up to the terminator, so the
        // caller's array must be that long. The list is recorded even if the attempt then fails.
        std::memcpy(s_LastAttributes, attributes, sizeof(s_LastAttributes));
        platform::GLPixelFormat format;
        std::string error;
        // A list that does not parse is reported even on a quiet attempt, since quiet covers only
        // a refused context.
        if (!platform::ParseGLPixelFormat(attributes, format, error))
        {
            ErrorString("Unable to create OpenGL context format.");
            printf_console("%s\n", error.c_str());
            return nullptr;
        }
        platform::GLNativeContext* context = platform::CreateGLContext(format, share, error);
        if (context == nullptr && !quiet)
        {
            ErrorString("Unable to create OpenGL context.");
            printf_console("%s\n", error.c_str());
        }
        return context;
    }

    // The next count to ask for once a driver refused this one: half, down to none.
    int FewerSamples(int samples) { return samples > 2 ? samples / 2 : 0; }

    int QualityAntiAliasing()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
    }
}

void GeneratePixelAttributes(int colorBits, int depthBits, int stencilBits, int* attributes, GfxDeviceLevelGL level,
                             bool doubleBuffer, bool fullScreen, int samples, bool pixelBuffer)
{
    // Some attributes are a key followed by its value, others a lone flag, and a 0 ends the list.
    // With every option on, the list takes 20 entries including the terminator; new attributes
    // must keep it within kMaxPixelAttributes.
    int n = 0;
    attributes[n++] = platform::kGLPFAOpenGLProfile;
    attributes[n++] = ProfileForLevel(level);
    if (fullScreen)
    {
        attributes[n++] = platform::kGLPFADisplayMask;
        attributes[n++] = static_cast<int>(DisplayMask(gSelectedDisplay));
        attributes[n++] = platform::kGLPFAFullScreen;
    }
    attributes[n++] = platform::kGLPFAColorSize;
    attributes[n++] = colorBits;
    // Zero depth or stencil bits leave the key out altogether, so no request is made for them.
    if (depthBits != 0)
    {
        attributes[n++] = platform::kGLPFADepthSize;
        attributes[n++] = depthBits;
    }
    if (stencilBits != 0)
    {
        attributes[n++] = platform::kGLPFAStencilSize;
        attributes[n++] = stencilBits;
    }
    if (doubleBuffer)
        attributes[n++] = platform::kGLPFADoubleBuffer;
    // Either the software renderer is named or recovery is ruled out, never both.
    if (g_ForceGLRefDevice)
    {
        attributes[n++] = platform::kGLPFARendererID;
        attributes[n++] = platform::kGLGenericSoftwareRendererID;
    }
    else
        attributes[n++] = platform::kGLPFANoRecovery;
    if (pixelBuffer)
        attributes[n++] = platform::kGLPFAPBuffer;
    if (samples > 0)
    {
        attributes[n++] = platform::kGLPFASampleBuffers;
        attributes[n++] = 1;
        attributes[n++] = platform::kGLPFASamples;
        attributes[n++] = samples;
    }
    attributes[n] = 0;
}

void MakeMasterGLContext(GfxDeviceLevelGL level)
{
    GfxDeviceOwnershipScope ownership;
    int attributes[kMaxPixelAttributes];
    GeneratePixelAttributes(8, 24, 0, attributes, level, true, false, 0, false);
    // A single attempt that reports its own failure: the master asks for no samples, so there is
    // nothing to reduce. On failure no master is assigned and the level stays as it was.
    platform::GLNativeContext* context = ChooseAndCreate(attributes, nullptr);
    if (context == nullptr)
        return;
    if (platform::IsHeadlessGLContext())
        printf_console("GL: no display found: rendering off screen to a headless OpenGL context (%s)\n", platform::GetGLContextBackendName());
    SetMasterContextLevel(level);
    GraphicsContextGL* record = ORLIM_NEW(GraphicsContextGL, kMemGfxDevice)();
    record->context = context;
    AssignMasterGraphicsContextGL(record);
}

GraphicsContextGL MakeNewContextGL(GfxDeviceLevelGL level, int width, int height, int fullScreen, bool doubleBuffer,
                                   bool pixelBuffer, bool colorBits16, DepthBufferFormat depth, int& antiAliasing, bool)
{
    GfxDeviceOwnershipScope ownership;
    int colorBits, depthBits, stencilBits, depthBytes;
    if (colorBits16)
    {
        colorBits = 16;
        depthBits = 16;
        stencilBits = 0;
        depthBytes = 2;
    }
    else
    {
        colorBits = 32;
        const int format = static_cast<int>(depth);
        // Format 0 has no depth, 1 has 16 bits in 2 bytes, 2 has 24 bits plus 8 of stencil in 4
        // bytes, and other values have 24 bits without stencil, also counted as 4 bytes. With
        // 16-bit colour the format is ignored.
        depthBits = format == 0 ? 0 : (format == 1 ? 16 : 24);
        stencilBits = format == 2 ? 8 : 0;
        depthBytes = format == 0 ? 0 : (format == 1 ? 2 : 4);
    }
    if (antiAliasing < 0)
        antiAliasing = QualityAntiAliasing();
    // Lowers the wish to what suits this size and these bytes per pixel before any driver is
    // asked; 32-bit colour counts as 32 / 8 = 4 bytes.
    antiAliasing = ChooseSuitableFSAALevel(width, height, colorBits / 8, 4, depthBytes, antiAliasing);

    GraphicsContextGL result;
    GraphicsContextHandle master = GetMasterGraphicsContext();
    platform::GLNativeContext* share = master != nullptr ? master->context : nullptr;
    // Drivers offer fewer samples than a quality level may ask for, and a high-colour display
    // may have no visual of full colour at all: the level's samples first, then fewer, then
    // none; then the same in 16-bit colour. Only the last attempt reports its failure.
    const int askedSamples = antiAliasing, askedColorBits = colorBits;
    int attributes[kMaxPixelAttributes];
    platform::GLNativeContext* context = nullptr;
    // For 4 samples at 32 bits the attempts run 32/4, 32/2, 32/0, 16/4, 16/2, 16/0. A request that
    // starts at 16 bits makes one pass, because the step after 16 is 0 and ends the loop.
    for (int bits = colorBits; context == nullptr && bits >= 16; bits = bits > 16 ? 16 : 0)
        for (int samples = askedSamples; context == nullptr; samples = FewerSamples(samples))
        {
            GeneratePixelAttributes(bits, depthBits, stencilBits, attributes, level, doubleBuffer, fullScreen != 0, samples, pixelBuffer);
            const bool last = samples == 0 && bits == 16;
            context = ChooseAndCreate(attributes, share, !last);
            // Written on every attempt, so after a success both hold what was granted. After total
            // failure they hold 16 and 0, and the caller's antiAliasing is 0.
            colorBits = bits;
            antiAliasing = samples;
            if (samples == 0)
                break;
        }
    if (context == nullptr)
        return result;
    if (antiAliasing != askedSamples || colorBits != askedColorBits)
        printf_console("OpenGL context: %d anti-aliasing samples and %d-bit colour granted (%d samples and %d-bit colour asked for)\n",
                       antiAliasing, colorBits, askedSamples, askedColorBits);
    result.context = context;

    // A new context starts without waiting for vertical blank.
    GraphicsContextGL previous = GetCurrentGraphicsContext();
    // The swap interval is set with the new context current. The context that was current before
    // is then restored, so making a window does not change where the caller draws.
    ActivateGraphicsContextGL(result, kGLContextSkipInvalidateState | kGLContextSkipUnbindObjects);
    platform::SetGLContextSwapInterval(context, 0);
    std::string error;
    platform::MakeGLContextCurrent(previous.context, error);
    return result;
}

GraphicsContextGL* MakeNewContext(GfxDeviceLevelGL level, int width, int height, int fullScreen, bool doubleBuffer,
                                  bool pixelBuffer, DepthBufferFormat depth, int& antiAliasing, bool unused)
{
    GraphicsContextGL context = MakeNewContextGL(level, width, height, fullScreen, doubleBuffer, pixelBuffer, false, depth, antiAliasing, unused);
    if (context.context == nullptr)
        return nullptr;
    // The heap record is made only after the context exists, so the failure path above has nothing
    // to free.
    GraphicsContextGL* record = ORLIM_NEW(GraphicsContextGL, kMemGfxDevice)(context);
    RegisterGraphicsContextGL(record);
    return record;
}

void SetSyncToVBL(GraphicsContextHandle context, int syncCount)
{
    if (context == nullptr)
        return;
    GfxDeviceOwnershipScope ownership;
    const int maximum = GetMaxSupportedVSyncCount();
    // Capped at the supported maximum: a count of 4 where 2 is the limit sets 2.
    platform::SetGLContextSwapInterval(context->context, syncCount < maximum ? syncCount : maximum);
}

void SetDisplayID(unsigned display) { gSelectedDisplay = display; }
unsigned GetSelectedDisplayID() { return gSelectedDisplay; }

void CleanupMasterContextOSX(GraphicsContextGL& context)
{
    GfxDeviceOwnershipScope ownership;
    // Flushing needs a current context, so it is skipped when there is none. The context is then
    // made not current before it is destroyed, and the pointer is cleared so that the record does
    // not keep a dead context.
    if (platform::GetCurrentGLContext() != nullptr)
        g_GL->Flush();
    std::string error;
    platform::MakeGLContextCurrent(nullptr, error);
    platform::DestroyGLContext(context.context);
    context.context = nullptr;
}

void SetGraphicsBatchMode(bool) {}

namespace
{
    // Exists for its constructor, which runs at load and registers both functions before the
    // engine asks for a master context.
    struct MasterContextRegistration
    {
        MasterContextRegistration() { SetMasterContextFunctions(&MakeMasterGLContext, &CleanupMasterContextOSX); }
    } s_MasterContextRegistration;
}

// Points to the live array, whose contents change with the next context attempt.
const int* GetLastPixelAttributes() { return s_LastAttributes; }
