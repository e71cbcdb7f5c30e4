#pragma once

// A GI system's albedo and emission images, drawn on the GPU: every object of the system
// is drawn with its material's Meta pass into UV space, placed by its scale and offset in
// the system atlas, read back and cleaned on the CPU (holes filled inside each UV chart,
// then downsampled). Main thread only.

#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/dynamic_array.h"

class ChartMask;
class Image;

struct AlbedoRendererObject
{
    int32_t instanceID;
    float uvScaleOffset[4];     // sx, sy, ox, oy in the system atlas
    float textureScale[2];      // terrains only; (1, 1) otherwise
    float textureOffset[2];     // terrains only; (0, 0) otherwise
};

enum eRenderTextureType
{
    kAlbedoTexture = 0,
    kEmissionTexture = 1,
};

enum GIRenderType
{
    kGIRenderAlbedo = 1,
    kGIRenderRealtimeEmission = 2,
    kGIRenderBakedEmission = 4,
    kGIRenderBakedUVs = 8,
};

bool RenderAlbedo(int width, int height, const dynamic_array<AlbedoRendererObject>& objects, ColorRGBA32* output, int downsampleSteps,
                  int dilationPasses, int renderType, bool postprocess, const ChartMask* chartMask);
bool RenderEmissive(int width, int height, const dynamic_array<AlbedoRendererObject>& objects, ColorRGBA32* output, int downsampleSteps,
                    int dilationPasses, int renderType, bool postprocess, const ChartMask* chartMask);
bool PostprocessAlbedo(const Image& image, ColorRGBA32* output, int downsampleSteps, int dilationPasses, bool postprocess, const ChartMask* chartMask);
bool PostprocessEmissive(const Image& image, ColorRGBA32* output, int downsampleSteps, int dilationPasses, bool postprocess, const ChartMask* chartMask);
// The GPU half: an image of width x height, r, g, b, a per texel.
bool RenderObjects(eRenderTextureType type, int width, int height, const dynamic_array<AlbedoRendererObject>& objects, int renderType, Image& output);

// Refuses (false, output untouched) a chart mask whose size is not the image's: the mask
// is read texel for texel, and a smaller one would be read past its end.
bool DilateAndDownsample(const Image& image, int downsampleSteps, int dilationPasses, ColorRGBA32* output, const ChartMask* chartMask);
void Downsample(ColorRGBA32* texels, int width, int height, int stride);
// Writes destination, then exchanges the two pointers so that source names the result.
void Dilate(ColorRGBA32*& source, ColorRGBA32*& destination, int width, int height, int stride, const ChartMask* chartMask);
void BoostAlbedo(ColorRGBA32* texels, int width, int height, int stride, float boost);
// The read-back byte order A, R, G, B becomes R, G, B, A.
void Swizzle(ColorRGBA32* texels, int width, int height);
