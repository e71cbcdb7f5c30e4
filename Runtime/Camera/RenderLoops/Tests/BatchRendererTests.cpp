// The batcher, the per-object constant caches and the pass order, against the null
// device with renderers that record what they were asked to draw.

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardPassOrder.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Drives the batcher, the constant caches, the pass sorting, the sky sphere and a camera's
    // render decisions without real graphics output, and checks what comes out. gDraws is the
    // shared log: recording renderers append one string per draw request, so a test reads the
    // batching off the strings and their order. The fixture empties that log and installs a null
    // device before a test body runs, and constants written by the code under test are read back
    // from that device. The sorting and sky tests need neither, and the camera test installs a
    // device of its own.
    std::vector<std::string> gDraws;

    // Logs a request instead of drawing. The name identifies the object in gDraws; the type and
    // the batchable flag are the two properties by which a test steers the batcher.
    class RecordingRenderer : public BaseRenderer
    {
    public:
        RecordingRenderer(const char* name, RendererType type = kRendererMesh, bool batchable = true)
            : BaseRenderer(type), m_Name(name), m_Batchable(batchable) {}
        // A single draw is logged as name:subset, such as "c:0", which keeps it distinct from a
        // multi-draw entry.
        void Render(int subset, const ChannelAssigns&) override { gDraws.push_back(m_Name + ":" + std::to_string(subset)); }
        // One call leaves one entry however many instances it holds: a and b together become
        // "multi a b", in instance order. The cast holds because the tests add only
        // RecordingRenderer objects to a batch.
        void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns&) override
        {
            std::string draw = "multi";
            for (size_t i = 0; i < data.count; ++i)
                draw += " " + static_cast<RecordingRenderer*>(data.instances[i].renderer)->m_Name;
            gDraws.push_back(draw);
        }
        bool AllowsBatching() const override { return m_Batchable; }
        int GetLayer() const override { return 0; }
        int GetMaterialCount() const override { return 0; }
        PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
        void UpdateTransformInfo() override {}
        // Fills the base class's static lightmap slot directly, index and scale/offset together,
        // so a case can pair any index with the same scale/offset.
        void SetLightmap(uint16_t index, const Vector4f& st)
        {
            m_LightmapIndex[kStaticLightmap] = index;
            m_LightmapST[kStaticLightmap] = st;
        }

    private:
        std::string m_Name;
        bool m_Batchable;
    };

    class BatchRendererTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            // The log is global and outlives a test, so entries of an earlier test have to go
            // before draws are counted.
            gDraws.clear();
            m_WithPositions.Bind(kShaderChannelVertex, kVertexCompVertex);
            // Binds the same channel as m_WithPositions: the two are separate objects with equal
            // content, while m_WithoutPositions differs in content.
            m_OtherPass.Bind(kShaderChannelVertex, kVertexCompVertex);
            m_WithoutPositions.Bind(kShaderChannelNormal, kVertexCompNormal);
            // One identity transform serves the objects of a test, so differences in batching
            // don't come from the transform.
            m_Info.worldMatrix.SetIdentity();
            m_Info.transformType = 0;
        }
        // The global device pointer must not outlast m_Device, which is destroyed with the fixture
        // object.
        void TearDown() override { SetGfxDevice(nullptr); }

        const Vector4f& Builtin(int index) const { return m_Device.GetBuiltinParamValues().GetVectorParam(index); }

        GfxDeviceNull m_Device;
        ChannelAssigns m_WithPositions, m_OtherPass, m_WithoutPositions;
        TransformInfo m_Info;
    };
}

