#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasDefaultMaterials.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestScene.h"

using UI::Canvas;
using UI::CanvasRenderer;

namespace
{
    // An overlay canvas with one element under it, attached in its own slot.
    class CanvasRendererTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            Orlim::GameObject& canvasObject = m_Scene.AddObject("Canvas");
            m_Canvas = &m_Scene.Add<Canvas>(canvasObject);
            m_Canvas->SetRenderMode(Canvas::kScreenSpaceOverlay);
            m_Element = &m_Scene.AddObject("Element", &canvasObject);
            m_Renderer = &m_Scene.Add<CanvasRenderer>(*m_Element);
            ASSERT_EQ(m_Canvas, m_Renderer->AttachToCanvas(m_Canvas, UI::kNoMask));
            // As the element order pass leaves it once it has laid the slots out.
            m_Canvas->GetCanvasData().orderDirty = false;
            Sync();
        }

        void Sync() { UI::GetCanvasManager().UpdateDirtyRenderers(m_Canvas); }
        UI::UIInstruction& Slot(int index = 0) { return m_Canvas->GetCanvasData().instructions[index]; }
        bool IsMarked() const { return UI::GetCanvasManager().IsDirtyRenderer(m_Canvas, m_Renderer); }

        UIScene m_Scene;
        Canvas* m_Canvas = nullptr;
        Orlim::GameObject* m_Element = nullptr;
        CanvasRenderer* m_Renderer = nullptr;
    };

    // Shader properties the mask copies change, with or without a stencil reference.
    const char* const kStencilShader =
        "Shader \"Test/Stencil\" { Properties { _Stencil (\"Ref\", Float) = 1 _StencilOp (\"Op\", Float) = 0"
        " _StencilReadMask (\"Read\", Float) = 255 _StencilWriteMask (\"Write\", Float) = 255 _ColorMask (\"Mask\", Float) = 15 }"
        " SubShader { Pass { } } }";
    const char* const kNoStencilShader =
        "Shader \"Test/NoStencil\" { Properties { _StencilOp (\"Op\", Float) = 0 _ColorMask (\"Mask\", Float) = 15 } SubShader { Pass { } } }";

    class MaskMaterialTest : public CanvasRendererTest
    {
    protected:
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            CanvasRendererTest::SetUp();
        }
        void TearDown() override
        {
            // The renderer goes first: it destroys its mask copies.
            m_Renderer->SetIsMask(false);
            for (Object* object : m_Made)
                DestroySingleObject(object);
            SetGfxDevice(nullptr);
        }
        Orlim::Material& MakeMaterial(const char* source)
        {
            Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetClassIDStatic(), 0, kMemShader, kObjectCreateRegisterLocked));
            shader->SetScript(std::string(source));
            Orlim::Material* material = Orlim::Material::CreateMaterial(*shader, 0);
            m_Made.push_back(material);
            m_Made.push_back(shader);
            return *material;
        }
        static float Value(int materialID, const char* name)
        {
            Orlim::Material* material = static_cast<Orlim::Material*>(Object::IDToPointer(materialID));
            return material != nullptr ? material->GetFloat(Techne::FastPropertyName(name)) : -1.0f;
        }

        GfxDeviceRecording m_Device;
        std::vector<Object*> m_Made;
    };
}

TEST_F(CanvasRendererTest, AttachingSyncsEveryStepIntoTheSlot)
{
    m_Renderer->SetColor(ColorRGBAf(1, 0, 0, 0.5f));
    UI::UIVertex quad[4];
    MakeQuad(quad, 0, 0, 10, 20);
    m_Renderer->SetVertices(quad, 4);
    UI::GetCanvasManager().UpdateDirtyRenderers(m_Canvas);
    m_Scene.Rect(*m_Element).SetAnchoredPosition(Vector2f(30, 40));
    Sync();

    const UI::UIInstruction& slot = Slot();
    EXPECT_EQ(0, slot.depth);
    EXPECT_EQ(m_Renderer->GetVertices(), slot.vertices);
    EXPECT_EQ(4, slot.vertexCount);
    EXPECT_EQ(Vector3f(10, 20, 0), slot.bounds.GetMax());
    // The element sits at (30, 40) in the canvas: its footprint in canvas space.
    EXPECT_FLOAT_EQ(30, slot.worldRect.x);
    EXPECT_FLOAT_EQ(40, slot.worldRect.y);
    EXPECT_FLOAT_EQ(10, slot.worldRect.width);
    EXPECT_FLOAT_EQ(20, slot.worldRect.height);
    EXPECT_EQ(0.5f, slot.color.a);
    EXPECT_EQ(1.0f, slot.inheritedAlpha);
    EXPECT_EQ(UI::kNoMask, slot.maskMode);
    EXPECT_EQ(0, m_Renderer->GetSyncFlags());
}

TEST_F(CanvasRendererTest, SettingTheSameColourStillMarksTheColourStep)
{
    EXPECT_FALSE(IsMarked());
    m_Renderer->SetColor(m_Renderer->GetColor());
    EXPECT_EQ(CanvasRenderer::kSyncColor, m_Renderer->GetSyncFlags());
    EXPECT_TRUE(IsMarked());
}

TEST_F(CanvasRendererTest, VerticesReuseTheirArrayForTheSameCountAndFreeItForNone)
{
    UI::UIVertex quad[4];
    MakeQuad(quad, 0, 0, 1, 1);
    m_Renderer->SetVertices(quad, 4);
    const UI::UIVertex* first = m_Renderer->GetVertices();
    Sync();
    MakeQuad(quad, 0, 0, 2, 2);
    m_Renderer->SetVertices(quad, 4);
    EXPECT_EQ(first, m_Renderer->GetVertices());
    EXPECT_EQ(CanvasRenderer::kSyncGeometry, m_Renderer->GetSyncFlags());
    m_Renderer->SetVertices(quad, 0);
    EXPECT_EQ(nullptr, m_Renderer->GetVertices());
    EXPECT_EQ(0, m_Renderer->GetVertexCount());
    Sync();
    EXPECT_FALSE(Slot().bounds.IsValid());
    EXPECT_EQ(0, Slot().worldRect.width);
}

TEST_F(CanvasRendererTest, AnInactiveElementKeepsItsBitsUnlessItWasCleared)
{
    m_Element->Deactivate(Orlim::kNormalDeactivate);
    m_Renderer->SetColor(ColorRGBAf(0, 0, 1, 1));
    Sync();
    EXPECT_EQ(CanvasRenderer::kSyncColor, m_Renderer->GetSyncFlags());
    EXPECT_EQ(1.0f, Slot().color.r);

    m_Renderer->Clear();
    Sync();
    EXPECT_EQ(0, m_Renderer->GetSyncFlags());
    EXPECT_EQ(1.0f, Slot().color.b);
    EXPECT_EQ(1.0f, Slot().color.r);  // cleared back to white
}

