#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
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
    ExpectLogged provoked1(LogType_Error, "Canvas element contains more than");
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

namespace
{
    // One hierarchy built twice the same way: the objects below the root canvas, each with
    // its renderer, canvas group and nested canvas when it has one, at the same places.
    struct TwinCanvas
    {
        Orlim::GameObject* root = nullptr;
        int rootID = 0;
        Canvas* canvas = nullptr;
        std::vector<Orlim::GameObject*> objects;
        std::vector<CanvasRenderer*> renderers;
        std::vector<UI::CanvasGroup*> groups;
        std::vector<Canvas*> nested;

        Transform& TransformOf(Orlim::GameObject& gameObject) { return *static_cast<Transform*>(gameObject.QueryComponentTransform()); }
        int IndexOf(const void* component) const
        {
            for (size_t i = 0; i < objects.size(); ++i)
                if (renderers[i] == component || nested[i] == component)
                    return int(i);
            return component == canvas ? -1 : -2;
        }
    };

    // One change, made the same way on both twins: an element moved, turned or scaled, the
    // root canvas moved, vertices, colour, material and texture, a canvas group added, removed,
    // switched or faded, a reparent, a sibling moved, an object switched on or off, a mask
    // switched, a nested canvas added or removed, a renderer added or destroyed.
    struct TwinChange
    {
        int kind;
        int object;
        int other;
        float value;
    };
    const int kTwinChangeKinds = 14;

    class CanvasTwinTest : public CanvasRebuildTest
    {
    protected:
        void SetUp() override
        {
            CanvasRebuildTest::SetUp();
            for (Orlim::Material*& material : m_Materials)
                material = NewMaterial();
            m_Texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemTexture, kObjectCreateRegisterLocked));
            m_Texture->Reset();
            ASSERT_TRUE(m_Texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
            m_Made.push_back(m_Texture);
        }
        // The twins' meshes go while the device is there.
        void TearDown() override
        {
            for (TwinCanvas& twin : m_Twins)
                DestroyTwin(twin);
            CanvasRebuildTest::TearDown();
        }
        void DestroyTwin(TwinCanvas& twin)
        {
            if (twin.root != nullptr && Object::IDToPointer(twin.rootID) == twin.root)
                DestroyObjectHighLevel(twin.root);
            twin = TwinCanvas();
        }

        void SetVertices(CanvasRenderer& renderer, int object, int quads)
        {
            std::vector<UI::UIVertex> vertices(size_t(quads) * 4);
            for (int q = 0; q < quads; ++q)
                MakeQuad(&vertices[size_t(q) * 4], float(object % 6) * 20 + q * 3, float(object / 6) * 20, 2, 2);
            renderer.SetVertices(vertices.data(), static_cast<int>(vertices.size()));
        }
        CanvasRenderer& AddRenderer(TwinCanvas& twin, int i)
        {
            CanvasRenderer& renderer = m_Scene.Add<CanvasRenderer>(*twin.objects[i]);
            SetVertices(renderer, i, 1 + i % 3);
            renderer.SetMaterial(m_Materials[i % 3], i % 4 == 1 ? m_Texture : nullptr);
            renderer.SetColor(ColorRGBAf(1, float(i % 5) * 0.25f, 0.5f, 1));
            twin.renderers[i] = &renderer;
            return renderer;
        }
        void Build(TwinCanvas& twin, std::mt19937 random)
        {
            twin.root = &m_Scene.AddObject("Twin");
            twin.rootID = twin.root->GetInstanceID();
            twin.canvas = &m_Scene.Add<Canvas>(*twin.root);
            twin.canvas->SetRenderMode(Canvas::kScreenSpaceOverlay);
            const int kObjects = 28;
            twin.renderers.assign(kObjects, nullptr);
            twin.groups.assign(kObjects, nullptr);
            twin.nested.assign(kObjects, nullptr);
            for (int i = 0; i < kObjects; ++i)
            {
                const int parent = int(random() % uint32_t(i + 1)) - 1;
                twin.objects.push_back(&m_Scene.AddObject("Element", parent < 0 ? twin.root : twin.objects[parent], i % 9 != 4));
                if (i % 5 != 3)
                    AddRenderer(twin, i);
            }
        }

