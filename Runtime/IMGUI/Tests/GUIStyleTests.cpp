// Which state look a control shows, how content is placed in a control, what a style
// stores, the clip texture, and measuring content in a font whose every glyph is known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/TextUtil.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/ProxyTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/TextRendering/Tests/TextLayoutTestSupport.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/TextRenderingModule.h"

using TextRendering::Font;
using TextRendering::TextMeshGenerator;

namespace
{
// Runs once around the whole test program. GoogleTest owns the registered environment and calls
// its SetUp before the first test, so fixtures can make Objects from the start.
class ObjectModelEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { StartObjectModel(); }
    // The classes' clean-up ends the threads they started: none is left running at exit.
    void TearDown() override { Object::CleanupAllClasses(); }
};
::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

class GUIStyleTest : public FontTesting::FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        InitGUIState();
        m_Time = &Make<TimeManager>();
        m_SavedTime = GetManagerPtrFromContext(kTimeManagerSlot);
        SetManagerPtrInContext(kTimeManagerSlot, m_Time);
        InitializeTextRenderingModule();
        m_Font = &Make<Font>();
        TextLayoutTesting::FillMeasuredGlyphs(*m_Font);
        GUIStyle::SetDefaultFont(m_Font);
        TextMeshGenerator::Flush();
    }
    // Text rendering is shut down first, then the default font and the time manager slot are let
    // go, and the base class ends last. By then neither global points at an object made for this
    // test.
    void TearDown() override
    {
        TextMeshGenerator::Flush();
        CleanupTextRenderingModule();
        GUIStyle::SetDefaultFont(nullptr);
        SetManagerPtrInContext(kTimeManagerSlot, m_SavedTime);
        CleanupGUIState();
        FontTest::TearDown();
    }

    Texture2D& Image(int width, int height)
    {
        Texture2D& texture = Make<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(width, height, kTexFormatRGBA32, 0));
        return texture;
    }

    static GUIContent Text(const char* text, int image = 0)
    {
        GUIContent content;
        content.text.InitFromCharPointer(text);
        content.image = image;
        return content;
    }

    TimeManager* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
    Font* m_Font = nullptr;
};

void ExpectRect(const Rectf& r, const Rectf& e, const std::string& what)
{
    EXPECT_FLOAT_EQ(r.x, e.x) << what;
    EXPECT_FLOAT_EQ(r.y, e.y) << what;
    EXPECT_FLOAT_EQ(r.width, e.width) << what;
    EXPECT_FLOAT_EQ(r.height, e.height) << what;
}
}

TEST_F(GUIStyleTest, AStateLookStandsForAControlOnlyWhenItHasABackground)
{
    Texture2D& background = Make<Texture2D>();
    GUIStyle bare;
    GUIStyle style;
    // Normal, hover, focused and on-normal have backgrounds; active and the other on states not.
    for (int index : {0, 1, 3, 4})
        style.SetStyleState(index, ColorRGBAf(float(index) / 10, 0, 0, 1), &background);
    GUIState& state = GetGUIState();

    // expected is the address of a state inside style, so the test tells apart two looks with
    // equal contents and shows which one was chosen.
    struct Case { bool hover, active, on, focus, enabled; const GUIStyleState* expected; const char* what; };
    const Case kCases[] = {
        {true, false, false, false, true, &style.m_Hover, "hovered"},
        {true, true, false, false, true, &style.m_Hover, "active without a background stays hovered"},
        {false, false, false, true, true, &style.m_Focused, "focused"},
        {true, false, false, true, false, &style.m_Normal, "a disabled control never shows hover or focus"},
        {true, false, true, false, true, &style.m_OnNormal, "on and hovered, without an on-hover background"},
        {false, false, true, false, false, &style.m_OnNormal, "disabled and on, with an on-normal background"},
    };
    for (const Case& c : kCases)
    {
        state.m_OnGUIState.enabled = c.enabled ? 1 : 0;
        EXPECT_EQ(style.GetGUIStyleState(state, c.hover, c.active, c.on, c.focus), c.expected) << c.what;
        EXPECT_EQ(bare.GetGUIStyleState(state, c.hover, c.active, c.on, c.focus), &bare.m_Normal) << c.what << ", no backgrounds";
    }

    // Focused without a focused background falls back to hover, even when not hovered.
    GUIStyle hoverOnly;
    hoverOnly.SetStyleState(1, ColorRGBAf(1, 0, 0, 1), &background);
    state.m_OnGUIState.enabled = 1;
    EXPECT_EQ(hoverOnly.GetGUIStyleState(state, false, false, false, true), &hoverOnly.m_Hover);
    // A disabled "on" control without an on-normal background shows the normal one.
    GUIStyle onBare;
    state.m_OnGUIState.enabled = 0;
    EXPECT_EQ(onBare.GetGUIStyleState(state, false, false, true, false), &onBare.m_Normal);

    // A state whose background is gone is no longer usable.
    DestroySingleObject(&background);
    // Taken off the fixture's list because the texture is already destroyed; the list should name
    // live objects only.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), static_cast<Object*>(&background)));
    state.m_OnGUIState.enabled = 1;
    // The four states shared this one texture, so hover and normal both lose it. Normal is still
    // returned, since it is the last resort and needs no background.
    EXPECT_EQ(style.GetGUIStyleState(state, true, false, false, false), &style.m_Normal);
}

