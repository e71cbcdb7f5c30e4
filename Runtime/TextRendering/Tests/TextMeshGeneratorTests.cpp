#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/TextRendering/Tests/TextLayoutTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/TextRenderingModule.h"

using TextRendering::Font;
using TextRendering::TextMeshGenerator;
using namespace FontTesting;
using namespace TextLayoutTesting;

namespace
{
// One request's arguments other than the font. The defaults form the base request, so a test sets
// only what it is about, and Key{"some text"} changes the text alone.
struct Key
{
    std::string text = "Hello there";
    int anchor = 0;
    int alignment = 0;
    float wrapWidth = 0;
    float tabSize = 4;
    float lineSpacing = 1;
    bool richText = true;
    bool pixelCorrect = false;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int fontSize = 0;
    int fontStyle = 0;
};

// Gives a test an empty cache, a font with measured glyphs and a clock that moves only when the
// test updates it.
class TextMeshCache : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        m_Time = &Make<TimeManager>();
        // The slot's previous manager is kept so that TearDown can put it back; code that asks for
        // the time manager in between sees m_Time.
        m_SavedTime = GetManagerPtrFromContext(kTimeManagerSlot);
        SetManagerPtrInContext(kTimeManagerSlot, m_Time);
        m_Font = &Make<Font>();
        FillMeasuredGlyphs(*m_Font);
        // Exact generator counts in the tests depend on nothing being left over from earlier
        // requests.
        TextMeshGenerator::Flush();
    }
    void TearDown() override
    {
        // Flushes while the fixture's font and time manager are still in place, before the saved
        // manager returns and the base class tears down.
        TextMeshGenerator::Flush();
        SetManagerPtrInContext(kTimeManagerSlot, m_SavedTime);
        FontTest::TearDown();
    }

    // A null font means the fixture's font here, so a request that really has no font must call
    // TextMeshGenerator::Get directly. The returned reference belongs to the cache and ends with a
    // flush or a collection.
    TextMeshGenerator& Get(const Key& k, Font* font = nullptr)
    {
        const UTF16String text(k.text.c_str());
        return TextMeshGenerator::Get(text, font != nullptr ? font : m_Font, k.anchor, k.alignment, k.wrapWidth, k.tabSize, k.lineSpacing,
                                      k.richText, k.pixelCorrect, k.color, k.fontSize, k.fontStyle);
    }

    // Runs forward only: a frame already reached leaves the clock alone. It relies on Update
    // raising the rendered frame count.
    void AdvanceToFrame(int frame)
    {
        while (m_Time->GetRenderFrameCount() < frame)
            m_Time->Update();
    }

    TimeManager* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
    Font* m_Font = nullptr;
};
}

TEST_F(TextMeshCache, TheSameKeysGiveTheSameGeneratorAndAnyChangedKeyANewOne)
{
    const Key base;
    TextMeshGenerator& first = Get(base);
    EXPECT_EQ(&Get(base), &first);

    struct Case { const char* what; void (*change)(Key&); };
    // Each row changes one field of a fresh base key. The first keeps the length and alters the
    // last character, the second keeps the old text as a prefix, and the last moves alpha from 255
    // to 254, so a comparison that skips any of these would return the wrong generator.
    const Case kCases[] = {
        {"text", [](Key& k) { k.text = "Hello therf"; }},
        {"length", [](Key& k) { k.text = "Hello there!"; }},
        {"anchor", [](Key& k) { k.anchor = 4; }},
        {"alignment", [](Key& k) { k.alignment = 1; }},
        {"wrap width", [](Key& k) { k.wrapWidth = 50; }},
        {"tab size", [](Key& k) { k.tabSize = 2; }},
        {"line spacing", [](Key& k) { k.lineSpacing = 1.5f; }},
        {"rich text", [](Key& k) { k.richText = false; }},
        {"pixel correct", [](Key& k) { k.pixelCorrect = true; }},
        {"one colour byte", [](Key& k) { k.color.a = 254; }},
    };
    for (const Case& c : kCases)
    {
        Key changed;
        c.change(changed);
        TextMeshGenerator& other = Get(changed);
        EXPECT_NE(&other, &first) << c.what;
        // A repeated request must hit the new entry, otherwise the count below would grow past one
        // per key.
        EXPECT_EQ(&Get(changed), &other) << c.what;
    }
    // The base key plus the ten changed ones; the repeated requests add nothing.
    EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), 11u);
}