// An element whose sync waits while it is inactive must not leave its slot on the array
// it replaced: a rebuild reads the slot's vertices, and under the address checker a
// stale slot reads freed memory.
TEST_F(CanvasRendererTest, ASlotOfAnInactiveElementNeverPointsAtAReplacedVertexArray)
{
    UI::UIVertex quad[8];
    MakeQuad(quad, 0, 0, 1, 1);
    MakeQuad(quad + 4, 5, 5, 1, 1);
    m_Renderer->SetVertices(quad, 4);
    Sync();
    m_Element->Deactivate(Orlim::kNormalDeactivate);

    struct Step { int count; bool clear; };
    const Step steps[] = { { 8, false }, { 4, false }, { 0, false }, { 8, false }, { 0, true } };
    for (const Step& step : steps)
    {
        if (step.clear)
            m_Renderer->Clear();
        else
            m_Renderer->SetVertices(quad, step.count);
        Sync();
        const UI::UIInstruction& slot = Slot();
        ASSERT_EQ(m_Renderer->GetVertices(), slot.vertices) << step.count;
        ASSERT_EQ(m_Renderer->GetVertexCount(), slot.vertexCount) << step.count;
        // What a batch rebuild does with the slot.
        float sum = 0;
        for (int i = 0; i < slot.vertexCount; ++i)
            sum += slot.vertices[i].position.x;
        EXPECT_EQ(step.count == 8 ? 24.0f : (step.count == 4 ? 2.0f : 0.0f), sum) << step.count;
    }
}

TEST_F(CanvasRendererTest, RemovingADetachedHandleStillDirtiesTheDataAndAnUnmaskWithoutItsOwnSlotHasDepthMinusOne)
{
    UI::CanvasData& data = m_Canvas->GetCanvasData();
    data.dirty = data.orderDirty = false;
    UI::CanvasHandle detached;
    UI::RemoveCanvasRendererFromCanvas(detached, data);
    EXPECT_TRUE(data.dirty);
    EXPECT_TRUE(data.orderDirty);

    // The element's own slot goes; its unmask slot is attached alone.
    UI::ClearCanvasData(data);
    EXPECT_FALSE(m_Renderer->GetHandle().IsAttached());
    m_Renderer->AttachToCanvas(m_Canvas, UI::kUnmask);
    EXPECT_EQ(CanvasRenderer::kSyncUnmaskHandle, m_Renderer->GetSyncFlag());
    Sync();
    EXPECT_EQ(-1, Slot().depth);
    EXPECT_EQ(UI::kUnmask, Slot().maskMode);
}

TEST_F(MaskMaterialTest, MaskCopiesSetTheStencilOfTheirLevelAndTheUnmaskCopyDrawsNoColour)
{
    Orlim::Material& source = MakeMaterial(kStencilShader);
    m_Renderer->SetMaterial(&source, nullptr);
    m_Renderer->SetIsMask(true);
    const int mask = m_Renderer->GetMaskMaterialID();
    const int unmask = m_Renderer->GetUnmaskMaterialID();
    ASSERT_NE(0, mask);
    ASSERT_NE(0, unmask);
    struct Case { const char* property; float mask, unmask; };
    const Case cases[] = {
        { "_Stencil", 3, 3 }, { "_StencilReadMask", 1, 3 }, { "_StencilWriteMask", 2, 2 }, { "_StencilOp", 2, 1 }, { "_ColorMask", 15, 0 },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.mask, Value(mask, c.property)) << c.property;
        EXPECT_EQ(c.unmask, Value(unmask, c.property)) << c.property;
    }
    EXPECT_EQ(1, Value(source.GetInstanceID(), "_Stencil"));

    // The same material and texture again: nothing marked, the copies kept.
    Sync();
    m_Renderer->SetMaterial(&source, nullptr);
    EXPECT_EQ(0, m_Renderer->GetSyncFlags());
    EXPECT_EQ(mask, m_Renderer->GetMaskMaterialID());

    // Another material makes new copies; the old ones are destroyed.
    Orlim::Material& plain = MakeMaterial(kNoStencilShader);
    m_Renderer->SetMaterial(&plain, nullptr);
    EXPECT_EQ(nullptr, Object::IDToPointer(mask));
    EXPECT_EQ(2, Value(m_Renderer->GetMaskMaterialID(), "_StencilOp"));
    EXPECT_EQ(15, Value(m_Renderer->GetMaskMaterialID(), "_ColorMask"));
    EXPECT_EQ(1, Value(m_Renderer->GetUnmaskMaterialID(), "_StencilOp"));
    EXPECT_EQ(0, Value(m_Renderer->GetUnmaskMaterialID(), "_ColorMask"));
    EXPECT_EQ(0, Value(m_Renderer->GetMaskMaterialID(), "_Stencil"));
}

// The canvas leaves first: its renderers must not reach it through the pointer they kept.
TEST_F(CanvasRendererTest, ARendererThatOutlivesItsCanvasForgetsIt)
{
    m_Canvas->SetPixelPerfect(true);
    DestroyObjectHighLevel(m_Canvas);
    m_Canvas = nullptr;
    EXPECT_EQ(nullptr, m_Renderer->GetCanvas());
    EXPECT_FALSE(m_Renderer->GetHandle().IsAttached());
    m_Scene.Rect(*m_Element).SetAnchoredPosition(Vector2f(5, 5));
    m_Renderer->SetColor(ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(nullptr, m_Renderer->GetCanvas());
}

TEST_F(MaskMaterialTest, DefaultMaterialsAreMadeOnceFromTheirShadersAndNotBeforeTheShaderExists)
{
    EXPECT_EQ(nullptr, UI::GetDefaultUIMaterial());
    ScriptMapper* mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    m_Made.push_back(mapper);
    SetManagerPtrInContext(kScriptMapperSlot, mapper);
    struct Case { const char* shader; Orlim::Material* (*get)(); const char* name; };
    const Case cases[] = {
        { "Shader \"UI/Default\" { SubShader { Pass { } } }", &UI::GetDefaultUIMaterial, "Default UI Material" },
        { "Shader \"UI/Default Font\" { SubShader { Pass { } } }", &UI::GetDefaultUITextMaterial, "Default Text Material" },
    };
    for (const Case& c : cases)
    {
        Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetClassIDStatic(), 0, kMemShader, kObjectCreateRegisterLocked));
        m_Made.push_back(shader);
        shader->SetScript(std::string(c.shader));
        mapper->AddShader(*shader);
        Orlim::Material* material = c.get();
        ASSERT_NE(nullptr, material) << c.name;
        EXPECT_EQ(material, c.get()) << c.name;
        EXPECT_STREQ(c.name, material->GetName());
        EXPECT_EQ(61, material->GetHideFlags());
        EXPECT_EQ(shader, material->GetShader());

        // A script may destroy what it was handed: the next call makes a new one.
        const int firstID = material->GetInstanceID();
        DestroySingleObject(material);
        Orlim::Material* again = c.get();
        ASSERT_NE(nullptr, again) << c.name;
        EXPECT_NE(firstID, again->GetInstanceID()) << c.name;
        EXPECT_STREQ(c.name, again->GetName());
        EXPECT_EQ(shader, again->GetShader());
        m_Made.push_back(again);
    }
    SetManagerPtrInContext(kScriptMapperSlot, nullptr);
}

