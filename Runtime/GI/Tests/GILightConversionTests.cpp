// Lights as realtime GI sees them, on lights of a test scene: which are extracted, when
// their hash changes, and the kit records they convert to.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/GI/LightConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/LightTestScene.h"

namespace
{
    Transform& TransformOf(Light& light)
    {
        // The result is dereferenced unchecked, so pass only lights whose game object has a
        // transform.
        return *static_cast<Transform*>(light.GetGameObjectPtr()->QueryComponentTransform());
    }

    bool Contains(const dynamic_array<Light*>& lights, const Light* light)
    {
        return std::find(lights.begin(), lights.end(), light) != lights.end();
    }
}

TEST(GILightConversion, ExtractionTakesLightsWhoseModeBitsLieInsideTheMask)
{
    LightTestScene scene;
    Light& mixed = scene.AddLight(kLightPoint, Vector3f(0, 0, 0));
    mixed.SetLightmappingMode(Light::kLightmappingBakedAndRealtime);
    Light& baked = scene.AddLight(kLightPoint, Vector3f(1, 0, 0));
    baked.SetLightmappingMode(Light::kLightmappingBakedOnly);
    Light& realtime = scene.AddLight(kLightPoint, Vector3f(2, 0, 0));
    realtime.SetLightmappingMode(Light::kLightmappingRealtimeOnly);
    Light& none = scene.AddLight(kLightPoint, Vector3f(3, 0, 0));
    none.SetLightmappingMode(0);
    // An area light is set to realtime only, yet the table below expects it wherever the baked
    // light is expected, and not under mask 4.
    Light& area = scene.AddLight(kLightArea, Vector3f(4, 0, 0));
    area.SetLightmappingMode(Light::kLightmappingRealtimeOnly);
    Light& disabled = scene.AddLight(kLightPoint, Vector3f(5, 0, 0));
    disabled.SetEnabled(false);

    struct Case { int mask; bool mixed, baked, realtime, none, area; };
    // A light is taken when its mode has no bit outside the mask. Mode 0 therefore passes every
    // mask, while the mixed light passes 3 and 7 but neither 2 nor 4, since each of those lacks a
    // bit it carries.
    const Case kCases[] = {
        {3, true, true, false, true, true},
        {4, false, false, true, true, false},
        {2, false, true, false, true, true},
        {7, true, true, true, true, true},
    };
    for (const Case& c : kCases)
    {
        dynamic_array<Light*> lights(kMemTempAlloc);
        ExtractLights(lights, Light::Lightmapping(c.mask));
        EXPECT_EQ(Contains(lights, &mixed), c.mixed) << c.mask;
        EXPECT_EQ(Contains(lights, &baked), c.baked) << c.mask;
        EXPECT_EQ(Contains(lights, &realtime), c.realtime) << c.mask;
        EXPECT_EQ(Contains(lights, &none), c.none) << c.mask;
        EXPECT_EQ(Contains(lights, &area), c.area) << c.mask;
        EXPECT_FALSE(Contains(lights, &disabled)) << c.mask;
    }
    dynamic_array<Light*> all(kMemTempAlloc);
    // The null entry marks what was in the array before the call. The result is 5, not 6, so it
    // counts the lights added, and the disabled light is not among them.
    all.push_back(nullptr);
    EXPECT_EQ(ExtractLights(all), 5u);
    EXPECT_EQ(all[0], nullptr) << "appends, never clears";
}

TEST(GILightConversion, HashFollowsWhatLightsTheSceneAndNothingElse)
{
    LightTestScene scene;
    Light& sun = scene.AddLight(kLightDirectional, Vector3f(0, 5, 0));
    Light& lamp = scene.AddLight(kLightPoint, Vector3f(0, 1, 0));
    // Both hashes are taken before anything is touched, so each later comparison shows the effect
    // of the setters called since then.
    const Hash128 sunHash = ComputeHashForLight(sun), lampHash = ComputeHashForLight(lamp);

    TransformOf(sun).SetPosition(Vector3f(40, -3, 7));
    EXPECT_EQ(ComputeHashForLight(sun), sunHash) << "a sun's position does not light anything";
    // Turning the sun changes the direction its light arrives from, so here the hash has to move
    // although the change of position left it alone.
    TransformOf(sun).SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), 0.5f));
    EXPECT_NE(ComputeHashForLight(sun), sunHash);

    TransformOf(lamp).SetPosition(Vector3f(0, 2, 0));
    EXPECT_NE(ComputeHashForLight(lamp), lampHash);
    // The move has already changed the lamp's hash, so a new reference is needed to judge the
    // culling mask and the bounce intensity on their own.
    const Hash128 moved = ComputeHashForLight(lamp);
    lamp.SetCullingMask(1);
    EXPECT_EQ(ComputeHashForLight(lamp), moved);
    lamp.SetBounceIntensity(2.0f);
    EXPECT_NE(ComputeHashForLight(lamp), moved);
}

TEST(GILightConversion, SpotLightsConvertWithTheirConeInRadians)
{
    LightTestScene scene;
    Light& spot = scene.AddLight(kLightSpot, Vector3f(1, 2, 3));
    spot.SetSpotAngle(90.0f);
    // A light with zero bounce intensity is refused by the conversion, so the test sets a positive
    // one instead of relying on the default.
    spot.SetBounceIntensity(1.0f);
    Enlighten::InputLight record = {};
    ASSERT_TRUE(ConvertToDynamicLight(spot, record));
    EXPECT_EQ(record.m_Type, Enlighten::LIGHT_TYPE_SPOT);
    EXPECT_FLOAT_EQ(record.m_ConeAngle, float(M_PI / 2));
    // For a 90 degree spot the inner cone comes to about 1.246 radians, or 71.4 degrees, inside
    // the outer cone's 1.571.
    EXPECT_FLOAT_EQ(record.m_InnerConeAngle, float(2.0 * std::atan(0.71875)));
    EXPECT_FLOAT_EQ(record.m_Position.x, 1.0f);
    EXPECT_FLOAT_EQ(record.m_Position.w, 1.0f);
    EXPECT_FLOAT_EQ(record.m_Direction.z, 1.0f) << "an unturned spot shines along +z";
    EXPECT_EQ(record.m_Range, spot.GetRange());
    // The record points to the shared table, so the pointers are compared and not the contents.
    EXPECT_EQ(record.m_FalloffTable, GetFalloffTable());
}

