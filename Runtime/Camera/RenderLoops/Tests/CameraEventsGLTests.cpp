// Command buffers run at a camera's render events, and the additional light passes
// kept inside their lights' screen rectangles, on each headless device.

#include <gtest/gtest.h>
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Graphics/CommandBuffer/RenderEventsContext.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace RenderLoopTesting;

namespace
{
    // Renders small 32 by 32 scenes and reads pixels back to find out when a camera's command
    // buffers ran and where a light's additive pass drew. The saturated colours make a pixel name
    // the last surface drawn over it, so the order of drawing can be read from a few sample
    // points. The fixture owns one reference to each command buffer; attaching a buffer to a
    // camera or light event adds more, and the reference counts checked below rest on that. The
    // tests are parameterised and run once per headless device.
    const ColorRGBAf kBlack(0, 0, 0, 1), kBlue(0, 0, 1, 1), kGreen(0, 1, 0, 1), kRed(1, 0, 0, 1), kWhite(1, 1, 1, 1);
    const Pixel kBlackPixel = {0, 0, 0, 255}, kBluePixel = {0, 0, 255, 255}, kGreenPixel = {0, 255, 0, 255};
    const Pixel kRedPixel = {255, 0, 0, 255}, kWhitePixel = {255, 255, 255, 255}, kYellowPixel = {255, 255, 0, 255};

    // A base pass of _Color and an additive pass that adds full red wherever it draws.
    std::string ForwardAddShader(const char* name, const char* subShaderTags)
    {
        // The colour ignores the light's position and range, so nothing in the shader limits where
        // red appears; only the region the pass is allowed to draw in does. Alpha 0 keeps the
        // target's alpha under Blend One One: green (0, 1, 0, 1) plus (1, 0, 0, 0) gives opaque
        // yellow.
        static const char* const kAddRedProgram =
            "!!GLSL\n"
            "#ifdef VERTEX\n"
            "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 0.0); }\n"
            "#endif\n";
        return std::string("Shader \"") + name + "\" {\n"
               "Properties { _Color (\"Color\", Color) = (0, 1, 0, 1) }\n"
               "SubShader { " + subShaderTags + "\n"
               "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"" + kUniformColorGLSLProgram + "\" } } }\n"
               "Pass { Tags { \"LightMode\"=\"ForwardAdd\" } Cull Off Blend One One\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"" + kAddRedProgram + "\" } } }\n"
               "} }\n";
    }

    class CameraEventsTest : public SceneTest<32, 32>
    {
    protected:
        void SetUp() override
        {
            // The scene is set up before the render buffer manager, which the temporary textures
            // of command buffers come from.
            SceneTest<32, 32>::SetUp();
            InitRenderBufferManager();
        }

        void TearDown() override
        {
            // Gives back the fixture's own reference. References taken by events are dropped
            // separately, when a buffer is detached or its camera or light is cleaned up.
            for (RenderingCommandBuffer* buffer : m_Buffers)
                buffer->Release();
            SkyboxGenerator::ReleaseSkyboxVertexBuffers();
            RenderTexture::SetActive(nullptr);
            // The manager is cleaned up only after the scene, so it still exists while the scene's
            // objects are torn down.
            SceneTest<32, 32>::TearDown();
            GetRenderBufferManager().Cleanup();
            CleanupRenderBufferManager();
        }

        // A new buffer starts with one reference, which m_Buffers keeps until TearDown. The
        // returned reference therefore stays valid for the whole test, even after the buffer is
        // detached from its events.
        RenderingCommandBuffer& NewBuffer(const char* name)
        {
            RenderingCommandBuffer* buffer = ORLIM_NEW(RenderingCommandBuffer, kMemRenderer)();
            buffer->SetName(name);
            m_Buffers.push_back(buffer);
            return *buffer;
        }

        std::vector<RenderingCommandBuffer*> m_Buffers;
    };

