/*
 * Puts text meshes and GUI texts on game objects, drives them through setters or fields, and
 * compares what comes out: mesh bounds and vertices, the renderer's mesh and material, the stored
 * field lists and the screen rectangle. A shared fixture supplies a font of known glyph measures
 * with its own material, so expected values can be worked out by hand in font pixels. The
 * generator cache is state shared between tests: the fixture flushes it before and after each one,
 * and the test that counts builds flushes it again right before the step it measures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TypeTreeOutline.h"
#include "Runtime/TextRendering/GUIText.h"
#include "Runtime/TextRendering/Tests/TextLayoutTestSupport.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

using TextRendering::Font;
using TextRendering::GUIText;
using TextRendering::TextMesh;
using TextRendering::TextMeshGenerator;
using namespace FontTesting;
using namespace TextLayoutTesting;

namespace
{
void ExpectNear(const Vector3f& actual, const Vector3f& expected, const std::string& what)
{
    // The tolerance absorbs float rounding: positions are font pixels scaled by character size and
    // pixel scale, and a scale such as 0.1 has no exact float form.
    EXPECT_NEAR(actual.x, expected.x, 1e-4) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4) << what;
}

// Lets GenerateTree see a root whose type string is "Component" while the fields come from the
// wrapped object's own Transfer. It holds a reference, so the component has to outlive it.
template<class T>
struct Root
{
    T& object;
    static const char* GetTypeString() { return "Component"; }
    template<class F> void Transfer(F& t) { object.Transfer(t); }
};

// The top-level fields of a stored layout, each "name type flags".
std::vector<std::string> FieldsOf(const std::string& outline)
{
    std::vector<std::string> fields;
    size_t start = 0;
    // A line counts once its newline is found, so text after the last newline would be left out.
    for (size_t end; (end = outline.find('\n', start)) != std::string::npos; start = end + 1)
    {
        const std::string line = outline.substr(start, end - start);
        // Two spaces of indent mark a top-level field. A line with less indent, or with a third
        // space as for a nested field, is skipped. For a line of just two spaces line[2] reads the
        // string's terminator, which is allowed.
        if (line.rfind("  ", 0) == 0 && line[2] != ' ')
            fields.push_back(line.substr(2));
    }
    return fields;
}

class TextComponents : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        m_Font = &Make<Font>();
        FillMeasuredGlyphs(*m_Font);
        m_Material = &Make<Orlim::Material>();
        // An empty renderer slot and a GUI text without a material are expected to end up with
        // this material, so it is in place before a test makes a component.
        m_Font->SetMaterial(m_Material);
        // Without this, generators left in the cache by earlier work would be counted by
        // GetGeneratorCount().
        TextMeshGenerator::Flush();
    }
    void TearDown() override
    {
        TextMeshGenerator::Flush();
        // The pointers come from NewObject. A test that destroyed such an object itself would
        // leave a dangling pointer in this list.
        for (Orlim::GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        // The base goes last, the reverse of SetUp, so the objects are gone before it tears down.
        FontTest::TearDown();
    }

    // Records the object for TearDown, so a test can drop the reference without cleaning up.
    Orlim::GameObject& NewObject(bool active = true)
    {
        Orlim::GameObject& gameObject = CreateGameObjectWithHideFlags("Text", active, 0, "Transform", nullptr);
        m_GameObjects.push_back(&gameObject);
        return gameObject;
    }

    // A text mesh of the measured font at one world unit a font pixel.
    TextMesh& NewTextMesh(Orlim::GameObject& gameObject)
    {
        TextMesh& text = *static_cast<TextMesh*>(AddComponent(gameObject, "TextMesh"));
        text.SetFont(m_Font);
        // A font pixel measures character size times pixel scale, so the inverse of the scale
        // makes it 1 unit: at a scale of 0.1 the character size becomes 10.
        text.SetCharacterSize(1.0f / m_Font->GetPixelScale());
        return text;
    }

    static MeshRenderer& AddRenderer(Orlim::GameObject& gameObject)
    {
        std::string error;
        Orlim::Component* renderer = AddComponent(gameObject, MeshRenderer::GetClassIDStatic(), nullptr, &error);
        // ASSERT_NE would not compile here, since it returns without a value and this function
        // returns a reference. The message carries the reason AddComponent gave.
        EXPECT_NE(renderer, nullptr) << error;
        return *static_cast<MeshRenderer*>(renderer);
    }

    Font* m_Font = nullptr;
    Orlim::Material* m_Material = nullptr;
    std::vector<Orlim::GameObject*> m_GameObjects;
};
}

// Anchors 0, 2, 4 and 8 put the upper left, upper right, middle and lower right of the block at
// the origin. With anchor 0 the block of 20 x 24 hangs right of and below the origin, so its
// centre is at (10, -12).
TEST_F(TextComponents, ATextMeshPutsThePointItsAnchorNamesAtTheObjectsOrigin)
{
    struct Case { short anchor; Vector3f center; };
    // "ab\ncd" is 20 x 24 font pixels; local y points up.
    const Case kCases[] = {
        {0, Vector3f(10, -12, 0)},
        {4, Vector3f(0, 0, 0)},
        {8, Vector3f(-10, 12, 0)},
        {2, Vector3f(-10, -12, 0)},
    };
    for (const Case& c : kCases)
    {
        TextMesh& text = NewTextMesh(NewObject());
        text.SetAnchor(c.anchor);
        text.SetText("ab\ncd");
        // The bounds are those of the advances and line heights, not of the drawn boxes: the four
        // glyphs alone would cover 18 x 22, from x 1 to 19 and from y 0 to 22.
        const AABB& bounds = text.GetMesh()->GetBounds();
        ExpectNear(bounds.GetCenter(), c.center, "centre at anchor " + std::to_string(c.anchor));
        // The extent is half the size, so 10 x 12 whatever the anchor is.
        ExpectNear(bounds.GetExtent(), Vector3f(10, 12, 0), "extent at anchor " + std::to_string(c.anchor));
    }
}

TEST_F(TextComponents, CharacterSizeTimesPixelScaleIsTheSizeOfAFontPixel)
{
    TextMesh& text = NewTextMesh(NewObject());
    // Pixel scale 0.1: character size 2 makes the 10-pixel glyph 2 units high.
    text.SetCharacterSize(2.0f);
    // The offset is expected unscaled in the z of the vertices, unlike x and y.
    text.SetOffsetZ(0.5f);
    text.SetText("a");
    // ExtractVertexArray writes through a bare pointer, so the vector needs its full size first.
    std::vector<Vector3f> positions(text.GetMesh()->GetVertexCount());
    text.GetMesh()->ExtractVertexArray(positions.data());
    // The box of "a" runs from x 1 to 9 and 10 pixels down. At 2 x 0.1 = 0.2 units a pixel that
    // gives x 0.2 to 1.8 and y 0 to -2. Vertex 0 is the upper left corner and vertex 2 the one
    // diagonally across.
    ExpectNear(positions[0], Vector3f(0.2f, 0, 0.5f), "upper left");
    ExpectNear(positions[2], Vector3f(1.8f, -2, 0.5f), "lower right");
}

// The rows share one text mesh and run in order, so a row depends on the values left by those
// before it. Size 0 and tab size 4 are not set beforehand: they pass as "same" because a new text
// mesh already has them.
TEST_F(TextComponents, OnlyASetterThatChangesAValueBuildsTheMeshAgain)
{
    TextMesh& text = NewTextMesh(NewObject());
    text.SetText("same");
    text.SetColor(ColorRGBA32(1, 2, 3, 4));
    TextMeshGenerator::Flush();
    // The setters are lambdas without captures, which convert to plain function pointers.
    struct Case { const char* what; void (*set)(TextMesh&); bool builds; };
    const Case kCases[] = {
        {"same text", [](TextMesh& t) { t.SetText("same"); }, false},
        {"same colour", [](TextMesh& t) { t.SetColor(ColorRGBA32(1, 2, 3, 4)); }, false},
        {"same size", [](TextMesh& t) { t.SetFontSize(0); }, false},
        {"same tab size", [](TextMesh& t) { t.SetTabSize(4); }, false},
        {"one colour byte", [](TextMesh& t) { t.SetColor(ColorRGBA32(1, 2, 3, 5)); }, true},
        {"a NaN line spacing", [](TextMesh& t) { t.SetLineSpacing(std::nanf("")); }, true},
        {"the NaN again", [](TextMesh& t) { t.SetLineSpacing(std::nanf("")); }, true},
    };
    for (const Case& c : kCases)
    {
        // An empty cache makes the count after the setter either 0 for no build or 1 for one.
        // Without the flush a build could go unseen among earlier entries.
        TextMeshGenerator::Flush();
        c.set(text);
        EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), c.builds ? 1u : 0u) << c.what;
    }
}

// The three rows cover an empty slot, which takes the font's material, a filled slot, which keeps
// its own, and a renderer with no slots, to which none may be added.
TEST_F(TextComponents, TheRendererGetsTheMeshAndTheFontsMaterialOnlyInAnEmptySlot)
{
    Orlim::Material& own = Make<Orlim::Material>();
    struct Case { int slots; Orlim::Material* material; Orlim::Material* expected; };
    const Case kCases[] = {{1, nullptr, m_Material}, {1, &own, &own}, {0, nullptr, nullptr}};
    for (const Case& c : kCases)
    {
        Orlim::GameObject& gameObject = NewObject();
        MeshRenderer& renderer = AddRenderer(gameObject);
        renderer.SetMaterialCount(c.slots);
        if (c.material != nullptr)
            renderer.SetMaterial(c.material, 0);
        TextMesh& text = NewTextMesh(gameObject);
        text.SetText("x");
        // Set up as a loaded scene awakes it, with its font in place.
        text.AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(renderer.GetMeshUsedForRendering(), text.GetMesh());
        // With no slots there is no material 0 to ask for, so that row checks that the count is
        // still 0.
        if (c.slots > 0)
            EXPECT_EQ(static_cast<Orlim::Material*>(renderer.GetMaterial(0)), c.expected);
        else
            EXPECT_EQ(renderer.GetMaterialCount(), 0);
    }

    // A renderer added after the text mesh (which scripts' AddComponent never leaves
    // without one) is handed the mesh too.
    Orlim::GameObject& later = NewObject();
    // Produce makes the component without going through AddComponent, which is how this object
    // gets a text mesh while it has no renderer. Reset then gives the fields their defaults before
    // the component is attached.
    TextMesh& text = *static_cast<TextMesh*>(Object::Produce(TextMesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    text.Reset();
    later.AddComponentInternal(&text);
    text.SetFont(m_Font);
    text.SetText("later");
    // The text is set before the renderer exists, so the pointer compared below can't have come
    // from a setter called afterwards.
    MeshRenderer& renderer = AddRenderer(later);
    EXPECT_EQ(renderer.GetMeshUsedForRendering(), text.GetMesh());
}

// On an inactive object even an explicit AwakeFromLoad must leave the renderer without a mesh and
// the generator cache empty. The first setter that changes something then builds the mesh and
// hands it over, although the object is still inactive.
TEST_F(TextComponents, ATextMeshOnAnInactiveObjectBuildsAtItsFirstSetter)
{
    Orlim::GameObject& gameObject = NewObject(false);
    MeshRenderer& renderer = AddRenderer(gameObject);
    TextMesh& text = *static_cast<TextMesh*>(AddComponent(gameObject, "TextMesh"));
    text.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(renderer.GetMeshUsedForRendering(), nullptr);
    EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), 0u);
    // The font alone triggers the build; the test sets no text.
    text.SetFont(m_Font);
    EXPECT_EQ(renderer.GetMeshUsedForRendering(), text.GetMesh());
    EXPECT_GT(text.GetMesh()->GetVertexCount(), 0u);
}

// Comparing whole vectors checks names, types, flags and order at once. A field that is added,
// moved or given another type changes the stored layout and fails here, and the full outline is
// printed to show where.
TEST_F(TextComponents, TheStoredFormsListTheirFieldsInOrder)
{
    TextMesh& mesh = *static_cast<TextMesh*>(AddComponent(NewObject(), "TextMesh"));
    Root<TextMesh> meshRoot{mesh};
    TypeTree meshTree;
    GenerateTree(meshRoot, meshTree);
    const std::vector<std::string> meshFields = FieldsOf(TypeTreeOutline(meshTree));
    const std::vector<std::string> kMesh = {
        "m_GameObject PPtr<GameObject> 0x10041", "m_Text string 0x8000", "m_OffsetZ float 0x0", "m_CharacterSize float 0x0",
        "m_LineSpacing float 0x0", "m_Anchor SInt16 0x0", "m_Alignment SInt16 0x0", "m_TabSize float 0x0", "m_FontSize int 0x0",
        "m_FontStyle int 0x0", "m_RichText bool 0x4000", "m_Font PPtr<Font> 0x0", "m_Color ColorRGBA 0x0 v2",
    };
    EXPECT_EQ(meshFields, kMesh) << TypeTreeOutline(meshTree);
    // Node 0 is the root, so this is the version of the component itself, not of a field.
    EXPECT_EQ(meshTree.GetNode(0).m_Version, 3);

    GUIText& text = *static_cast<GUIText*>(AddComponent(NewObject(), "GUIText"));
    Root<GUIText> textRoot{text};
    TypeTree textTree;
    GenerateTree(textRoot, textTree);
    const std::vector<std::string> textFields = FieldsOf(TypeTreeOutline(textTree));
    const std::vector<std::string> kText = {
        "m_GameObject PPtr<GameObject> 0x10041", "m_Enabled UInt8 0x4101", "m_Text string 0x8800", "m_Anchor SInt16 0x800",
        "m_Alignment SInt16 0x800", "m_PixelOffset Vector2f 0x200000", "m_LineSpacing float 0x0", "m_TabSize float 0x0",
        "m_Font PPtr<Font> 0x0", "m_Material PPtr<Material> 0x0", "m_FontSize int 0x0", "m_FontStyle int 0x0",
        "m_Color ColorRGBA 0x0 v2", "m_PixelCorrect bool 0x0", "m_RichText bool 0x0",
    };
    EXPECT_EQ(textFields, kText) << TypeTreeOutline(textTree);
    EXPECT_EQ(textTree.GetNode(0).m_Version, 3);

    // A round trip keeps every field.
    mesh.SetText("stored");
    // The anchor and the four colour bytes all differ, so a swapped channel or mixed-up field
    // would show after reading.
    mesh.SetAnchor(7);
    mesh.SetColor(ColorRGBA32(9, 8, 7, 6));
    TextMesh& copy = *static_cast<TextMesh*>(AddComponent(NewObject(), "TextMesh"));
    // The stream is read into a second component, so matching values can't be leftovers of the
    // first. ASSERT stops the test if reading fails, as the comparisons would then mean nothing.
    ASSERT_TRUE(ReadStream<false>(copy, WriteStream<false>(mesh)));
    EXPECT_EQ(copy.GetText(), "stored");
    EXPECT_EQ(copy.GetAnchor(), 7);
    EXPECT_EQ(copy.GetColor(), ColorRGBA32(9, 8, 7, 6));
}

// The position is a fraction of the window with y counted from the bottom. At (0, 1) the 100 x 20
// block hangs from the top left corner, so its y is 600 - 20 = 580.
TEST_F(TextComponents, AGUITextsScreenRectangleIsItsBlockAroundItsPositionInWholePixels)
{
    RenderManager::InitializeClass();
    // The expected rectangles depend on this window size, so it is set before the first
    // GetScreenRect.
    GetRenderManager().SetWindowRect(Rectf(0, 0, 800, 600));
    Orlim::GameObject& gameObject = NewObject();
    gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(0, 1, 0));
    GUIText& text = *static_cast<GUIText*>(AddComponent(gameObject, "GUIText"));
    text.SetFont(m_Font);
    // Ten letters on a line of 20 pixels: bounds of 100 x 20.
    text.m_Text = "abcdefghij";
    // The spacing multiplies the font's 12 pixels: 20 / 12 x 12 = 20.
    text.m_LineSpacing = 20.0f / 12.0f;
    EXPECT_EQ(text.GetScreenRect(Rectf()), Rectf(0, 580, 100, 20));
    text.m_Text = "abcdefghij\nk";
    text.m_LineSpacing = 1;
    // Anchor 4 centres the block on the window's middle (400, 300). Two lines make it 100 x 24, so
    // it starts at 400 - 50 = 350 and 300 - 12 = 288.
    text.m_Anchor = 4;
    gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(0.5f, 0.5f, 0));
    EXPECT_EQ(text.GetScreenRect(Rectf()), Rectf(350, 288, 100, 24));
    // Empty text still lays out as one line of height 12, but its screen rectangle is expected to
    // be zero in both size and position.
    text.m_Text = "";
    EXPECT_EQ(text.GetScreenRect(Rectf()), Rectf(0, 0, 0, 0));
    RenderManager::CleanupClass();
}

// GetFontAndMaterial, GetScreenRect and RenderGUIElement each look for the default font and log
// one message, three in total. The exact count also shows that adding the component and setting
// its text log nothing.
TEST_F(TextComponents, AGUITextWithoutAnyDefaultFontSaysSoAndHasNoRectangle)
{
    // Done before the log capture starts, so the component made below finds no default font.
    GUIText::CleanupClass();
    TestLogCapture log;
    GUIText& text = *static_cast<GUIText*>(AddComponent(NewObject(), "GUIText"));
    text.m_Text = "orphan";
    const std::pair<Font*, Orlim::Material*> pair = text.GetFontAndMaterial();
    EXPECT_EQ(pair.first, nullptr);
    EXPECT_EQ(pair.second, nullptr);
    EXPECT_EQ(text.GetScreenRect(Rectf()), Rectf(0, 0, 0, 0));
    text.RenderGUIElement(Rectf(0, 0, 64, 64));
    EXPECT_EQ(log.Messages(), std::vector<std::string>(3, "Couldn't load default font!")) << "looked up again at every call";

    // With a font of its own and the font's material, no default is needed.
    text.SetFont(m_Font);
    EXPECT_EQ(text.GetFontAndMaterial(), std::make_pair(m_Font, m_Material));
    Orlim::Material& own = Make<Orlim::Material>();
    text.SetMaterial(&own);
    EXPECT_EQ(text.GetMaterial(), &own);
    // Still three messages: neither the lookup with its own font nor the material calls searched
    // for the default again.
    EXPECT_EQ(log.Messages().size(), 3u);
}
