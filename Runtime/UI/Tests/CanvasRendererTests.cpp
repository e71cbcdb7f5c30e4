#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasDefaultMaterials.h"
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
    }
    SetManagerPtrInContext(kScriptMapperSlot, nullptr);
}
