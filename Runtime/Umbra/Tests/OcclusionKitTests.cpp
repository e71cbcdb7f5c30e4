// The occlusion module over this platform's kit, with tomes made by our writer: loading
// and refusing data, the portal query through open gates, merging query jobs, the
// occlusion buffer test of dynamic boxes and the portal gate states.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "PlatformLayer/OcclusionKit/OcclusionKit.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/ShadowCulling.h"
#include "Runtime/Camera/LocalLightCullJobData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Umbra/UmbraModule.h"
#include "Tools/OcclusionTomeWriter/OcclusionTomeWriter.h"

namespace
{
    typedef OcclusionTomeDescription::Box Box;

    // A view taking in the whole scene: every point lands in the middle of the clip volume.
    void SeeEverything(SceneCullingParameters& parameters)
    {
        // Clearing the first three diagonal entries leaves only the one for w, so any point (x, y,
        // z, 1) maps to (0, 0, 0, 1). The view then rejects nothing, and results depend on cells
        // and gates alone. The identity has to be set first, or it would put the ones back.
        parameters.worldToClipMatrix.SetIdentity();
        for (int axis = 0; axis < 3; ++axis)
            parameters.worldToClipMatrix.Get(axis, axis) = 0.0f;
    }

    Box UnitBoxAt(float x)
    {
        return {Vector3f(x - 0.5f, -0.5f, -0.5f), Vector3f(x + 0.5f, 0.5f, 0.5f)};
    }

    // Three 10-unit cells along x with one object in the middle of each; gates 0 (A-B) and 1 (B-C).
    std::vector<unsigned char> ThreeCellTome()
    {
        // Cell A covers x from 0 to 10, B from 10 to 20 and C from 20 to 30, so viewers at 5, 15
        // and 25 stand in A, B and C, and x = -3 is in no cell. The expected results in the tests
        // below rest on this layout.
        return WriteOcclusionTome(MakeCellRowTome(3, 10, 10, {0, 1, 2}, {UnitBoxAt(5), UnitBoxAt(15), UnitBoxAt(25)}));
    }

    class OcclusionKitTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The bytes are kept in a member because a test compares the loaded tome with them.
            m_Bytes = ThreeCellTome();
            m_Tome = m_Module.LoadUmbraTome(m_Bytes.data(), m_Bytes.size());
            // A fatal failure here makes GoogleTest skip the test body but still run TearDown,
            // which then passes the null tome to the cleanup.
            ASSERT_NE(m_Tome, nullptr);
        }
        void TearDown() override { m_Module.CleanupUmbraTomeData(m_Tome); }

        // The visible objects, sorted, from a viewer at x with the given gate states.
        std::vector<int> Query(float x, const unsigned char* gates, bool* failed = nullptr)
        {
            // There is one slot for each of the three objects. The query writes its result into
            // this buffer, so it must outlive the visibility that was given its address.
            std::vector<int> buffer(3, -1);
            Umbra::Visibility* visibility = m_Module.AllocateVisibility(m_Tome, buffer.data(), kMemTempAlloc);
            SceneCullingParameters parameters;
            SeeEverything(parameters);
            parameters.position = Vector3f(x, 0, 0);
            parameters.portalGateStates = gates;
            // The last two arguments are the job's index and the number of jobs, here a single job
            // doing all the work. The result is true on failure, not on success.
            const bool result = m_Module.QueryPortalVisibility(visibility, &parameters, 0, 0, 1);
            if (failed != nullptr)
                *failed = result;
            // Only the counted entries are results; the slots behind them still hold -1. Sorting
            // lets tests compare without depending on the order in which cells are visited.
            std::vector<int> visible(buffer.begin(), buffer.begin() + OcclusionKit::GetVisibleObjectCount(visibility));
            std::sort(visible.begin(), visible.end());
            m_Module.FreeVisibility(visibility, false, kMemTempAlloc);
            return visible;
        }

        UmbraModule m_Module;
        std::vector<unsigned char> m_Bytes;
        const Umbra::Tome* m_Tome = nullptr;
    };
}

