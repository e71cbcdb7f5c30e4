/*
 * Checks the canvas manager's bookkeeping: the sorted list of canvases, the key that orders draw
 * requests, the frame hooks and the set of renderers waiting for a sync. Canvases made in a test
 * scene are listed by the one shared manager, and the tests read its list back or ask for a
 * canvas's position in it. Setters on a renderer mark it for its canvas, and a later update syncs
 * the marked ones and clears the marks. Removing a canvas or destroying a renderer must take the
 * marks away as well, since the set holds plain pointers.
 */
#include <gtest/gtest.h>
#include <set>
#include <vector>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestScene.h"

using UI::Canvas;
using UI::CanvasManager;

namespace
{
    // Creates the canvas on an object without a parent. The camera, if there is one, is set before
    // the mode, so that the switch to a camera mode already finds it.
    Canvas& AddRootCanvas(UIScene& scene, const char* name, Canvas::RenderMode mode, Camera* camera = nullptr)
    {
        Orlim::GameObject& gameObject = scene.AddObject(name);
        Canvas& canvas = scene.Add<Canvas>(gameObject);
        if (camera != nullptr)
            canvas.SetCamera(camera);
        canvas.SetRenderMode(mode);
        return canvas;
    }

    Camera& AddSceneCamera(UIScene& scene)
    {
        Orlim::GameObject& gameObject = scene.AddObject("Camera", nullptr, false);
        return scene.Add<Camera>(gameObject);
    }

    // Copies the manager's list into a vector of const pointers, so that it compares directly with
    // an expected list. It is a snapshot and does not follow later changes.
    std::vector<const Canvas*> Listed()
    {
        const UI::CanvasList& list = UI::GetCanvasManager().GetCanvases();
        return std::vector<const Canvas*>(list.begin(), list.end());
    }

    // Gives the window a size for the length of a test and sets it back to empty, even when an
    // assertion leaves the test early. Declared after the scene, it is destroyed first, while the
    // canvases still exist.
    struct WindowRect
    {
        WindowRect() { GetRenderManager().SetWindowRect(Rectf(0, 0, 800, 600)); }
        ~WindowRect() { GetRenderManager().SetWindowRect(Rectf(0, 0, 0, 0)); }
    };
}

TEST(CanvasManager, OverlaysDrawBySortingOrderAndCameraCanvasesFarthestFirst)
{
    UIScene scene;
    WindowRect window;
    // The canvas of order 2 is created first, so the expected list cannot come from creation
    // order.
    Canvas& two = AddRootCanvas(scene, "Two", Canvas::kScreenSpaceOverlay);
    two.SetSortingOrder(2);
    Canvas& one = AddRootCanvas(scene, "One", Canvas::kScreenSpaceOverlay);
    one.SetSortingOrder(1);
    EXPECT_EQ(Listed(), (std::vector<const Canvas*>{&one, &two})) << "sorting order 1 before 2";

    // A canvas added later comes after the overlays of its order and before greater ones.
    Orlim::GameObject& later = scene.AddObject("Later", nullptr);
    Canvas& equal = scene.Add<Canvas>(later);
    equal.SetRenderMode(Canvas::kScreenSpaceOverlay);
    // Taken off the list while its order changes, so that AddCanvas alone decides the place: after
    // the listed canvas of order 1 and before that of order 2.
    UI::GetCanvasManager().RemoveCanvas(&equal);
    equal.SetSortingOrder(1);
    UI::GetCanvasManager().AddCanvas(&equal);
    EXPECT_EQ(Listed(), (std::vector<const Canvas*>{&one, &equal, &two}));
    // Removed again so that the last check has a canvas which exists but is not listed.
    UI::GetCanvasManager().RemoveCanvas(&equal);

    Camera& camera = AddSceneCamera(scene);
    Canvas& near = AddRootCanvas(scene, "Near", Canvas::kScreenSpaceCamera, &camera);
    Canvas& far = AddRootCanvas(scene, "Far", Canvas::kScreenSpaceCamera, &camera);
    near.SetPlaneDistance(10);
    far.SetPlaneDistance(100);
    const CanvasManager& manager = UI::GetCanvasManager();
    EXPECT_LT(manager.GetRenderOrder(&far), manager.GetRenderOrder(&near)) << "the one at 100 comes first";
    // The length is one past the last valid position, so a caller has to compare the result with
    // it before using it as an index.
    EXPECT_EQ(manager.GetRenderOrder(&equal), int(manager.GetCanvases().size())) << "a canvas not listed is told the list's length";
}