TEST_F(GUIStyleTest, ContentIsPlacedByImagePositionAndAlignment)
{
    const Rectf R(10, 100, 100, 20);
    // In the first case the image scales by 20 / 32 to 20x20. The pair is 20 + 40 = 60 wide, yet
    // the text starts at 31, one pixel after the image's edge at 30; the gap is not counted in w.
    // The text is centred on the height of the pair: 100 + (20 - 14) / 2 = 103.
    struct Case { int position, alignment; Vector2f image, text; Rectf imageRect, textRect; float w, h; const char* what; };
    // Image above, alignment 1: the column is as wide as the text, 40, and starts at 10 + (100 -
    // 40) / 2 = 40, so the image sits at 40 + (40 - 16) / 2 = 52. Image only, alignment 8: the
    // scale is min(100 / 200, 20 / 10) = 0.5, giving 100x5, and its top is 100 + 20 - 5 = 115.
    const Case kCases[] = {
        {kImageLeft, 0, {32, 32}, {40, 14}, {10, 100, 20, 20}, {31, 103, 40, 14}, 60, 20, "image scaled to the height, text after a gap"},
        {kImageLeft, 4, {0, 0}, {40, 14}, {0, 0, 0, 0}, {40, 103, 40, 14}, 40, 14, "no image: no gap, centred"},
        {kImageAbove, 1, {16, 4}, {40, 14}, {52, 100, 16, 4}, {40, 104, 40, 14}, 40, 18, "image above, both centred on the column"},
        {kImageOnly, 8, {200, 10}, {40, 14}, {10, 115, 100, 5}, {0, 0, 0, 0}, 100, 5, "image only shrinks to fit, lower right"},
        {kTextOnly, 2, {32, 32}, {40, 14}, {0, 0, 0, 0}, {70, 100, 40, 14}, 40, 14, "text only, upper right"},
        {7, 0, {32, 32}, {40, 14}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, "an unknown position places nothing"},
    };
    for (const Case& c : kCases)
    {
        Rectf imageRect, textRect;
        // Starting at -1 shows that the sizes are written in every case, also to 0 for the unknown
        // position.
        float w = -1, h = -1;
        GUIStyle::CalcContentRects(R, c.image, c.text, c.position, c.alignment, Vector2f(0, 0), imageRect, textRect, w, h);
        ExpectRect(imageRect, c.imageRect, std::string(c.what) + ": image");
        ExpectRect(textRect, c.textRect, std::string(c.what) + ": text");
        EXPECT_FLOAT_EQ(w, c.w) << c.what;
        EXPECT_FLOAT_EQ(h, c.h) << c.what;
    }
    Rectf imageRect, textRect;
    float w, h;
    GUIStyle::CalcContentRects(R, Vector2f(0, 0), Vector2f(40, 14), kTextOnly, 0, Vector2f(5.4f, -2.6f), imageRect, textRect, w, h);
    // 10 + 5.4 = 15.4 becomes 15 and 100 - 2.6 = 97.4 becomes 97; the size is untouched.
    ExpectRect(textRect, Rectf(15, 97, 40, 14), "the content offset moves the content, rounded");
}