TEST_F(OcclusionKitTest, TheTomeReadsBackItsObjectsGatesAndBytes)
{
    EXPECT_EQ(m_Module.GetUmbraObjectCount(m_Tome), 3);
    EXPECT_EQ(m_Module.GetObjectUserID(m_Tome, 2), 2);
    // Index 3 is one past the last object and answers -1.
    EXPECT_EQ(m_Module.GetObjectUserID(m_Tome, 3), -1);
    EXPECT_EQ(OcclusionKit::GetGateCount(m_Tome), 2);
    // Objects take the IDs 0 to 2, so gate 1 gets 3 + 1 = 4.
    EXPECT_EQ(OcclusionKit::GetGateUserID(m_Tome, 1), 4) << "gate user IDs follow the objects'";
    // The sizes must match before the contents are compared, since std::equal reads as many bytes
    // from the tome as m_Bytes holds.
    ASSERT_EQ(m_Module.GetTomeSize(m_Tome), m_Bytes.size());
    EXPECT_TRUE(std::equal(m_Bytes.begin(), m_Bytes.end(), m_Module.GetTomeData(m_Tome))) << "written back exactly as loaded";
}

TEST_F(OcclusionKitTest, TheQueryWalksFromTheViewersCellThroughOpenGatesOnly)
{
    // Each bit of gates is one gate, set when open: bit 0 is A-B and bit 1 is B-C. With 0x2 a
    // viewer at 25 passes from C into B and stops at the closed A-B gate, which gives {1, 2}.
    struct Case { float x; unsigned char gates; std::vector<int> visible; };
    const Case kCases[] = {
        {5, 0x3, {0, 1, 2}},
        {5, 0x1, {0, 1}},   // B-C closed
        {5, 0x2, {0}},      // A-B closed: C is behind it too
        {25, 0x2, {1, 2}},
        {15, 0x0, {1}},
    };
    for (const Case& c : kCases)
    {
        unsigned char gates[16] = {c.gates};
        EXPECT_EQ(Query(c.x, gates), c.visible) << "viewer at " << c.x << ", gates " << int(c.gates);
    }
    EXPECT_EQ(Query(5, nullptr), (std::vector<int>{0, 1, 2})) << "without gate states every gate is open";
    // Starts as false so that the expectation below can hold only if the query reported the
    // failure itself.
    bool failed = false;
    Query(-3, nullptr, &failed);
    EXPECT_TRUE(failed) << "a viewer in no cell: the pass falls back to the planes";
}

TEST_F(OcclusionKitTest, QueryJobsShareTheCellsAndTheMergeKeepsEachObjectOnce)
{
    std::vector<int> buffer(3, -1);
    // Only job 0 has the caller's index buffer; the others pass null. The merge later gathers all
    // results into job 0's list.
    Umbra::Visibility* visibilities[3] = {m_Module.AllocateVisibility(m_Tome, buffer.data(), kMemTempAlloc),
                                          m_Module.AllocateVisibility(m_Tome, nullptr, kMemTempJobAlloc),
                                          m_Module.AllocateVisibility(m_Tome, nullptr, kMemTempJobAlloc)};
    SceneCullingParameters parameters;
    SeeEverything(parameters);
    parameters.position = Vector3f(5, 0, 0);
    // The jobs run one after another here, each with its own visibility. With every gate open the
    // three cells are all reachable, and each job takes a share of them.
    for (int job = 0; job < 3; ++job)
        ASSERT_FALSE(m_Module.QueryPortalVisibility(visibilities[job], &parameters, 0, job, 3));
    EXPECT_EQ(OcclusionKit::GetVisibleObjectCount(visibilities[0]), 1) << "job 0 lists its share only";
    CullingOutput output;
    // The merged list must point at the buffer job 0 wrote to, because its entries are already
    // there.
    output.visible[0].indices = buffer.data();
    m_Module.RemoveDuplicatesFromMultipleIndexLists(output, m_Tome, visibilities, 3);
    // The second merge takes the same three visibilities again and must add nothing: the size
    // stays 3 and does not grow with repeated indices.
    m_Module.RemoveDuplicatesFromMultipleIndexLists(output, m_Tome, visibilities, 3);
    ASSERT_EQ(output.visible[0].size, 3) << "merged twice, still once each";
    std::sort(buffer.begin(), buffer.end());
    EXPECT_EQ(buffer, (std::vector<int>{0, 1, 2}));
    // The merge also brings the other jobs' clusters into job 0's visibility, so it counts all
    // three cells afterwards.
    EXPECT_EQ(OcclusionKit::GetVisibleClusterCount(visibilities[0]), 3);
    for (Umbra::Visibility* visibility : visibilities)
        m_Module.FreeVisibility(visibility, true, kMemTempJobAlloc);
}

