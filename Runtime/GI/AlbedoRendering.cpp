/*
 * Draws the albedo or emission of objects through their materials' Meta pass, reads the image back
 * and prepares it for global illumination. RenderObjects draws everything twice, solid and as
 * lines, and returns RGBA texels in which alpha 0 marks what nothing covered. Postprocessing
 * spreads covered colour into those texels first and halves the image afterwards, because halving
 * averages empty texels in. Shader settings travel through the global properties of the shared
 * pass context and must be set before the draws. The functions at the end build zero-filled
 * textures and copy a UV stream, independent of the rendering.
 */
#include "Runtime/GI/AlbedoRendering.h"

#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GI/ChartMask.h"
#include "Runtime/GI/GIMaterials.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const int kBuiltinLightmapST = 59;
    const int kBuiltinDynamicLightmapST = 60;
    const size_t kStackScratchBytes = 2000;

    struct Offset
    {
        int dx, dy;
    };

    // The covered neighbours' alpha-weighted colour and mean alpha; false when none is covered.
    bool Extrapolate(const ColorRGBA32* centre, ColorRGBA32* destination, const Offset* offsets, int count, int stride,
                     const int32_t* chartIds, int maskStride, int32_t chart)
    {
        float r = 0, g = 0, b = 0, alphaSum = 0, covered = 0;
        for (int i = 0; i < count; ++i)
        {
            const int delta = offsets[i].dy * stride + offsets[i].dx;
            // Neighbours of another chart are passed over, so colour does not bleed between charts
            // that merely lie side by side. The mask has its own row length, hence the separate
            // offset.
            if (chartIds != nullptr && chartIds[offsets[i].dy * maskStride + offsets[i].dx] != chart)
                continue;
            const ColorRGBA32& n = centre[delta];
            // Skipping alpha 0 also keeps the divisions below valid: as soon as one neighbour
            // counts, alphaSum is above zero.
            if (n.a == 0)
                continue;
            const float a = n.a / 255.0f;
            r += n.r / 255.0f * a;
            g += n.g / 255.0f * a;
            b += n.b / 255.0f * a;
            alphaSum += a;
            covered += 1.0f;
        }
        // covered holds whole numbers, so this means none was found. The destination is then left
        // as the caller filled it.
        if (covered <= 0.5f)
            return false;
        // Colour is weighted by alpha while alpha is a plain mean, and fractions are cut off. Reds
        // 200 and 100 with alphas 255 and 50 give red 56000 / 305 = 183 and alpha 305 / 2 = 152.
        destination->r = uint8_t(int(r / alphaSum * 255.0f));
        destination->g = uint8_t(int(g / alphaSum * 255.0f));
        destination->b = uint8_t(int(b / alphaSum * 255.0f));
        destination->a = uint8_t(int(alphaSum / covered * 255.0f));
        return true;
    }

    void SetMetaPassValues(eRenderTextureType type, int renderType)
    {
        Techne::PropertySheet& globals = Techne::g_SharedPassContext->properties;
        const bool bakedUVs = (renderType & kGIRenderBakedUVs) != 0;
        // Exactly one of the first two components is 1, so the vertex shader is told to use one UV
        // set and not the other.
        globals.SetVector(Techne::FastPropertyName("orlim_MetaVertexControl"), bakedUVs ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0));
        // An albedo texture gets albedo output even when renderType lacks the albedo flag;
        // emission depends on the flags alone.
        const float albedo = (renderType & kGIRenderAlbedo) != 0 || type == kAlbedoTexture ? 1.0f : 0.0f;
        const float emission = (renderType & (kGIRenderRealtimeEmission | kGIRenderBakedEmission)) != 0 ? 1.0f : 0.0f;
        globals.SetVector(Techne::FastPropertyName("orlim_MetaFragmentControl"), Vector4f(albedo, emission, 0, 0));
        static const Techne::FastPropertyName kOneOverOutputBoost("orlim_OneOverOutputBoost");
        static const Techne::FastPropertyName kMaxOutputValue("orlim_MaxOutputValue");
        static const Techne::FastPropertyName kUseLinearSpace("orlim_UseLinearSpace");
        const LightmapSettings* settings = GetLightmapSettingsPtr();
        const float boost = settings != nullptr ? settings->GetGISettings().m_AlbedoBoost : 1.0f;
        // The shader multiplies by the inverse or uses it as an exponent without dividing itself:
        // a boost of 4 is passed as 0.25. A boost of 0 would divide by zero and is passed as 1,
        // the same as having no settings.
        globals.SetFloat(kOneOverOutputBoost, boost != 0.0f ? 1.0f / boost : 1.0f);
        globals.SetFloat(kMaxOutputValue, 0.97f);
        globals.SetFloat(kUseLinearSpace, GetActiveColorSpace() == kLinearColorSpace ? 1.0f : 0.0f);
    }

    bool ShouldDraw(eRenderTextureType type, int renderType, const Orlim::Material* material)
    {
        // Albedo is wanted from all objects. For emission a material draws if it emits in a kind
        // that renderType asks for; others leave their texels at the cleared value.
        if (type == kAlbedoTexture)
            return true;
        return ((renderType & kGIRenderRealtimeEmission) != 0 && gi::HasRealtimeEmissive(material)) ||
               ((renderType & kGIRenderBakedEmission) != 0 && gi::HasBakedEmissive(material));
    }

    struct MetaDrawContext
    {
        int renderType;
        eRenderTextureType type;
        Orlim::Material* fallback;
        int fallbackPass;
    };

    // One (material, sub-mesh) pair: a material without Meta pass draws with the default one.
    void DrawMetaPair(const MetaDrawContext& context, Orlim::Material* material, Mesh& mesh, int subMesh, int instanceID, Mesh* streams)
    {
        int pass = GetMetaShaderPassIndex(material);
        if (pass < 0)
        {
            material = context.fallback;
            pass = context.fallbackPass;
        }
        if (material == nullptr || pass < 0)
        {
            printf_console("GI: material does not have Meta pass, and could not find default material. Object will not be affecting GI.\n");
            return;
        }
        // Asked after the fallback has been swapped in, so the answer is about the material that
        // will really draw.
        if (!ShouldDraw(context.type, context.renderType, material))
            return;
        // No channels means the pass could not be set up, and the sub-mesh is left out.
        if (const ChannelAssigns* channels = material->SetPass(pass, *Techne::g_SharedPassContext, 0))
            DrawUtil::DrawMeshRaw(*channels, mesh, subMesh, instanceID, streams);
    }

    void SetObjectLightmapST(GfxDevice& device, const AlbedoRendererObject& object)
    {
        const Vector4f st(object.uvScaleOffset[0], object.uvScaleOffset[1], object.uvScaleOffset[2], object.uvScaleOffset[3]);
        // Both parameters get the same value, so the object lands in the same place whichever UV
        // set SetMetaPassValues has chosen.
        device.GetBuiltinParamValues().SetVectorParam(kBuiltinLightmapST, st);
        device.GetBuiltinParamValues().SetVectorParam(kBuiltinDynamicLightmapST, st);
    }

    // A terrain draws its GI proxy square with its splat base material, whose base map is
    // tiled to the object's chunk while it draws.
    void RenderTerrain(const MetaDrawContext& context, GfxDevice& device, const AlbedoRendererObject& object, Object& terrain)
    {
        ITerrainManager* terrains = GetITerrainManager();
        Orlim::Material* material = terrains != nullptr ? terrains->TryGetTerrainSplatBaseMaterial(&terrain) : nullptr;
        const Techne::FastPropertyName* textureName = terrains != nullptr ? terrains->GetSplatBaseMaterialTextureName() : nullptr;
        // Each lookup depends on the one before, so a mesh that is not null proves that the
        // manager and the material exist too. The single test below covers all three.
        Mesh* mesh = material != nullptr ? terrains->GetTerrainEnlightenProxyMesh(&terrain) : nullptr;
        if (mesh == nullptr)
            return;
        if (textureName != nullptr)
        {
            material->SetTextureScale(*textureName, Vector2f(object.textureScale[0], object.textureScale[1]));
            material->SetTextureOffset(*textureName, Vector2f(object.textureOffset[0], object.textureOffset[1]));
        }
        SetObjectLightmapST(device, object);
        DrawMetaPair(context, material, *mesh, 0, object.instanceID, nullptr);
        if (textureName != nullptr)
        {
            // The tiling goes back to scale 1 and offset 0, not to values saved beforehand, so the
            // next use of the material does not inherit this chunk's tiling.
            material->SetTextureScale(*textureName, Vector2f(1, 1));
            material->SetTextureOffset(*textureName, Vector2f(0, 0));
        }
    }

    void RenderAllTheObjects(int renderType, const dynamic_array<AlbedoRendererObject>& objects, eRenderTextureType type)
    {
        Orlim::Material* fallback = Orlim::Material::GetDefaultDiffuseMaterial();
        const MetaDrawContext context = {renderType, type, fallback, GetMetaShaderPassIndex(fallback)};
        SetMetaPassValues(type, renderType);
        GfxDevice& device = GetGfxDevice();
        for (const AlbedoRendererObject& object : objects)
        {
            // Terrains are asked for first because they have no mesh and material slots to walk
            // through here; an ID that is neither terrain nor renderer is skipped without a
            // message.
            if (Object* terrain = GetTerrainFromInstanceId(object.instanceID))
            {
                RenderTerrain(context, device, object, *terrain);
                continue;
            }
            Renderer* renderer = GetRendererFromInstanceId(object.instanceID);
            if (renderer == nullptr)
                continue;
            MeshRenderer* meshRenderer = static_cast<MeshRenderer*>(renderer);
            Mesh* mesh = meshRenderer->GetMeshUsedForRendering();
            if (mesh == nullptr || renderer->GetMaterialCount() == 0)
                continue;
            SetObjectLightmapST(device, object);
            // Each material slot draws its own sub-mesh, so one object may mix materials that have
            // a Meta pass with ones that use the fallback.
            for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
                DrawMetaPair(context, renderer->GetMaterial(slot), *mesh, renderer->GetSubsetIndex(slot), object.instanceID,
                             meshRenderer->GetAdditionalVertexStreams());
        }
    }

    bool HasGraphicsDevice()
    {
        // The null renderer exists as a device but draws nothing, so it counts as having none.
        return IsGfxDevice() && GetGfxDevice().GetRenderer() != kGfxRendererNull;
    }

    bool Postprocess(const Image& image, ColorRGBA32* output, int downsampleSteps, int dilationPasses, bool postprocess, const ChartMask* mask)
    {
        if (postprocess)
            return DilateAndDownsample(image, downsampleSteps, dilationPasses, output, mask);
        // Without postprocessing the steps are ignored and the image is copied at full size, so
        // output must hold width * height texels rather than the reduced count.
        memcpy(output, image.GetImageData(), size_t(image.GetWidth()) * image.GetHeight() * sizeof(ColorRGBA32));
        return true;
    }

    bool Render(eRenderTextureType type, int width, int height, const dynamic_array<AlbedoRendererObject>& objects, ColorRGBA32* output,
                int downsampleSteps, int dilationPasses, int renderType, bool postprocess, const ChartMask* mask)
    {
        Image image;
        if (!RenderObjects(type, width, height, objects, renderType, image))
            return false;
        return Postprocess(image, output, downsampleSteps, dilationPasses, postprocess, mask);
    }
}