TEST_F(GUIStyleTest, AStyleStoresItsFieldsInTheirPersistedOrder)
{
    GUIStyle style;
    EXPECT_TRUE(style.m_RichText);
    EXPECT_TRUE(style.m_StretchWidth);
    EXPECT_FALSE(style.m_StretchHeight);
    EXPECT_FLOAT_EQ(style.m_Normal.m_TextColor.a, 1);

    TypeTree tree;
    // The proxy records the names, types and nesting of the fields that Transfer visits and builds
    // a tree from them, so no stored data is needed to check the layout.
    ProxyTransfer proxy(tree, 0, &style, int(sizeof(GUIStyle)));
    proxy.BeginTransfer("Base", "GUIStyle", &style, 0);
    style.Transfer(proxy);
    proxy.EndTransfer();
    std::vector<std::string> top;
    std::string stateFields;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeNode& node = tree.GetNode(i);
        const std::string name = tree.ResolveString(node.m_NameStrOffset), type = tree.ResolveString(node.m_TypeStrOffset);
        if (node.m_Level == 1)
            top.push_back(name + " " + type);
        // A node comes after its parent, so top.back() is the field this node belongs to, and top
        // is not empty here. One of the eight states is enough to look at, as they share a type.
        if (node.m_Level == 2 && top.back() == "m_Normal GUIStyleState")
            stateFields += name + " " + type + ";";
    }
    EXPECT_EQ(top, (std::vector<std::string>{
                       "m_Name string", "m_Normal GUIStyleState", "m_Hover GUIStyleState", "m_Active GUIStyleState",
                       "m_Focused GUIStyleState", "m_OnNormal GUIStyleState", "m_OnHover GUIStyleState", "m_OnActive GUIStyleState",
                       "m_OnFocused GUIStyleState", "m_Border RectOffset", "m_Margin RectOffset", "m_Padding RectOffset",
                       "m_Overflow RectOffset", "m_Font PPtr<Font>", "m_FontSize int", "m_FontStyle int", "m_Alignment int",
                       "m_WordWrap bool", "m_RichText bool", "m_TextClipping int", "m_ImagePosition int", "m_ContentOffset Vector2f",
                       "m_FixedWidth float", "m_FixedHeight float", "m_StretchWidth bool", "m_StretchHeight bool"}));
    EXPECT_EQ(stateFields, "m_Background PPtr<Texture2D>;m_TextColor ColorRGBA;");
}

TEST_F(GUIStyleTest, TheClipTextureIsOpaqueInsideATransparentFrame)
{
    InitializeGUIClipTexture();
    Texture2D* clip = static_cast<Texture2D*>(GUIStyle::GetClipTexture());
    ASSERT_NE(clip, nullptr);
    InitializeGUIClipTexture();
    EXPECT_EQ(GUIStyle::GetClipTexture(), clip) << "made once";
    EXPECT_STREQ(clip->GetName(), "OrlimGUIClip");
    EXPECT_EQ(clip->GetDataWidth(), 16);
    EXPECT_EQ(clip->GetTextureFormat(), kTexFormatAlpha8);
    // Alpha8 has one byte per texel, so in this texture, 16 wide, a texel is found at y * 16 + x.
    const uint8_t* texels = clip->GetWritableImageData();
    struct Case { int x, y, alpha; };
    // (0, 7) is clear while (1, 1) is opaque, and the same holds for 15 and 14 at the far side:
    // the frame is one texel thick.
    const Case kCases[] = {{0, 7, 0}, {15, 7, 0}, {7, 0, 0}, {7, 15, 0}, {1, 1, 255}, {14, 14, 255}, {7, 7, 255}};
    for (const Case& c : kCases)
        EXPECT_EQ(texels[c.y * 16 + c.x], c.alpha) << c.x << "," << c.y;
    CleanupGUIStyleResources();
    EXPECT_EQ(GUIStyle::GetClipTexture(), nullptr);
}