// The first key is used at frame 100 only. At frame 105 it is 5 frames old and stays, at frame 106
// it is 6 frames old and goes.
TEST_F(TextMeshCache, AGeneratorLivesFiveRenderedFramesPastItsLastUse)
{
    AdvanceToFrame(100);
    Key key;
    Get(key);
    Key other;
    other.text = "asked for every frame";
    for (int frame = 101; frame <= 106; ++frame)
    {
        AdvanceToFrame(frame);
        // Asked for before the collection, so this entry's age is 0 whenever GarbageCollect looks
        // at it.
        Get(other);
        TextMeshGenerator::GarbageCollect();
        EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), frame < 106 ? 2u : 1u) << "frame " << frame;
    }
    EXPECT_EQ(Get(other).GetLastUsedFrame(), 106);
}

// The any-anchor request leaves alignment at 0 while the cached generator has 2, so a hit shows
// that both fields are left out of the comparison.
TEST_F(TextMeshCache, AnchorNineFindsAGeneratorOfAnyAnchorAndAlignment)
{
    Key made;
    made.anchor = 4;
    made.alignment = 2;
    TextMeshGenerator& generator = Get(made);
    Key any;
    any.anchor = TextRenderingPrivate::kAnyTextAnchor;
    EXPECT_EQ(&Get(any), &generator);

    // Asked first, anchor 9 is laid out with anchor 0; alignment 3 follows the anchor.
    TextMeshGenerator::Flush();
    any.text = "fresh";
    EXPECT_EQ(Get(any).GetAnchor(), 0);
    Key fromAnchor;
    fromAnchor.anchor = 5;
    fromAnchor.alignment = TextRenderingPrivate::kAlignmentFromAnchor;
    // Anchor 5 comes out as alignment 2, the remainder of 5 divided by 3.
    EXPECT_EQ(Get(fromAnchor).GetAlignment(), 2);
}

// Markup characters and the newline keep their vertex slots, which lets a character index lead
// straight to its vertices, but they add no triangles.
TEST_F(TextMeshCache, TheMeshHoldsEveryLaidOutSlotOneSubMeshPerMaterialAndTheTextBounds)
{
    Key key;
    key.text = "ab\n<material=1>c</material>";
    TextMeshGenerator& generator = Get(key);
    const Mesh& mesh = *generator.GetMesh();
    EXPECT_EQ(mesh.GetHideFlags(), 61);
    // The text has 27 characters: 3 up to the newline, 12 for the opening tag, 1 for the letter
    // and 11 for the closing tag. With one extra slot at the end that makes 28 slots of 4
    // vertices, 112 in all.
    EXPECT_EQ(mesh.GetVertexCount(), (key.text.size() + 1) * 4);
    ASSERT_EQ(mesh.GetSubMeshCount(), 2u);
    // Six indices per visible quad: "a" and "b" use the first material, "c" alone the second.
    EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 12u);
    EXPECT_EQ(mesh.GetSubMesh(1).indexCount, 6u);
    // The wider line has two glyphs of 10, and two lines of 12 give the height. The mesh bounds
    // hold the same box as a centre and half sizes.
    EXPECT_EQ(generator.GetBounds(), Rectf(0, 0, 20, 24));
    EXPECT_EQ(mesh.GetBounds().GetCenter(), Vector3f(10, 12, 0));
    EXPECT_EQ(mesh.GetBounds().GetExtent(), Vector3f(10, 12, 0));
}