// A batch that ends up with a single object goes out through Render, not RenderMultiple, which is
// why c and d appear as name:subset. The counters follow from that: one batch holding the two
// objects a and b, and four single draws for c, d, e and f.
TEST_F(BatchRendererTest, ObjectsSharingAPassAndRendererTypeAreDrawnByOneMultiDraw)
{
    RecordingRenderer a("a"), b("b"), c("c", kRendererSkinnedMesh), d("d"), e("e", kRendererMesh, false), f("f");
    RenderLoopStats stats;
    BatchRenderer batch(stats);
    batch.Add(a, m_Info, 0, &m_WithPositions);
    batch.Add(b, m_Info, 1, &m_WithPositions);
    EXPECT_TRUE(gDraws.empty()) << "nothing is drawn while the batch can grow";
    batch.Add(c, m_Info, 0, &m_WithPositions);     // another renderer type
    batch.Add(d, m_Info, 0, &m_OtherPass);         // another pass set-up
    batch.Add(e, m_Info, 2, &m_OtherPass);         // refuses batching: drawn at once
    batch.Add(f, m_Info, 3, &m_WithoutPositions);  // its pass reads no positions
    // Whatever is still pending is drawn here; the expected list is complete only after this call.
    batch.Flush();
    const std::vector<std::string> expected = {"multi a b", "c:0", "d:0", "e:2", "f:3"};
    EXPECT_EQ(gDraws, expected);
    EXPECT_EQ(stats.batches, 1);
    EXPECT_EQ(stats.batchedObjects, 2);
    EXPECT_EQ(stats.singleDraws, 4);
}

TEST_F(BatchRendererTest, HarmonicsBecomeTheSevenVectorsAndAnUnchangedSetFlushesNothing)
{
    RecordingRenderer a("a"), b("b");
    RenderLoopStats stats;
    BatchRenderer batch(stats);
    // The cache is given the batcher as well as the statistics, because a change of constants has
    // to flush the objects that were added under the old ones.
    SHConstantCache cache(batch, stats);
    SphericalHarmonicsL2 sh;
    // The coefficients run channel by channel, nine each: red 1 to 9, green 10 to 18, blue 19 to
    // 27. No two are equal, so a mixed-up channel or index changes the result.
    for (int i = 0; i < 27; ++i)
        sh.sh[i] = float(i + 1);
    batch.Add(a, m_Info, 0, &m_WithPositions);
    // The pending object a belongs to the constants in force when it was added. If the new set
    // reached the device before the flush, a would be lit by the wrong harmonics.
    cache.Apply(&sh);
    EXPECT_EQ(gDraws.size(), 1u) << "a change flushes the pending object first";
    // Red coefficients 1..9: A = (c3, c1, c2, c0 - c6), B = (c4, c5, 3 c6, c7); C holds each channel's c8.
    const Vector4f expected[7] = {Vector4f(4, 2, 3, 1 - 7), Vector4f(13, 11, 12, 10 - 16), Vector4f(22, 20, 21, 19 - 25),
                                  Vector4f(5, 6, 21, 8), Vector4f(14, 15, 48, 17), Vector4f(23, 24, 75, 26), Vector4f(9, 18, 27, 1)};
    // The vectors sit at consecutive built-in indices, 61 to 67. Comparing bytes works because
    // these small whole numbers are exact in float: the first vector is (4, 2, 3, -6), and the
    // third component of the fourth is 3 * 7 = 21.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(std::memcmp(&Builtin(61 + i), &expected[i], sizeof(Vector4f)), 0) << "vector " << i;
    batch.Add(b, m_Info, 0, &m_WithPositions);
    batch.Add(a, m_Info, 0, &m_WithPositions);
    // A copy at another address: only a comparison of the contents can find it unchanged, a
    // comparison of pointers would flush.
    SphericalHarmonicsL2 same = sh;
    cache.Apply(&same);
    EXPECT_EQ(gDraws.size(), 1u) << "a bitwise equal set keeps the batch";
    // A single entry naming both objects proves that the second Apply left them together in the
    // batch.
    batch.Flush();
    EXPECT_EQ(gDraws.back(), "multi b a");
}

