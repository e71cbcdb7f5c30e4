#pragma once

// A GI system's albedo and emission images, drawn on the GPU: every object of the system
// is drawn with its material's Meta pass into UV space, placed by its scale and offset in
// the system atlas, read back and cleaned on the CPU (holes filled inside each UV chart,
// then downsampled). Main thread only.

#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class ChartMask;
class Cubemap;
class Image;
class Texture2D;

struct AlbedoRendererObject
{
    int32_t instanceID;
    float uvScaleOffset[4];     // sx, sy, ox, oy in the system atlas
    float textureScale[2];      // terrains only; (1, 1) otherwise
    float textureOffset[2];     // terrains only; (0, 0) otherwise
};

// A mesh's lightmap UVs kept for GI, with the two values that travel with them.
struct PackedUVStream
{
    dynamic_array<Vector2f> uvs;
    int32_t first = 0;
    int32_t second = 0;
    PackedUVStream();
    void Init(size_t count, const Vector2f* source, int32_t firstValue, int32_t secondValue);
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

// The GI code's own textures: hidden, never saved, their pixels zero and uploaded. The
// caller owns them.
Texture2D* BuildSystemTexture(int width, int height, int format, int usageMode, const char* name);
Cubemap* BuildSystemTexture(int size, int format, int usageMode, bool mipmaps);
