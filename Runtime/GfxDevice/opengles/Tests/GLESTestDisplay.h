#pragma once

// The device tests render on the headless context, the path CI takes, unless the
// program was started again by its own window-system test with the display to use.
// Every file of the program makes the same choice at static initialisation.

#include <cstdlib>
#include "Runtime/Testing/HeadlessDisplay.h"

inline const char* const kGLESTestDisplayVariable = "ORLIM_GLES_TEST_DISPLAY";

inline bool ChooseGLESTestDisplay()
{
    if (const char* display = getenv(kGLESTestDisplayVariable))
        return setenv("DISPLAY", display, 1) == 0;
    return ForgetWindowSystemForTests();
}
