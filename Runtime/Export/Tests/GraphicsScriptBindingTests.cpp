// The drawing, immediate-mode, screen, shader and primitive calls as scripts make them,
// on the headless legacy device with the built-in resources written and mounted: what
// the scripts draw is read back from the frame.
#include <gtest/gtest.h>
#include <GL/glew.h>
#include <algorithm>
#include <string>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"

namespace
{
    using namespace RenderLoopTesting;

    // The cast is unchecked, so this is only for cases that return a string or null. Null becomes
    // "<null>" and shows up as a plain mismatch in the comparison.
    std::string TextOf(MonoObject* result)
    {
        return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
    }

    // Hands back the raw result for the cases that return something other than text, such as a
    // game object or a boxed bool.
    MonoObject* Call(const char* name, void** arguments = nullptr, int count = 0)
    {
        return InvokeScriptCase("GraphicsScriptCases", name, arguments, count);
    }

    std::string GraphicsCase(const char* name) { return TextOf(Call(name)); }

    std::string ObjectCase(const char* name, Object* object)
    {
        void* arguments[] = {Scripting::ScriptingWrapperFor(object)};
        return TextOf(Call(name, arguments, 1));
    }

    // Counts entries that contain the text anywhere, so one entry counts once even if the text
    // occurs in it twice.
    int CountLogged(const BindingLogCapture& log, const std::string& text)
    {
        return int(std::count_if(log.entries.begin(), log.entries.end(), [&](const BindingLogEntry& e) { return e.text.find(text) != std::string::npos; }));
    }

    class GraphicsScriptTest : public GUIDrawing::GUISceneTest<64, 64>
    {
    protected:
        void SetUp() override
        {
            // Cameras cull in jobs.
            CreateJobSystem();
            GUIDrawing::GUISceneTest<64, 64>::SetUp();
        }

        void TearDown() override
        {
            // Draw requests are dropped while the scene still stands. A test that stops at a
            // failed assertion may leave some behind, and they must not reach the next test.
            Orlim::GetRendererScene().ClearIntermediateRenderers();
            GUIDrawing::GUISceneTest<64, 64>::TearDown();
        }
    };
}

// The accepted numbers are OpenGL's own: 1 lines, 4 triangles, 5 triangle strip, 7 quads. Points
// (0), line loop (2), line strip (3) and triangle fan (6) are the ones that raise.
TEST_F(GraphicsScriptTest, GLBeginRaisesForEveryModeButLinesTrianglesStripsAndQuads)
{
    ASSERT_NE(m_Device, nullptr);
    const std::string raised = "OrlimException:Invalid mode for GL.Begin";
    EXPECT_EQ(GraphicsCase("BeginModes"), "0=" + raised + " 2=" + raised + " 3=" + raised + " 6=" + raised + " 1=ok 4=ok 5=ok 7=ok");
}

TEST_F(GraphicsScriptTest, TheSixteenthPushLogsThreeFullStacksAndPopsRestoreTheFifteenInReverse)
{
    ASSERT_NE(m_Device, nullptr);
    BindingLogCapture log;
    // One refused push accounts for all three messages, and so does the one pop that finds
    // nothing. With sixteen of each, fifteen pops succeed, and the last leaves the matrix of save
    // 0 in place, hence the second 0 at the end of the text.
    ExpectLogged provoked1(LogType_Error, "Matrix stack full depth reached", 3);
    ExpectLogged provoked2(LogType_Error, "Matrix stack empty", 3);
    // Push i saves the world matrix of translation i; the sixteenth is refused, so the
    // first pop already gives back the fifteenth save (14) and the last finds it empty.
    EXPECT_EQ(GraphicsCase("SixteenPushesAndPops"), "14 13 12 11 10 9 8 7 6 5 4 3 2 1 0 0");
    EXPECT_EQ(CountLogged(log, "Matrix stack full depth reached"), 3);
    EXPECT_EQ(CountLogged(log, "Matrix stack empty"), 3);
}

