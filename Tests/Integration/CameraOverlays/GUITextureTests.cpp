// The GUI texture's rectangle, grid mesh and "_MainTex" scale, and the free drawing
// function, drawn on the headless legacy device and read back.
#include <gtest/gtest.h>
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"

using namespace GUIDrawing;

namespace
{
    const Pixel kClearBlack = {0, 0, 0, 255}, kTexelRed = {255, 0, 0, 255};

    class GUITextureTest : public GUISceneTest<32, 32>
    {
    protected:
        Vector4f MainTexScaleOffset(const Techne::PropertySheet* sheet)
        {
            const Techne::PropertySheet::TextureProperty* property =
                sheet != nullptr ? sheet->FindTextureProperty(Techne::FastPropertyName("_MainTex")) : nullptr;
            // Minus one in each component stands for a missing sheet, property or value. No scale
            // expected by the tests is negative, so a miss fails the comparison.
            return property != nullptr && property->scaleOffsetValue != nullptr ? *property->scaleOffsetValue : Vector4f(-1, -1, -1, -1);
        }
    };

    void ExpectRect(const Rectf& r, float x, float y, float w, float h, const char* what)
    {
        EXPECT_FLOAT_EQ(r.x, x) << what;
        EXPECT_FLOAT_EQ(r.y, y) << what;
        EXPECT_FLOAT_EQ(r.width, w) << what;
        EXPECT_FLOAT_EQ(r.height, h) << what;
    }
}
namespace
{
class GUITextureTestOnEachDevice : public OnEachHeadlessDevice<GUITextureTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(GUITextureTestOnEachDevice);
}


TEST_P(GUITextureTestOnEachDevice, TheScreenRectangleComesFromTheTransformInViewportUnitsPlusTheInset)
{
    GUITexture& whole = AddGUITexture(Vector3f(0.5f, 0.5f, 0), Vector3f(1, 1, 1), nullptr);
    const Rectf camera(100, 50, 800, 600);
    // The left edge is position times width, less half the scaled width, plus the inset: 0.5 * 800
    // - 400 + 0 = 0. For the square below it is 400 - 0 - 32 = 368, and vertically 300 - 0 - 32 =
    // 268. The camera's origin of (100, 50) appears in neither.
    ExpectRect(whole.GetScreenRect(camera), 0, 0, 800, 600, "the whole camera; its origin does not enter");
    GUITexture& square = AddGUITexture(Vector3f(0.5f, 0.5f, 0), Vector3f(0, 0, 1), nullptr, Rectf(-32, -32, 64, 64));
    ExpectRect(square.GetScreenRect(camera), 368, 268, 64, 64, "a 64-pixel square in the middle");
    ExpectRect(square.CalculateDrawBox(camera), 368, 268, 64, 64, "the draw box is the same");
}

TEST_P(GUITextureTestOnEachDevice, TheGridSnapsToWholePixelsAndKeepsItsBordersUnscaled)
{
    // Four different values, so that swapped channels would show.
    const uint8_t color[4] = {1, 2, 3, 4};
    GUIVertex vertices[kGUIGridVertexCount];
    uint16_t indices[kGUIGridIndexCount];
    struct Case { float x, width; float x0, x3; };
    // The expected left edges follow floor(x + 0.5): 10.5 becomes 11, -0.5 becomes 0, where
    // rounding away from zero would give -1, and -0.6 becomes -1. The right edge is the snapped
    // left edge plus the width, as in 11 + 50 = 61.
    const Case kCases[] = {{10.5f, 50, 11, 61}, {-0.5f, 40, 0, 40}, {-0.6f, 40, -1, 39}};
    for (const Case& c : kCases)
    {
        FillGUITextureVBOChunk(Rectf(c.x, 0, c.width, 20), Rectf(0, 0, 1, 1), 10, 0, 0, 0, color, 100, 50, vertices, indices);
        EXPECT_EQ(vertices[0].position[0], c.x0) << c.x;
        EXPECT_EQ(vertices[1].position[0], c.x0 + 10) << "left border 10, whatever the width";
        // The border of 10 pixels over the texture width of 100 gives u 0.1, whatever width is
        // drawn.
        EXPECT_FLOAT_EQ(vertices[1].uv[0], 0.1f);
        EXPECT_EQ(vertices[3].position[0], c.x3) << c.x;
        // The grid has four vertices to a row, so vertex 15 is the last corner and vertex 3 the
        // end of the first row.
        EXPECT_EQ(vertices[15].position[1], 20);
        EXPECT_EQ(std::vector<uint8_t>(vertices[7].color, vertices[7].color + 4), std::vector<uint8_t>(color, color + 4));
    }
    // Nine quads of six indices make 54. The head covers the first quad and half of the second,
    // and the tail is the ninth quad. The index pattern does not depend on the rectangle, so
    // checking what the last case left is enough.
    const std::vector<uint16_t> head(indices, indices + 9), tail(indices + 48, indices + 54);
    EXPECT_EQ(head, (std::vector<uint16_t>{0, 4, 1, 1, 4, 5, 1, 5, 2}));
    EXPECT_EQ(tail, (std::vector<uint16_t>{10, 14, 11, 11, 14, 15}));

    // The top-down form writes the corners alone without borders, the grid with any.
    int vertexCount = 0, indexCount = 0;
    FillGUITextureVBOChunkInverted(Rectf(0, 0, 8, 4), Rectf(0, 0, 1, 1), 0, 0, 0, 0, color, 8, 4, vertices, indices, vertexCount, indexCount);
    EXPECT_EQ(vertexCount, 4);
    EXPECT_EQ(indexCount, 6);
    EXPECT_EQ(vertices[0].position[1], 4) << "row 0 is the rectangle's larger y";
    EXPECT_EQ(vertices[0].uv[1], 0);
    // A single border of 1 is enough to switch from 4 vertices to the full grid of 16.
    FillGUITextureVBOChunkInverted(Rectf(0, 0, 8, 4), Rectf(0, 0, 1, 1), 0, 0, 0, 1, color, 8, 4, vertices, indices, vertexCount, indexCount);
    EXPECT_EQ(vertexCount, 16);
    EXPECT_EQ(indexCount, 54);
    // Vertex 4 begins the second row, one border below the larger y: 4 - 1 = 3.
    EXPECT_EQ(vertices[4].position[1], 3);
}

