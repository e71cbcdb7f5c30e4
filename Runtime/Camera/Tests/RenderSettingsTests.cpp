// The scene's render settings: fog pushed into the device constants and the global
// keywords, the final ambient probe, the repairs of stored values and the conversions
// of older stored data.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    // Indices of the fog keywords in the shared pass context. They are written out here and must
    // agree with the ones the render settings switch on.
    enum { kFogLinearKeyword = 20, kFogExpKeyword = 21, kFogExp2Keyword = 22 };

    // The device is installed before the settings are made and removed after they are destroyed,
    // so the constants they write land in the recording. Param and Keyword read back what the
    // setters pushed out.
    class RenderSettingsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            m_Settings = static_cast<RenderSettings*>(Object::Produce(RenderSettings::kClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Settings->Reset();
        }
        void TearDown() override
        {
            DestroySingleObject(m_Settings);
            SetGfxDevice(nullptr);
            // The fog mode and the keywords are global and outlive the settings. Left on, they
            // would carry fog into the next test.
            Techne::g_GlobalFogMode = 0;
            for (int k : { kFogLinearKeyword, kFogExpKeyword, kFogExp2Keyword })
                Techne::g_SharedPassContext->keywords.Disable(k);
        }
        Vector4f Param(int index) { return m_Device.GetBuiltinParamValues().GetVectorParam(index); }
        bool Keyword(int index) { return Techne::g_SharedPassContext->keywords.IsEnabled(index); }

        GfxDeviceRecording m_Device;
        RenderSettings* m_Settings = nullptr;
    };
}

TEST_F(RenderSettingsTest, FogModesWriteTheirConstantsAndKeyword)
{
    // Start, end and density are inputs. The last three fields are expected results, where keyword
    // -1 means that no fog keyword is on and fogStart is the value in the constant.
    struct Case { bool fog; int mode; float start, end, density; Vector4f params; int keyword; float fogStart; };
    const float d = 0.05f;
    // For linear fog the last two parameters are -1 / (end - start) and end / (end - start). With
    // 10 and 50 they are -0.025 and 1.25, so distance * z + w runs from 1 at the start to 0 at the
    // end. Equal start and end give zeros instead of a division by zero. The first two depend on
    // density alone and are the same in each mode with fog on.
    const Case kCases[] = {
        { false, kFogLinear, 5, 50, d, Vector4f(0, 0, 0, 0), -1, 10000 },
        { true, kFogLinear, 10, 50, d, Vector4f(d * 1.2011224f, d * 1.442695f, -1.0f / 40, 50.0f / 40), kFogLinearKeyword, 10 },
        { true, kFogLinear, 20, 20, d, Vector4f(d * 1.2011224f, d * 1.442695f, 0, 0), kFogLinearKeyword, 20 },
        { true, kFogExp, 10, 50, d, Vector4f(d * 1.2011224f, d * 1.442695f, 0, 0), kFogExpKeyword, 10 },
        { true, kFogExp2, 10, 50, d, Vector4f(d * 1.2011224f, d * 1.442695f, 0, 0), kFogExp2Keyword, 10 },
    };
    for (const Case& c : kCases)
    {
        m_Settings->SetLinearFogStart(c.start);
        m_Settings->SetLinearFogEnd(c.end);
        m_Settings->SetFogDensity(c.density);
        m_Settings->SetFogMode(c.mode);
        // No separate setup call follows: the constants and keywords are read straight after the
        // setters, which must have pushed them.
        m_Settings->SetUseFog(c.fog);
        const Vector4f params = Param(kShaderVecFogParams);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(params[i], c.params[i], 1e-6f) << c.mode << " " << c.fog << " component " << i;
        EXPECT_EQ(Param(kShaderVecFogStart).x, c.fogStart);
        // With fog off, start and end move out to 10000 and 20000 and the density is 0, whatever
        // values the settings still store.
        EXPECT_EQ(Param(kShaderVecFogEnd).y, c.fog ? c.end : 20000.0f);
        EXPECT_EQ(Param(kShaderVecFogDensity).z, c.fog ? d : 0.0f);
        EXPECT_EQ(Techne::g_GlobalFogMode, c.fog ? c.mode : 0);
        // All three keywords are checked, since the one from the row before must be switched off
        // again when the mode changes.
        for (int k : { kFogLinearKeyword, kFogExpKeyword, kFogExp2Keyword })
            EXPECT_EQ(Keyword(k), k == c.keyword) << c.mode << " keyword " << k;
    }
    // Equal start and end are kept apart by the consistency check.
    m_Settings->SetLinearFogStart(20);
    m_Settings->SetLinearFogEnd(20);
    m_Settings->CheckConsistency();
    // The setters accept equal distances; the check moves the end to 0.01 past the start.
    EXPECT_FLOAT_EQ(m_Settings->GetLinearFogEnd(), 20.01f);
}

