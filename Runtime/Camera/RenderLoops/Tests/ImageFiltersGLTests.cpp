// A camera's image effects run for real on the headless device: the chain carries the
// camera's picture from effect to effect into the screen, and the blits draw their passes.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/GraphicsHelper.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

using namespace RenderLoopTesting;

namespace
{
    // Every pass adds its _Color to what is there, whatever the source.
    std::string AddingShader(int passes)
    {
        // With additive blending the result counts the passes drawn: over black, one pass of the
        // default colour leaves 0.25 and three leave 0.75.
        std::string text = "Shader \"Test/Adding\" { Properties { _Color (\"Color\", Color) = (0.25, 0.25, 0.25, 1) } SubShader {\n";
        for (int i = 0; i < passes; ++i)
            text += std::string("Pass { ZTest Always ZWrite Off Cull Off Blend One One\nProgram \"vp\" { SubProgram \"opengl \" { \"") +
                    kUniformColorGLSLProgram + "\" } } }\n";
        return text + "} }\n";
    }

    // A first sub-shader above the level-of-detail limit with one pass, then the one drawn with three.
    std::string AddingShaderBelowALimitedFirst()
    {
        // The same pass text goes once into the first sub-shader and three times into the second,
        // so the brightness of a full blit tells which of them supplied the passes.
        std::string pass = std::string("Pass { ZTest Always ZWrite Off Cull Off Blend One One\nProgram \"vp\" { SubProgram \"opengl \" { \"") +
                           kUniformColorGLSLProgram + "\" } } }\n";
        return "Shader \"Test/AddingLOD\" { Properties { _Color (\"Color\", Color) = (0.25, 0.25, 0.25, 1) }\n"
               "SubShader { LOD 500\n" + pass + "}\nSubShader { LOD 100\n" + pass + pass + pass + "} }\n";
    }

    // The source at half brightness.
    const char* const kHalvingShader = R"SHADER(Shader "Test/Halving" { Properties { _MainTex ("Texture", 2D) = "white" {} }
SubShader { Pass { ZTest Always ZWrite Off Cull Off
Program "vp" { SubProgram "opengl " { "!!GLSL
varying vec2 v_UV;
#ifdef VERTEX
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; }
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
void main() { gl_FragColor = texture2D(_MainTex, v_UV) * 0.5; }
#endif
" } } } } }
)SHADER";

    // The effects are plain functions with no access to the fixture, so they report through this
    // shared list. It outlives a test: SetUp empties it, and a test that renders again must clear
    // it first.
    std::vector<std::string> s_Trace;
    // Set by AddGreenSquareScene, which therefore has to run before a frame that uses HalveEffect.
    Orlim::Material* s_HalvingMaterial = nullptr;

    // Records effect and component class, as in "halve@Transform", and adds ">screen" when the
    // destination is null. The owner must be a component, as the cast does not check it.
    void TraceName(Object* owner, const char* effect, RenderTexture* destination)
    {
        s_Trace.push_back(std::string(effect) + "@" + static_cast<Orlim::Component*>(owner)->GetClassName() + (destination != nullptr ? "" : ">screen"));
    }
    void CopyEffect(Object* owner, RenderTexture* source, RenderTexture* destination)
    {
        TraceName(owner, "copy", destination);
        ImageFilters::Blit(source, destination);
    }
    void HalveEffect(Object* owner, RenderTexture* source, RenderTexture* destination)
    {
        TraceName(owner, "halve", destination);
        // Pass -1 draws every pass of the material, here its single one.
        ImageFilters::Blit(source, destination, s_HalvingMaterial, -1, true, -1);
    }

    // Destroys the component of the effect that follows, as a script's effect may.
    int s_VictimID = 0;
    void DestroyingEffect(Object* owner, RenderTexture* source, RenderTexture* destination)
    {
        TraceName(owner, "destroy", destination);
        // The victim is looked up by instance ID, so the test can ask afterwards whether it still
        // exists; a stored pointer would dangle. It goes before the blit, while the chain is still
        // running.
        DestroyObjectHighLevel(Object::IDToPointer(s_VictimID), false);
        ImageFilters::Blit(source, destination);
    }

    // Adds what image effects need beyond a scene: the render buffer pool that lends the chain its
    // targets, and a ScriptMapper holding the built-in blit copy shader.
    class ImageFiltersTest : public SceneTest<32, 32>
    {
    protected:
        void SetUp() override
        {
            SceneTest::SetUp();
            // Without a device nothing below is made. TearDown makes the same check, so it does
            // not release what never existed.
            if (m_Device == nullptr)
                return;
            InitRenderBufferManager();
            m_Mapper = Produce<ScriptMapper>();
            SetManagerPtrInContext(kScriptMapperSlot, m_Mapper);
            for (const BuiltinShaderSource& source : GetBuiltinShaderSources())
                if (std::string(source.resourceName) == "Internal-BlitCopy.shader")
                    m_Mapper->AddShader(NewShader(source.source));
            s_Trace.clear();
        }

        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                // The pool is emptied, then the manager destroyed, both before the base class
                // tears down the scene they were used with.
                GetRenderBufferManager().Cleanup();
                CleanupRenderBufferManager();
                SetManagerPtrInContext(kScriptMapperSlot, nullptr);
                DestroySingleObject(m_Mapper);
                // The pointer is static and would outlive this test's material, so it is reset for
                // the next test.
                s_HalvingMaterial = nullptr;
            }
            SceneTest::TearDown();
        }

        // A green square before a camera that clears to blue; the halving material made.
        Camera& AddGreenSquareScene();

        ScriptMapper* m_Mapper = nullptr;
    };

