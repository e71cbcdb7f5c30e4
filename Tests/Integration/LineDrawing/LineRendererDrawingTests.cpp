// Lines drawn through a camera on each headless device and read back: the ribbon's colour
// runs from the first point's to the last one's, its width from the start width to the end
// width, and a line of fewer than two points is not drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Tests/Integration/LineDrawing/LineDrawingShaders.h"

// The program's environment (the trail tests') starts the object model and the job system.

using namespace RenderLoopTesting;

namespace LineRendererDrawing
{
// Eight pixels a unit: x from -6 to 6 and y from -3 to 3 fill the view.
const int kW = 96, kH = 48;

class LineDrawingTest : public SceneTest<kW, kH>
{
protected:
    Camera& AddViewCamera()
    {
        Camera& camera = AddCamera(Vector3f(0, 0, -10), ColorRGBAf(0, 0, 0, 1));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(kH / 16.0f);
        return camera;
    }

    LineRenderer& AddLine(const Vector3f& position, const std::vector<Vector3f>& points, bool worldSpace)
    {
        Orlim::GameObject& gameObject = NewGameObject(position);
        LineRenderer* line = Produce<LineRenderer>();
        gameObject.AddComponentInternal(line);
        line->Reset();
        gameObject.Activate();
        line->AwakeFromLoad(kDefaultAwakeFromLoad);
        line->SetMaterialCount(1);
        line->SetMaterial(&NewMaterial(NewShader(kVertexColourShader), ColorRGBAf(1, 1, 1, 1)), 0);
        line->SetUseWorldSpace(worldSpace);
        line->SetVertexCount(int(points.size()));
        for (size_t i = 0; i < points.size(); ++i)
            line->SetPosition(int(i), points[i]);
        return *line;
    }

    static void ExpectNear(const Pixel& p, int r, int g, int b, int tolerance, const std::string& where)
    {
        EXPECT_NEAR(p.r, r, tolerance) << where << ": " << p;
        EXPECT_NEAR(p.g, g, tolerance) << where << ": " << p;
        EXPECT_NEAR(p.b, b, tolerance) << where << ": " << p;
    }
};

class LineDrawingOnEachDevice : public OnEachHeadlessDevice<LineDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(LineDrawingOnEachDevice);

TEST_P(LineDrawingOnEachDevice, ColourRunsFromTheFirstPointToTheLastAndTheMiddlePointIsHalfWay)
{
    if (m_Device == nullptr)
        return;
    Camera& camera = AddViewCamera();
    // Three points from x = -5 to x = 5, two units wide, red to blue.
    LineRenderer& line = AddLine(Vector3f(0, 0, 0), {Vector3f(-5, 0, 0), Vector3f(0, 0, 0), Vector3f(5, 0, 0)}, true);
    line.SetWidth(2.0f, 2.0f);
    line.SetColors(ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255));
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();

    const int y = kH / 2;
    // The middle point, u = 0.5: 0.5 x 255 + 0.5 = 128 of red and of blue.
    ExpectNear(At(pixels, 48, y), 128, 0, 128, 4, "middle");
    ExpectNear(At(pixels, 9, y), 255, 0, 0, 8, "first point");
    ExpectNear(At(pixels, 87, y), 0, 0, 255, 8, "last point");
    // Red falls and blue rises all along.
    int previousRed = 256, previousBlue = -1;
    for (int x = 9; x <= 87; x += 6)
    {
        const Pixel p = At(pixels, x, y);
        EXPECT_LE(p.r, previousRed) << "red falls at " << x;
        EXPECT_GE(p.b, previousBlue) << "blue rises at " << x;
        EXPECT_EQ(p.g, 0) << x;
        previousRed = p.r;
        previousBlue = p.b;
    }
    // One unit above and below the line: inside its width; two units: the background.
    ExpectNear(At(pixels, 48, y + 7), 128, 0, 128, 4, "top edge");
    ExpectNear(At(pixels, 48, y - 7), 128, 0, 128, 4, "bottom edge");
    EXPECT_EQ(At(pixels, 48, y + 10), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(At(pixels, 48, y - 10), (Pixel{0, 0, 0, 255}));
    // Beyond its ends: nothing.
    EXPECT_EQ(At(pixels, 4, y), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(At(pixels, 92, y), (Pixel{0, 0, 0, 255}));
}

TEST_P(LineDrawingOnEachDevice, WidthsOneAndNoneMakeAWedgeAndLocalPointsFollowTheTransform)
{
    if (m_Device == nullptr)
        return;
    Camera& camera = AddViewCamera();
    // In the object's space, the object one unit up: start width 2, end width 0.
    LineRenderer& line = AddLine(Vector3f(0, 1, 0), {Vector3f(-5, 0, 0), Vector3f(5, 0, 0)}, false);
    line.SetWidth(2.0f, 0.0f);
    line.SetColors(ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255));
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();

    const int y = kH / 2 + 8;
    const Pixel white{255, 255, 255, 255}, black{0, 0, 0, 255};
    // At x = -4 the half width is 0.9 units (7 pixels), at x = 4 it is 0.1 (under a pixel).
    EXPECT_EQ(At(pixels, 16, y), white);
    EXPECT_EQ(At(pixels, 16, y + 5), white);
    EXPECT_EQ(At(pixels, 16, y - 5), white);
    EXPECT_EQ(At(pixels, 80, y + 5), black);
    EXPECT_EQ(At(pixels, 80, y - 5), black);
    // The line is where the transform put it, not on the view's middle row.
    EXPECT_EQ(At(pixels, 16, kH / 2 - 2), black);
}

TEST_P(LineDrawingOnEachDevice, ALineOfOnePointIsNotDrawnAndTwoPointsDrawItAgain)
{
    if (m_Device == nullptr)
        return;
    Camera& camera = AddViewCamera();
    LineRenderer& line = AddLine(Vector3f(0, 0, 0), {Vector3f(-5, 0, 0), Vector3f(5, 0, 0)}, true);
    line.SetWidth(2.0f, 2.0f);
    line.SetVertexCount(1);
    RenderFrame(camera);
    std::vector<Pixel> pixels = ReadBack();
    for (int x = 8; x < 88; x += 8)
        EXPECT_EQ(At(pixels, x, kH / 2), (Pixel{0, 0, 0, 255})) << x;

    // Back to two points: the new one is (0, 0, 0), so the ribbon runs from x = -5 to 0.
    line.SetVertexCount(2);
    RenderFrame(camera);
    pixels = ReadBack();
    EXPECT_EQ(At(pixels, 24, kH / 2), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(At(pixels, 72, kH / 2), (Pixel{0, 0, 0, 255}));
}
}