TEST_F(RenderSettingsTest, TheFogFactorIsExponentialSquaredInEveryMode)
{
    EXPECT_EQ(m_Settings->CalcFogFactor(100), 0.0f) << "fog off";
    m_Settings->SetFogDensity(0.02f);
    m_Settings->SetFogMode(kFogLinear);
    m_Settings->SetUseFog(true);
    // 0.02 * 50 is 1, so the result is 1 - exp(-1), about 0.632. The linear mode and its start and
    // end play no part.
    EXPECT_NEAR(m_Settings->CalcFogFactor(50), 1.0f - std::exp(-1.0f), 1e-6f);
}

TEST_F(RenderSettingsTest, StrengthsAreStoredAsGivenAndRepairedByTheCheck)
{
    // Halo strength and fog density keep an out-of-range value until CheckConsistency limits them
    // to 1. The bounces and the reflection resolution below are limited by their setters at once.
    m_Settings->SetHaloStrength(2);
    EXPECT_EQ(m_Settings->GetHaloStrength(), 2.0f);
    m_Settings->CheckConsistency();
    EXPECT_EQ(m_Settings->GetHaloStrength(), 1.0f);
    struct Case { int bounces; int expected; };
    // Bounces are held between 1 and 5: 9 becomes 5, 0 becomes 1, and 3 stays.
    for (const Case& c : { Case{ 9, 5 }, Case{ 0, 1 }, Case{ 3, 3 } })
    {
        m_Settings->SetReflectionBounces(c.bounces);
        EXPECT_EQ(m_Settings->GetReflectionBounces(), c.expected);
    }
    m_Settings->SetDefaultReflectionResolution(1);
    EXPECT_EQ(m_Settings->GetDefaultReflectionResolution(), 2);
    m_Settings->SetFogDensity(3);
    m_Settings->CheckConsistency();
    EXPECT_EQ(m_Settings->GetFogDensity(), 1.0f);
}

TEST_F(RenderSettingsTest, TheFinalAmbientProbeFollowsTheAmbientMode)
{
    // Skybox mode without a skybox: flat ambient from the sky colour times the intensity.
    m_Settings->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.25f, 0.125f, 1));
    m_Settings->SetAmbientIntensity(2);
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    // The expected light is the sky colour times 2 in all four components: 0.5, 0.25, 0.125 and 1
    // become 1, 0.5, 0.25 and 2.
    expected.AddAmbientLight(ColorRGBAf(1, 0.5f, 0.25f, 2));
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_FLOAT_EQ(m_Settings->GetFinalAmbientProbe().sh[i], expected.sh[i]) << i;

    // Custom mode with zero stored probes: zero whatever the colours.
    m_Settings->SetAmbientMode(RenderSettings::kAmbientCustom);
    for (float coefficient : m_Settings->GetFinalAmbientProbe().sh)
        EXPECT_EQ(coefficient, 0.0f);

    // Trilight with three equal colours: only the constant term.
    m_Settings->SetAmbientIntensity(1);
    m_Settings->SetAmbientMode(RenderSettings::kAmbientTrilight);
    // One call sets the sky, equator and ground colours alike, which gives the three equal
    // colours.
    m_Settings->SetAmbientLightOld(ColorRGBAf(0.2f, 0.4f, 0.6f, 1));
    const SphericalHarmonicsL2& trilight = m_Settings->GetFinalAmbientProbe();
    EXPECT_GT(trilight.sh[0], 0.0f);
    // Each channel has nine coefficients in a row, the constant term first. Equal light from all
    // directions leaves the other eight at exactly zero.
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 1; k < 9; ++k)
            EXPECT_EQ(trilight.sh[channel * 9 + k], 0.0f);

    // The fixed-function ambient is half the device-space sky colour.
    EXPECT_FLOAT_EQ(m_Settings->GetFFAmbientDeviceColor().b, 0.3f);
    m_Settings->SetupAmbient();
    // The shader constant holds the full sky colour, 0.4 in green, while the fixed-function value
    // above is halved.
    EXPECT_FLOAT_EQ(Param(kShaderVecAmbientSky).y, 0.4f);
}