namespace
{
    // Every field of a slot as its bytes, so that NaN and -0 compare as they are stored.
    std::vector<uint8_t> SlotBits(const UI::UIInstruction& slot)
    {
        std::vector<uint8_t> bits;
        const auto append = [&bits](const void* field, size_t size) {
            const uint8_t* bytes = static_cast<const uint8_t*>(field);
            bits.insert(bits.end(), bytes, bytes + size);
        };
        append(&slot.material, sizeof(slot.material));
        append(&slot.texture, sizeof(slot.texture));
        append(&slot.depth, sizeof(slot.depth));
        append(slot.transform.GetPtr(), 16 * sizeof(float));
        append(&slot.bounds.GetMin(), sizeof(Vector3f));
        append(&slot.bounds.GetMax(), sizeof(Vector3f));
        append(&slot.worldRect, sizeof(slot.worldRect));
        append(&slot.color, sizeof(slot.color));
        append(&slot.inheritedAlpha, sizeof(slot.inheritedAlpha));
        append(&slot.vertices, sizeof(slot.vertices));
        append(&slot.vertexCount, sizeof(slot.vertexCount));
        append(&slot.maskMode, sizeof(slot.maskMode));
        append(&slot.isNestedCanvas, sizeof(slot.isNestedCanvas));
        return bits;
    }
}

TEST(CanvasRendererSyncOnWorkers, SlotsSyncedWithTheJobSystemHoldTheBitsOfASyncOnTheMainThreadAlone)
{
    // More renderers than a sync keeps on the main thread: moved, turned and scaled
    // elements, NaN and -0 positions, odd vertex counts, masks, a faded group and
    // inactive elements (whose slots wait as they were attached).
    ASSERT_EQ(nullptr, GetJobQueue()) << "the first sync runs without workers";
    UIScene scene;
    // A group above the canvas counts for the canvas, not for its elements.
    Orlim::GameObject& outside = scene.AddObject("Outside");
    scene.Add<UI::CanvasGroup>(outside).SetAlpha(0.25f);
    Orlim::GameObject& canvasObject = scene.AddObject("Canvas", &outside);
    Canvas& canvas = scene.Add<Canvas>(canvasObject);
    canvas.SetRenderMode(Canvas::kScreenSpaceOverlay);
    Orlim::GameObject& faded = scene.AddObject("Faded", &canvasObject);
    scene.Add<UI::CanvasGroup>(faded).SetAlpha(0.5f);
    std::vector<Orlim::GameObject*> inactive;
    std::vector<CanvasRenderer*> renderers;
    const int kElements = int(UI::CanvasManager::kJobSyncMinimum) + 200;
    for (int i = 0; i < kElements; ++i)
    {
        Orlim::GameObject& element = scene.AddObject("Element", i % 5 == 0 ? &faded : &canvasObject);
        CanvasRenderer& renderer = scene.Add<CanvasRenderer>(element);
        renderers.push_back(&renderer);
        UI::UIVertex quads[8];
        MakeQuad(quads, float(i % 40) * 3, float(i / 40) * 3, 2, 2);
        MakeQuad(quads + 4, float(i % 40) * 3 + 1, float(i / 40) * 3, -0.0f, 2);
        if (i % 97 == 3)
            quads[1].position.y = std::nanf("");
        renderer.SetVertices(quads, i % 7 == 0 ? 6 : 8);
        renderer.SetColor(ColorRGBAf(float(i % 3) * 0.5f, 1, 0.25f, 1));
        renderer.SetIsMask(i % 50 == 10);
        UI::RectTransform& rect = UIScene::Rect(element);
        rect.SetAnchoredPosition(Vector2f(float(i % 11) * 1.5f, -float(i % 13)));
        if (i % 4 == 1)
            rect.SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, float(i % 9) * 0.3f)));
        if (i % 6 == 2)
            rect.SetLocalScale(Vector3f(2, 0.5f, 1));
        if (i % 61 == 7)
            inactive.push_back(&element);
    }
    for (Orlim::GameObject* element : inactive)
        element->Deactivate(Orlim::kNormalDeactivate);

    // The order pass syncs each renderer as it lays its slots out; then every renderer is
    // marked again and synced by the canvas's sync, on the main thread alone and with the
    // job system: all three must leave the same bits.
    UI::CanvasManager& manager = UI::GetCanvasManager();
    std::vector<std::vector<uint8_t>> slots[3];
    const char* const kWays[] = { "order pass", "canvas sync, main thread", "canvas sync, job system" };
    for (int way = 0; way < 3; ++way)
    {
        if (way == 0)
        {
            canvas.GetCanvasData().orderDirty = true;
            canvas.UpdateBatchOrder();
            EXPECT_TRUE(canvas.GetCanvasData().dirty);
            // What it holds back waits for the canvas's sync.
            for (CanvasRenderer* renderer : renderers)
            {
                const bool held = !renderer->IsActive();
                EXPECT_EQ(held, renderer->GetSyncFlags() != 0);
                if (held)
                {
                    EXPECT_TRUE(manager.IsDirtyRenderer(&canvas, renderer));
                }
            }
        }
        else
        {
            if (way == 2)
                CreateJobSystem();
            for (CanvasRenderer* renderer : renderers)
                renderer->DirtySyncTypeFlag(CanvasRenderer::kSyncAll);
            canvas.GetCanvasData().dirty = false;
            const bool onJobs = manager.SetSyncOnJobsAllowed(way == 2);
            manager.UpdateDirtyRenderers(&canvas);
            manager.SetSyncOnJobsAllowed(onJobs);
            EXPECT_TRUE(canvas.GetCanvasData().dirty);
        }
        for (const UI::UIInstruction& slot : canvas.GetCanvasData().instructions)
            slots[way].push_back(SlotBits(slot));
    }
    DestroyJobSystem();
    ASSERT_GT(renderers.size(), UI::CanvasManager::kJobSyncMinimum) << "the last sync runs on the workers";
    EXPECT_EQ(0.5f, canvas.GetCanvasData().instructions[renderers[0]->GetRelativeDepth()].inheritedAlpha);
    EXPECT_EQ(1.0f, canvas.GetCanvasData().instructions[renderers[1]->GetRelativeDepth()].inheritedAlpha);
    for (int way = 1; way < 3; ++way)
    {
        ASSERT_EQ(slots[0].size(), slots[way].size());
        for (size_t i = 0; i < slots[0].size(); ++i)
            ASSERT_EQ(slots[0][i], slots[way][i]) << "slot " << i << ", " << kWays[way] << " against the " << kWays[0];
    }
    for (Orlim::GameObject* element : inactive)
        EXPECT_NE(0, element->QueryComponent<CanvasRenderer>()->GetSyncFlags()) << "an inactive element keeps its bits";
    // A held-back element keeps every attached step for its next sync once it is active.
    CanvasRenderer& woken = *inactive.front()->QueryComponent<CanvasRenderer>();
    inactive.front()->Activate();
    woken.SetColor(woken.GetColor());
    manager.UpdateDirtyRenderers(&canvas);
    EXPECT_EQ(0, woken.GetSyncFlags());
    EXPECT_EQ(woken.GetVertices(), canvas.GetCanvasData().instructions[woken.GetRelativeDepth()].vertices);
}