bool RenderAlbedo(int width, int height, const dynamic_array<AlbedoRendererObject>& objects, ColorRGBA32* output, int downsampleSteps,
                  int dilationPasses, int renderType, bool postprocess, const ChartMask* chartMask)
{
    if (!HasGraphicsDevice())
    {
        ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    return Render(kAlbedoTexture, width, height, objects, output, downsampleSteps, dilationPasses, renderType, postprocess, chartMask);
}

bool RenderEmissive(int width, int height, const dynamic_array<AlbedoRendererObject>& objects, ColorRGBA32* output, int downsampleSteps,
                    int dilationPasses, int renderType, bool postprocess, const ChartMask* chartMask)
{
    return Render(kEmissionTexture, width, height, objects, output, downsampleSteps, dilationPasses, renderType, postprocess, chartMask);
}

bool PostprocessAlbedo(const Image& image, ColorRGBA32* output, int downsampleSteps, int dilationPasses, bool postprocess, const ChartMask* chartMask)
{
    return Postprocess(image, output, downsampleSteps, dilationPasses, postprocess, chartMask);
}

bool PostprocessEmissive(const Image& image, ColorRGBA32* output, int downsampleSteps, int dilationPasses, bool postprocess, const ChartMask* chartMask)
{
    return Postprocess(image, output, downsampleSteps, dilationPasses, postprocess, chartMask);
}

bool RenderObjects(eRenderTextureType type, int width, int height, const dynamic_array<AlbedoRendererObject>& objects, int renderType, Image& output)
{
    if (width < 1 || height < 1 || !IsGfxDevice())
        return false;
    output.SetImage(width, height, kTexFormatARGB32, true);
    GfxDevice& device = GetGfxDevice();
    // A frame is opened here if none is running, and each way out below ends it under the same
    // condition, so a caller's own frame stays open.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    RenderBufferManager& buffers = GetRenderBufferManager();
    // Emission is written to a linear target so that its values are not converted on the way;
    // albedo takes the default of the project's colour space.
    RenderTexture* target = buffers.GetTempBuffer(width, height, 0, 0, 0, type == kEmissionTexture ? kRTReadWriteLinear : kRTReadWriteDefault, 1);
    if (target == nullptr)
    {
        if (beganFrame)
            device.EndFrame();
        return false;
    }
    RenderTexture::SetActive(target, 0, -1);
    // The zero alpha matters beyond this function: dilation takes it as the sign of a texel that
    // nothing was drawn on.
    device.Clear(7, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);

    // The matrices and the projection flag are saved before any is changed, and are put back once
    // the readback is done.
    const Matrix4x4f view = device.GetViewMatrix(), world = device.GetWorldMatrix(), projection = device.GetProjectionMatrix();
    const bool inverted = device.IsInvertProjectionMatrix();
    device.SetInvertProjectionMatrix(false);
    Matrix4x4f ortho;
    // Positions from 0 to 1 in x and y fill the whole target, whatever its size in texels.
    ortho.SetOrtho(0, 1, 0, 1, -1, 1);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);

    RenderAllTheObjects(renderType, objects, type);
    // Again as lines: a triangle thinner than a texel still covers the texels it crosses.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(true);
    RenderAllTheObjects(renderType, objects, type);
    device.SetWireframe(wireframe);

    // The pixels must be fetched before the temporary target is released.
    const bool read = device.ReadbackImage(output, 0, 0, width, height, 0, 0);
    device.SetInvertProjectionMatrix(inverted);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    buffers.ReleaseTempBuffer(target);
    if (beganFrame)
        device.EndFrame();
    // Runs even if the readback failed, so the returned flag, not the content of output, tells
    // whether the image can be used.
    Swizzle(reinterpret_cast<ColorRGBA32*>(output.GetImageData()), width, height);
    RenderTexture::SetActive(nullptr, 0, -1);
    return read;
}

