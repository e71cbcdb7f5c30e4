/*
 * Picks a sample count that fits the video memory, recognises array uniforms by size or name, and
 * opens a frame on demand for callers that may already be inside one.
 */
#include "Runtime/GfxDevice/GfxDeviceUtilities.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

int ChooseSuitableFSAALevel(int width, int height, int backbufferBPP, int frontbufferBPP, int depthBPP, int fsaa)
{
    if (!gGraphicsCaps.hasMultiSample)
        return 0;
    const int64_t videoKB = static_cast<int64_t>(gGraphicsCaps.videoMemoryMB * 1024.0f);
    // At most half the video memory, at most all of it less 16 MB, at most 256 MB.
    const int64_t budget = std::min(std::min<int64_t>(videoKB - 16384, 262144), videoKB / 2);
    int samples = fsaa;
    for (;;)
    {
        // 64-bit: a large screen with many samples would overflow 32 bits and look small.
        const int64_t perPixel = static_cast<int64_t>(std::max(samples, 1)) * (backbufferBPP + depthBPP) + frontbufferBPP;
        const int64_t needKB = static_cast<int64_t>(width) * height * perPixel / 1024;
        // With 256 MB the budget is 131072 KB. At 1920x1080 and 4 bytes per buffer, 8 samples need
        // 137700 KB and are halved; 4 samples need 72900 KB and are kept.
        if (needKB < budget)
            break;
        const int before = samples;
        samples /= 2;
        // Halving 3 or less leaves 1 or 0, which is accepted without another size test, so the
        // loop ends even when nothing fits.
        if (before <= 3)
            break;
    }
    return samples == 1 ? 0 : samples;
}

bool IsShaderParameterArray(const char* name, unsigned nameLength, int arraySize, bool* outIsArrayName)
{
    // Four characters at least: "[0]" alone has no name before it.
    const bool isArrayName = nameLength >= 4 && std::strncmp(name + nameLength - 3, "[0]", 3) == 0;
    if (outIsArrayName != nullptr)
        *outIsArrayName = isArrayName;
    return arraySize > 1 || isArrayName;
}

bool BeginFrameIfNoneIsOpen(GfxDevice& device, bool& begun)
{
    begun = false;
    if (device.IsInsideFrame())
        return true;
    device.BeginFrame();
    begun = true;
    if (device.IsValidState())
        return true;
    device.EndFrame();
    return false;
}
