// Canvas UI from a script to the screen on a real GL context: a script fills canvas
// renderers when the canvases are about to render; the late-frame hooks run in frame
// order and the player's render step draws overlays after the cameras, world and camera
// canvases through the cameras as one-frame draw requests. Pixels are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/NativeTextGenerator.h"
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIBatchGeneration.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"

using namespace GUIDrawing;

namespace
{
// GoogleTest runs SetUp before the first test and TearDown after the last, and it takes ownership
// of the registered object. The job system therefore lives once for the whole program rather than
// once per fixture.
class JobSystemEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { CreateJobSystem(); }
    void TearDown() override { DestroyJobSystem(); }
};
::testing::Environment* const s_Jobs = ::testing::AddGlobalTestEnvironment(new JobSystemEnvironment);

// A UI shader as a game's would be: the texture times the vertex colour, blended, the
// stencil values masks change, and the depth test the canvas passes choose.
const char* const kUIShader =
    "Shader \"UI/Default\" {\n"
    "Properties {\n"
    "_MainTex (\"Texture\", 2D) = \"white\" {}\n"
    "_StencilComp (\"Stencil Comparison\", Float) = 8\n"
    "_Stencil (\"Stencil ID\", Float) = 0\n"
    "_StencilOp (\"Stencil Operation\", Float) = 0\n"
    "_StencilWriteMask (\"Stencil Write Mask\", Float) = 255\n"
    "_StencilReadMask (\"Stencil Read Mask\", Float) = 255\n"
    "_ColorMask (\"Color Mask\", Float) = 15\n"
    "}\n"
    "SubShader { Tags { \"Queue\" = \"Transparent\" }\n"
    "Pass {\n"
    "Stencil { Ref [_Stencil] Comp [_StencilComp] Pass [_StencilOp] ReadMask [_StencilReadMask] WriteMask [_StencilWriteMask] }\n"
    "Cull Off Lighting Off ZWrite Off ZTest [orlim_GUIZTestMode] Blend SrcAlpha OneMinusSrcAlpha ColorMask [_ColorMask]\n"
    "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
    "varying vec4 v_Color;\nvarying vec2 v_UV;\n"
    "#ifdef VERTEX\n"
    "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Color = gl_Color; v_UV = gl_MultiTexCoord0.xy; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "void main() { gl_FragColor = texture2D(_MainTex, v_UV) * v_Color; }\n"
    "#endif\n"
    "\" } }\n"
    "} } }\n";

// Side of the square render target in pixels. Test coordinates depend on it: a canvas's centre
// falls at pixel 32, so a quad from -8 to 8 covers pixels 24 to 40.
const int kSize = 64;
// The camera's clear colour as bytes: 0.2 * 255 = 51. It must change together with the colour
// given to AddCamera in SetUp.
const Pixel kBackground = {51, 51, 51, 255};

// The global depth-test value of the UI shaders, -1 while unset.
float GUIZTestMode()
{
    // Searching the map itself tells an unset property from one stored as 0; the tests compare
    // against 4 and 8, so -1 matches neither.
    const Techne::PropertySheet::Floats& floats = Techne::g_SharedPassContext->properties.GetFloatsMap();
    const auto found = floats.find(Techne::FastPropertyName(UI::kGUIZTestModeName));
    return found != floats.end() ? found->second : -1.0f;
}

// Draw calls the overlay pass made, counted around the real hook.
PlayerLoopCallback s_RenderOverlays = nullptr;
// Stays -1 until the wrapper first runs, so a pass that ran and drew nothing, which gives 0, can
// be told from one that did not run.
int s_OverlayDrawCalls = -1;
float s_ZTestModeWhileOverlaysDrew = 0;
void CountingRenderOverlays()
{
    // The count brackets the hook alone, so draws the cameras make earlier in the same
    // PlayerRender stay out of it.
    BeginCountedDraws(GetGfxDevice());
    s_RenderOverlays();
    s_OverlayDrawCalls = EndCountedDraws(GetGfxDevice()).calls;
    // Read as soon as the hook returns, so this is the value the overlay pass left set, before
    // later rendering can replace it.
    s_ZTestModeWhileOverlaysDrew = GUIZTestMode();
}

