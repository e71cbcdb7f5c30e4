// Fixed-function texture stages written in the shader language, set up by a material
// and drawn through the legacy OpenGL device: every texel of the read-back frame is the
// stage's formula over the texel and the colours the material was given.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Integration/ShaderDrawing/ShaderDrawingFixture.h"

using namespace ShaderDrawing;
using Orlim::Material;
using Techne::FastPropertyName;

namespace
{
    // Channels are floats where 1 is full intensity. A formula may exceed 1, as the doubled stage
    // does, and the value stays unclamped until ToPixel.
    struct Color4
    {
        float r, g, b, a;
    };

    // 4x4 texels, row 0 the bottom row, with alphas from clear to opaque.
    const Pixel kTexels[16] = {
        {255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},    {255, 255, 255, 255},
        {64, 128, 192, 0},  {192, 64, 128, 64}, {128, 192, 64, 128}, {32, 96, 160, 192},
        {255, 128, 0, 255}, {0, 128, 255, 0},   {128, 128, 128, 128}, {16, 240, 80, 32},
        {200, 100, 50, 224}, {50, 100, 200, 96}, {0, 0, 0, 0},        {255, 255, 255, 160},
    };

    Color4 ToColor(const Pixel& p) { return {p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, p.a / 255.0f}; }

    // Clamps first and then rounds to the nearest step, so 2.0 becomes 255 and 0.5, which is 127.5
    // steps, becomes 128. Without the clamp a doubled channel would wrap around in the 8-bit cast.
    Pixel ToPixel(const Color4& c)
    {
        auto channel = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
    }

    // Allows one step of difference in each channel, alpha included, for rounding that differs
    // between the device and ToPixel.
    bool Near(const Pixel& a, const Pixel& b)
    {
        return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1 && std::abs(a.a - b.a) <= 1;
    }

    // Wraps the pass text in a complete shader. Culling, depth test and lighting are set so that
    // they neither hide the quad nor change its colour, and the property defaults give way to the
    // values the test puts in the material.
    std::string StageShader(const std::string& pass)
    {
        return "Shader \"Test/Stages\" {\n"
               "Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) _Tint (\"Tint\", Color) = (0, 0, 0, 0)"
               " _MainTex (\"Base\", 2D) = \"white\" {} }\n"
               "SubShader { Pass { Cull Off ZTest Always Lighting Off\n" + pass + "\n} } }\n";
    }

    class TextureStageDrawingTest : public ShaderAssetDrawingTest
    {
    protected:
        void TearDown() override
        {
            // Destroys in list order. Materials are inserted at the front, so after four cases the
            // list is the materials, newest first, then the texture, then the shaders: no material
            // outlives what it refers to.
            for (Object* object : m_Objects)
                DestroySingleObject(object);
            ShaderAssetDrawingTest::TearDown();
        }

        Texture2D& NewTexture()
        {
            Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Objects.push_back(texture);
            texture->Reset();
            EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
            std::memcpy(texture->GetWritableImageData(), kTexels, sizeof(kTexels));
            // Nearest filtering keeps neighbouring texels from blending, so each pixel can be
            // predicted from a single texel. Filter and wrap mode are set before the awake call,
            // after which the test expects the texture to be uploaded.
            texture->GetSettings().m_FilterMode = kTexFilterNearest;
            texture->GetSettings().m_WrapMode = kTexWrapClamp;
            texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            return *texture;
        }

        // Drawn with the channels the pass asks for.
        std::vector<Pixel> DrawWith(Material& material)
        {
            // Clearing before each draw keeps the previous case's picture from showing through
            // where a quad fails to draw.
            m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            return DrawUnitQuad(material.SetPass(0, *Techne::g_SharedPassContext, material.GetShader()->GetActiveSubShaderIndex()));
        }