    // Looks in the property sheet shared by the passes, where a global texture set by a command
    // buffer ends up. Null comes back both for a name that was never set and for one without a
    // texture.
    Texture* SharedSheetTexture(const char* name)
    {
        const Techne::PropertySheet::TextureProperty* property =
            Techne::g_SharedPassContext->properties.FindTextureProperty(Techne::FastPropertyName(name));
        return property != nullptr && property->texEnv != nullptr ? property->texEnv->GetTexture() : nullptr;
    }
}

namespace
{
class CameraEventsTestOnEachDevice : public OnEachHeadlessDevice<CameraEventsTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(CameraEventsTestOnEachDevice);
}

// The scene: an opaque green square, a blue one of the transparent queue in front of its
// middle, and the command buffer's red quad, larger than both, drawn over whatever is there
// (no depth test, no depth write). Where the quad shows tells when its event ran.
TEST_P(CameraEventsTestOnEachDevice, EachEventRunsItsBuffersAtItsPlaceInTheCamerasRender)
{
    // The three samples lie on the row through the middle: centre is inside the transparent
    // square, middle on the opaque square outside the transparent one, and ring on the quad
    // outside both.
    struct Case { int event; uint32_t clearFlags; Pixel centre, middle, ring; };
    const Case kCases[] = {
        {kCameraEventBeforeForwardOpaque, 2, kBluePixel, kGreenPixel, kRedPixel},  // the opaque square over the quad
        {kCameraEventAfterForwardOpaque, 2, kBluePixel, kRedPixel, kRedPixel},
        {kCameraEventBeforeImageEffectsOpaque, 2, kBluePixel, kRedPixel, kRedPixel},
        {kCameraEventAfterImageEffectsOpaque, 2, kBluePixel, kRedPixel, kRedPixel},
        {kCameraEventBeforeSkybox, 2, kBluePixel, kGreenPixel, kBlackPixel},      // no sky drawn: its events do not run
        {kCameraEventAfterSkybox, 2, kBluePixel, kGreenPixel, kBlackPixel},
        {kCameraEventBeforeForwardAlpha, 2, kBluePixel, kRedPixel, kRedPixel},     // the transparent square over the quad
        {kCameraEventAfterForwardAlpha, 2, kRedPixel, kRedPixel, kRedPixel},
        {kCameraEventBeforeImageEffects, 2, kRedPixel, kRedPixel, kRedPixel},
        {kCameraEventAfterImageEffects, 2, kRedPixel, kRedPixel, kRedPixel},
        {kCameraEventAfterEverything, 2, kRedPixel, kRedPixel, kRedPixel},
        {kCameraEventAfterForwardOpaque, 1, kBluePixel, kRedPixel, kWhitePixel},   // the sky covers the quad where no object is
        {kCameraEventBeforeSkybox, 1, kBluePixel, kRedPixel, kWhitePixel},
        {kCameraEventAfterSkybox, 1, kBluePixel, kRedPixel, kRedPixel},           // and the quad covers the sky
    };
    // The black background doubles as the sign that nothing was drawn at a pixel.
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlack);
    Shader& solid = NewShader(SolidShader("Test/Solid"));
    AddMeshRenderer(Vector3f(0, 0, 0), NewSquare(2.0f), NewMaterial(solid, kGreen));
    Shader& transparent = NewShader(SolidShader("Test/Transparent", "", "Tags { \"Queue\"=\"Transparent\" }"));
    AddMeshRenderer(Vector3f(0, 0, -1), NewSquare(0.5f), NewMaterial(transparent, kBlue));
    // The quad lies at z 0, behind the transparent square at z -1, so ZTest Always is what lets it
    // cover that square at the late events. ZWrite Off lets the sky still cover the quad when it
    // is drawn after it, as the white ring of the AfterForwardOpaque case with clear flags 1
    // requires.
    Shader& overlay = NewShader(SolidShader("Test/Overlay", "ZTest Always ZWrite Off"));
    Orlim::Material& red = NewMaterial(overlay, kRed);
    Mesh& quad = NewSquare(2.5f);
    Shader& skyShader = NewShader(SolidShader("Test/Sky", "ZWrite Off", "Tags { \"Queue\"=\"Background\" }"));
    Skybox* skybox = Produce<Skybox>();
    // The skybox stays on the camera for the whole table; the clear flags decide whether it is
    // drawn. With 1 the corner turns white, with 2 it keeps the background colour.
    camera.GetGameObject().AddComponentInternal(skybox);
    skybox->SetMaterial(&NewMaterial(skyShader, kWhite));
    skybox->SetEnabled(true);

    RenderingCommandBuffer& buffer = NewBuffer("Quad");
    buffer.AddDrawMesh(Matrix4x4f::identity, &quad, &red, 0, -1, nullptr);
    RenderEventsContext& events = camera.GetRenderEventsContext();
    for (const Case& c : kCases)
    {
        // The buffer is attached to one event at a time and removed after the frame, so the red in
        // a frame comes from the event of its case alone.
        events.AddCommandBuffer(c.event, &buffer);
        camera.SetClearFlags(c.clearFlags);
        RenderFrame(camera);
        events.RemoveCommandBuffers(c.event);
        const std::vector<Pixel> pixels = ReadBack();
        // One unit at the squares' distance is about 5.5 pixels: the transparent square
        // reaches 3.5 pixels from the middle, the opaque one 11 and the quad 14.
        EXPECT_EQ(At(pixels, 16, 16), c.centre) << "event " << c.event << ", clear flags " << c.clearFlags;
        // Column 23 is about 7.5 pixels from the middle, beyond the 3.5 of the transparent square
        // and within the 11 of the opaque one. Column 28, at about 12.5, is past the opaque square
        // but within the 14 of the quad, and the corner is outside them all.
        EXPECT_EQ(At(pixels, 23, 16), c.middle) << "event " << c.event << ", clear flags " << c.clearFlags;
        EXPECT_EQ(At(pixels, 28, 16), c.ring) << "event " << c.event << ", clear flags " << c.clearFlags;
        EXPECT_EQ(At(pixels, 0, 0), c.clearFlags == 1 ? kWhitePixel : kBlackPixel) << "event " << c.event;
    }
    // Fourteen rounds of attaching and removing must leave only the fixture's reference.
    EXPECT_EQ(buffer.GetRefCount(), 1);
}

