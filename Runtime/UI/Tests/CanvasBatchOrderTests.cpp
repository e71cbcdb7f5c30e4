#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestScene.h"

using UI::Canvas;
using UI::CanvasRenderer;

namespace
{
    // An overlay canvas whose elements are added by name under a chosen parent.
    class CanvasOrderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Root = &m_Scene.AddObject("Canvas");
            m_Canvas = &m_Scene.Add<Canvas>(*m_Root);
            m_Canvas->SetRenderMode(Canvas::kScreenSpaceOverlay);
        }

        CanvasRenderer& Element(const char* name, Orlim::GameObject* parent = nullptr, bool mask = false)
        {
            Orlim::GameObject& gameObject = m_Scene.AddObject(name, parent != nullptr ? parent : m_Root);
            CanvasRenderer& renderer = m_Scene.Add<CanvasRenderer>(gameObject);
            renderer.SetIsMask(mask);
            return renderer;
        }

        Canvas& NestedCanvas(const char* name, Orlim::GameObject* parent = nullptr)
        {
            Orlim::GameObject& gameObject = m_Scene.AddObject(name, parent != nullptr ? parent : m_Root);
            return m_Scene.Add<Canvas>(gameObject);
        }

        // The order pass and the sync that follows it in every batch update.
        void Rebuild(Canvas& canvas)
        {
            canvas.UpdateBatchOrder();
            UI::GetCanvasManager().UpdateDirtyRenderers(&canvas);
        }

        std::vector<int> MaskModes(Canvas& canvas)
        {
            std::vector<int> modes;
            for (const UI::UIInstruction& slot : canvas.GetCanvasData().instructions)
                modes.push_back(slot.isNestedCanvas ? -1 : slot.maskMode);
            return modes;
        }

        UIScene m_Scene;
        Orlim::GameObject* m_Root = nullptr;
        Canvas* m_Canvas = nullptr;
    };

    // Materials the batcher can tell apart; they are only compared by instance ID.
    class CanvasRebuildTest : public CanvasOrderTest
    {
    protected:
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            CanvasOrderTest::SetUp();
        }
        void TearDown() override
        {
            UI::DestroyBatchOutput(m_Canvas->GetBatches());
            for (Object* object : m_Made)
                DestroySingleObject(object);
            SetGfxDevice(nullptr);
        }
        Orlim::Material* NewMaterial()
        {
            Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetClassIDStatic(), 0, kMemShader, kObjectCreateRegisterLocked));
            shader->SetScript(std::string("Shader \"Test/Flat\" { SubShader { Pass { } } }"));
            Orlim::Material* material = Orlim::Material::CreateMaterial(*shader, 0);
            m_Made.push_back(material);
            m_Made.push_back(shader);
            return material;
        }
        void SetQuads(CanvasRenderer& renderer, float x, int count, Orlim::Material* material)
        {
            std::vector<UI::UIVertex> vertices(size_t(count) * 4);
            for (int q = 0; q < count; ++q)
                MakeQuad(&vertices[size_t(q) * 4], x + q * 2, 0, 1, 1);
            renderer.SetVertices(vertices.data(), static_cast<int>(vertices.size()));
            renderer.SetMaterial(material, nullptr);
        }
        // Order, sync and batches, as a batch update runs them.
        void RebuildBatches()
        {
            Rebuild(*m_Canvas);
            UI::CanvasData& data = m_Canvas->GetCanvasData();
            UI::CreateBatchOutput(data.instructions.data(), static_cast<uint32_t>(data.instructions.size()), m_Canvas->CalculateCanvasAlpha(), m_Canvas->GetBatches());
        }

        GfxDeviceRecording m_Device;
        std::vector<Object*> m_Made;
    };
}

