// The lighting classes' stored forms through the project's serialized-file writer and
// the persistent manager's loader, in both byte orders, with type trees and without.
#include <gtest/gtest.h>
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Tools/DataFolderWriter/RenderingAssetsWriter.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"
#include "Tools/ProbeBaker/LightProbeBaker.h"

namespace
{
    // Proves that settings survive a trip through a file by comparing what a loaded object reports
    // with the values set before writing. A test makes an object, changes it, writes it with
    // SerializedFileWriter and lets the persistent manager read it back. The original is destroyed
    // in between, so the values checked have to come from the file. Every test repeats this for
    // each entry of kForms, under a new file name each time. The fixture owns the persistent
    // manager and unloads the objects listed in m_Loaded when a test ends.
    struct FileForm
    {
        const char* what;
        bool bigEndian;
        bool typeTrees;
    };
    // Byte order and type trees each vary on their own against the first entry, so a failure in
    // one form points at one of the two. The text identifies the form in failure messages.
    const FileForm kForms[] = { { "little-endian with type trees", false, true },
                                { "big-endian with type trees", true, true },
                                { "little-endian without type trees", false, false } };

    class LightingStoredFormTest : public FileSystemTest
    {
    protected:
        void SetUp() override
        {
            FileSystemTest::SetUp();
            // The persistent manager's loads rely on the read manager, so it is started first and,
            // in TearDown, stopped last of the two.
            InitializeAsyncReadManager();
            m_Persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
        }
        void TearDown() override
        {
            // Loaded objects go before the manager that loaded them. TearDown also runs after a
            // failed ASSERT, so a test that stops midway still has its listed objects unloaded.
            for (Object* object : m_Loaded)
                UnloadObject(object);
            ORLIM_DELETE(m_Persistent, kMemManager);
            CleanupAsyncReadManager();
            FileSystemTest::TearDown();
        }

        // Reset gives defaults to the settings a test does not touch. The cast is unchecked and
        // relies on T::GetClassIDStatic naming the class that Produce creates.
        template<class T> T* Make()
        {
            T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            object->Reset();
            return object;
        }

        // Writes the object as the file's only object, destroys it and loads it back.
        template<class T> T* WriteAndLoad(T* object, const FileForm& form, const std::string& name)
        {
            SerializedFileWriterOptions options;
            options.bigEndian = form.bigEndian;
            options.typeTrees = form.typeTrees;
            const std::string path = PathOf(name);
            SerializedFileWriter writer(path, options);
            writer.AddObject(*object, 1);
            // EXPECT and not ASSERT, because this method returns a value and ASSERT compiles in
            // void functions only.
            EXPECT_TRUE(writer.WriteToFile(path)) << form.what;
            // The caller's pointer is dead from here on, so tests continue with the returned
            // object.
            DestroySingleObject(object);
            Object* loaded = m_Persistent->ReadObject(m_Persistent->GetInstanceIDFromPathAndFileID(path, 1), kAwakeFromLoadQueueMode);
            if (loaded != nullptr)
                m_Loaded.push_back(loaded);
            // Null if nothing was loaded or the object is of another class. In the second case it
            // is already listed, so it still gets unloaded.
            return dynamic_cast<T*>(loaded);
        }

        PathNamePersistentManager* m_Persistent = nullptr;
        std::vector<Object*> m_Loaded;
    };
}