TEST_F(BatchRendererTest, LightmapScaleOffsetIsTheRenderersOnlyWhenItIsLightmappedAndNotStaticallyBatched)
{
    struct Case { uint16_t index; int staticBatch; Vector4f expected; };
    // Identity is scale (1, 1) with offset (0, 0), which leaves lightmap coordinates as they are.
    const Vector4f own(0.5f, 0.25f, 0.1f, 0.2f), identity(1, 1, 0, 0);
    const Case cases[] = {
        {3, 0, own},
        {3, 7, identity},        // statically batched: the scale/offset is in its vertices
        {0xFFFF, 0, identity},   // no lightmap
        {0xFFFE, 0, identity},
    };
    RenderLoopStats stats;
    BatchRenderer batch(stats);
    // One cache serves the whole table, so the second case has to replace the renderer's own value
    // that the first case left in the device.
    LightmapSTCache cache(batch, stats);
    for (const Case& c : cases)
    {
        RecordingRenderer r("r");
        r.SetLightmap(c.index, own);
        cache.Apply(r, c.staticBatch);
        EXPECT_EQ(std::memcmp(&Builtin(kShaderVecLightmapST), &c.expected, sizeof(Vector4f)), 0) << "index " << c.index << " batch " << c.staticBatch;
    }
}

TEST_F(BatchRendererTest, LODFadeSignPicksTheKeywordAndTheDeviceGetsItsMagnitude)
{
    InitializeLODFadeKeywords();
    const int percentage = keywords::Create("LOD_FADE_PERCENTAGE");
    const int crossfade = keywords::Create("LOD_FADE_CROSSFADE");
    struct Case { float fade; bool percentage; bool crossfade; };
    const Case cases[] = {{-0.25f, true, false}, {0.5f, false, true}, {0.0f, false, false}};
    // The cases share this context, so a call must also switch off what the one before it enabled:
    // after -0.25 turned the percentage keyword on, 0.5 has to clear it and set crossfade, and 0
    // has to clear both.
    Techne::ShaderPassContext context;
    for (const Case& c : cases)
    {
        SetupLODFade(m_Device, context, c.fade);
        EXPECT_EQ(context.keywords.IsEnabled(percentage), c.percentage) << c.fade;
        EXPECT_EQ(context.keywords.IsEnabled(crossfade), c.crossfade) << c.fade;
        EXPECT_GE(Builtin(kShaderVecLODFade).x, 0.0f) << c.fade;
    }
    // The sign travels in the keyword alone: -0.25 reaches the device as 0.25.
    SetupLODFade(m_Device, context, -0.25f);
    EXPECT_FLOAT_EQ(Builtin(kShaderVecLODFade).x, 0.25f);
}

TEST(RenderPassOrder, OpaquePassesGoByLayerQueueFirstPassThenFrontToBackAndTransparentOnesBackToFront)
{
    // Records: sorting layer key, queue, distance (larger is nearer).
    struct Record { uint32_t layer; int16_t queue; float distance; };
    const Record records[] = {
        {0x80008000u, 2000, -100.0f},  // 0: far
        {0x80008000u, 2000, -1.0f},    // 1: near
        {0x80008000u, 1000, -50.0f},   // 2: an earlier queue
        {0x80018000u, 1000, -1.0f},    // 3: a later sorting layer
    };
    RenderObjectDataContainer list(kMemTempAlloc);
    for (const Record& r : records)
    {
        RenderObjectData data;
        // Zeroed bytes make the remaining sort keys tie, so that only layer, queue and distance
        // differ between the records.
        std::memset(&data, 0, sizeof(data));
        data.sortingLayerKey = r.layer;
        data.queueIndex = r.queue;
        data.sortDistance = r.distance;
        list.push_back(data);
    }
    RenderPassDataContainer passes(kMemTempAlloc);
    for (int i = 0; i < 4; ++i)
        passes.push_back(RenderPassData{i, RenderPassData::kFirstPassBit});
    // A second pass of record 1 comes after every first pass of its queue.
    passes.push_back(RenderPassData{1, 1u});

    // In layer 0x80008000, queue 1000 puts record 2 first. In queue 2000 the first passes go from
    // near to far, record 1 at -1 and then record 0 at -100, followed by the second pass of record
    // 1. Record 3 comes last in spite of its queue 1000, because the layer outranks the queue.
    SortForwardPasses(passes, list, true);
    std::vector<int> order;
    for (const RenderPassData& p : passes)
        order.push_back(p.recordIndex);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0, 1, 3})) << "opaque";

    // The sort reorders the container in place, so the input is built anew; this also drops the
    // extra second pass.
    passes.resize_uninitialized(0);
    for (int i = 0; i < 4; ++i)
        passes.push_back(RenderPassData{i, RenderPassData::kFirstPassBit});
    // Only the distance turns round: record 0 at -100 now precedes record 1 at -1. Layer and queue
    // still rank above it, so records 2 and 3 keep the two ends.
    SortForwardPasses(passes, list, false);
    order.clear();
    for (const RenderPassData& p : passes)
        order.push_back(p.recordIndex);
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1, 3})) << "transparent: farther first within a queue";
}

