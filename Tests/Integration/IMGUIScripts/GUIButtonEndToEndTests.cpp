// A script's OnGUI button from the GUI event queue to the screen: a press and release
// over it, queued as the platform queues them, click it once and leave the queue; the
// player's render step then repaints it over the cleared frame, on a real GL context.
#include <gtest/gtest.h>

#include <cstdlib>

#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/IGUIManager.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/SoftwareCursor.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Mono/Tests/ScriptFrameLoop.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"

using namespace GUIDrawing;
using TextRendering::TextMeshGenerator;

namespace
{
class JobSystemEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { CreateJobSystem(); }
    void TearDown() override { DestroyJobSystem(); }
};
::testing::Environment* const s_Jobs = ::testing::AddGlobalTestEnvironment(new JobSystemEnvironment);

const int kSize = 256;
// The default skin's "button hover" texture.
const Pixel kHoverFill = {120, 120, 120, 255};
const Pixel kFrame = {32, 32, 32, 255};

InputEvent MouseEvent(InputEvent::Type type, float x, float y)
{
    InputEvent event;
    event.type = type;
    event.mousePosition[0] = x;
    event.mousePosition[1] = y;
    event.clickCount = 1;
    return event;
}

class GUIButtonEndToEndTest : public GUISceneTest<kSize, kSize>
{
protected:
    void SetUp() override
    {
        GUISceneTest<kSize, kSize>::SetUp();
        if (m_Device == nullptr)
            return;
        ScreenManager* screen = ORLIM_NEW(ScreenManager, kMemManager)();
        screen->SetupScreenManagerEditor(kSize, kSize);
        SetScreenManager(screen);
        m_StartedTextModule = TextRendering::GetITextRendering() == nullptr;
        if (m_StartedTextModule)
            InitializeTextRenderingModule();
        builtintex::GenerateBuiltinTextures();
        GetIGUIManager()->InitGUIManager();
        GetGUIEventManager().ClearEvents();
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            if (m_Script != nullptr)
                DestroyObjectHighLevel(m_Script->GetGameObjectPtr(), true);
            GetGUIEventManager().ClearEvents();
            GetIGUIManager()->CleanupGUIManager();
            TextMeshGenerator::Flush();
            CleanupGUIStyleResources();
            if (m_StartedTextModule)
                CleanupTextRenderingModule();
            SetScreenManager(nullptr);
            builtintex::DestroyBuiltinTextures();
        }
        GUISceneTest<kSize, kSize>::TearDown();
    }

    int Clicks()
    {
        ScriptingInvocation clicks(TestScriptClass("GUIButtonScript"), "Clicks");
        MonoObject* result = clicks.Invoke();
        return result != nullptr ? *static_cast<int*>(scripting_object_unbox(result)) : -1;
    }

    Pixel ScreenPixel(const std::vector<Pixel>& pixels, int x, int y) const { return At(pixels, x, kSize - 1 - y); }

    // What the screen shows of a pixel: the back buffer's alpha is the window system's (the
    // core device's headless back buffer keeps none), the colour is the device's.
    static Pixel Shown(Pixel p)
    {
        p.a = 255;
        return p;
    }

    VezeVezozazuv* m_Script = nullptr;
    bool m_StartedTextModule = false;
};
}
namespace
{
class GUIButtonEndToEndTestOnEachDevice : public OnEachHeadlessDevice<GUIButtonEndToEndTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(GUIButtonEndToEndTestOnEachDevice);
}


