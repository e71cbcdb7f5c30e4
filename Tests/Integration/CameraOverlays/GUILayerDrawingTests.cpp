// GUI textures placed by their transforms drawn by a camera's GUI layer on the headless
// legacy device and read back, and the layer's hit tests over the same elements.
#include <gtest/gtest.h>
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"

using namespace GUIDrawing;

namespace
{
    // GoogleTest runs SetUp once before the first test of the program and TearDown once after the
    // last, so every fixture here finds the object model and the job system already running.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            StartObjectModel();
            CreateJobSystem();
        }
        void TearDown() override
        {
            // Undone in the reverse order of SetUp: the job system stops while the classes it was
            // started after still exist.
            DestroyJobSystem();
            Object::CleanupAllClasses();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    const ColorRGBAf kBlue(0, 0, 1, 1), kOpaqueWhite(1, 1, 1, 1);
    const Pixel kBluePixel = {0, 0, 255, 255}, kRedPixel = {255, 0, 0, 255}, kGreenPixel = {0, 255, 0, 255};

    class GUILayerTest : public GUISceneTest<64, 64>
    {
    protected:
        // A 16-pixel square centred at (cx, cy) in pixels of the 64 x 64 camera.
        GUITexture& AddSquare(float cx, float cy, float z, Texture* texture)
        {
            // Zero x and y scale leaves no viewport-sized part, so the size comes from the inset
            // alone. With cx 32 the position is 0.5, pixel 32, and the inset of -8 with width 16
            // gives x from 24 up to but not including 40. Dividing by 64 is exact in binary
            // floating point, so whole pixel centres stay whole.
            GUITexture& element = AddGUITexture(Vector3f(cx / 64.0f, cy / 64.0f, z), Vector3f(0, 0, 1), texture, Rectf(-8, -8, 16, 16));
            // Replaces the 0.5 that AddGUITexture puts in every channel; the tests compare against
            // full 255 channels.
            element.SetColor(kOpaqueWhite);
            return element;
        }
    };
}
namespace
{
// The body is empty because the scene comes from GUILayerTest. A separate class lets TEST_P cases
// run once for each device, while the TEST_F case below uses the plain fixture.
class GUILayerTestOnEachDevice : public OnEachHeadlessDevice<GUILayerTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(GUILayerTestOnEachDevice);
}


TEST_P(GUILayerTestOnEachDevice, AGUITextureShowsItsTexelsExactlyOverItsPixelRectangle)
{
    // The clear colour is blue, so a pixel that no element covers reads back as blue and cannot be
    // taken for a red or green texel.
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    AddGUILayer(camera);
    AddSquare(32, 32, 0, &NewSolidTexture(4, 4, kRedPixel));
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    // The rectangle is x, y in 24..39: its edge pixels are inside, their neighbours not.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool inside = x >= 24 && x < 40 && y >= 24 && y < 40;
            // ASSERT ends the test at the first wrong pixel; EXPECT could report up to 4096 of
            // them.
            ASSERT_EQ(At(pixels, x, y), inside ? kRedPixel : kBluePixel) << x << "," << y;
        }
}

TEST_P(GUILayerTestOnEachDevice, TheTintMultipliesTheTexelsAndACameraWithoutALayerDrawsNoElement)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    GUITexture& element = AddSquare(32, 32, 0, &NewSolidTexture(4, 4, {255, 255, 255, 255}));
    // The element exists and is enabled before the camera has a layer. This frame shows that an
    // enabled element alone puts nothing on the screen, and the second frame that a layer added
    // later still finds it.
    RenderFrame(camera);
    EXPECT_EQ(At(ReadBack(), 32, 32), kBluePixel) << "no GUI layer on the camera";

    AddGUILayer(camera);
    element.SetColor(ColorRGBAf(0, 1, 0, 1));
    RenderFrame(camera);
    EXPECT_EQ(At(ReadBack(), 32, 32), kGreenPixel);
}

TEST_P(GUILayerTestOnEachDevice, TheLargerLocalZDrawsOnTopWhateverTheInstanceIDs)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    AddGUILayer(camera);
    Texture2D& red = NewSolidTexture(4, 4, kRedPixel);
    Texture2D& green = NewSolidTexture(4, 4, kGreenPixel);
    // The later (higher instance ID) element lies below.
    AddSquare(32, 32, 2, &green);
    // Green covers x 24..39 and red 28..43, so column 34 lies in both squares and column 42 in red
    // alone.
    AddSquare(36, 32, 1, &red);
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(At(pixels, 34, 32), kGreenPixel) << "overlap: the z 2 element on top";
    EXPECT_EQ(At(pixels, 42, 32), kRedPixel) << "the z 1 element where it is alone";
}