        void Apply(TwinCanvas& twin, const TwinChange& change)
        {
            const int i = change.object;
            Orlim::GameObject& gameObject = *twin.objects[i];
            Transform& transform = twin.TransformOf(gameObject);
            CanvasRenderer* renderer = twin.renderers[i];
            const int pick = change.other + 1;  // 0 and up
            switch (change.kind)
            {
                case 0: transform.SetLocalPosition(Vector3f(change.value, change.value * 0.5f, 0)); break;
                case 1: transform.SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, change.value * 0.01f))); break;
                case 2: transform.SetLocalScale(Vector3f(1 + change.value * 0.01f, 1, 1)); break;
                case 3: twin.TransformOf(*twin.root).SetLocalPosition(Vector3f(change.value, -change.value, 0)); break;
                case 4:
                    if (renderer != nullptr)
                        SetVertices(*renderer, i, pick % 4);
                    break;
                case 5:
                    if (renderer != nullptr)
                        renderer->SetColor(ColorRGBAf(change.value * 0.01f, 1, 1, 1));
                    break;
                case 6:
                    if (renderer != nullptr)
                        renderer->SetMaterial(pick % 4 == 3 ? nullptr : m_Materials[pick % 3], pick % 2 == 0 ? m_Texture : nullptr);
                    break;
                case 7:
                    if (twin.groups[i] == nullptr)
                        (twin.groups[i] = &m_Scene.Add<UI::CanvasGroup>(gameObject))->SetAlpha(change.value * 0.01f);
                    else if (pick % 3 == 0)
                    {
                        DestroyObjectHighLevel(twin.groups[i]);
                        twin.groups[i] = nullptr;
                    }
                    else if (pick % 3 == 1)
                        twin.groups[i]->SetEnabled(!twin.groups[i]->GetEnabled());
                    else
                        twin.groups[i]->SetAlpha(change.value * 0.01f);
                    break;
                case 8:
                {
                    Transform& parent = change.other < 0 ? twin.TransformOf(*twin.root) : twin.TransformOf(*twin.objects[change.other]);
                    if (!IsChildOrSameTransform(&parent, &transform))
                        transform.SetParent(&parent);
                    break;
                }
                case 9:
                    if (transform.GetParent() != nullptr)
                        transform.SetSiblingIndexInternal(pick % int(transform.GetParent()->GetChildrenCount()), true);
                    break;
                case 10:
                    if (gameObject.IsSelfActive())
                        gameObject.Deactivate(Orlim::kNormalDeactivate);
                    else
                        gameObject.Activate();
                    break;
                case 11:
                    if (renderer != nullptr)
                        renderer->SetIsMask(!renderer->GetIsMask());
                    break;
                case 12:
                    if (twin.nested[i] == nullptr)
                        twin.nested[i] = &m_Scene.Add<Canvas>(gameObject);
                    else
                    {
                        DestroyObjectHighLevel(twin.nested[i]);
                        twin.nested[i] = nullptr;
                    }
                    break;
                default:
                    if (renderer == nullptr)
                        AddRenderer(twin, i);
                    else
                    {
                        DestroyObjectHighLevel(renderer);
                        twin.renderers[i] = nullptr;
                    }
                    break;
            }
        }

        // Every step of every renderer made again. The order is not: a renderer added to an
        // inactive object waits for the next order pass its canvas has for another reason.
        void ForceEverySync(TwinCanvas& twin)
        {
            for (CanvasRenderer* renderer : twin.renderers)
                if (renderer != nullptr)
                    renderer->DirtySyncTypeFlag(CanvasRenderer::kSyncAll);
        }
        void UpdateAll(Canvas& canvas)
        {
            canvas.UpdateBatch();
            for (Canvas* nested : canvas.GetNestedCanvases())
                UpdateAll(*nested);
        }

        // A mask's materials are its renderer's own copies: named by that renderer.
        double MaterialName(const TwinCanvas& twin, int id) const
        {
            for (int k = 0; k < 3; ++k)
                if (id == m_Materials[k]->GetInstanceID())
                    return k;
            for (size_t i = 0; i < twin.renderers.size(); ++i)
                if (const CanvasRenderer* renderer = twin.renderers[i]; renderer != nullptr && id != 0)
                {
                    if (id == renderer->GetMaskMaterialID())
                        return 100.0 + double(i);
                    if (id == renderer->GetUnmaskMaterialID())
                        return 200.0 + double(i);
                }
            return id == 0 ? -1 : -1000;
        }

        // What a canvas and its nested ones hold, with the twin's own objects named by index.
        void Describe(const TwinCanvas& twin, const Canvas& canvas, std::vector<double>& out)
        {
            const UI::CanvasData& data = canvas.GetCanvasData();
            out.push_back(double(data.instructions.size()));
            const auto bits = [&out](const void* field, size_t size) {
                for (size_t b = 0; b < size; b += 4)
                {
                    uint32_t word = 0;
                    std::memcpy(&word, static_cast<const uint8_t*>(field) + b, std::min<size_t>(4, size - b));
                    out.push_back(double(word));
                }
            };
            for (const UI::UIInstruction& slot : data.instructions)
            {
                out.push_back(MaterialName(twin, slot.material));
                bits(&slot.texture, sizeof(int) * 2);
                bits(slot.transform.GetPtr(), sizeof(Matrix4x4f));
                bits(&slot.bounds, sizeof(slot.bounds));
                bits(&slot.worldRect, sizeof(slot.worldRect));
                bits(&slot.color, sizeof(slot.color));
                bits(&slot.inheritedAlpha, sizeof(float));
                out.push_back(slot.vertices != nullptr ? 1 : 0);
                out.push_back(slot.vertexCount);
                out.push_back(slot.maskMode);
                out.push_back(slot.isNestedCanvas);
                if (slot.vertices != nullptr && slot.vertexCount > 0)
                    bits(slot.vertices, sizeof(UI::UIVertex) * size_t(slot.vertexCount));
            }
            for (const UI::CanvasHandle* handle : data.handles)
            {
                if (handle == nullptr)
                {
                    out.push_back(-3);
                    continue;
                }
                int owner = -2, unmask = 0;
                for (size_t i = 0; i < twin.renderers.size(); ++i)
                    if (twin.renderers[i] != nullptr && (&twin.renderers[i]->GetHandle() == handle || &twin.renderers[i]->GetUnmaskHandle() == handle))
                    {
                        owner = int(i);
                        unmask = &twin.renderers[i]->GetUnmaskHandle() == handle;
                    }
                out.insert(out.end(), { double(owner), double(unmask), double(handle->relativeDepth), double(handle->handleIndex), double(handle->absoluteDepth) });
            }
            for (const UI::BatchOutputMap::value_type& entry : canvas.GetBatches())
            {
                for (const int material : entry.second.materials)
                    out.push_back(MaterialName(twin, material));
                const BatchOutputView view(entry.second);
                out.insert(out.end(), view.values.begin(), view.values.end());
            }
            out.push_back(canvas.GetDepthInParent());
            for (const Canvas* nested : canvas.GetNestedCanvases())
            {
                out.push_back(twin.IndexOf(nested));
                Describe(twin, *nested, out);
            }
        }
        struct BatchOutputView
        {
            explicit BatchOutputView(const UI::BatchOutput& output)
            {
                values.insert(values.end(), output.nestedFlags.begin(), output.nestedFlags.end());
                for (const MaterialPropertyBlock* block : output.propertyBlocks)
                    values.push_back(block != nullptr ? double(block->FindTexture(Techne::FastPropertyName("_MainTex")).m_ID) : -1.0);
                if (output.mesh == nullptr)
                    return;
                const Mesh& mesh = *output.mesh;
                const uint8_t* vertices = mesh.GetVertexData().GetDataPtr();
                for (size_t b = 0; b < size_t(mesh.GetVertexCount()) * sizeof(UI::UIVertex); ++b)
                    values.push_back(vertices[b]);
                values.insert(values.end(), mesh.GetIndexBuffer().begin(), mesh.GetIndexBuffer().end());
                for (size_t s = 0; s < mesh.GetSubMeshCount(); ++s)
                {
                    const SubMesh& subMesh = mesh.GetSubMesh(s);
                    values.insert(values.end(), { double(subMesh.firstByte), double(subMesh.indexCount), double(subMesh.firstVertex), double(subMesh.vertexCount),
                                                  subMesh.localAABB.GetCenter().x, subMesh.localAABB.GetExtent().y });
                }
            }
            std::vector<double> values;
        };
        // Each renderer's canvas and depths as its own accessors give them (not its bits: one
        // that waits keeps those it was given, and the twin was given all).
        void DescribeRenderers(const TwinCanvas& twin, std::vector<double>& out)
        {
            for (const CanvasRenderer* renderer : twin.renderers)
            {
                if (renderer == nullptr)
                {
                    out.push_back(-9);
                    continue;
                }
                out.insert(out.end(), { double(twin.IndexOf(renderer->GetCanvas())), double(renderer->GetRelativeDepth()), double(renderer->GetAbsoluteDepth()) });
            }
        }

        Orlim::Material* m_Materials[3] = {};
        Texture2D* m_Texture = nullptr;
        TwinCanvas m_Twins[2];
    };
}

