// A canvas scene written by the data-folder writer and loaded as start-up loads it: the
// overlay canvas covers the screen, its stretched child follows, a canvas group fades
// the child's renderer, and a new screen size resizes both once each, the child first.
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Tests/Integration/SceneLoading/SceneLoadingFixture.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    // Writes a scene with an overlay canvas and a stretched panel, loads it through the player's
    // start-up and checks rectangles, inherited alpha and resize events. The screen manager
    // defined here has public width and height, so the test can change the screen size between two
    // passes. No layout happens by waiting: the test calls the rect transform callback itself,
    // first after start-up and again after the resize.
    class SizedScreen : public ScreenManager
    {
    public:
        int GetWidth() const override { return width; }
        int GetHeight() const override { return height; }
        int width = 800;
        int height = 600;
    };

    // Takes the expected values after the rectangle and compares with float tolerance.
    void ExpectRect(const Rectf& r, float x, float y, float width, float height)
    {
        EXPECT_FLOAT_EQ(x, r.x);
        EXPECT_FLOAT_EQ(y, r.y);
        EXPECT_FLOAT_EQ(width, r.width);
        EXPECT_FLOAT_EQ(height, r.height);
    }

    // Only for objects created with a RectTransform; the cast is unchecked.
    UI::RectTransform& RectOf(Orlim::GameObject& gameObject) { return *static_cast<UI::RectTransform*>(gameObject.QueryComponentTransform()); }

    TEST_F(SceneLoadingTest, AnOverlayCanvasFromTheDataFolderCoversTheScreenAndFollowsItsSize)
    {
        {
            DataFolderWriter writer(m_Folder);
            writer.AddScene("Assets/Menu.scene");
            Orlim::GameObject& canvasObject = writer.CreateGameObject(0, "Canvas", nullptr, UI::RectTransform::GetClassIDStatic());
            UI::Canvas& canvas = *static_cast<UI::Canvas*>(writer.AddComponent(0, canvasObject, UI::Canvas::GetClassIDStatic()));
            canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
            writer.AddComponent(0, canvasObject, kProbeClassID);

            Orlim::GameObject& child = writer.CreateGameObject(0, "Panel", &RectOf(canvasObject), UI::RectTransform::GetClassIDStatic());
            UI::RectTransform& panel = RectOf(child);
            // Anchors at 0 and 1 tie the panel to the full size of its parent, and the size delta
            // is added to that: 800 - 20 = 780 wide and 600 - 20 = 580 high.
            panel.SetAnchorMin(Vector2f(0, 0));
            panel.SetAnchorMax(Vector2f(1, 1));
            panel.SetSizeDelta(Vector2f(-20, -20));
            writer.AddComponent(0, child, UI::CanvasRenderer::GetClassIDStatic());
            static_cast<UI::CanvasGroup*>(writer.AddComponent(0, child, UI::CanvasGroup::GetClassIDStatic()))->SetAlpha(0.5f);
            writer.AddComponent(0, child, kProbeClassID);
            ASSERT_TRUE(writer.Write());
        }
        SizedScreen* screen = ORLIM_NEW(SizedScreen, kMemManager)();
        // Installed before start-up, so the first layout already sees 800 by 600.
        SetScreenManager(screen);
        StartPlayer();
        // The first frame's rect transform pass lays the loaded screen canvas out.
        ASSERT_NE(gPlayerLoopCallbacks.UpdateCanvasRectTransform, nullptr);
        gPlayerLoopCallbacks.UpdateCanvasRectTransform();

        Orlim::GameObject* canvasObject = FindGameObject("Canvas");
        Orlim::GameObject* child = FindGameObject("Panel");
        ASSERT_NE(canvasObject, nullptr);
        ASSERT_NE(child, nullptr);
        UI::Canvas* canvas = canvasObject->QueryComponent<UI::Canvas>();
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(UI::Canvas::kScreenSpaceOverlay, canvas->GetRenderMode());
        // Rectangles are relative to the centre, so x is minus half the width: -800 / 2 = -400 for
        // the canvas and -780 / 2 = -390 for the panel.
        ExpectRect(RectOf(*canvasObject).GetRect(), -400, -300, 800, 600);
        ExpectRect(RectOf(*child).GetRect(), -390, -290, 780, 580);

        // What the element order pass does, then the sync before the batches are built.
        UI::CanvasRenderer* renderer = child->QueryComponent<UI::CanvasRenderer>();
        ASSERT_NE(renderer, nullptr);
        ASSERT_EQ(canvas, renderer->AttachToCanvas(canvas, UI::kNoMask));
        UI::GetCanvasManager().UpdateDirtyRenderers(canvas);
        ASSERT_EQ(1u, canvas->GetCanvasData().instructions.size());
        // The alpha comes from the canvas group on the panel itself, passed on when the dirty
        // renderers are synced.
        EXPECT_FLOAT_EQ(0.5f, canvas->GetCanvasData().instructions[0].inheritedAlpha);

        // Removes the events of start-up and the first layout, so the list below holds those of
        // the resize alone.
        ProbeEvents().clear();
        screen->width = 1024;
        screen->height = 768;
        gPlayerLoopCallbacks.UpdateCanvasRectTransform();
        ExpectRect(RectOf(*canvasObject).GetRect(), -512, -384, 1024, 768);
        // 1024 - 20 = 1004 and 768 - 20 = 748, halved to -502 and -374.
        ExpectRect(RectOf(*child).GetRect(), -502, -374, 1004, 748);
        const std::vector<std::string> expected = { "Panel:OnRectTransformDimensionsChange", "Canvas:OnRectTransformDimensionsChange" };
        // Comparing the whole list checks the order and also that neither object was told twice.
        EXPECT_EQ(expected, ProbeEvents());
        // Takes the test's screen out of the global slot, so later tests do not see it.
        SetScreenManager(nullptr);
    }
}