TEST(CanvasManager, TheRenderModeLeadsTheSortSoAnyMixOfModesIsAStrictWeakOrder)
{
    UIScene scene;
    WindowRect window;
    Camera& camera = AddSceneCamera(scene);
    // The three modes are created interleaved and with their orders reversed, so a sort that
    // ignored the mode or the order would leave a visibly wrong list.
    Canvas& overlay5 = AddRootCanvas(scene, "Overlay5", Canvas::kScreenSpaceOverlay);
    Canvas& worldA = AddRootCanvas(scene, "WorldA", Canvas::kWorldSpace);
    Canvas& camera10 = AddRootCanvas(scene, "Camera10", Canvas::kScreenSpaceCamera, &camera);
    Canvas& overlay1 = AddRootCanvas(scene, "Overlay1", Canvas::kScreenSpaceOverlay);
    Canvas& camera100 = AddRootCanvas(scene, "Camera100", Canvas::kScreenSpaceCamera, &camera);
    Canvas& worldB = AddRootCanvas(scene, "WorldB", Canvas::kWorldSpace);
    overlay5.SetSortingOrder(5);
    overlay1.SetSortingOrder(1);
    camera10.SetPlaneDistance(10);
    camera100.SetPlaneDistance(100);
    const std::vector<const Canvas*> all = {&overlay5, &worldA, &camera10, &overlay1, &camera100, &worldB};

    // The per-mode comparison alone: overlay 1 and 5 each tie with a world canvas, yet
    // differ from each other, which a sort may not be given.
    EXPECT_FALSE(CanvasManager::CompareFunc(&overlay1, &worldA));
    EXPECT_FALSE(CanvasManager::CompareFunc(&worldA, &overlay5));
    EXPECT_TRUE(CanvasManager::CompareFunc(&overlay1, &overlay5));

    // SortListLess is tried on all pairs and triples of the six canvases, 216 triples in all.
    // Standard sorting needs a strict weak order; a comparison that breaks it makes the sort
    // undefined.
    auto less = &CanvasManager::SortListLess;
    auto tie = [less](const Canvas* a, const Canvas* b) { return !less(a, b) && !less(b, a); };
    for (const Canvas* a : all)
    {
        // No canvas may come before itself.
        EXPECT_FALSE(less(a, a)) << a->GetName();
        for (const Canvas* b : all)
        {
            EXPECT_FALSE(less(a, b) && less(b, a)) << a->GetName() << " " << b->GetName();
            for (const Canvas* c : all)
            {
                // Reads as an implication: if a comes before b and b before c, then a must come
                // before c. When the first part is false the check passes.
                EXPECT_TRUE(!(less(a, b) && less(b, c)) || less(a, c)) << a->GetName() << " " << b->GetName() << " " << c->GetName();
                // Ties must carry over too. This is the rule the per-mode comparison breaks:
                // overlay 1 ties with a world canvas and that one with overlay 5, yet 1 comes
                // before 5.
                EXPECT_TRUE(!(tie(a, b) && tie(b, c)) || tie(a, c)) << a->GetName() << " " << b->GetName() << " " << c->GetName();
            }
        }
    }

    // The two world canvases tie with each other, so their expected order also checks that the
    // sort keeps equal entries as they were.
    UI::GetCanvasManager().SortList();
    EXPECT_EQ(Listed(), (std::vector<const Canvas*>{&overlay1, &overlay5, &camera100, &camera10, &worldA, &worldB}))
        << "overlays by order, camera canvases farthest first, world canvases as they came";
}