bool DilateAndDownsample(const Image& image, int downsampleSteps, int dilationPasses, ColorRGBA32* output, const ChartMask* chartMask)
{
    const int width = image.GetWidth(), height = image.GetHeight();
    // Dilation looks up chart IDs by image position, so a mask of another size would give the
    // wrong charts or be read past its end.
    if (chartMask != nullptr && (chartMask->GetWidth() != width || chartMask->GetHeight() != height || chartMask->GetChartIds() == nullptr))
    {
        ErrorString(Format("GI: chart mask of %dx%d does not match the albedo image of %dx%d.", chartMask->GetWidth(), chartMask->GetHeight(), width, height));
        return false;
    }
    const size_t count = size_t(width) * size_t(height);
    const size_t bytes = count * sizeof(ColorRGBA32);
    ColorRGBA32 stackScratch[2][kStackScratchBytes / sizeof(ColorRGBA32) / 2];
    // Each half of the stack scratch holds 250 texels of four bytes. A 15 x 16 image needs 1920
    // bytes for both buffers and stays on the stack; 16 x 16 needs 2048 and goes to the heap.
    const bool onStack = bytes * 2 < kStackScratchBytes;
    ColorRGBA32* current = onStack ? stackScratch[0] : static_cast<ColorRGBA32*>(ORLIM_MALLOC(kMemTempAlloc, bytes));
    ColorRGBA32* other = onStack ? stackScratch[1] : static_cast<ColorRGBA32*>(ORLIM_MALLOC(kMemTempAlloc, bytes));
    // Dilate swaps current and other, so after an odd number of passes they have changed places.
    // These two keep the addresses as allocated.
    ColorRGBA32* const first = current;
    ColorRGBA32* const second = other;
    memset(other, 0, bytes);
    memcpy(current, image.GetImageData(), bytes);
    // Each pass widens the covered area by one texel, and current points at the newest result
    // after it.
    for (int pass = 0; pass < dilationPasses; ++pass)
        Dilate(current, other, width, height, width, chartMask);
    int w = width, h = height, stride = width;
    for (int step = 0; step < downsampleSteps; ++step)
    {
        // Works in place and packs the rows, so the stride shrinks with the width and the result
        // stays contiguous. Two steps take 10 x 6 to 5 x 3 and then 2 x 1, which leaves two texels
        // for output.
        Downsample(current, w, h, stride);
        w /= 2;
        h /= 2;
        stride /= 2;
    }
    memcpy(output, current, size_t(w) * size_t(h) * sizeof(ColorRGBA32));
    if (!onStack)
    {
        ORLIM_FREE(kMemTempAlloc, first);
        ORLIM_FREE(kMemTempAlloc, second);
    }
    return true;
}