TEST_P(GUILayerTestOnEachDevice, TheCullingMaskDecidesWhichLayersAreDrawnAndHitLayerTwoIsDrawnButNeverHit)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    GUILayer& layer = AddGUILayer(camera);
    // The squares cover x 8..23 and 40..55. They do not overlap, so neither can hide the other or
    // take its hit.
    GUITexture& onTwo = AddSquare(16, 32, 0, &NewSolidTexture(4, 4, kRedPixel));
    GUITexture& onFive = AddSquare(48, 32, 0, &NewSolidTexture(4, 4, kGreenPixel));
    onTwo.GetGameObject().SetLayer(2);
    onFive.GetGameObject().SetLayer(5);

    struct Case { uint32_t mask; Pixel atTwo, atFive; bool hitTwo, hitFive; };
    // Each mask selects by bit number: 1u << 2 keeps layer 2 and drops layer 5, whose place then
    // shows the blue background. The hitTwo column is false in each row, even where the red square
    // is drawn.
    const Case kCases[] = {
        {0xffffffffu, kRedPixel, kGreenPixel, false, true},
        {1u << 2, kRedPixel, kBluePixel, false, false},
        {1u << 5, kBluePixel, kGreenPixel, false, true},
    };
    for (const Case& c : kCases)
    {
        // The order inside the loop matters: the mask is set, the frame is rendered with it, and
        // only then come the hit tests, which answer from the last rendered set.
        camera.SetCullingMask(c.mask);
        RenderFrame(camera);
        const std::vector<Pixel> pixels = ReadBack();
        EXPECT_EQ(At(pixels, 16, 32), c.atTwo) << std::hex << c.mask;
        EXPECT_EQ(At(pixels, 48, 32), c.atFive) << std::hex << c.mask;
        EXPECT_EQ(layer.HitTest(Vector2f(16, 32)) == &onTwo, c.hitTwo) << std::hex << c.mask;
        EXPECT_EQ(layer.HitTest(Vector2f(48, 32)) == &onFive, c.hitFive) << std::hex << c.mask;
    }
}

TEST_P(GUILayerTestOnEachDevice, HitTestsTakeTheLeftAndBottomEdgesTheTopmostAndTheLowerInstanceIDAmongEquals)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    GUILayer& layer = AddGUILayer(camera);
    Texture2D& texture = NewSolidTexture(4, 4, kRedPixel);
    GUITexture& low = AddSquare(32, 32, 1, &texture);   // 24..40
    GUITexture& first = AddSquare(40, 32, 2, &texture);  // 32..48
    GUITexture& twin = AddSquare(40, 32, 2, &texture);   // same place and depth
    // The test does not assume that instance IDs rise with creation order. It compares the two and
    // expects the twin with the lower ID.
    GUITexture& high = first.GetInstanceID() < twin.GetInstanceID() ? first : twin;
    RenderFrame(camera);

    struct Case { float x, y; GUIElement* expected; };
    // The squares span y 24 to 40. They are half-open, with the lower bound inside and the upper
    // bound outside, so squares that merely share an edge never both claim a point. At x 31.5 only
    // low is present, since the twins begin at 32, and at x 34 all three are.
    const Case kCases[] = {
        {24, 24, &low},        // left and bottom edges hit
        {23.99f, 30, nullptr},
        {31.5f, 39.99f, &low},
        {31.5f, 40, nullptr},  // the top edge does not
        {34, 30, &high},       // the overlap: the greater depth, the lower instance ID of the twins
        {47.99f, 30, &high},
        {48, 30, nullptr},     // the right edge does not
        {64, 30, nullptr},     // a viewport x of exactly 1
        {-1, 30, nullptr},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(layer.HitTest(Vector2f(c.x, c.y)), c.expected) << c.x << "," << c.y;
}

