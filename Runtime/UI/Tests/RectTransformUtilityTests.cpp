/*
 * Checks the geometry helpers behind UI hit testing and pixel snapping: distances to segments and
 * quadrilaterals, points against a rectangle with and without a camera, and the snapping of
 * points, ancestors and rectangles. The snapping tests place elements on an 800 x 600 overlay
 * canvas. Snapped results are expected relative to the element's own origin, so each expected
 * number is a whole-pixel canvas position minus the element's position.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/RectTransformUtility.h"
#include "Runtime/UI/Tests/UITestScene.h"

using UI::Canvas;

namespace
{
    // An 800 x 600 overlay canvas at scale 1: its rectangle starts at (-400, -300).
    struct SnapScene
    {
        // The scene member is already built when this body runs, and both pointers get their value
        // here. They refer to objects in that scene and must not be used after it.
        SnapScene()
        {
            root = &scene.AddObject("Canvas");
            canvas = &scene.Add<Canvas>(*root);
            canvas->SetRenderMode(Canvas::kScreenSpaceOverlay);
        }
        // The position is an offset from the parent's centre: on the root canvas (100, 50) lands
        // on screen pixel (500, 350).
        Orlim::GameObject& Child(const char* name, Orlim::GameObject* parent, float x, float y)
        {
            Orlim::GameObject& gameObject = scene.AddObject(name, parent);
            UIScene::Rect(gameObject).SetAnchoredPosition(Vector2f(x, y));
            return gameObject;
        }
        UIScene scene;
        Orlim::GameObject* root;
        Canvas* canvas;
    };
}

TEST(RectTransformUtility, DistancesToASegmentAndToAQuadrilateral)
{
    struct Case { Vector3f p, a, b; float expected; };
    // Off either end, the projection is clamped to the segment: for x = 13 it falls at 1.3 of the
    // length, so the distance is taken to (10, 0), giving sides 3 and 4 and a distance of 5.
    const Case cases[] = {
        { { 3, 4, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, 5 },   // a segment of no length: the distance to its start
        { { 5, 3, 0 }, { 0, 0, 0 }, { 10, 0, 0 }, 3 },  // above the middle
        { { -3, 4, 0 }, { 0, 0, 0 }, { 10, 0, 0 }, 5 }, // before the start
        { { 13, 4, 0 }, { 0, 0, 0 }, { 10, 0, 0 }, 5 }, // past the end
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, UI::DistancePointToLineSegment(c.p, c.a, c.b)) << c.p.x << " " << c.p.y;

    const Vector3f square[4] = { { 0, 0, 5 }, { 0, 10, 5 }, { 10, 10, 5 }, { 10, 0, 5 } };
    struct Point { Vector2f q; float expected; };
    // A point inside or on an edge has distance 0. Beyond a corner the nearest point is the corner
    // itself: (13, 14) is 3 and 4 away from (10, 10).
    const Point points[] = { { { 5, 5 }, 0 }, { { 13, 5 }, 3 }, { { 5, -2 }, 2 }, { { 13, 14 }, 5 }, { { 10, 5 }, 0 } };
    for (const Point& p : points)
        EXPECT_FLOAT_EQ(p.expected, UI::DistanceToRectangle(square, p.q)) << p.q.x << " " << p.q.y << " (z is ignored)";
}

TEST(RectTransformUtility, PointInRectangleOnTheScreenAndThroughACamera)
{
    // Without a rectangle there is nothing to miss, so even a point far off the screen counts as
    // inside.
    EXPECT_TRUE(UI::PointInRectangle(Vector2f(-1e6f, 0), nullptr, nullptr)) << "no rect transform";

    SnapScene s;
    Orlim::GameObject& element = s.Child("Element", s.root, 100, 50);
    UI::RectTransform& rect = UIScene::Rect(element);
    rect.SetSizeDelta(Vector2f(40, 20));
    // The element spans screen pixels 480..520 by 340..360.
    struct Case { Vector2f point; bool inside; };
    // The points lie at least one pixel to either side of an edge, so the test does not fix what
    // happens exactly on it.
    const Case cases[] = { { { 500, 350 }, true }, { { 481, 341 }, true }, { { 479, 350 }, false }, { { 500, 361 }, false } };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, UI::PointInRectangle(c.point, &rect, nullptr)) << c.point.x << " " << c.point.y;

    GetRenderManager().SetWindowRect(Rectf(0, 0, 800, 600));
    Orlim::GameObject& cameraObject = s.scene.AddObject("Camera", nullptr, false);
    Camera& camera = s.scene.Add<Camera>(cameraObject);
    camera.SetFov(60);
    Orlim::GameObject& board = s.scene.AddObject("Board");
    UI::RectTransform& boardRect = UIScene::Rect(board);
    // At distance 10 a 60 degree view is about 11.55 units high, or 52 pixels per unit. The board
    // reaches one unit from the centre, so (410, 290) is well inside and (10, 10) far outside.
    boardRect.SetSizeDelta(Vector2f(2, 2));
    boardRect.SetPosition(Vector3f(0, 0, 10));
    EXPECT_TRUE(UI::PointInRectangle(Vector2f(400, 300), &boardRect, &camera)) << "the view's centre";
    EXPECT_TRUE(UI::PointInRectangle(Vector2f(410, 290), &boardRect, &camera)) << "the second triangle";
    EXPECT_FALSE(UI::PointInRectangle(Vector2f(10, 10), &boardRect, &camera)) << "a corner of the view";
    GetRenderManager().SetWindowRect(Rectf(0, 0, 0, 0));
}

TEST(RectTransformUtility, PointsSnapToWholePixelsOfTheRootCanvas)
{
    SnapScene s;
    Orlim::GameObject& element = s.Child("Element", s.root, 10.5f, 20.25f);
    Transform* transform = static_cast<Transform*>(element.QueryComponentTransform());
    // The element's origin is at x 10.5 in canvas space: floor(10.5 + 400 + 0.5) - 400 = 11.
    const Vector2f snapped = UI::PixelAdjustPoint(Vector2f(0, 0), transform, s.canvas);
    EXPECT_FLOAT_EQ(0.5f, snapped.x);
    // For y, floor(20.25 + 300 + 0.5) - 300 = 20, which is 0.25 below the element's origin.
    EXPECT_FLOAT_EQ(-0.25f, snapped.y);

    // At scale 2 a canvas pixel is half a unit.
    s.canvas->SetScaleFactor(2);
    const Vector2f half = UI::PixelAdjustPoint(Vector2f(0.3f, 0), transform, s.canvas);
    EXPECT_FLOAT_EQ(11.0f - 10.5f, half.x) << "10.8 units is 21.6 pixels, snapped to 22";
    // Back to scale 1, so that the cases below differ from the first only in the argument or mode
    // they name.
    s.canvas->SetScaleFactor(1);

    // Left unchanged: no canvas, no transform, a world-space canvas.
    EXPECT_EQ(Vector2f(0.3f, 0.7f), UI::PixelAdjustPoint(Vector2f(0.3f, 0.7f), transform, nullptr));
    EXPECT_EQ(Vector2f(0.3f, 0.7f), UI::PixelAdjustPoint(Vector2f(0.3f, 0.7f), nullptr, s.canvas));
    s.canvas->SetRenderMode(Canvas::kWorldSpace);
    EXPECT_EQ(Vector2f(0.3f, 0.7f), UI::PixelAdjustPoint(Vector2f(0.3f, 0.7f), transform, s.canvas));
}

TEST(RectTransformUtility, AncestorsOffPixelMoveTheirChildrenByWhatTheirSnapWouldMove)
{
    SnapScene s;
    Orlim::GameObject& parent = s.Child("Parent", s.root, 2.5f, 3.7f);
    Orlim::GameObject& child = s.Child("Child", &parent, 0, 0);
    const Transform& childTransform = *static_cast<Transform*>(child.QueryComponentTransform());
    const Vector3f a = UI::GetInheritedPixelAdjustment(childTransform, &UIScene::Rect(*s.root), 1);
    // Halves go down here but up in PixelAdjustPoint, where 10.5 became 11; the two roundings are
    // not interchangeable.
    EXPECT_FLOAT_EQ(-0.5f, a.x) << "floor(2.5 + 0.4999) - 2.5: halves round down";
    // The parent's 3.7 snaps to 4, so the child inherits 0.3. The child's own offset is zero and
    // adds nothing.
    EXPECT_NEAR(0.3f, a.y, 1e-5f);
    EXPECT_EQ(0, a.z);
    const Vector3f doubled = UI::GetInheritedPixelAdjustment(childTransform, &UIScene::Rect(*s.root), 2);
    EXPECT_FLOAT_EQ(0.0f, doubled.x) << "2.5 units are 5 whole pixels at scale 2";
}

TEST(RectTransformUtility, RectanglesSnapTheirEdgeMiddlesToWholePixels)
{
    EXPECT_EQ(Rectf(0, 0, 0, 0), UI::PixelAdjustRect(nullptr, nullptr));
    SnapScene s;
    Orlim::GameObject& element = s.Child("Element", s.root, 0.3f, 0.6f);
    UI::RectTransform& rect = UIScene::Rect(element);
    rect.SetSizeDelta(Vector2f(10.4f, 5.2f));
    // Canvas space: x from -4.9 to 5.5, y from -2 to 3.2; snapped -5 to 6 and -2 to 3.
    const Rectf snapped = UI::PixelAdjustRect(&rect, s.canvas);
    // Both edges are snapped separately and the element's position is then taken off: x is -5 -
    // 0.3 = -5.3 and the width 6 - (-5) = 11. Rounding the width 10.4 by itself would give 10.
    EXPECT_NEAR(-5.3f, snapped.x, 1e-4f);
    EXPECT_NEAR(-2.6f, snapped.y, 1e-4f);
    EXPECT_NEAR(11.0f, snapped.width, 1e-4f);
    EXPECT_NEAR(5.0f, snapped.height, 1e-4f);
    const Rectf unsnapped = rect.GetRect();
    s.canvas->SetRenderMode(Canvas::kWorldSpace);
    EXPECT_EQ(unsnapped, UI::PixelAdjustRect(&rect, s.canvas));
}