TEST_F(OcclusionKitTest, DynamicBoxesShowInReachedCellsAndOutsideEveryCell)
{
    std::vector<int> buffer(3, -1);
    Umbra::Visibility* visibility = m_Module.AllocateVisibility(m_Tome, buffer.data(), kMemTempAlloc);
    SceneCullingParameters parameters;
    SeeEverything(parameters);
    parameters.position = Vector3f(5, 0, 0);
    // With only B-C open, a viewer in A reaches no other cell.
    const unsigned char gates[16] = {0x2}; // A-B closed
    parameters.portalGateStates = gates;
    ASSERT_FALSE(m_Module.QueryPortalVisibility(visibility, &parameters, 0, 0, 1));
    const AABB boxes[4] = {AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(15, 0, 0), Vector3f(1, 1, 1)),
                           AABB(Vector3f(50, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(10, 0, 0), Vector3f(1, 1, 1))};
    // The list is both input and output: it starts with every candidate, and the survivors are
    // moved to its front while size shrinks to their number.
    int indices[4] = {0, 1, 2, 3};
    IndexList list;
    list.indices = indices;
    list.size = list.reservedSize = 4;
    // The test reads what the portal query left in the visibility, so the query has to run first.
    // The last box spans x from 9 to 11 and is kept because part of it lies in A, although B is
    // out of reach.
    m_Module.CullDynamicObjectsUmbra(boxes, m_Module.GetUmbraVisibilityOutputBuffer(visibility), list);
    // In A; in B behind the closed gate (dropped); outside every cell; across the A-B wall.
    EXPECT_EQ(std::vector<int>(indices, indices + list.size), (std::vector<int>{0, 2, 3}));
    m_Module.FreeVisibility(visibility, false, kMemTempAlloc);
}

TEST_F(OcclusionKitTest, LightsTheViewerCannotReachAreDroppedAndShadowCastingSurvivorsComeFirst)
{
    std::vector<int> buffer(3, -1);
    CullingOutput output;
    output.umbraVisibility = m_Module.AllocateVisibility(m_Tome, buffer.data(), kMemTempAlloc);
    SceneCullingParameters parameters;
    SeeEverything(parameters);
    parameters.position = Vector3f(5, 0, 0);
    // The viewer in A reaches B but not C, so the lights at x = 25 and x = 27 are the ones to go.
    const unsigned char gates[16] = {0x1}; // A-B open, B-C closed
    parameters.portalGateStates = gates;
    parameters.cullingOutput = &output;
    ASSERT_FALSE(m_Module.QueryPortalVisibility(output.umbraVisibility, &parameters, 0, 0, 1));

    // In A shadowed, in C (behind the closed gate), in B, in B shadowed, outside every cell,
    // and a shadowed one in C.
    const Vector4f spheres[6] = {Vector4f(5, 0, 0, 1), Vector4f(25, 0, 0, 1), Vector4f(15, 0, 0, 1),
                                 Vector4f(13, 0, 0, 1), Vector4f(80, 0, 0, 1), Vector4f(27, 0, 0, 1)};
    const uint8_t shadows[6] = {1, 0, 0, 1, 0, 1};
    // The block starts at list slot 2; the slots before it belong to another block.
    int slots[8] = {-7, -7, 0, 1, 2, 3, 4, 5};
    IndexList visible;
    visible.indices = slots;
    visible.size = visible.reservedSize = 8;
    LocalLightCullJobData data = {};
    data.parameters = &parameters;
    data.spheres = spheres;
    data.shadowFlags = shadows;
    data.visibleList = &visible;

    // The range starts at slot 2 and covers six entries. It is passed by reference, and the
    // culling shortens rangeSize to the number of lights it keeps.
    BlockRange range = {2, 6, 1};
    // This first call runs before useUmbraOcclusion is set and must leave the range at its full
    // length.
    m_Module.OcclusionCullLocalLights(data, range);
    output.useUmbraOcclusion = true;
    EXPECT_EQ(range.rangeSize, 6u) << "without the pass's occlusion flag nothing is tested";
    m_Module.OcclusionCullLocalLights(data, range);
    ASSERT_EQ(range.rangeSize, 4u);
    // Lights 1 and 5 are dropped. Of the rest, 0 and 3 cast shadows and move to the front,
    // followed by 2 and 4, and each pair keeps its input order. Light 4 stays because it lies
    // outside every cell.
    EXPECT_EQ(std::vector<int>(slots, slots + 6), (std::vector<int>{-7, -7, 0, 3, 2, 4}));

    // An empty block must stay empty.
    range = {2, 0, 1};
    m_Module.OcclusionCullLocalLights(data, range);
    EXPECT_EQ(range.rangeSize, 0u);
    m_Module.FreeVisibility(output.umbraVisibility, false, kMemTempAlloc);
}