TEST_F(GUIStyleTest, SizesComeFromTheLaidOutTextThePaddingAndTheFixedSizes)
{
    GUIStyle style;
    // Left 3, right 4, top 1 and bottom 2: 7 is added to a width and 3 to a height.
    style.m_Padding = RectOffset{3, 4, 1, 2};
    GUIContent empty, hello = Text("Hello");
    // A fixed size replaces the whole extent, padding included: 80 gives 80 and not 87. Each
    // direction is replaced on its own, and 0 means not fixed.
    struct Case { float fixedWidth, fixedHeight; GUIContent* content; Vector2f expected; const char* what; };
    Case kCases[] = {
        {0, 0, &empty, {7, 12 + 3}, "empty: the padding and one line"},
        {0, 0, &hello, {50 + 7, 12 + 3}, "five 10-pixel letters"},
        {80, 0, &hello, {80, 12 + 3}, "only the fixed width replaces"},
        {80, 9, &hello, {80, 9}, "both fixed"},
    };
    for (Case& c : kCases)
    {
        style.m_FixedWidth = c.fixedWidth;
        style.m_FixedHeight = c.fixedHeight;
        const Vector2f size = style.CalcSize(*c.content);
        EXPECT_FLOAT_EQ(size.x, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(size.y, c.expected.y) << c.what;
    }
    style.m_FixedWidth = style.m_FixedHeight = 0;

    // Line height follows the style's size for the font's spacing.
    EXPECT_FLOAT_EQ(style.GetLineHeight(), 12);
    // Spacing scales with the size: 12 becomes 24 at size 20. Size 0 goes back to the font's own
    // size.
    style.m_FontSize = 20;
    EXPECT_FLOAT_EQ(style.GetLineHeight(), 24);
    style.m_FontSize = 0;

    // An image left of the text: the higher of the two.
    GUIContent withImage = Text("Hi", Image(8, 64).GetInstanceID());
    EXPECT_FLOAT_EQ(style.CalcHeight(withImage, 200), 64 + 3);
    style.m_ImagePosition = kImageAbove;
    EXPECT_FLOAT_EQ(style.CalcHeight(withImage, 200), 64 + 12 + 3);
}

TEST_F(GUIStyleTest, MinimumAndMaximumWidthsMeasureTheUnwrappedText)
{
    GUIStyle style;
    style.m_Padding = RectOffset{3, 4, 0, 0};
    GUIContent wide = Text("WWWWWWWWWW");
    float minWidth = 0, maxWidth = 0;
    style.CalcMinMaxWidth(wide, &minWidth, &maxWidth);
    // Ten letters of 30 and a padding of 3 + 4 make 307. Without wrapping the text cannot shrink,
    // so both limits are the same.
    EXPECT_FLOAT_EQ(minWidth, 307);
    EXPECT_FLOAT_EQ(maxWidth, 307);
    style.m_WordWrap = true;
    style.CalcMinMaxWidth(wide, &minWidth, &maxWidth);
    EXPECT_FLOAT_EQ(minWidth, 32 + 7) << "wrapping text may shrink to 32 pixels";
    EXPECT_FLOAT_EQ(maxWidth, 307);
    // Without a font of its own the style's size is not applied.
    style.m_FontSize = 20;
    style.CalcMinMaxWidth(wide, &minWidth, &maxWidth);
    EXPECT_FLOAT_EQ(maxWidth, 307);
    // The fixed width wins over wrapping and measuring, and sets both limits without adding
    // padding.
    style.m_FixedWidth = 50;
    style.CalcMinMaxWidth(wide, &minWidth, &maxWidth);
    EXPECT_FLOAT_EQ(minWidth, 50);
    EXPECT_FLOAT_EQ(maxWidth, 50);
}

TEST_F(GUIStyleTest, WrappedTextLeavesRoomForAnImageOnItsLeft)
{
    GUIContent content = Text("AAAAAAAAAA", Image(64, 32).GetInstanceID());
    const ColorRGBA32 white(255, 255, 255, 255);
    // s = min(16 / 32, 100 / 64) = 0.5: the image takes 32 of the 100 pixels, the text wraps at 68.
    TextMeshGenerator* wrapped = IMGUI::GetGenerator(Rectf(0, 0, 100, 16), content, m_Font, 0, true, false, white, 0, 0, kImageLeft);
    ASSERT_NE(wrapped, nullptr);
    // Six letters of 10 fit in 68, so the lines hold 6 and 4: 60 wide and 2 * 12 = 24 high.
    EXPECT_FLOAT_EQ(wrapped->GetBounds().width, 60);
    EXPECT_FLOAT_EQ(wrapped->GetBounds().height, 24);
    TextMeshGenerator* unwrapped = IMGUI::GetGenerator(Rectf(0, 0, 100, 16), content, m_Font, 0, false, false, white, 0, 0, kImageOnly);
    ASSERT_NE(unwrapped, nullptr);
    EXPECT_FLOAT_EQ(unwrapped->GetBounds().width, 100) << "no wrapping without word wrap";
    // Image only with wrapping gives no generator at all, whereas without wrapping the call above
    // still gave one; a caller that wraps has to expect null.
    EXPECT_EQ(IMGUI::GetGenerator(Rectf(0, 0, 100, 16), content, m_Font, 0, true, false, white, 0, 0, kImageOnly), nullptr);
}

TEST_F(GUIStyleTest, TheCursorSitsInTheContentRectangleShiftedByTheContentOffset)
{
    GUIStyle style;
    style.m_Padding = RectOffset{4, 0, 2, 0};
    GUIContent content = Text("Hello");
    const Rectf rect(100, 50, 200, 20);
    const Vector2f plain = style.GetCursorPixelPosition(rect, content, 2);
    // Index 2 lies after two letters of 10, so x is the rectangle's 100, the padding's 4 and 20.
    EXPECT_FLOAT_EQ(plain.x, 100 + 4 + 20);
    EXPECT_FLOAT_EQ(plain.y, 50 + 2);
    style.m_ContentOffset = Vector2f(5, 0);
    EXPECT_FLOAT_EQ(style.GetCursorPixelPosition(rect, content, 2).x, plain.x + 5);
    // Hit testing takes off the same padding and offset that the position call adds: 31 pixels
    // into the text is just past the third letter, which ends at 30. The y of 55 is within the
    // line that starts at 52.
    EXPECT_EQ(style.GetCursorStringIndex(rect, content, Vector2f(100 + 4 + 5 + 31, 55)), 3);
    // The width given includes the left padding: 39 - 4 = 35 has room for three letters of 10 and
    // not for a fourth.
    EXPECT_EQ(style.GetNumCharactersThatFitWithinWidth(content.text, 4 + 35), 3);
}

TEST_F(GUIStyleTest, ADestroyedFontFallsBackToTheDefaultFont)
{
    GUIStyle style;
    EXPECT_EQ(style.GetCurrentFont(), m_Font);
    Font& own = Make<Font>();
    style.m_Font = &own;
    EXPECT_EQ(style.GetCurrentFont(), &own);
    DestroySingleObject(&own);
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), static_cast<Object*>(&own)));
    EXPECT_EQ(style.GetCurrentFont(), m_Font);

    SetTextFont(m_Font);
    EXPECT_EQ(GetTextFont(), m_Font);
    EXPECT_EQ(CalcTextSize(UTF16String("Hello")).y, 12);
    EXPECT_FLOAT_EQ(CalcTextHeight(UTF16String("AAAAAAAAAA"), 68), 24);
    // The text font is global, so it is let go before the fixture's font is.
    SetTextFont(nullptr);
}

