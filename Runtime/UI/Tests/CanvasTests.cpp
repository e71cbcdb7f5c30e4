/*
 * Builds small UI scenes and checks how a Canvas sizes its rectangle per render mode, passes
 * settings from a nested canvas to its root, limits its scale, picks sorting layers, combines
 * group alphas and survives being destroyed from inside its own broadcast. A test with a table
 * makes a new UIScene per row, so canvases of one row do not reach the next. The render manager's
 * window rectangle, the message hook and the canvas manager are shared by the whole process, so a
 * test that changes the first two puts them back before it ends.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/UI/Tests/UITestScene.h"

using UI::Canvas;
using UI::RectTransform;

namespace
{
    // Compares the four fields one by one, so that a failure names the field that is off. The
    // tolerance is absolute, not relative to the size.
    void ExpectRect(const Rectf& r, float x, float y, float width, float height, float tolerance = 1e-3f)
    {
        EXPECT_NEAR(x, r.x, tolerance);
        EXPECT_NEAR(y, r.y, tolerance);
        EXPECT_NEAR(width, r.width, tolerance);
        EXPECT_NEAR(height, r.height, tolerance);
    }

    // Sets the mode once the component sits on its game object. Tests that need a nested canvas
    // add a plain Canvas instead, since a mode set on a nested canvas is handed on to its root.
    Canvas& AddCanvas(UIScene& scene, Orlim::GameObject& gameObject, Canvas::RenderMode mode)
    {
        Canvas& canvas = scene.Add<Canvas>(gameObject);
        canvas.SetRenderMode(mode);
        return canvas;
    }

    // The camera's object has no parent, so a test can destroy the camera's hierarchy and leave
    // the canvas standing.
    Camera& AddCamera(UIScene& scene, const char* name)
    {
        Orlim::GameObject& gameObject = scene.AddObject(name, nullptr, false);
        return scene.Add<Camera>(gameObject);
    }
}

TEST(Canvas, AnOverlayCanvasCoversTheScreenAtItsScaleFactor)
{
    // The expected size is the screen in pixels divided by the scale factor: 1024 x 768 at scale 2
    // gives 512 x 384 units, and 640 x 480 at scale 0.5 gives 1280 x 960.
    struct Case { int width, height; float scale; float sizeX, sizeY; };
    const Case cases[] = { { 800, 600, 1, 800, 600 }, { 1024, 768, 2, 512, 384 }, { 640, 480, 0.5f, 1280, 960 } };
    for (const Case& c : cases)
    {
        UIScene scene;
        // The screen size has to be in place before the canvas is added, because nothing below
        // asks for an update: the setters themselves must leave the rectangle sized.
        scene.screen.width = c.width;
        scene.screen.height = c.height;
        Orlim::GameObject& root = scene.AddObject("Canvas");
        Canvas& canvas = AddCanvas(scene, root, Canvas::kScreenSpaceOverlay);
        canvas.SetScaleFactor(c.scale);
        RectTransform& rect = UIScene::Rect(root);
        ExpectRect(rect.GetRect(), -c.sizeX / 2, -c.sizeY / 2, c.sizeX, c.sizeY);
        EXPECT_EQ(Vector3f(c.scale, c.scale, c.scale), rect.GetLocalScale());
        // The position stays in screen pixels and is not divided by the scale, unlike the size.
        EXPECT_EQ(Vector2f(c.width * 0.5f, c.height * 0.5f), rect.GetAnchoredPosition());
        Vector3f corners[4];
        rect.GetWorldCorners(corners);
        // Corner 0 is the lower left and corner 2 the one opposite. At scale 2 the right edge is
        // 512 + 256 * 2 = 1024, so the scaled rectangle covers the screen exactly.
        EXPECT_NEAR(0, corners[0].x, 1e-3f);
        EXPECT_NEAR(c.width, corners[2].x, 1e-3f);
        EXPECT_NEAR(c.height, corners[2].y, 1e-3f);
    }
}

TEST(Canvas, ACameraCanvasFillsTheCamerasViewAtThePlaneDistanceAndALostCameraSizesAsOverlay)
{
    UIScene scene;
    GetRenderManager().SetWindowRect(Rectf(0, 0, 800, 600));
    Camera& camera = AddCamera(scene, "Camera");
    camera.SetFov(60);
    Orlim::GameObject& root = scene.AddObject("Canvas");
    Canvas& canvas = scene.Add<Canvas>(root);
    canvas.SetCamera(&camera);
    canvas.SetPlaneDistance(100);
    // The mode is set last, when camera and plane distance are already known, and the rectangle is
    // then read without an explicit update.
    canvas.SetRenderMode(Canvas::kScreenSpaceCamera);

    RectTransform& rect = UIScene::Rect(root);
    // At distance 100 a 60 degree view is 2 * 100 * tan(30°), about 115.47 units, high. Spread
    // over 600 pixels that is about 0.1925 units per pixel, which becomes the canvas's scale.
    const float unitsPerPixel = static_cast<float>(2.0 * 100 * std::tan(30.0 * M_PI / 180.0)) / 600;
    EXPECT_NEAR(unitsPerPixel, rect.GetLocalScale().x, 1e-6f);
    ExpectRect(rect.GetRect(), -400, -300, 800, 600);
    // The camera has not been moved, so the plane distance shows up directly as z.
    EXPECT_NEAR(100, rect.GetPosition().z, 1e-3f);

    // The orthographic size is half the view's height: 2 * 5 = 10 units over 600 pixels, whatever
    // the plane distance. The camera's changes are followed by an explicit update before the scale
    // is read.
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5);
    canvas.UpdateCanvasRectTransform(true);
    EXPECT_NEAR(10.0f / 600, rect.GetLocalScale().x, 1e-6f);

    // No height: one unit per pixel.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 0));
    canvas.UpdateCanvasRectTransform(true);
    EXPECT_EQ(1, rect.GetLocalScale().x);

    DestroyGameObjectHierarchy(camera.GetGameObject());
    // The effective mode falls back to overlay when the camera is gone, while the stored mode
    // keeps what was asked for. Code that saves or compares the setting needs the stored one.
    EXPECT_EQ(Canvas::kScreenSpaceOverlay, canvas.GetRenderMode());
    EXPECT_EQ(Canvas::kScreenSpaceCamera, canvas.GetStoredRenderMode());
    canvas.UpdateCanvasRectTransform(false);
    EXPECT_EQ(1, rect.GetLocalScale().x);
    EXPECT_EQ(Vector2f(400, 300), rect.GetAnchoredPosition());
    // The window rectangle outlives the scene, so it is emptied again for the tests that follow.
    GetRenderManager().SetWindowRect(Rectf(0, 0, 0, 0));
}

TEST(Canvas, ANestedCanvasHandsItsSurfaceSettingsToTheRoot)
{
    // The predicate is asked of both canvases after the nested one is set: it must hold for the
    // root and fail for the nested canvas, which keeps its own stored value.
    struct Case { const char* name; std::function<void(Canvas&)> set; std::function<bool(const Canvas&)> changed; };
    // Each value must differ from what a new canvas holds, or the check on the nested canvas would
    // fail. The render mode is compared as stored, because without a camera the effective mode can
    // still read as overlay.
    const Case cases[] = {
        { "render mode", [](Canvas& c) { c.SetRenderMode(Canvas::kScreenSpaceCamera); }, [](const Canvas& c) { return c.GetStoredRenderMode() == Canvas::kScreenSpaceCamera; } },
        { "scale factor", [](Canvas& c) { c.SetScaleFactor(2); }, [](const Canvas& c) { return c.GetScaleFactor() == 2; } },
        { "pixels per unit", [](Canvas& c) { c.SetReferencePixelsPerUnit(50); }, [](const Canvas& c) { return c.GetReferencePixelsPerUnit() == 50; } },
    };
    for (const Case& c : cases)
    {
        UIScene scene;
        Orlim::GameObject& rootObject = scene.AddObject("Root");
        Canvas& root = AddCanvas(scene, rootObject, Canvas::kScreenSpaceOverlay);
        Orlim::GameObject& nestedObject = scene.AddObject("Nested", &rootObject);
        Canvas& nested = scene.Add<Canvas>(nestedObject);
        ASSERT_EQ(&root, nested.GetParentCanvas()) << c.name;
        EXPECT_TRUE(root.NestedCanvasListContains(&nested));
        EXPECT_EQ(Canvas::kScreenSpaceOverlay, nested.GetRenderMode()) << c.name;
        c.set(nested);
        EXPECT_TRUE(c.changed(root)) << c.name;
        EXPECT_FALSE(c.changed(nested)) << c.name;
    }
}

TEST(Canvas, TheScaleFactorStaysAboveATenThousandthAndTheConsistencyCheckRaisesItToAThousandth)
{
    struct Case { float set; float stored; float checked; };
    // Two floors apply. The setter lets 0.0005 through but lifts 0.00001 and -3 to 0.0001;
    // CheckConsistency then lifts all three to 0.001. A scale of 2 passes both unchanged.
    const Case cases[] = { { 0.0005f, 0.0005f, 0.001f }, { 0.00001f, 1e-4f, 0.001f }, { -3, 1e-4f, 0.001f }, { 2, 2, 2 } };
    for (const Case& c : cases)
    {
        UIScene scene;
        Orlim::GameObject& root = scene.AddObject("Canvas");
        Canvas& canvas = AddCanvas(scene, root, Canvas::kScreenSpaceOverlay);
        canvas.SetScaleFactor(c.set);
        EXPECT_FLOAT_EQ(c.stored, canvas.GetScaleFactor()) << c.set;
        // A NaN is dropped and the previous value kept, rather than turned into the floor: after 2
        // the factor is still 2.
        canvas.SetScaleFactor(std::nanf(""));
        EXPECT_FLOAT_EQ(c.stored, canvas.GetScaleFactor()) << c.set;
        canvas.CheckConsistency();
        EXPECT_FLOAT_EQ(c.checked, canvas.GetScaleFactor()) << c.set;
    }
}

TEST(Canvas, AnOverlayTakesTheDefaultSortingLayerAndIgnoresLaterLayerChanges)
{
    UIScene scene;
    // A layer's cached value is its place relative to "Default", not its ID: "Background" is -1,
    // "Default" 0 and "Foreground" 1.
    scene.SetSortingLayers({ { "Background", 11 }, { "Default", 0 }, { "Foreground", 22 } });
    Orlim::GameObject& root = scene.AddObject("Canvas");
    Canvas& canvas = AddCanvas(scene, root, Canvas::kWorldSpace);
    canvas.SetSortingLayerName("Foreground");
    EXPECT_EQ(22, canvas.GetSortingLayerID());
    EXPECT_EQ(1, canvas.GetCachedSortingLayerValue());
    // An ID that names no layer falls back to the default layer's ID, 0, instead of being stored.
    canvas.SetSortingLayerID(12345);
    EXPECT_EQ(0, canvas.GetSortingLayerID());
    canvas.SetSortingLayerID(11);
    EXPECT_EQ(-1, canvas.GetCachedSortingLayerValue());

    // The switch to overlay has to reset the layer 11 set just before, in both the ID and the
    // cached value; afterwards the setter has no effect.
    canvas.SetRenderMode(Canvas::kScreenSpaceOverlay);
    EXPECT_EQ(0, canvas.GetSortingLayerID());
    EXPECT_EQ(0, canvas.GetCachedSortingLayerValue());
    canvas.SetSortingLayerName("Foreground");
    EXPECT_EQ(0, canvas.GetSortingLayerID());
}

// A nested canvas is listed either by its parent or by the manager. Each step checks both sides,
// so a canvas left in two lists or in none shows up.
TEST(Canvas, OverrideSortingMovesANestedCanvasToTheManagerAndARootIgnoresIt)
{
    UIScene scene;
    Orlim::GameObject& rootObject = scene.AddObject("Root");
    Canvas& root = AddCanvas(scene, rootObject, Canvas::kScreenSpaceOverlay);
    Orlim::GameObject& nestedObject = scene.AddObject("Nested", &rootObject);
    Canvas& nested = scene.Add<Canvas>(nestedObject);
    const UI::CanvasManager& manager = UI::GetCanvasManager();
    // The manager is global, so the counts here depend on no canvas being left from elsewhere.
    EXPECT_EQ(1u, manager.GetCanvases().size());

    root.SetOverrideSorting(true);
    EXPECT_FALSE(root.GetOverrideSorting());
    nested.SetOverrideSorting(true);
    EXPECT_FALSE(root.NestedCanvasListContains(&nested));
    EXPECT_EQ(2u, manager.GetCanvases().size());
    EXPECT_EQ(&nested, nested.GetOrderOverrideCanvas());
    nested.SetOverrideSorting(false);
    EXPECT_TRUE(root.NestedCanvasListContains(&nested));
    EXPECT_EQ(1u, manager.GetCanvases().size());
    EXPECT_EQ(&root, nested.GetOrderOverrideCanvas());

    // Taking the nested canvas out of the tree makes it a root of its own.
    UIScene::Rect(nestedObject).SetParent(nullptr, Transform::kKeepWorldPose);
    EXPECT_TRUE(nested.IsRootCanvas());
    EXPECT_FALSE(root.NestedCanvasListContains(&nested));
    EXPECT_EQ(2u, manager.GetCanvases().size());
    DestroyGameObjectHierarchy(nestedObject);
    EXPECT_EQ(1u, manager.GetCanvases().size());
}

TEST(Canvas, GroupAlphasMultiplyUpToTheCanvasAndAGroupIgnoringItsParentsCutsTheProductOff)
{
    // The canvas alpha takes the groups above the canvas, the element alpha those from the element
    // up to the canvas. In the second row they are 0.5 and 0.5 * 0.5 = 0.25; in the third the
    // element's 0.8 stands alone.
    struct Case { float above, between, element; bool elementIgnoresParents; float canvasAlpha, elementAlpha; };
    const Case cases[] = {
        { 0.5f, 1, 1, false, 0.5f, 1 },
        { 0.5f, 0.5f, 0.5f, false, 0.5f, 0.25f },
        { 0.5f, 0.5f, 0.8f, true, 0.5f, 0.8f },
    };
    for (const Case& c : cases)
    {
        UIScene scene;
        Orlim::GameObject& above = scene.AddObject("Above");
        scene.Add<UI::CanvasGroup>(above).SetAlpha(c.above);
        Orlim::GameObject& canvasObject = scene.AddObject("Canvas", &above);
        Canvas& canvas = AddCanvas(scene, canvasObject, Canvas::kWorldSpace);
        Orlim::GameObject& between = scene.AddObject("Between", &canvasObject);
        scene.Add<UI::CanvasGroup>(between).SetAlpha(c.between);
        Orlim::GameObject& element = scene.AddObject("Element", &between);
        UI::CanvasGroup& own = scene.Add<UI::CanvasGroup>(element);
        own.SetAlpha(c.element);
        own.SetIgnoreParentGroups(c.elementIgnoresParents);

        EXPECT_FLOAT_EQ(c.canvasAlpha, canvas.CalculateCanvasAlpha());
        // The walk ends at the canvas's own transform, so the group above it is not counted in the
        // element's alpha as well.
        const Transform* stop = static_cast<Transform*>(canvasObject.QueryComponentTransform());
        EXPECT_FLOAT_EQ(c.elementAlpha, UI::CalculateNestedAlpha(static_cast<Transform*>(element.QueryComponentTransform()), stop, 1));
        // A disabled group loses its alpha and its cut-off alike: in the third row the result
        // becomes the parent's 0.5, not 0.8 and not 1.
        own.SetEnabled(false);
        EXPECT_FLOAT_EQ(c.between, UI::CalculateNestedAlpha(static_cast<Transform*>(element.QueryComponentTransform()), stop, 1));
    }
}

// A child's handler of "OnCanvasHierarchyChanged" destroys the canvas's game object at
// once while the canvas is enabled, disabled or destroyed on its own: the canvas stops
// using itself after the broadcast. While its game object is being deactivated the
// destruction is refused instead.
TEST(Canvas, AChildsHandlerOfTheHierarchyChangeMayDestroyTheCanvasGameObject)
{
    ExpectLogged provoked1(LogType_Error, "Cannot destroy GameObject while it is being activated or deactivated.");
    enum Step { kEnable, kDisable, kDestroyCanvas, kDeactivateObject };
    struct Case { const char* name; Step step; bool destroyed; };
    const Case cases[] = {
        { "enable", kEnable, true },
        { "disable", kDisable, true },
        { "destroy the canvas", kDestroyCanvas, true },
        { "deactivate its game object", kDeactivateObject, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UIScene scene;
        Orlim::GameObject& root = scene.AddObject("Canvas");
        Canvas& canvas = AddCanvas(scene, root, Canvas::kScreenSpaceOverlay);
        Orlim::GameObject& child = scene.AddObject("Child", &root);
        AddDimensionsLog(scene, child);
        // The canvas is disabled before the hook is installed, so that the message of this
        // preparation is not counted in heard.
        if (c.step == kEnable)
            canvas.SetEnabled(false);
        // The IDs are read now because the references dangle once the handler has destroyed the
        // game object; an ID can still be looked up.
        const int rootID = root.GetInstanceID();
        const int canvasID = canvas.GetInstanceID();
        int heard = 0;
        DestroyOnceOnHearing("OnCanvasHierarchyChanged", child, root, heard);
        TestLogCapture log;
        switch (c.step)
        {
            case kEnable: canvas.SetEnabled(true); break;
            case kDisable: canvas.SetEnabled(false); break;
            case kDestroyCanvas: DestroyObjectHighLevel(&canvas); break;
            case kDeactivateObject: root.Deactivate(Orlim::kNormalDeactivate); break;
        }
        // The hook works on locals of this case, so it is taken out before they go and before the
        // scene is torn down.
        UIMessageHook() = nullptr;
        EXPECT_EQ(1, heard);
        EXPECT_EQ(c.destroyed, Object::IDToPointer(rootID) == nullptr);
        if (c.destroyed)
        {
            EXPECT_EQ(nullptr, Object::IDToPointer(canvasID));
            // The text after << is evaluated only when the check fails, and then there is a
            // front() to read.
            EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
            EXPECT_TRUE(UI::GetCanvasManager().GetCanvases().empty());
        }
        else
        {
            ASSERT_EQ(1u, log.Messages().size());
            EXPECT_EQ("Cannot destroy GameObject while it is being activated or deactivated.", log.Messages()[0]);
        }
    }
}

// A rect transform is never removed on its own, forced or not: the refusal comes before
// its subtree hears "OnRectTransformRemoved", so no handler runs while it is going.
TEST(Canvas, ARectTransformIsNotRemovedAloneAndItsSubtreeHearsNothing)
{
    ExpectLogged provoked1(LogType_Error, "Can't destroy RectTransform component of 'Root'. If you want to destroy the game object, please");
    for (const bool force : {false, true})
    {
        SCOPED_TRACE(force ? "forced" : "not forced");
        UIScene scene;
        Orlim::GameObject& root = scene.AddObject("Root");
        Orlim::GameObject& child = scene.AddObject("Child", &root);
        AddDimensionsLog(scene, root);
        AddDimensionsLog(scene, child);
        RectTransform& rect = UIScene::Rect(root);
        const int rectID = rect.GetInstanceID();
        std::vector<std::string> heard;
        // If a message did get through, the handler would destroy the root, and the lookups below
        // would fail as well as the check on heard.
        UIMessageHook() = [&](Orlim::Component& receiver, const char* message) {
            heard.push_back(std::string(receiver.GetGameObject().GetName()) + ":" + message);
            DestroyObjectHighLevel(&root);
        };
        TestLogCapture log;
        DestroyObjectHighLevel(&rect, force);
        UIMessageHook() = nullptr;
        EXPECT_TRUE(heard.empty()) << heard.front();
        EXPECT_EQ(&rect, Object::IDToPointer(rectID));
        EXPECT_EQ(&rect, root.QueryComponentTransform());
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_NE(std::string::npos, log.Messages()[0].find("Destroying the RectTransform component is not allowed."));
    }
}