    // Each colour fills a single channel, so halving shows as 255 becoming 128 there while the
    // others stay 0.
    const ColorRGBAf kFilterBlue(0, 0, 1, 1), kFilterGreen(0, 1, 0, 1);

    Camera& ImageFiltersTest::AddGreenSquareScene()
    {
        Camera& camera = AddCamera(Vector3f(0, 0, -5), kFilterBlue);
        // The square covers the centre of the 32 by 32 picture but not its corner, so pixel 16,16
        // shows the square and 0,0 the background.
        AddMeshRenderer(Vector3f(0, 0, 0), NewSquare(1.0f), NewMaterial(NewShader(SolidShader("Test/Solid")), kFilterGreen));
        s_HalvingMaterial = &NewMaterial(NewShader(kHalvingShader), kFilterGreen);
        return camera;
    }
}
namespace
{
class ImageFiltersTestOnEachDevice : public OnEachHeadlessDevice<ImageFiltersTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(ImageFiltersTestOnEachDevice);
}


TEST_P(ImageFiltersTestOnEachDevice, EffectsRunInTheOrderAddedPerComponentAndCarryThePictureIntoTheScreen)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Camera& camera = AddGreenSquareScene();
    Orlim::GameObject& gameObject = camera.GetGameObject();
    // Index 0 is the Transform and index 1 the Camera, as the class names in the trace confirm.
    // This component order, not the order of adding, decides whose effects run first.
    Object* transform = gameObject.GetComponentPtrAtIndex(0);
    Object* cameraComponent = gameObject.GetComponentPtrAtIndex(1);
    // The camera's own effect is added first, yet runs after both of the transform's.
    camera.AddImageFilter({cameraComponent, &CopyEffect, false, false});
    // Within one component the order of adding holds, so halve comes before copy.
    camera.AddImageFilter({transform, &HalveEffect, false, false});
    camera.AddImageFilter({transform, &CopyEffect, false, false});

    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    // Only the last effect gets a null destination; the two before it write into targets that the
    // next one reads.
    EXPECT_EQ(s_Trace, (std::vector<std::string>{"halve@Transform", "copy@Transform", "copy@Camera>screen"}));
    const Pixel centre = At(pixels, 16, 16), corner = At(pixels, 0, 0);
    // Half of 255 is 127.5, and the tolerance of 2 takes up rounding. A picture halved twice would
    // give about 64, one not halved 255.
    EXPECT_NEAR(int(centre.g), 128, 2) << "the green square through the halving effect: " << centre;
    EXPECT_EQ(int(centre.r), 0);
    EXPECT_NEAR(int(corner.b), 128, 2) << "the blue background through it too: " << corner;
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "every chain target went back to the pool";

    // Removing the copy of the transform removes its one entry; the camera's stays.
    camera.RemoveImageFilter({transform, &CopyEffect, false, false});
    // An entry is matched by component and function together, so the camera's CopyEffect survives
    // the removal of the transform's.
    camera.RemoveImageFilter({transform, &HalveEffect, false, false});
    s_Trace.clear();
    RenderFrame(camera);
    EXPECT_EQ(s_Trace, (std::vector<std::string>{"copy@Camera>screen"}));
    EXPECT_EQ(At(ReadBack(), 16, 16), (Pixel{0, 255, 0, 255})) << "a plain copy shows the picture as drawn";
    camera.RemoveImageFilter({cameraComponent, &CopyEffect, false, false});
}