TEST(RenderPassOrder, EachOpaqueKeyKeepsItsSignAndDirectionWhenTheOtherKeysTie)
{
    // Two records alike but for one key; secondFirst says whether record 1 must come first.
    struct Case
    {
        const char* name;
        void (*change)(RenderObjectData& a, RenderObjectData& b, RenderPassData& pa, RenderPassData& pb);
        bool secondFirst;
    };
    // Values are picked so that a comparison with the wrong signedness gives the opposite order.
    // Read as signed, layer key 0x80000000 would be negative and come before 0x7FFFFFFF; read as
    // unsigned, static batch index -3 would exceed 5. In the minus zero case record 1 has the
    // higher priority, 7 against 0, yet record 0 must win, which shows that the coarse distance
    // bucket is compared before the priority. The first-pass case likewise gives record 1 the
    // higher pass index, so the bit has to outrank the index.
    const Case cases[] = {
        {"a negative queue before a positive one", [](RenderObjectData& a, RenderObjectData& b, RenderPassData&, RenderPassData&) { a.queueIndex = 10; b.queueIndex = -10; }, true},
        {"sorting layer key is unsigned", [](RenderObjectData& a, RenderObjectData& b, RenderPassData&, RenderPassData&) { a.sortingLayerKey = 0x80000000u; b.sortingLayerKey = 0x7FFFFFFFu; }, true},
        {"lightmap indices are unsigned", [](RenderObjectData& a, RenderObjectData& b, RenderPassData&, RenderPassData&) { a.lightmapIndices = 0xFFFFFFFFu; b.lightmapIndices = 1; }, true},
        {"static batch index descending, signed", [](RenderObjectData& a, RenderObjectData& b, RenderPassData&, RenderPassData&) { a.staticBatchIndex = -3; b.staticBatchIndex = 5; }, true},
        {"nearer first among negative distances", [](RenderObjectData& a, RenderObjectData& b, RenderPassData&, RenderPassData&) { a.sortDistance = -2.0f; b.sortDistance = -1.5f; }, true},
        {"nearer first across zero", [](RenderObjectData& a, RenderObjectData& b, RenderPassData&, RenderPassData&) { a.sortDistance = -0.5f; b.sortDistance = 0.5f; }, true},
        {"minus zero is in the coarse bucket of the negative distances", [](RenderObjectData& a, RenderObjectData& b, RenderPassData&, RenderPassData&) { a.sortDistance = 0.0f; b.sortDistance = -0.0f; b.distanceSortPriority = 7; }, false},
        {"higher priority first", [](RenderObjectData& a, RenderObjectData& b, RenderPassData&, RenderPassData&) { a.distanceSortPriority = 1; b.distanceSortPriority = 0xFFFF; }, true},
        {"lower pass index first", [](RenderObjectData&, RenderObjectData&, RenderPassData& pa, RenderPassData& pb) { pa.data = 3 | RenderPassData::kFirstPassBit; pb.data = 2 | RenderPassData::kFirstPassBit; }, true},
        {"first pass before a second one", [](RenderObjectData&, RenderObjectData&, RenderPassData& pa, RenderPassData& pb) { pa.data = 0; pb.data = 1 | RenderPassData::kFirstPassBit; }, true},
        {"all equal: record index", [](RenderObjectData&, RenderObjectData&, RenderPassData&, RenderPassData&) {}, false},
    };
    for (const Case& c : cases)
    {
        RenderObjectDataContainer list(kMemTempAlloc);
        RenderObjectData data;
        std::memset(&data, 0, sizeof(data));
        data.sortingLayerKey = 0x80008000u;
        data.queueIndex = 2000;
        data.sortDistance = -4.0f;
        list.push_back(data);
        list.push_back(data);
        RenderPassDataContainer passes(kMemTempAlloc);
        passes.push_back(RenderPassData{0, RenderPassData::kFirstPassBit});
        passes.push_back(RenderPassData{1, RenderPassData::kFirstPassBit});
        // Runs after both containers are filled, so the references handed to the change function
        // point at the final elements.
        c.change(list[0], list[1], passes[0], passes[1]);
        SortForwardPasses(passes, list, true);
        EXPECT_EQ(passes[0].recordIndex, c.secondFirst ? 1 : 0) << c.name;
        // The same pair handed over the other way round sorts the same.
        std::swap(passes[0], passes[1]);
        // With the input reversed, a sort that merely kept the order of equal elements would fail
        // the last case: record 0 must lead again, so the record index itself has to break the
        // tie.
        SortForwardPasses(passes, list, true);
        EXPECT_EQ(passes[0].recordIndex, c.secondFirst ? 1 : 0) << c.name << " (reversed input)";
    }
}

