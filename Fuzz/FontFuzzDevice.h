#pragma once

// The null device the font fuzz targets rasterise against, with a font texture kept as an
// image and a 1024-texel limit so that atlases stay small; the previous device and caps
// come back when it goes.

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

class FontFuzzDevice
{
public:
    FontFuzzDevice() : m_Device(GetUncheckedGfxDevice()), m_RealDevice(GetUncheckedRealGfxDevice()), m_Caps(gGraphicsCaps)
    {
        static GfxDeviceNull* s_Device = new GfxDeviceNull();
        SetGfxDevice(s_Device);
        SetRealGfxDevice(s_Device);
        gGraphicsCaps.maxTextureSize = 1024;
        gGraphicsCaps.useImageForFontTexture = true;
    }
    ~FontFuzzDevice()
    {
        gGraphicsCaps = m_Caps;
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_RealDevice);
    }
    FontFuzzDevice(const FontFuzzDevice&) = delete;
    FontFuzzDevice& operator=(const FontFuzzDevice&) = delete;

private:
    GfxDevice* m_Device;
    GfxDevice* m_RealDevice;
    GraphicsCaps m_Caps;
};