TEST_P(GUITextureTestOnEachDevice, APaddedTextureIsScaledToItsDataOnADeviceWithoutNonPowerOfTwoSizes)
{
    // Must be cleared before the texture is created, so that 101 by 61 is padded up to the next
    // powers of two, 128 by 64.
    gGraphicsCaps.npot = 0;
    Texture2D& plain = NewSolidTexture(101, 61, kTexelRed);
    ASSERT_EQ(plain.GetGLWidth(), 128);
    ASSERT_EQ(plain.GetGLHeight(), 64);
    GUITexture& element = AddGUITexture(Vector3f(0.5f, 0.5f, 0), Vector3f(1, 1, 1), &plain);
    Vector4f scale = MainTexScaleOffset(element.GetSheet());
    // The data fills 101 / 128 = 0.7890625 of the padded width and 61 / 64 = 0.953125 of the
    // height. Both fractions are exact in floating point.
    EXPECT_FLOAT_EQ(scale.x, 0.7890625f * plain.GetUVScaleX());
    EXPECT_FLOAT_EQ(scale.y, 0.953125f * plain.GetUVScaleY());

    // The limit drops one mip level and is set before the texture is created. The sizes halve with
    // truncation: 101 becomes 50 and 128 becomes 64, giving 50 / 64 = 0.78125, and 30 / 32 =
    // 0.9375 for the height. Dividing first would give 0.7890625 again.
    Texture::SetMasterTextureLimit(1, false);
    Texture2D& mipmapped = NewSolidTexture(101, 61, kTexelRed, kTextureInitMipMap);
    element.SetTexture(&mipmapped);
    scale = MainTexScaleOffset(element.GetSheet());
    EXPECT_FLOAT_EQ(scale.x, 0.78125f * mipmapped.GetUVScaleX()) << "the data size is shifted before the division";
    EXPECT_FLOAT_EQ(scale.y, 0.9375f * mipmapped.GetUVScaleY());
    Texture::SetMasterTextureLimit(0, false);

    // Usage mode 6 is never corrected: (1, 1) in the element's sheet, the UV scale in a given one.
    Texture2D& lightmap = NewSolidTexture(101, 61, kTexelRed);
    // The mode is in place before SetTexture, and the element's sheet is read straight after that
    // call.
    lightmap.SetUsageModeNoDirtyNoApply(static_cast<TextureUsageMode>(6));
    element.SetTexture(&lightmap);
    scale = MainTexScaleOffset(element.GetSheet());
    EXPECT_EQ(scale.x, 1.0f);
    EXPECT_EQ(scale.y, 1.0f);
    // This sheet belongs to the test, which releases it at the end. HandleGUITextureProps writes
    // to the sheet it is given, not to the element's.
    Techne::PropertySheet* sheet = GetGUI2DMaterial()->GetShader()->MakeProperties();
    HandleGUITextureProps(sheet, &lightmap);
    scale = MainTexScaleOffset(sheet);
    EXPECT_EQ(scale.x, lightmap.GetUVScaleX());
    EXPECT_EQ(scale.y, lightmap.GetUVScaleY());
    sheet->Release();
}

TEST_P(GUITextureTestOnEachDevice, TheFreeDrawingFunctionDrawsATopDownRectangleAndRefusesANullTexture)
{
    // The null draws below log this error on purpose, so it is allowed for the whole test.
    AllowLogged provoked1(LogType_Error, "DrawGUITexture: texture is null");
    Texture2D& texture = NewSolidTexture(4, 4, kTexelRed);
    m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // Top-down GUI pixels: y 0 is the window's top row.
    LoadPixelMatrix(Rectf(0, 32, 32, -32), *m_Device, true, true);
    DrawGUITexture(Rectf(4, 2, 8, 6), &texture, ColorRGBA32(255, 255, 255, 255), nullptr);
    const std::vector<Pixel> pixels = ReadBack();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            // Rows 2..7 from the top are rows 24..29 from the bottom.
            const bool inside = x >= 4 && x < 12 && y >= 24 && y < 30;
            ASSERT_EQ(At(pixels, x, y), inside ? kTexelRed : kClearBlack) << x << "," << y;
        }

    // The capture begins after the valid draw, so it holds messages from the two null calls only.
    // Two identical calls show that the error is logged each time and not just once.
    TestLogCapture log;
    DrawGUITexture(Rectf(0, 0, 32, 32), nullptr, ColorRGBA32(255, 255, 255, 255), nullptr);
    DrawGUITexture(Rectf(0, 0, 32, 32), nullptr, ColorRGBA32(255, 255, 255, 255), nullptr);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"DrawGUITexture: texture is null", "DrawGUITexture: texture is null"}));
    // Pixel (16, 16) lies outside the rectangle drawn earlier but inside both refused ones, so it
    // keeps the clear colour only if the null calls drew nothing there.
    EXPECT_EQ(At(ReadBack(), 16, 16), kClearBlack);
}