TEST_P(GUIButtonEndToEndTestOnEachDevice, AQueuedPressAndReleaseClickTheButtonOnceAndTheRepaintShowsIt)
{
    if (m_Device == nullptr)
        return;
    ScriptingInvocation prepare(TestScriptClass("GUIButtonScript"), "Prepare");
    prepare.Invoke();
    Orlim::GameObject& gameObject = CreateGameObject("Button", "Transform", nullptr);
    m_Script = &AddScriptComponent(gameObject, TestScriptClass("GUIButtonScript"));

    GUIEventManager& queue = GetGUIEventManager();
    queue.QueueEvent(MouseEvent(InputEvent::kMouseDown, 105, 55));
    queue.QueueEvent(MouseEvent(InputEvent::kMouseUp, 105, 55));
    GetIGUIManager()->SendQueuedEvents();
    EXPECT_EQ(Clicks(), 1);
    EXPECT_EQ(queue.GetEventCount(), 0) << "both events were used";
    EXPECT_TRUE(GetIGUIManager()->GetMouseUsed());

    // A second release with nothing held is no click.
    queue.QueueEvent(MouseEvent(InputEvent::kMouseUp, 105, 55));
    GetIGUIManager()->SendQueuedEvents();
    EXPECT_EQ(Clicks(), 1);
    EXPECT_EQ(queue.GetEventCount(), 1);
    queue.ClearEvents();

    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    PlayerRender(false);
    const std::vector<Pixel> pixels = ReadBack();
    // The mouse rests over the button: the default skin's hover look, a light fill in a dark frame.
    // Its centre carries the light "OK" over the fill: drawn, and not the cleared black.
    EXPECT_NE(ScreenPixel(pixels, 140, 60), (Pixel{0, 0, 0, 255})) << "the button's centre";
    // The hover look's white "OK": its strokes white over the fill, the fill between them,
    // and nothing there in another colour.
    int strokes = 0, between = 0, other = 0;
    for (int y = 52; y <= 68; ++y)
        for (int x = 112; x <= 168; ++x)
        {
            const Pixel p = ScreenPixel(pixels, x, y);
            const bool grey = std::abs(int(p.r) - int(p.g)) <= 3 && std::abs(int(p.g) - int(p.b)) <= 3;
            if (p == kHoverFill)
                ++between;
            else if (grey && p.r >= kHoverFill.r - 3)
                strokes += p.r >= 245;
            else
                other += 1;
        }
    EXPECT_GT(strokes, 5) << "the label's strokes";
    EXPECT_GT(between, strokes) << "the fill between the letters";
    EXPECT_EQ(other, 0) << "the label in the text colour over the fill";
    EXPECT_EQ(ScreenPixel(pixels, 104, 60), kHoverFill) << "its fill at the left";
    EXPECT_EQ(ScreenPixel(pixels, 176, 66), kHoverFill) << "its fill at the bottom right";
    EXPECT_EQ(ScreenPixel(pixels, 100, 60), kFrame) << "its left edge";
    EXPECT_EQ(ScreenPixel(pixels, 179, 50), kFrame) << "its top right corner";
    EXPECT_EQ(ScreenPixel(pixels, 98, 60), (Pixel{0, 0, 0, 255})) << "left of it";
    EXPECT_EQ(ScreenPixel(pixels, 140, 72), (Pixel{0, 0, 0, 255})) << "below it";
    EXPECT_TRUE(GetIGUIManager()->GetMouseUsed()) << "the last mouse position lies over the drawn button";
}