TEST_F(GraphicsScriptTest, APopWithoutAPushLogsThreeEmptyStacksAndMultMatrixReplacesTheWorldMatrix)
{
    ASSERT_NE(m_Device, nullptr);
    {
        // The capture and its expected log live in this inner scope, so they cover the lone pop
        // and nothing of the matrix case after it.
        BindingLogCapture log;
        ExpectLogged provoked1(LogType_Error, "Matrix stack empty", 3);
        Call("PopWithoutPush");
        EXPECT_EQ(CountLogged(log, "Matrix stack empty"), 3);
    }
    // Multiplying the matrix onto itself would turn the 2 into a 4.
    EXPECT_EQ(GraphicsCase("MultMatrixReplaces"), "2") << "the matrix, not its square";
}

TEST_F(GraphicsScriptTest, PropertyBlockValuesDefaultsAndTheTextureCheckBeforeTheBlock)
{
    BindingLogCapture log;
    // The two messages are split over both cases below, one from each.
    ExpectLogged provoked1(LogType_Error, "Invalid argument for SetTexture()", 2);
    EXPECT_EQ(GraphicsCase("PropertyBlockValues"), "0 1,0 3.5 3 7 no texture 0");
    EXPECT_NE(log.Find("Invalid argument for SetTexture()"), nullptr);
    // A second capture starts empty, so the message of the first case can't satisfy the check on
    // the second.
    BindingLogCapture released;
    // A null texture logs without looking at the block; a value on a released block raises.
    EXPECT_EQ(GraphicsCase("PropertyBlockWithoutNativeBlock"), "ok NullReferenceException:GetRef");
    EXPECT_NE(released.Find("Invalid argument for SetTexture()"), nullptr);
}

// Both the logged message and the "ok" matter: the missing pass is reported in the log, and the
// script sees no exception.
TEST_F(GraphicsScriptTest, AnImmediateDrawBeforeAnySetPassLogsAndRaisesNothingForANullMesh)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "DrawMesh requires material.SetPass before!", 1);
    EXPECT_EQ(GraphicsCase("ImmediateDrawWithoutPass"), "ok");
    EXPECT_NE(log.Find("DrawMesh requires material.SetPass before!"), nullptr);
}

// A plane holds the points where normal * p + distance >= 0. The far limit z <= 1 is therefore -z
// + 1 >= 0 and reads "-1,1", as x >= -1 reads "1,1". Extraction needs room for 6 planes, and a box
// test takes 31 at most; the closing "ok" is a call that passes the checks.
TEST_F(GraphicsScriptTest, PlaneArraysTooShortOrTooLongAreRefusedBeforeAnythingIsReadOrWritten)
{
    // The identity's left plane is x >= -1: normal (1, 0, 0), distance 1; the far plane z <= 1.
    EXPECT_EQ(GraphicsCase("PlaneArrays"),
              "ArgumentException:The planes array must hold at least 6 planes 1,1 -1,1 True True False "
              "ArgumentException:At most 31 planes can be tested against a box ok");
}

TEST_F(GraphicsScriptTest, RenderTargetArraysShorterThanTheirBuffersAndBuffersWithoutSurfaceRaise)
{
    ASSERT_NE(m_Device, nullptr);
    // The three messages are put together below into seven outcomes in the order the script tries
    // them: two arrays without a buffer, two with too few actions, one call that works, and two
    // buffers without a surface.
    const std::string none = "ArgumentException:The color buffer array must hold at least one buffer";
    const std::string shorter = "ArgumentException:The load and store action arrays must hold one action per color buffer";
    const std::string surface = "ArgumentException:The render buffer has no surface";
    EXPECT_EQ(GraphicsCase("RenderTargetArrays"), none + " " + none + " " + shorter + " " + shorter + " ok " + surface + " " + surface);
}

TEST_F(GraphicsScriptTest, ActionsOfABufferKeptPastItsTexturesReleaseAreRefused)
{
    ASSERT_NE(m_Device, nullptr);
    // The four errors line up with the four zeros in the text. The closing 2 comes without a
    // further error.
    const ExpectLogged refused(LogType_Error, "RenderBufferHelper: a RenderBuffer of a RenderTexture released or destroyed since it was taken can't be used.", 4);
    EXPECT_EQ(GraphicsCase("StaleBufferActions"), "0 0 0 0 2");
}