TEST_F(GUIStyleTest, WithoutTheBuiltInResourcesTheFontLookupsSayWhatIsMissingEveryTime)
{
    TestLogCapture log;
    SetTextFont(nullptr);
    // Failure is not remembered: each lookup tries again and logs again, which is why the list
    // below has the message twice in a row. CalcTextSize looks up the font too and adds the fourth
    // entry.
    EXPECT_EQ(GetTextFont(), nullptr);
    EXPECT_EQ(GetTextFont(), nullptr);
    EXPECT_EQ(GUIStyle::GetBuiltinFont(), nullptr);
    EXPECT_EQ(CalcTextSize(UTF16String("Hello")).x, 0) << "laid out in no font";
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Couldn't load default font!", "Couldn't load default font!",
                                                        "Couldn't load default font or font material!", "Couldn't load default font!"}));
    // Only the first of the three skins is ever filled; any index asks for it.
    EXPECT_EQ(GetBuiltinSkin(1), nullptr);
    EXPECT_EQ(GetBuiltinSkin(2), nullptr);
    EXPECT_EQ(GetDefaultSkin(5), GetBuiltinSkin(0));
}

TEST_F(GUIStyleTest, AMissingBuiltInSkinIsLookedUpAgainUntilFoundAndItsAbsenceLoggedOnce)
{
    ExpectLogged provoked1(LogType_Error, "The file 'Library/orlim default resources' does not exist.");
    ExpectLogged provoked2(LogType_Error, "The resource GUISkin could not be loaded from the resource file!");
    ExpectLogged provoked3(LogType_Error, "The resource GUISkin could not be loaded from the resource file! (lookups failed since the last");
    ExpectLogged provoked4(LogType_Error, "The resource GameSkin/GameSkin.guiskin could not be loaded from the resource file!");
    ExpectLogged provoked5(LogType_Error, "The resource GameSkin/GameSkin.guiskin could not be loaded from the resource file! (lookups failed");
    // The miss counted below has to be the first one; earlier tests in the same run may have asked
    // for this skin already.
    CleanupGUIStyleResources();
    // The table registered, the resources file absent: the skin's identifier names nothing yet.
    ASSERT_EQ(GetPersistentManagerPtr(), nullptr);
    // This test makes the persistent manager itself and deletes it at the end, hence the check
    // that none exists yet. The resources are registered after it is in place.
    PathNamePersistentManager* persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
    InitializeAllResources();
    const int skinID = GetBuiltinResourceManager().GetResourceInstanceID(114, "GameSkin/GameSkin.guiskin");
    ASSERT_NE(skinID, 0);
    TestLogCapture log;
    EXPECT_EQ(GetBuiltinSkin(0), nullptr);
    EXPECT_EQ(GetBuiltinSkin(0), nullptr);
    EXPECT_EQ(GetDefaultSkin(0), nullptr);
    int misses = 0;
    for (const std::string& message : log.Messages())
        misses += message.find("GameSkin/GameSkin.guiskin") != std::string::npos;
    EXPECT_EQ(misses, 1) << "the first miss names the skin; the retries are silent";

    // The skin appears (a bundle or a late load): the next call finds it.
    Object* skin = Object::Produce(114, skinID, kMemBaseObject, kObjectCreateRegisterLocked);
    // The object is produced under skinID, the identifier the lookup already uses, so it is found
    // without reading a file.
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(GetBuiltinSkin(0), skin);
    EXPECT_EQ(GetDefaultSkin(3), skin);
    DestroySingleObject(skin);
    EXPECT_EQ(GetBuiltinSkin(0), nullptr) << "a destroyed skin is looked up again";
    // What depends on the manager goes first: style resources, then the built-in resources, then
    // the manager itself, under the label it was allocated with.
    CleanupGUIStyleResources();
    GetBuiltinResourceManager().DestroyAllResources();
    ORLIM_DELETE(persistent, kMemManager);
    // The other tests run without the table.
    BuiltinResourceManager::StaticDestroy(nullptr);
    BuiltinResourceManager::StaticInitialize(nullptr);
}

