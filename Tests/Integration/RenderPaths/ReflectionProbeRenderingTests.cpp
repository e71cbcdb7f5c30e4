// Realtime reflection probes on both headless devices with the probe shaders of
// the built-in resources: jobs queued per refresh, captures per bounce, pooled renderers,
// a time-sliced probe finishing with its last job, and the GPU blend that copies a result.
#include <gtest/gtest.h>

#include <vector>
#include "Runtime/Camera/ProbeRenderer.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"

using namespace GUIDrawing;

namespace
{
    // The program's object model and job system start in its other file's environment.
    int s_CaptureRenders = 0;
    // Runs as a beforeCameraRender callback, so it sees the renders of other cameras too; only
    // those whose object bears the probes' camera name add to the count. A capture of a whole cube
    // adds 6, one for each face.
    void CountCaptureRenders(const Camera& camera)
    {
        s_CaptureRenders += std::string(camera.GetGameObject().GetName()) == "Reflection Probes Camera" ? 1 : 0;
    }

    // Gives each test a device, a quality and a render settings manager and a fresh reflection
    // probe manager. Objects made through AddRealtimeProbe and NewCube are remembered here and
    // destroyed in TearDown, so a test that destroys one of them itself must also take it out of
    // its list.
    class ProbeRenderingTest : public GUISceneTest<32, 32>
    {
    protected:
        void SetUp() override
        {
            GUISceneTest::SetUp();
            // TearDown makes the same check, so without a device neither half of the set-up is
            // done or undone.
            if (m_Device == nullptr)
                return;
            InitRenderBufferManager();
            for (const char* shader : {"Internal-BlitCopy.shader", "CubeBlur.shader", "CubeCopy.shader", "CubeBlend.shader"})
                MapBuiltinShader(shader);
            // A single quality level with realtime probes switched on, made the current one by
            // index 0, so that the probes' refreshes don't depend on default levels.
            m_Quality = Produce<QualitySettings>();
            m_Quality->Reset();
            m_Quality->GetQualitySettingsForEditing().assign(1, QualitySettings::QualitySetting());
            m_Quality->GetQualitySettingsForEditing()[0].realtimeReflectionProbes = true;
            m_Quality->SetStoredCurrentIndex(0);
            SetManagerPtrInContext(kQualitySettingsSlot, m_Quality);
            m_Settings = Produce<RenderSettings>();
            m_Settings->Reset();
            SetManagerPtrInContext(kRenderSettingsSlot, m_Settings);
            ReflectionProbes::InitializeClass();
            // The counter is a static that outlives the fixture, so it starts again from zero
            // before the callback is registered.
            s_CaptureRenders = 0;
            GlobalCallbacks::Get().beforeCameraRender.Register(&CountCaptureRenders);
        }

