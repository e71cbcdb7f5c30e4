/*
 * Checks which canvas batches the canvas manager's emit passes hand over for drawing, to which
 * container and in what order. The fixture builds canvases, elements and cameras in a test scene
 * on a recording graphics device, a test runs one emit pass, and the queued requests are compared
 * by mesh pointer with the canvases' batches. World geometry is read from the renderer scene's
 * container, camera geometry from the camera's own. Requests, batch meshes, scene objects and
 * material depend on one another, so the teardown order matters.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestScene.h"

using UI::Canvas;
using UI::CanvasRenderer;

namespace
{
    // Canvases whose batches the passes queue as draw requests; the requests are read
    // back from the scene's and the camera's containers.
    class CanvasDrawingTest : public ::testing::Test
    {
    protected:
        // The scene already exists here, made by its member initializer; the device, the window
        // size and the material have to be in place before a test adds canvases and emits.
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            GetRenderManager().SetWindowRect(Rectf(0, 0, 800, 600));
            Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetClassIDStatic(), 0, kMemShader, kObjectCreateRegisterLocked));
            shader->SetScript(std::string("Shader \"Test/Flat\" { SubShader { Pass { } } }"));
            // Whatever goes into this list is destroyed by TearDown in the order it was added,
            // once the scene is gone.
            m_Made.push_back(shader);
            m_Material = Orlim::Material::CreateMaterial(*shader, 0);
            m_Made.push_back(m_Material);
        }

        void TearDown() override
        {
            // The queued requests point at the batch meshes, so they are dropped before the loop
            // below destroys those meshes.
            Orlim::GetRendererScene().ClearIntermediateRenderers();
            for (Canvas* canvas : m_Canvases)
                UI::DestroyBatchOutput(canvas->GetBatches());
            // The canvas pointers collected by AddCanvas belong to the scene and dangle after this
            // reset, so their batches had to go first. The elements go here too, before the
            // material they were given.
            m_Scene.reset();
            for (Object* object : m_Made)
                DestroySingleObject(object);
            GetRenderManager().SetWindowRect(Rectf(0, 0, 0, 0));
            SetGfxDevice(nullptr);
        }

        // Adds a canvas and records it, so that TearDown can destroy its batch output. A canvas
        // made without this helper would miss that step.
        Canvas& AddCanvas(const char* name, Orlim::GameObject* parent, Canvas::RenderMode mode, Camera* camera = nullptr)
        {
            Orlim::GameObject& gameObject = m_Scene->AddObject(name, parent);
            Canvas& canvas = m_Scene->Add<Canvas>(gameObject);
            // The camera is set before the mode, so that the switch to a camera mode already finds
            // it.
            if (camera != nullptr)
                canvas.SetCamera(camera);
            canvas.SetRenderMode(mode);
            m_Canvases.push_back(&canvas);
            return canvas;
        }

        // The element is a 10 by 10 quad with the fixture's material, which gives its canvas
        // something to batch. It is parented to the canvas's object, and elements added to one
        // canvas follow each other as siblings.
        CanvasRenderer& AddElement(Canvas& canvas, const char* name)
        {
            Orlim::GameObject& gameObject = m_Scene->AddObject(name, &canvas.GetGameObject());
            CanvasRenderer& renderer = m_Scene->Add<CanvasRenderer>(gameObject);
            UI::UIVertex quad[4];
            MakeQuad(quad, 0, 0, 10, 10);
            renderer.SetVertices(quad, 4);
            renderer.SetMaterial(m_Material, nullptr);
            return renderer;
        }

        Camera& AddCamera()
        {
            Orlim::GameObject& gameObject = m_Scene->AddObject("Camera", nullptr, false);
            return m_Scene->Add<Camera>(gameObject);
        }

        // Collects the requests in container order, which the tests compare with the expected
        // drawing order. The cast is unchecked, so the container may hold nothing but mesh
        // requests. The pointers are borrowed from the container and must not be used after it is
        // cleared.
        static std::vector<const MeshIntermediateRenderer*> Requests(const IntermediateRenderers& container)
        {
            std::vector<const MeshIntermediateRenderer*> requests;
            for (size_t i = 0; i < container.GetRendererCount(); ++i)
                requests.push_back(static_cast<const MeshIntermediateRenderer*>(container.GetSceneNodes()[i].renderer));
            return requests;
        }
        static std::vector<const MeshIntermediateRenderer*> SceneRequests() { return Requests(Orlim::GetRendererScene().GetIntermediateRenderers()); }
        // A canvas has batches once a pass has built them, so this is called after an emit; with
        // an empty list, at() throws instead of reading past the end.
        static Mesh* BatchMesh(const Canvas& canvas) { return canvas.GetBatches().at(0).mesh; }

        // Reads the depth test mode from the property sheet shared by the shader passes. An unset
        // property gives -1, which cannot be mistaken for the 4 a test expects.
        static float GUIZTestMode()
        {
            const Techne::PropertySheet::Floats& floats = Techne::g_SharedPassContext->properties.GetFloatsMap();
            const auto found = floats.find(Techne::FastPropertyName(UI::kGUIZTestModeName));
            return found != floats.end() ? found->second : -1.0f;
        }

        GfxDeviceRecording m_Device;
        // Held by pointer so that TearDown can destroy the scene at a chosen point: after the
        // batches, but before the material and the device.
        std::unique_ptr<UIScene> m_Scene = std::make_unique<UIScene>();
        std::vector<Canvas*> m_Canvases;
        std::vector<Object*> m_Made;
        Orlim::Material* m_Material = nullptr;
    };
}

TEST_F(CanvasDrawingTest, AFadedOutCanvasEmitsNothingButKeepsItsOrderAndSlots)
{
    Canvas& canvas = AddCanvas("World", nullptr, Canvas::kWorldSpace);
    CanvasRenderer& element = AddElement(canvas, "Element");
    UI::CanvasGroup& group = m_Scene->Add<UI::CanvasGroup>(canvas.GetGameObject());
    // An alpha of 0 on the canvas's own object fades out the whole canvas, while its element stays
    // active and keeps its vertices.
    group.SetAlpha(0);
    UI::GetCanvasManager().EmitWorldGeometry();
    EXPECT_TRUE(SceneRequests().empty());
    EXPECT_EQ(canvas.GetCanvasData().instructions.size(), 1u);
    EXPECT_EQ(element.GetRelativeDepth(), 0) << "the element keeps its slot";
    // The mode is set although the pass queued nothing, so it does not depend on a visible canvas.
    EXPECT_EQ(GUIZTestMode(), 4.0f) << "geometry for cameras tests depth";

    // Nothing else changes between the two passes, so the single request that appears now comes
    // from the alpha alone.
    group.SetAlpha(1);
    UI::GetCanvasManager().EmitWorldGeometry();
    ASSERT_EQ(SceneRequests().size(), 1u);
    EXPECT_EQ(SceneRequests()[0]->GetMesh(), BatchMesh(canvas));
}

TEST_F(CanvasDrawingTest, ARootWithoutElementsPassesTheCallToItsNestedCanvasesInTheirListOrder)
{
    Canvas& root = AddCanvas("Root", nullptr, Canvas::kWorldSpace);
    Canvas& first = AddCanvas("First", &root.GetGameObject(), Canvas::kWorldSpace);
    Canvas& second = AddCanvas("Second", &root.GetGameObject(), Canvas::kWorldSpace);
    // The second canvas is moved ahead of the first, so that creation order and list order differ
    // and the test can tell which one the pass follows.
    second.SetSortingOrder(-1);
    AddElement(first, "A");
    AddElement(second, "B");
    UI::GetCanvasManager().EmitWorldGeometry();

    ASSERT_EQ(root.GetNestedCanvases().size(), 2u);
    EXPECT_EQ(root.GetNestedCanvases()[0], &second) << "the lower sorting order first";
    const std::vector<const MeshIntermediateRenderer*> requests = SceneRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]->GetMesh(), BatchMesh(second));
    EXPECT_EQ(requests[1]->GetMesh(), BatchMesh(first));
    // The priorities run on from one nested canvas to the next: 1 for the second, 2 for the first.
    // A count restarted for each canvas would give 1 twice.
    EXPECT_EQ(requests[0]->GetDistanceSortPriority(), 1);
    EXPECT_EQ(requests[1]->GetDistanceSortPriority(), 2) << "one counter for the pass";
}

TEST_F(CanvasDrawingTest, CameraCanvasesAreEmittedFarthestFirstForTheirCameraOnly)
{
    Camera& camera = AddCamera();
    Canvas& near = AddCanvas("Near", nullptr, Canvas::kScreenSpaceCamera, &camera);
    Canvas& far = AddCanvas("Far", nullptr, Canvas::kScreenSpaceCamera, &camera);
    // The nearer canvas was created first, so the expected order, 100 before 10, cannot come from
    // creation order.
    near.SetPlaneDistance(10);
    far.SetPlaneDistance(100);
    AddElement(near, "NearElement");
    AddElement(far, "FarElement");
    UI::GetCanvasManager().EmitScreenSpaceCamerasGeometry();

    EXPECT_TRUE(SceneRequests().empty());
    const std::vector<const MeshIntermediateRenderer*> requests = Requests(camera.GetIntermediateRenderers());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]->GetMesh(), BatchMesh(far));
    EXPECT_EQ(requests[0]->GetDistanceSortPriority(), 1);
    EXPECT_EQ(requests[1]->GetMesh(), BatchMesh(near));
    // Empties the camera's container, so that the check at the end sees what the per-camera pass
    // adds and not these two requests.
    camera.ClearIntermediateRenderers(0);

    // The per-camera pass of another camera skips them; a world canvas goes to every camera.
    Camera& other = AddCamera();
    Canvas& world = AddCanvas("World", nullptr, Canvas::kWorldSpace);
    AddElement(world, "WorldElement");
    UI::GetCanvasManager().EmitGeometryForCamera(&other);
    const std::vector<const MeshIntermediateRenderer*> forOther = Requests(other.GetIntermediateRenderers());
    ASSERT_EQ(forOther.size(), 1u);
    EXPECT_EQ(forOther[0]->GetMesh(), BatchMesh(world));
    EXPECT_TRUE(Requests(camera.GetIntermediateRenderers()).empty());
    // TearDown clears the renderer scene's container but no camera's, so this request is dropped
    // here, before the mesh it points at is destroyed.
    other.ClearIntermediateRenderers(0);
}
