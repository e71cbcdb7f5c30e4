// A scene with a text mesh drawn by its mesh renderer and a GUI text drawn by the
// camera's GUI layer, both in the built-in default font, on the headless legacy device
// over the software rasteriser. The read-back frame must show glyph pixels inside the
// quads the layout placed and nothing outside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/GUIText.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/UTF16String.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"

using namespace GUIDrawing;
using TextRendering::Font;
using TextRendering::GUIText;
using TextRendering::TextMesh;
using TextRendering::TextMeshGenerator;

namespace
{
// Culling runs on the job system; the program's other environment starts the object model.
class CullingJobsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { CreateJobSystem(); }
    void TearDown() override { DestroyJobSystem(); }
};
::testing::Environment* const gCullingJobsEnvironment = ::testing::AddGlobalTestEnvironment(new CullingJobsEnvironment);

const int kW = 160, kH = 80;
const ColorRGBAf kBlue(0, 0, 1, 1);
const Pixel kBluePixel = {0, 0, 255, 255};

struct PixelBox
{
    int x0, y0, x1, y1; // inclusive, y up from the bottom row
};

class TextDrawingTest : public GUISceneTest<kW, kH>
{
protected:
    void TearDown() override
    {
        TextMeshGenerator::Flush();
        GUISceneTest<kW, kH>::TearDown();
    }

    // Each glyph quad of a mesh (triangles of the first sub-mesh, four vertices a glyph)
    // as the pixels it covers, after the given placement.
    template<class Place>
    static std::vector<PixelBox> GlyphBoxes(const Mesh& mesh, Place place)
    {
        std::vector<Vector3f> positions(mesh.GetVertexCount());
        const_cast<Mesh&>(mesh).ExtractVertexArray(positions.data());
        std::vector<PixelBox> boxes;
        const uint16_t* indices = mesh.GetSubMeshBuffer16(0);
        for (uint32_t i = 0; i + 5 < mesh.GetSubMesh(0).indexCount; i += 6)
        {
            const int first = indices[i + 2];
            float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
            for (int v = first; v < first + 4; ++v)
            {
                const Vector2f p = place(positions[size_t(v)]);
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
            boxes.push_back({int(std::floor(minX)), int(std::floor(minY)), int(std::ceil(maxX)) - 1, int(std::ceil(maxY)) - 1});
        }
        return boxes;
    }

    // Glyph pixels inside the boxes (a glyph cell also holds its transparent padding),
    // none outside them.
    void ExpectGlyphsOnlyInside(const std::vector<Pixel>& pixels, const std::vector<PixelBox>& boxes, const char* what)
    {
        ASSERT_FALSE(boxes.empty()) << what;
        int inside = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
            {
                bool inBox = false;
                for (const PixelBox& b : boxes)
                    inBox = inBox || (x >= b.x0 - 1 && x <= b.x1 + 1 && y >= b.y0 - 1 && y <= b.y1 + 1);
                const bool drawn = At(pixels, x, y) != kBluePixel;
                if (!inBox)
                    EXPECT_FALSE(drawn) << what << ": a glyph pixel at " << x << "," << y << " outside every quad";
                else
                    inside += drawn;
            }
        for (const PixelBox& b : boxes)
        {
            int inThisBox = 0;
            for (int y = std::max(b.y0, 0); y <= std::min(b.y1, kH - 1); ++y)
                for (int x = std::max(b.x0, 0); x <= std::min(b.x1, kW - 1); ++x)
                    inThisBox += At(pixels, x, y) != kBluePixel;
            EXPECT_GT(inThisBox, 3) << what << ": the glyph at " << b.x0 << "," << b.y0 << " is not drawn";
        }
        EXPECT_GT(inside, 20) << what;
    }

    // What the user asked for: every drawn pixel is one of the text's colours laid over
    // the background by the glyph's coverage (an error-shader box is neither), and each
    // glyph shows its own colour at full strength and the background between its strokes.
    void ExpectGlyphColours(const std::vector<Pixel>& pixels, const std::vector<PixelBox>& boxes, const std::vector<Pixel>& colours,
                            const char* what)
    {
        ASSERT_EQ(boxes.size(), colours.size()) << what;
        int wrong = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            const PixelBox& b = boxes[i];
            int full = 0, background = 0;
            for (int y = std::max(b.y0, 0); y <= std::min(b.y1, kH - 1); ++y)
                for (int x = std::max(b.x0, 0); x <= std::min(b.x1, kW - 1); ++x)
                {
                    const Pixel p = At(pixels, x, y);
                    if (p == kBluePixel)
                    {
                        ++background;
                        continue;
                    }
                    bool blended = false;
                    for (const Pixel& c : colours)
                        blended = blended || CoverageOver(p, c) >= 0.0f;
                    if (!blended && wrong++ == 0)
                        ADD_FAILURE() << what << ": " << p << " at " << x << "," << y << " is no text colour over the background";
                    full += CoverageOver(p, colours[i]) > 0.85f;
                }
            EXPECT_GE(full, 3) << what << ": glyph " << i << " does not show its colour " << colours[i];
            EXPECT_GE(background, 3) << what << ": glyph " << i << " fills its whole quad";
        }
        EXPECT_EQ(wrong, 0) << what;
    }