TEST_F(RenderSettingsTest, AStoredProbeWithinTheToleranceChangesNothing)
{
    SphericalHarmonicsL2 linear, gamma;
    linear.SetZero();
    gamma.SetZero();
    // The change from the stored 0 is smaller than the tolerance, so the call must leave the
    // settings as they were.
    linear.sh[0] = 0.000005f;
    m_Settings->SetAmbientMode(RenderSettings::kAmbientCustom);
    m_Settings->SetAmbientProbe(linear, gamma);
    EXPECT_EQ(m_Settings->GetAmbientProbe().sh[0], 0.0f) << "gamma colour space reads the gamma probe, unchanged";
    gamma.sh[4] = 0.5f;
    // A change of 0.5 is beyond the tolerance. It reaches both the stored probe and the final one
    // without a further call.
    m_Settings->SetAmbientProbe(linear, gamma);
    EXPECT_EQ(m_Settings->GetAmbientProbe().sh[4], 0.5f);
    EXPECT_EQ(m_Settings->GetFinalAmbientProbe().sh[4], 0.5f);
}

namespace
{
    // Render settings as files of an older version store them.
    struct OldRenderSettings
    {
        // The only member without a default, so that a test picks the layout with a single value
        // in braces.
        int version;
        ColorRGBAf ambientLight = ColorRGBAf(0.3f, 0.2f, 0.1f, 1);
        ColorRGBAf equator = ColorRGBAf(0.6f, 0.6f, 0.6f, 1);
        int ambientMode = 3;
        float ambientIntensity = 0.5f;
        float reflectionIntensity = 0.5f;
        static const char* GetTypeString() { return "RenderSettings"; }
        template<class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(version);
            // Version 1 has a single ambient colour and none of the later fields, so writing stops
            // there.
            if (version <= 1)
            {
                transfer.Transfer(ambientLight, "m_AmbientLight");
                return;
            }
            transfer.Transfer(equator, "m_AmbientEquatorColor");
            transfer.Transfer(ambientIntensity, "m_AmbientIntensity");
            transfer.Transfer(ambientMode, "m_AmbientMode");
            transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
        }
    };
}

TEST_F(RenderSettingsTest, OlderFilesGetFlatAmbientAndGammaIntensities)
{
    OldRenderSettings one{ 1 };
    ReadOlderLayout(one, *m_Settings);
    EXPECT_EQ(m_Settings->GetAmbientMode(), RenderSettings::kAmbientFlat);
    EXPECT_EQ(m_Settings->GetAmbientSkyColor(), one.ambientLight);
    // The one old colour fills all three colours, which keeps the look of the flat light under any
    // mode that reads them.
    EXPECT_EQ(m_Settings->GetAmbientEquatorColor(), one.ambientLight);
    EXPECT_EQ(m_Settings->GetAmbientGroundColor(), one.ambientLight);

    // Version 4, flat: the sky colour becomes the equator colour; reflection intensity goes to gamma.
    OldRenderSettings four{ 4 };
    // The same settings are read into again without a Reset. The sky colour still holds the
    // version 1 value, so finding the equator colour there proves the conversion.
    ReadOlderLayout(four, *m_Settings);
    EXPECT_EQ(m_Settings->GetAmbientSkyColor(), four.equator);
    EXPECT_EQ(m_Settings->GetAmbientIntensity(), 0.5f) << "gamma colour space keeps the ambient intensity";
    EXPECT_NEAR(m_Settings->GetReflectionIntensity(), LinearToGammaSpace(0.5f), 1e-6f);
    EXPECT_NEAR(m_Settings->GetReflectionIntensity(), 0.735f, 0.001f);
}

TEST_F(RenderSettingsTest, RecalculatingFromTheSkyboxWithoutOneKeepsTheStoredProbes)
{
    SphericalHarmonicsL2 stored;
    stored.SetZero();
    stored.sh[0] = 0.25f;
    // 0.25 marks the stored probe. If the recalculation below overwrote it with the sky colour or
    // with zero, the value would change.
    m_Settings->SetAmbientProbe(stored, stored);
    for (int mode : { RenderSettings::kAmbientFlat, RenderSettings::kAmbientSkybox })
    {
        m_Settings->SetAmbientMode(mode);
        m_Settings->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
        m_Settings->CalculateAmbientProbeFromSkybox();
        EXPECT_EQ(m_Settings->GetAmbientProbe().sh[0], 0.25f) << mode;
        // No skybox material: the final probe is the flat sky colour.
        EXPECT_NEAR(m_Settings->GetFinalAmbientProbe().sh[0], 0.5f * m_Settings->GetAmbientIntensity(), 1e-5f) << mode;
    }
}

