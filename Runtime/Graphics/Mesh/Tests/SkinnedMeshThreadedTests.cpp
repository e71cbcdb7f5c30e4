// Skinning behind the threaded device: the geometry job runs when the render thread
// reaches it, after the main thread has gone on. Held back until the script-side
// change is made, it still writes the vertices of the frame that queued it.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestFixture.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
    // The recording device behind the client, keeping what each unmapped vertex range
    // held once its geometry job was done.
    class UnmapRecordingDevice : public GfxDeviceRecording
    {
    public:
        void EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten) override
        {
            GfxDeviceRecording::EndWriteVertices(buffer, bytesWritten);
            const uint8_t* data = GetBufferData(buffer);
            if (data != nullptr)
                s_Unmapped.assign(data, data + bytesWritten);
        }
        static std::vector<uint8_t> s_Unmapped;
    };
    std::vector<uint8_t> UnmapRecordingDevice::s_Unmapped;

    GfxDevice* CreateUnmapRecordingDevice() { return ORLIM_NEW(UnmapRecordingDevice, kMemGfxDevice)(); }

    // One channel "up" whose single frame (full weight 100) moves vertex 0 by dy.
    BlendShapeData RaiseVertex0(float dy, int vertexCount)
    {
        BlendShapeData shapes;
        std::vector<Vector3f> deltas(vertexCount, Vector3f(0, 0, 0));
        deltas[0] = Vector3f(0, dy, 0);
        BlendShape frame;
        frame.vertexCount = SetBlendShapeVertices(deltas, {}, {}, shapes.vertices, frame);
        shapes.shapes.push_back(frame);
        shapes.channels.resize(1);
        InitializeChannel("up", 0, 1, shapes.channels[0]);
        shapes.fullWeights.push_back(100.0f);
        return shapes;
    }

    class SkinnedMeshThreadedTest : public MeshSceneTest
    {
    protected:
        void SetUp() override
        {
            MeshSceneTest::SetUp();
            CreateJobSystem();
            UnmapRecordingDevice::s_Unmapped.clear();
            SetGLDeviceFactories(&CreateUnmapRecordingDevice, nullptr);
            m_Client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientThreaded));
            ASSERT_NE(m_Client, nullptr);
            ASSERT_TRUE(m_Client->IsThreaded());
            SetGfxDevice(m_Client);
        }
        void TearDown() override
        {
            if (m_Client != nullptr)
            {
                m_Client->GetWorker()->HoldForTests(false);
                m_Client->FinishRendering();
            }
            MeshSceneTest::TearDown();
            if (m_Client != nullptr)
            {
                // The base forgot the real device; the client's worker destroys it.
                SetRealGfxDevice(m_Client->GetRealDevice());
                ORLIM_DELETE(m_Client, kMemGfxDevice);
            }
            SetGfxThreadingMode(kGfxThreadingModeDirect);
            DestroyJobSystem();
        }

        GfxDeviceClient* m_Client = nullptr;
    };
}

// The frame asks for vertex 0 raised by its blend shape at full weight, (0, 1, 0); the
// render thread is held until the main thread has destroyed the mesh, cleared it, or
// given it other blend shapes.
TEST_F(SkinnedMeshThreadedTest, AQueuedSkinWritesTheBlendShapesOfTheFrameThatQueuedIt)
{
    struct Case
    {
        const char* what;
        std::function<void(Mesh*&)> change;
    };
    const Case kCases[] = {
        {"mesh destroyed",
         [this](Mesh*& mesh) {
             m_Meshes.erase(std::find(m_Meshes.begin(), m_Meshes.end(), mesh));
             DestroySingleObject(mesh);
             mesh = nullptr;
         }},
        {"mesh cleared", [](Mesh*& mesh) { mesh->Clear(false); }},
        {"new blend shapes", [](Mesh*& mesh) { mesh->SwapBlendShapeData(RaiseVertex0(4.0f, 3)); }},
    };
    for (const Case& c : kCases)
    {
        Mesh* mesh = &NewMesh();
        const Vector3f positions[3] = {Vector3f(0, -0.1f, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        const uint16_t triangle[3] = {0, 1, 2};
        mesh->SetVertices(positions, 3);
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles);
        mesh->SwapBlendShapeData(RaiseVertex0(1.0f, 3));
        mesh->RecalculateBounds();
        Orlim::GameObject& gameObject = NewGameObject();
        SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(gameObject);
        renderer.SetMesh(mesh);
        renderer.SetBlendShapeWeight(0, 100.0f);
        renderer.RendererBecameVisible();
        const uint32_t stride = mesh->GetVertexData().GetStream(0).stride;

        m_Client->FinishRendering();
        UnmapRecordingDevice::s_Unmapped.clear();
        m_Client->GetWorker()->HoldForTests(true);
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, nullptr);
        c.change(mesh);
        m_Client->GetWorker()->HoldForTests(false);
        m_Client->EndGeometryJobFrame();
        m_Client->FinishRendering();

        const std::vector<uint8_t>& written = UnmapRecordingDevice::s_Unmapped;
        ASSERT_EQ(written.size(), size_t(3 * stride)) << c.what;
        const Vector3f expected[3] = {Vector3f(0, 0.9f, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        for (int v = 0; v < 3; ++v)
        {
            Vector3f p;
            std::memcpy(&p, written.data() + v * stride, sizeof(p));
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p[k], expected[v][k], 1e-5f) << c.what << ": vertex " << v << " axis " << k;
        }
        renderer.SetMesh(nullptr);
    }
}
