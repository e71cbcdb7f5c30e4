// A GUI style drawn the way an OnGUI callback draws it during a repaint: inside a clip
// area on the headless legacy device, with the engine's own GUI shaders and built-in
// font. The read-back frame must show the tinted background inside the area and nothing
// past its edge, and the text where the text generator placed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/TextUtil.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"

using namespace GUIDrawing;
using TextRendering::Font;
using TextRendering::TextMeshGenerator;

namespace
{
class ObjectModelEnvironment : public ::testing::Environment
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
::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

const int kSize = 256;
const Pixel kBlack = {0, 0, 0, 255};
const Rectf kClip(10, 20, 100, 50);

class GUIStyleDrawingTest : public GUISceneTest<kSize, kSize>
{
protected:
    void SetUp() override
    {
        GUISceneTest<kSize, kSize>::SetUp();
        if (m_Device == nullptr)
            return;
        // The clip stack maps areas onto the screen's size; the global takes ownership.
        m_Screen = ORLIM_NEW(ScreenManager, kMemManager)();
        m_Screen->SetupScreenManagerEditor(kSize, kSize);
        SetScreenManager(m_Screen);
        m_StartedTextModule = TextRendering::GetITextRendering() == nullptr;
        if (m_StartedTextModule)
            InitializeTextRenderingModule();
        InitGUIState();
        // Carets and selections are drawn with the built-in white texture.
        builtintex::GenerateBuiltinTextures();
        m_Device->SetWorldMatrix(Matrix4x4f::identity);
        m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    }

    void TearDown() override
    {
        if (m_Device != nullptr && m_Screen != nullptr)
        {
            CleanupGUIState();
            TextMeshGenerator::Flush();
            CleanupGUIStyleResources();
            if (m_StartedTextModule)
                CleanupTextRenderingModule();
            SetScreenManager(nullptr);
            builtintex::DestroyBuiltinTextures();
        }
        GUISceneTest<kSize, kSize>::TearDown();
    }

    // The repaint of one OnGUI callback: its ID list, the clip area pushed, the callback's
    // drawing, the area popped.
    template<class Callback>
    void Repaint(Callback callback)
    {
        GUIState& state = GetGUIState();
        state.currentEvent->type = InputEvent::kRepaint;
        state.currentEvent->mousePosition[0] = state.currentEvent->mousePosition[1] = -1000;
        state.clipState.BeginOnGUI(*state.currentEvent);
        state.BeginOnGUI(m_Object);
        state.clipState.Push(*state.currentEvent, kClip, Vector2f(0, 0), Vector2f(0, 0), false);
        callback(state);
        state.clipState.Pop(*state.currentEvent);
        state.EndOnGUI();
        state.clipState.EndOnGUI(*state.currentEvent);
    }

    // Top-down screen coordinates.
    Pixel ScreenPixel(const std::vector<Pixel>& pixels, int x, int y) const { return At(pixels, x, kSize - 1 - y); }

    static bool IsBackground(const Pixel& p) { return p.r < 8 && std::abs(int(p.g) - 128) <= 2 && p.b > 247; }

    ScreenManager* m_Screen = nullptr;
    ObjectGUIState m_Object;
    bool m_StartedTextModule = false;
};
}
namespace
{
class GUIStyleDrawingTestOnEachDevice : public OnEachHeadlessDevice<GUIStyleDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(GUIStyleDrawingTestOnEachDevice);
}


