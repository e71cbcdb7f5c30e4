// Small meshes of one material merged into one dynamic batch by the camera's render
// loop on the headless legacy device: the same pixels as drawn one by one.

#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Testing/LightTestScene.h"

using namespace RenderLoopTesting;

namespace
{
    // Adds a BuildSettings to the plain scene, because the test switches merging on and off
    // through its enableDynamicBatching.
    class DynamicBatchRenderTest : public SceneTest<64, 64>
    {
    protected:
        void SetUp() override
        {
            SceneTest<64, 64>::SetUp();
            m_Build = Produce<BuildSettings>();
            SetManagerPtrInContext(kBuildSettingsSlot, m_Build);
        }
        void TearDown() override
        {
            // The slot is emptied before the object is destroyed, so the context never holds a
            // dangling pointer; the base scene, set up first, goes last.
            SetManagerPtrInContext(kBuildSettingsSlot, nullptr);
            DestroySingleObject(m_Build);
            SceneTest<64, 64>::TearDown();
        }

        BuildSettings* m_Build = nullptr;
    };
}
namespace
{
class DynamicBatchRenderTestOnEachDevice : public OnEachHeadlessDevice<DynamicBatchRenderTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(DynamicBatchRenderTestOnEachDevice);
}


TEST_P(DynamicBatchRenderTestOnEachDevice, TwoLitCubesMergedIntoOneBatchShowTheSamePixelsAsDrawnOneByOne)
{
    if (m_Device == nullptr)
        return;
    LightTestScene lights;
    // A quarter turn about y swings the light's z axis onto x, across the camera's view. Cubes
    // square to the camera would show it no lit front, which is why both are turned below.
    Light& sun = lights.AddLight(kLightDirectional, Vector3f(0, 0, 0), 10.0f, AxisAngleToQuaternion(Vector3f(0, 1, 0), kPI / 2));
    sun.SetColor(ColorRGBAf(1, 1, 1, 1));
    sun.SetIntensity(1.0f);
    Camera& camera = AddCamera(Vector3f(0, 0, -5), ColorRGBAf(0, 0, 1, 1));
    // Both renderers share this one material, which lets them merge into one batch.
    Orlim::Material& material = NewMaterial(NewShader(LitShader("Test/Lit")), ColorRGBAf(1, 1, 1, 1));
    Mesh& cube = NewCube(0.5f);
    MeshRenderer& turned = AddMeshRenderer(Vector3f(-1.2f, 0, 0), cube, material);
    MeshRenderer& stretched = AddMeshRenderer(Vector3f(1.2f, 0, 0), cube, material);
    static_cast<Transform*>(turned.GetGameObject().QueryComponentTransform())->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), kPI / 4));
    // Non-uniformly scaled, it still joins the batch.
    Transform* transform = static_cast<Transform*>(stretched.GetGameObject().QueryComponentTransform());
    transform->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), -kPI / 6));
    // Under a non-uniform scale normals do not transform like positions. A merge that treated them
    // alike would shade this cube differently from the single draw, and the pixel comparison would
    // show it.
    transform->SetLocalScale(Vector3f(0.6f, 1.4f, 1.0f));

    // One frame with the device counting, with or without merging.
    auto renderCounted = [&](bool merge, GfxDeviceStats::DrawStats& stats) {
        // The scene and camera stay the same between the two calls, so this flag is the only thing
        // that can make the frames differ.
        m_Build->enableDynamicBatching = merge;
        BeginCountedFrame();
        RenderFrame(camera);
        // Counting ends before the pixels are read back, so the figures cover the rendered frame
        // alone.
        stats = EndCountedFrame();
        return ReadBack();
    };
    GfxDeviceStats::DrawStats merged, separate;
    const std::vector<Pixel> batched = renderCounted(true, merged);
    const std::vector<Pixel> oneByOne = renderCounted(false, separate);

    EXPECT_EQ(merged.batches, 1) << "one dynamic batch";
    EXPECT_EQ(merged.batchedCalls, 2) << "of both cubes";
    // Two cubes of 24 vertices, four for each of six faces, since corners are not shared between
    // faces with different normals.
    EXPECT_EQ(merged.batchedVerts, 48);
    EXPECT_EQ(merged.calls, 1) << "drawn by one call";
    EXPECT_EQ(separate.batches, 0);
    EXPECT_EQ(separate.calls, 2);

    // Both cubes are there and lit on their faces turned to the light.
    int lit = 0;
    // The background is pure blue, so a red value above 150 can only come from a lit cube. Without
    // this check two equally empty frames would pass the comparison.
    for (const Pixel& p : oneByOne)
        lit += p.r > 150 ? 1 : 0;
    EXPECT_GT(lit, 50);
    int differing = 0;
    for (size_t i = 0; i < batched.size(); ++i)
    {
        // The largest difference over red, green and blue; alpha is left out. The match must be
        // exact, as any value but 0 counts.
        const int d = std::max({std::abs(int(batched[i].r) - int(oneByOne[i].r)), std::abs(int(batched[i].g) - int(oneByOne[i].g)),
                                std::abs(int(batched[i].b) - int(oneByOne[i].b))});
        if (d != 0)
        {
            ++differing;
            // The index is turned back into column and row of the 64 wide picture: 130 is reported
            // as 2,2.
            ADD_FAILURE() << "pixel " << i % 64 << "," << i / 64 << ": " << batched[i] << " merged, " << oneByOne[i] << " one by one";
            // Ends the loop at the sixth differing pixel, so a wholly wrong frame does not flood
            // the log with 4096 failures.
            if (differing > 5)
                break;
        }
    }
}