TEST_P(ImageFiltersTestOnEachDevice, AnEffectWhoseComponentAnEarlierEffectDestroyedIsSkippedAndThePicturePasses)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Camera& camera = AddGreenSquareScene();
    Orlim::GameObject& gameObject = camera.GetGameObject();
    Object* transform = gameObject.GetComponentPtrAtIndex(0);
    // Added after the Transform and the Camera, this component comes later in the order. Its
    // effect thus runs after the transform's although it is registered first, which gives
    // DestroyingEffect time to remove it.
    Orlim::Component* victim = AddComponent(gameObject, "MeshFilter");
    ASSERT_NE(victim, nullptr);
    s_VictimID = victim->GetInstanceID();
    camera.AddImageFilter({victim, &HalveEffect, false, false});
    camera.AddImageFilter({transform, &DestroyingEffect, false, false});

    RenderFrame(camera);
    // There is no ">screen" here: another effect was still due when this one started, so it got an
    // intermediate target. The chain itself must bring that picture to the screen once the last
    // effect drops out.
    EXPECT_EQ(s_Trace, (std::vector<std::string>{"destroy@Transform"}));
    EXPECT_EQ(Object::IDToPointer(s_VictimID), nullptr);
    // Full green also proves that the halving was skipped, as it would have left about 128.
    EXPECT_EQ(At(ReadBack(), 16, 16), (Pixel{0, 255, 0, 255})) << "the picture reaches the screen as drawn";
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);
    camera.RemoveImageFilter({transform, &DestroyingEffect, false, false});
}