// Two steps of tolerance per channel absorb rounding in blending: 127/255 of 51 is 25.4 and may
// read back as 25 or 26. Alpha is not compared, so an expectation about alpha would pass whatever
// was read.
bool Near(const Pixel& actual, const Pixel& expected)
{
    return std::abs(actual.r - expected.r) <= 2 && std::abs(actual.g - expected.g) <= 2 && std::abs(actual.b - expected.b) <= 2;
}

// Fixture that sets up a screen, a camera, two materials and the counted overlay hook, then plays
// frames on demand. A test builds canvases with NewCanvas and NewElement, calls PlayFrame, and
// checks the pixels and queue counts that call stored.
class CanvasEndToEndTest : public GUISceneTest<kSize, kSize>
{
protected:
    // With no device the set-up stops here and leaves the members at their null defaults. TearDown
    // and each test check m_Device for the same reason, so new tests need that check too.
    void SetUp() override
    {
        GUISceneTest<kSize, kSize>::SetUp();
        if (m_Device == nullptr)
            return;
        // The screen has the size of the render target, which makes one unit of an overlay canvas
        // one pixel in the read-back.
        ScreenManager* screen = ORLIM_NEW(ScreenManager, kMemManager)();
        screen->SetupScreenManagerEditor(kSize, kSize);
        SetScreenManager(screen);
        // The white texture elements without one of their own show.
        builtintex::GenerateBuiltinTextures();
        // Two materials from one shader differ in instance ID alone, which is enough to keep their
        // elements in separate batches. The batching test relies on this.
        Shader& shader = NewShader(kUIShader);
        m_First = Orlim::Material::CreateMaterial(shader, 0);
        m_Second = Orlim::Material::CreateMaterial(shader, 0);
        // Ten units in front of the plane z = 0, where the world canvases lie. The grey is what
        // kBackground expects wherever no canvas draws.
        m_Camera = &AddCamera(Vector3f(0, 0, -10), ColorRGBAf(0.2f, 0.2f, 0.2f, 1));
        s_RenderOverlays = gPlayerLoopCallbacks.CanvasManagerRenderOverlays;
        ASSERT_NE(s_RenderOverlays, nullptr) << "the canvas class entered its overlay pass";
        // The real hook has to be saved before this replacement, since the wrapper calls it
        // through s_RenderOverlays. The check above ends the set-up first if there is no hook to
        // forward to.
        gPlayerLoopCallbacks.CanvasManagerRenderOverlays = &CountingRenderOverlays;
    }

    void TearDown() override
    {
        // Mirrors the early return in SetUp: without a device none of these objects were made and
        // the hook was not replaced.
        if (m_Device != nullptr)
        {
            gPlayerLoopCallbacks.CanvasManagerRenderOverlays = s_RenderOverlays;
            // The script is detached before the canvases go, because it was handed the element
            // renderers and materials destroyed just below. The flag limits this to tests in which
            // Listen succeeded.
            if (m_Listening)
                ScriptingInvocation(TestScriptClass("CanvasFillScript"), "StopListening").Invoke();
            for (Orlim::GameObject* root : m_Roots)
                DestroyObjectHighLevel(root, true);
            // The materials go after the canvases whose renderers refer to them.
            DestroySingleObject(m_First);
            DestroySingleObject(m_Second);
            SetScreenManager(nullptr);
            builtintex::DestroyBuiltinTextures();
        }
        // The base fixture was set up first, so it is taken down last.
        GUISceneTest<kSize, kSize>::TearDown();
    }

    // Makes a root object and records it in m_Roots, which is how TearDown finds it. A test that
    // destroys a canvas itself must take it out of that list, or it would be destroyed twice. The
    // null ends the list of component names.
    UI::Canvas& NewCanvas(const char* name, UI::Canvas::RenderMode mode)
    {
        Orlim::GameObject& gameObject = CreateGameObject(name, "RectTransform", "Canvas", nullptr);
        m_Roots.push_back(&gameObject);
        UI::Canvas& canvas = *gameObject.QueryComponent<UI::Canvas>();
        canvas.SetRenderMode(mode);
        return canvas;
    }

    // Parents the element to the canvas, so it is destroyed with that root and needs no entry in
    // m_Roots. The zero local position makes quad coordinates count from the canvas's centre.
    // Elements become siblings in the order of these calls.
    UI::CanvasRenderer& NewElement(UI::Canvas& canvas, const char* name)
    {
        Orlim::GameObject& gameObject = CreateGameObject(name, "RectTransform", "CanvasRenderer", nullptr);
        Transform* transform = gameObject.QueryComponent<Transform>();
        transform->SetParent(canvas.GetGameObject().QueryComponent<Transform>());
        transform->SetLocalPosition(Vector3f(0, 0, 0));
        return *gameObject.QueryComponent<UI::CanvasRenderer>();
    }