TEST(GILightConversion, LightsThatCannotBounceDoNotConvert)
{
    LightTestScene scene;
    Light& still = scene.AddLight(kLightPoint, Vector3f(0, 0, 0));
    still.SetBounceIntensity(0.0f);
    Enlighten::InputLight record = {};
    // A type that no conversion would leave behind shows that the call wrote the field even though
    // it returned false.
    record.m_Type = 99;
    EXPECT_FALSE(ConvertToDynamicLight(still, record));
    EXPECT_EQ(record.m_Type, Enlighten::LIGHT_TYPE_POINT) << "the type is written before the bounce test";
    Light& area = scene.AddLight(kLightArea, Vector3f(0, 0, 0));
    EXPECT_FALSE(ConvertToDynamicLight(area, record));
    // The record still held the point type from the previous call, so the invalid type must have
    // been written by this one.
    EXPECT_EQ(record.m_Type, Enlighten::LIGHT_TYPE_INVALID);
}

TEST(GILightConversion, ColourGoesLinearWithTheGIRule)
{
    struct Case { float v; float expected; };
    // 0.04045 lies at the end of the linear segment, 0.5 on the sRGB curve, and 2.0 beyond 1,
    // where a plain power of 2.2 takes over.
    const Case kCases[] = {{0.04045f, 0.04045f / 12.92f}, {0.5f, 0.21404114f}, {1.0f, 1.0f}, {2.0f, std::pow(2.0f, 2.2f)}, {0.0f, 0.0f}};
    for (const Case& c : kCases)
        EXPECT_NEAR(GammaToLinearGI(c.v), c.expected, 1e-6f) << c.v;

    LightTestScene scene;
    Light& lamp = scene.AddLight(kLightPoint, Vector3f(0, 0, 0));
    lamp.SetColor(ColorRGBAf(0.25f, 0.5f, 1.0f, 0.5f));
    // Intensity multiplies the colour before the conversion: 0.25, 0.5 and 1 become 0.5, 1 and 2,
    // so the three channels land on the curve, on its end and above it. Alpha becomes 0.5 * 2 = 1.
    lamp.SetIntensity(2.0f);
    lamp.SetBounceIntensity(1.0f);
    Enlighten::InputLight record = {};
    ASSERT_TRUE(ConvertToDynamicLight(lamp, record));
    EXPECT_NEAR(record.m_Colour.x, GammaToLinearGI(0.5f), 1e-6f);
    EXPECT_NEAR(record.m_Colour.y, 1.0f, 1e-6f);
    EXPECT_NEAR(record.m_Colour.z, std::pow(2.0f, 2.2f), 1e-5f);
    EXPECT_FLOAT_EQ(record.m_Colour.w, 1.0f) << "alpha is scaled, not converted";
    EXPECT_FLOAT_EQ(record.m_Direction.x + record.m_Direction.y + record.m_Direction.z, 0.0f) << "a point light has no direction";
}

TEST(GILightConversion, FalloffTableIsSharedAndFollowsTheLightsAttenuation)
{
    const Enlighten::InputLightFalloffTable* table = GetFalloffTable();
    ASSERT_EQ(table, GetFalloffTable());
    // The first two entries and the last are fixed at 0 and 1; only entries 2 to 14 are computed
    // from the light's attenuation.
    EXPECT_EQ(table->m_Table[0], 0.0f);
    EXPECT_EQ(table->m_Table[1], 0.0f);
    for (int i = 2; i < 15; ++i)
    {
        const float p = Enlighten::InputLightFalloffTable::g_TableSampleIndices[i];
        // AttenuateNormalized is fed the square of the sample position, so a change to either side
        // must keep the squaring.
        EXPECT_FLOAT_EQ(table->m_Table[i], Light::AttenuateNormalized(p * p)) << i;
    }
    EXPECT_FLOAT_EQ(table->m_Table[15], 1.0f);
}

TEST(GILightConversion, PointLightFrameSwapsYAndZAtItsPosition)
{
    LightTestScene scene;
    Light& lamp = scene.AddLight(kLightPoint, Vector3f(4, 5, 6));
    const Matrix4x4f frame = GetLightTransformationMatrix(lamp);
    // The ones at (2, 1) and (1, 2) exchange the two axes, while x stays in place. Elements 12 and
    // 14 of the column-major data hold the x and z of the translation.
    EXPECT_EQ(frame.Get(2, 1), 1.0f);
    EXPECT_EQ(frame.Get(1, 2), 1.0f);
    EXPECT_EQ(frame.Get(0, 0), 1.0f);
    EXPECT_EQ(frame.m_Data[12], 4.0f);
    EXPECT_EQ(frame.m_Data[14], 6.0f);
    EXPECT_EQ(GetEnlightenLightUsageString(lamp), lamp.GetLightmappingMode() == 4 ? "dynamic" : "baked");
    // A point light has no rectangle, so the call returns false and the null output pointer is
    // acceptable here.
    EXPECT_FALSE(GetRectangleLightRotation(lamp, nullptr));
}
