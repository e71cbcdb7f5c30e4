// The canvas UI's calls as scripts make them: canvases and their root, canvas renderers
// filled with vertices from arrays and lists, and canvas groups.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
// Gives each test a root canvas with a group, a second canvas with a renderer below it, and a
// separate camera object. Tests reach the components through the accessors and change them from
// scripts through Call, then compare the script's answer with the native state.
class CanvasBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The component names are a variable argument list, so the closing nullptr is what ends
        // it.
        m_Root = &CreateGameObject("Root", "RectTransform", "Canvas", "CanvasGroup", nullptr);
        m_Nested = &CreateGameObject("Nested", "RectTransform", "Canvas", "CanvasRenderer", nullptr);
        // The parent link is what makes the second canvas a nested one; without it both would be
        // roots.
        m_Nested->QueryComponent<Transform>()->SetParent(m_Root->QueryComponent<Transform>());
        m_CameraObject = &CreateGameObject("Camera", "Transform", "Camera", nullptr);
    }

    void TearDown() override
    {
        DestroyObjectHighLevel(m_CameraObject, true);
        // The nested object is a child of the root and goes with it, so it is not destroyed
        // separately.
        DestroyObjectHighLevel(m_Root, true);
    }

    UI::Canvas& RootCanvas() { return *m_Root->QueryComponent<UI::Canvas>(); }
    UI::Canvas& NestedCanvas() { return *m_Nested->QueryComponent<UI::Canvas>(); }
    UI::CanvasRenderer& Renderer() { return *m_Nested->QueryComponent<UI::CanvasRenderer>(); }

    static MonoObject* Wrap(Object* object) { return Scripting::ScriptingWrapperFor(object); }
    static std::string Call(const char* method, void** arguments, int count)
    {
        MonoObject* result = InvokeScriptCase("CanvasBindingCases", method, arguments, count);
        return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : "<null>";
    }

    Orlim::GameObject* m_Root = nullptr;
    Orlim::GameObject* m_Nested = nullptr;
    Orlim::GameObject* m_CameraObject = nullptr;
};
}

TEST_F(CanvasBindings, ANestedCanvasReportsAndChangesItsRoot)
{
    // The rest of the test means something only if the two canvases are linked, so a missing link
    // stops it here.
    ASSERT_EQ(NestedCanvas().GetParentCanvas(), &RootCanvas());
    Camera* camera = m_CameraObject->QueryComponent<Camera>();
    void* arguments[] = {Wrap(&RootCanvas()), Wrap(&NestedCanvas()), Wrap(camera)};
    EXPECT_EQ(Call("NestedCanvas", arguments, 3), "True|False|3|50|True|True");
    // The native fields are read directly, since a script getter could forward to the root just as
    // the setter does and hide where the value was stored.
    EXPECT_EQ(RootCanvas().GetScaleFactor(), 3.0f) << "the nested canvas's setter went to the root";
    EXPECT_EQ(NestedCanvas().GetScaleFactor(), 1.0f) << "the nested canvas's getter read the root, not its own field";
    EXPECT_EQ(RootCanvas().GetReferencePixelsPerUnit(), 50.0f);
    EXPECT_EQ(RootCanvas().GetCamera(), nullptr);
}

TEST_F(CanvasBindings, TheSortingOrderKeepsTheLow16BitsOfTheScriptsInteger)
{
    UI::CanvasManager& manager = UI::GetCanvasManager();
    // The root's place depends on which canvases exist, so the expected order is asked of the
    // manager and not written as a number.
    const std::string listed = std::to_string(manager.GetRenderOrder(&RootCanvas()));
    // A canvas outside the list reports the list's size as its order; with one canvas listed that
    // is 1.
    const std::string absent = std::to_string(manager.GetCanvases().size());
    struct Case { int order; int16_t stored; std::string canvasOrder; };
    // Keeping 16 bits wraps by 65536: 40000 - 65536 = -25536, -40000 + 65536 = 25536 and 65537 -
    // 65536 = 1. The value -7 fits and stays as it is.
    const Case kCases[] = {{40000, -25536, listed}, {-40000, 25536, listed}, {65537, 1, listed}, {-7, -7, listed}};
    for (const Case& c : kCases)
    {
        // Value arguments are passed by address through void pointers, so the constant case entry
        // is copied into a variable first.
        int order = c.order;
        void* arguments[] = {Wrap(&RootCanvas()), &order};
        EXPECT_EQ(Call("SortingOrder", arguments, 2), std::to_string(c.stored) + "|" + c.canvasOrder) << c.order;
        EXPECT_EQ(RootCanvas().GetSortingOrder(), c.stored) << c.order;
    }
    int order = 5;
    void* nested[] = {Wrap(&NestedCanvas()), &order};
    EXPECT_EQ(Call("SortingOrder", nested, 2), "5|" + absent) << "a nested canvas is not in the manager's list";
}