// Cursor indices count the newline: "a" is 0, "b" 1, the newline 2, "c" 3, "d" 4, and 5 is the
// end. Positions are offset by the rect's corner, so index 4 lies one glyph in on the second line:
// 100 + 10 and 50 + 12.
TEST_F(TextMeshCache, CursorQueriesClampTheirIndexAndFindTheNearestCursorOnItsLine)
{
    Key key;
    key.text = "ab\ncd";
    TextMeshGenerator& generator = Get(key);
    const Rectf rect(100, 50, 200, 100);
    EXPECT_EQ(generator.GetCursorPosition(rect, -5), Vector2f(100, 50));
    EXPECT_EQ(generator.GetCursorPosition(rect, 99), Vector2f(120, 62)) << "after the last character";
    EXPECT_EQ(generator.GetCursorPosition(rect, 4), Vector2f(110, 62));

    struct Case { Vector2f point; int index; };
    // The height picks the line first, then the nearest cursor on that line wins. x = 104 is 4
    // from cursor 0 and 6 from cursor 1, while x = 106 is the other way round. Points beyond
    // either end of a line stay on that line.
    const Case kCases[] = {
        {{95, 55}, 0},   // left of line 1
        {{104, 55}, 0},
        {{106, 55}, 1},
        {{400, 55}, 2},  // right of line 1: its end
        {{95, 65}, 3},   // left of line 2
        {{400, 70}, 5},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(generator.GetCursorIndexAtPosition(rect, c.point), c.index) << c.point.x << "," << c.point.y;
}

TEST_F(TextMeshCache, OverridesOnAStaticFontWarnOncePerGeneratorAndAreDropped)
{
    TestLogCapture log;
    Key key;
    key.fontSize = 20;
    key.fontStyle = 1;
    TextMeshGenerator& generator = Get(key);
    // The same request again must not log a second message.
    Get(key);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Font size and style overrides are only supported for dynamic fonts."});
    Key plain;
    // The plain key finds the same entry, so the overrides are dropped before the lookup and do
    // not split the cache for a static font.
    EXPECT_EQ(&Get(plain), &generator) << "laid out at the font's own size and style";
}

// Goes past the fixture's Get, which would put m_Font in place of the null font.
TEST_F(TextMeshCache, WithoutAnyFontTheMeshIsEmptyAndCursorsStayAtTheOrigin)
{
    Key key;
    Font* none = nullptr;
    const UTF16String text(key.text.c_str());
    // No built-in resources in this program: no default font either.
    TextMeshGenerator& generator = TextMeshGenerator::Get(text, none, 0, 0, 0, 4, 1, true, false, key.color, 0, 0);
    ASSERT_NE(generator.GetMesh(), nullptr);
    EXPECT_EQ(generator.GetMesh()->GetTotalIndexCount(), 0u);
    EXPECT_EQ(generator.GetFontInstanceID(), 0);
    EXPECT_EQ(generator.GetCursorPosition(Rectf(0, 0, 10, 10), 3), Vector2f(0, 0));
    // With nothing laid out, a point maps to the end of the text, 11 here, whereas a cursor
    // position falls back to the rect's origin.
    EXPECT_EQ(generator.GetCursorIndexAtPosition(Rectf(0, 0, 10, 10), Vector2f(50, 50)), int(key.text.size()));
}

// Follows the module from installation to removal: the interface pointer and the player loop
// callback appear with it and are gone after the cleanup.
TEST_F(TextMeshCache, TheModuleCollectsEveryFrameAndFlushesAfterLoadsAndDeviceCleanUp)
{
    ASSERT_EQ(TextRendering::GetITextRendering(), nullptr);
    TextRendering::ITextRendering* module = InitializeTextRenderingModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(TextRendering::GetITextRendering(), module);
    EXPECT_EQ(gPlayerLoopCallbacks.TextRenderingGarbageCollect, &TextMeshGenerator::GarbageCollect);

    const UTF16String text("through the interface");
    TextMeshGenerator& generator = module->TMGenGet(text, m_Font, 0, 0, 0, 4, 1, true, false, ColorRGBA32(255, 255, 255, 255), 0, 0);
    EXPECT_EQ(module->TMGenGetCursorPosition(generator, Rectf(0, 0, 10, 10), 1), Vector2f(10, 0));
    EXPECT_EQ(module->TMGenGetCursorIndexAtPosition(generator, Rectf(0, 0, 10, 10), Vector2f(12, 3)), 1);
    // Two glyphs take 20 of the 25 units; a third would need 30.
    EXPECT_EQ(module->FontGetNumCharactersThatFitWithinWidth(*m_Font, UTF16String("abcd"), 25, 0, 0), 2);

    struct Case { const char* when; void (*event)(); };
    const Case kCases[] = {
        {"after a scene load", [] { GlobalCallbacks::Get().cleanupAfterLoad.Invoke(); }},
        {"device resources cleaned up", [] {
             // The callback list can hold null entries, so it is checked before each call.
             for (GfxDevice::GfxDeviceResourcesCallback callback : GfxDevice::CleanupGfxDeviceResourcesCallbacks)
                 if (callback != nullptr)
                     callback();
         }},
        {"through the interface", [] { TextRendering::GetITextRendering()->TMGenFlush(); }},
    };
    for (const Case& c : kCases)
    {
        // Puts an entry in the cache before each event, so that the zero afterwards is the event's
        // doing.
        Get(Key());
        ASSERT_GT(TextMeshGenerator::GetGeneratorCount(), 0u);
        c.event();
        EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), 0u) << c.when;
    }

    bool reloadsFonts = false;
    // Only looks for the registration; the callbacks are not run here.
    for (GfxDevice::GfxDeviceResourcesCallback callback : GfxDevice::InitializeGfxDeviceResourcesCallbacks)
        reloadsFonts = reloadsFonts || callback == &Font::LoadAllFonts;
    EXPECT_TRUE(reloadsFonts);

    // Leaves one generator cached so that the cleanup has something to flush.
    Get(Key());
    CleanupTextRenderingModule();
    EXPECT_EQ(TextRendering::GetITextRendering(), nullptr);
    EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), 0u);
    EXPECT_EQ(gPlayerLoopCallbacks.TextRenderingGarbageCollect, nullptr);
    for (GfxDevice::GfxDeviceResourcesCallback callback : GfxDevice::InitializeGfxDeviceResourcesCallbacks)
        EXPECT_NE(callback, &Font::LoadAllFonts);
}