TEST_P(CameraEventsTestOnEachDevice, TheLastBuffersRunOnlyWhenTheCameraIsEnabledOrRenderedByScript)
{
    struct Case { bool enabled; int flags; Pixel corner; };
    const Case kCases[] = {
        {true, Camera::kRenderFlagSetRenderTarget, kRedPixel},
        {false, Camera::kRenderFlagSetRenderTarget, kBlackPixel},
        {false, Camera::kRenderFlagSetRenderTarget | Camera::kRenderFlagStandalone, kRedPixel},
    };
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlack);
    RenderingCommandBuffer& buffer = NewBuffer("Last");
    // Clears the target to red, so a single corner pixel tells whether the buffer ran. The
    // camera's own clear to black wipes the red of the case before it.
    buffer.AddClearRenderTarget(1, kRed, 1.0f, 0);
    camera.GetRenderEventsContext().AddCommandBuffer(kCameraEventAfterEverything, &buffer);
    for (const Case& c : kCases)
    {
        // Disabling alone suppresses the buffer; adding the standalone flag brings it back for a
        // camera that is still disabled.
        camera.SetEnabled(c.enabled);
        Renderer::UpdateAllRenderersInternal();
        CullResults results;
        // Culling and rendering are called directly here because the case chooses the render
        // flags.
        camera.StandaloneCull(nullptr, std::string(), results);
        camera.Render(results, *Techne::g_SharedPassContext, c.flags);
        EXPECT_EQ(At(ReadBack(), 0, 0), c.corner) << "enabled " << c.enabled << ", flags " << c.flags;
    }
}

