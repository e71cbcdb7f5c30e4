#pragma once

// The texture enumerations the device only passes on (it declares them opaquely):
// what a texture binding samples, and how a sampler filters and wraps.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum TextureDimension : int
{
    kTexDimNone = 0,
    kTexDim1D = 1,      // no longer made: a stored 1 is taken as 2D at the next upload
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDimAny = 5,
    kTexDimCount = 6,
};

enum TextureFilterMode : int
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode : int
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
};

// "NONE", "1D", "2D", "3D", "cubemap", "any"; null past the table.
const char* GetTextureDimensionName(int dimension);