namespace
{
    // A player set to the linear colour space on a device that reads and writes sRGB.
    class LinearRenderSettingsTest : public RenderSettingsTest
    {
    protected:
        // The base fixture runs first and builds the settings; the colour space is switched
        // afterwards. The capability flag and the player settings are global, so the old ones are
        // kept for teardown.
        void SetUp() override
        {
            RenderSettingsTest::SetUp();
            m_HadSRGB = GetGraphicsCaps().hasSRGBReadWrite;
            GetGraphicsCaps().hasSRGBReadWrite = true;
            m_Player = static_cast<PlayerSettings*>(Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Player->Reset();
            m_Player->SetDesiredColorSpace(kLinearColorSpace);
            m_Previous = GetManagerFromContext(kPlayerSettingsSlot);
            SetManagerPtrInContext(kPlayerSettingsSlot, m_Player);
        }
        void TearDown() override
        {
            // The previous manager goes back before the test's own player settings are destroyed,
            // so the context never points to a destroyed object.
            SetManagerPtrInContext(kPlayerSettingsSlot, m_Previous);
            DestroySingleObject(m_Player);
            GetGraphicsCaps().hasSRGBReadWrite = m_HadSRGB;
            RenderSettingsTest::TearDown();
        }
        PlayerSettings* m_Player = nullptr;
        Object* m_Previous = nullptr;
        bool m_HadSRGB = false;
    };
}

TEST_F(LinearRenderSettingsTest, TheIntensityIsAppliedBeforeTheConversionToLinear)
{
    // Without this check a failed switch would let the test run in gamma space, where it would say
    // nothing about the conversion.
    ASSERT_EQ(GetActiveColorSpace(), kLinearColorSpace);
    m_Settings->SetAmbientMode(RenderSettings::kAmbientFlat);
    m_Settings->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    m_Settings->SetAmbientIntensity(2);
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    expected.AddAmbientLight(ColorRGBAf(1, 1, 1, 2));
    // 0.5 * 2 is 1.0, which stays 1.0 in linear space. Converting first would give 0.214 * 2,
    // about 0.43.
    EXPECT_NEAR(m_Settings->GetFinalAmbientProbe().sh[0], expected.sh[0], 1e-5f) << "the conversion of 1.0, not twice that of 0.5";
}

TEST_F(LinearRenderSettingsTest, TheStoredProbeIsWeightedByTheLinearIntensity)
{
    SphericalHarmonicsL2 linear, gamma;
    linear.SetZero();
    gamma.SetZero();
    linear.sh[0] = 1.0f;
    // The value 7 marks the gamma probe and would show at once if it were read in place of the
    // linear one.
    gamma.sh[0] = 7.0f;
    m_Settings->SetAmbientMode(RenderSettings::kAmbientCustom);
    m_Settings->SetAmbientIntensity(0.5f);
    m_Settings->SetAmbientProbe(linear, gamma);
    EXPECT_NEAR(m_Settings->GetFinalAmbientProbe().sh[0], GammaToLinearSpace(0.5f), 1e-6f);
    // The intensity 0.5 is converted to linear, about 0.214, and multiplies the stored coefficient
    // of 1.
    EXPECT_NEAR(m_Settings->GetFinalAmbientProbe().sh[0], 0.214f, 0.001f);
}

TEST_F(RenderSettingsTest, CustomAmbientStillSetsTheColourConstantsAndTheFixedFunctionAmbient)
{
    // Custom mode takes the ambient probe from storage, but the three colours must still reach the
    // shader constants.
    m_Settings->SetAmbientMode(RenderSettings::kAmbientCustom);
    m_Settings->SetAmbientSkyColor(ColorRGBAf(0.8f, 0.6f, 0.4f, 1));
    m_Settings->SetAmbientEquatorColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 1));
    m_Settings->SetAmbientGroundColor(ColorRGBAf(0.3f, 0.2f, 0.1f, 1));
    m_Settings->SetupAmbient();
    EXPECT_FLOAT_EQ(Param(kShaderVecAmbientSky).x, 0.8f);
    EXPECT_FLOAT_EQ(Param(kShaderVecAmbientEquator).z, 0.3f);
    EXPECT_FLOAT_EQ(Param(kShaderVecAmbientGround).x, 0.3f);
    // The fixed-function ambient is half the sky colour, 0.8 / 2, while the flat ambient colour is
    // the sky colour unhalved.
    EXPECT_FLOAT_EQ(m_Settings->GetFFAmbientDeviceColor().r, 0.4f);
    EXPECT_FLOAT_EQ(m_Settings->GetFlatAmbientColor().g, 0.6f);
}

TEST_F(RenderSettingsTest, CleaningUpTheGeneratedReflectionForgetsIt)
{
    Cubemap* cube = static_cast<Cubemap*>(Object::Produce(Cubemap::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    cube->Reset();
    m_Settings->SetGeneratedSkyboxReflection(cube);
    ASSERT_EQ(m_Settings->GetGeneratedSkyboxReflection(), cube);
    m_Settings->CleanupGeneratedSkyboxReflection("the sky changed");
    EXPECT_EQ(m_Settings->GetGeneratedSkyboxReflection(), nullptr);
    // The test still owns the cube after the settings have forgotten it, so it destroys the cube
    // itself.
    DestroySingleObject(cube);
}