TEST_P(ImageFiltersTestOnEachDevice, ABlitDrawsEveryPassForPassMinusOneOnePassForItsNumberAndNamesABadOne)
{
    // The two bad pass numbers below log these errors on purpose. Both allowances are declared
    // ahead of the skip and last for the whole test.
    AllowLogged provoked1(LogType_Error, "Invalid pass number (-2) for Graphics.Blit. Material=Adding, npasses=3");
    AllowLogged provoked2(LogType_Error, "Invalid pass number (3) for Graphics.Blit. Material=Adding, npasses=3");
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Shader& shader = NewShader(AddingShader(3));
    Orlim::Material& material = NewMaterial(shader, ColorRGBAf(0.25f, 0.25f, 0.25f, 1));
    // The expected messages quote this name.
    material.SetName("Adding");
    // A linear target stores the blended sums unconverted, so 0.75 reads back as 191.
    RenderTexture* target = GetRenderBufferManager().GetTempBuffer(8, 8, 0, 0, 0, kRTReadWriteLinear, 1);
    ASSERT_NE(target, nullptr);
    struct Case { int pass; int expected; const char* message; };
    // One pass adds 0.25, or 63.75 of 255, read as 64; three add 191.25, read as 191. Valid
    // numbers are 0 to 2, with -1 for all of them. A bad one draws nothing and leaves the cleared
    // 0.
    const Case kCases[] = {
        {-1, 191, nullptr},
        {1, 64, nullptr},
        {3, 0, "Invalid pass number (3) for Graphics.Blit. Material=Adding, npasses=3"},
        {-2, 0, "Invalid pass number (-2) for Graphics.Blit. Material=Adding, npasses=3"},
    };
    for (const Case& c : kCases)
    {
        RenderTexture::SetActive(target);
        // The passes add to what is there, so without a clear each case would start from the sum
        // of the one before.
        GraphicsHelper::Clear(7, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, *Techne::g_SharedPassContext);
        // Made anew for each case, so it holds only the messages of the blit below.
        TestLogCapture log;
        ImageFilters::Blit(nullptr, target, &material, c.pass, true, -1);
        const std::vector<Pixel> pixels = ReadBack(8, 8);
        EXPECT_NEAR(int(pixels[0].r), c.expected, 2) << "pass " << c.pass;
        // An exact comparison: a bad pass logs its one message and a valid one logs nothing.
        EXPECT_EQ(log.Messages(), c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>()) << "pass " << c.pass;
    }
    // The target stops being the active one before it goes back to the pool, so nothing draws into
    // a texture that is free to be lent again.
    RenderTexture::SetActive(nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(target);
}

TEST_P(ImageFiltersTestOnEachDevice, ABlitDrawsThePassesOfTheSubShaderInUseWhenAFirstOneIsAboveTheLevelOfDetail)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    // The limit applies to every shader, so it is saved here and put back at the end for the tests
    // that follow.
    const int savedLOD = Shader::GetGlobalMaximumShaderLOD();
    Shader& shader = NewShader(AddingShaderBelowALimitedFirst());
    // A limit of 200 rules out the sub-shader of LOD 500 and admits the one of LOD 100, at index
    // 1. The shader already exists, so its choice has to follow the change.
    Shader::SetGlobalMaximumShaderLOD(200);
    ASSERT_EQ(shader.GetActiveSubShaderIndex(), 1);
    Orlim::Material& material = NewMaterial(shader, ColorRGBAf(0.25f, 0.25f, 0.25f, 1));
    RenderTexture* target = GetRenderBufferManager().GetTempBuffer(8, 8, 0, 0, 0, kRTReadWriteLinear, 1);
    ASSERT_NE(target, nullptr);
    // Both cases fail if passes come from the first sub-shader: it has one pass, so -1 would give
    // 64 instead of 191, and pass 2 would not exist.
    const struct { int pass; int expected; } kCases[] = {{-1, 191}, {2, 64}};
    for (const auto& c : kCases)
    {
        RenderTexture::SetActive(target);
        GraphicsHelper::Clear(7, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, *Techne::g_SharedPassContext);
        TestLogCapture log;
        ImageFilters::Blit(nullptr, target, &material, c.pass, true, -1);
        EXPECT_NEAR(int(ReadBack(8, 8)[0].r), c.expected, 2) << "pass " << c.pass;
        EXPECT_TRUE(log.Messages().empty()) << "pass " << c.pass;
    }
    RenderTexture::SetActive(nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(target);
    Shader::SetGlobalMaximumShaderLOD(savedLOD);
}

namespace
{
    Orlim::Material* s_OverlayMaterial = nullptr;

    // A debug overlay over the whole target the camera draws into, in _Color.
    void DrawRedOverlay(const Camera&)
    {
        s_Trace.push_back("overlay");
        // The blit goes into whatever target is active when the callback runs, so the overlay
        // becomes part of the picture that the image effects read next. The source is null because
        // the overlay shader draws plain _Color.
        ImageFilters::Blit(nullptr, RenderTexture::GetActive(), s_OverlayMaterial, -1, false, -1);
    }
}

TEST_P(ImageFiltersTestOnEachDevice, DebugOverlaysDrawnAfterTheRenderLoopPassThroughTheImageEffects)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Camera& camera = AddGreenSquareScene();
    // Without a depth test the overlay covers the square as well as the background, so centre and
    // corner must both turn red.
    s_OverlayMaterial = &NewMaterial(NewShader(SolidShader("Test/Overlay", "ZTest Always ZWrite Off")), ColorRGBAf(1, 0, 0, 1));
    Object* transform = camera.GetGameObject().GetComponentPtrAtIndex(0);
    camera.AddImageFilter({transform, &HalveEffect, false, false});
    // The callback list is global, so the function stays registered beyond this frame until it is
    // unregistered at the end; otherwise it would draw into other tests' frames with a stale
    // material.
    GlobalCallbacks::Get().afterCameraRenderLoop.Register(&DrawRedOverlay);
    RenderFrame(camera);
    // The order is the point: an overlay drawn after the effects would reach the screen at full
    // red, 255, not 128.
    EXPECT_EQ(s_Trace, (std::vector<std::string>{"overlay", "halve@Transform>screen"}));
    const Pixel centre = At(ReadBack(), 16, 16), corner = At(ReadBack(), 0, 0);
    EXPECT_NEAR(int(centre.r), 128, 2) << "the overlay through the halving effect: " << centre;
    EXPECT_EQ(int(centre.g), 0);
    EXPECT_NEAR(int(corner.r), 128, 2) << corner;

    // A disabled camera has no overlay; a script's render of it does.
    camera.SetEnabled(false);
    s_Trace.clear();
    RenderFrame(camera);
    // An empty trace means that the disabled camera ran neither the overlay nor its image effect.
    EXPECT_EQ(s_Trace, std::vector<std::string>{});
    CullResults results;
    // Culling fills the results that Render takes, so it has to come first. With the standalone
    // flag the camera renders although it is still disabled, and both the overlay and the effect
    // run again.
    camera.StandaloneCull(nullptr, "", results);
    camera.Render(results, *Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget | Camera::kRenderFlagStandalone);
    EXPECT_EQ(s_Trace, (std::vector<std::string>{"overlay", "halve@Transform>screen"}));
    GlobalCallbacks::Get().afterCameraRenderLoop.Unregister(&DrawRedOverlay);
    camera.RemoveImageFilter({transform, &HalveEffect, false, false});
}