TEST_F(TextMeshCache, AskedForAnyAnchorWithTheAnchorsAlignmentAFreshGeneratorMeasuresItsWidestLine)
{
    // What the GUI's text measuring asks: the size must not depend on what was cached first.
    Key measuring;
    measuring.text = "ab\nabcd\na";
    measuring.anchor = TextRenderingPrivate::kAnyTextAnchor;
    measuring.alignment = TextRenderingPrivate::kAlignmentFromAnchor;
    // Four glyphs in the widest line give 40, three lines give 36.
    const Rectf fresh = Get(measuring).GetBounds();
    TextMeshGenerator::Flush();
    Key drawn = measuring;
    drawn.anchor = 4;
    drawn.alignment = 1;
    Get(drawn);
    // The any-anchor request now finds the generator made for drawing, with anchor 4 and alignment
    // 1. Only its size is compared with the fresh one, not its position.
    const Rectf cached = Get(measuring).GetBounds();
    EXPECT_EQ(fresh.width, 40.0f);
    EXPECT_EQ(fresh.height, 36.0f);
    EXPECT_EQ(cached.width, fresh.width);
    EXPECT_EQ(cached.height, fresh.height);
}

TEST_F(TextMeshCache, ReloadedFontsFlushTheCacheAndBuildEveryTextMeshAgain)
{
    InitializeTextRenderingModule();
    Orlim::GameObject& gameObject = CreateGameObject("Text", "Transform", nullptr);
    TextRendering::TextMesh& text = *static_cast<TextRendering::TextMesh*>(AddComponent(gameObject, "TextMesh"));
    text.SetFont(m_Font);
    // Drops whatever setting the font may have cached, so the count of 1 below comes from SetText.
    TextMeshGenerator::Flush();
    text.SetText("kept up to date");
    ASSERT_EQ(TextMeshGenerator::GetGeneratorCount(), 1u);
    // Matches the text mesh's request in each compared field; if the defaults of Key and TextMesh
    // drift apart, the count rises to 2 here.
    Get(Key{"kept up to date"});
    ASSERT_EQ(TextMeshGenerator::GetGeneratorCount(), 1u) << "the text mesh's own request";
    Get(Key{"in no text mesh"});
    ASSERT_EQ(TextMeshGenerator::GetGeneratorCount(), 2u);

    // The device made its resources again: every font reloads and every text mesh follows.
    for (GfxDevice::GfxDeviceResourcesCallback callback : GfxDevice::InitializeGfxDeviceResourcesCallbacks)
        if (callback != nullptr)
            callback();
    EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), 1u) << "flushed, then asked for again by the text mesh";
    EXPECT_GT(text.GetMesh()->GetVertexCount(), 0u);
    CleanupTextRenderingModule();
    DestroyObjectHighLevel(&gameObject, true);
}

