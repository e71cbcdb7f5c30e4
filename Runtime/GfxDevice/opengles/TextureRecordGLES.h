#pragma once

// The device's record of an engine texture, found through the process-wide texture map.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderSurface.h"

struct TextureRecordGLES
{
    uint32_t name;
    // The render-texture format of a render texture's colour surface plus one; 0 for others.
    uint32_t renderTextureFormat;
    // Stamp of the last shader write (0: never written).
    uint64_t lastShaderWrite;
};

// The surface record of this device: the base plus the GL storage behind it.
class RenderSurfaceGLES : public RenderSurfaceBase
{
public:
    uint32_t renderbuffer = 0;
    uint32_t internalFormat = 0;
    int dimension = 2;
    bool dummy = false;
};

namespace gles
{
TextureRecordGLES* FindTextureRecord(TextureID texture);
TextureRecordGLES* GetOrCreateTextureRecord(TextureID texture);
void FreeTextureRecord(TextureID texture);
// Frees every record still held; the device calls it as it goes.
void FreeAllTextureRecords();
}