TEST_F(LightingStoredFormTest, ALightKeepsEveryStoredSetting)
{
    int n = 0;
    for (const FileForm& form : kForms)
    {
        Light* light = Make<Light>();
        // Values such as the spot type here and the range of 42 differ from a new light's point
        // type and 10, so a setting lost on the way shows up as its default.
        light->SetType(kLightSpot);
        light->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
        light->SetIntensity(2.5f);
        light->SetRange(42);
        // This angle also feeds the derived value checked last: half of 55 is 27.5 degrees and 1 /
        // tan 27.5 = 1.921, while the reset angle of 30 would give 3.732.
        light->SetSpotAngle(55);
        light->SetCookieSize(3);
        light->GetShadowSettingsForEditing() = Light::ShadowSettings();
        light->GetShadowSettingsForEditing().m_Type = kShadowSoft;
        light->GetShadowSettingsForEditing().m_Resolution = 2;
        light->GetShadowSettingsForEditing().m_Bias = 0.5f;
        light->SetDrawHalo(true);
        light->SetActuallyLightmapped(true);
        light->SetRenderMode(kLightRenderModeImportant);
        light->SetCullingMask(0x00F0000Fu);
        light->SetLightmappingMode(Light::kLightmappingBakedAndRealtime);
        light->SetBounceIntensity(1.75f);

        // The counter gives each form its own file, so the manager is not asked for a path it has
        // already loaded.
        Light* read = WriteAndLoad(light, form, "light" + std::to_string(n++) + ".asset");
        ASSERT_NE(read, nullptr) << form.what;
        EXPECT_EQ(read->GetType(), kLightSpot) << form.what;
        EXPECT_EQ(read->GetColor(), ColorRGBAf(0.25f, 0.5f, 0.75f, 1)) << form.what;
        EXPECT_EQ(read->GetIntensity(), 2.5f) << form.what << ": the current version converts nothing";
        EXPECT_EQ(read->GetRange(), 42.0f) << form.what;
        EXPECT_EQ(read->GetSpotAngle(), 55.0f) << form.what;
        EXPECT_EQ(read->GetCookieSize(), 3.0f) << form.what;
        EXPECT_EQ(read->GetShadowSettings().m_Type, kShadowSoft) << form.what;
        EXPECT_EQ(read->GetShadowSettings().m_Resolution, 2) << form.what;
        EXPECT_EQ(read->GetShadowSettings().m_Bias, 0.5f) << form.what;
        EXPECT_TRUE(read->GetDrawHalo()) << form.what;
        EXPECT_TRUE(read->GetActuallyLightmapped()) << form.what;
        EXPECT_EQ(read->GetRenderMode(), kLightRenderModeImportant) << form.what;
        EXPECT_EQ(read->GetCullingMask(), 0x00F0000Fu) << form.what;
        EXPECT_EQ(read->GetLightmappingMode(), Light::kLightmappingBakedAndRealtime) << form.what;
        EXPECT_EQ(read->GetBounceIntensity(), 1.75f) << form.what;
        // Derived values follow the loaded settings.
        EXPECT_NEAR(read->GetCotanHalfSpotAngle(), 1.0f / std::tan(27.5f * 3.14159265f / 180.0f), 1e-5f) << form.what;
    }
}

TEST_F(LightingStoredFormTest, QualityLevelsKeepTheirNamesAndValues)
{
    int n = 0;
    for (const FileForm& form : kForms)
    {
        QualitySettings* quality = Make<QualitySettings>();
        std::vector<QualitySettings::QualitySetting>& levels = quality->GetQualitySettingsForEditing();
        // The changes go to the second of two levels, so the list's length and a level's place in
        // it are tested along with the fields.
        levels.resize(2);
        levels[1].name = "Custom level";
        levels[1].pixelLightCount = 6;
        levels[1].shadowCascade4Split = Vector3f(0.1f, 0.3f, 0.6f);
        levels[1].softVegetation = true;
        levels[1].billboardsFaceCameraPosition = true;
        levels[1].vSyncCount = 2;
        levels[1].lodBias = 1.25f;
        levels[1].particleRaycastBudget = 77;
        quality->SetStoredCurrentIndex(1);
        quality->SetStrippedMaximumLODLevel(3);

        QualitySettings* read = WriteAndLoad(quality, form, "quality" + std::to_string(n++) + ".asset");
        ASSERT_NE(read, nullptr) << form.what;
        ASSERT_EQ(read->GetQualitySettingsCount(), 2) << form.what;
        const QualitySettings::QualitySetting& level = read->GetQualitySettings()[1];
        EXPECT_EQ(level.name, "Custom level") << form.what;
        EXPECT_EQ(level.pixelLightCount, 6) << form.what;
        EXPECT_EQ(level.shadowCascade4Split, Vector3f(0.1f, 0.3f, 0.6f)) << form.what;
        EXPECT_TRUE(level.softVegetation) << form.what;
        EXPECT_TRUE(level.billboardsFaceCameraPosition) << form.what;
        // Not set above, so a flag that picked up the value of one of the two true ones would show
        // here.
        EXPECT_FALSE(level.realtimeReflectionProbes) << form.what;
        EXPECT_EQ(level.vSyncCount, 2) << form.what;
        EXPECT_EQ(level.lodBias, 1.25f) << form.what;
        EXPECT_EQ(level.particleRaycastBudget, 77) << form.what;
        EXPECT_EQ(read->GetCurrentIndex(), 1) << form.what;
        EXPECT_EQ(read->GetStrippedMaximumLODLevel(), 3) << form.what;
    }
}