TEST_F(CanvasTwinTest, RebuildsAfterAnyChangesHoldWhatATwinWithEverySyncForcedHolds)
{
    // Twin 0 rebuilds with what the changes marked; twin 1 has every step of every renderer
    // made again before each rebuild. Both must hold the same slots, handles, depths, event
    // indexes and batches, bit for bit, after every rebuild.
    for (const uint32_t seed : { 1u, 7u, 42u })
    {
        std::mt19937 random(seed);
        for (TwinCanvas& twin : m_Twins)
            Build(twin, random);
        for (int step = 0; step < 40; ++step)
        {
            const int changes = 1 + int(random() % 4);
            for (int c = 0; c < changes; ++c)
            {
                const int objects = static_cast<int>(m_Twins[0].objects.size());
                const TwinChange change = { int(random() % kTwinChangeKinds), int(random() % uint32_t(objects)), int(random() % uint32_t(objects + 1)) - 1,
                                            float(int(random() % 200) - 100) };
                for (TwinCanvas& twin : m_Twins)
                    Apply(twin, change);
            }
            // Now and then the order is asked for again with nothing changed on it.
            if (step % 7 == 3)
                for (TwinCanvas& twin : m_Twins)
                    twin.canvas->GetCanvasData().orderDirty = true;
            ForceEverySync(m_Twins[1]);
            std::vector<double> described[2];
            for (int t = 0; t < 2; ++t)
            {
                UpdateAll(*m_Twins[t].canvas);
                Describe(m_Twins[t], *m_Twins[t].canvas, described[t]);
                DescribeRenderers(m_Twins[t], described[t]);
            }
            ASSERT_EQ(described[1].size(), described[0].size()) << "seed " << seed << ", step " << step;
            for (size_t v = 0; v < described[0].size(); ++v)
                ASSERT_EQ(0, std::memcmp(&described[1][v], &described[0][v], sizeof(double))) << "seed " << seed << ", step " << step << ", value " << v;
        }
        for (TwinCanvas& twin : m_Twins)
            DestroyTwin(twin);
    }
}
