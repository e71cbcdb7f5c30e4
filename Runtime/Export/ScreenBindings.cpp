// The screen calls; their declarations and table come from Screen.bindings.
#include "generated/common/modules/ScreenBindings.h"

#include <cstring>
#include <vector>
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    // The bits of the enabled orientations, in the order of the script properties.
    const int kPortraitBit = 1;
    // Each value is a single bit, so orientations combine: portrait and landscape left together
    // are 1 + 4 = 5.
    const int kPortraitUpsideDownBit = 2;
    const int kLandscapeLeftBit = 4;
    const int kLandscapeRightBit = 8;

    // Reduces the masked bit to 0 or 1: with 5 enabled, bit 4 gives 1 and bit 8 gives 0.
    ScriptingBool OrientationEnabled(int bit)
    {
        return (GetScreenManager().GetEnabledOrientations() & bit) != 0 ? 1 : 0;
    }
}

MonoArray* Screen_Get_Custom_PropResolutions()
{
    const std::vector<Resolution> resolutions = GetScreenManager().GetResolutions(0, false);
    // The elements are copied as raw memory, so the managed struct must have the same size and
    // field order as the native Resolution.
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().resolution, sizeof(Resolution), resolutions.size());
    // An empty array has no element 0 whose address could be taken, so the copy is skipped and the
    // script gets length 0.
    if (!resolutions.empty())
        memcpy(scripting_array_element_ptr(array, 0, sizeof(Resolution)), resolutions.data(), resolutions.size() * sizeof(Resolution));
    return array;
}

Resolution Screen_Get_Custom_PropCurrentResolution()
{
    return GetScreenManager().GetCurrentResolution();
}

void Screen_CUSTOM_SetResolution(int width, int height, ScriptingBool fullscreen, int preferredRefreshRate)
{
    GetScreenManager().RequestResolution(width, height, fullscreen != 0, preferredRefreshRate);
}

int Screen_Get_Custom_PropWidth()
{
    return GetScreenManager().GetWidth();
}

int Screen_Get_Custom_PropHeight()
{
    return GetScreenManager().GetHeight();
}

float Screen_Get_Custom_PropDpi()
{
    return GetScreenManager().GetDPI();
}

// Reports the state now in force and not a pending request, so it can differ from the value just
// set.
ScriptingBool Screen_Get_Custom_PropFullScreen()
{
    return GetScreenManager().IsFullScreen() ? 1 : 0;
}

void Screen_Set_Custom_PropFullScreen(ScriptingBool value)
{
    // A requested value of -1 means that nothing is pending. While windowed with a switch to full
    // screen pending, setting true does nothing, but setting false still makes a request, because
    // it is compared with the pending true.
    ScreenManager& screen = GetScreenManager();
    // A pending request counts as the current value, so a repeated set makes no second request.
    const bool current = screen.GetRequestedFullScreen() != -1 ? screen.HasFullscreenRequested() : screen.IsFullScreen();
    if (current != (value != 0))
        screen.RequestSetFullscreen(value != 0);
}

ScriptingBool Screen_Get_Custom_PropAutorotateToPortrait()
{
    return OrientationEnabled(kPortraitBit);
}

// Only this orientation's bit is handed over, together with its new state; the other three setters
// work the same way with their own bits.
void Screen_Set_Custom_PropAutorotateToPortrait(ScriptingBool value)
{
    GetScreenManager().SetIsOrientationEnabled(kPortraitBit, value != 0);
}

ScriptingBool Screen_Get_Custom_PropAutorotateToPortraitUpsideDown()
{
    return OrientationEnabled(kPortraitUpsideDownBit);
}

void Screen_Set_Custom_PropAutorotateToPortraitUpsideDown(ScriptingBool value)
{
    GetScreenManager().SetIsOrientationEnabled(kPortraitUpsideDownBit, value != 0);
}

ScriptingBool Screen_Get_Custom_PropAutorotateToLandscapeLeft()
{
    return OrientationEnabled(kLandscapeLeftBit);
}

void Screen_Set_Custom_PropAutorotateToLandscapeLeft(ScriptingBool value)
{
    GetScreenManager().SetIsOrientationEnabled(kLandscapeLeftBit, value != 0);
}

ScriptingBool Screen_Get_Custom_PropAutorotateToLandscapeRight()
{
    return OrientationEnabled(kLandscapeRightBit);
}

void Screen_Set_Custom_PropAutorotateToLandscapeRight(ScriptingBool value)
{
    GetScreenManager().SetIsOrientationEnabled(kLandscapeRightBit, value != 0);
}

int Screen_Get_Custom_PropOrientation()
{
    return GetScreenManager().GetScreenOrientation();
}

// The integer passes through unconverted, as it does in the getter, so script and screen manager
// must agree on the orientation numbers.
void Screen_Set_Custom_PropOrientation(int value)
{
    GetScreenManager().RequestOrientation(value);
}

int Screen_Get_Custom_PropSleepTimeout()
{
    return GetScreenManager().GetScreenTimeout();
}

void Screen_Set_Custom_PropSleepTimeout(int value)
{
    GetScreenManager().SetScreenTimeout(value);
}