TEST_F(LightingStoredFormTest, RenderSettingsKeepFogAmbientAndTheSun)
{
    int n = 0;
    for (const FileForm& form : kForms)
    {
        RenderSettings* settings = Make<RenderSettings>();
        settings->SetUseFog(true);
        settings->SetFogColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
        settings->SetFogMode(kFogLinear);
        settings->SetFogDensity(0.25f);
        settings->SetLinearFogStart(5);
        settings->SetLinearFogEnd(75);
        settings->SetAmbientMode(RenderSettings::kAmbientTrilight);
        settings->SetAmbientGroundColor(ColorRGBAf(0.5f, 0.4f, 0.3f, 1));
        settings->SetAmbientIntensity(1.5f);
        settings->SetFlareFadeSpeed(7);
        settings->SetReflectionBounces(4);
        // Each probe gets one non-zero coefficient in a different place, so the loaded probe shows
        // which one it is: sh[13] = 0.5 with sh[26] = 0 is the gamma probe, while the linear one
        // would give 0 and 0.75. Index 26 is the last of 27 coefficients, nine for each of three
        // colour channels.
        SphericalHarmonicsL2 linear, gamma;
        linear.SetZero();
        gamma.SetZero();
        linear.sh[26] = 0.75f;
        gamma.sh[13] = 0.5f;
        settings->SetAmbientProbe(linear, gamma);

        RenderSettings* read = WriteAndLoad(settings, form, "settings" + std::to_string(n++) + ".asset");
        ASSERT_NE(read, nullptr) << form.what;
        EXPECT_TRUE(read->GetUseFog()) << form.what;
        EXPECT_EQ(read->GetFogColor(), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f)) << form.what;
        EXPECT_EQ(read->GetFogMode(), kFogLinear) << form.what;
        EXPECT_EQ(read->GetFogDensity(), 0.25f) << form.what;
        EXPECT_EQ(read->GetLinearFogStart(), 5.0f) << form.what;
        EXPECT_EQ(read->GetLinearFogEnd(), 75.0f) << form.what;
        EXPECT_EQ(read->GetAmbientMode(), RenderSettings::kAmbientTrilight) << form.what;
        EXPECT_EQ(read->GetAmbientGroundColor(), ColorRGBAf(0.5f, 0.4f, 0.3f, 1)) << form.what;
        EXPECT_EQ(read->GetAmbientIntensity(), 1.5f) << form.what;
        EXPECT_EQ(read->GetFlareFadeSpeed(), 7.0f) << form.what;
        EXPECT_EQ(read->GetReflectionBounces(), 4) << form.what;
        EXPECT_EQ(read->GetAmbientProbe().sh[13], 0.5f) << form.what << ": the gamma probe in gamma colour space";
        EXPECT_EQ(read->GetAmbientProbe().sh[26], 0.0f) << form.what;
    }
}