namespace
{
    bool SameBitsOrBothNaN(float expected, float actual)
    {
        return std::isnan(expected) ? std::isnan(actual) : std::memcmp(&expected, &actual, sizeof(float)) == 0;
    }
}

TEST(CanvasSlotGeometry, TheFourLaneProductAndFootprintHoldTheBitsOfTheMatrixAndBoxCalls)
{
    // Matrices and boxes with NaN, infinities, -0 and flat or deep boxes: the slot product
    // against MultiplyMatrices3x4, the footprint against the corners through MultiplyPoint3
    // into a box, bit for bit. Where two NaNs meet, the sign of the result follows the
    // operand order the compiler picks, for the scalar code as well (builds differ), so any
    // NaN stands for any other.
    // The later rounds draw from a few small values, so that corners often tie, as -0 and 0
    // among them: which of equal values a footprint keeps shows there.
    uint32_t seed = 4242;
    int round = 0;
    const auto next = [&seed]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    const auto value = [&next, &round]() {
        const float special[] = { std::nanf(""), INFINITY, -INFINITY, -0.0f, 0.0f };
        const float small[] = { -0.0f, 0.0f, 1.0f, -1.0f, 2.0f };
        if (round >= 400)
            return small[next() % 5];
        const uint32_t pick = next() % 30;
        return pick < 5 ? special[pick] : (float(next() % 20001) - 10000.0f) / 97.0f;
    };
    int valid = 0;
    for (round = 0; round < 800; ++round)
    {
        Matrix4x4f canvas, element, expected, product;
        for (int e = 0; e < 16; ++e)
        {
            canvas.GetPtr()[e] = value();
            element.GetPtr()[e] = value();
        }
        MultiplyMatrices3x4(canvas, element, expected);
        UI::MultiplySlotTransform(canvas, element, product);
        for (int e = 0; e < 16; ++e)
            ASSERT_TRUE(SameBitsOrBothNaN(expected.GetPtr()[e], product.GetPtr()[e])) << "round " << round << " element " << e;

        const Vector3f lo(value(), value(), value());
        const Vector3f hi(lo.x + std::fabs(value()), lo.y + std::fabs(value()), round % 3 == 0 ? lo.z + std::fabs(value()) : lo.z);
        const MinMaxAABB bounds(lo, hi);
        MinMaxAABB box;
        for (int corner = 0; corner < 8; ++corner)
            box.Encapsulate(product.MultiplyPoint3(Vector3f(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z)));
        const Rectf reference = bounds.IsValid() ? Rectf(box.GetMin().x, box.GetMin().y, box.GetMax().x - box.GetMin().x, box.GetMax().y - box.GetMin().y)
                                                 : Rectf(0, 0, 0, 0);
        valid += bounds.IsValid() ? 1 : 0;
        const Rectf footprint = UI::CalculateWorldRect(bounds, product);
        const float expectedValues[4] = { reference.x, reference.y, reference.width, reference.height };
        const float values[4] = { footprint.x, footprint.y, footprint.width, footprint.height };
        for (int e = 0; e < 4; ++e)
            ASSERT_TRUE(SameBitsOrBothNaN(expectedValues[e], values[e])) << "round " << round << " value " << e;
    }
    EXPECT_GT(valid, 400);
    {
        // The corners at low x land on -0, those at high x on 0: the footprint keeps the 0 of
        // the last corner, as a fold over the corners in their order does.
        Matrix4x4f tied = Matrix4x4f::identity;
        tied.GetPtr()[4] = tied.GetPtr()[8] = tied.GetPtr()[12] = -0.0f;
        const Rectf footprint = UI::CalculateWorldRect(MinMaxAABB(Vector3f(-0.0f, 1, 2), Vector3f(0, 3, 2)), tied);
        EXPECT_FALSE(std::signbit(footprint.x));
        EXPECT_EQ(Rectf(0, 1, 0, 2), footprint);
    }
    EXPECT_EQ(Rectf(0, 0, 0, 0), UI::CalculateWorldRect(MinMaxAABB(), Matrix4x4f::identity)) << "no vertices, no footprint";
}

