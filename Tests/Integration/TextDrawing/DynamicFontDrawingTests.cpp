// Dynamic fonts on both OpenGL devices over the software rasteriser: glyphs from
// installed faces go straight to the device texture, which is read back; the built-in
// default font comes from the built-in resources file the tools write.
#include <GL/glew.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/UTF16String.h"
#include "Runtime/TextRendering/Font.h"
#include "Tests/Integration/ShaderDrawing/ShaderDrawingFixture.h"

using TextRendering::Font;

namespace
{
class ObjectModelEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { StartObjectModel(); }
    // The classes' clean-up ends the threads they started: none is left running at exit.
    void TearDown() override { Object::CleanupAllClasses(); }
};
::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

class DynamicFontDrawingTest : public ShaderDrawing::ShaderAssetDrawingTest
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroySingleObject(object);
        ShaderDrawing::ShaderAssetDrawingTest::TearDown();
    }

    Font& Track(Font* font)
    {
        m_Made.push_back(font);
        m_Made.push_back(static_cast<Texture*>(font->GetTexture()));
        m_Made.push_back(static_cast<Orlim::Material*>(font->GetMaterial()));
        return *font;
    }

    // The atlas as the device holds it, row 0 first.
    std::vector<uint8_t> ReadDeviceTexture(const Texture2D& texture, int width, int height)
    {
        std::vector<uint8_t> texels(size_t(width) * height, 0xCD);
        // Read on the device's context: a render thread hands it over once it has run
        // everything queued before.
        GfxDeviceOwnershipScope ownership;
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        // The core device keeps an alpha-only texture in its red channel.
        const TextureRecordGLES* record = OnCoreDevice() ? gles::FindTextureRecord(texture.GetTextureID()) : nullptr;
        EXPECT_TRUE(!OnCoreDevice() || record != nullptr) << "no texture on the core device";
        glBindTexture(GL_TEXTURE_2D, OnCoreDevice() ? (record != nullptr ? record->name : 0)
                                                    : GLuint(TextureIdMap::QueryNativeTexture(texture.GetTextureID())));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, OnCoreDevice() ? GL_RED : GL_ALPHA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        return texels;
    }

    std::vector<Object*> m_Made;
};

class DynamicFontDrawingTestOnEachDevice : public OnEachHeadlessDevice<DynamicFontDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(DynamicFontDrawingTestOnEachDevice);

struct Glyph
{
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rows;
};

Glyph Rasterise(Font& font, unsigned c, int size, unsigned style)
{
    Glyph g;
    unsigned pitch = 0;
    Rectf vert;
    float advance = 0;
    const uint8_t* pixels = font.GetCharacterBitmap(g.width, g.height, pitch, vert, advance, c, size, style);
    if (pixels != nullptr)
        for (unsigned y = 0; y < g.height; ++y)
            g.rows.insert(g.rows.end(), pixels + size_t(y) * pitch, pixels + size_t(y) * pitch + g.width);
    return g;
}
}

TEST_P(DynamicFontDrawingTestOnEachDevice, GlyphsOfAnInstalledFaceReachTheDeviceAtTheirEntries)
{
    if (m_Device == nullptr)
        return;
    gGraphicsCaps.useImageForFontTexture = false;
    Font& font = Track(Font::CreateDynamicFont({ "DejaVu Sans" }, 16));
    Orlim::Material& material = *static_cast<Orlim::Material*>(font.GetMaterial());
    ASSERT_NE(material.GetShader(), nullptr);
    EXPECT_STREQ(material.GetShader()->GetName(), "GUI/Text Shader");
    EXPECT_EQ(material.GetTexture(Techne::FastPropertyName("_MainTex")), static_cast<Texture*>(font.GetTexture()));

    const UTF16String hello("Hello");
    const TextRenderingPrivate::TextFormatChanges none(kMemTempAlloc);
    struct Request { int size; unsigned style; };
    const Request kRequests[] = { { 0, 0 }, { 24, 0 }, { 0, 1 } };
    for (const Request& r : kRequests)
        ASSERT_TRUE(font.CacheFontForText(hello.text, hello.length, r.size, r.style, none));
    // H, e, l, o at three size and style combinations.
    ASSERT_EQ(font.GetCharacterRects().size(), 12u);

    Texture2D& atlas = *static_cast<Texture2D*>(static_cast<Texture*>(font.GetTexture()));
    const int W = int(font.GetTexWidth()), H = int(font.GetTexHeight());
    const std::vector<uint8_t> texels = ReadDeviceTexture(atlas, W, H);
    int covered = 0;
    for (const Font::CharacterInfo& info : font.GetCharacterRects())
    {
        const Glyph glyph = Rasterise(font, info.index, info.size, info.style);
        ASSERT_FALSE(glyph.rows.empty());
        const int x0 = int(info.uv.x * float(W) + 0.5f);
        const int y0 = int((info.uv.y + info.uv.height) * float(H) + 0.5f);
        for (unsigned y = 0; y < glyph.height; ++y)
            for (unsigned x = 0; x < glyph.width; ++x)
            {
                // A flipped entry holds the glyph rotated.
                const int ax = info.flipped ? x0 + int(glyph.height - 1 - y) : x0 + int(x);
                const int ay = info.flipped ? y0 + int(glyph.width - 1 - x) : y0 + int(y);
                const uint8_t expected = glyph.rows[y * glyph.width + x];
                ASSERT_EQ(texels[size_t(ay) * W + ax], expected) << "'" << char(info.index) << "' size " << info.size << " style " << info.style
                                                                << " at " << x << "," << y;
                covered += expected != 0;
            }
    }
    EXPECT_GT(covered, 200);
    // Outside every cell the atlas was cleared.
    EXPECT_EQ(texels[size_t(H - 1) * W + W - 1], 0);
}

TEST_P(DynamicFontDrawingTestOnEachDevice, TheBuiltinFontRendersWhatNoOtherFaceHas)
{
    if (m_Device == nullptr)
        return;
    Font* builtin = GetBuiltinResourceManager().GetResource<Font>("Arial.ttf");
    ASSERT_NE(builtin, nullptr);
    EXPECT_TRUE(builtin->IsDynamic());
    EXPECT_EQ(builtin->GetFontNames(), (std::vector<std::string>{ "Liberation Sans", "Arial" }));
    EXPECT_GT(builtin->GetAscent(), 10.0f);
    const uint16_t text[2] = { 'O', 'k' };
    EXPECT_TRUE(builtin->CacheFontForText(text, 2, 0, 0, TextRenderingPrivate::TextFormatChanges(kMemTempAlloc)));
    EXPECT_EQ(builtin->GetCharacterRects().size(), 2u);

    // A font whose names match no face draws with the built-in font's faces.
    Font& orphan = Track(Font::CreateDynamicFont({ "No Such Family" }, 16));
    const Glyph fallback = Rasterise(orphan, 'R', 0, 0);
    const Glyph own = Rasterise(*builtin, 'R', 16, 0);
    ASSERT_FALSE(fallback.rows.empty());
    EXPECT_EQ(fallback.width, own.width);
    EXPECT_EQ(fallback.rows, own.rows);
}
