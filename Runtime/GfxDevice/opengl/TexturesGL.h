#pragma once

// Textures on the legacy device: binding to units with the fixed-function target
// enables, sampler parameters, uploads with format conversion and software decoding
// of what desktop GL cannot sample, sparse textures, deletion and pixel readback.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct DeviceStateGL;
struct TextureUnitStateGL;
class ImageReference;

// The GL values of one texture format: internal format (linear and sRGB), pixel
// format and pixel type. Block formats have no pixel format and type (-1).
struct TextureFormatGL
{
    int linearInternal;
    int sRGBInternal;
    int format;
    int type;
};

enum { kTextureFormatTableCountGL = 22 };
extern const TextureFormatGL kTextureFormatTable[kTextureFormatTableCountGL];

// Upload flag: the level is specified anew instead of updated in place.
enum { kUploadTextureFullGL = 2 };

// The GL texture name of an engine texture; a missing one is made and remembered.
unsigned TextureIdMapGL_QueryOrCreate(TextureID texture);

// Dimension to GL target: 1 1D, 2 2D, 3 3D, 4 cube map; 0 for none.
const unsigned* GetGLTextureDimensionTable();
// The internal format, format and type of a row; false for formats without one.
bool GetUncompressedTextureFormatGL(TextureFormat format, bool sRGB, int& internalFormat, int& glFormat, int& glType);

void ActivateTextureUnitGL(DeviceStateGL& state, int unit);
void ClearTextureUnitGL(DeviceStateGL& state, int unit);
void InvalidateTextureUnitGL(TextureUnitStateGL& unit);

void UploadTexture2DGL(TextureID texture, TextureDimension dimension, const uint8_t* data, int width, int height, TextureFormat format,
                       int mipCount, unsigned uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace);
void UploadTextureSubData2DGL(TextureID texture, const uint8_t* data, int mipLevel, int x, int y, int width, int height,
                              TextureFormat format, TextureColorSpace colorSpace);
void UploadTextureCubeGL(TextureID texture, const uint8_t* data, int faceDataSize, int size, TextureFormat format, int mipCount,
                         unsigned uploadFlags, TextureColorSpace colorSpace);
void UploadTexture3DGL(TextureID texture, const uint8_t* data, int width, int height, int depth, TextureFormat format, int mipCount);

// Sparse textures: the tile size; 1 x 1 when the texture cannot be made.
void CreateSparseTextureGL(TextureID texture, int width, int height, TextureFormat format, int mipCount,
                           TextureColorSpace colorSpace, int& tileWidth, int& tileHeight);
void DeleteSparseTextureGL(TextureID texture);
void UploadSparseTextureTileGL(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data);
void InitializeSparseTexturesGL();
void DestroySparseTexturesGL();

// Reads a rectangle of the bound framebuffer; through a copy when the frame lives in
// the off-screen default framebuffer.
void GLReadPixelsWrapper(int x, int y, int width, int height, unsigned glFormat, unsigned glType, void* out);
bool ReadbackTextureGL(ImageReference& image, int x, int y, int width, int height, int destX, int destY);
// Reorders each 16-byte pixel from R, G, B, A to A, R, G, B.
void SwizzleRGBAToARGBFloat(void* data, int byteCount);