// A font atlas rebuild happens inside a text request: a generator a caller got earlier in the
// frame stays whole until the frame is over, while new requests get fresh generators.
TEST_F(TextMeshCache, AGeneratorHeldAcrossAnAtlasRebuildLivesUntilTheNextCollection)
{
    InitializeTextRenderingModule();
    AdvanceToFrame(10);
    TextMeshGenerator& held = Get(Key{"held across"});
    const Rectf bounds = held.GetBounds();
    // The mesh is followed by its instance ID, which can still be looked up once the object itself
    // is gone.
    const int meshID = held.GetMesh()->GetInstanceID();
    // What a rebuilt atlas runs.
    TextRenderingPrivate::ApplyToMeshes();
    EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), 0u) << "out of the cache";
    ASSERT_NE(Object::IDToPointer(meshID), nullptr) << "the held generator's mesh lives out the frame";
    EXPECT_EQ(held.GetMesh()->GetInstanceID(), meshID);
    EXPECT_EQ(held.GetBounds().width, bounds.width);
    TextMeshGenerator& fresh = Get(Key{"held across"});
    // Both generators are alive at this point, so different addresses really mean different
    // generators.
    EXPECT_NE(&fresh, &held) << "laid out again on the rebuilt atlas";
    const int freshMeshID = fresh.GetMesh()->GetInstanceID();

    // The next frame's collection ends the retired ones; the fresh one stays.
    AdvanceToFrame(11);
    // The held reference must not be used after this call. The fresh generator was last used one
    // frame ago, well within the five it is allowed.
    TextMeshGenerator::GarbageCollect();
    EXPECT_EQ(Object::IDToPointer(meshID), nullptr);
    EXPECT_NE(Object::IDToPointer(freshMeshID), nullptr);
    EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), 1u);
    CleanupTextRenderingModule();
}

// SetText alone builds the mesh. The mesh object exists even without a font but has no indices,
// and GetFont keeps returning null.
TEST_F(TextMeshCache, ATextMeshWithoutAnyFontBuildsAnEmptyMeshAndDrawsNothing)
{
    TextRendering::TextMesh& text = Make<TextRendering::TextMesh>();
    text.SetText("no font anywhere");
    ASSERT_NE(text.GetMesh(), nullptr);
    EXPECT_EQ(text.GetMesh()->GetTotalIndexCount(), 0u);
    EXPECT_EQ(text.GetFont(), nullptr);
}