TEST_P(CameraEventsTestOnEachDevice, BuffersNameTheActiveTextureAndTheCamerasTargetButNoRenderLoopBuffers)
{
    struct Case { int type; bool found; };
    // Types 1 and 2 must both resolve to the camera's target: while the camera renders into that
    // texture it is also the active one.
    const Case kCases[] = { {1, true}, {2, true}, {3, false}, {14, false} };
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlack);
    RenderTexture* target = Produce<RenderTexture>();
    target->SetWidth(16);
    target->SetHeight(16);
    m_Assets.push_back(target);
    camera.SetTargetTexture(target);
    RenderingCommandBuffer& buffer = NewBuffer("Builtins");
    camera.GetRenderEventsContext().AddCommandBuffer(kCameraEventAfterEverything, &buffer);
    TestLogCapture log;
    ClearRepeatingLogMessageState();
    for (const Case& c : kCases)
    {
        // Removes the texture left by the previous case, so that a texture found afterwards was
        // set by this frame.
        Techne::g_SharedPassContext->properties.SetTexture(Techne::FastPropertyName("_CameraBuiltin"), nullptr);
        RenderTextureParam param;
        param.type = c.type;
        // The buffer stays attached to its event, and only its single command is replaced from
        // case to case.
        buffer.ClearCommands();
        buffer.AddSetGlobalTexture(Techne::FastPropertyName("_CameraBuiltin"), param);
        // Log entries pile up over the cases, so the checks compare with the count before the
        // frame: no new entry for a type that is found, exactly one for a type that is not.
        const size_t logged = log.Entries().size();
        RenderFrame(camera);
        if (c.found)
        {
            EXPECT_EQ(SharedSheetTexture("_CameraBuiltin"), target) << "type " << c.type;
            EXPECT_EQ(log.Entries().size(), logged) << "type " << c.type;
            continue;
        }
        EXPECT_EQ(SharedSheetTexture("_CameraBuiltin"), nullptr) << "type " << c.type;
        // An assertion rather than an expectation, because the next check reads the last entry and
        // needs it to exist.
        ASSERT_EQ(log.Entries().size(), logged + 1) << "type " << c.type;
        EXPECT_EQ(log.Entries().back().message, "CommandBuffer: built-in render texture type " + std::to_string(c.type) +
                                                    " not found while executing Builtins (SetGlobalTexture)");
    }
    // Detaches the camera from the texture before the fixture tears the scene down.
    camera.SetTargetTexture(nullptr);
}

TEST_P(CameraEventsTestOnEachDevice, DetachingAndCleaningUpDropTheReferencesAndRenderingReleasesTheTemporaryTextures)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlack);
    RenderingCommandBuffer& buffer = NewBuffer("Held");
    const Techne::FastPropertyName temp("_HeldTemp");
    buffer.AddGetTempRT(temp, 8, 8, RenderTextureFormat(0), DepthBufferFormat(0), TextureFilterMode(0), 0, 1);
    RenderEventsContext& events = camera.GetRenderEventsContext();
    events.AddCommandBuffer(kCameraEventBeforeForwardOpaque, &buffer);
    // Attaching the same buffer to the same event again is not merged: the event holds it twice,
    // with two references. With the one at AfterEverything and the fixture's own that makes 1 + 3
    // = 4.
    events.AddCommandBuffer(kCameraEventBeforeForwardOpaque, &buffer);
    events.AddCommandBuffer(kCameraEventAfterEverything, &buffer);
    EXPECT_EQ(buffer.GetRefCount(), 4);
    EXPECT_EQ(events.GetCommandBufferCount(), 3);

    // The buffer runs three times in this frame and asks for the temporary texture each time
    // without ever releasing it, so the release has to come from the end of the camera's render.
    RenderFrame(camera);
    EXPECT_EQ(buffer.FindTempRT(temp), nullptr);
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "the camera's clean-up returned all three to the pool";
    // Removes both attachments at that event in one call: the references go from 4 to 2 and the
    // attached buffers from 3 to 1.
    events.RemoveCommandBuffer(kCameraEventBeforeForwardOpaque, &buffer);
    EXPECT_EQ(buffer.GetRefCount(), 2);
    EXPECT_EQ(events.GetCommandBufferCount(), 1);

    LightTestScene lights;
    Light& light = lights.AddLight(kLightPoint, Vector3f(0, 0, 0));
    // Uses the last valid light event index, the upper end of the range.
    light.GetRenderEventsContext().AddCommandBuffer(kRenderLightEventCount - 1, &buffer);
    EXPECT_EQ(buffer.GetRefCount(), 3);
    lights.Clear();
    EXPECT_EQ(buffer.GetRefCount(), 2) << "the light's clean-up";

    // The camera still holds the buffer at AfterEverything. Destroying the camera must drop that
    // reference and leave the fixture's one; the camera variable must not be used after this.
    camera.GetGameObject().Deactivate(Orlim::kNormalDeactivate);
    Orlim::GameObject::RemoveComponentFromGameObjectInternal(camera);
    DestroySingleObject(&camera);
    EXPECT_EQ(buffer.GetRefCount(), 1) << "the camera's clean-up";
}