void Downsample(ColorRGBA32* texels, int width, int height, int stride)
{
    const int halfStride = stride / 2;
    // A last odd row or column has no partner and is dropped. Writing in place works because a
    // result never lands beyond its own block, so no texel is overwritten before it is read.
    for (int y = 0; y + 1 < height; y += 2)
        for (int x = 0; x + 1 < width; x += 2)
        {
            const ColorRGBA32 a = texels[y * stride + x], b = texels[y * stride + x + 1], c = texels[(y + 1) * stride + x],
                              d = texels[(y + 1) * stride + x + 1];
            ColorRGBA32& out = texels[(y / 2) * halfStride + x / 2];
            // The plain mean, rounded down, counts empty texels as black: one red of 200 beside
            // three empty texels gives 50.
            out.r = uint8_t((a.r + b.r + c.r + d.r) >> 2);
            out.g = uint8_t((a.g + b.g + c.g + d.g) >> 2);
            out.b = uint8_t((a.b + b.b + c.b + d.b) >> 2);
            out.a = uint8_t((a.a + b.a + c.a + d.a) >> 2);
        }
}

void Dilate(ColorRGBA32*& source, ColorRGBA32*& destination, int width, int height, int stride, const ChartMask* chartMask)
{
    const int32_t* ids = chartMask != nullptr ? chartMask->GetChartIds() : nullptr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int index = y * stride + x;
            // Reads come from source and writes go to destination, so a texel filled in this pass
            // cannot feed its neighbours until the next one.
            const ColorRGBA32* centre = source + index;
            ColorRGBA32* out = destination + index;
            *out = *centre;
            if (centre->a != 0)
                continue;
            // The 3 x 3 block clipped at the edges: 9 offsets inside, 6 along an edge, 4 in a corner.
            Offset offsets[9];
            // The centre is among the offsets too, but its alpha is 0 here, so Extrapolate passes
            // over it.
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (x + dx >= 0 && x + dx < width && y + dy >= 0 && y + dy < height)
                        offsets[count++] = {dx, dy};
            // The mask has no row padding, so it is indexed by width even where the texels use a
            // larger stride.
            const int32_t* chartIds = ids != nullptr ? ids + (y * width + x) : nullptr;
            Extrapolate(centre, out, offsets, count, stride, chartIds, width, chartIds != nullptr ? *chartIds : 0);
        }
    // The caller's pointers are exchanged, so source holds the result on return and destination
    // the old texels, ready for another pass.
    ColorRGBA32* swap = source;
    source = destination;
    destination = swap;
}

