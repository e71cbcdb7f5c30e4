#pragma once

// Engine texture, render-texture and depth formats as GL internal formats, and what
// follows from them: data type, pixel format, allocation format, block classes, and
// which formats the device can sample and render.

#include <cstdint>

class ApiGLES;
struct GraphicsCaps;
#include "Runtime/Graphics/TextureFormat.h"
enum RenderTextureFormat : int;
enum DepthBufferFormat : int;
enum TextureDimension : int;

namespace gles
{
uint32_t FullInternalFormat(TextureFormat format, bool sRGB);
// True when the format is stored in the red channel and its textures swizzle red into alpha.
bool IsAlphaInRedChannel(TextureFormat format);
uint32_t FullInternalFormat(RenderTextureFormat format);
uint32_t FullInternalFormat(DepthBufferFormat format);
uint32_t DataTypeFromFullInternal(uint32_t internal);
uint32_t TextureFormatFromFullInternal(uint32_t internal);
uint32_t BaseInternalFormatForTexImage(uint32_t internal);
bool IsCompressedFormat(uint32_t internal);
bool IsCompressedEngineFormat(TextureFormat format);
int MinTextureMipSize(TextureDimension dim, uint32_t internal);
bool IsTextureStorageSupported(uint32_t internal);
RenderTextureFormat OrlimRTFormatFromInternal(uint32_t internal);
TextureFormat OrlimTextureFormatFromInternal(uint32_t internal);

void InitTextureFormatSupport(ApiGLES* api, GraphicsCaps* caps);
bool CheckRTFormatRenderable(ApiGLES* api, GraphicsCaps* caps, RenderTextureFormat format);
bool ShouldDecompressOnUpload(TextureFormat format);
TextureFormat UploadFormat(TextureFormat format);
}
