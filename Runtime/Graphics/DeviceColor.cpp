/*
 * Converts the colour to the active colour space while it is still float, then rounds to bytes, so
 * no precision is lost before the conversion.
 */
#include "Runtime/Graphics/DeviceColor.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
    uint8_t ToByte(float x)
    {
        // Written as a negation so that NaN also ends up as 0.
        if (!(x > 0.0f))
            return 0;
        if (x > 1.0f)
            return 255;
        // Adding one half rounds to nearest: 0.5 gives 128.
        return static_cast<uint8_t>(255.0f * x + 0.5f);
    }
}

ColorRGBA32 GetDeviceColor(const ColorRGBAf& color, GfxDevice&)
{
    const ColorRGBAf c = GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearSpace(color) : color;
    if (gGraphicsCaps.needsToSwizzleVertexColors)
        return ColorRGBA32(ToByte(c.b), ToByte(c.g), ToByte(c.r), ToByte(c.a));
    return ColorRGBA32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
}