        std::vector<Object*> m_Objects;
    };
}
namespace
{
class TextureStageDrawingTestOnEachDevice : public OnEachHeadlessDevice<TextureStageDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(TextureStageDrawingTestOnEachDevice);
}


TEST_P(TextureStageDrawingTestOnEachDevice, EachStageDrawsItsFormulaOverEveryTexel)
{
    const Color4 color = {0.5f, 1.0f, 0.25f, 0.75f};
    const Color4 tint = {0.0f, 0.25f, 1.0f, 0.5f};
    // Pairs the stage text with the same formula in C++, worked out on a texel scaled to the range
    // 0 to 1.
    struct Case
    {
        const char* pass;
        std::function<Color4(const Color4& texel)> expected;
    };
    // The factors differ by channel, so mixed-up channels would show. In the doubled case the
    // texel 64,128,192,0 gives red 64, since 2 * 0.5 is 1, green 256 clamped to 255, blue 96 and
    // alpha 0.
    const Case kCases[] = {
        {"SetTexture [_MainTex] { combine texture }", [](const Color4& t) { return t; }},
        {"Color [_Color] SetTexture [_MainTex] { combine texture * primary }",
         [&](const Color4& t) { return Color4{t.r * color.r, t.g * color.g, t.b * color.b, t.a * color.a}; }},
        // In the first stage the previous colour is the primary one.
        {"Color [_Color] SetTexture [_MainTex] { constantColor [_Tint] combine constant lerp(texture) previous }",
         [&](const Color4& t) {
             // The texel's alpha is the weight of the constant and its colour is not used. An
             // opaque texel gives the tint, 0,64,255,128 in bytes; a clear one gives the primary
             // colour, 128,255,64,191.
             auto lerp = [&](float c, float p) { return c * t.a + p * (1 - t.a); };
             return Color4{lerp(tint.r, color.r), lerp(tint.g, color.g), lerp(tint.b, color.b), lerp(tint.a, color.a)};
         }},
        {"Color [_Color] SetTexture [_MainTex] { combine texture * primary DOUBLE }",
         [&](const Color4& t) { return Color4{2 * t.r * color.r, 2 * t.g * color.g, 2 * t.b * color.b, 2 * t.a * color.a}; }},
    };
    Texture2D& texture = NewTexture();
    ASSERT_TRUE(texture.IsTextureUploaded());
    for (const Case& c : kCases)
    {
        Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
        // Listed before the assertions below, so a shader that fails them is still destroyed in
        // TearDown.
        m_Objects.push_back(shader);
        ASSERT_TRUE(shader->SetScript(StageShader(c.pass))) << c.pass;
        ASSERT_TRUE(shader->IsSupported()) << c.pass;
        Material* material = Material::CreateMaterial(*shader, 0);
        m_Objects.insert(m_Objects.begin(), material);
        material->SetColor(FastPropertyName("_Color"), ColorRGBAf(color.r, color.g, color.b, color.a));
        material->SetColor(FastPropertyName("_Tint"), ColorRGBAf(tint.r, tint.g, tint.b, tint.a));
        material->SetTexture(FastPropertyName("_MainTex"), &texture);

        const std::vector<Pixel> pixels = DrawWith(*material);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                // Each texel covers a block of 4 by 4 pixels. Pixel x = 9, y = 6 falls in row 1,
                // column 2, which is texel 6: 128,192,64,128.
                const Pixel expected = ToPixel(c.expected(ToColor(kTexels[(y / 4) * 4 + x / 4])));
                const Pixel& drawn = pixels[size_t(y) * kWidth + x];
                // The counter advances only for a pixel that is off, because of the short circuit.
                // The first three are described, and the rest are only counted for the check after
                // the loops.
                if (!Near(drawn, expected) && ++wrong <= 3)
                    ADD_FAILURE() << c.pass << ": pixel " << x << "," << y << " is " << drawn << ", not " << expected;
            }
        EXPECT_EQ(wrong, 0) << c.pass;
    }
}