    // The coverage a with which colour c over the blue background gives p; -1 when none does.
    static float CoverageOver(const Pixel& p, const Pixel& c)
    {
        const int bg[3] = {kBluePixel.r, kBluePixel.g, kBluePixel.b};
        const int fg[3] = {c.r, c.g, c.b};
        const int got[3] = {p.r, p.g, p.b};
        int channel = 0;
        for (int k = 1; k < 3; ++k)
            if (std::abs(fg[k] - bg[k]) > std::abs(fg[channel] - bg[channel]))
                channel = k;
        const float a = float(got[channel] - bg[channel]) / float(fg[channel] - bg[channel]);
        if (a < -0.05f || a > 1.05f)
            return -1.0f;
        for (int k = 0; k < 3; ++k)
            if (std::abs(float(bg[k]) + a * float(fg[k] - bg[k]) - float(got[k])) > 12.0f)
                return -1.0f;
        return std::clamp(a, 0.0f, 1.0f);
    }

    Font& DefaultFont()
    {
        Font* font = GetBuiltinResourceManager().GetResource<Font>("Arial.ttf");
        EXPECT_NE(font, nullptr);
        return *font;
    }
};
}

namespace
{
class TextDrawingOnEachDevice : public OnEachHeadlessDevice<TextDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(TextDrawingOnEachDevice);
}

TEST_P(TextDrawingOnEachDevice, ATextMeshShowsItsGlyphsWhereTheLayoutPutThemWithTheFontsMaterial)
{
    if (m_Device == nullptr)
        return;
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(kH / 2.0f);
    Font& font = DefaultFont();

    // One world unit a pixel: the character size undoes the font's pixel scale.
    Orlim::GameObject& gameObject = NewGameObject(Vector3f(-60, 20, 0));
    MeshRenderer* renderer = Produce<MeshRenderer>();
    gameObject.AddComponentInternal(renderer);
    renderer->SetMaterialCount(1);
    TextMesh* text = Produce<TextMesh>();
    text->Reset();
    gameObject.AddComponentInternal(text);
    gameObject.Activate();
    text->AwakeFromLoad(kDefaultAwakeFromLoad);
    text->SetCharacterSize(1.0f / font.GetPixelScale());
    text->SetFontSize(24);
    text->SetText("Hx<color=red>W</color>");
    EXPECT_EQ(renderer->GetMaterial(0), font.GetMaterial()) << "the empty slot takes the font's material";
    EXPECT_EQ(renderer->GetMeshUsedForRendering(), text->GetMesh());

    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    // World x, y to pixels: the orthographic camera centres the origin.
    const Vector3f origin(-60, 20, 0);
    const std::vector<PixelBox> boxes = GlyphBoxes(*text->GetMesh(), [&](const Vector3f& p) {
        return Vector2f(p.x + origin.x + kW / 2.0f, p.y + origin.y + kH / 2.0f);
    });
    ASSERT_EQ(boxes.size(), 3u);
    ExpectGlyphsOnlyInside(pixels, boxes, "text mesh");
    // The H and x in the mesh's white, the W in the red its markup asks for.
    const Pixel white = {255, 255, 255, 255}, red = {255, 0, 0, 255};
    ExpectGlyphColours(pixels, boxes, {white, white, red}, "text mesh");
}