TEST_F(GUIStyleTest, ADrawnControlClaimsTheMouseAndSetsTheTooltipsItEarns)
{
    GUIState& state = GetGUIState();
    ObjectGUIState object;
    state.currentEvent->type = InputEvent::kRepaint;
    state.currentEvent->mousePosition[0] = 15;
    state.currentEvent->mousePosition[1] = 15;
    state.clipState.BeginOnGUI(*state.currentEvent);
    state.BeginOnGUI(object);
    GUIStyle style;
    GUIContent content = Text("");
    content.tooltip.InitFromCharPointer("tip");

    // The control drawn has ID 7. The mouse at (15, 15) is inside the 20x20 rectangle at (10, 10)
    // and outside the one at x 100, so the last two cases depend on the hot and keyboard IDs
    // alone.
    struct Case { int hot, keyboard; Rectf rect; bool mouseUsed, mouseTip, keyTip; const char* what; };
    const Case kCases[] = {
        {0, 0, Rectf(10, 10, 20, 20), true, true, false, "hovered"},
        {9, 0, Rectf(10, 10, 20, 20), true, false, false, "another control is hot: not hovered, but the mouse is used"},
        {7, 0, Rectf(100, 10, 20, 20), false, true, false, "this control is hot away from the mouse"},
        {0, 7, Rectf(100, 10, 20, 20), false, false, true, "keyboard focus"},
    };
    for (const Case& c : kCases)
    {
        // The marks Draw leaves are cleared per case; otherwise a mouseUsed or tooltip from one
        // case would be read as the next one's.
        state.mouseUsed = 0;
        state.m_OnGUIState.ClearTooltips();
        state.eternal->hotControl = c.hot;
        state.m_MultiFrameGUIState.keyboardControl = c.keyboard;
        style.Draw(state, c.rect, content, 7, false);
        EXPECT_EQ(state.mouseUsed, c.mouseUsed ? 1 : 0) << c.what;
        EXPECT_EQ(state.m_OnGUIState.mouseTooltip != nullptr, c.mouseTip) << c.what;
        EXPECT_EQ(state.m_OnGUIState.keyTooltip != nullptr, c.keyTip) << c.what;
    }
    // hotControl sits in the eternal state, which outlives the OnGUI call, so the last value is
    // not left behind.
    state.eternal->hotControl = 0;
    state.EndOnGUI();
    EXPECT_EQ(state.m_OnGUIState.mouseTooltip, nullptr) << "tooltips last one OnGUI call";
    state.clipState.EndOnGUI(*state.currentEvent);
}