    // A quad in the element's own space, in one colour.
    static void SetQuad(UI::CanvasRenderer& renderer, Orlim::Material* material, float x, float y, float size, ColorRGBA32 color)
    {
        UI::UIVertex quad[4];
        const Vector2f corners[4] = {Vector2f(x, y), Vector2f(x, y + size), Vector2f(x + size, y + size), Vector2f(x + size, y)};
        for (int i = 0; i < 4; ++i)
        {
            // Starting from the default fills the vertex fields this helper does not set; position
            // and colour are then overwritten.
            quad[i] = UI::DefaultUIVertex();
            quad[i].position = Vector3f(corners[i].x, corners[i].y, 0);
            quad[i].color = color;
        }
        // With no texture given, the element shows the built-in white one, so under the UI shader
        // the pixel is the vertex colour itself.
        renderer.SetMaterial(material, nullptr);
        renderer.SetVertices(quad, 4);
    }

    // The late-frame hooks in frame order, then the player's render step.
    void PlayFrame()
    {
        // The order matters: rects are updated and aligned with the camera first, then scripts get
        // their chance to fill renderers, and the two emit hooks follow so that they queue what
        // the scripts just set.
        gPlayerLoopCallbacks.UpdateCanvasRectTransform();
        gPlayerLoopCallbacks.AlignCanvasRectTransformWithCamera();
        gPlayerLoopCallbacks.WillRenderCanvases();
        gPlayerLoopCallbacks.CanvasManagerEmitWorldGeometry();
        gPlayerLoopCallbacks.CanvasmanagerEmitScreenSpaceCameraGeometry();
        // Both counts are taken between emitting and rendering, since the camera uses up its own
        // requests while it draws and the scene's are cleared at the end of this method.
        m_SceneRequests = Orlim::GetRendererScene().GetIntermediateRenderers().GetRendererCount();
        m_CameraRequests = m_Camera->GetIntermediateRenderers().GetRendererCount();
        // Must be read before PlayerRender: the overlay pass inside it sets another value, 8
        // instead of the 4 the cameras get.
        m_ZTestModeForCameras = GUIZTestMode();
        PlayerRender(false);
        m_Pixels = ReadBack();
        // Requests last one frame. Leaving them queued would draw this frame's geometry again and
        // inflate m_SceneRequests in the next PlayFrame.
        Orlim::GetRendererScene().ClearIntermediateRenderers();
    }

    // Reads the image of the last PlayFrame, or whatever a test stored in m_Pixels itself. Rows
    // count from the bottom, so a larger y is higher on the screen.
    Pixel Screen(int x, int y) const { return At(m_Pixels, x, y); }

    Orlim::Material* m_First = nullptr;
    Orlim::Material* m_Second = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<Orlim::GameObject*> m_Roots;
    std::vector<Pixel> m_Pixels;
    size_t m_SceneRequests = 0;
    size_t m_CameraRequests = 0;
    float m_ZTestModeForCameras = 0;
    bool m_Listening = false;
};
}
namespace
{
// Runs the fixture once for each headless device, so every TEST_P below repeats per device.
class CanvasEndToEndTestOnEachDevice : public OnEachHeadlessDevice<CanvasEndToEndTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(CanvasEndToEndTestOnEachDevice);
}