TEST_F(OcclusionKitTest, TheShadowCullerKeepsEveryCasterOfItsRangeInEveryList)
{
    std::vector<int> buffer(3, -1);
    Umbra::Visibility* visibility = m_Module.AllocateVisibility(m_Tome, buffer.data(), kMemTempAlloc);
    Umbra::ShadowCullerExt* culler = m_Module.CreateShadowCuller();
    ASSERT_NE(culler, nullptr);
    const Vector3f direction(0, -1, 0);
    // The corners come in pairs of minimum and maximum, so these four describe the two boxes that
    // the count of 2 announces.
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(4, 0, 0), Vector3f(5, 1, 1)};
    SceneCullingParameters parameters;
    SeeEverything(parameters);
    // Zero means the mask was built; a missing visibility has to give some other value.
    EXPECT_EQ(m_Module.BuildMaskShadowCuller(*culler, visibility, &parameters, &direction, corners, 2), 0);
    EXPECT_NE(m_Module.BuildMaskShadowCuller(*culler, nullptr, &parameters, &direction, corners, 2), 0) << "no visibility to build from";

    // All casters sit far outside the cells, and still none may be dropped. There are 9000 of them
    // so that entries exist on both sides of the tested range, which runs from 4096 up to but not
    // including 8192.
    std::vector<AABB> bounds(9000, AABB(Vector3f(1000, 1000, 1000), Vector3f(1, 1, 1)));
    parameters.renderers[kStaticRenderers] = {bounds.data(), nullptr, bounds.size()};
    parameters.renderers[kDynamicRenderers] = {bounds.data(), nullptr, bounds.size()};
    std::vector<int> out(bounds.size(), -1);
    IndexList list;
    list.indices = out.data();
    list.reservedSize = int(out.size());
    for (int listIndex : {int(kStaticRenderers), int(kDynamicRenderers)})
    {
        ShadowCullingJobData data = {};
        data.parameters = &parameters;
        data.shadowCuller = culler;
        data.listIndex = listIndex;
        data.output = &list;
        // Both lists share one output buffer. Without this reset the second pass could succeed on
        // indices left by the first.
        std::fill(out.begin(), out.end(), -1);
        BlockRange range = {4096, 4096, 3};
        // The return value is the number of casters kept, here the whole range. They are written
        // from the range's own start, so each index lands in the slot of the same number.
        ASSERT_EQ(m_Module.CullShadowCastersWithUmbraThreaded(data, range, 1), 4096) << listIndex;
        EXPECT_EQ(out[4095], -1) << "nothing before the range start";
        EXPECT_EQ(out[4096], 4096);
        EXPECT_EQ(out[8191], 8191);
        EXPECT_EQ(out[8192], -1) << "nothing past the range";
    }
    m_Module.DeleteShadowCuller(culler);
    m_Module.FreeVisibility(visibility, false, kMemTempAlloc);
}