// A point light to the right of a green square lights it through the additive pass; that
// pass draws only inside the light's rectangle on screen. A second, nearer square that the
// light does not reach follows in the transparent order and must be drawn everywhere.
TEST_P(CameraEventsTestOnEachDevice, AnAdditionalLightPassStaysInsideItsLightsScreenRectangle)
{
    struct Case { bool scissorBefore; };
    const Case kCases[] = { {false}, {true} };
    LightTestScene lights;
    // With range 1 the light reaches from x = 1 to x = 3, so its rectangle starts near column 21,
    // runs past the right edge and spans roughly rows 10 to 22.
    Light& point = lights.AddLight(kLightPoint, Vector3f(2, 0, -0.2f), 1.0f);
    point.SetRenderMode(kLightRenderModeImportant);
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlack);
    Shader& shader = NewShader(ForwardAddShader("Test/ForwardAdd", "Tags { \"Queue\"=\"Transparent\" }"));
    AddMeshRenderer(Vector3f(0, 0, 0), NewSquare(3.0f), NewMaterial(shader, kGreen));
    // This square ends at x = 0.5, short of the light's reach. Being nearer to the camera, it is
    // drawn after the green square and its additive pass.
    AddMeshRenderer(Vector3f(-0.5f, 0, -2), NewSquare(1.0f), NewMaterial(shader, kBlue));

    const RectInt before(3, 4, 20, 24);
    for (const Case& c : kCases)
    {
        // The second case ends with a scissor rectangle set by the test, so the pixel checks start
        // from a device without one.
        m_Device->DisableScissor();
        RenderFrame(camera);
        const std::vector<Pixel> pixels = ReadBack();
        EXPECT_EQ(At(pixels, 27, 16), kYellowPixel) << "lit inside the light's rectangle";
        EXPECT_EQ(At(pixels, 27, 2), kGreenPixel) << "below the rectangle";
        EXPECT_EQ(At(pixels, 10, 28), kGreenPixel) << "left of it";
        // Column 5 lies left of the light's rectangle: if the scissor stayed on after the additive
        // pass, the blue square would be cut off here and the pixel would stay green.
        EXPECT_EQ(At(pixels, 5, 16), kBluePixel) << "the square drawn after the light's pass";

        // Renders the scene again with a chosen scissor state beforehand; the camera has to put
        // back exactly that state, be it disabled or enabled with this rectangle.
        if (c.scissorBefore)
            m_Device->SetScissorRect(before);
        CullResults results;
        camera.Cull(results);
        camera.Render(results, *Techne::g_SharedPassContext, 0);
        EXPECT_EQ(m_Device->IsScissorEnabled(), c.scissorBefore);
        if (c.scissorBefore)
        {
            EXPECT_EQ(m_Device->GetScissorRect(), before);
        }
    }
    // The last case leaves the scissor enabled, and it must not carry over into the teardown.
    m_Device->DisableScissor();
}