TEST_F(CanvasOrderTest, AMaskUndoesItselfAfterItsSubtree)
{
    CanvasRenderer& a = Element("A", nullptr, true);
    Orlim::GameObject& aObject = a.GetGameObject();
    CanvasRenderer& b = Element("B", &aObject);
    CanvasRenderer& c = Element("C", &aObject);
    CanvasRenderer& d = Element("D");
    Rebuild(*m_Canvas);

    EXPECT_EQ((std::vector<int>{ 1, 0, 0, 2, 0 }), MaskModes(*m_Canvas));
    EXPECT_EQ(0, a.GetHandle().relativeDepth);
    EXPECT_EQ(1, b.GetHandle().relativeDepth);
    EXPECT_EQ(2, c.GetHandle().relativeDepth);
    EXPECT_EQ(3, a.GetUnmaskHandle().relativeDepth);
    EXPECT_EQ(4, d.GetHandle().relativeDepth);
    // Without nested canvases every handle's event index is its place in the list.
    const CanvasRenderer* const inOrder[] = { &a, &b, &c, &d };
    const int kAbsolute[] = { 0, 1, 2, 4 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(kAbsolute[i], inOrder[i]->GetAbsoluteDepth()) << i;
    EXPECT_EQ(3, a.GetUnmaskHandle().absoluteDepth);
    EXPECT_EQ(0, m_Canvas->GetCanvasData().instructions[3].depth) << "the unmask slot sorts with its mask";
    EXPECT_FALSE(m_Canvas->GetCanvasData().orderDirty);
    EXPECT_TRUE(m_Canvas->GetCanvasData().dirty);
}

TEST_F(CanvasOrderTest, MasksStillOpenAtTheEndCloseInnermostFirst)
{
    CanvasRenderer& first = Element("First");
    CanvasRenderer& outer = Element("M1", nullptr, true);
    CanvasRenderer& inner = Element("M2", &outer.GetGameObject(), true);
    Rebuild(*m_Canvas);
    EXPECT_EQ((std::vector<int>{ 0, 1, 1, 2, 2 }), MaskModes(*m_Canvas));
    EXPECT_EQ(0, first.GetHandle().relativeDepth);
    EXPECT_EQ(3, inner.GetUnmaskHandle().relativeDepth);
    EXPECT_EQ(4, outer.GetUnmaskHandle().relativeDepth);
    EXPECT_EQ(3, inner.GetUnmaskHandle().absoluteDepth);
    EXPECT_EQ(4, outer.GetUnmaskHandle().absoluteDepth);
    // A destroyed element leaves the numbering at the next rebuild.
    DestroyGameObjectHierarchy(first.GetGameObject());
    m_Canvas->GetCanvasData().orderDirty = true;
    Rebuild(*m_Canvas);
    EXPECT_EQ(0, outer.GetAbsoluteDepth());
    EXPECT_EQ(1, inner.GetAbsoluteDepth());
    EXPECT_EQ(3, outer.GetUnmaskHandle().absoluteDepth);
}

TEST_F(CanvasOrderTest, ANestedCanvasTakesOnePlaceholderAtItsFirstElementAndNumbersItsEventsThere)
{
    CanvasRenderer& e1 = Element("E1");
    Canvas& nested = NestedCanvas("N");
    Orlim::GameObject& nestedObject = nested.GetGameObject();
    UIScene::Rect(nestedObject).SetSizeDelta(Vector2f(40, 20));
    UIScene::Rect(nestedObject).SetAnchoredPosition(Vector2f(100, 50));
    CanvasRenderer& n1 = Element("N1", &nestedObject);
    CanvasRenderer& n2 = Element("N2", &nestedObject);
    CanvasRenderer& e2 = Element("E2");
    ASSERT_EQ(m_Canvas, nested.GetParentCanvas());

    Rebuild(nested);
    Rebuild(*m_Canvas);
    const UI::CanvasData& data = m_Canvas->GetCanvasData();
    ASSERT_EQ(3u, data.instructions.size()) << "the nested canvas's elements have their slots in it";
    EXPECT_EQ(2u, data.handles.size());
    EXPECT_EQ(0, e1.GetHandle().relativeDepth);
    EXPECT_EQ(2, e2.GetHandle().relativeDepth);
    const UI::UIInstruction& placeholder = data.instructions[1];
    EXPECT_TRUE(placeholder.isNestedCanvas);
    EXPECT_EQ(0, placeholder.material);
    EXPECT_EQ(0, placeholder.vertexCount);
    EXPECT_EQ(0, placeholder.depth);
    const Rectf& r = placeholder.worldRect;
    EXPECT_NEAR(80, r.x, 1e-3f);
    EXPECT_NEAR(40, r.y, 1e-3f);
    EXPECT_NEAR(40, r.width, 1e-3f);
    EXPECT_NEAR(20, r.height, 1e-3f);
    EXPECT_EQ(0.0f, nested.GetDepthInParent());

    EXPECT_EQ(0, e1.GetAbsoluteDepth());
    EXPECT_EQ(1, n1.GetAbsoluteDepth());
    EXPECT_EQ(2, n2.GetAbsoluteDepth());
    EXPECT_EQ(3, e2.GetAbsoluteDepth());
    EXPECT_EQ(0, n1.GetRelativeDepth()) << "slots count within the nested canvas";
}

TEST_F(CanvasOrderTest, NestedCanvasesSortBySortingOrderThenByWhereTheyWereMet)
{
    Canvas& empty = NestedCanvas("Empty");
    Canvas& five = NestedCanvas("Five");
    Element("F", &five.GetGameObject());
    Canvas& one = NestedCanvas("One");
    Element("O", &one.GetGameObject());
    Canvas& late = NestedCanvas("Late");
    Element("L", &late.GetGameObject());
    five.SetSortingOrder(5);
    one.SetSortingOrder(1);
    Rebuild(*m_Canvas);

    EXPECT_EQ(-1.0f, empty.GetDepthInParent()) << "no element, no placeholder";
    EXPECT_EQ(0.0f, five.GetDepthInParent());
    EXPECT_EQ(1.0f, one.GetDepthInParent());
    EXPECT_EQ(2.0f, late.GetDepthInParent());
    const UI::CanvasList& sorted = m_Canvas->GetNestedCanvases();
    EXPECT_EQ((UI::CanvasList{ &late, &empty, &one, &five }), sorted)
        << "order 0 first (the one never met last among them), then 1, then 5";
    EXPECT_EQ((std::vector<int>{ -1, -1, -1 }), MaskModes(*m_Canvas));

    struct Case { float a, b; bool aFirst; };
    const Case cases[] = { { 0, 1, true }, { 1, 0, false }, { -1, 0, false }, { 0, -1, true }, { -1, -1, false } };
    for (const Case& c : cases)
    {
        late.SetDepthInParent(c.a);
        empty.SetDepthInParent(c.b);
        EXPECT_EQ(c.aFirst, UI::CompareCanvasDepth(&late, &empty)) << c.a << " " << c.b;
    }
}

TEST_F(CanvasOrderTest, ACleanOrderIsLeftAlone)
{
    Element("A");
    Rebuild(*m_Canvas);
    UI::CanvasData& data = m_Canvas->GetCanvasData();
    data.instructions.push_back(UI::UIInstruction());
    data.dirty = false;
    m_Canvas->UpdateBatchOrder();
    EXPECT_EQ(2u, data.instructions.size());
    EXPECT_FALSE(data.dirty);

    // A sibling move makes it dirty again and the list is laid out anew.
    Element("B");
    m_Canvas->UpdateBatchOrder();
    EXPECT_EQ(2u, data.instructions.size());
    EXPECT_FALSE(data.instructions[1].isNestedCanvas);
}

TEST_F(CanvasRebuildTest, RenderersBecomeBatchesInDrawOrder)
{
    Orlim::Material* first = NewMaterial();
    Orlim::Material* second = NewMaterial();
    // A and C share a material; B, over A, has another; C is apart.
    CanvasRenderer& a = Element("A");
    SetQuads(a, 0, 1, first);
    CanvasRenderer& b = Element("B");
    SetQuads(b, 0.5f, 1, second);
    CanvasRenderer& c = Element("C");
    SetQuads(c, 100, 1, first);
    a.SetColor(ColorRGBAf(1, 0, 0, 1));
    UI::CanvasGroup& group = m_Scene.Add<UI::CanvasGroup>(*m_Root);
    group.SetAlpha(0.5f);
    RebuildBatches();

    const UI::BatchOutput& output = m_Canvas->GetBatches().at(0);
    EXPECT_EQ((std::vector<int>{ first->GetInstanceID(), second->GetInstanceID() }), std::vector<int>(output.materials.begin(), output.materials.end()));
    const Mesh& mesh = *output.mesh;
    ASSERT_EQ(12u, mesh.GetVertexCount());
    EXPECT_EQ(12u, mesh.GetSubMesh(0).indexCount) << "A and C in one draw";
    EXPECT_EQ(6u, mesh.GetSubMesh(1).indexCount);
    const UI::UIVertex* vertices = reinterpret_cast<const UI::UIVertex*>(mesh.GetVertexData().GetDataPtr());
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 128), vertices[0].color) << "A red at the group's half alpha";
    EXPECT_EQ(100.0f, vertices[4].position.x) << "C follows A";
    EXPECT_EQ(0.5f, vertices[8].position.x) << "B last";
    ExpectBatchIndicesInside(mesh);

    EXPECT_TRUE(m_Canvas->GetMeshBoundsDirty());
    const MinMaxAABB& bounds = m_Canvas->GetRootCanvasMeshBounds();
    EXPECT_EQ(Vector3f(0, 0, 0), bounds.GetMin());
    EXPECT_EQ(Vector3f(101, 1, 0), bounds.GetMax());
    EXPECT_FALSE(m_Canvas->GetMeshBoundsDirty());
}