TEST(SkyboxSphere, TheSphereHas5040UnitDirectionsAndMoreOfThemNearTheHorizon)
{
    // Room for 6000 directions of three floats. The same limit is passed to the generator, and the
    // expected 5040 stay below it.
    std::vector<float> positions(3 * 6000);
    int count = 0;
    SkyboxGenerator::BuildCubemapSkyboxDirections(positions.data(), 6000, count);
    // Stops the test on a wrong count, since the loop below would otherwise read entries that were
    // not filled or lie past the end.
    ASSERT_EQ(count, 5040);
    int nearHorizon = 0, nearPole = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f d(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
        EXPECT_NEAR(Magnitude(d), 1.0f, 1e-5f);
        // Both zones cover the same area: on a unit sphere the area between two heights grows with
        // their difference, and |y| < 0.25 and |y| > 0.75 each span 0.5 of the total height 2. An
        // even spread would therefore give about equal counts, and a ratio above 2 must come from
        // the refinement.
        if (std::fabs(d.y) < 0.25f)
            ++nearHorizon;
        else if (std::fabs(d.y) > 0.75f)
            ++nearPole;
    }
    EXPECT_GT(nearHorizon, 2 * nearPole) << "the refinement adds vertices around the horizon";
}

TEST(CameraDecisions, ACameraAskingForHDRAndDeferredShadingOnADeviceWithoutEitherIsWarnedOnLoadAndRendersForwardWithoutHDR)
{
    // The null device has no HDR render texture format and no deferred paths.
    GfxDeviceNull device;
    // Has to precede the camera, whose decisions depend on what the current device supports.
    SetGfxDevice(&device);
    Orlim::GameObject* gameObject = static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject->Reset();
    Camera* camera = static_cast<Camera*>(Object::Produce(Camera::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    camera->Reset();
    gameObject->AddComponentInternal(camera);
    // Both requests are made before AwakeFromLoad, because the warning is issued there and depends
    // on the HDR setting.
    camera->SetHDR(true);
    camera->SetRenderingPath(kRenderPathDeferred);
    {
        // The capture spans only the awake call, so messages from creating the objects are not
        // counted.
        TestLogCapture log;
        camera->AwakeFromLoad(kDefaultAwakeFromLoad);
        int warnings = 0;
        for (const TestLogCapture::Entry& entry : log.Entries())
            if (entry.message.find("This camera will render without HDR buffers") != std::string::npos)
                ++warnings;
        EXPECT_GE(warnings, 1) << "no HDR format on this device";
    }
    EXPECT_FALSE(camera->CalculateUsingHDR());
    EXPECT_EQ(camera->CalculateRenderingPath(), kRenderPathForward) << "the null device has no deferred shading";
    // An orthographic camera must reach the same answer, with the deferred request still set.
    camera->SetOrthographic(true);
    EXPECT_EQ(camera->CalculateRenderingPath(), kRenderPathForward);
    // The camera leaves its game object before either is destroyed, so the object holds no pointer
    // to a dead component.
    Orlim::GameObject::RemoveComponentFromGameObjectInternal(*camera);
    DestroySingleObject(camera);
    DestroySingleObject(gameObject);
    // The device is a local variable; the global pointer has to be cleared before it goes out of
    // scope.
    SetGfxDevice(nullptr);
}