TEST(CanvasOrderPassSync, ElementsAttachedAndSyncedInOnePassHoldTheBitsOfTheCanvasSync)
{
    // The order pass attaches and syncs each plain element it walks to in one step, with
    // the transform and the canvas groups on the way known from the walk; a canvas sync of
    // every step afterwards takes the plain way. Groups on the element, on an object in
    // between, on the canvas's own object and above it, disabled and cutting off; elements
    // on the canvas's object, deep chains, a canvas component after the renderer of its
    // object and of a nested canvas's object, masks and moved, turned and scaled elements:
    // both ways leave the same bits.
    UIScene scene;
    Orlim::GameObject& outside = scene.AddObject("Outside");
    scene.Add<UI::CanvasGroup>(outside).SetAlpha(0.25f);
    Orlim::GameObject& canvasObject = scene.AddObject("Canvas", &outside);
    std::vector<CanvasRenderer*> renderers;
    // The canvas's own object: its renderer before the canvas component, its group not counted.
    renderers.push_back(&scene.Add<CanvasRenderer>(canvasObject));
    Canvas& canvas = scene.Add<Canvas>(canvasObject);
    canvas.SetRenderMode(Canvas::kScreenSpaceOverlay);
    scene.Add<UI::CanvasGroup>(canvasObject).SetAlpha(0.75f);
    Orlim::GameObject& faded = scene.AddObject("Faded", &canvasObject);
    scene.Add<UI::CanvasGroup>(faded).SetAlpha(0.5f);
    Orlim::GameObject& off = scene.AddObject("Off", &canvasObject);
    scene.Add<UI::CanvasGroup>(off).SetEnabled(false);
    Orlim::GameObject& cut = scene.AddObject("Cut", &faded);
    UI::CanvasGroup& cutGroup = scene.Add<UI::CanvasGroup>(cut);
    cutGroup.SetAlpha(0.3f);
    cutGroup.SetIgnoreParentGroups(true);
    Orlim::GameObject* const parents[] = { &canvasObject, &faded, &off, &cut };
    std::vector<Orlim::GameObject*> chain;
    const int kElements = 240;
    size_t masks = 0;
    for (int i = 0; i < kElements; ++i)
    {
        Orlim::GameObject* parent = parents[i % 4];
        // Every ninth element hangs below the one before it, making chains a few objects deep.
        if (i % 9 == 8 && !chain.empty())
            parent = chain.back();
        Orlim::GameObject& element = scene.AddObject("Element", parent, i % 17 != 5);
        chain.push_back(&element);
        if (i % 11 == 3)
            scene.Add<UI::CanvasGroup>(element).SetAlpha(0.6f);
        CanvasRenderer& renderer = scene.Add<CanvasRenderer>(element);
        renderers.push_back(&renderer);
        // A group after the renderer in the component list counts as one before it.
        if (i % 13 == 6 && i % 11 != 3)
            scene.Add<UI::CanvasGroup>(element).SetAlpha(0.7f);
        UI::UIVertex quads[8];
        MakeQuad(quads, float(i % 20) * 3, float(i / 20) * 3, 2, 2);
        MakeQuad(quads + 4, float(i % 20) * 3 + 1, float(i / 20) * 3, -0.0f, 2);
        renderer.SetVertices(quads, i % 7 == 0 ? 4 : 8);
        renderer.SetColor(ColorRGBAf(float(i % 3) * 0.5f, 1, 0.25f, 1));
        renderer.SetIsMask(i % 50 == 10);
        masks += renderer.GetIsMask() ? 1 : 0;
        if (UI::RectTransform* rect = dynamic_cast<UI::RectTransform*>(static_cast<Transform*>(element.QueryComponentTransform())))
            rect->SetAnchoredPosition(Vector2f(float(i % 11) * 1.5f, -float(i % 13)));
        Transform& transform = *static_cast<Transform*>(element.QueryComponentTransform());
        if (i % 4 == 1)
            transform.SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, float(i % 9) * 0.3f)));
        if (i % 6 == 2)
            transform.SetLocalScale(Vector3f(2, 0.5f, 1));
    }
    for (int i = 0; i < kElements; i += 5)
        renderers[i]->SetMaterial(nullptr, nullptr);
    // A nested canvas whose renderer comes before the canvas component: a placeholder here.
    Orlim::GameObject& nestedObject = scene.AddObject("Nested", &canvasObject);
    UI::UIVertex nestedQuad[4];
    MakeQuad(nestedQuad, 5, 5, 2, 2);
    CanvasRenderer& nestedRenderer = scene.Add<CanvasRenderer>(nestedObject);
    nestedRenderer.SetVertices(nestedQuad, 4);
    Canvas& nested = scene.Add<Canvas>(nestedObject);

    canvas.GetCanvasData().orderDirty = true;
    canvas.UpdateBatchOrder();
    // A second pass lays its slots over the storage of the first, here filled with other
    // bits: a slot made in the pass keeps none of them.
    for (UI::UIInstruction& slot : canvas.GetCanvasData().instructions)
        std::memset(static_cast<void*>(&slot), 0xA5, sizeof(slot));
    canvas.GetCanvasData().orderDirty = true;
    canvas.UpdateBatchOrder();
    int nestedSlots = 0;
    for (const UI::UIInstruction& slot : canvas.GetCanvasData().instructions)
        nestedSlots += slot.isNestedCanvas ? 1 : 0;
    EXPECT_EQ(1, nestedSlots) << "only the nested canvas's placeholder";
    std::vector<std::vector<uint8_t>> inPass, synced;
    for (const UI::UIInstruction& slot : canvas.GetCanvasData().instructions)
        inPass.push_back(SlotBits(slot));
    for (CanvasRenderer* renderer : renderers)
    {
        EXPECT_EQ(0, renderer->GetSyncFlags());
        renderer->DirtySyncTypeFlag(CanvasRenderer::kSyncAll);
    }
    UI::GetCanvasManager().UpdateDirtyRenderers(&canvas);
    for (const UI::UIInstruction& slot : canvas.GetCanvasData().instructions)
        synced.push_back(SlotBits(slot));
    ASSERT_EQ(inPass.size(), synced.size());
    ASSERT_EQ(renderers.size() + masks + 1, inPass.size()) << "one slot per element, one more per mask, one for the nested canvas";
    EXPECT_EQ(&nested, nestedRenderer.GetCanvas());
    EXPECT_EQ(-1, nestedRenderer.GetRelativeDepth());
    for (size_t i = 0; i < inPass.size(); ++i)
        ASSERT_EQ(synced[i], inPass[i]) << "slot " << i;

    const auto alphaOf = [&](int element) { return canvas.GetCanvasData().instructions[renderers[element]->GetRelativeDepth()].inheritedAlpha; };
    EXPECT_EQ(1.0f, alphaOf(0)) << "groups on the canvas's object and above it do not count";
    EXPECT_EQ(1.0f, alphaOf(1)) << "under the canvas";
    EXPECT_EQ(0.5f, alphaOf(2)) << "under the faded object";
    EXPECT_EQ(1.0f, alphaOf(3)) << "under a disabled group";
    EXPECT_EQ(0.3f, alphaOf(1 + 7)) << "under a group that ignores its parents";
    EXPECT_EQ(0.6f * 0.3f, alphaOf(1 + 3)) << "a group of its own, under a group that ignores its parents";
    EXPECT_EQ(0.6f * 0.5f, alphaOf(1 + 25)) << "a group of its own, under the faded object";
    EXPECT_EQ(0.7f, alphaOf(1 + 32)) << "a group of its own after its renderer, under the canvas";
}

