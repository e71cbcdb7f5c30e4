#pragma once

// Texture data paths of the GL ES / GL core device: storage, whole and partial uploads
// with conversion or decoding where GL cannot take a format, all on the GL thread.

#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureFormat.h"

class ApiGLES;

namespace gles
{
// Allocates immutable storage for the bound texture where the driver has it; answers
// the number of levels to upload (levels below the format's smallest mip are left out).
int InitTextureStorage(ApiGLES& api, TextureDimension dim, uint32_t internalFormat, int width, int height, int depth, int mipCount);
// Uploads every face and level; answers the bytes consumed, summed over the faces.
size_t UploadTexture(ApiGLES& api, uint32_t name, TextureDimension dim, TextureFormat format, const uint8_t* data, size_t faceDataSize,
                     int width, int height, int depth, int mipCount, TextureColorSpace colorSpace);
void UploadTexture2DSubData(ApiGLES& api, uint32_t name, TextureFormat format, const uint8_t* data, int mipLevel, int x, int y,
                            int width, int height, TextureColorSpace colorSpace);
void UploadBytesToGLTexture(ApiGLES& api, TextureDimension dim, uint32_t target, TextureFormat format, bool sRGB, int level, int width,
                            int height, int depth, const void* data, bool immutable);
// Levels of a whole mip chain down to 1 x 1 x 1.
int FullMipCount(int width, int height, int depth);
// The bytes a whole level takes in a format: the image size times the depth.
size_t LevelSizeGLES(int width, int height, int depth, TextureFormat format);
}