TEST_F(CanvasRebuildTest, ScriptVertexCountsOfAnySizeAndNaNPositionsStayInsideTheArrays)
{
    Orlim::Material* material = NewMaterial();
    Orlim::Material* other = NewMaterial();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { std::vector<int> counts; bool nanPositions; };
    const Case cases[] = {
        { { 6 }, false }, { { 7, 1, 9 }, false }, { { 3, 3, 3, 3 }, true },
        { { 65535, 1 }, false }, { { 70001 }, false }, { { 40000, 40001, 5 }, true }, { { 0, 2 }, true },
    };
    for (const Case& c : cases)
    {
        std::vector<CanvasRenderer*> renderers;
        for (size_t i = 0; i < c.counts.size(); ++i)
        {
            CanvasRenderer& renderer = Element("Bad");
            std::vector<UI::UIVertex> vertices(size_t(c.counts[i]), UI::DefaultUIVertex());
            for (size_t v = 0; v < vertices.size(); ++v)
                vertices[v].position = c.nanPositions && v % 2 == 0 ? Vector3f(nan, 1, nan) : Vector3f(float(v), float(i), 0);
            renderer.SetVertices(vertices.data(), static_cast<int>(vertices.size()));
            renderer.SetMaterial(i % 2 == 0 ? material : other, nullptr);
            renderers.push_back(&renderer);
        }
        {
            TestLogCapture quiet;
            RebuildBatches();
        }
        for (const UI::BatchOutputMap::value_type& entry : m_Canvas->GetBatches())
            if (entry.second.mesh != nullptr)
                ExpectBatchIndicesInside(*entry.second.mesh);
        for (CanvasRenderer* renderer : renderers)
            DestroyGameObjectHierarchy(renderer->GetGameObject());
    }
}