TEST_P(GUIStyleDrawingTestOnEachDevice, ABackgroundAndALabelShowInsideTheClipAreaAndNothingPastIt)
{
    if (m_Device == nullptr)
        return;
    Texture2D& white = NewSolidTexture(4, 4, Pixel{255, 255, 255, 255});
    GUIStyle style;
    style.SetStyleState(0, ColorRGBAf(1, 1, 1, 1), &white);
    style.m_Padding = RectOffset{40, 0, 20, 0};
    style.m_FontSize = 20;
    GUIContent label;
    label.text.InitFromCharPointer("HIH");
    // Larger than the area on every side: the clip, not the rectangle, must cut it.
    const Rectf control(-30, -15, 300, 120);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TestLogCapture log;
    Repaint([&](GUIState& state) {
        state.m_OnGUIState.backgroundColor = ColorRGBAf(0, 0.5f, 1, 1);
        GUIContent none;
        style.Draw(state, Rectf(nan, 0, 10, 10), none, false, false, false, false);
        style.Draw(state, Rectf(0, 0, std::numeric_limits<float>::infinity(), 10), none, false, false, false, false);
        style.Draw(state, control, label, 1, false);
    });
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    EXPECT_EQ(GetGUIState().clipState.GetCount(), 0u) << "balanced";
    const std::vector<Pixel> pixels = ReadBack();

    // Where the text went: the generator's mesh at the offset of the text rectangle, in
    // the area's local space, whose origin is the area's corner.
    TextMeshGenerator* generator = style.GetGenerator(control, label, ColorRGBA32(255, 255, 255, 255));
    ASSERT_NE(generator, nullptr);
    Rectf imageRect, textRect;
    float w, h;
    const Rectf content(control.x + 40, control.y + 20, control.width - 40, control.height - 20);
    GUIStyle::CalcContentRects(content, Vector2f(0, 0), Vector2f(generator->GetBounds().width, generator->GetBounds().height), kImageLeft, 0,
                               Vector2f(0, 0), imageRect, textRect, w, h);
    const Vector2f offset = generator->GetTextOffset(textRect);
    std::vector<Vector3f> positions(generator->GetMesh()->GetVertexCount());
    generator->GetMesh()->ExtractVertexArray(positions.data());
    ASSERT_FALSE(positions.empty());
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const Vector3f& p : positions)
    {
        minX = std::min(minX, p.x + offset.x + kClip.x);
        maxX = std::max(maxX, p.x + offset.x + kClip.x);
        minY = std::min(minY, p.y + offset.y + kClip.y);
        maxY = std::max(maxY, p.y + offset.y + kClip.y);
    }
    // The text starts near the content corner, (10, 5) in the area.
    ASSERT_GE(minX, kClip.x + 9);
    ASSERT_GT(maxX, kClip.x + 20);
    ASSERT_LT(maxY, kClip.y + kClip.height);

    int textPixels = 0, between = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const Pixel p = ScreenPixel(pixels, x, y);
            const bool inClip = kClip.Contains(float(x), float(y));
            if (!inClip)
            {
                ASSERT_EQ(p, kBlack) << "past the clip edge at " << x << "," << y;
                continue;
            }
            const bool inText = x >= std::floor(minX) - 1 && x <= std::ceil(maxX) + 1 && y >= std::floor(minY) - 1 && y <= std::ceil(maxY) + 1;
            if (!inText)
                ASSERT_TRUE(IsBackground(p)) << "the tinted background at " << x << "," << y << ": " << p;
            else if (IsBackground(p))
                ++between;
            else
            {
                // White text over the background, blended by the glyph's coverage.
                ASSERT_TRUE(p.b > 247 && std::abs(int(p.g) - (128 + int(p.r) / 2)) <= 3) << "at " << x << "," << y << ": " << p;
                textPixels += p.r > 200;
            }
        }
    EXPECT_GT(textPixels, 10) << "the label shows";
    // Glyphs, not boxes: the background shows between and inside the letters.
    EXPECT_GT(between, 4 * textPixels / 10) << "the text's rectangle is filled";
}

TEST_P(GUIStyleDrawingTestOnEachDevice, AControlBelowTheVisibleAreaIsCulledAndAHalfPixelWideOneRoundsToOne)
{
    if (m_Device == nullptr)
        return;
    Texture2D& white = NewSolidTexture(4, 4, Pixel{255, 255, 255, 255});
    GUIStyle style;
    style.SetStyleState(0, ColorRGBAf(1, 1, 1, 1), &white);
    GUIContent none;
    Repaint([&](GUIState& state) {
        state.m_OnGUIState.backgroundColor = ColorRGBAf(0, 0.5f, 1, 1);
        style.Draw(state, Rectf(10.3f, 5, 0.4f, 10), none, false, false, false, false);
        style.Draw(state, Rectf(0, 51, 100, 10), none, false, false, false, false);
    });
    const std::vector<Pixel> pixels = ReadBack();
    int drawn = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            drawn += IsBackground(ScreenPixel(pixels, x, y));
    // floor(10.7 + 0.5) - 10 = 1 pixel wide, 10 high, at local (10, 5).
    EXPECT_EQ(drawn, 10);
    EXPECT_TRUE(IsBackground(ScreenPixel(pixels, int(kClip.x) + 10, int(kClip.y) + 5)));
}

TEST_P(GUIStyleDrawingTestOnEachDevice, ACaretIsAOnePixelBarOfLineHeightInTheCursorColour)
{
    if (m_Device == nullptr)
        return;
    GUIStyle style;
    GUIContent field;
    field.text.InitFromCharPointer("HI");
    const Rectf rect(20, 10, 60, 30);
    Vector2f caret;
    float lineHeight = 0;
    Repaint([&](GUIState& state) {
        caret = style.GetCursorPixelPosition(rect, field, 1);
        lineHeight = style.GetLineHeight();
        style.DrawWithTextSelection(state, rect, field, false, false, false, true, false, 1, 1, ColorRGBAf(1, 0, 0, 1),
                                    ColorRGBAf(0, 1, 0, 1));
        // Disabled: no caret, no selection.
        state.m_OnGUIState.enabled = 0;
        style.DrawTextSelection(state, Rectf(20, 40, 60, 10), field, 0, 0, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1));
    });
    ASSERT_GT(lineHeight, 4);
    const std::vector<Pixel> pixels = ReadBack();
    int red = 0, minX = kSize, maxX = -1, minY = kSize, maxY = -1;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const Pixel p = ScreenPixel(pixels, x, y);
            if (p.r > 200 && p.g < 40 && p.b < 40)
            {
                ++red;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    EXPECT_EQ(minX, maxX) << "one pixel wide";
    EXPECT_EQ(minX, int(kClip.x + caret.x));
    EXPECT_EQ(minY, int(kClip.y + caret.y));
    // The rows whose centres the bar of line height covers.
    const float top = kClip.y + caret.y;
    EXPECT_EQ(maxY - minY + 1, int(std::floor(top + lineHeight - 0.5f) - std::ceil(top - 0.5f)) + 1) << lineHeight;
    EXPECT_EQ(red, maxY - minY + 1);
}