TEST_P(GUIButtonEndToEndTestOnEachDevice, TheSoftwareCursorIsDrawnOverTheFrameFromItsHotSpot)
{
    if (m_Device == nullptr)
        return;
    ASSERT_EQ(GetInputManagerPtr(), nullptr);
    InputManager* input = static_cast<InputManager*>(Object::Produce(InputManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    ASSERT_NE(input, nullptr);
    SetManagerPtrInContext(kInputManagerSlot, input);
    const Pixel red = {255, 0, 0, 255};
    const Pixel black = {0, 0, 0, 255};
    Texture2D& cursor = NewSolidTexture(8, 8, red);
    input->m_MousePos[0] = 40.7f;
    input->m_MousePos[1] = 100.2f;
    Cursors::SetSoftwareCursor(cursor.GetInstanceID(), 8, 8, Vector2f(2, 3));

    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    PlayerRender(false);
    std::vector<Pixel> pixels = ReadBack();
    // Columns 38 to 45, rows 95 to 102 from the bottom: 153 to 160 from the top.
    // Drawn with the neutral tint through the built-in GUI texture shader, which takes the
    // tint as it is: the red comes out halved and half covering.
    const Pixel drawn = {64, 0, 0, 191};
    if (OnCoreDevice())
    {
        EXPECT_EQ(Shown(ScreenPixel(pixels, 38, 153)), Shown(drawn)) << "its top left";
        EXPECT_EQ(Shown(ScreenPixel(pixels, 45, 160)), Shown(drawn)) << "its bottom right";
    }
    else
    {
        EXPECT_EQ(ScreenPixel(pixels, 38, 153), drawn) << "its top left";
        EXPECT_EQ(ScreenPixel(pixels, 45, 160), drawn) << "its bottom right";
    }
    EXPECT_EQ(ScreenPixel(pixels, 37, 156), black) << "left of it";
    EXPECT_EQ(ScreenPixel(pixels, 46, 156), black) << "right of it";
    EXPECT_EQ(ScreenPixel(pixels, 41, 152), black) << "above it";
    EXPECT_EQ(ScreenPixel(pixels, 41, 161), black) << "below it";

    Cursors::SetSoftwareCursor(0, 0, 0, Vector2f(0, 0));
    m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    PlayerRender(false);
    pixels = ReadBack();
    EXPECT_EQ(ScreenPixel(pixels, 41, 156), black) << "no cursor texture, no cursor";
    SetManagerPtrInContext(kInputManagerSlot, nullptr);
    DestroySingleObject(input);
}

// A script's window as a player sees it: the default skin's window background, its dark frame
// at the edge, the title's light strokes at the top middle over the background, and the
// cleared frame around it.
TEST_P(GUIButtonEndToEndTestOnEachDevice, AWindowShowsItsTitleAtTheTopOverItsBackground)
{
    if (m_Device == nullptr)
        return;
    Orlim::GameObject& gameObject = CreateGameObject("Window", "Transform", nullptr);
    m_Script = &AddScriptComponent(gameObject, TestScriptClass("GUIWindowScript"));
    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    PlayerRender(false);
    const std::vector<Pixel> pixels = ReadBack();
    // The window's fill (40, 40, 40) at 235 of 255 over the cleared black; its frame (20, 20, 20).
    const Pixel fill = {37, 37, 37, 255}, frame = {20, 20, 20, 255}, black = {0, 0, 0, 255};
    const int left = 40, top = 40, right = 199, bottom = 159;
    EXPECT_EQ(Shown(ScreenPixel(pixels, left, 100)), frame) << "its left edge";
    EXPECT_EQ(Shown(ScreenPixel(pixels, right, 100)), frame) << "its right edge";
    EXPECT_EQ(Shown(ScreenPixel(pixels, 120, bottom)), frame) << "its bottom edge";
    EXPECT_EQ(ScreenPixel(pixels, left - 1, 100), black) << "left of it";
    EXPECT_EQ(ScreenPixel(pixels, 120, bottom + 1), black) << "below it";
    EXPECT_EQ(ScreenPixel(pixels, 120, top - 1), black) << "above it";
    int strokes = 0, strokesInTitleBand = 0, between = 0, other = 0, left0 = right, right0 = left;
    for (int y = top + 3; y <= bottom - 3; ++y)
        for (int x = left + 3; x <= right - 3; ++x)
        {
            const Pixel p = Shown(ScreenPixel(pixels, x, y));
            const bool grey = std::abs(int(p.r) - int(p.g)) <= 3 && std::abs(int(p.g) - int(p.b)) <= 3;
            if (p == fill)
                ++between;
            else if (grey && p.r > fill.r)
            {
                const bool stroke = p.r >= 180;
                strokes += stroke;
                if (stroke && y < top + 40)
                {
                    ++strokesInTitleBand;
                    left0 = std::min(left0, x);
                    right0 = std::max(right0, x);
                }
            }
            else
                ++other;
        }
    EXPECT_GT(strokesInTitleBand, 10) << "the title's strokes in the window's top quarter";
    EXPECT_EQ(strokes, strokesInTitleBand) << "nothing but the title is written in the window";
    EXPECT_GT(between, 100 * 80) << "the background fills the rest";
    EXPECT_EQ(other, 0) << "the title in the text colour over the background, nothing else";
    EXPECT_NEAR((left0 + right0) / 2.0, (left + right) / 2.0, 4.0) << "the title stands in the middle";
}