namespace
{
    float FromBits(uint32_t bits)
    {
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
}

TEST(CanvasSlotGeometry, APlainSlotAppendedInOneCallHoldsTheBitsOfTheSlotSync)
{
    // The order pass appends a plain element's slot, handle and geometry in one call, built
    // for the processor at hand; the canvas sync takes the same geometry step by step on a
    // made slot. Matrices and vertex positions draw NaNs of different payloads and signs,
    // infinities, -0 and ties; vertex counts run from none to past two quads: the slots must
    // agree bit for bit, NaN payloads included, and their bounds must be those of a box
    // that takes the positions one by one.
    uint32_t seed = 97;
    const auto next = [&seed]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    const float special[] = { FromBits(0x7fc00001u), FromBits(0xffc00005u), FromBits(0x7fa00003u), FromBits(0xff800009u), INFINITY, -INFINITY, -0.0f, 0.0f, 1.0f, -1.0f };
    const auto value = [&]() {
        const uint32_t pick = next() % 24;
        return pick < 10 ? special[pick] : (float(next() % 2001) - 1000.0f) / 37.0f;
    };
    const int kSlots = 720;
    UI::CanvasData data(kMemTempAlloc);
    std::vector<UI::CanvasHandle> handles(kSlots);
    std::vector<std::vector<UI::UIVertex>> vertices(kSlots);
    std::vector<UI::UIInstruction> expected;
    int valid = 0;
    for (int i = 0; i < kSlots; ++i)
    {
        // A new canvas matrix now and then: the call reads the data's own.
        if (i % 40 == 0)
            for (int e = 0; e < 16; ++e)
                data.matrix.GetPtr()[e] = i % 80 == 0 ? Matrix4x4f::identity.GetPtr()[e] : value();
        Matrix4x4f element;
        for (int e = 0; e < 16; ++e)
            element.GetPtr()[e] = i % 3 == 0 ? Matrix4x4f::identity.GetPtr()[e] : value();
        const int count = i % 10;
        vertices[i].resize(count, UI::DefaultUIVertex());
        for (UI::UIVertex& v : vertices[i])
        {
            // Mostly finite, flat or tied positions, so that footprints are often taken.
            const bool finite = next() % 4 != 0;
            v.position = finite ? Vector3f(float(next() % 5) - 2.0f, -0.0f, i % 2 == 0 ? 0.0f : float(next() % 3)) : Vector3f(value(), value(), value());
            v.normal = Vector3f(value(), 0, 0);
        }
        const UI::UIInstruction::PlainElement plain = { int(i % 7), int(i % 5), int(data.instructions.size()), ColorRGBAf(0.5f, value(), 1, 0.25f),
                                                        i % 4 == 0 ? 0.5f : 1.0f, count != 0 ? vertices[i].data() : nullptr, count };
        UI::AppendPlainSlot(data, handles[i], plain, element);

        UI::UIInstruction slot(plain);
        slot.transform = element;
        UI::SyncSlotGeometry(UI::SlotGeometry{ &slot, &data.matrix, true, true });
        MinMaxAABB box;
        for (const UI::UIVertex& v : vertices[i])
            box.Encapsulate(v.position);
        EXPECT_EQ(0, std::memcmp(&box.GetMin(), &slot.bounds.GetMin(), sizeof(Vector3f))) << "slot " << i;
        EXPECT_EQ(0, std::memcmp(&box.GetMax(), &slot.bounds.GetMax(), sizeof(Vector3f))) << "slot " << i;
        valid += slot.worldRect.width != 0 || slot.worldRect.height != 0 ? 1 : 0;
        expected.push_back(slot);
    }
    ASSERT_EQ(size_t(kSlots), data.instructions.size());
    ASSERT_EQ(size_t(kSlots), data.handles.size());
    EXPECT_GT(valid, kSlots / 4) << "footprints are taken";
    for (int i = 0; i < kSlots; ++i)
    {
        ASSERT_EQ(SlotBits(expected[i]), SlotBits(data.instructions[i])) << "slot " << i << " with " << i % 10 << " vertices";
        EXPECT_EQ(&handles[i], data.handles[i]);
        EXPECT_EQ(&data, handles[i].canvasData);
        EXPECT_EQ(i, handles[i].relativeDepth);
        EXPECT_EQ(i, handles[i].handleIndex);
        EXPECT_EQ(-1, handles[i].absoluteDepth) << "numbering is the order pass's";
    }
    EXPECT_FALSE(data.dirty) << "the dirty bits are the order pass's to set";
    EXPECT_FALSE(data.orderDirty);
}

namespace
{
    // What an order pass left: the bits of every slot and the event number of every handle.
    struct PassRecord
    {
        std::vector<std::vector<uint8_t>> slots;
        std::vector<int> numbers;
    };
    PassRecord RecordPass(const UI::CanvasData& data)
    {
        PassRecord record;
        for (const UI::UIInstruction& slot : data.instructions)
            record.slots.push_back(SlotBits(slot));
        for (const UI::CanvasHandle* handle : data.handles)
            record.numbers.push_back(handle->absoluteDepth);
        return record;
    }
}

TEST(CanvasOrderPassSync, AFirstPassOverMovedElementsHoldsTheBitsAndEventIndexesOfThePlainWay)
{
    // One pass right after the hierarchy changed: some elements moved since their matrix was
    // last composed, others not, masks whose unmask slots fall between elements, inactive
    // elements held back for the canvas's sync and elements on objects with more than a
    // renderer. The slots must be those a canvas sync of every step writes, and the event
    // indexes those the numbering over the handle list gives.
    UIScene scene;
    Orlim::GameObject& canvasObject = scene.AddObject("Canvas");
    Canvas& canvas = scene.Add<Canvas>(canvasObject);
    canvas.SetRenderMode(Canvas::kScreenSpaceOverlay);
    UIScene::Rect(canvasObject).SetAnchoredPosition(Vector2f(3, -2));
    std::vector<CanvasRenderer*> renderers;
    std::vector<Orlim::GameObject*> objects;
    const int kElements = 160;
    for (int i = 0; i < kElements; ++i)
    {
        Orlim::GameObject* parent = i % 6 == 5 && !objects.empty() ? objects.back() : &canvasObject;
        Orlim::GameObject& element = scene.AddObject("Element", parent);
        objects.push_back(&element);
        CanvasRenderer& renderer = scene.Add<CanvasRenderer>(element);
        renderers.push_back(&renderer);
        UI::UIVertex quads[8];
        MakeQuad(quads, float(i % 16) * 3, float(i / 16) * 3, 2, 2);
        MakeQuad(quads + 4, float(i % 16) * 3 + 1, -0.0f, 2, -0.0f);
        renderer.SetVertices(quads, i % 5 == 0 ? 8 : 4);
        renderer.SetColor(ColorRGBAf(1, float(i % 4) * 0.25f, 0.5f, 1));
        renderer.SetIsMask(i % 23 == 4);
        UIScene::Rect(element).SetAnchoredPosition(Vector2f(float(i % 7), -float(i % 3)));
        if (i % 4 == 1)
            UIScene::Rect(element).SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, float(i % 5) * 0.4f)));
        if (i % 19 == 7)
            element.Deactivate(Orlim::kNormalDeactivate);
        // A group after the renderer: not a plain leaf.
        if (i % 29 == 11)
            scene.Add<UI::CanvasGroup>(element).SetAlpha(0.8f);
    }
    canvas.GetCanvasData().orderDirty = true;
    canvas.UpdateBatchOrder();
    // Every element's matrix is composed; half of them move again, and the next pass finds
    // their matrices stale.
    int stale = 0;
    for (int i = 0; i < kElements; ++i)
    {
        Transform& transform = UIScene::Rect(*objects[i]);
        transform.GetLocalToWorldMatrix();
        ASSERT_NE(nullptr, transform.GetCurrentLocalToWorldMatrix()) << "composed";
    }
    for (int i = 0; i < kElements; ++i)
    {
        Transform& transform = UIScene::Rect(*objects[i]);
        if (i % 2 == 0)
        {
            UIScene::Rect(*objects[i]).SetAnchoredPosition(Vector2f(float(i % 9) + 0.5f, 1.25f));
            stale += transform.GetCurrentLocalToWorldMatrix() == nullptr ? 1 : 0;
        }
    }
    EXPECT_GE(stale, kElements / 2) << "moved elements are composed again when asked";
    canvas.GetCanvasData().orderDirty = true;
    canvas.UpdateBatchOrder();

    const UI::CanvasData& data = canvas.GetCanvasData();
    const PassRecord pass = RecordPass(data);
    const std::vector<std::vector<uint8_t>>& inPass = pass.slots;
    const std::vector<int>& numbers = pass.numbers;
    for (CanvasRenderer* renderer : renderers)
    {
        if (renderer->IsActive())
        {
            EXPECT_EQ(0, renderer->GetSyncFlags());
        }
        renderer->DirtySyncTypeFlag(CanvasRenderer::kSyncAll);
    }
    UI::GetCanvasManager().UpdateDirtyRenderers(&canvas);
    ASSERT_EQ(inPass.size(), data.instructions.size());
    for (size_t i = 0; i < inPass.size(); ++i)
        ASSERT_EQ(SlotBits(data.instructions[i]), inPass[i]) << "slot " << i;
    for (const UI::CanvasHandle* handle : data.handles)
        const_cast<UI::CanvasHandle*>(handle)->absoluteDepth = -7;
    canvas.UpdateEventIndexes();
    ASSERT_EQ(numbers.size(), data.handles.size());
    for (size_t h = 0; h < numbers.size(); ++h)
        EXPECT_EQ(data.handles[h]->absoluteDepth, numbers[h]) << "handle " << h;
    EXPECT_GT(data.instructions.size(), renderers.size()) << "unmask slots";
}