// Each entry reads kind:object name/mesh name/material. The kinds 6 and -1 lie just outside the
// two ends of the valid range 0 to 5, and they give null without raising.
TEST_F(GraphicsScriptTest, PrimitivesOfTheSixKindsCarryTheirBuiltinMeshesAndOtherKindsGiveNull)
{
    EXPECT_EQ(GraphicsCase("PrimitiveNames"),
              "0:Sphere/New-Sphere/material 1:Capsule/New-Capsule/material 2:Cylinder/New-Cylinder/material 3:Cube/Cube/material "
              "4:Plane/New-Plane/material 5:Quad/Quad/material 6:null -1:null");
}

TEST_F(GraphicsScriptTest, ARendererKeepsACopyOfItsPropertyBlockAndANullDestinationRaisesFirst)
{
    Orlim::GameObject& gameObject = NewGameObject(Vector3f(0, 0, 0));
    MeshRenderer* renderer = Produce<MeshRenderer>();
    // The component is built by hand and not through a script or a scene load, so it is given its
    // default values here before it joins the object.
    renderer->Reset();
    gameObject.AddComponentInternal(renderer);
    EXPECT_EQ(ObjectCase("RendererPropertyBlock", renderer), "4 0 NullReferenceException:dest property block is null");
}

TEST_F(GraphicsScriptTest, SetPassAtThePassCountLogsTheCountAndReturnsFalse)
{
    ASSERT_NE(m_Device, nullptr);
    Orlim::Material& material = NewMaterial(NewShader(SolidShader("Test/Solid")), ColorRGBAf(1, 0, 0, 1));
    // The name is quoted in both expected messages, so it must be set before the script runs.
    material.SetName("Solid");
    BindingLogCapture log;
    // With one pass the only valid index is 0, so 1 and -1 probe both sides of the range. Each
    // message carries its own pass number and needs its own expectation. The text below is the
    // pass count followed by the two refused results.
    ExpectLogged provoked1(LogType_Error, "Trying to access pass 1, but material 'Solid' subshader (0) has only 1 valid passes.", 1);
    ExpectLogged provoked2(LogType_Error, "Trying to access pass -1, but material 'Solid' subshader (0) has only 1 valid passes.", 1);
    EXPECT_EQ(ObjectCase("SetPassOutOfRange", &material), "1 False False");
    EXPECT_NE(log.Find("Trying to access pass 1, but material 'Solid' subshader (0) has only 1 valid passes."), nullptr);
    EXPECT_NE(log.Find("Trying to access pass -1, but material 'Solid' subshader (0) has only 1 valid passes."), nullptr);
}

TEST_F(GraphicsScriptTest, VariantKeywordNamesAreTrimmedOfBlanksAndTabsAndBlankNamesSkipped)
{
    Shader& shader = NewShader(SolidShader("Test/Variants"));
    EXPECT_EQ(ObjectCase("VariantKeywordsAsWritten", &shader), "True True False True True 2 True 1");
}

TEST_F(GraphicsScriptTest, TheSleepTimeoutStaysOffAndARepeatedFullScreenValueMakesNoRequest)
{
    // A manager may already be in place. Only one made here is taken away again at the end. The
    // checks in between are all EXPECT, which don't leave the function, so that cleanup is always
    // reached.
    const bool installed = GetScreenManagerPtr() == nullptr;
    if (installed)
        SetScreenManager(ORLIM_NEW(ScreenManager, kMemManager)());
    EXPECT_EQ(GraphicsCase("ScreenValues"), "-1 " + std::to_string(GetScreenManager().GetCurrentResolution().width));
    EXPECT_EQ(GetScreenManager().GetRequestedFullScreen(), -1) << "windowed set to windowed: no request";
    // The script still reads False while the manager already holds the request as 1: setting the
    // value records a wish and does not switch at once.
    EXPECT_EQ(GraphicsCase("FullScreenTwice"), "False");
    EXPECT_EQ(GetScreenManager().GetRequestedFullScreen(), 1);
    if (installed)
        SetScreenManager(nullptr);
}