namespace
{
// Keeps the rectangle of every quad drawn: the overlays of text fields are plain quads.
class QuadRecordingVBO : public DynamicVBO
{
public:
    // Hands out memory of its own that stays valid until the next call. The vertices are laid out
    // as GUIVertex whatever the stride, and there is room for 64 indices, so this suits callers
    // that draw plain GUI quads.
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t, GfxPrimitiveType, void** outVertices, void** outIndices) override
    {
        m_Vertices.assign(size_t(maxVertices), GUIVertex());
        m_Indices.assign(64, 0);
        (void)stride;
        *outVertices = m_Vertices.data();
        *outIndices = m_Indices.data();
        return true;
    }
    // One released chunk becomes one rectangle, the bounds of its vertices. Counting quads
    // therefore relies on each overlay quad being written in a chunk of its own.
    void ReleaseChunk(uint32_t vertices, uint32_t) override
    {
        // The bounds start inside out, so the first vertex replaces all four.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (uint32_t i = 0; i < vertices; ++i)
        {
            x0 = std::min(x0, m_Vertices[i].position[0]);
            x1 = std::max(x1, m_Vertices[i].position[0]);
            y0 = std::min(y0, m_Vertices[i].position[1]);
            y1 = std::max(y1, m_Vertices[i].position[1]);
        }
        quads.push_back(Rectf(x0, y0, x1 - x0, y1 - y0));
    }
    void DrawChunk(const ChannelAssigns&, VertexDeclaration*) override {}

    std::vector<Rectf> quads;

private:
    std::vector<GUIVertex> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

class QuadRecordingDevice : public GfxDeviceRecording
{
public:
    DynamicVBO* CreateDynamicVBO() override
    {
        m_VBO = ORLIM_NEW(QuadRecordingVBO, kMemGfxDevice)();
        return m_VBO;
    }
    std::vector<Rectf>& Quads()
    {
        // Makes the device create its buffer if nothing was drawn yet; m_VBO is null until then.
        GetDynamicVBO();
        return m_VBO->quads;
    }

private:
    QuadRecordingVBO* m_VBO = nullptr;
};
}