void BoostAlbedo(ColorRGBA32* texels, int width, int height, int stride, float boost)
{
    // boost must be above 0. Values over 1 brighten the middle tones while 0 and 255 stay put:
    // with a boost of 2, a value of 64 becomes 127. Alpha is never changed.
    const float exponent = 1.0f / boost;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            ColorRGBA32& t = texels[y * stride + x];
            if (t.a == 0)
                continue;
            t.r = uint8_t(int(std::pow(t.r / 255.0f, exponent) * 255.0f));
            t.g = uint8_t(int(std::pow(t.g / 255.0f, exponent) * 255.0f));
            t.b = uint8_t(int(std::pow(t.b / 255.0f, exponent) * 255.0f));
        }
}

void Swizzle(ColorRGBA32* texels, int width, int height)
{
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
    {
        // The bytes arrive as A, R, G, B but are read through a type that names them r, g, b, a.
        // So t.r holds alpha and moves to the end, and the other three move up by one.
        const ColorRGBA32 t = texels[i];
        texels[i] = ColorRGBA32(t.g, t.b, t.a, t.r);
    }
}

PackedUVStream::PackedUVStream() : uvs(kMemDynamicArray)
{
}

void PackedUVStream::Init(size_t count, const Vector2f* source, int32_t firstValue, int32_t secondValue)
{
    // No initial fill is needed, as the copy overwrites all elements. With a count of 0 source is
    // not read; otherwise it must hold count vectors.
    uvs.resize_uninitialized(count);
    if (count > 0)
        memcpy(uvs.data(), source, count * sizeof(Vector2f));
    first = firstValue;
    second = secondValue;
}