// A scene-wide draw of a script's primitive cube: seen by each camera of the frame and,
// once the frame's requests are cleared, by none of the next.
TEST_F(GraphicsScriptTest, AScriptsCubeDrawnForEveryCameraIsSeenByTwoCamerasAndGoneTheNextFrame)
{
    ASSERT_NE(m_Device, nullptr);
    // The script receives the shader's source text, not a shader object.
    void* arguments[] = {scripting_string_new(SolidShader("Test/ScriptSolid"))};
    MonoObject* cube = Call("DrawCubeForEveryCamera", arguments, 1);
    ASSERT_NE(cube, nullptr);
    // The script returns its wrapper, and the native object is taken from it. The cast is
    // unchecked, so the case has to return a game object.
    Orlim::GameObject* cubeObject = static_cast<Orlim::GameObject*>(Scripting::GetCachedPtrFromScriptingWrapper(cube));
    ASSERT_NE(cubeObject, nullptr);
    // The script made this object, so it has to be entered by hand in the fixture's list of game
    // objects.
    m_GameObjects.push_back(cubeObject);
    // The primitive itself is drawn too; its renderer is switched off so only the request is seen.
    cubeObject->QueryComponent<Renderer>()->SetEnabled(false);
    // One request stands for all cameras. It must survive the first camera's rendering for the
    // second one to see the cube.
    ASSERT_EQ(Orlim::GetRendererScene().GetIntermediateRenderers().GetRendererCount(), 1u);

    const ColorRGBAf blue(0, 0, 1, 1);
    Camera& first = AddCamera(Vector3f(0, 0, -3), blue);
    // This camera stands further back and a little to the side, yet the cube must still cover its
    // centre pixel.
    Camera& second = AddCamera(Vector3f(0.25f, 0, -4), blue);
    const Pixel red{255, 0, 0, 255};
    const Pixel background{0, 0, 255, 255};
    for (Camera* camera : {&first, &second})
    {
        RenderFrame(*camera);
        // The frame is read before the next camera renders, so each picture is judged by itself.
        const std::vector<Pixel> pixels = ReadBack();
        EXPECT_EQ(At(pixels, 32, 32), red) << "the cube at the centre";
        EXPECT_EQ(At(pixels, 1, 1), background) << "the clear colour in the corner";
    }

    // Plays the part of the end of a frame. The camera is unchanged and the primitive's own
    // renderer is off, so the missing request is the only reason for the centre to turn blue.
    Orlim::GetRendererScene().ClearIntermediateRenderers();
    RenderFrame(first);
    EXPECT_EQ(At(ReadBack(), 32, 32), background) << "next frame: the request is gone";
}

TEST_F(GraphicsScriptTest, GLDrawsWithTheChannelsOfTheLastSetPass)
{
    ASSERT_NE(m_Device, nullptr);
    Orlim::Material& material = NewMaterial(NewShader(SolidShader("Test/GLSolid")), ColorRGBAf(0, 1, 0, 1));
    // Starts from opaque black, which gives the half that is not drawn a known colour to compare
    // with.
    m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    void* arguments[] = {Scripting::ScriptingWrapperFor(&material)};
    MonoObject* set = Call("DrawLeftHalfWithGL", arguments, 1);
    // The result must be checked before it is unboxed, as unboxing reads straight from the object.
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(mono_object_unbox(set)));
    const std::vector<Pixel> pixels = ReadBack();
    const Pixel green{0, 255, 0, 255};
    const Pixel black{0, 0, 0, 255};
    // The frame is 64 wide, so the halves meet at x = 32. The columns 8 and 56 lie 24 pixels to
    // either side, where rounding at the edge can't matter.
    EXPECT_EQ(At(pixels, 8, 32), green) << "left half, in the material's colour";
    EXPECT_EQ(At(pixels, 56, 32), black) << "right half untouched";
}

namespace
{
    // Empty pieces are kept, so "a||b" gives "a", "", "b" and an empty text gives one empty piece.
    // A value that is blank therefore doesn't shift the positions of those after it.
    std::vector<std::string> SplitAtBars(const std::string& text)
    {
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start))
        {
            parts.push_back(text.substr(start, bar - start));
            start = bar + 1;
        }
        parts.push_back(text.substr(start));
        return parts;
    }

    std::string GLText(GLenum name)
    {
        // OpenGL returns null on an error, and a std::string must not be built from a null
        // pointer.
        const GLubyte* text = glGetString(name);
        return text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
}

