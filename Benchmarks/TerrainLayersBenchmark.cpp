// Terrain layers: an 8-layer base map of 1024 x 1024 over 1024 x 1024 alphamaps in ms
// (fixed-point sampling of each layer's chosen mip, weights read from the alphamaps,
// mips rebuilt), beside a plain weighted blend of the same pixels in the same run: per
// texel eight weighted texels from flat arrays, nothing else. And one detail patch mesh
// of 16 x 16 samples of grass quads, in ms.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Testing/ObjectModelStartup.h"

namespace
{
    const int kLayers = 8;
    const int kSide = 1024;
    const int kTextureSide = 512;

    // Reset runs right after creation, so callers get an object with its defaults set and can fill
    // it at once.
    template<class T> T* Produce()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        return object;
    }

    // Red and green vary from texel to texel, wrapping at 256, while blue is the constant layer *
    // 30. Averaging a constant leaves it unchanged, so blue names the layer whichever mip is
    // sampled: 0 for layer 0, 210 for layer 7. The base map check in main rests on this.
    Texture2D* LayerTexture(int layer)
    {
        Texture2D* texture = Produce<Texture2D>();
        texture->InitTexture(kTextureSide, kTextureSide, kTexFormatRGBA32, kTextureInitMipMap, 1);
        std::vector<ColorRGBA32> pixels(size_t(kTextureSide) * kTextureSide);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = ColorRGBA32(uint8_t(i * (layer + 1)), uint8_t(i >> 3), uint8_t(layer * 30), 255);
        // Fills level 0; the smaller levels are derived from it by the rebuild that follows, so
        // the order matters.
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        texture->RebuildMipMap();
        return texture;
    }

    // Weights that sum to 255 at every texel, shifting across the terrain.
    void PaintWeights(SplatDatabase& splats)
    {
        // Starts at zero, which the += below needs. The layout is row, column, then layer, so a
        // texel's eight weights lie side by side.
        std::vector<float> weights(size_t(kSide) * kSide * kLayers);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                float* w = &weights[(size_t(y) * kSide + x) * kLayers];
                // Splits each axis into eight bands of 128 texels. At (300, 900) a = 2 and b = 7,
                // with half the weight each. Where a equals b the two halves add up to 1 on one
                // layer, as at the corners (0, 0) and (1023, 1023), which main reads back.
                const int a = (x * kLayers) / kSide, b = (y * kLayers) / kSide;
                w[a] += 0.5f;
                w[b] += 0.5f;
            }
        splats.SetAlphamaps(0, 0, kSide, kSide, weights.data());
    }

    // Keeps the fastest run, since interruptions can only add time. The huge starting value is
    // replaced by the first run.
    double BestBaseMapMs(SplatDatabase& splats, int repeats)
    {
        double best = 1e30;
        for (int r = 0; r < repeats; ++r)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            splats.RecalculateBasemap(false);
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e6));
        }
        return best;
    }

    // The floor: the same texel count, each the sum of eight texels times their weights,
    // from arrays laid out for it.
    volatile uint32_t gSink;
    double BestPlainBlendMs(int repeats)
    {
        std::vector<uint8_t> weights(size_t(kSide) * kSide * kLayers);
        // Weights of 0 to 63. They are not normalised to a sum of 255, which is why the blend
        // below has to clamp.
        for (size_t i = 0; i < weights.size(); ++i)
            weights[i] = uint8_t((i * 37) & 0x3F);
        std::vector<ColorRGBA32> texels(size_t(kTextureSide) * kTextureSide * kLayers);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 2), uint8_t(i >> 4), 255);
        std::vector<ColorRGBA32> out(size_t(kSide) * kSide);
        double best = 1e30;
        for (int r = 0; r < repeats; ++r)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                {
                    const size_t t = size_t(y) * kSide + x;
                    const uint8_t* w = &weights[t * kLayers];
                    // The mask wraps a coordinate at 512, a power of two: x = 600 reads column 88.
                    // The 1024 texels of a side thus cross each texture twice.
                    const size_t texel = size_t(y & (kTextureSide - 1)) * kTextureSide + size_t(x & (kTextureSide - 1));
                    unsigned sum[4] = { 0, 0, 0, 0 };
                    for (int i = 0; i < kLayers; ++i)
                    {
                        // Layers are stored as whole textures one after another, so layer i starts
                        // at i * 262144.
                        const ColorRGBA32 c = texels[size_t(i) * kTextureSide * kTextureSide + texel];
                        sum[0] += (c.r * w[i]) >> 8;
                        sum[1] += (c.g * w[i]) >> 8;
                        sum[2] += (c.b * w[i]) >> 8;
                        sum[3] += (c.a * w[i]) >> 8;
                    }
                    // The clamp is really reached. Texel 1 has weights 40, 13, 50, 23, 60, 33, 6
                    // and 43; with alpha 255 each term comes to one less than its weight, so the
                    // sum is 260 and is cut to 255 instead of wrapping to 4.
                    out[t] = ColorRGBA32(uint8_t(std::min(sum[0], 255u)), uint8_t(std::min(sum[1], 255u)), uint8_t(std::min(sum[2], 255u)),
                                         uint8_t(std::min(sum[3], 255u)));
                }
            // A volatile write that depends on the output, so the compiler cannot drop the blend
            // as unused work.
            gSink = out[size_t(r) % out.size()].r;
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e6));
        }
        return best;
    }

    // Times the build alone: counting the vertices and destroying the mesh come after the clock is
    // read. The caller of BuildMesh has to destroy the mesh, or each repeat would leave one
    // behind. The count handed back is the last run's, and 0 if no mesh came, which fails the
    // check in main.
    double BestPatchMeshMs(TerrainData& data, int repeats, int& vertices)
    {
        DetailDatabase& details = data.GetDetailDatabase();
        double best = 1e30;
        for (int r = 0; r < repeats; ++r)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            Mesh* mesh = details.BuildMesh(0, 0, Vector3f(512, 50, 512), kDetailGrass, 1.0f);
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e6));
            vertices = mesh != nullptr ? int(mesh->GetVertexCount()) : 0;
            DestroySingleObject(mesh);
        }
        return best;
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    TerrainData* data = Produce<TerrainData>();
    data->GetHeightmap().SetResolution(513);
    // The same dimensions are passed to BuildMesh later, so the detail patch is laid over the
    // terrain as sized here.
    data->GetHeightmap().SetSize(Vector3f(512, 50, 512));
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.Init(kSide, kSide);
    dynamic_array<SplatPrototype> layers(kMemTempAlloc);
    for (int i = 0; i < kLayers; ++i)
    {
        SplatPrototype layer;
        layer.texture = LayerTexture(i);
        layer.tileSize = Vector2f(64, 64);
        // Pushed in index order, so prototype i goes with weight i in PaintWeights and with blue i
        // * 30.
        layers.push_back(layer);
    }
    splats.SetSplatPrototypes(layers);
    PaintWeights(splats);

    const double base = BestBaseMapMs(splats, 5);
    // Each corner of the base map is one layer alone: the first's blue is 0, the last's 210.
    Texture2D* basemap = splats.GetBasemap();
    // Without a base map the side becomes 0 and the two colours take values opposite to the
    // expected ones, so the check below fails instead of dereferencing null.
    const int baseSide = basemap != nullptr ? basemap->GetDataWidth() : 0;
    const ColorRGBAf first = basemap != nullptr ? basemap->GetPixel(0, 0, 0) : ColorRGBAf(1, 1, 1, 1);
    const ColorRGBAf last = basemap != nullptr ? basemap->GetPixel(0, baseSide - 1, baseSide - 1) : ColorRGBAf(0, 0, 0, 0);
    RequireWork(baseSide == kSide && first.b * 255.0f < 2.0f && std::fabs(last.b * 255.0f - 210.0f) < 2.0f,
                "the %d-texel base map's corners show blue %.1f and %.1f, not the first and last layers' 0 and 210", baseSide, first.b * 255.0f,
                last.b * 255.0f);
    const double plain = BestPlainBlendMs(5);
    printf("base map %d x %d of %d layers over %d x %d alphamaps: %8.2f ms\n", kSide, kSide, kLayers, kSide, kSide, base);
    printf("anchor: plain weighted blend of the same %d x %d x %d texels: %8.2f ms\n", kSide, kSide, kLayers, plain);
    // Our time over the anchor's, so lower is better and 1 would match the plain blend.
    printf("ratio: time %.2f\n", base / plain);

    DetailDatabase& details = data->GetDetailDatabase();
    details.SetDetailResolution(512, 16);
    Texture2D* grass = LayerTexture(0);
    DetailPrototype prototype;
    prototype.prototypeTexture = grass;
    dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
    prototypes.push_back(prototype);
    details.SetDetailPrototypes(prototypes);
    // Eight quads for each sample of the one patch at (0, 0) that gets built: 256 samples * 8
    // quads * 4 vertices = 8192.
    std::vector<int> density(16 * 16, 8);
    details.SetLayer(0, 0, 16, 16, 0, density.data());
    int vertices = 0;
    const double patch = BestPatchMeshMs(*data, 20, vertices);
    printf("detail patch mesh of 16 x 16 samples, %d vertices: %8.3f ms\n", vertices, patch);
    // Eight grass quads of four vertices at each of the patch's samples.
    RequireWork(vertices == 16 * 16 * 8 * 4, "the detail patch mesh has %d vertices of %d", vertices, 16 * 16 * 8 * 4);
    return BenchmarkExitStatus();
}
