#pragma once

// Whole-image operations over the image library: mip chains, border padding, block
// copies, premultiplied alpha, RGBM and double-LDR encodings, alpha rewrites and the
// sRGB conversions of float images, which run as row jobs.

#include <cstdint>
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"

class ImageReference;

enum RGBMRanges { kRGBMRange = 5 };

// One job's share of an image: rows [startY, endY).
struct ImageSliceJobData
{
    ImageReference* image;
    int startY;
    int endY;
};
enum { kMaxImageSliceJobs = 64 };

void CreateMipMap(uint8_t* pixels, int width, int height, int depth, TextureFormat format);
void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight);
void BlitCopyCompressedImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                             uint8_t* dest, int destWidth, int destHeight, bool zeroPadding);
void BlitCopyCompressedDXT1ToDXT5(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* dest, int destWidth, int destHeight);

void Premultiply(ImageReference& image);
void Premultiply(uint8_t* pixels, TextureFormat format, int count);

ColorRGBAf EncodeRGBM(const ColorRGBAf& color, int range);
ColorRGBAf DecodeRGBM(const ColorRGBA32& color, int range);
void DecodeRGBM(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format, int range);
Vector4f GetTextureDecodeValues(int usageMode, TextureColorSpace colorSpace, float intensity);

void SetAlphaChannel(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format, uint8_t alpha);
void SetAlphaToRedChannel(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format);
uint8_t XenonToNormalSRGBTexture(uint8_t value);
void XenonToNormalSRGBTexture(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format);

// Float images of four components, component 0 alpha.
int ConfigureImageSliceJobs(ImageReference& image, ImageSliceJobData* jobs);
void SRGB_GammaToLinear(ImageReference& image);
void SRGB_LinearToGamma(ImageReference& image);
void ConvertImageToRGBM(ImageReference& image);
void ConvertImageToDoubleLDR(ImageReference& image);