namespace
{
    const int kHiddenNeverSaved = 61;
    const int kFilterTrilinear = 2;

    template<class T>
    T* NewSystemTexture()
    {
        // The object is produced, reset and awakened in that order, but has no size yet: the
        // caller must still run InitTexture before its pixels can be cleared.
        T* texture = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        texture->SetHideFlags(kHiddenNeverSaved);
        return texture;
    }

    void ClearAndUpload(Texture2D& texture, int usageMode)
    {
        texture.SetUsageMode(TextureUsageMode(usageMode));
        texture.UnshareTextureData();
        // Ours alone after the unshare: every image's bytes are zeroed before the upload.
        if (SharedTextureData* data = const_cast<SharedTextureData*>(texture.GetSharedTextureData()))
            memset(data->GetData(), 0, data->GetDataSize());
        texture.UpdateImageDataDontTouchMipmap();
    }
}

Texture2D* BuildSystemTexture(int width, int height, int format, int usageMode, const char* name)
{
    Texture2D* texture = NewSystemTexture<Texture2D>();
    // No mipmaps and a single image. InitTexture comes before ClearAndUpload, which needs the
    // pixel data to exist.
    texture->InitTexture(width, height, TextureFormat(format), 0, 1);
    texture->SetName(name);
    ClearAndUpload(*texture, usageMode);
    return texture;
}

Cubemap* BuildSystemTexture(int size, int format, int usageMode, bool mipmaps)
{
    Cubemap* cubemap = NewSystemTexture<Cubemap>();
    // Six images, one per face, and width equals height because cube faces are square. Mip levels
    // exist if asked for, and are zeroed along with the faces.
    cubemap->InitTexture(size, size, TextureFormat(format), mipmaps ? kTextureInitMipMap : 0, 6);
    cubemap->SetFilterMode(kFilterTrilinear);
    cubemap->SetName("Orlim GI cubemap");
    ClearAndUpload(*cubemap, usageMode);
    return cubemap;
}