TEST_F(CanvasRebuildTest, MeshBoundsUniteNestedCanvasesAndALeavingCanvasFreesItsMeshes)
{
    Orlim::Material* material = NewMaterial();
    SetQuads(Element("A"), 0, 1, material);
    Canvas& nested = NestedCanvas("N");
    SetQuads(Element("N1", &nested.GetGameObject()), 50, 1, material);
    RebuildBatches();
    Rebuild(nested);
    UI::CanvasData& nestedData = nested.GetCanvasData();
    UI::CreateBatchOutput(nestedData.instructions.data(), static_cast<uint32_t>(nestedData.instructions.size()), 1.0f, nested.GetBatches());

    nested.SetCachedMeshBoundsDirty();
    EXPECT_TRUE(m_Canvas->GetMeshBoundsDirty()) << "marking a nested canvas marks its ancestors";
    const MinMaxAABB& bounds = nested.GetRootCanvasMeshBounds();
    EXPECT_EQ(Vector3f(0, 0, 0), bounds.GetMin());
    EXPECT_EQ(Vector3f(51, 1, 0), bounds.GetMax()) << "the nested canvas's quad, in root-canvas space";
    EXPECT_EQ(Vector3f(50, 0, 0), nested.GetCanvasMeshBounds().GetMin());

    const int meshID = nested.GetBatches().at(0).mesh->GetInstanceID();
    nested.SetEnabled(false);
    EXPECT_EQ(nullptr, nested.GetBatches().at(0).mesh);
    EXPECT_EQ(nullptr, Object::IDToPointer(meshID));
}