        // Undoes SetUp roughly backwards: the callback first, then probes and cubes while the
        // probe manager still exists, then that manager, and last the settings and the render
        // buffers. The base class goes last because the device is still needed until then.
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                GlobalCallbacks::Get().beforeCameraRender.Unregister(&CountCaptureRenders);
                for (Orlim::GameObject* gameObject : m_ProbeObjects)
                {
                    // Deactivating takes the probe out of the manager and drops its queued jobs,
                    // so no job is left for a probe that is about to be destroyed. Some tests have
                    // already deactivated theirs, and those come through here a second time.
                    gameObject->Deactivate(Orlim::kNormalDeactivate);
                    DestroyGameObjectAndComponents(*gameObject);
                }
                for (RenderTexture* texture : m_Cubes)
                    DestroySingleObject(texture);
                ReflectionProbes::CleanupClass();
                // The slot is emptied before its object is destroyed, so the context never holds a
                // pointer to a dead manager; the quality settings below follow the same order.
                SetManagerPtrInContext(kRenderSettingsSlot, nullptr);
                DestroySingleObject(m_Settings);
                SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
                DestroySingleObject(m_Quality);
                GetRenderBufferManager().Cleanup();
                CleanupRenderBufferManager();
            }
            GUISceneTest::TearDown();
        }

        // Makes an active realtime probe of 16 pixels a face without HDR. All probes made here
        // differ only in refresh mode and slicing, which lets the pool test count on equal
        // settings. The modes are set before the object is activated and the probe awakened, so a
        // probe that refreshes on awake already has them. The caller reaches the probe's object as
        // m_ProbeObjects.back().
        ReflectionProbe& AddRealtimeProbe(int refreshMode, int slicing)
        {
            Orlim::GameObject& gameObject = NewGameObjectWithTransform();
            m_ProbeObjects.push_back(&gameObject);
            ReflectionProbe* probe = Produce<ReflectionProbe>();
            probe->Reset();
            probe->SetMode(ReflectionProbe::kModeRealtime);
            probe->SetRefreshMode(refreshMode);
            probe->SetTimeSlicingMode(slicing);
            probe->SetResolution(16);
            probe->SetHDR(false);
            gameObject.AddComponentInternal(probe);
            gameObject.Activate();
            probe->AwakeFromLoad(kDefaultAwakeFromLoad);
            return *probe;
        }

        // Makes a cube texture that the fixture owns. With mipmaps the levels run down to one
        // pixel: a size of 8 has levels 0 to 3 (8, 4, 2, 1), a size of 128 has levels 0 to 7.
        // Size, dimension and mip settings come before Create, which builds the texture from them.
        RenderTexture& NewCube(int size, bool mipmaps)
        {
            RenderTexture* texture = Produce<RenderTexture>();
            texture->Reset();
            texture->SetWidth(size);
            texture->SetHeight(size);
            texture->SetDimension(kTexDimCUBE);
            texture->SetMipMap(mipmaps);
            // Without a depth buffer first: a depth buffer forces automatic mips, which would
            // rebuild every level from the first whenever drawing leaves the texture.
            texture->SetDepthFormat(0);
            texture->SetGenerateMips(false);
            // An EXPECT rather than an ASSERT, because a function that returns a value can't hold
            // a fatal gtest assertion; a failed creation is reported and the test goes on.
            EXPECT_TRUE(texture->Create());
            m_Cubes.push_back(texture);
            return *texture;
        }

        // Every face of a level cleared to a colour of its own.
        void FillFaces(RenderTexture& cube, int level, const Pixel* colors)
        {
            for (int face = 0; face < 6; ++face)
            {
                RenderTexture::SetActive(&cube, level, face);
                const Pixel& c = colors[face];
                m_Device->Clear(1, ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1), 1.0f, 0);
            }
            RenderTexture::SetActive(nullptr);
        }

        // Reads one corner pixel of a face at a given level. That speaks for the whole face only
        // because the tests give each face a single colour. No texture is left active afterwards,
        // so a caller that goes on drawing must choose its target again.
        Pixel FacePixel(RenderTexture& cube, int face, int mip)
        {
            RenderTexture::SetActive(&cube, mip, face);
            Pixel p{};
            m_Device->CaptureScreenshot(0, 0, 1, 1, reinterpret_cast<uint8_t*>(&p));
            RenderTexture::SetActive(nullptr);
            return p;
        }

        // Both managers are made in SetUp and destroyed in TearDown; they stay null when there is
        // no device.
        QualitySettings* m_Quality = nullptr;
        RenderSettings* m_Settings = nullptr;
        std::vector<Orlim::GameObject*> m_ProbeObjects;
        std::vector<RenderTexture*> m_Cubes;
    };

    // Six different colours, so a face that is swapped, repeated or left out shows. Each channel
    // is 0 or 255, which 8 bits hold exactly, and so the tests can compare for equality.
    const Pixel kFaceColors[6] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
}
namespace
{
// Makes the fixture a parameterised one: each TEST_P below runs once for every headless device,
// with its own SetUp and TearDown.
class ProbeRenderingTestOnEachDevice : public OnEachHeadlessDevice<ProbeRenderingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(ProbeRenderingTestOnEachDevice);
}


TEST_P(ProbeRenderingTestOnEachDevice, BlendingACubeWithItselfAtOneGivesItBackInEveryFaceAndLevel)
{
    // A size of 8 has four levels, hence the loops up to level 3. Each is filled on its own,
    // because automatic mips are off.
    RenderTexture& a = NewCube(8, true);
    RenderTexture& copy = NewCube(8, true);
    for (int level = 0; level < 4; ++level)
        for (int face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(&a, level, face);
            const Pixel& c = kFaceColors[face];
            m_Device->Clear(1, ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1), 1.0f, 0);
        }
    RenderTexture::SetActive(nullptr);
    ASSERT_TRUE(CubemapGPUBlend(&a, &a, 1.0f, &copy));
    for (int level = 0; level < 4; ++level)
        for (int face = 0; face < 6; ++face)
            EXPECT_EQ(FacePixel(copy, face, level), kFaceColors[face]) << "face " << face << ", level " << level;
}