TEST_P(GUILayerTestOnEachDevice, RegistrationChangesBetweenRendersCountInOrderAndHitTestsSeeTheLastRendersSet)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    GUILayer& layer = AddGUILayer(camera);
    Texture2D& texture = NewSolidTexture(4, 4, kRedPixel);
    GUITexture& element = AddSquare(32, 32, 0, &texture);
    RenderFrame(camera);
    ASSERT_EQ(At(ReadBack(), 32, 32), kRedPixel);

    // No frame lies between the two calls, so the next render meets both changes together. Their
    // order decides the result: applying additions before removals would lose this element, and
    // applying removals before additions would draw the brief one below.
    element.SetEnabled(false);
    element.SetEnabled(true);
    RenderFrame(camera);
    EXPECT_EQ(At(ReadBack(), 32, 32), kRedPixel) << "disabled and enabled again: still registered";

    GUITexture& brief = AddSquare(10, 10, 0, &texture);
    brief.SetEnabled(false);
    RenderFrame(camera);
    EXPECT_EQ(At(ReadBack(), 10, 10), kBluePixel) << "enabled and disabled again: never drawn";

    // Hit tests answer from the set the last render drew: a change waits for the next one.
    element.SetEnabled(false);
    // No render has happened since SetEnabled(false), so the answer is still the element. The
    // three checks that follow alternate a change and a render to show that the render is what
    // moves the answer.
    EXPECT_EQ(layer.HitTest(Vector2f(32, 32)), &element) << "disabled since the last render: still hit";
    RenderFrame(camera);
    EXPECT_EQ(layer.HitTest(Vector2f(32, 32)), nullptr) << "disabled before this render";
    element.SetEnabled(true);
    EXPECT_EQ(layer.HitTest(Vector2f(32, 32)), nullptr) << "enabled since the last render: not hit yet";
    RenderFrame(camera);
    EXPECT_EQ(layer.HitTest(Vector2f(32, 32)), &element);
    // A destroyed element is gone at once: its reference no longer resolves.
    GUITexture& doomed = AddSquare(50, 50, 0, &texture);
    RenderFrame(camera);
    ASSERT_EQ(layer.HitTest(Vector2f(50, 50)), &doomed);
    Orlim::GameObject* doomedObject = &doomed.GetGameObject();
    // AddGUITexture put this object into the fixture's list. The entry is erased before the object
    // is destroyed, so the list is not left holding a pointer to a dead object when the scene is
    // torn down.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), doomedObject));
    DestroyGameObjectAndComponents(*doomedObject);
    EXPECT_EQ(layer.HitTest(Vector2f(50, 50)), nullptr);
}

TEST_F(GUILayerTest, TheSRGBWriteFlagIsTheSameAfterTheLayerAsBefore)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    GUILayer& layer = AddGUILayer(camera);
    AddSquare(32, 32, 0, &NewSolidTexture(4, 4, kRedPixel));
    // Both starting values are needed: a layer that left the flag at one fixed value would still
    // pass the round that began with that value.
    for (bool before : {false, true})
    {
        m_Device->SetSRGBWrite(before);
        // RenderGUILayer takes no camera argument, so the current camera is set by hand. Calling
        // the layer directly, not through RenderFrame, means the flag set above is the one the
        // layer starts with.
        GetRenderManager().SetCurrentCamera(&camera);
        layer.RenderGUILayer();
        EXPECT_EQ(m_Device->GetSRGBWrite(), before);
    }
    // The loop ends with the flag on, so it is switched off again before tear-down.
    m_Device->SetSRGBWrite(false);
}

TEST_P(GUILayerTestOnEachDevice, OnACameraOfHalfTheWindowTheHitPointScalesByTheWindowAndTheRectangleByTheCamera)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1)); // pixels x 32..64 of the window
    GUILayer& layer = AddGUILayer(camera);
    // Scale 1 with no inset makes the element as large as the camera, 32 by 64 pixels. The hit
    // point is the viewport fraction times the window width of 64, so the element answers up to
    // fraction 0.5, which is window x 48.
    GUITexture& element = AddGUITexture(Vector3f(0.5f, 0.5f, 0), Vector3f(1, 1, 1), &NewSolidTexture(4, 4, kRedPixel));
    RenderFrame(camera);
    struct Case { float x, y; GUIElement* expected; };
    const Case kCases[] = {
        {40, 10, &element},  // viewport 0.25: point 16 of the 32-pixel-wide element
        {60, 10, nullptr},   // viewport 0.875: point 56, past the camera-sized element
        {10, 10, nullptr},   // left of the camera's viewport
    };
    for (const Case& c : kCases)
        EXPECT_EQ(layer.HitTest(Vector2f(c.x, c.y)), c.expected) << c.x;
}
