// The environment the GI kit is given from the scene's render settings, and the CPU half
// of the albedo images: dilation inside charts, downsampling, the read-back swizzle.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GI/AlbedoRendering.h"
#include "Runtime/GI/ChartMask.h"
#include "Runtime/GI/EnvironmentLighting.h"
#include "Runtime/GI/GIMaterials.h"
#include "Runtime/GI/LightConversion.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/OrlimPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Puts a RenderSettings of its own into the global manager slot, where the environment code
    // finds it, so the tests depend on no loaded scene. Each test starts from the values Reset
    // gives.
    class GIEnvironmentTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Settings = static_cast<RenderSettings*>(Object::Produce(RenderSettings::kClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Settings->Reset();
            m_Previous = GetManagerFromContext(kRenderSettingsSlot);
            SetManagerPtrInContext(kRenderSettingsSlot, m_Settings);
        }
        void TearDown() override
        {
            // The slot gets its old manager back before the settings are destroyed, so it never
            // holds a pointer to a dead object.
            SetManagerPtrInContext(kRenderSettingsSlot, m_Previous);
            DestroySingleObject(m_Settings);
        }
        RenderSettings* m_Settings = nullptr;
        Object* m_Previous = nullptr;
    };

    const ColorRGBA32 kEmpty(0, 0, 0, 0);
    const ColorRGBA32 kRed(255, 0, 0, 255);

    Image ImageOf(const std::vector<ColorRGBA32>& texels, int width, int height)
    {
        return Image(width, height, width * 4, kTexFormatARGB32, texels.data());
    }

    // ids must hold no more than width * height values, as the copy does not check. The caller
    // gives the mask back with Release.
    ChartMask* MaskOf(const std::vector<int32_t>& ids, int width, int height)
    {
        ChartMask* mask = ChartMask::Create(width, height);
        std::copy(ids.begin(), ids.end(), mask->GetChartIds());
        return mask;
    }

    bool Same(const ColorRGBA32& a, const ColorRGBA32& b)
    {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    }
}

TEST_F(GIEnvironmentTest, AFlatSkyFillsEveryTexelWithItsLinearColour)
{
    m_Settings->SetAmbientMode(RenderSettings::kAmbientFlat);
    m_Settings->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    m_Settings->SetAmbientIntensity(1);
    // Six faces of 8 x 8 texels with four floats each make 1536. The four extra floats hold -1,
    // which the generator never writes here, so a write past the end would show.
    std::vector<float> data(6 * 8 * 8 * 4 + 4, -1.0f);
    ASSERT_TRUE(GenerateEnvironmentData(8, data.data()));
    for (size_t i = 0; i < 1536; i += 4)
    {
        // 0.5 is a gamma value; the sRGB curve turns it into ((0.5 + 0.055) / 1.055) ^ 2.4, about
        // 0.2140. Green is not compared.
        ASSERT_NEAR(data[i], 0.2140f, 1e-4f) << i;
        ASSERT_NEAR(data[i + 2], 0.2140f, 1e-4f) << i;
        ASSERT_EQ(data[i + 3], 1.0f) << i;
    }
    EXPECT_EQ(data[1536], -1.0f) << "exactly 1536 floats";
    EXPECT_NE(ComputeEnvironmentLightingHash(), Hash128());
    EXPECT_FALSE(GenerateEnvironmentData(8, nullptr));
}

// A zero hash stands for an environment that gives no light. Zero intensity leads to it in each of
// the three modes, a black sky only in the flat and skybox modes.
TEST_F(GIEnvironmentTest, NoLightMeansTheZeroHash)
{
    struct Case { int mode; ColorRGBAf sky; float intensity; bool zero; };
    // The sky's alpha does not count as light, as the 0.5 case shows. A gradient with a black sky
    // still has its equator and ground colours, so its hash is not zero, and 0.01 of blue is
    // enough for a flat sky.
    const Case kCases[] = {
        {RenderSettings::kAmbientFlat, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 0.0f, true},
        {RenderSettings::kAmbientTrilight, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 0.0f, true},
        {RenderSettings::kAmbientSkybox, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 0.0f, true},
        {RenderSettings::kAmbientFlat, ColorRGBAf(0, 0, 0, 1), 1.0f, true},
        {RenderSettings::kAmbientSkybox, ColorRGBAf(0, 0, 0, 0.5f), 1.0f, true},
        {RenderSettings::kAmbientTrilight, ColorRGBAf(0, 0, 0, 1), 1.0f, false},
        {RenderSettings::kAmbientFlat, ColorRGBAf(0, 0, 0.01f, 1), 1.0f, false},
    };
    for (const Case& c : kCases)
    {
        m_Settings->SetAmbientMode(c.mode);
        m_Settings->SetAmbientSkyColor(c.sky);
        m_Settings->SetAmbientIntensity(c.intensity);
        EXPECT_EQ(ComputeEnvironmentLightingHash() == Hash128(), c.zero) << c.mode << " " << c.intensity;
    }
}

