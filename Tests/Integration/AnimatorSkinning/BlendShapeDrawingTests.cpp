// A skinned square whose one blend shape lifts it, drawn by a real camera on each headless
// device: the weight a script sets, and the shapes it gives the mesh anew, move the pixels
// by as much on every device, the render thread's too.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Misc/GameObjectUtility.h"

using namespace RenderLoopTesting;

namespace
{
    // The object model, the job workers and the animation module are the program's environment.
    const int kSquareSize = 32;
    const ColorRGBAf kBackground(0, 0, 1, 1), kSkin(1, 0, 0, 1);

    class BlendShapeDrawingTest : public SceneTest<kSquareSize, kSquareSize>
    {
    protected:
        typedef SceneTest<kSquareSize, kSquareSize> Base;

        void SetUp() override
        {
            Base::SetUp();
            if (m_Device == nullptr)
                return;
            // Two units of the world across the frame, 16 pixels a unit.
            m_Camera = &AddCamera(Vector3f(0, 0, -5), kBackground);
            m_Camera->SetOrthographic(true);
            m_Camera->SetOrthographicSize(1.0f);
            Orlim::Material& material = NewMaterial(NewShader(SolidShader("Test/BlendShapeSkin")), kSkin);

            // A square of half size 0.25 about the origin, all on one bone.
            m_Mesh = Produce<Mesh>();
            m_Mesh->Reset();
            m_Assets.push_back(m_Mesh);
            const Vector3f positions[4] = {Vector3f(-0.25f, -0.25f, 0), Vector3f(0.25f, -0.25f, 0), Vector3f(0.25f, 0.25f, 0),
                                           Vector3f(-0.25f, 0.25f, 0)};
            m_Mesh->SetVertices(positions, 4);
            const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
            m_Mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
            BoneInfluence weights[4];
            for (BoneInfluence& w : weights)
            {
                w.weight[0] = 1.0f;
                w.boneIndex[0] = 0;
            }
            m_Mesh->SetBoneWeights(weights, 4);
            Matrix4x4f bindPose;
            bindPose.SetIdentity();
            m_Mesh->SetBindposes(&bindPose, 1);
            Lift(0.5f);
            m_Mesh->RecalculateBounds();

            Orlim::GameObject& body = NewGameObject(Vector3f(0, 0, 0));
            Orlim::GameObject& bone = NewGameObject(Vector3f(0, 0, 0));
            m_Renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(body, "SkinnedMeshRenderer"));
            dynamic_array<PPtr<Transform> > bones(kMemTempAlloc);
            bones.push_back(PPtr<Transform>(bone.QueryComponent<Transform>()));
            m_Renderer->Setup(m_Mesh, bones);
            m_Renderer->SetMaterialCount(1);
            m_Renderer->SetMaterial(&material, 0);
            m_Renderer->SetUpdateWhenOffscreen(true);
            body.Activate();
        }

        // The mesh's one channel, a single frame at full weight 100, moves every vertex up by dy.
        void Lift(float dy)
        {
            BlendShapeData shapes;
            const std::vector<Vector3f> deltas(4, Vector3f(0, dy, 0));
            BlendShape frame;
            SetBlendShapeVertices(deltas, {}, {}, shapes.vertices, frame);
            shapes.shapes.push_back(frame);
            shapes.fullWeights.push_back(100.0f);
            BlendShapeChannel channel;
            InitializeChannel("Lift", 0, 1, channel);
            shapes.channels.push_back(channel);
            m_Mesh->SwapBlendShapeData(shapes);
        }

        // What the frame loop does: skin what the camera saw, draw, read back.
        std::vector<Pixel> Frame()
        {
            SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, nullptr);
            RenderFrame(*m_Camera);
            return ReadBack();
        }

        // The rows of the middle column the square covers, bottom row 0.
        static std::vector<int> CoveredRows(const std::vector<Pixel>& pixels)
        {
            std::vector<int> rows;
            for (int y = 0; y < kSquareSize; ++y)
            {
                const Pixel& p = pixels[size_t(y) * kSquareSize + kSquareSize / 2];
                if (p.r > 128 && p.b < 128)
                    rows.push_back(y);
            }
            return rows;
        }

        // Rows first..last inclusive.
        static std::vector<int> Rows(int first, int last)
        {
            std::vector<int> rows;
            for (int y = first; y <= last; ++y)
                rows.push_back(y);
            return rows;
        }

        Camera* m_Camera = nullptr;
        Mesh* m_Mesh = nullptr;
        SkinnedMeshRenderer* m_Renderer = nullptr;
    };

    class BlendShapeDrawingTestOnEachDevice : public OnEachHeadlessDevice<BlendShapeDrawingTest>
    {
    };
    INSTANTIATE_HEADLESS_DEVICES(BlendShapeDrawingTestOnEachDevice);
}

// The square spans y = -0.25..0.25 (rows 12 to 19); at weight 100 the shape lifts it by half
// a unit (rows 20 to 27), at 50 by a quarter (rows 16 to 23); shapes given anew that lower it
// by half a unit put it at rows 4 to 11 at full weight.
TEST_P(BlendShapeDrawingTestOnEachDevice, TheWeightAndNewShapesMoveTheSkinnedSquareByWhatTheyAsk)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    struct Step { const char* what; float weight; bool lower; int first, last; };
    const Step kSteps[] = {
        {"no weight", 0.0f, false, 12, 19},
        {"full weight", 100.0f, false, 20, 27},
        {"half weight", 50.0f, false, 16, 23},
        {"new shapes at full weight", 100.0f, true, 4, 11},
        {"new shapes without weight", 0.0f, true, 12, 19},
    };
    for (const Step& step : kSteps)
    {
        if (step.lower)
            Lift(-0.5f);
        m_Renderer->SetBlendShapeWeight(0, step.weight);
        EXPECT_EQ(CoveredRows(Frame()), Rows(step.first, step.last)) << step.what;
    }
}

// A frame shows the blend shapes it was drawn with: shapes given anew, or the mesh cleared,
// after the frame is drawn and before it is shown change only the frames after it (behind
// the render thread the skin is written when the thread reaches it).
TEST_P(BlendShapeDrawingTestOnEachDevice, ShapesChangedAfterAFrameIsDrawnLeaveThatFrameAsDrawn)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    struct Case { const char* what; bool clear; };
    const Case kCases[] = {{"new shapes", false}, {"mesh cleared", true}};
    for (const Case& c : kCases)
    {
        Lift(0.5f);
        m_Renderer->SetBlendShapeWeight(0, 100.0f);
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, nullptr);
        RenderFrame(*m_Camera);
        if (c.clear)
            m_Mesh->Clear(false);
        else
            Lift(-0.5f);
        EXPECT_EQ(CoveredRows(ReadBack()), Rows(20, 27)) << c.what << ": the frame drawn before";
        if (c.clear)
            break;
        EXPECT_EQ(CoveredRows(Frame()), Rows(4, 11)) << c.what << ": the next frame";
    }
}
