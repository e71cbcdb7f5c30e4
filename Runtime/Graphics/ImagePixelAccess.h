#pragma once

// Single pixels, rectangles and bilinear samples of an image in its stored format, in
// float or 8-bit colour. Reads also take the block formats that decode in software,
// decoding only the 4x4 blocks under the request.

#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Color.h"

class ImageReference;

extern const char* kUnsupportedGetPixelOpFormatMessage;
extern const char* kUnsupportedSetPixelOpFormatMessage;

// Wrap mode 0 repeats, any other clamps; applied only to coordinates outside the image.
int WrapPixelCoordinate(int coordinate, int size, int wrapMode);

template<class Color> Color GetImagePixel(const uint8_t* pixels, int width, int height, TextureFormat format, int wrapMode, int x, int y);
template<class Color> Color ConvertImagePixelToColor(const ImageReference& image, int x, int y);
template<class Color>
bool GetImagePixelBlock(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth, int blockHeight,
                        Color* output);
ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int width, int height, TextureFormat format, int wrapMode, float u, float v);
// Whether SetImagePixel writes the format.
bool IsImagePixelWritable(TextureFormat format);
void SetImagePixel(const ImageReference& image, int x, int y, int wrapMode, const ColorRGBAf& color);
// The message SetImagePixelBlock would log for these arguments, or null.
const char* CheckImagePixelBlock(int width, int height, TextureFormat format, int x, int y, int blockWidth, int blockHeight, int arraySize);
bool SetImagePixelBlock(uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth, int blockHeight,
                        int arraySize, const ColorRGBAf* colors);