// The GPU utilities' hidden materials may be destroyed with every other object (a scene
// change, the engine's clean-up): the next blend makes its material again.
TEST_P(ProbeRenderingTestOnEachDevice, ABlendAfterItsMaterialWasDestroyedMakesItAgainAndStillGivesTheCubeBack)
{
    RenderTexture& a = NewCube(8, true);
    RenderTexture& copy = NewCube(8, true);
    // Only level 0 is filled, so only level 0 is compared at the end.
    FillFaces(a, 0, kFaceColors);
    ASSERT_TRUE(CubemapGPUBlend(&a, &a, 1.0f, &copy));
    std::vector<Object*> materials;
    Object::FindObjectsOfType(Orlim::Material::GetClassIDStatic(), &materials);
    int destroyed = 0;
    for (Object* object : materials)
    {
        // The blend's material is known only by its shader's name, and a material without a shader
        // is passed over. The list was gathered before the loop, so destroying an object doesn't
        // disturb the walk.
        Shader* shader = static_cast<Orlim::Material*>(object)->GetShader();
        if (shader != nullptr && std::string(shader->GetName()) == "Hidden/CubeBlend")
        {
            DestroySingleObject(object);
            ++destroyed;
        }
    }
    ASSERT_EQ(destroyed, 1) << "the blend keeps one hidden material";
    // Blackens the result of the first blend. Without this the second blend could do nothing and
    // the colours left from the first would still pass.
    for (int face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(&copy, 0, face);
        m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    }
    RenderTexture::SetActive(nullptr);
    ASSERT_TRUE(CubemapGPUBlend(&a, &a, 1.0f, &copy));
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(FacePixel(copy, face, 0), kFaceColors[face]) << "face " << face;
}