TEST(CanvasManager, RemovingACanvasDropsItsPendingRenderersAndANullCanvasIsIgnored)
{
    UIScene scene;
    Canvas& canvas = AddRootCanvas(scene, "Canvas", Canvas::kScreenSpaceOverlay);
    Orlim::GameObject& element = scene.AddObject("Element", &canvas.GetGameObject());
    UI::CanvasRenderer& renderer = scene.Add<UI::CanvasRenderer>(element);
    CanvasManager& manager = UI::GetCanvasManager();
    // Marks the renderer by hand, so the test does not depend on a setter or on the renderer being
    // attached.
    manager.AddDirtyRenderer(&canvas, &renderer);
    ASSERT_TRUE(manager.IsDirtyRenderer(&canvas, &renderer));
    // Neither call may crash or leave an entry behind for the null canvas.
    manager.AddDirtyRenderer(nullptr, &renderer);
    manager.UpdateDirtyRenderers(nullptr);
    EXPECT_FALSE(manager.IsDirtyRenderer(nullptr, &renderer));

    manager.RemoveCanvas(&canvas);
    EXPECT_FALSE(manager.IsDirtyRenderer(&canvas, &renderer));
    EXPECT_EQ(manager.GetRenderOrder(&canvas), int(manager.GetCanvases().size()));
}

TEST(CanvasManager, TheClassEntersItsSixFrameHooks)
{
    // No frame is run here; the test checks that the hooks are filled in, not what they do.
    const PlayerLoopCallback hooks[] = {
        gPlayerLoopCallbacks.CanvasManagerEmitWorldGeometry, gPlayerLoopCallbacks.CanvasmanagerEmitScreenSpaceCameraGeometry,
        gPlayerLoopCallbacks.CanvasManagerRenderOverlays,    gPlayerLoopCallbacks.UpdateCanvasRectTransform,
        gPlayerLoopCallbacks.AlignCanvasRectTransformWithCamera, gPlayerLoopCallbacks.WillRenderCanvases,
    };
    for (PlayerLoopCallback hook : hooks)
        EXPECT_NE(hook, nullptr);
}