TEST(CanvasSlotGeometry, ClearingTheDataDetachesItsOwnHandlesOnlyAtEveryListSize)
{
    // Clearing walks the handle list with its entries asked for some places ahead: lists from
    // none to past that distance, with removed entries (null) and entries whose handle has
    // since been attached elsewhere. Every handle of this data is detached, the others keep
    // their attachment, and both lists end empty.
    const size_t kSizes[] = { 0, 1, 2, 7, 8, 9, 10, 16, 17, 40 };
    for (size_t size : kSizes)
    {
        SCOPED_TRACE(testing::Message() << size << " handles");
        UI::CanvasData data(kMemTempAlloc), other(kMemTempAlloc);
        std::vector<UI::CanvasHandle> handles(size);
        std::vector<int> otherIndex(size, -1);
        for (size_t i = 0; i < size; ++i)
        {
            UI::AddCanvasRendererToCanvas(handles[i], data);
            handles[i].absoluteDepth = int(i) + 100;
        }
        for (size_t i = 0; i < size; ++i)
        {
            if (i % 5 == 3)
                UI::RemoveCanvasRendererFromCanvas(handles[i], data);
            else if (i % 7 == 2)
            {
                otherIndex[i] = int(other.handles.size());
                UI::AddCanvasRendererToCanvas(handles[i], other);
            }
        }
        // Exactly full: the walk must not read past the last entry.
        data.handles.shrink_to_fit();
        UI::ClearCanvasData(data);
        EXPECT_TRUE(data.handles.empty());
        EXPECT_TRUE(data.instructions.empty());
        for (size_t i = 0; i < size; ++i)
        {
            const UI::CanvasHandle& handle = handles[i];
            if (otherIndex[i] >= 0)
            {
                EXPECT_EQ(&other, handle.canvasData) << "handle " << i;
                EXPECT_EQ(otherIndex[i], handle.handleIndex) << "handle " << i;
                EXPECT_EQ(int(i) + 100, handle.absoluteDepth) << "handle " << i << " keeps its number";
                continue;
            }
            EXPECT_EQ(nullptr, handle.canvasData) << "handle " << i;
            EXPECT_EQ(-1, handle.relativeDepth) << "handle " << i;
            EXPECT_EQ(-1, handle.handleIndex) << "handle " << i;
            EXPECT_EQ(-1, handle.absoluteDepth) << "handle " << i;
        }
    }
}

TEST(CanvasOrderPassSync, PlainElementsBetweenOtherAttachesTakeTheEventNumbersOfTheirPlacesInTheHandleList)
{
    // The order pass numbers a plain element by its place in the handle list, and every other
    // attach (a mask, its unmask slot closed before a sibling or at the end of the walk, an
    // inactive element, itself or under an inactive parent) from the first handle it adds. Each case lays such elements out among
    // plain ones, first, last and back to back: every handle must hold its place, the number
    // the numbering over the handle list gives, and every slot the bits a canvas sync of every
    // step writes.
    // p plain leaf, m mask leaf, M mask over a plain leaf, N mask over a mask over a plain leaf,
    // i inactive leaf, I leaf active itself under an inactive element, x plain element over a
    // plain leaf, g a group after the renderer.
    const char* const kCases[] = { "", "p", "m", "i", "d", "pm", "mp", "Mp", "pM", "Np", "pN", "NN", "pip", "pxp", "pIp", "I", "gpg", "mmpp", "xNipgMm", "ixiI", "ppppppppppmpppppppppN" };
    for (const char* layout : kCases)
    {
        SCOPED_TRACE(layout);
        UIScene scene;
        Orlim::GameObject& canvasObject = scene.AddObject("Canvas");
        Canvas& canvas = scene.Add<Canvas>(canvasObject);
        canvas.SetRenderMode(Canvas::kScreenSpaceOverlay);
        std::vector<CanvasRenderer*> renderers;
        int made = 0;
        const auto element = [&](Orlim::GameObject& parent, bool mask) -> Orlim::GameObject& {
            Orlim::GameObject& object = scene.AddObject("Element", &parent);
            CanvasRenderer& renderer = scene.Add<CanvasRenderer>(object);
            renderers.push_back(&renderer);
            UI::UIVertex quad[4];
            MakeQuad(quad, float(made % 8) * 3, float(made / 8) * 3, 2, 2);
            renderer.SetVertices(quad, 4);
            renderer.SetColor(ColorRGBAf(1, float(made % 4) * 0.25f, 0.5f, 1));
            renderer.SetIsMask(mask);
            UIScene::Rect(object).SetAnchoredPosition(Vector2f(float(made % 5), -float(made % 3)));
            ++made;
            return object;
        };
        for (const char* c = layout; *c != 0; ++c)
        {
            switch (*c)
            {
                case 'p': element(canvasObject, false); break;
                case 'm': element(canvasObject, true); break;
                case 'M': element(element(canvasObject, true), false); break;
                case 'N': element(element(element(canvasObject, true), true), false); break;
                case 'i': element(canvasObject, false).Deactivate(Orlim::kNormalDeactivate); break;
                case 'x': element(element(canvasObject, false), false); break;
                case 'I':
                {
                    Orlim::GameObject& parent = element(canvasObject, false);
                    element(parent, false);
                    parent.Deactivate(Orlim::kNormalDeactivate);
                    break;
                }
                case 'g': scene.Add<UI::CanvasGroup>(element(canvasObject, false)).SetAlpha(0.5f); break;
            }
        }
        for (int pass = 0; pass < 2; ++pass)
        {
            canvas.GetCanvasData().orderDirty = true;
            canvas.UpdateBatchOrder();
        }
        const UI::CanvasData& data = canvas.GetCanvasData();
        ASSERT_EQ(data.instructions.size(), data.handles.size()) << "no nested canvas: a handle for every slot";
        for (size_t h = 0; h < data.handles.size(); ++h)
        {
            ASSERT_NE(nullptr, data.handles[h]);
            EXPECT_EQ(int(h), data.handles[h]->handleIndex) << "handle " << h;
            EXPECT_EQ(int(h), data.handles[h]->absoluteDepth) << "handle " << h;
        }
        // An inactive element, itself or through a parent, is attached but its sync held back.
        for (size_t r = 0; r < renderers.size(); ++r)
            EXPECT_EQ(renderers[r]->IsActive(), renderers[r]->GetSyncFlags() == 0) << "renderer " << r;
        const PassRecord record = RecordPass(data);
        for (CanvasRenderer* renderer : renderers)
            renderer->DirtySyncTypeFlag(CanvasRenderer::kSyncAll);
        UI::GetCanvasManager().UpdateDirtyRenderers(&canvas);
        ASSERT_EQ(record.slots.size(), data.instructions.size());
        for (size_t i = 0; i < record.slots.size(); ++i)
            ASSERT_EQ(SlotBits(data.instructions[i]), record.slots[i]) << "slot " << i;
        for (const UI::CanvasHandle* handle : data.handles)
            const_cast<UI::CanvasHandle*>(handle)->absoluteDepth = -7;
        canvas.UpdateEventIndexes();
        for (size_t h = 0; h < record.numbers.size(); ++h)
            EXPECT_EQ(data.handles[h]->absoluteDepth, record.numbers[h]) << "handle " << h;
    }
}

