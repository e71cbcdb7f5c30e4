/*
 * Opens, draws to and closes a borderless window with its own GL context for each activated
 * secondary display. InstallSecondaryDisplays hands the device a table of these functions;
 * Activate fills the slot of a display index, Setup makes that slot's context current for drawing,
 * Present flushes the open slots and Exit empties them. A slot without a window counts as closed.
 * Activate and Present end by making the main context current, while Setup leaves the secondary
 * one current until the main display is set up again or Present runs.
 */
#include "PlatformDependent/OSX/GfxDisplayGLOSX.h"

#include <vector>
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/DisplayManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GfxDisplayGL.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/Math/Rect.h"

// The fixed underlying type lets the enum be used in a cast without its enumerators being declared
// here.
enum DepthBufferFormat : int;

namespace
{
    struct GfxDisplayGL
    {
        int index = 0;
        int width = 0;
        int height = 0;
        platform::PlatformWindow* window = nullptr;
        unsigned displayID = 0;
        GraphicsContextGL* context = nullptr;
    };

    // Sized once to the maximum count, so a display's index is its slot.
    std::vector<GfxDisplayGL> s_Displays(kMaxDisplayCount);

    const GfxDisplayFunctionsGL kDisplayFunctions = { &GfxDisplayGL_Activate, &GfxDisplayGL_Setup, &GfxDisplayGL_Present, &GfxDisplayGL_Exit };
}

bool GfxDisplayGL_Activate(int index)
{
    const DisplayDevice* record = OrlimDisplayManager_GetDisplayDeviceAt(index);
    // Refused before anything is changed: an unknown display, the main one, one that is not
    // available, and one whose window is already open.
    if (record == nullptr || record->main || !record->available || s_Displays[index].window != nullptr)
        return false;
    // The new context shares the main one's objects: the main thread holds the device
    // (and its context) while it makes it, also when a render thread drives the device.
    GfxDeviceOwnershipScope ownership;
    GfxDisplayGL& entry = s_Displays[index];
    const unsigned selected = GetSelectedDisplayID();
    entry.index = index;
    entry.width = record->renderingWidth;
    entry.height = record->renderingHeight;
    entry.displayID = record->displayID;
    // The context is made with the target display selected; the earlier selection is put back
    // below, whether or not opening succeeds.
    SetDisplayID(record->displayID);

    int antiAliasing = 0;
    entry.context = MakeNewContext(GetRequestedDeviceLevel(), entry.width, entry.height, 0, true, false, static_cast<DepthBufferFormat>(2),
                                   antiAliasing, false);
    platform::WindowStyle style;
    style.titled = false;
    style.borderless = true;
    entry.window = entry.context != nullptr ? platform::CreatePlatformWindow("Orlim Secondary Display", record->originX, record->originY,
                                                                              entry.width, entry.height, style, false)
                                            : nullptr;
    bool opened = entry.window != nullptr;
    if (opened)
    {
        // Placed again once it exists: a window made outside the displays the window system
        // knows of is moved onto one of them.
        platform::SetWindowPosition(entry.window, record->originX, record->originY);
        platform::RaiseWindow(entry.window);
        platform::SetGLContextWindow(entry.context->context, entry.window);
        opened = ActivateGraphicsContextGL(*entry.context, 0);
    }
    else if (entry.context != nullptr)
    {
        // A context without a window is of no use, so it goes at once and the slot stays closed
        // for a later attempt.
        DestroyContextGL(entry.context);
        entry.context = nullptr;
    }
    SetDisplayID(selected);
    ActivateMainContextGL();
    return opened;
}

bool GfxDisplayGL_Setup(GfxDevice& device, int index)
{
    // The main display is the player window's: its context again once another display drew.
    if (index == 0)
    {
        GraphicsContextHandle main = GetMainGraphicsContext();
        // Skips the context switch when the main context is already current.
        if (main != nullptr && GetCurrentGraphicsContext().context == main->context)
            return true;
        return ActivateMainContextGL();
    }
    if (index < 0 || index >= static_cast<int>(s_Displays.size()) || s_Displays[index].window == nullptr)
        return false;
    GfxDisplayGL& entry = s_Displays[index];
    const bool activated = ActivateGraphicsContextGL(*entry.context, 0);
    // Viewport state belongs to the context just made current, so it is set after the switch, to
    // the size stored at activation.
    device.SetViewport(RectT<int>(0, 0, entry.width, entry.height));
    return activated;
}

void GfxDisplayGL_Present()
{
    for (GfxDisplayGL& entry : s_Displays)
    {
        if (entry.window == nullptr)
            continue;
        // The main context is restored after each flush, so the loop ends with it current however
        // many displays are open.
        ActivateGraphicsContextGL(*entry.context, 0);
        platform::FlushGLContextDrawable(entry.context->context);
        ActivateMainContextGL();
    }
}

void GfxDisplayGL_Exit()
{
    for (GfxDisplayGL& entry : s_Displays)
    {
        if (entry.context != nullptr)
        {
            // The context is detached from its window before either is destroyed, so neither
            // refers to a destroyed partner.
            platform::SetGLContextWindow(entry.context->context, nullptr);
            DestroyContextGL(entry.context);
            entry.context = nullptr;
        }
        if (entry.window != nullptr)
            platform::DestroyPlatformWindow(entry.window);
        entry.window = nullptr;
    }
}

bool GfxDisplayGL_Capture() { return false; }

void InstallSecondaryDisplays()
{
    SetGfxDisplayFunctionsGL(&kDisplayFunctions);
}