// The clean-up of the GPU utilities destroys the hidden materials it lets go of.
TEST_P(ProbeRenderingTestOnEachDevice, ReleasingTheProbeMaterialsDestroysTheThreeHiddenMaterials)
{
    RenderTexture& a = NewCube(8, true);
    RenderTexture& b = NewCube(8, true);
    // The blend and the convolution together bring all three hidden materials into being, which
    // the count of 3 below confirms before the release is tried.
    ASSERT_TRUE(CubemapGPUBlend(&a, &a, 1.0f, &b));
    EXPECT_EQ(CubemapGPUConvolution(&a, &b, true, 63, 1, 1, false), 0u);
    // Searches the live objects afresh on each call, so the same lambda serves before the release,
    // after it and after the next use.
    const auto countProbeMaterials = []() {
        std::vector<Object*> materials;
        Object::FindObjectsOfType(Orlim::Material::GetClassIDStatic(), &materials);
        int count = 0;
        for (Object* object : materials)
        {
            Shader* shader = static_cast<Orlim::Material*>(object)->GetShader();
            const std::string name = shader != nullptr ? shader->GetName() : "";
            count += name == "Hidden/CubeBlend" || name == "Hidden/CubeBlur" || name == "Hidden/CubeCopy" ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(countProbeMaterials(), 3);
    ReleaseProbeRendererMaterials();
    EXPECT_EQ(countProbeMaterials(), 0);
    ASSERT_TRUE(CubemapGPUBlend(&a, &a, 1.0f, &b)) << "made again on the next use";
    // One and not three: a blend makes again only the material it uses itself.
    EXPECT_EQ(countProbeMaterials(), 1);
}

// A convolution that starts at level 2 without skipping the copy first brings level 1 of
// the source into the destination, every face of it.
TEST_P(ProbeRenderingTestOnEachDevice, AConvolutionFromLevelTwoFirstCopiesLevelOneOfEveryFaceIntoTheDestination)
{
    RenderTexture& source = NewCube(8, true);
    RenderTexture& destination = NewCube(8, true);
    const Pixel black[6] = {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}};
    FillFaces(source, 1, kFaceColors);
    // The destination's level 1 starts black, a colour that none of the six faces has, so a face
    // the copy misses can't pass by chance.
    FillFaces(destination, 1, black);
    EXPECT_EQ(CubemapGPUConvolution(&source, &destination, false, 63, 2, 1, false), 0u) << "no level past the copy";
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(FacePixel(destination, face, 1), kFaceColors[face]) << "face " << face;
}

// Each specular mip of a finished convolution reads the blurred pyramid at its own level.
// Levels 0 to 6 are given (level m grey m / 8) and only the 1x1 level is blurred (from the
// uniform level 6), so what a mip shows, times 8, is the level it read.
TEST_P(ProbeRenderingTestOnEachDevice, TheSpecularMipsOfA128CubeReadThePyramidAtTheirRoughnessLevels)
{
    RenderTexture& source = NewCube(128, true);
    RenderTexture& destination = NewCube(128, true);
    for (int level = 0; level <= 6; ++level)
        for (int face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(&source, level, face);
            // The grey carries the level's number: level 6 is 0.75, read back as 191, and 191 /
            // 255 * 8 gives 5.99. A read between two levels gives a grey between theirs, so a
            // result of 2.728 means a blend of levels 2 and 3.
            const float grey = float(level) / 8.0f;
            m_Device->Clear(1, ColorRGBAf(grey, grey, grey, 1), 1.0f, 0);
        }
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(CubemapGPUConvolution(&source, &destination, true, 63, 7, ~0u, true), 1u) << "finished with every face";
    // The levels a size of 128 reads at each roughness; those above 6 read the blurred 1x1 level, itself level 6's grey.
    const float kLevelsRead[7] = {2.728f, 4.222f, 5.122f, 5.728f, 6.0f, 6.0f, 6.0f};
    // The finished mips are read from the source, not from the destination. One step of 8 bits is
    // 8 / 255, about 0.031 of a level, so the tolerance of 0.08 allows for a little over two steps
    // of rounding.
    for (int mip = 1; mip <= 7; ++mip)
        for (int face = 0; face < 6; ++face)
        {
            const Pixel p = FacePixel(source, face, mip);
            EXPECT_NEAR(float(p.r) / 255.0f * 8.0f, kLevelsRead[mip - 1], 0.08f) << "mip " << mip << ", face " << face << ": " << p;
        }
    // Level 0 was cleared to grey 0, so black here means the convolution left it alone.
    EXPECT_EQ(FacePixel(source, 0, 0), (Pixel{0, 0, 0, 255})) << "the sharp capture stays at mip 0";
}

TEST_P(ProbeRenderingTestOnEachDevice, EachSlicingModeQueuesItsJobsAndAPendingProbeQueuesNoMore)
{
    struct Case { const char* name; int slicing; int jobs; };
    // The job counts return in later tests as updates: an individual faces probe finishes with its
    // eighth, and one that takes all faces at once is done after three.
    const Case kCases[] = {{"all faces at once", ReflectionProbe::kAllFacesAtOnce, 3}, {"individual faces", ReflectionProbe::kIndividualFaces, 8}};
    for (const Case& c : kCases)
    {
        ReflectionProbe& probe = AddRealtimeProbe(ReflectionProbe::kRefreshViaScripting, c.slicing);
        ReflectionProbes& manager = GetReflectionProbes();
        // Counts are taken relative to this one, so the second case doesn't depend on what the
        // first left queued.
        const int before = manager.GetPendingJobCount();
        const int id = probe.ScheduleRender(probe.GetTimeSlicingMode(), 0, false);
        EXPECT_EQ(manager.GetPendingJobCount() - before, c.jobs) << c.name;
        // While a render is pending, a further request joins it and returns its id instead of
        // queueing another.
        EXPECT_EQ(probe.ScheduleRender(probe.GetTimeSlicingMode(), 0, false), id) << c.name << ": the same render again";
        EXPECT_EQ(manager.GetPendingJobCount() - before, c.jobs) << c.name << ": nothing more queued";
        m_ProbeObjects.back()->Deactivate(Orlim::kNormalDeactivate);
        EXPECT_EQ(manager.GetPendingJobCount(), before) << c.name << ": removing the probe drops its jobs";
    }
}

TEST_P(ProbeRenderingTestOnEachDevice, AnIndividualFacesProbeFinishesWithItsEighthUpdate)
{
    ReflectionProbe& probe = AddRealtimeProbe(ReflectionProbe::kRefreshViaScripting, ReflectionProbe::kIndividualFaces);
    const int id = probe.ScheduleRender(probe.GetTimeSlicingMode(), 0, false);
    for (int update = 1; update <= 8; ++update)
    {
        GetReflectionProbes().Update();
        // Checked after every update, so finishing early fails as well as finishing late. Eight
        // queued jobs ending with the eighth update means one job an update; six of them render a
        // face, as the count below shows.
        EXPECT_EQ(probe.IsFinishedRendering(id), update == 8) << "after update " << update;
    }
    EXPECT_EQ(s_CaptureRenders, 6) << "one face a render";
    EXPECT_NE(probe.GetTexture(), static_cast<Texture*>(builtintex::GetBlackCube())) << "the probe shows its realtime texture";
}

TEST_P(ProbeRenderingTestOnEachDevice, AFullRefreshRendersOncePerBounceInOneFrame)
{
    struct Case { int bounces; int captures; };
    // Each bounce captures the whole cube again, six faces at a time: 1 bounce gives 6 renders, 3
    // bounces give 18.
    for (const Case& c : {Case{1, 6}, Case{3, 18}})
    {
        m_Settings->SetReflectionBounces(c.bounces);
        ReflectionProbe& probe = AddRealtimeProbe(ReflectionProbe::kRefreshOnAwake, ReflectionProbe::kNoTimeSlicing);
        // No ScheduleRender is needed, as the probe refreshes on awake; a single Update must do
        // all the captures. The count restarts here so that the first case's 6 don't add to the
        // second's 18.
        s_CaptureRenders = 0;
        GetReflectionProbes().Update();
        EXPECT_EQ(s_CaptureRenders, c.captures) << c.bounces << " bounces";
        EXPECT_FALSE(probe.IsPending());
        // Leaves the next case with only its own probe active.
        m_ProbeObjects.back()->Deactivate(Orlim::kNormalDeactivate);
    }
}

TEST_P(ProbeRenderingTestOnEachDevice, ProbesOfEqualSettingsRenderedInTurnShareOnePooledRenderer)
{
    ReflectionProbe& first = AddRealtimeProbe(ReflectionProbe::kRefreshViaScripting, ReflectionProbe::kAllFacesAtOnce);
    ReflectionProbe& second = AddRealtimeProbe(ReflectionProbe::kRefreshViaScripting, ReflectionProbe::kAllFacesAtOnce);
    const int a = first.ScheduleRender(first.GetTimeSlicingMode(), 0, false);
    const int b = second.ScheduleRender(second.GetTimeSlicingMode(), 0, false);
    // Both renders are queued before the first update, and each needs three, so six updates finish
    // the two. The second can then take over the renderer the first has given back, which leaves
    // one in the pool.
    for (int update = 0; update < 6; ++update)
        GetReflectionProbes().Update();
    EXPECT_TRUE(first.IsFinishedRendering(a));
    EXPECT_TRUE(second.IsFinishedRendering(b));
    EXPECT_EQ(GetReflectionProbes().GetRendererPool().size(), 1u);
}

TEST_P(ProbeRenderingTestOnEachDevice, ARenderIntoATargetTextureFinishesAndFillsTheTarget)
{
    ReflectionProbe& probe = AddRealtimeProbe(ReflectionProbe::kRefreshViaScripting, ReflectionProbe::kAllFacesAtOnce);
    // The capture clears to red and the test adds nothing to draw, so every face of the target
    // should be plain red.
    probe.SetClearFlags(2);
    probe.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    // The target has the probe's own resolution of 16. It is passed by instance id, where the
    // other tests pass 0.
    RenderTexture& target = NewCube(16, true);
    const int id = probe.ScheduleRender(probe.GetTimeSlicingMode(), target.GetInstanceID(), false);
    for (int update = 0; update < 3; ++update)
        GetReflectionProbes().Update();
    EXPECT_TRUE(probe.IsFinishedRendering(id));
    EXPECT_FALSE(probe.IsPending());
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(FacePixel(target, face, 0), (Pixel{255, 0, 0, 255})) << "face " << face << " shows the capture's background";
}

TEST_P(ProbeRenderingTestOnEachDevice, AForwardObjectReflectsTheCubemapItsProbeSampleNames)
{
    // The scene's default reflection, one colour on every face.
    RenderTexture& sky = NewCube(8, false);
    // With one colour on all faces, the direction in which the shader samples the cube makes no
    // difference.
    for (int face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(&sky, 0, face);
        m_Device->Clear(1, ColorRGBAf(1, 0.5f, 0, 1), 1.0f, 0);
    }
    RenderTexture::SetActive(nullptr);
    GetReflectionProbes().SetDefaultTexture(PPtr<Texture>(&sky), 1.0f);

    // The fragment program writes the cube's sample and nothing else, so neither lighting nor the
    // material's white colour can alter the result.
    const std::string shader = std::string("Shader \"Test/Reflective\" {\nSubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off\n"
                                           "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
                                           "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
                                           "#ifdef FRAGMENT\nuniform samplerCube orlim_SpecCube0;\n"
                                           "void main() { gl_FragColor = textureCube(orlim_SpecCube0, vec3(0.3, 0.2, 1.0)); }\n#endif\n"
                                           "\" } } } }\n}\n");
    // The camera clears to blue. If the square weren't drawn, the centre would read 0, 0, 255 and
    // all three checks would fail.
    Camera& camera = AddCamera(Vector3f(0, 0, 0), ColorRGBAf(0, 0, 1, 1));
    AddMeshRenderer(Vector3f(0, 0, 5), NewSquare(2.0f), NewMaterial(NewShader(shader), ColorRGBAf(1, 1, 1, 1)));
    RenderFrame(camera);
    const Pixel centre = At(ReadBack(), 16, 16);
    // The manager stops naming the cube before TearDown destroys it. This comes ahead of the
    // checks, once the picture has been read.
    GetReflectionProbes().SetDefaultTexture(PPtr<Texture>(), 1.0f);
    EXPECT_NEAR(centre.r, 255, 2);
    // Half of 255 is 127.5, which may be stored as 127 or 128; the tolerance of 2 covers either.
    EXPECT_NEAR(centre.g, 128, 2);
    EXPECT_NEAR(centre.b, 0, 2);
}

// Shutting the player down destroys every object before the classes clean up: the pooled
// renderers' textures are gone by then, and the pool must not destroy them a second time.
TEST_P(ProbeRenderingTestOnEachDevice, ThePoolCleansUpAfterItsTexturesWereDestroyedWithEveryOtherObject)
{
    AddRealtimeProbe(ReflectionProbe::kRefreshOnAwake, ReflectionProbe::kNoTimeSlicing);
    GetReflectionProbes().Update();
    // The refresh must have left a renderer in the pool, or the clean-up below would have nothing
    // to get wrong.
    ASSERT_FALSE(GetReflectionProbes().GetRendererPool().empty());
    // Scene objects first, then every texture left, as the shutdown destroys them.
    for (Orlim::GameObject* gameObject : m_ProbeObjects)
    {
        gameObject->Deactivate(Orlim::kNormalDeactivate);
        DestroyGameObjectAndComponents(*gameObject);
    }
    // These objects are already destroyed, and TearDown would otherwise destroy them again.
    m_ProbeObjects.clear();
    std::vector<Object*> textures;
    Object::FindObjectsOfType(RenderTexture::GetClassIDStatic(), &textures);
    ASSERT_FALSE(textures.empty());
    for (Object* texture : textures)
        DestroySingleObject(texture);
    // What the pool's textures freed would now be: new textures of the same kind.
    std::vector<int> later;
    // As many new textures as were destroyed, so that one of them may well take the place of a
    // pooled one. Only ids are kept, as an id can be looked up even after its texture has gone.
    for (size_t i = 0; i < textures.size(); ++i)
        later.push_back(NewCube(16, true).GetInstanceID());
    ReflectionProbes::CleanupClass();
    // TearDown calls CleanupClass once more, so the manager has to exist again by then.
    ReflectionProbes::InitializeClass();
    for (int id : later)
        EXPECT_NE(Object::IDToPointer(id), nullptr) << "a texture the pool never owned was destroyed with it";
}
