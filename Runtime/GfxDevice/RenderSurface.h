#pragma once

// What every device knows of a render surface, and the set of surfaces that a draw
// renders into. Devices extend the surface record with their own storage.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum { kMaxSupportedRenderTargets = 8 };

// Surface creation flags the render texture passes.
enum
{
    kSurfaceCreateMipmap = 2,
    kSurfaceCreateSRGB = 4,
    kSurfaceCreateShadowmap = 8,
    kSurfaceCreateNeverUsed = 64,
    kSurfaceCreateAutoGenMips = 128,
    kSurfaceCreateVR = 1024,
};

class RenderSurfaceBase
{
public:
    TextureID textureID;
    int width = 0;
    int height = 0;
    int depth = 0;
    int samples = 1;
    uint32_t flags = 0;
    // Pending actions, handed to the next binding and then reset; load action 2: the
    // previous contents are not needed.
    int loadAction = 0;
    int storeAction = 0;
    bool shouldDiscard = false;
    bool colorSurface = false;
    bool backBuffer = false;
};

struct GfxRenderTargetSetup
{
    int colorCount = 0;
    RenderSurfaceHandle color[kMaxSupportedRenderTargets];
    RenderSurfaceHandle depth;
    int mipLevel = 0;
    int cubemapFace = -1;
    uint32_t flags = 0;
    uint8_t colorLoadAction[kMaxSupportedRenderTargets] = {};
    uint8_t colorStoreAction[kMaxSupportedRenderTargets] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
};