TEST_F(GUIStyleTest, SelectionsCoverEachLineTheyTouchAndTheUnderlineSitsBelowTheText)
{
    GfxDevice* saved = GetUncheckedGfxDevice();
    QuadRecordingDevice device;
    // The recording device has to be current before the built-in textures are generated, and they
    // are destroyed before the saved device returns, so one device sees both.
    SetGfxDevice(&device);
    builtintex::GenerateBuiltinTextures();
    GUIState& state = GetGUIState();
    state.currentEvent->type = InputEvent::kRepaint;
    state.clipState.BeginOnGUI(*state.currentEvent);
    GUIStyle style;
    style.m_WordWrap = true;
    // Three lines of three letters in a 40-pixel field: "AAA ", "BBB ", "CCC".
    GUIContent content = Text("AAA BBB CCC");
    const Rectf rect(100, 50, 40, 60);
    const Vector2f start = style.GetCursorPixelPosition(rect, content, 1);
    const Vector2f lastLine = style.GetCursorPixelPosition(rect, content, 8);
    ASSERT_FLOAT_EQ(lastLine.y, start.y + 24) << "the text wraps into three lines";
    ASSERT_FLOAT_EQ(lastLine.x, 100) << "index 8 starts the third line";
    const ColorRGBAf cursor(1, 0, 0, 1), selection(0, 1, 0, 1);

    // Index 8 is the left edge of the third line, so a selection from 1 to 8 has nothing to cover
    // there and gives 2 quads, while 9 reaches one letter in and gives 3.
    struct Case { int first, last; size_t quads; const char* what; };
    const Case kCases[] = {{1, 9, 3, "over three lines"}, {9, 1, 3, "either direction"}, {1, 8, 2, "ending at the left edge of the last line"},
                           {1, 3, 1, "on one line"}, {2, 2, 1, "a caret"}};
    for (const Case& c : kCases)
    {
        device.Quads().clear();
        style.DrawTextSelection(state, rect, content, c.first, c.last, cursor, selection);
        EXPECT_EQ(device.Quads().size(), c.quads) << c.what;
    }
    device.Quads().clear();
    style.DrawTextSelection(state, rect, content, 1, 9, cursor, selection);
    // Index 1 is at x 110. The quad runs to the field's edge at 140, not to the end of the letters
    // at 130, and so is 30 wide.
    ExpectRect(device.Quads()[0], Rectf(start.x, start.y, 140 - start.x, 12), "the rest of the first line");
    ExpectRect(device.Quads()[1], Rectf(100, start.y + 12, 40, 12), "the whole middle line");
    ExpectRect(device.Quads()[2], Rectf(100, start.y + 24, 11, 12), "the third line up to and with the last character's column");

    // A caret after the last character at the right edge moves one pixel in.
    GUIContent full = Text("AAAA");
    device.Quads().clear();
    style.DrawTextSelection(state, rect, full, 4, 4, cursor, selection);
    ASSERT_EQ(device.Quads().size(), 1u);
    // Four letters fill the field from 100 to 140, so the caret would stand on the right edge
    // itself, past the field's last pixel column; it goes to 139.
    EXPECT_FLOAT_EQ(device.Quads()[0].x, 139);

    // The underline of a line of height 12 is one pixel thick, 0.95 of the height down.
    device.Quads().clear();
    style.DrawTextUnderline(state, rect, content, 1, 2, &style.m_Normal);
    ASSERT_EQ(device.Quads().size(), 1u);
    // From index 1 to 2 is 10 pixels, and one more is added as in a selection.
    ExpectRect(device.Quads()[0], Rectf(start.x, start.y + 10, 11, 1), "0.95 * 12 - 1 = 10.4 rounds to 10");

    // A disabled GUI draws no overlays.
    state.m_OnGUIState.enabled = 0;
    device.Quads().clear();
    style.DrawTextSelection(state, rect, content, 1, 9, cursor, selection);
    style.DrawTextUnderline(state, rect, content, 1, 9, &style.m_Normal);
    style.DrawCursor(state, rect, content, 1, cursor);
    EXPECT_TRUE(device.Quads().empty());

    state.clipState.EndOnGUI(*state.currentEvent);
    builtintex::DestroyBuiltinTextures();
    SetGfxDevice(saved);
}