TEST_F(OcclusionKitTest, PortalsOutsideTheDataAreRefusedAndChangeNothing)
{
    ExpectLogged provoked1(LogType_Error, "Invalid portal index");
    unsigned char gates[16] = {};
    TestLogCapture log;
    m_Module.SetOcclusionPortalEnabled(m_Tome, gates, 1, true);
    EXPECT_EQ(gates[0], 0x2);
    // Bit 7 would still fit into the first byte of gates, so the unchanged 0x2 shows that the
    // index is checked against the tome's two gates and not against the size of the array.
    m_Module.SetOcclusionPortalEnabled(m_Tome, gates, 7, true);
    EXPECT_EQ(gates[0], 0x2);
    // Exactly one message is expected, so the two accepted calls must log nothing.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Invalid portal index"});
    m_Module.SetOcclusionPortalEnabled(m_Tome, gates, 1, false);
    EXPECT_EQ(gates[0], 0x0);
}

TEST(OcclusionKitLoading, EmptyDataLoadNothingQuietlyAndAnOlderVersionWarnsOnce)
{
    UmbraModule module;
    TestLogCapture log;
    const std::vector<unsigned char> empty;
    // The data pointer of an empty vector may be null, so the size of 0 has to be enough for the
    // loader to stop.
    EXPECT_EQ(module.LoadUmbraTome(empty.data(), 0), nullptr);
    EXPECT_TRUE(log.Messages().empty());
    OcclusionTomeDescription old = MakeCellRowTome(2, 10, 10, {0}, {UnitBoxAt(5)});
    // The version is changed in the description before writing, so the bytes form a complete tome
    // that differs only in its version.
    old.version = 0;
    const std::vector<unsigned char> bytes = WriteOcclusionTome(old);
    EXPECT_EQ(module.LoadUmbraTome(bytes.data(), bytes.size()), nullptr);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data."});
}

TEST(OcclusionKitLoading, EveryCutAndEveryDamagedByteOfATomeLoadsSafely)
{
    UmbraModule module;
    const std::vector<unsigned char> bytes = ThreeCellTome();
    // Every length short of the full one is tried, from no bytes at all to one byte missing, and
    // each must be refused.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        // A new capture for each length makes the count below that of a single load.
        TestLogCapture log;
        const Umbra::Tome* tome = module.LoadUmbraTome(bytes.data(), size);
        EXPECT_EQ(tome, nullptr) << "cut at " << size;
        // Unreadable data are reported as data of an old bake, once; no data at all is not.
        EXPECT_EQ(log.Messages().size(), size == 0 ? 0u : 1u) << "cut at " << size;
        module.CleanupUmbraTomeData(tome);
    }
    for (size_t at = 0; at < bytes.size(); ++at)
        for (unsigned char value : {0x00, 0x7f, 0xff})
        {
            // Each pass damages one byte in a fresh copy, so changes never add up. Where the byte
            // already has the value, the tome is unchanged.
            std::vector<unsigned char> damaged = bytes;
            damaged[at] = value;
            TestLogCapture log;
            const Umbra::Tome* tome = module.LoadUmbraTome(damaged.data(), damaged.size());
            // A damaged tome may load or be refused, and both are accepted. The test only requires
            // that one which loads keeps to its own limits.
            if (tome != nullptr)
            {
                // Whatever reads still answers its queries within its own numbers.
                std::vector<int> buffer(size_t(module.GetUmbraObjectCount(tome)) + 1);
                // The buffer is sized from the object count the damaged tome itself reports. The
                // extra slot keeps the vector from being empty when that count is 0.
                Umbra::Visibility* visibility = module.AllocateVisibility(tome, buffer.data(), kMemTempAlloc);
                SceneCullingParameters parameters;
                SeeEverything(parameters);
                parameters.position = Vector3f(5, 0, 0);
                // The result is ignored on purpose: the damage may leave the viewer in no cell,
                // and a failed query is a valid answer here.
                module.QueryPortalVisibility(visibility, &parameters, 0, 0, 1);
                // Each listed index must lie below the tome's own object count, since callers use
                // it to look up an object.
                for (int i = 0; i < OcclusionKit::GetVisibleObjectCount(visibility); ++i)
                    ASSERT_LT(buffer[i], module.GetUmbraObjectCount(tome));
                module.FreeVisibility(visibility, false, kMemTempAlloc);
            }
            module.CleanupUmbraTomeData(tome);
        }
}