TEST(CanvasOrderPassSync, RunsOfPlainSiblingsOfEverySizeHoldTheCanvasHandlesNumbersAndBitsOfThePlainWay)
{
    // Runs of plain leaves under one object, from none to past several growths of the lists
    // that start empty, some broken by a mask or a leaf moved since its matrix was composed,
    // the first half made before the canvas, so that only the pass tells them theirs: each
    // renderer must know its canvas, hold the handle of its slot and the event number of its
    // place, and its slot the bits a canvas sync of every step writes.
    struct Case { int elements; int maskAt; };
    const Case kCases[] = { { 0, -1 }, { 1, -1 }, { 1, 0 }, { 2, -1 }, { 7, 3 }, { 8, -1 }, { 9, 8 }, { 64, -1 }, { 65, 0 }, { 300, 129 } };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.elements << " elements, mask at " << c.maskAt);
        UIScene scene;
        Orlim::GameObject& canvasObject = scene.AddObject("Canvas");
        Canvas* made = nullptr;
        const auto makeCanvas = [&]() {
            made = &scene.Add<Canvas>(canvasObject);
            made->SetRenderMode(Canvas::kScreenSpaceOverlay);
            UIScene::Rect(canvasObject).SetAnchoredPosition(Vector2f(-4, 6));
        };
        std::vector<CanvasRenderer*> renderers;
        std::vector<Orlim::GameObject*> objects;
        for (int i = 0; i < c.elements; ++i)
        {
            if (i == c.elements / 2)
                makeCanvas();
            Orlim::GameObject& element = scene.AddObject("Element", &canvasObject);
            objects.push_back(&element);
            CanvasRenderer& renderer = scene.Add<CanvasRenderer>(element);
            renderers.push_back(&renderer);
            UI::UIVertex quads[8];
            MakeQuad(quads, float(i % 12) * 3, float(i / 12) * 3, 2, i % 3 == 0 ? -0.0f : 2);
            MakeQuad(quads + 4, -0.0f, float(i % 5), 1, 1);
            renderer.SetVertices(quads, i % 4 == 3 ? 8 : 4);
            renderer.SetColor(ColorRGBAf(1, float(i % 5) * 0.25f, 0.5f, float(i % 2)));
            renderer.SetIsMask(i == c.maskAt);
            UIScene::Rect(element).SetAnchoredPosition(Vector2f(float(i % 9) - 4, float(i % 7)));
            if (i % 3 == 1)
                UIScene::Rect(element).SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, float(i % 4) * 0.7f)));
        }
        if (made == nullptr)
            makeCanvas();
        Canvas& canvas = *made;
        for (int i = 0; i < c.elements / 2; ++i)
            ASSERT_EQ(nullptr, renderers[i]->GetCanvas()) << "made before the canvas";
        canvas.GetCanvasData().orderDirty = true;
        canvas.UpdateBatchOrder();
        // Every third leaf moves: the next pass composes its matrix again.
        for (int i = 0; i < c.elements; i += 3)
            UIScene::Rect(*objects[i]).SetAnchoredPosition(Vector2f(float(i % 5) + 0.25f, -1.5f));
        canvas.GetCanvasData().orderDirty = true;
        canvas.UpdateBatchOrder();

        const UI::CanvasData& data = canvas.GetCanvasData();
        ASSERT_EQ(size_t(c.elements + (c.maskAt >= 0 ? 1 : 0)), data.instructions.size());
        ASSERT_EQ(data.instructions.size(), data.handles.size());
        for (int i = 0; i < c.elements; ++i)
        {
            const CanvasRenderer& renderer = *renderers[i];
            const UI::CanvasHandle& handle = renderer.GetHandle();
            EXPECT_EQ(&canvas, renderer.GetCanvas()) << "element " << i;
            EXPECT_EQ(0, renderer.GetSyncFlags()) << "element " << i;
            ASSERT_EQ(&data, handle.canvasData) << "element " << i;
            // The unmask slot of a mask follows its subtree, here the mask itself.
            const int slot = i + (c.maskAt >= 0 && i > c.maskAt ? 1 : 0);
            EXPECT_EQ(slot, handle.relativeDepth) << "element " << i;
            EXPECT_EQ(slot, handle.handleIndex) << "element " << i;
            EXPECT_EQ(slot, handle.absoluteDepth) << "element " << i;
            EXPECT_EQ(&handle, data.handles[slot]) << "element " << i;
            EXPECT_EQ(slot, data.instructions[slot].depth) << "element " << i;
        }
        const PassRecord pass = RecordPass(data);
        const std::vector<std::vector<uint8_t>>& inPass = pass.slots;
        const std::vector<int>& numbers = pass.numbers;
        for (CanvasRenderer* renderer : renderers)
            renderer->DirtySyncTypeFlag(CanvasRenderer::kSyncAll);
        UI::GetCanvasManager().UpdateDirtyRenderers(&canvas);
        for (size_t i = 0; i < inPass.size(); ++i)
            ASSERT_EQ(SlotBits(data.instructions[i]), inPass[i]) << "slot " << i;
        canvas.UpdateEventIndexes();
        for (size_t h = 0; h < numbers.size(); ++h)
            EXPECT_EQ(data.handles[h]->absoluteDepth, numbers[h]) << "handle " << h;
    }
}

// A handler of "OnRectTransformDimensionsChange" that destroys the element's renderer at
// once: the move that sent it ends without the dead renderer, and the canvas goes on.
TEST_F(CanvasRendererTest, AHandlerOfTheDimensionsChangeMayDestroyTheRenderer)
{
    m_Canvas->SetPixelPerfect(true);
    Orlim::GameObject& doomed = m_Scene.AddObject("Doomed", &m_Canvas->GetGameObject());
    CanvasRenderer& renderer = m_Scene.Add<CanvasRenderer>(doomed);
    AddDimensionsLog(m_Scene, doomed);
    const int rendererID = renderer.GetInstanceID();
    int destroyed = 0;
    DestroyOnceOnHearing("OnRectTransformDimensionsChange", doomed, renderer, destroyed);
    m_Scene.Rect(doomed).SetLocalPosition(Vector3f(3, 4, 0));
    UIMessageHook() = nullptr;
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(nullptr, Object::IDToPointer(rendererID));
    EXPECT_EQ(nullptr, doomed.QueryComponent<CanvasRenderer>());
    Sync();
    m_Scene.Rect(*m_Element).SetLocalPosition(Vector3f(1, 1, 0));
    EXPECT_EQ(m_Canvas, m_Renderer->GetCanvas());
    EXPECT_TRUE(m_Renderer->GetHandle().IsAttached());
}