// The layer takes the high 16 bits and the order the low 16. Layer 1, order -1 gives 0x8001 and
// 0x7FFF, so 0x80017FFF. The offset turns the signed range into 0 to 65535, so comparing keys as
// unsigned numbers sorts by layer first and then by order, negative values included.
TEST(CanvasManager, TheDrawRequestKeyPacksLayerAndOrderEachOffsetBy32768)
{
    struct Case { int layer, order; uint32_t key; };
    const Case kCases[] = {
        {0, 0, 0x80008000u}, {1, -1, 0x80017FFFu}, {-32768, 32767, 0x0000FFFFu}, {32767, -32768, 0xFFFF0000u}, {-1, 7, 0x7FFF8007u},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(MakeSortingKey(c.layer, c.order), c.key) << c.layer << " " << c.order;
}

TEST(CanvasManager, PendingRenderersComeOutOnceEachInAscendingOrderWithoutTheRemovedOnes)
{
    // Addresses spread over a wide range and marked in no order, some many times, some
    // removed and marked again: the set must behave as an ordered set of them.
    struct Step { int count; int removeEvery; int remarkEvery; };
    // A 0 switches that part off. With 63 addresses and every fourth removed, indexes 0 to 60 go,
    // 16 in all, and 47 remain. With 300, indexes 0, 15, 30 and so on are removed by the step of 3
    // and brought back by the step of 5.
    const Step steps[] = { { 5, 0, 0 }, { 63, 4, 0 }, { 300, 3, 5 }, { 2000, 7, 2 } };
    uint32_t seed = 99;
    for (const Step& step : steps)
    {
        std::vector<uintptr_t> addresses;
        for (int i = 0; i < step.count; ++i)
        {
            // The fixed seed and the wrapping unsigned arithmetic give the same addresses on every
            // run, so a failure can be repeated.
            seed = seed * 1664525u + 1013904223u;
            // The addresses are multiples of 16, as those of real objects may be. From index 256
            // on, the shifted index reaches into the seed's bits, so two addresses could coincide;
            // the std::set beside it absorbs that the same way.
            addresses.push_back((uintptr_t(seed) << 12 | uintptr_t(i) << 4) + 0x10000);
        }
        CanvasManager::RendererSet set;
        std::set<uintptr_t> expected;
        // These pointers lead to no renderer and must not be followed. The test works because the
        // set handles them as plain values.
        const auto renderer = [](uintptr_t address) { return reinterpret_cast<UI::CanvasRenderer*>(address); };
        // Every address is inserted three times in separate rounds, so repeats arrive far apart
        // and not just back to back.
        for (int pass = 0; pass < 3; ++pass)
            for (uintptr_t address : addresses)
            {
                set.Insert(renderer(address));
                expected.insert(address);
            }
        // The test for 0 comes first in the condition, because with a step of 0 the index would
        // not advance and the loop would not end.
        for (size_t i = 0; step.removeEvery != 0 && i < addresses.size(); i += step.removeEvery)
        {
            set.Erase(renderer(addresses[i]));
            expected.erase(addresses[i]);
            EXPECT_FALSE(set.Contains(renderer(addresses[i])));
        }
        for (size_t i = 0; step.remarkEvery != 0 && i < addresses.size(); i += step.remarkEvery)
        {
            set.Insert(renderer(addresses[i]));
            expected.insert(addresses[i]);
        }
        // Asks for kept and removed addresses alike, before TakeSorted empties the set.
        for (uintptr_t address : addresses)
            EXPECT_EQ(expected.count(address) != 0, set.Contains(renderer(address)));
        dynamic_array<uintptr_t> members(kMemTempAlloc);
        set.TakeSorted(members);
        // Comparing whole sequences checks the order, the missing repeats and the absence of
        // removed addresses at once.
        EXPECT_EQ(std::vector<uintptr_t>(expected.begin(), expected.end()), std::vector<uintptr_t>(members.begin(), members.end())) << step.count;
        dynamic_array<uintptr_t> none(kMemTempAlloc);
        set.TakeSorted(none);
        EXPECT_TRUE(none.empty()) << "taking the members empties the set";
    }
}

TEST(CanvasManager, ARendererDestroyedWhileMarkedIsNotSyncedAndTheOthersAre)
{
    UIScene scene;
    Canvas& canvas = AddRootCanvas(scene, "Canvas", Canvas::kScreenSpaceOverlay);
    std::vector<UI::CanvasRenderer*> renderers;
    for (int i = 0; i < 100; ++i)
        renderers.push_back(&scene.Add<UI::CanvasRenderer>(scene.AddObject("Element", &canvas.GetGameObject())));
    // Lets the canvas take in its new renderers first, so that the colour change below marks them
    // for this canvas.
    canvas.UpdateBatch();
    CanvasManager& manager = UI::GetCanvasManager();
    for (UI::CanvasRenderer* renderer : renderers)
    {
        renderer->SetColor(ColorRGBAf(1, 0, 0, 1));
        ASSERT_TRUE(manager.IsDirtyRenderer(&canvas, renderer));
    }
    // Destroyed renderers leave the set; a sync of them would read freed memory.
    for (size_t i = 0; i < renderers.size(); i += 3)
    {
        // Indexes 0, 3, up to 99 are destroyed, 34 of the 100, so the 66 left are spread through
        // the whole set.
        DestroyGameObjectHierarchy(renderers[i]->GetGameObject());
        // Cleared because the renderer is gone with its object, and the loop after the sync skips
        // null entries.
        renderers[i] = nullptr;
    }
    manager.UpdateDirtyRenderers(&canvas);
    for (UI::CanvasRenderer* renderer : renderers)
        if (renderer != nullptr)
        {
            // No flags left means the sync reached this renderer, and the next check that its mark
            // was taken away too.
            EXPECT_EQ(0, renderer->GetSyncFlags());
            EXPECT_FALSE(manager.IsDirtyRenderer(&canvas, renderer));
        }
}