TEST_P(CanvasEndToEndTestOnEachDevice, AScriptsElementsDrawOverTheCameraImageInTwoCallsAndAGroupHalvesTheirAlpha)
{
    if (m_Device == nullptr)
        return;
    UI::Canvas& canvas = NewCanvas("Overlay", UI::Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& a = NewElement(canvas, "A");
    UI::CanvasRenderer& b = NewElement(canvas, "B");
    UI::CanvasRenderer& c = NewElement(canvas, "C");
    // The order has to match the parameters of the script's Listen method: the three elements,
    // then the two materials.
    void* arguments[] = {Scripting::ScriptingWrapperFor(&a), Scripting::ScriptingWrapperFor(&b), Scripting::ScriptingWrapperFor(&c),
                         Scripting::ScriptingWrapperFor(m_First), Scripting::ScriptingWrapperFor(m_Second)};
    MonoException* exception = nullptr;
    CallStaticMonoMethod(TestScriptClass("CanvasFillScript"), "Listen", arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    // Set after the exception check, so a Listen that threw does not make TearDown call
    // StopListening.
    m_Listening = true;

    PlayFrame();
    MonoObject* calls = ScriptingInvocation(TestScriptClass("CanvasFillScript"), "WillRenderCalls").Invoke();
    ASSERT_NE(calls, nullptr);
    // The script keeps a running total, so one frame gives 1 here and the second frame below gives
    // 2.
    EXPECT_EQ(*static_cast<int*>(scripting_object_unbox(calls)), 1) << "\"SendWillRenderCanvases\" reached the script once";
    EXPECT_EQ(a.GetVertexCount(), 4);
    EXPECT_EQ(s_OverlayDrawCalls, 2) << "A and C batch together, B after them";
    EXPECT_EQ(s_ZTestModeWhileOverlaysDrew, 8.0f);
    EXPECT_EQ(m_SceneRequests + m_CameraRequests, 0u) << "an overlay queues nothing for the cameras";

    // The one output: A and C in the first sub-batch, B in the second.
    const UI::BatchOutput& output = canvas.GetBatches().at(0);
    // A fatal check, because the lines below index the second material and second submesh.
    ASSERT_EQ(output.GetSubBatchCount(), 2u);
    EXPECT_EQ(output.materials[0], m_First->GetInstanceID());
    EXPECT_EQ(output.materials[1], m_Second->GetInstanceID());
    // The buffers hold 16-bit indices, so the pointer difference counts indices: two quads of two
    // triangles are 2 * 6 = 12. C can join A ahead of B because it does not overlap B.
    EXPECT_EQ(output.mesh->GetSubMeshBuffer16(1) - output.mesh->GetSubMeshBuffer16(0), 12) << "two quads first";

    // Each point carries its colour before and after the group is added. At (26, 26) both quads
    // blend at half alpha: red first becomes 128 + 25 = 153, then B leaves 153 * 127/255 = 76 of
    // it, while green becomes 128 + 12 = 140.
    struct Case { const char* where; int x, y; Pixel full, half; };
    // Half alpha over the grey: 128/255 of the colour and 127/255 of what is under it.
    const Case kCases[] = {
        {"A alone", 12, 12, {255, 0, 0, 255}, {153, 25, 25, 255}},
        {"B over A", 26, 26, {0, 255, 0, 255}, {76, 140, 12, 255}},
        {"B alone", 40, 40, {0, 255, 0, 255}, {25, 153, 25, 255}},
        {"C", 50, 50, {0, 0, 255, 255}, {25, 25, 153, 255}},
        {"the camera's image", 4, 4, kBackground, kBackground},
        {"between B and C", 45, 45, kBackground, kBackground},
    };
    for (const Case& k : kCases)
        EXPECT_TRUE(Near(Screen(k.x, k.y), k.full)) << k.where << ": " << Screen(k.x, k.y);

    // The group sits on the canvas's own object, so it fades all three child elements without
    // touching their vertex colours.
    UI::CanvasGroup* group = static_cast<UI::CanvasGroup*>(AddComponent(canvas.GetGameObject(), "CanvasGroup"));
    ASSERT_NE(group, nullptr);
    group->SetAlpha(0.5f);
    PlayFrame();
    calls = ScriptingInvocation(TestScriptClass("CanvasFillScript"), "WillRenderCalls").Invoke();
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(*static_cast<int*>(scripting_object_unbox(calls)), 2) << "every frame reaches the script, not only the first";
    for (const Case& k : kCases)
        EXPECT_TRUE(Near(Screen(k.x, k.y), k.half)) << k.where << " at half alpha: " << Screen(k.x, k.y);
}

TEST_P(CanvasEndToEndTestOnEachDevice, WorldAndCameraCanvasesAreOneFrameDrawRequestsThatTheCameraDraws)
{
    if (m_Device == nullptr)
        return;
    // In the world, on sorting order 7: a square of 4 units left of the centre, ten units
    // in front of the camera (about 5.5 pixels a unit).
    UI::Canvas& world = NewCanvas("World", UI::Canvas::kWorldSpace);
    world.SetSortingOrder(7);
    // Spans x from -5 to -1, about pixels 4 to 26, while the cyan square below covers 38 to 50.
    // The gap leaves pixel 32 free to show the background.
    SetQuad(NewElement(world, "Yellow"), m_First, -5, -2, 4, ColorRGBA32(255, 255, 0, 255));
    // In front of the camera, canvas units are its pixels: a 12-pixel square right of the centre.
    UI::Canvas& screen = NewCanvas("CameraSpace", UI::Canvas::kScreenSpaceCamera);
    screen.SetCamera(PPtr<Camera>(m_Camera->GetInstanceID()));
    screen.SetPlaneDistance(50);
    SetQuad(NewElement(screen, "Cyan"), m_First, 6, -6, 12, ColorRGBA32(0, 255, 255, 255));

    PlayFrame();
    EXPECT_EQ(m_SceneRequests, 1u) << "the world canvas queued for every camera";
    EXPECT_EQ(m_CameraRequests, 1u) << "the camera canvas queued for its camera";
    EXPECT_EQ(m_ZTestModeForCameras, 4.0f);
    // This list is emptied by the rendering itself; PlayFrame clears the scene's list but not the
    // camera's.
    EXPECT_EQ(m_Camera->GetIntermediateRenderers().GetRendererCount(), 0u) << "the camera used its requests up";
    struct Case { const char* where; int x, y; Pixel expected; };
    const Case kCases[] = {
        {"the world canvas", 15, 32, {255, 255, 0, 255}},  {"the camera canvas", 44, 32, {0, 255, 255, 255}},
        {"between them", 32, 32, kBackground},            {"a corner", 2, 2, kBackground},
        {"below the camera canvas", 44, 20, kBackground},
    };
    for (const Case& k : kCases)
        EXPECT_TRUE(Near(Screen(k.x, k.y), k.expected)) << k.where << ": " << Screen(k.x, k.y);

    // Emitted again without drawing: the request carries the packed sorting key.
    gPlayerLoopCallbacks.CanvasManagerEmitWorldGeometry();
    const IntermediateRenderers& requests = Orlim::GetRendererScene().GetIntermediateRenderers();
    ASSERT_EQ(requests.GetRendererCount(), 1u);
    const BaseRenderer* request = requests.GetSceneNodes()[0].renderer;
    // Each half of the key is offset by 32768, so negative values still sort below positive ones
    // as unsigned numbers. The upper half is at zero and the lower holds order 7, stored as 32775.
    EXPECT_EQ(request->GetSortingKey(), (32768u << 16) | (32768u + 7u));
    EXPECT_EQ(request->GetDistanceSortPriority(), 1) << "the pass's first draw";
    // Needed before the next step, which expects the scene's list to be empty too.
    Orlim::GetRendererScene().ClearIntermediateRenderers();

    // A camera that is not enabled gets nothing from the per-camera pass.
    m_Camera->SetEnabled(false);
    UI::GetCanvasManager().EmitGeometryForCamera(m_Camera);
    EXPECT_EQ(m_Camera->GetIntermediateRenderers().GetRendererCount(), 0u);
    EXPECT_EQ(Orlim::GetRendererScene().GetIntermediateRenderers().GetRendererCount(), 0u);
    m_Camera->SetEnabled(true);
}

TEST_P(CanvasEndToEndTestOnEachDevice, OnlyPassesOutsideTheLightingPathsDrawOverlays)
{
    if (m_Device == nullptr)
        return;
    UI::Canvas& canvas = NewCanvas("Overlay", UI::Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& element = NewElement(canvas, "Element");
    // Both materials are the same red, and their shaders differ by name and the LightMode tag, so
    // the tag decides whether the overlay pass draws the element.
    Orlim::Material& lit = NewMaterial(NewShader(SolidShader("Test/Lit", "Tags { \"LightMode\" = \"ForwardBase\" }")), ColorRGBAf(1, 0, 0, 1));
    Orlim::Material& always = NewMaterial(NewShader(SolidShader("Test/Always")), ColorRGBAf(1, 0, 0, 1));

    SetQuad(element, &lit, -8, -8, 16, ColorRGBA32(255, 255, 255, 255));
    PlayFrame();
    EXPECT_EQ(s_OverlayDrawCalls, 0);
    EXPECT_TRUE(Near(Screen(32, 32), kBackground)) << Screen(32, 32);

    SetQuad(element, &always, -8, -8, 16, ColorRGBA32(255, 255, 255, 255));
    PlayFrame();
    EXPECT_EQ(s_OverlayDrawCalls, 1);
    EXPECT_TRUE(Near(Screen(32, 32), Pixel{255, 0, 0, 255})) << Screen(32, 32);
}

TEST_P(CanvasEndToEndTestOnEachDevice, ACameraRenderedFromAScriptGetsTheWorldCanvasForItselfAlone)
{
    if (m_Device == nullptr)
        return;
    UI::Canvas& world = NewCanvas("World", UI::Canvas::kWorldSpace);
    SetQuad(NewElement(world, "Yellow"), m_First, -2, -2, 4, ColorRGBA32(255, 255, 0, 255));
    // Black differs from the camera's grey, so the corner check below proves that the camera
    // cleared the target itself.
    m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // None of the frame hooks run in this test, so the world canvas can reach the image only
    // through this call. The quad spans 4 units, about 22 pixels around the centre.
    m_Camera->StandaloneRender(0, nullptr, "");
    m_Pixels = ReadBack();
    EXPECT_TRUE(Near(Screen(32, 32), Pixel{255, 255, 0, 255})) << Screen(32, 32);
    EXPECT_TRUE(Near(Screen(2, 2), kBackground)) << Screen(2, 2);
    EXPECT_EQ(Orlim::GetRendererScene().GetIntermediateRenderers().GetRendererCount(), 0u) << "nothing was queued for other cameras";
}

// A text whose glyph count stays the same sets as many vertices each time: what they hold
// now shows, not what they held when the count last changed.
TEST_P(CanvasEndToEndTestOnEachDevice, NewVerticesOfTheSameCountShowOnTheNextFrame)
{
    if (m_Device == nullptr)
        return;
    UI::Canvas& canvas = NewCanvas("Overlay", UI::Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& element = NewElement(canvas, "Element");
    // inX lies inside the quad and outX outside it. From x = -20 the quad covers pixels 12 to 28,
    // which holds 20 and not 44; from x = 4 it covers 36 to 52, the reverse. The last step changes
    // colour alone.
    struct Case { const char* step; float x; ColorRGBA32 color; int inX, outX; };
    const Case kCases[] = {
        {"first", -20, ColorRGBA32(255, 0, 0, 255), 20, 44},
        {"moved and turned green", 4, ColorRGBA32(0, 255, 0, 255), 44, 20},
        {"turned blue in place", 4, ColorRGBA32(0, 0, 255, 255), 44, 20},
    };
    for (const Case& k : kCases)
    {
        SetQuad(element, m_First, k.x, -8, 16, k.color);
        PlayFrame();
        EXPECT_EQ(element.GetVertexCount(), 4);
        EXPECT_TRUE(Near(Screen(k.inX, 32), Pixel{k.color.r, k.color.g, k.color.b, 255})) << k.step << ": " << Screen(k.inX, 32);
        EXPECT_TRUE(Near(Screen(k.outX, 32), kBackground)) << k.step << ", where it is not: " << Screen(k.outX, 32);
    }
}

// What a player reads on a menu: a canvas text element of an installed face (DejaVu Sans,
// from its Debian package) in a dynamic font, drawn with a text shader that takes the
// vertex colour and the atlas's coverage. "OO" across its middle row goes background,
// stroke, counter, stroke, the gap between the letters, and again, then background.
TEST_P(CanvasEndToEndTestOnEachDevice, ADynamicFontTextElementShowsItsStrokesInTheTextColourAndItsCountersAndGapsInTheBackground)
{
    if (m_Device == nullptr)
        return;
    // The UI shader with the text colour and the atlas's coverage as its alpha.
    std::string textSource = kUIShader;
    // The 10 is the length of "UI/Default". Both replacements depend on the exact wording of
    // kUIShader: if a phrase is no longer found, replace throws std::out_of_range.
    textSource.replace(textSource.find("UI/Default"), 10, "UI/Text");
    const std::string colour = "texture2D(_MainTex, v_UV) * v_Color";
    textSource.replace(textSource.find(colour), colour.size(), "vec4(v_Color.rgb, v_Color.a * texture2D(_MainTex, v_UV).a)");
    Shader& textShader = NewShader(textSource.c_str());
    Orlim::Material* material = Orlim::Material::CreateMaterial(textShader, 0);
    TextRendering::Font* font = TextRendering::Font::CreateDynamicFont({"DejaVu Sans"}, 32);
    ASSERT_NE(font, nullptr);

    const ColorRGBA32 yellow(255, 255, 0, 255);
    const UTF16String text("OO");
    // Room for four vertices per character and one character more, so 12 for "OO". The generator
    // reports how many it wrote, and the code below goes by that count rather than the array's
    // size.
    dynamic_array<UI::UIVertex> vertices(size_t(text.length + 1) * 4, UI::DefaultUIVertex(), kMemTempAlloc);
    TextRenderingPrivate::NativeTextGenerator generator(text, *font, yellow, 32, 1.0f, Vector2f(0, 1.0e30f), false, 0, 1.0f, 0, 4,
                                                        true, 1.0f, false, true, vertices);
    ASSERT_TRUE(TextRenderingPrivate::InternalStringGenerator(generator, false));
    const int count = generator.GetVertexCountWritten();
    ASSERT_GE(count, 8);
    // Centre the layout on the canvas, whole pixels so the glyphs land as the atlas has them.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < count; ++i)
    {
        minX = std::min(minX, vertices[size_t(i)].position.x);
        maxX = std::max(maxX, vertices[size_t(i)].position.x);
        minY = std::min(minY, vertices[size_t(i)].position.y);
        maxY = std::max(maxY, vertices[size_t(i)].position.y);
    }
    // Rounding keeps the shift whole: a layout from 1 to 50 has its middle at 25.5 and moves by
    // -26, so glyph edges keep their place on the pixel grid.
    const float dx = std::round(-(minX + maxX) / 2), dy = std::round(-(minY + maxY) / 2);
    for (int i = 0; i < count; ++i)
        vertices[size_t(i)].position += Vector3f(dx, dy, 0);

    UI::Canvas& canvas = NewCanvas("Overlay", UI::Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& element = NewElement(canvas, "Label");
    // The atlas replaces the white texture here, and the text shader reads its alpha as the
    // glyph's coverage.
    element.SetMaterial(material, static_cast<Texture*>(font->GetTexture()));
    element.SetVertices(vertices.data(), count);
    PlayFrame();

    // The box starts inside out, so an image with nothing drawn gives x1 - x0 = -65 and fails the
    // width check.
    int x0 = kSize, x1 = -1, y0 = kSize, y1 = -1;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (!Near(Screen(x, y), kBackground))
            {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    ASSERT_GE(x1 - x0, 24) << "two letters are drawn, side by side";
    ASSERT_GE(y1 - y0, 12) << "and tall";
    const int cy = (y0 + y1) / 2;
    // A stroke pixel is the text colour over at least 85% of the pixel; edges in between count as neither.
    const auto stroke = [](const Pixel& p) { return p.r >= 224 && p.g >= 224 && p.b <= 10; };
    std::string runs;
    for (int x = 0; x < kSize; ++x)
    {
        const Pixel p = Screen(x, cy);
        const char kind = Near(p, kBackground) ? 'b' : stroke(p) ? 't' : 'e';
        // Repeats collapse into one letter and edge pixels are skipped, so a row reading b b e t t
        // e b becomes "btb" and the result does not depend on how thick the strokes are.
        if (kind != 'e' && (runs.empty() || runs.back() != kind))
            runs += kind;
    }
    std::string picture;
    // Rows are written from the top down, so the picture in a failure message stands upright.
    for (int y = kSize - 1; y >= 0; --y, picture += '\n')
        for (int x = 0; x < kSize; ++x)
            picture += Near(Screen(x, y), kBackground) ? '.' : stroke(Screen(x, y)) ? '#' : '+';
    EXPECT_EQ(runs, "btbtbtbtb") << "the middle row, at y " << cy << "\n" << picture;

    // The canvas goes first, since its element uses the material and atlas destroyed next.
    // Clearing m_Roots keeps TearDown from destroying it again.
    DestroyObjectHighLevel(&canvas.GetGameObject(), true);
    m_Roots.clear();
    DestroySingleObject(material);
    // The texture and material are fetched through the font, so the font itself has to go last.
    DestroySingleObject(static_cast<Texture*>(font->GetTexture()));
    DestroySingleObject(static_cast<Orlim::Material*>(font->GetMaterial()));
    DestroySingleObject(font);
}