// Face 2 takes the sky colour, face 3 the ground colour and the other four the equator colour.
TEST_F(GIEnvironmentTest, GradientFacesTakeTheirColourClampedAndOpaque)
{
    m_Settings->SetAmbientMode(RenderSettings::kAmbientTrilight);
    m_Settings->SetAmbientSkyColor(ColorRGBAf(1, 0, 0, 1));
    m_Settings->SetAmbientEquatorColor(ColorRGBAf(0, 1, 0, 0.25f));
    m_Settings->SetAmbientGroundColor(ColorRGBAf(0, 0, 0.5f, 1));
    // Doubling takes the ground's 0.5 to exactly 1 and the sky's and equator's 1 to 2, which is
    // clamped. All three therefore end at the same k.
    m_Settings->SetAmbientIntensity(2);
    const int n = 2;
    std::vector<float> data(6 * n * n * 4);
    ASSERT_TRUE(GenerateEnvironmentData(n, data.data()));
    const float k = GammaToLinearGI(1.0f);
    struct Face { int face; float r, g, b; };
    const Face kFaces[] = {{0, 0, 1, 0}, {1, 0, 1, 0}, {2, 1, 0, 0}, {3, 0, 0, 1}, {4, 0, 1, 0}, {5, 0, 1, 0}};
    for (const Face& f : kFaces)
    {
        // A face is 2 x 2 x 4 = 16 floats, so face 3 starts at 48. Only the first texel of each
        // face is compared.
        const float* t = &data[size_t(4) * n * n * f.face];
        EXPECT_NEAR(t[0], f.r * k, 1e-5f) << f.face;
        EXPECT_NEAR(t[1], f.g * k, 1e-5f) << f.face;
        EXPECT_NEAR(t[2], f.b * k, 1e-5f) << f.face << " 0.5 x 2 clamps to 1";
        // The equator was given an alpha of 0.25, yet the output is opaque on every face.
        EXPECT_EQ(t[3], 1.0f) << f.face;
    }
}

