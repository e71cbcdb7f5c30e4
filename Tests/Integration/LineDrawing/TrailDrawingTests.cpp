// A trail behind a moving game object drawn through a camera on each headless device and
// read back: as a player sees it, bright at the object and fading to nothing along its length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Tests/Integration/LineDrawing/LineDrawingShaders.h"

using namespace RenderLoopTesting;

namespace
{
class TrailEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel();
        CreateJobSystem();
    }
    // The classes' clean-up ends the threads they started: none is left running at exit.
    void TearDown() override
    {
        DestroyJobSystem();
        Object::CleanupAllClasses();
    }
};
::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new TrailEnvironment);

const int kW = 96, kH = 48;

class TrailDrawingTest : public SceneTest<kW, kH>
{
protected:
    void SetUp() override
    {
        SceneTest<kW, kH>::SetUp();
        if (m_Device == nullptr)
            return;
        m_SavedTime = GetManagerFromContext(kTimeManagerSlot);
        m_Time = Produce<TimeManager>();
        SetManagerPtrInContext(kTimeManagerSlot, m_Time);
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            SetManagerPtrInContext(kTimeManagerSlot, m_SavedTime);
            DestroySingleObject(m_Time);
        }
        SceneTest<kW, kH>::TearDown();
    }

    TimeManager* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
};

class TrailDrawingOnEachDevice : public OnEachHeadlessDevice<TrailDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(TrailDrawingOnEachDevice);
}

TEST_P(TrailDrawingOnEachDevice, ATrailIsBrightAtItsObjectAndFadesAlongItsLengthToTheBackground)
{
    if (m_Device == nullptr)
        return;
    Camera& camera = AddCamera(Vector3f(0, 0, -10), ColorRGBAf(0, 0, 0, 1));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(kH / 16.0f);
    Orlim::Material& material = NewMaterial(NewShader(kVertexColourShader), ColorRGBAf(1, 1, 1, 1));

    // Eight pixels a unit: the object moves from the left to the right of the view, leaving
    // its trail of one unit's width; white all along, opaque at the object and clear at the end.
    Orlim::GameObject& gameObject = NewGameObject(Vector3f(-5, 0, 0));
    TrailRenderer* trail = Produce<TrailRenderer>();
    gameObject.AddComponentInternal(trail);
    trail->Reset();
    gameObject.Activate();
    trail->AwakeFromLoad(kDefaultAwakeFromLoad);
    trail->SetMaterialCount(1);
    trail->SetMaterial(&material, 0);
    trail->SetWidths(1.0f, 1.0f);
    for (int key = 0; key < TrailRenderer::kColorKeys; ++key)
        trail->SetColor(key, ColorRGBA32(255, 255, 255, uint8_t(255 - key * 255 / (TrailRenderer::kColorKeys - 1))));
    trail->SetTime(10.0f);
    trail->SetMinVertexDistance(0.1f);
    for (int step = 0; step <= 10; ++step)
    {
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(-5.0f + float(step), 0, 0));
        m_Time->SetTime(double(step));
        trail->UpdateRenderer();
    }
    ASSERT_GE(trail->GetPositions().size(), 10u);
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();

    // Along the middle row, from the object at x = 5 (pixel 88) back to the trail's start at
    // x = -5 (pixel 8): the grey falls step by step from white to the black background.
    const int y = kH / 2;
    const Pixel head = At(pixels, 86, y), middle = At(pixels, 48, y), tail = At(pixels, 10, y);
    EXPECT_GT(head.r, 200) << "bright at the object: " << head;
    EXPECT_NEAR(middle.r, 128, 30) << "half faded halfway: " << middle;
    EXPECT_LT(tail.r, 40) << "nearly gone at its end: " << tail;
    int previous = 256;
    for (int x = 86; x >= 10; x -= 4)
    {
        const Pixel p = At(pixels, x, y);
        EXPECT_TRUE(p.r == p.g && p.g == p.b) << "the trail's white at " << x << ": " << p;
        EXPECT_LE(p.r, previous + 2) << "fading towards the end at " << x;
        previous = p.r;
    }
    // Above and below its width, the background.
    EXPECT_EQ(At(pixels, 48, y + 8), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(At(pixels, 48, y - 8), (Pixel{0, 0, 0, 255}));
}