TEST_F(LightingStoredFormTest, RenderSettingsFindTheirReflectionCubesInTheFile)
{
    const ColorRGBA32 grey[6] = {ColorRGBA32(128, 128, 128, 255), ColorRGBA32(128, 128, 128, 255), ColorRGBA32(128, 128, 128, 255),
                                 ColorRGBA32(128, 128, 128, 255), ColorRGBA32(128, 128, 128, 255), ColorRGBA32(128, 128, 128, 255)};
    int n = 0;
    for (const FileForm& form : kForms)
    {
        RenderSettings* settings = Make<RenderSettings>();
        // Edge lengths of 4 and 2 tell the two cubes apart after loading, as their faces are the
        // same grey.
        Cubemap* custom = CreateSolidCubemap(4, grey, false);
        Cubemap* generated = CreateSolidCubemap(2, grey, false);
        ASSERT_TRUE(custom != nullptr && generated != nullptr);
        settings->SetCustomReflection(custom);
        settings->SetGeneratedSkyboxReflection(generated);
        // WriteAndLoad handles a single object, so its steps are repeated here for three objects
        // in one file. The IDs 2 and 3 given to the cubes are where the loaded references have to
        // lead.
        SerializedFileWriterOptions options;
        options.bigEndian = form.bigEndian;
        options.typeTrees = form.typeTrees;
        const std::string path = PathOf("reflections" + std::to_string(n++) + ".asset");
        SerializedFileWriter writer(path, options);
        writer.AddObject(*settings, 1);
        writer.AddObject(*custom, 2);
        writer.AddObject(*generated, 3);
        ASSERT_TRUE(writer.WriteToFile(path)) << form.what;
        // The cubes are destroyed too; otherwise the loaded settings might find the ones still in
        // memory.
        for (Object* object : std::initializer_list<Object*>{settings, custom, generated})
            DestroySingleObject(object);

        RenderSettings* read = dynamic_cast<RenderSettings*>(
            m_Persistent->ReadObject(m_Persistent->GetInstanceIDFromPathAndFileID(path, 1), kAwakeFromLoadQueueMode));
        ASSERT_NE(read, nullptr) << form.what;
        m_Loaded.push_back(read);
        Cubemap* readCustom = read->GetCustomReflection();
        Cubemap* readGenerated = read->GetGeneratedSkyboxReflection();
        ASSERT_TRUE(readCustom != nullptr && readGenerated != nullptr) << form.what;
        // ReadObject was not called for the cubes themselves, so they are listed by hand to be
        // unloaded in TearDown.
        m_Loaded.push_back(readCustom);
        m_Loaded.push_back(readGenerated);
        EXPECT_EQ(readCustom->GetInstanceID(), m_Persistent->GetInstanceIDFromPathAndFileID(path, 2)) << form.what;
        EXPECT_EQ(readGenerated->GetInstanceID(), m_Persistent->GetInstanceIDFromPathAndFileID(path, 3)) << form.what;
        EXPECT_EQ(readCustom->GetDataWidth(), 4) << form.what;
        EXPECT_EQ(readGenerated->GetDataWidth(), 2) << form.what;

        // Clearing the sky drops the generated reflection, never the custom one.
        read->SetSkyboxMaterial(nullptr);
        EXPECT_EQ(read->GetGeneratedSkyboxReflection(), nullptr) << form.what;
        EXPECT_EQ(read->GetCustomReflection(), readCustom) << form.what;
    }
}

TEST_F(LightingStoredFormTest, LightProbesKeepCellsProbeSetsAndCoefficients)
{
    std::vector<Vector3f> positions;
    std::vector<std::array<int, 4> > tetrahedra;
    // The box has a probe at each of its 8 corners, the last at (2, 3, 4), and a tetrahedra entry
    // holds four probe indices. The data is built once and serves all three forms.
    MakeLightProbeBoxLayout(Vector3f(0, 0, 0), Vector3f(2, 3, 4), positions, tetrahedra);
    LightProbes::LightProbeData data;
    ASSERT_TRUE(BakeLightProbeData(positions, tetrahedra, data));
    Hash128 hash;
    hash.hashData.bytes[3] = 0x5A;
    // The map gives the index at which a probe set starts. This set starts at 0 and, with none
    // after it, runs to the last probe, so the lookup after loading has to return offset 0 and
    // size 8.
    data.m_NonTetrahedralizedProbeSetIndexMap[hash] = 0;
    int n = 0;
    for (const FileForm& form : kForms)
    {
        LightProbes* probes = Make<LightProbes>();
        probes->SetLightProbeData(data);
        // SetLightProbeData comes first because it brings the coefficients to 8 probes, which
        // makes index 6 valid. A copy is changed and handed back whole with its count.
        dynamic_array<SphericalHarmonicsL2> baked = probes->GetBakedCoefficients();
        baked[6].sh[13] = 0.75f;
        probes->SetBakedCoefficients(baked.data(), int(baked.size()));

        LightProbes* read = WriteAndLoad(probes, form, "probes" + std::to_string(n++) + ".asset");
        ASSERT_NE(read, nullptr) << form.what;
        const LightProbes::LightProbeData& loaded = read->GetData();
        EXPECT_TRUE(loaded.m_Tetrahedralization.GetHash() == data.m_Tetrahedralization.GetHash()) << form.what;
        EXPECT_EQ(loaded.GetNumProbes(), 8) << form.what;
        EXPECT_EQ(loaded.m_Positions[7], Vector3f(2, 3, 4)) << form.what;
        EXPECT_EQ(read->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(hash), std::make_pair(0, 8)) << form.what;
        // Ends the test before probe 6 is read from a list that came back too short.
        ASSERT_EQ(read->GetBakedCoefficients().size(), 8u) << form.what;
        EXPECT_EQ(read->GetBakedCoefficients()[6].sh[13], 0.75f) << form.what;
    }
}