TEST_F(CanvasBindings, VerticesComeFromArraysAndListsAndNeverFromPastTheirEnd)
{
    UI::CanvasRenderer& renderer = Renderer();
    struct Case { const char* method; int length; int count; int expected; };
    // An array of 4 asked for 8 gives 4, an array of 8 asked for 4 gives 4, and a count of -1
    // gives none, as does a length of -1. The SetList rows leave the length at 0 because that call
    // is not given one.
    const Case kCases[] = {
        {"SetArray", 8, 4, 4},  {"SetArray", 4, 8, 4}, {"SetArray", 4, -1, 0}, {"SetArray", 4, 4, 4},
        {"SetArray", -1, 4, 0}, {"SetArray", 0, 0, 0}, {"SetList", 0, 8, 8},   {"SetList", 0, -1, 0},
    };
    for (const Case& c : kCases)
    {
        renderer.SetVertices(nullptr, 0);
        UI::UIVertex seed[12] = {};
        // Twelve vertices are more than any row expects, so a call that left the old ones in place
        // would show in the count. Their x is 0, while the case's vertices count up from 1, so
        // stale contents show as well.
        renderer.SetVertices(seed, 12);
        int length = c.length, count = c.count;
        void* arrayArguments[] = {Wrap(&renderer), &length, &count};
        void* listArguments[] = {Wrap(&renderer), &count};
        const bool array = std::string(c.method) == "SetArray";
        EXPECT_EQ(Call(c.method, array ? arrayArguments : listArguments, array ? 3 : 2), "set");
        // This has to stop the test on a mismatch, because the loop below indexes as many vertices
        // as were expected and would read past a shorter buffer.
        ASSERT_EQ(renderer.GetVertexCount(), c.expected) << c.method << " " << c.length << " " << c.count;
        for (int i = 0; i < c.expected; ++i)
            EXPECT_EQ(renderer.GetVertices()[i].position.x, float(i + 1)) << c.method << " vertex " << i;
        if (c.expected == 0)
        {
            // With no vertices the renderer gives a null pointer, not merely a count of 0, so
            // callers must look at the count before they read.
            EXPECT_EQ(renderer.GetVertices(), nullptr);
        }
    }
}

TEST_F(CanvasBindings, RendererCallsSetColourAlphaMaterialAndMaskAndReportNoDepthBeforeDrawing)
{
    void* arguments[] = {Wrap(&Renderer())};
    // The last two parts are depths: -1 stands for a renderer that has not been drawn yet.
    EXPECT_EQ(Call("RendererCalls", arguments, 1), "0.25,0.5,0.75,0.5|0.5|True|True|-1|-1");
    EXPECT_EQ(Renderer().GetColor().a, 0.5f);
    EXPECT_TRUE(Renderer().GetIsMask());
}

TEST_F(CanvasBindings, GroupCallsKeepAlphaWithinZeroAndOne)
{
    UI::CanvasGroup* group = m_Root->QueryComponent<UI::CanvasGroup>();
    void* arguments[] = {Wrap(group)};
    EXPECT_EQ(Call("GroupCalls", arguments, 1), "1|0|False|True|True");
    // The native value is read as well, to show that the limit applies to what is stored and not
    // only to what the script reads back.
    EXPECT_EQ(group->GetAlpha(), 0.0f);
    EXPECT_FALSE(group->GetInteractable());
}

TEST_F(CanvasBindings, DestroyedReceiversRaiseTheEmptyNullReferenceException)
{
    Orlim::GameObject& doomed = CreateGameObject("Doomed", "RectTransform", "Canvas", "CanvasRenderer", "CanvasGroup", nullptr);
    // The wrappers are made while the components still exist; after the destruction there would be
    // no component left to query.
    void* arguments[] = {Wrap(doomed.QueryComponent<UI::Canvas>()), Wrap(doomed.QueryComponent<UI::CanvasRenderer>()),
                         Wrap(doomed.QueryComponent<UI::CanvasGroup>())};
    DestroyObjectHighLevel(&doomed, true);
    // Nothing follows the colon, so the exceptions carry an empty message.
    EXPECT_EQ(Call("DeadReceivers", arguments, 3), "NullReferenceException:|NullReferenceException:|NullReferenceException:");
}

TEST_F(CanvasBindings, RectangleUtilitiesTakeNullObjectsWithoutRaising)
{
    // The root's rectangle: 100 by 100 about its pivot at the world origin.
    UI::RectTransform* rect = static_cast<UI::RectTransform*>(m_Root->QueryComponent<Transform>());
    rect->SetSizeDelta(Vector2f(100, 100));
    void* arguments[] = {Wrap(rect)};
    EXPECT_EQ(Call("RectUtility", arguments, 1), "True|True|False|10,10|0,0,0,0|100,100")
        << "no rect transform contains every point; no canvas leaves points and rectangles as they are";
}