TEST_P(TextDrawingOnEachDevice, AGUITextShowsItsGlyphsAroundItsAnchorOnTheCamerasGUILayer)
{
    if (m_Device == nullptr)
        return;
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    AddGUILayer(camera);
    DefaultFont();

    Orlim::GameObject& gameObject = NewGameObject(Vector3f(0.5f, 0.25f, 0));
    GUIText* text = Produce<GUIText>();
    text->Reset();
    gameObject.AddComponentInternal(text);
    gameObject.Activate();
    text->AwakeFromLoad(kDefaultAwakeFromLoad);
    text->m_Text = "OK 1";
    text->m_Anchor = 4;
    text->m_FontSize = 20;

    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    const std::pair<Font*, Orlim::Material*> fontAndMaterial = text->GetFontAndMaterial();
    ASSERT_NE(fontAndMaterial.first, nullptr);
    ASSERT_NE(fontAndMaterial.second, nullptr);
    const UTF16String units("OK 1");
    TextMeshGenerator& generator = TextMeshGenerator::Get(units, fontAndMaterial.first, 4, 0, 0, 4, 1, true, true, text->m_Color, 20, 0);
    const float tw = generator.GetBounds().width, th = generator.GetBounds().height;
    const Vector2f o = generator.GetTextOffset(Rectf(0, 0, -tw, 2 * th));
    // Pixel-correct: the anchor point is the nearest pixel of the viewport position.
    const float px = std::floor(0.5f * kW + 0.5f), py = std::floor(0.25f * kH + 0.5f);
    const std::vector<PixelBox> boxes = GlyphBoxes(*generator.GetMesh(), [&](const Vector3f& p) {
        return Vector2f(px + p.x + o.x, py - (p.y - o.y));
    });
    ASSERT_EQ(boxes.size(), 3u) << "O, K and 1; the space has no quad";
    ExpectGlyphsOnlyInside(pixels, boxes, "GUI text");
    const Pixel colour = {text->m_Color.r, text->m_Color.g, text->m_Color.b, 255};
    ExpectGlyphColours(pixels, boxes, {colour, colour, colour}, "GUI text");
    // Centred on its anchor to the pixel.
    const int left = boxes.front().x0, right = boxes.back().x1;
    EXPECT_NEAR((left + right) / 2.0, px, 3.0);

    // Its screen rectangle is the block of its lines around the same point.
    const Rectf screen = text->GetScreenRect(Rectf(0, 0, kW, kH));
    EXPECT_EQ(screen.width, tw);
    EXPECT_EQ(screen.height, th);
    EXPECT_EQ(screen.x, px + o.x);
    EXPECT_EQ(screen.y, py + o.y - th);
}

TEST_F(TextDrawingTest, WithoutTheDefaultFontsMaterialNothingIsDrawnAndThatIsSaidOnce)
{
    if (m_Device == nullptr)
        return;
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    AddGUILayer(camera);
    // The default GUI font is looked up afresh, as at the first GUI text of a run.
    GUIText::CleanupClass();
    Font& font = DefaultFont();
    const PPtr<Orlim::Material> material = font.GetMaterial();
    font.SetMaterial(PPtr<Orlim::Material>());

    Orlim::GameObject& gameObject = NewGameObject(Vector3f(0.5f, 0.5f, 0));
    GUIText* text = Produce<GUIText>();
    text->Reset();
    gameObject.AddComponentInternal(text);
    gameObject.Activate();
    text->AwakeFromLoad(kDefaultAwakeFromLoad);
    text->m_Text = "nothing";
    TestLogCapture log;
    RenderFrame(camera);
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    font.SetMaterial(material);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(At(pixels, x, y), kBluePixel) << x << "," << y;
    int said = 0;
    for (const std::string& message : log.Messages())
        said += message == "Couldn't load default font material!";
    EXPECT_EQ(said, 1);
    EXPECT_GT(text->GetScreenRect(Rectf(0, 0, kW, kH)).width, 0.0f) << "the font stays: the element still has its rectangle";
}