TEST(GIMaterials, EmissionFlagsAndBlackOverride)
{
    struct Case { int flags; bool realtime, baked, bakedWithRealtime; };
    // Bit 1 is realtime and bit 2 is baked; bit 4 overrides both, so 5 and 6 give false
    // throughout. With the extra argument set, a realtime material counts as baked too, which only
    // changes the answer for flag 1.
    const Case kCases[] = {{1, true, false, true}, {5, false, false, false}, {2, false, true, true}, {6, false, false, false}, {3, true, true, true}, {0, false, false, false}};
    for (const Case& c : kCases)
    {
        Orlim::Material* material = static_cast<Orlim::Material*>(Object::Produce(Orlim::Material::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        material->SetGlobalIlluminationFlags(MaterialGlobalIlluminationFlags(c.flags));
        EXPECT_EQ(gi::HasRealtimeEmissive(material), c.realtime) << c.flags;
        EXPECT_EQ(gi::HasBakedEmissive(material), c.baked) << c.flags;
        EXPECT_EQ(gi::HasBakedEmissive(material, true), c.bakedWithRealtime) << c.flags;
        DestroySingleObject(material);
    }
    // A null material is a valid argument to these three: no emission, the zero hash and pass -1.
    EXPECT_FALSE(gi::HasRealtimeEmissive(nullptr));
    EXPECT_EQ(gi::ComputeAllPropsHash(nullptr), Hash128());
    EXPECT_EQ(GetMetaShaderPassIndex(nullptr), -1);
}

TEST(GIMaterials, AllPropertiesHashIgnoresTexturesAndOrderButNotTiling)
{
    // The two orders insert the float before or after the colour and the texture entry. The hash
    // must depend on the contents alone, or equal materials would look changed.
    auto make = [](bool reversed, float tiling) {
        Orlim::Material* m = static_cast<Orlim::Material*>(Object::Produce(Orlim::Material::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        OrlimPropertySheet& sheet = m->GetWritableSavedProperties();
        if (reversed)
            sheet.m_Floats[Techne::FastPropertyName("_Gloss")] = 0.5f;
        sheet.m_Colors[Techne::FastPropertyName("_Color")] = ColorRGBAf(1, 0, 0, 1);
        // Only the tiling is set and no texture is assigned, so a difference between a and c can
        // come from the scale alone.
        sheet.m_TexEnvs[Techne::FastPropertyName("_MainTex")].m_Scale = Vector2f(tiling, tiling);
        if (!reversed)
            sheet.m_Floats[Techne::FastPropertyName("_Gloss")] = 0.5f;
        return m;
    };
    Orlim::Material* a = make(false, 1), *b = make(true, 1), *c = make(false, 2);
    EXPECT_EQ(gi::ComputeAllPropsHash(a), gi::ComputeAllPropsHash(b));
    EXPECT_NE(gi::ComputeAllPropsHash(a), gi::ComputeAllPropsHash(c));
    TextureST st;
    st.scale = Vector2f(2, 2);
    EXPECT_NE(ComputeHash(st), ComputeHash(TextureST()));
    for (Orlim::Material* m : {a, b, c})
        DestroySingleObject(m);
}

TEST(GIAlbedo, OneDilationPassGrowsAChartByOneTexel)
{
    // A 2 x 2 red block in the middle of a 6 x 6 image.
    const int n = 6;
    std::vector<ColorRGBA32> texels(n * n, kEmpty);
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            texels[y * n + x] = kRed;
    // Filled with a colour that appears in neither the image nor the expected result, so a texel
    // the function fails to write is caught.
    std::vector<ColorRGBA32> out(n * n, ColorRGBA32(9, 9, 9, 9));
    // The numbers are the downsampling level and then the count of dilation passes: level 0 keeps
    // the 6 x 6 size.
    ASSERT_TRUE(DilateAndDownsample(ImageOf(texels, n, n), 0, 1, out.data(), nullptr));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            // Texels 2 to 3 become 1 to 4 on both axes. The corners are included, so a diagonal
            // neighbour is enough to pass its colour on.
            const bool grown = x >= 1 && x <= 4 && y >= 1 && y <= 4;
            EXPECT_TRUE(Same(out[y * n + x], grown ? kRed : kEmpty)) << x << "," << y;
        }
}

TEST(GIAlbedo, DilationTakesColourOnlyFromItsOwnChart)
{
    // Red chart 1 at x = 0, blue chart 2 at x = 3; the gap texels 1 and 2 belong to charts
    // 1 and 2; texel 4 to chart 3, whose only neighbours are other charts.
    const int w = 5, h = 1;
    const ColorRGBA32 blue(0, 0, 255, 255);
    std::vector<ColorRGBA32> texels = {kRed, kEmpty, kEmpty, blue, kEmpty};
    // Texel 1 touches red in its own chart and texel 2 touches blue in its own. Texel 4 touches
    // only blue from chart 2 and has to stay empty, or colour would leak between charts.
    ChartMask* mask = MaskOf({1, 1, 2, 2, 3}, w, h);
    std::vector<ColorRGBA32> out(w * h);
    ASSERT_TRUE(DilateAndDownsample(ImageOf(texels, w, h), 0, 1, out.data(), mask));
    EXPECT_TRUE(Same(out[1], kRed));
    EXPECT_TRUE(Same(out[2], blue));
    EXPECT_TRUE(Same(out[4], kEmpty));
    mask->Release();
}

TEST(GIAlbedo, AChartMaskOfAnotherSizeIsRefused)
{
    ExpectLogged provoked1(LogType_Error, "GI: chart mask of 4x4 does not match the albedo image of 8x8.");
    // The mask is read texel for texel: one of half the image's size would be read past its end.
    std::vector<ColorRGBA32> texels(8 * 8, kRed);
    ChartMask* mask = MaskOf(std::vector<int32_t>(4 * 4, 0), 4, 4);
    std::vector<ColorRGBA32> out(8 * 8, kEmpty);
    TestLogCapture log;
    // Level 1 makes the output 4 x 4, the very size of the mask. It is refused all the same,
    // because the mask has to match the source image and not the result.
    EXPECT_FALSE(DilateAndDownsample(ImageOf(texels, 8, 8), 1, 1, out.data(), mask));
    EXPECT_TRUE(Same(out[0], kEmpty)) << "output untouched";
    EXPECT_EQ(log.Messages().size(), 1u);
    mask->Release();
}

TEST(GIAlbedo, DownsamplingAveragesEachBlockTruncated)
{
    const ColorRGBA32 white(255, 255, 255, 255);
    std::vector<ColorRGBA32> texels = {white, kEmpty, kEmpty, white};
    std::vector<ColorRGBA32> out(1);
    ASSERT_TRUE(DilateAndDownsample(ImageOf(texels, 2, 2), 1, 0, out.data(), nullptr));
    // Two white and two empty texels give 510 / 4 = 127.5 per channel, cut to 127. Alpha is
    // averaged like the colours.
    EXPECT_TRUE(Same(out[0], ColorRGBA32(127, 127, 127, 127)));
}

TEST(GIAlbedo, SwizzleTurnsTheReadBackOrderIntoRGBA)
{
    ColorRGBA32 texel(10, 20, 30, 40);
    Swizzle(&texel, 1, 1);
    // The read-back order has alpha first: the 10 moves from the front to the last place and the
    // other three each move up by one.
    EXPECT_TRUE(Same(texel, ColorRGBA32(20, 30, 40, 10)));
    ColorRGBA32 dark(64, 0, 255, 0), lit(64, 0, 255, 255);
    // Alpha tells whether a texel is covered: with 0 the boost must leave its colour alone.
    BoostAlbedo(&dark, 1, 1, 1, 2.0f);
    BoostAlbedo(&lit, 1, 1, 1, 2.0f);
    EXPECT_TRUE(Same(dark, ColorRGBA32(64, 0, 255, 0))) << "uncovered texels stay";
    // 127 agrees with a power curve: the square root of 64 / 255, times 255, is 127.75, cut to a
    // whole number. Plain doubling would give 128. Full 255 stays where it is.
    EXPECT_EQ(lit.r, 127);
    EXPECT_EQ(lit.b, 255);
}

// The object list is empty, but the call must still fail: a missing device is an error and not an
// empty result. It is logged once, so a caller need not add its own message.
TEST(GIAlbedo, WithoutAGraphicsDeviceAlbedoIsRefused)
{
    ExpectLogged provoked1(LogType_Error, "Error: Global Illumination requires a graphics device to render albedo.");
    TestLogCapture log;
    dynamic_array<AlbedoRendererObject> objects(kMemTempAlloc);
    ColorRGBA32 out[4];
    EXPECT_FALSE(RenderAlbedo(2, 2, objects, out, 0, 0, kGIRenderAlbedo, true, nullptr));
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Error: Global Illumination requires a graphics device to render albedo.");
}

TEST(GIAlbedo, SystemTexturesAreHiddenAndClearedToZero)
{
    Texture2D* texture = BuildSystemTexture(4, 2, kTexFormatARGB32, 0, "GI system albedo");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetHideFlags(), 61);
    EXPECT_STREQ(texture->GetName(), "GI system albedo");
    const SharedTextureData* data = texture->GetSharedTextureData();
    ASSERT_NE(data, nullptr);
    // At least 32 bytes for 4 x 2 texels of 4 bytes. The storage may be larger, and the next check
    // requires zero in all of it.
    EXPECT_GE(data->GetDataSize(), 4u * 2u * 4u);
    EXPECT_TRUE(std::all_of(data->GetData(), data->GetData() + data->GetDataSize(), [](uint8_t b) { return b == 0; }));
    DestroySingleObject(texture);

    // The overload without a height builds a cube map, which names itself. Its data covers all six
    // faces, so the zero check below does too.
    Cubemap* cube = BuildSystemTexture(4, kTexFormatARGB32, 0, false);
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->GetName(), "Orlim GI cubemap");
    const SharedTextureData* faces = cube->GetSharedTextureData();
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faces->GetImageCount(), 6);
    EXPECT_TRUE(std::all_of(faces->GetData(), faces->GetData() + faces->GetDataSize(), [](uint8_t b) { return b == 0; }));
    DestroySingleObject(cube);

    PackedUVStream stream;
    const Vector2f uvs[2] = {Vector2f(0.25f, 0.5f), Vector2f(1, 0)};
    // The two trailing numbers differ, so storing the first one in second would be noticed.
    stream.Init(2, uvs, 3, 4);
    ASSERT_EQ(stream.uvs.size(), 2u);
    EXPECT_EQ(stream.uvs[0].y, 0.5f);
    EXPECT_EQ(stream.second, 4);
}
