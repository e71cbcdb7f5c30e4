#include "Runtime/GfxDevice/GfxDevice.h"

// No device is ever created in a player built without graphics.
bool IsGfxDevice()
{
    return false;
}