TEST_F(GraphicsScriptTest, SystemInfoTellsScriptsTheGraphicsDeviceTheyRunOn)
{
    ASSERT_NE(m_Device, nullptr);
    GLint maxTextureSize = 0;
    // Asked of the driver directly, so the script's answer is compared with a source other than
    // the engine's own capability record.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    const std::vector<std::string> v = SplitAtBars(GraphicsCase("SystemInfoValues"));
    // Must be an ASSERT: the checks below index up to v[25] and would read past the end of a
    // shorter list.
    ASSERT_EQ(v.size(), 26u) << GraphicsCase("SystemInfoValues");
    EXPECT_EQ(v[0], GLText(GL_RENDERER)) << "device name";
    EXPECT_EQ(v[1], GLText(GL_VENDOR)) << "vendor";
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(v[2].rfind("OpenGL ", 0), 0u) << v[2];
    EXPECT_NE(v[2].find(GLText(GL_VERSION)), std::string::npos) << v[2];
    EXPECT_EQ(v[3], "0") << "the legacy OpenGL device";
    EXPECT_EQ(v[4], std::to_string(gGraphicsCaps.shaderCaps)) << "shader level";
    EXPECT_EQ(v[5], std::to_string(int(gGraphicsCaps.videoMemoryMB))) << "memory in MB";
    EXPECT_EQ(v[6], "False") << "not threaded";
    EXPECT_EQ(v[7], "True") << "render textures";
    EXPECT_EQ(v[8], "True") << "shadows";
    EXPECT_EQ(v[9], "True") << "render to cube map";
    EXPECT_EQ(v[10], std::to_string(gGraphicsCaps.maxMRTs)) << "render targets";
    EXPECT_EQ(v[11], std::to_string(maxTextureSize)) << "maximum texture size";
    EXPECT_EQ(v[12], std::to_string(gGraphicsCaps.npot)) << "non-power-of-two support";
    EXPECT_EQ(v[13], "1") << "stencil";
    for (int i = 14; i < 18; ++i)
        EXPECT_EQ(v[i], "False") << "no accelerometer, gyroscope, location service or vibration: " << i;
    EXPECT_EQ(v[18], "3") << "a desktop";
    // An invalid format raises, while a valid but unsupported one answers False. Formats 0 and 60
    // raise, and 59 takes its answer from the capability table. For render textures 21 is still
    // answered and 22 raises.
    const std::string kBadTexture = "ArgumentException:Failed SupportsTextureFormat; format is not a valid TextureFormat";
    const std::string kBadRenderTexture = "ArgumentException:Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat";
    EXPECT_EQ(v[19], kBadTexture) << "format 0";
    EXPECT_EQ(v[20], "True") << "RGBA32";
    EXPECT_EQ(v[21], gGraphicsCaps.supportsTextureFormat[59] ? "True" : "False") << "the last texture format is valid";
    EXPECT_EQ(v[22], kBadTexture) << "format 60";
    EXPECT_EQ(v[23], "True") << "ARGB32 render textures";
    EXPECT_EQ(v[24], gGraphicsCaps.supportsRenderTextureFormat[21] ? "True" : "False") << "the last render texture format is valid";
    EXPECT_EQ(v[25], kBadRenderTexture) << "format 22";

    // With the global switch off the device's render textures count as missing.
    RenderTexture::SetEnabled(false);
    const std::vector<std::string> off = SplitAtBars(GraphicsCase("SystemInfoValues"));
    // Switched back on before the next check, because a failed ASSERT leaves the function and
    // would keep render textures off for every later test in the process.
    RenderTexture::SetEnabled(true);
    ASSERT_EQ(off.size(), 26u);
    // The one switch also takes down what is built on render textures: shadows, cube map
    // rendering, the count of render targets and the formats.
    EXPECT_EQ(off[7], "False");
    EXPECT_EQ(off[8], "False");
    EXPECT_EQ(off[9], "False");
    EXPECT_EQ(off[10], "0");
    EXPECT_EQ(off[23], "False");
    EXPECT_EQ(off[25], kBadRenderTexture) << "the range is checked first";
}
