// The light component: its reset values, the repairs of stored values, the derived
// values culling and the render paths read, the light manager's list, and the
// conversions of older stored data.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Checks a light from its reset values to the texture and keyword it gives the renderer. Some
    // tests build a bare light here, where Reset runs straight after Produce so that they start
    // from defaults, and destroy it themselves. Others add lights through LightTestScene, which
    // puts them in the global light manager. That manager, the current graphics device,
    // gGraphicsCaps and the built-in falloff texture outlive a test, so one that changes them has
    // to restore or clear them before it ends.
    Light* NewLight()
    {
        Light* light = LightTestScene::Produce<Light>();
        light->Reset();
        return light;
    }
}

TEST(Light, ANewLightIsAWhitePointLightOfRangeTenLightingEveryLayer)
{
    Light* light = NewLight();
    EXPECT_EQ(light->GetType(), kLightPoint);
    EXPECT_EQ(light->GetColor(), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(light->GetIntensity(), 1.0f);
    EXPECT_EQ(light->GetRange(), 10.0f);
    EXPECT_EQ(light->GetSpotAngle(), 30.0f);
    EXPECT_EQ(light->GetCookieSize(), 10.0f);
    EXPECT_EQ(light->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(light->GetLightmappingMode(), Light::kLightmappingRealtimeOnly);
    const Light::ShadowSettings& shadows = light->GetShadowSettings();
    EXPECT_EQ(shadows.m_Type, kShadowNone);
    EXPECT_EQ(shadows.m_Resolution, -1);
    EXPECT_EQ(shadows.m_Strength, 1.0f);
    EXPECT_FLOAT_EQ(shadows.m_Bias, 0.05f);
    EXPECT_FLOAT_EQ(shadows.m_NormalBias, 0.4f);
    // Both derived values are ready after Reset: half of the 30 degree angle is 15, cot 15 =
    // 3.7320507 and 1 / cos 15 = 1.0352762.
    EXPECT_FLOAT_EQ(light->GetCotanHalfSpotAngle(), 3.7320507f);
    EXPECT_FLOAT_EQ(light->GetInvCosHalfSpotAngle(), 1.0352762f);
    DestroySingleObject(light);
}

TEST(Light, SettersAndTheConsistencyCheckKeepValuesInRange)
{
    Light* light = NewLight();
    light->SetIntensity(9);
    EXPECT_EQ(light->GetIntensity(), 8.0f);
    light->SetIntensity(-1);
    EXPECT_EQ(light->GetIntensity(), 0.0f);

    struct Case { float spotAngle; int lightmapping; float expectedAngle; int expectedLightmapping; };
    // Angles are held to 1..179 degrees, so 200 becomes 179 and 0 becomes 1. Lightmapping values
    // 1, 2 and 4 pass unchanged, while 3 and 8 fall back to 4.
    const Case kCases[] = { { 200, 3, 179, 4 }, { 0, 8, 1, 4 }, { 45, 1, 45, 1 }, { 45, 2, 45, 2 }, { 45, 4, 45, 4 } };
    for (const Case& c : kCases)
    {
        light->SetSpotAngle(c.spotAngle);
        light->SetLightmappingMode(c.lightmapping);
        light->CheckConsistency();
        EXPECT_EQ(light->GetSpotAngle(), c.expectedAngle) << c.spotAngle;
        EXPECT_EQ(light->GetLightmappingMode(), c.expectedLightmapping) << c.lightmapping;
    }
    // These two fields are written through a reference, where no setter can clamp them, so
    // CheckConsistency has to: a bias of 11 becomes 10, a normal bias of -1 becomes 0.
    light->GetShadowSettingsForEditing().m_Bias = 11;
    light->GetShadowSettingsForEditing().m_NormalBias = -1;
    light->SetRange(-3);
    light->CheckConsistency();
    EXPECT_EQ(light->GetShadowSettings().m_Bias, 10.0f);
    EXPECT_EQ(light->GetShadowSettings().m_NormalBias, 0.0f);
    EXPECT_EQ(light->GetRange(), 0.0f);
    DestroySingleObject(light);
}

TEST(Light, TheFalloffReachesExactlyZeroAtTheRange)
{
    struct Case { float x; float expected; };
    // The argument is the squared distance over the squared range. Up to 0.64 the curve is 1 / (1
    // + 25x), giving 1 / 13.5 at 0.5 and 1 / 17 at 0.64. At 1 that formula alone would leave 1 /
    // 26, a hard edge where the light ends, so a fade from 0.64 on takes it to 0.
    const Case kCases[] = { { 0, 1 }, { 0.64f, 1.0f / 17.0f }, { 1, 0 }, { 1.5f, 0 }, { 0.5f, 1.0f / 13.5f } };
    for (const Case& c : kCases)
        EXPECT_NEAR(Light::AttenuateNormalized(c.x), c.expected, 1e-6f) << c.x;
    // Continuous across the start of the fade.
    EXPECT_NEAR(Light::AttenuateNormalized(0.6399f), Light::AttenuateNormalized(0.6401f), 1e-4f);
    EXPECT_FLOAT_EQ(Light::CalcQuadFac(5), 1.0f);
}

TEST(Light, OnlyLightsWithAVolumeAreValidToRender)
{
    struct Case { LightType type; float range; float spotAngle; bool valid; };
    // A spot light needs a range and an angle above a small threshold, and 0.0005 fails for
    // either. For a point light 0 fails but 1e-6 passes. Directional and area lights pass with
    // both at 0.
    const Case kCases[] = {
        { kLightSpot, 0.0005f, 30, false }, { kLightSpot, 10, 0.0005f, false }, { kLightSpot, 10, 30, true },
        { kLightPoint, 0, 30, false }, { kLightPoint, 1e-6f, 30, true }, { kLightDirectional, 0, 0, true }, { kLightArea, 0, 0, true },
    };
    Light* light = NewLight();
    for (const Case& c : kCases)
    {
        light->SetType(c.type);
        light->SetRange(c.range);
        light->SetSpotAngle(c.spotAngle);
        EXPECT_EQ(light->IsValidToRender(), c.valid) << c.type << " " << c.range << " " << c.spotAngle;
    }
    DestroySingleObject(light);
}

TEST(Light, TheLightTextureMatrixMapsTheVolumeOntoTheTexture)
{
    Light* light = NewLight();
    Matrix4x4f worldToLight;
    worldToLight.SetTranslate(Vector3f(-1, -2, -3));
    Matrix4x4f out;
    out.SetScale(Vector3f(7, 7, 7));
    const Matrix4x4f untouched = out;

    light->SetType(kLightDirectional);
    light->GetMatrix(&worldToLight, &out);
    EXPECT_EQ(memcmp(&out, &untouched, sizeof(out)), 0) << "a directional light without cookie writes nothing";

    light->SetType(kLightPoint);
    light->GetMatrix(&worldToLight, &out);
    const Vector3f p = out.MultiplyPoint3(Vector3f(1 + 10, 2, 3));
    EXPECT_NEAR(p.x, 1.0f, 1e-6f) << "the range maps to 1";

    light->SetType(kLightSpot);
    light->GetMatrix(&worldToLight, &out);
    // A point on the cone's edge at distance 4: x/w is 0.5.
    const float edge = 4.0f / light->GetCotanHalfSpotAngle();
    // In light space this is (edge, 0, 4) with edge = 4 / 3.732 = 1.072. The matrix gives x / w =
    // 1.072 * 3.732 / (2 * 4) = 0.5, so the cone spans -0.5 to 0.5, not 0 to 1.
    const float v[4] = { 1 + edge, 2, 3 + 4, 1 };
    float q[4] = { 0, 0, 0, 0 };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            q[r] += out.Get(r, c) * v[c];
    EXPECT_NEAR(q[0] / q[3], 0.5f, 1e-5f);
    DestroySingleObject(light);
}

TEST(Light, TheManagerKeepsTheLightsEnabledOnActiveGameObjectsInOrderOfAddition)
{
    LightTestScene scene;
    Light& first = scene.AddLight(kLightPoint, Vector3f(1, 2, 3));
    Light& second = scene.AddLight(kLightDirectional, Vector3f(0, 0, 0));
    Light& third = scene.AddLight(kLightPoint, Vector3f(0, 0, 0));
    LightManager& manager = GetLightManager();
    EXPECT_EQ(manager.GetLightCount(), 3u);
    EXPECT_EQ(first.GetWorldPosition(), Vector3f(1, 2, 3));

    // Disabling takes the light off the list and enabling appends it at the end. It does not get
    // its old place back, so the order becomes second, third, first.
    first.SetEnabled(false);
    EXPECT_EQ(manager.GetLightCount(), 2u);
    first.SetEnabled(true);
    std::vector<Light*> order;
    for (Light* light : manager)
        order.push_back(light);
    EXPECT_EQ(order, (std::vector<Light*>{ &second, &third, &first }));

    // Layer 35 is layer 3.
    third.SetCullingMask(1u << 3);
    // The layer wraps at 32, so 35 matches the third light's bit 3. Layer 4 does not, which leaves
    // the first light with its full mask. The second light is directional and drops out by type.
    EXPECT_EQ(manager.GetLights(kLightPoint, 35), (std::vector<Light*>{ &third, &first }));
    EXPECT_EQ(manager.GetLights(kLightPoint, 4), (std::vector<Light*>{ &first }));

    // Moving a listed light refreshes what culling reads.
    static_cast<Transform*>(first.GetGameObject().QueryComponentTransform())->SetPosition(Vector3f(5, 5, 5));
    EXPECT_EQ(first.GetWorldPosition(), Vector3f(5, 5, 5));
    EXPECT_FALSE(first.IsVertexLightCacheValid());
    scene.Clear();
    EXPECT_EQ(manager.GetLightCount(), 0u);
}

TEST(Light, FixedFunctionLightsCarryTheFadedColourAndDisableTheRest)
{
    GfxDeviceRecording device;
    SetGfxDevice(&device);
    LightTestScene scene;
    Light& point = scene.AddLight(kLightPoint, Vector3f(1, 2, 3), 5);
    point.SetColor(ColorRGBAf(1, 0.5f, 0.25f, 1));
    // The null entry is skipped and takes no device index. The two real entries become lights 0
    // and 1, so disabling starts at 2, not 3.
    Light* lights[3] = { &point, nullptr, &point };
    SetupVertexLights(lights, 3);
    const GfxVertexLight& cached = point.GetCachedVertexLight();
    EXPECT_TRUE(point.IsVertexLightCacheValid());
    EXPECT_EQ(cached.position[0], 1.0f);
    // A w of 1 marks a position rather than a direction, a spot angle of -1 means no cone, and
    // quadAtten is the value CalcQuadFac gives for 5.
    EXPECT_EQ(cached.position[3], 1.0f);
    EXPECT_EQ(cached.spotAngle, -1.0f);
    EXPECT_EQ(cached.quadAtten, 1.0f);
    EXPECT_EQ(cached.color[3], 1.0f);
    EXPECT_EQ(device.GetCallsStartingWith({ "DisableLights" }).back(), "DisableLights(2)");

    // The second argument scales the cached colour: green 0.5 * 0.5 = 0.25.
    point.SetupVertexLight(0, 0.5f);
    EXPECT_EQ(point.GetCachedVertexLight().color[1], 0.25f);
    SetGfxDevice(nullptr);
}

namespace
{
    // Writes a layer mask in its version-1 form, which the light converts on reading. The
    // reference lets the nested transfer work on OldLight's own field.
    struct OldBitField
    {
        uint32_t& m_Bits;
        static const char* GetTypeString() { return "BitField"; }
        template<class U> void Transfer(U& t) { t.SetVersion(1); t.Transfer(m_Bits, "m_Bits"); }
    };

    // A light as files of an older version store it, up to the fields that changed.
    struct OldLight
    {
        int version;
        uint8_t enabled = 1;
        int type = 0;
        ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
        float intensity = 0.25f;
        float range = 10;
        float spotAngle = 40;
        uint32_t cullingMask = 0x20;
        static const char* GetTypeString() { return "Light"; }
        template<class T> void Transfer(T& transfer)
        {
            transfer.Transfer(enabled, "m_Enabled");
            // The enabled flag is a single byte, so the stream is padded before the next field.
            // Field names and order have to match what the light reads.
            transfer.Align();
            transfer.SetVersion(version);
            transfer.Transfer(type, "m_Type");
            transfer.Transfer(color, "m_Color");
            transfer.Transfer(intensity, "m_Intensity");
            transfer.Transfer(range, "m_Range");
            transfer.Transfer(spotAngle, "m_SpotAngle");
            OldBitField bits{ cullingMask };
            transfer.Transfer(bits, "m_CullingMask");
        }
    };
}

TEST(Light, OlderFilesDoubleTheIntensityAndSizeTheCookieFromTheCone)
{
    Light* light = NewLight();
    // The intensity 0.25 doubles to 0.5. This layout stops at the culling mask, so the cookie size
    // stays at the 10 from Reset. The mask 0x20 is bit 5, which adds the upper sixteen bits: 0x20
    // | 0xFFFF0000 = 0xFFFF0020.
    OldLight five{ 5 };
    ReadOlderLayout(five, *light);
    EXPECT_EQ(light->GetIntensity(), 0.5f) << "gamma colour space";
    EXPECT_EQ(light->GetCookieSize(), 10.0f) << "a version-5 file has its cookie size";
    EXPECT_EQ(light->GetCullingMask(), 0xFFFF0020u) << "a version-1 mask with bit 5 lights the upper layers";

    // With the older version number the cookie size becomes twice the spot angle, 2 * 40 = 80,
    // while the angle stays as stored.
    OldLight two{ 2 };
    ReadOlderLayout(two, *light);
    EXPECT_EQ(light->GetCookieSize(), 80.0f);
    EXPECT_EQ(light->GetSpotAngle(), 40.0f);
    DestroySingleObject(light);
}

TEST(Light, PointLightsSampleTheBuiltInFalloffTexture)
{
    GraphicsCaps saved = gGraphicsCaps;
    gGraphicsCaps.maxTextureSize = 4096;
    GfxDeviceRecording device;
    SetGfxDevice(&device);
    // One made by an earlier test lives on, as it does for the run.
    DestroySingleObject(builtintex::GetAttenuationTexture());
    EXPECT_EQ(builtintex::GetAttenuationTexture(), nullptr) << "the null device draws nothing";
    device.SetRenderer(kGfxRendererOpenGLCore);
    struct Case { bool sixteenBit; int format; };
    for (const Case& c : { Case{ true, kTexFormatAlpha16 }, Case{ false, kTexFormatAlpha8 } })
    {
        // The 16-bit format is taken where supported, with 8 bits as the fallback. The flag must
        // be set before the call that builds the texture.
        gGraphicsCaps.supportsTextureFormat[kTexFormatAlpha16] = c.sixteenBit;
        Texture2D* texture = builtintex::GetAttenuationTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDataWidth(), 1024);
        EXPECT_EQ(texture->GetDataHeight(), 1);
        ASSERT_EQ(int(texture->GetTextureFormat()), c.format);
        EXPECT_EQ(builtintex::GetAttenuationTexture(), texture) << "made once";
        const uint8_t* texels = texture->GetWritableImageData();
        // Texel 0 is full strength; 0.64 of the squared range is 1/17; the last texels fade to almost nothing.
        const int texel640 = 655; // 655 / 1024 = 0.6396
        if (c.sixteenBit)
        {
            uint16_t first, middle, last;
            memcpy(&first, texels, 2);
            memcpy(&middle, texels + 2 * texel640, 2);
            memcpy(&last, texels + 2 * 1023, 2);
            EXPECT_EQ(first, 65535);
            // Adding 0.5 before the cast rounds to nearest. At x = 655 / 1024 the falloff is 1 /
            // 16.99, so this texel is 3857.
            EXPECT_EQ(middle, uint16_t(Light::AttenuateNormalized(655.0f / 1024.0f) * 65535.0f + 0.5f));
            EXPECT_LT(last, 20);
        }
        else
        {
            EXPECT_EQ(texels[0], 255);
            // 255 / 16.99 = 15.01 is stored as 15. The last texel, below 20 / 65535 in the 16-bit
            // form, rounds to 0 here.
            EXPECT_EQ(texels[texel640], uint8_t(Light::AttenuateNormalized(655.0f / 1024.0f) * 255.0f + 0.5f));
            EXPECT_EQ(texels[1023], 0);
        }

        LightTestScene scene;
        Light& point = scene.AddLight(kLightPoint, Vector3f(0, 0, 0));
        EXPECT_EQ(point.GetLightTextureInstanceID(), texture->GetInstanceID());
        EXPECT_EQ(point.GetLightKeyword(), 3) << "POINT";
        scene.Clear();
        // The texture is kept between calls, so it is destroyed here to make the next round build
        // one in the other format. The scene is cleared first, while its light's texture still
        // exists.
        DestroySingleObject(texture);
    }
    SetGfxDevice(nullptr);
    gGraphicsCaps = saved;
}

TEST(Light, ADestroyedLightLeavesTheManagersList)
{
    LightTestScene scene;
    Light& kept = scene.AddLight(kLightPoint, Vector3f(0, 0, 0));
    Light& destroyed = scene.AddLight(kLightPoint, Vector3f(0, 0, 0));
    // DestroySingleObject takes this one component, so the light is first detached from the game
    // object that would otherwise still list it.
    Orlim::GameObject::RemoveComponentFromGameObjectInternal(destroyed);
    DestroySingleObject(&destroyed);
    std::vector<Light*> listed;
    for (Light* light : GetLightManager())
        listed.push_back(light);
    EXPECT_EQ(listed, (std::vector<Light*>{ &kept }));
}

TEST(Light, CookiesThatDoNotFitTheLightTypeAreDropped)
{
    ExpectLogged provoked1(LogType_Error, "Spotlight cookies must be square (width and height must be equal)");
    GfxDeviceRecording device;
    SetGfxDevice(&device);
    Texture2D* square = LightTestScene::Produce<Texture2D>();
    square->Reset();
    ASSERT_TRUE(square->InitTexture(64, 64, kTexFormatRGBA32, 0));
    Texture2D* wide = LightTestScene::Produce<Texture2D>();
    wide->Reset();
    ASSERT_TRUE(wide->InitTexture(128, 64, kTexFormatRGBA32, 0));
    Light* light = NewLight();

    // A point light takes only cube maps.
    light->SetCookie(square);
    // The texture is dropped at once and not kept for a later type, so it has to be set again
    // below for the spot light.
    EXPECT_EQ(light->GetCookie(), nullptr);

    light->SetType(kLightSpot);
    {
        TestLogCapture log;
        light->SetCookie(wide);
        EXPECT_EQ(light->GetCookie(), nullptr);
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{ "Spotlight cookies must be square (width and height must be equal)" }));
    }
    light->SetCookie(square);
    EXPECT_EQ(light->GetCookie(), square);
    EXPECT_EQ(light->GetLightTextureInstanceID(), square->GetInstanceID());
    EXPECT_EQ(light->GetLightKeyword(), 0) << "SPOT";

    // The cookie survives the type change, since a square 2D texture also suits a directional
    // light; kind and keyword follow without another SetCookie.
    light->SetType(kLightDirectional);
    EXPECT_EQ(light->GetLightTextureKind(), kLightTextureDirectionalCookie);
    EXPECT_EQ(light->GetLightKeyword(), 2) << "DIRECTIONAL_COOKIE";

    DestroySingleObject(light);
    DestroySingleObject(wide);
    DestroySingleObject(square);
    SetGfxDevice(nullptr);
}