// The GUI's materials and clip texture belong to the device's resources: they go when those
// are cleaned up and are made again, on the new pass context, at the next draw. Objects that
// engine clean-up deleted are made again too.
TEST_P(GUIStyleDrawingTestOnEachDevice, TheGUIsMaterialsAndClipTextureGoWithTheDeviceAndAreMadeAgainForTheNextDraw)
{
    if (m_Device == nullptr)
        return;
    Texture2D& white = NewSolidTexture(4, 4, Pixel{255, 255, 255, 255});
    GUIStyle style;
    style.SetStyleState(0, ColorRGBAf(1, 1, 1, 1), &white);
    GUIContent none;
    // Wider than the clip area on every side: only the clip cuts it.
    auto draw = [&] {
        m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        Repaint([&](GUIState& state) {
            state.m_OnGUIState.backgroundColor = ColorRGBAf(0, 0.5f, 1, 1);
            style.Draw(state, Rectf(-30, -15, 300, 120), none, false, false, false, false);
        });
        int inside = 0, outside = 0;
        const std::vector<Pixel> pixels = ReadBack();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const bool background = IsBackground(ScreenPixel(pixels, x, y));
                if (kClip.Contains(float(x), float(y)))
                    inside += background;
                else
                    outside += ScreenPixel(pixels, x, y) != kBlack;
            }
        EXPECT_EQ(inside, int(kClip.width * kClip.height));
        EXPECT_EQ(outside, 0);
    };
    draw();
    Orlim::Material* blend = GetGUIBlendMaterial();
    ASSERT_NE(blend, nullptr);
    ASSERT_NE(GUIStyle::GetClipTexture(), nullptr);
    const int blendID = blend->GetInstanceID(), clipID = GUIStyle::GetClipTexture()->GetInstanceID();

    // The device's resources cleaned up, the pass context made again, as a device re-creation does.
    for (GfxDevice::GfxDeviceResourcesCallback callback : GfxDevice::CleanupGfxDeviceResourcesCallbacks)
        if (callback != nullptr)
            callback();
    EXPECT_EQ(Object::IDToPointer(blendID), nullptr) << "the blend material went with the device";
    EXPECT_EQ(Object::IDToPointer(clipID), nullptr) << "the clip texture went with the device";
    EXPECT_EQ(GUIStyle::GetClipTexture(), nullptr);
    Techne::ShaderPassContextStaticDestroy();
    Techne::ShaderPassContextStaticInitialize();
    draw();
    ASSERT_NE(GUIStyle::GetClipTexture(), nullptr) << "made again by the draw";

    // Engine clean-up deletes every object, the GUI's among them: the next draw makes its own.
    const int madeAgain = GetGUIBlendMaterial()->GetInstanceID();
    EXPECT_NE(madeAgain, blendID);
    DestroySingleObject(GetGUIBlendMaterial());
    ASSERT_NE(GetGUIBlendMaterial(), nullptr);
    EXPECT_NE(GetGUIBlendMaterial()->GetInstanceID(), madeAgain);
    draw();
}


// The GUI's default text font is the built-in one while it lives; once that object is gone
// (engine clean-up, the built-in resources destroyed) the next call looks it up again instead
// of handing out the dead one.
TEST_P(GUIStyleDrawingTestOnEachDevice, TheDefaultTextFontIsNeverHandedOutOnceDestroyed)
{
    AllowLogged provoked1(LogType_Error, "The resource Arial.ttf could not be loaded from the resource file!");
    if (m_Device == nullptr)
        return;
    SetTextFont(nullptr);
    Font* font = GetTextFont();
    ASSERT_NE(font, nullptr);
    const int fontID = font->GetInstanceID();
    EXPECT_GT(CalcTextSize(UTF16String("Hello")).x, 0.0f);
    TextMeshGenerator::Flush();
    // As the built-in resources go: the object, not its place in the file.
    DestroyWithoutLoadingButDontDestroyFromFile(fontID);
    TestLogCapture log;
    EXPECT_EQ(GetTextFont(), Object::IDToPointer(fontID)) << "the live font or none, never the destroyed one";
}
