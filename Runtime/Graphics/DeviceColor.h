#pragma once

// A colour as the device takes it on vertices: converted to linear when the project
// renders in linear space, as bytes in the order the device reads.

#include "Runtime/Math/Color.h"

class GfxDevice;

ColorRGBA32 GetDeviceColor(const ColorRGBAf& color, GfxDevice& device);