// A GUI text without a material of its own gives scripts an instance of the built-in
// font material: it must be among the built-in resources, on the font shader.
TEST_F(TextDrawingTest, TheBuiltinFontMaterialIsThereOnTheFontShader)
{
    if (m_Device == nullptr)
        return;
    Orlim::Material* material = GetBuiltinResourceManager().GetResource<Orlim::Material>("Font.mat");
    ASSERT_NE(material, nullptr);
    Shader* shader = GetBuiltinResourceManager().GetResource<Shader>("Font.shader");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(material->GetShaderPPtr().GetInstanceID(), shader->GetInstanceID());
}

// What a player reads: a large "O" of an installed face (DejaVu Sans, from its Debian
// package) in a dynamic font shows its ring in the text's colour and its counter, the hole
// in the middle, in the background; across its middle the row goes background, stroke,
// counter, stroke, background.
TEST_P(TextDrawingOnEachDevice, ADynamicFontsLetterOShowsItsStrokesInTheTextColourAndItsCounterInTheBackground)
{
    if (m_Device == nullptr)
        return;
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    AddGUILayer(camera);
    Font* font = Font::CreateDynamicFont({ "DejaVu Sans" }, 48);
    ASSERT_NE(font, nullptr);

    Orlim::GameObject& gameObject = NewGameObject(Vector3f(0.5f, 0.5f, 0));
    GUIText* text = Produce<GUIText>();
    text->Reset();
    gameObject.AddComponentInternal(text);
    gameObject.Activate();
    text->AwakeFromLoad(kDefaultAwakeFromLoad);
    text->SetFont(PPtr<Font>(font));
    text->m_Text = "O";
    text->m_Anchor = 4;
    text->m_FontSize = 48;
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();

    // The glyph's extent: every pixel that is not the background.
    int x0 = kW, x1 = -1, y0 = kH, y1 = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (At(pixels, x, y) != kBluePixel)
            {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    ASSERT_GE(x1 - x0, 15) << "the O is drawn, and wide";
    ASSERT_GE(y1 - y0, 20) << "and tall";
    const Pixel colour = { text->m_Color.r, text->m_Color.g, text->m_Color.b, 255 };
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    EXPECT_EQ(At(pixels, cx, cy), kBluePixel) << "the counter at " << cx << "," << cy << " shows the background";
    // Along the middle row and column: background, a stroke of the text's colour, the counter,
    // another stroke, background.
    struct Line { int dx, dy, from, to; };
    const Line lines[2] = { { 1, 0, x0 - 2, x1 + 2 }, { 0, 1, y0 - 2, y1 + 2 } };
    for (const Line& line : lines)
    {
        std::string runs;
        for (int i = line.from; i <= line.to; ++i)
        {
            const int x = line.dx != 0 ? i : cx, y = line.dy != 0 ? i : cy;
            if (x < 0 || y < 0 || x >= kW || y >= kH)
                continue;
            const Pixel p = At(pixels, x, y);
            const char kind = p == kBluePixel ? 'b' : CoverageOver(p, colour) > 0.85f ? 't' : 'e';
            if (kind != 'e' && (runs.empty() || runs.back() != kind))
                runs += kind;
        }
        EXPECT_EQ(runs, "btbtb") << (line.dx != 0 ? "the middle row" : "the middle column");
    }
    DestroySingleObject(static_cast<Texture*>(font->GetTexture()));
    DestroySingleObject(static_cast<Orlim::Material*>(font->GetMaterial()));
    DestroySingleObject(font);
}
