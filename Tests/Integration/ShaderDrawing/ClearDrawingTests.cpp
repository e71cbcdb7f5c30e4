// Clearing by drawing a quad with the built-in clear shader, on the software rasteriser.
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/GraphicsHelper.h"
#include "Tests/Integration/ShaderDrawing/ShaderDrawingFixture.h"

using namespace ShaderDrawing;
namespace
{
class ClearDrawingOnEachDevice : public OnEachHeadlessDevice<ShaderAssetDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(ClearDrawingOnEachDevice);
}


TEST_P(ClearDrawingOnEachDevice, ClearingByDrawingAQuadWritesWhatTheFlagsNameAndKeepsTheMatrices)
{
    Shader* solid = LoadShader(SolidShader("Test/Solid"), "solid.asset");
    ASSERT_NE(solid, nullptr);
    Techne::PropertySheet* red = solid->MakeProperties();
    red->SetVector(Techne::FastPropertyName("_Color"), Vector4f(1, 0, 0, 1));
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -3));
    // Bit 0 of the flags decides the colour: 1, 3 and 7 contain it and turn the target green,
    // while 2 and 0 leave the red.
    struct Case { unsigned flags; Pixel expected; };
    const Case kCases[] = { { 1, kGreen }, { 3, kGreen }, { 7, kGreen }, { 2, kRed }, { 0, kRed } };
    for (const Case& c : kCases)
    {
        // The round before left its view matrix set, so all three are reset before the red quad is
        // drawn. That quad also wipes out the last round's green.
        m_Device->SetWorldMatrix(Matrix4x4f::identity);
        m_Device->SetViewMatrix(Matrix4x4f::identity);
        m_Device->SetProjectionMatrix(Matrix4x4f::identity);
        ASSERT_EQ(DrawQuad(*solid, red), kRed);
        // A view other than identity is needed here: with identity, a clear that reset the matrix
        // would go unnoticed.
        m_Device->SetViewMatrix(view);
        GraphicsHelper::ClearByDrawingQuad(c.flags, ColorRGBAf(0, 1, 0, 1), 1.0f, 0, *Techne::g_SharedPassContext);
        const std::vector<Pixel> pixels = ReadBack();
        // The first and last pixels are opposite corners of the target.
        EXPECT_EQ(pixels[0], c.expected) << c.flags;
        EXPECT_EQ(pixels[pixels.size() - 1], c.expected) << c.flags;
        EXPECT_EQ(m_Device->GetViewMatrix().GetPosition(), view.GetPosition()) << c.flags;
    }
    red->Release();
}
