// A light's shadow map before anything is drawn: its size from the part of the view it
// covers, its format and the video memory budget, the cascade splits, and the keywords
// receivers sample by.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/LightTestScene.h"

namespace
{
    // Feeds plain capability values and light parameters to the shadow map calculations, without
    // setting up a graphics device. Device() builds the capabilities, and single tests then alter
    // a field to reach another branch. Size, layout and splits are checked by the numbers they
    // give. The keyword test differs: it reads its results out of a shader pass context and needs
    // a quality settings manager in the manager context.
    ShadowMapDeviceCaps Device(float videoMemoryMB)
    {
        // Static because the capabilities keep a pointer to this array after the function returns.
        static bool formats[kRTFormatCount] = {};
        formats[0] = formats[1] = formats[3] = formats[14] = formats[15] = true;
        ShadowMapDeviceCaps caps;
        caps.videoMemoryMB = videoMemoryMB;
        caps.maxRenderTextureSize = 8192;
        caps.maxCubeMapSize = 4096;
        caps.supportedRenderTextureFormats = formats;
        return caps;
    }
}

TEST(ShadowMapSetupTest, TheMapSizeFollowsTheViewAndTheCoverageWithinTheLimits)
{
    struct Case { const char* what; int type; float w, h; Rectf rect; int shift; float memory; int size; };
    // The rect is a fraction of the view: 0.1 of 800 pixels is 80, which gives a spot 256 and a
    // point light 128. The shift halves the wanted size per step, so 1024 >> 2 gives the 256 of
    // the third row. The floors differ by type: 32 for directional lights, 16 for the tiny spot.
    const Case kCases[] = {
        {"1280x720 wants 8192, 512 MB allow 4096", kLightDirectional, 1280, 720, Rectf(0, 0, 1, 1), 0, 512, 4096},
        {"less memory, half the limit", kLightDirectional, 1280, 720, Rectf(0, 0, 1, 1), 0, 256, 2048},
        {"lower resolution shifts the wanted size", kLightDirectional, 200, 100, Rectf(0, 0, 1, 1), 2, 512, 256},
        {"never below 32", kLightDirectional, 4, 4, Rectf(0, 0, 1, 1), 3, 512, 32},
        {"a spot over a tenth of 800 pixels", kLightSpot, 800, 600, Rectf(0, 0, 0.1f, 0.1f), 0, 512, 256},
        {"a spot over all of it", kLightSpot, 800, 600, Rectf(0, 0, 1, 1), 0, 512, 2048},
        {"a point light: once its coverage", kLightPoint, 800, 600, Rectf(0, 0, 0.1f, 0.1f), 0, 512, 128},
        {"a point light's limit", kLightPoint, 800, 600, Rectf(0, 0, 1, 1), 0, 256, 512},
        {"a tiny spot light", kLightSpot, 800, 600, Rectf(0, 0, 0.001f, 0.001f), 0, 512, 16},
        {"any other light", kLightArea, 800, 600, Rectf(0, 0, 1, 1), 0, 512, 128},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(CalculateShadowMapSize(c.type, c.w, c.h, c.rect, c.shift, Device(c.memory)), c.size) << c.what;
}

TEST(ShadowMapSetupTest, TwoCascadesAreTwiceAsWideAsHighAndTheBudgetHalvesTheMapOrRefusesIt)
{
    const Rectf all(0, 0, 1, 1);
    ShadowMapLayout layout = CalculateShadowMapLayout(kLightDirectional, 1280, 720, all, 0, 2, Device(512), 0);
    EXPECT_EQ(layout.width, 4096);
    EXPECT_EQ(layout.height, 2048);
    EXPECT_EQ(layout.format, 1) << "depth without native shadow maps";
    ShadowMapDeviceCaps native = Device(512);
    native.nativeShadowMaps = true;
    EXPECT_EQ(CalculateShadowMapLayout(kLightSpot, 800, 600, all, 0, 1, native, 0).format, 3);

    // 30 % of what the render textures leave: 512 MB with 500 held leaves about 3.6 MB, so
    // a 4096 map (6 bytes a texel with its 16-bit depth buffer: 96 MB) halves down to 512 (1.5 MB).
    layout = CalculateShadowMapLayout(kLightDirectional, 1280, 720, all, 0, 1, Device(512), 500.0 * 1024 * 1024);
    // Each halving quarters the cost: 96, 24, 6, then 1.5 MB, the first value under 3.6.
    EXPECT_EQ(layout.width, 512);
    EXPECT_EQ(layout.height, 512);
    layout = CalculateShadowMapLayout(kLightDirectional, 1280, 720, all, 0, 1, Device(512), 512.0 * 1024 * 1024);
    EXPECT_EQ(layout.format, -1) << "no memory left: no map";

    // Cube maps take the first float format the device has; the RGBA requirement takes RGBA or nothing.
    layout = CalculateShadowMapLayout(kLightPoint, 800, 600, all, 0, 1, Device(512), 0);
    EXPECT_TRUE(layout.cube);
    // Device() marks both 14 and 15 as supported, so this also pins the order of the search.
    EXPECT_EQ(layout.format, 14);
    ShadowMapDeviceCaps rgba = Device(512);
    rgba.rgbaCubeShadows = true;
    EXPECT_EQ(CalculateShadowMapLayout(kLightPoint, 800, 600, all, 0, 1, rgba, 0).format, 0);
    // With no format supported the result is -1, the same value as when the budget refuses a map.
    bool none[kRTFormatCount] = {};
    rgba.supportedRenderTextureFormats = none;
    EXPECT_EQ(CalculateShadowMapLayout(kLightPoint, 800, 600, all, 0, 1, rgba, 0).format, -1);
}

TEST(ShadowMapSetupTest, SplitsFollowTheQualitySplitsAndGoOnRisingPastTheLastCascade)
{
    const float split4[3] = {0.067f, 0.2f, 0.467f};
    float distances[5], percentages[5];
    // A split lies at near + fraction * (far - near): 0.5 + 0.067 * 100 = 7.2. The five values are
    // the borders of four cascades.
    CalculatePSSMDistances(0.5f, 100.5f, 4, 0.33f, split4, distances, percentages);
    const float expected[5] = {0.5f, 7.2f, 20.5f, 47.2f, 100.5f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(distances[i], expected[i], 1e-4f) << i;
    // With two cascades the 0.25 argument places the split instead of split4: 0.5 + 0.25 * 100 =
    // 25.5. The entries past the far distance grow by 1 % each.
    CalculatePSSMDistances(0.5f, 100.5f, 2, 0.25f, split4, distances, percentages);
    EXPECT_NEAR(distances[1], 25.5f, 1e-4f);
    EXPECT_NEAR(distances[3], 100.5f * 1.01f, 1e-3f);
    EXPECT_NEAR(distances[4], 100.5f * 1.01f * 1.01f, 1e-3f);
    EXPECT_NEAR(percentages[4], 1.0201f, 1e-5f);
    CalculatePSSMDistances(0.5f, 100.5f, 1, 0.25f, split4, distances, percentages);
    for (int i = 1; i < 5; ++i)
        EXPECT_GT(distances[i], distances[i - 1]) << "near and far splits stay ordered";
}

TEST(ShadowMapSetupTest, ReceiversSampleScreenShadowsAfterCollectionAndNeverTheDepthKeywordWithIt)
{
    // The split sphere keyword depends on the current quality level's shadowProjection, so one
    // default level is made current before the first call.
    QualitySettings* quality = LightTestScene::Produce<QualitySettings>();
    quality->Reset();
    quality->GetQualitySettingsForEditing().assign(1, QualitySettings::QualitySetting());
    quality->SetStoredCurrentIndex(0);
    SetManagerPtrInContext(kQualitySettingsSlot, quality);
    Techne::ShaderPassContext context;
    // Lists the enabled keywords from 5 to 12 in rising order, so a comparison catches a leftover
    // as well as a missing one.
    const auto keywords = [&] {
        std::vector<int> on;
        for (int k = 5; k <= 12; ++k)
            if (context.keywords.IsEnabled(k))
                on.push_back(k);
        return on;
    };
    SetShadowsKeywords(context, kLightDirectional, kShadowSoft, true, true);
    EXPECT_EQ(keywords(), (std::vector<int>{7, 9, 10})) << "SHADOWS_SCREEN, SHADOWS_SOFT, SHADOWS_SPLIT_SPHERES";
    // The context is reused, so 7, 9 and 10 from the previous call have to be switched off here.
    SetShadowsKeywords(context, kLightSpot, kShadowSoft, false, false);
    EXPECT_EQ(keywords(), (std::vector<int>{6})) << "SHADOWS_DEPTH alone: soft not allowed, no spheres for spots";
    SetShadowsKeywords(context, kLightPoint, kShadowHard, false, true);
    EXPECT_EQ(keywords(), (std::vector<int>{8})) << "SHADOWS_CUBE";
    // Enabled by hand, because none of the calls above turned it on.
    context.keywords.Enable(12);
    SetNoShadowsKeywords(context);
    EXPECT_EQ(keywords(), (std::vector<int>{5})) << "SHADOWS_OFF and nothing else";
    quality->GetQualitySettingsForEditing()[0].shadowProjection = 0;
    SetShadowsKeywords(context, kLightDirectional, kShadowHard, true, true);
    EXPECT_EQ(keywords(), (std::vector<int>{7})) << "close fit: no split spheres";
    // The slot is emptied before the object is destroyed, so the context is not left with a
    // dangling pointer.
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
}
