/*
 * Checks scene culling from two sides. One fixture hands made-up renderer lists straight to
 * CullScene and compares the visible nodes with a brute-force answer, with recording hooks,
 * callbacks or a fake occlusion module plugged in where needed. The other puts game objects into
 * the renderer scene, culls them from a camera and lets renderer messages change the scene while
 * the pass may still be reading it. CullResults borrows its lists from whoever filled them, so
 * tests keep it in an inner block where its end has to come before that of the fakes or of the
 * camera's render.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <random>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/CullingLoops.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/LightCullingHooks.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ShadowedLight.h"
#include "Runtime/Camera/Tests/CullingTestRenderers.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IUmbra.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/LightTestScene.h"

using Orlim::GameObject;

ORLIM_IMPLEMENT_OBJECT_CLASS(CullTestRenderer, false)

namespace
{
    // The casts in these handlers are unchecked. They hold because InitializeClass registers the
    // handlers for CullTestRenderer's class ID alone.
    void CountWillRender(Object* receiver, int, MessageData&)
    {
        CullTestRenderer& renderer = *static_cast<CullTestRenderer*>(receiver);
        ++renderer.willRender;
        if (renderer.onWillRender != nullptr)
            renderer.onWillRender(renderer);
    }
    // The count goes up before the script runs, and nothing touches the renderer afterwards: a
    // script may destroy its own game object, and the renderer with it.
    void CountBecameVisible(Object* receiver, int, MessageData&)
    {
        CullTestRenderer& renderer = *static_cast<CullTestRenderer*>(receiver);
        ++renderer.becameVisible;
        if (renderer.onBecameVisible != nullptr)
            renderer.onBecameVisible(renderer);
    }
    void CountBecameInvisible(Object* receiver, int, MessageData&) { ++static_cast<CullTestRenderer*>(receiver)->becameInvisible; }
    void RunPreRender(Object* receiver, int, MessageData&)
    {
        CullTestRenderer& renderer = *static_cast<CullTestRenderer*>(receiver);
        if (renderer.onPreRender != nullptr)
            renderer.onPreRender(renderer);
    }
}

void CullTestRenderer::InitializeClass()
{
    GameObject::RegisterMessageHandler(kCullTestRendererClassID, kOnWillRenderObject, &CountWillRender, 0);
    GameObject::RegisterMessageHandler(kCullTestRendererClassID, kBecameVisible, &CountBecameVisible, 0);
    GameObject::RegisterMessageHandler(kCullTestRendererClassID, kBecameInvisible, &CountBecameInvisible, 0);
    GameObject::RegisterMessageHandler(kCullTestRendererClassID, kPreRender, &RunPreRender, 0);
}

namespace
{
    // A renderer list of bare renderers with random boxes and layers.
    struct HandMadeList
    {
        // Index i means the same renderer in all three vectors. The nodes keep raw pointers, which
        // stay valid while this vector grows because each renderer has its own allocation.
        std::vector<std::unique_ptr<FixedBoxRenderer>> renderers;
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;

        HandMadeList(int count, unsigned seed)
        {
            // The tests work out which renderers they expect from the boxes stored here, not from
            // fixed numbers, so it does not matter in which order a compiler draws the random
            // values for one box.
            std::mt19937 random(seed);
            std::uniform_real_distribution<float> position(-60, 60), extent(0.1f, 4);
            std::uniform_int_distribution<int> layer(0, 31);
            for (int i = 0; i < count; ++i)
            {
                const AABB box(Vector3f(position(random), position(random), position(random)), Vector3f(extent(random), extent(random), extent(random)));
                renderers.emplace_back(new FixedBoxRenderer(box));
                SceneNode node;
                node.renderer = renderers.back().get();
                node.layer = layer(random);
                nodes.push_back(node);
                // The culling box is a copy. Moving the renderer later does not change it, which
                // one test uses to tell the two boxes apart.
                bounds.push_back(box);
            }
        }
        // Lends pointers into the vectors, so the list must outlive the pass and must not grow
        // while the data is in use.
        RendererCullData Data() const
        {
            RendererCullData data;
            data.bounds = bounds.data();
            data.nodes = nodes.data();
            data.rendererCount = nodes.size();
            return data;
        }
    };

    // Runs one pass without occlusion data. The parameters live inside the results, and the
    // caller's are copied over them first: setting the output or the lists before that copy would
    // lose them. The lists passed here also replace any in frustum.
    void Cull(CullResults& results, const SceneCullingParameters& frustum, const RendererCullData* lists)
    {
        SceneCullingParameters& parameters = results.sceneCullParameters;
        parameters = frustum;
        parameters.cullingOutput = &results.sceneCullingOutput;
        for (int k = 0; k < kRendererListCount; ++k)
            parameters.renderers[k] = lists[k];
        results.Init(nullptr, parameters.renderers);
        CullScene(parameters, results);
    }

    // Keeps the order of the nodes, so comparing the result also checks that nodes culled by
    // separate jobs come out in list order.
    std::vector<BaseRenderer*> Renderers(const CullResults& results)
    {
        std::vector<BaseRenderer*> renderers;
        for (const VisibleNode& node : results.nodes)
            renderers.push_back(node.renderer);
        return renderers;
    }

    // Hand-made lists are not the renderer scene's: its bookkeeping stays out of them.
    class SceneCullingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CreateJobSystem();
            m_LightHooks = GetLightCullingHooks();
            // Called for its effect alone: a scene that is created on first use must exist before
            // its callback is taken off, or creating it later could bring the callback back.
            Orlim::GetRendererScene();
            GlobalCallbacks::Get().afterCullingOutputReady.Unregister(&RendererScene::SceneAfterCullingOutputReady);
        }
        // Puts the global state back for the tests that follow, the renderer scene's own among
        // them. The occlusion module is cleared too, since a test that stops early would leave a
        // pointer to its local fake.
        void TearDown() override
        {
            GlobalCallbacks::Get().afterCullingOutputReady.Register(&RendererScene::SceneAfterCullingOutputReady);
            SetLightCullingHooks(m_LightHooks);
            SetIUmbra(nullptr);
        }
        const LightCullingHooks* m_LightHooks = nullptr;
    };
}

TEST_F(SceneCullingTest, VisibleNodesAreABruteForceFrustumTestInListOrderWithTheirTransforms)
{
    for (unsigned seed = 1; seed <= 3; ++seed)
    {
        // One list for each kind, from empty to 3000 nodes, so that lists too short to split stand
        // next to one that several jobs can share. Each has a seed of its own, which keeps the
        // boxes different.
        const HandMadeList lists[kRendererListCount] = { HandMadeList(0, seed), HandMadeList(3000, seed + 10), HandMadeList(300, seed + 20),
                                                          HandMadeList(17, seed + 30), HandMadeList(600, seed + 40) };
        // Seed 1 draws every layer. The other seeds multiply the pattern: seed 2 gives 0x1E1FE1E0,
        // which hides layers 0 to 4 among others.
        const uint32_t mask = seed == 1 ? 0xFFFFFFFFu : 0x0F0FF0F0u * seed;
        const SceneCullingParameters frustum = MakeFrustumParameters(mask);
        std::vector<BaseRenderer*> expected;
        for (const HandMadeList& list : lists)
            for (size_t i = 0; i < list.nodes.size(); ++i)
                if ((mask >> list.nodes[i].layer) & 1u && IntersectAABBFrustumFull(list.bounds[i], frustum.cullingPlanes))
                    expected.push_back(list.renderers[i].get());
        // Guards against an empty comparison and makes expected[3] and expected[4] below valid.
        ASSERT_GT(expected.size(), 50u);
        // Moved after its node's box was taken: culling tests the node's box, the visible
        // node carries the renderer's own.
        FixedBoxRenderer& moved = static_cast<FixedBoxRenderer&>(*expected[3]);
        moved.Move(AABB(Vector3f(500, 0, 0), Vector3f(1, 1, 1)));

        RendererCullData data[kRendererListCount];
        for (int k = 0; k < kRendererListCount; ++k)
            data[k] = lists[k].Data();
        CullResults results;
        Cull(results, frustum, data);
        EXPECT_EQ(expected, Renderers(results)) << "seed " << seed;
        for (const VisibleNode& node : results.nodes)
        {
            EXPECT_FALSE(node.renderer->IsTransformInfoDirty());
            EXPECT_EQ(0.0f, node.lodFade);
        }
        // No random box has its centre beyond 60, so 500 can only have come from the moved
        // renderer. The node after it must still carry its own box.
        EXPECT_FLOAT_EQ(500, results.nodes[3].worldAABB.GetCenter().x);
        EXPECT_FLOAT_EQ(500, results.nodes[3].worldMatrix.GetPosition().x);
        EXPECT_FLOAT_EQ(expected[4]->GetWorldAABB().GetCenter().y, results.nodes[4].worldAABB.GetCenter().y);
    }
}

TEST_F(SceneCullingTest, ListsSplitIntoRangesOfAtLeast256NodesBoundedByTheWorkers)
{
    struct Case { int nodes; bool single; unsigned workers; int ranges; int firstSize; };
    // The node count over 256, rounded up, limits the ranges, and so does the number of workers.
    // 1000 nodes give 3.9, so 4 ranges of 250: an even split can leave a range just under 256.
    // 100000 nodes would give 391, but end at 16 ranges with 7 workers and at 6 with 2, where
    // 16666.7 rounds up to 16667 for the first range. No workers, or a request for a single range,
    // gives one range.
    const Case cases[] = {
        { 1000, false, 8, 4, 250 },
        { 1000, false, 0, 1, 1000 },
        { 255, false, 8, 1, 255 },
        { 100000, false, 7, 16, 6250 },
        { 100000, false, 2, 6, 16667 },
        { 5000, true, 8, 1, 5000 },
        { 0, false, 8, 0, 0 },
    };
    for (const Case& c : cases)
    {
        BlockRange ranges[16];
        const int count = ConfigureCullingBlockRanges(ranges, c.nodes, c.single, c.workers);
        EXPECT_EQ(c.ranges, count) << c.nodes << " nodes, " << c.workers << " workers";
        if (count == 0)
            continue;
        EXPECT_EQ(size_t(c.firstSize), ranges[0].rangeSize);
        size_t covered = 0;
        for (int i = 0; i < count; ++i)
        {
            // Each range starts where the ones before it end. Together with the total below, this
            // shows that no node is culled twice or left out.
            EXPECT_EQ(covered, ranges[i].startIndex);
            covered += ranges[i].rangeSize;
        }
        EXPECT_EQ(size_t(c.nodes), covered);
    }
}

namespace
{
    struct CallbackRecord
    {
        int calls = 0;
        int sizes[kRendererListCount] = {};
        uint64_t counts[kRendererListCount] = {};
    };
    CallbackRecord gCallbackRecord;

    void RecordAfterCulling(const IndexList* visible, const RendererCullData* renderers)
    {
        ++gCallbackRecord.calls;
        for (int k = 0; k < kRendererListCount; ++k)
        {
            // Only numbers are copied: the index lists belong to the pass and go with its
            // CullResults.
            gCallbackRecord.sizes[k] = visible[k].size;
            gCallbackRecord.counts[k] = renderers[k].rendererCount;
        }
    }
}

TEST_F(SceneCullingTest, AfterCullingCallbacksGetTheVisibleListsAlsoOfAnEmptyPass)
{
    GlobalCallbacks::Get().afterCullingOutputReady.Register(&RecordAfterCulling);
    gCallbackRecord = CallbackRecord();
    {
        RendererCullData none[kRendererListCount];
        CullResults results;
        Cull(results, MakeFrustumParameters(~0u), none);
        EXPECT_TRUE(results.nodes.empty());
    }
    EXPECT_EQ(1, gCallbackRecord.calls);

    const HandMadeList dynamic(2000, 5);
    RendererCullData lists[kRendererListCount];
    lists[kDynamicRenderers] = dynamic.Data();
    {
        CullResults results;
        Cull(results, MakeFrustumParameters(~0u), lists);
        EXPECT_EQ(2, gCallbackRecord.calls);
        // Only the dynamic list is filled, so its visible size is the whole result, while
        // rendererCount still gives the 2000 from before culling.
        EXPECT_EQ(int(results.nodes.size()), gCallbackRecord.sizes[kDynamicRenderers]);
        EXPECT_EQ(2000u, gCallbackRecord.counts[kDynamicRenderers]);
        EXPECT_EQ(0, gCallbackRecord.sizes[kStaticRenderers]);
    }
    GlobalCallbacks::Get().afterCullingOutputReady.Unregister(&RecordAfterCulling);
}

TEST_F(SceneCullingTest, APostCullCallbackFiltersEachJobsShare)
{
    const HandMadeList dynamic(4000, 8);
    RendererCullData lists[kRendererListCount];
    lists[kDynamicRenderers] = dynamic.Data();
    SceneCullingParameters frustum = MakeFrustumParameters(~0u);
    std::vector<BaseRenderer*> expected;
    for (size_t i = 0; i < dynamic.nodes.size(); i += 2)
        if (IntersectAABBFrustumFull(dynamic.bounds[i], frustum.cullingPlanes))
            expected.push_back(dynamic.renderers[i].get());
    std::atomic<int> userData(0);
    frustum.postCullUserData = &userData;
    // Captures nothing and gets its counter through the user pointer. The counter is atomic
    // because several jobs may call at once.
    frustum.postCullCallback = [](const SceneNode*, const AABB*, IndexList& visible, void* user) {
        // Packs the list in place. The write position never passes the read position, so no index
        // is overwritten before it is read: 2, 3, 6 becomes 2, 6 with size 2.
        int kept = 0;
        for (int i = 0; i < visible.size; ++i)
            if (visible.indices[i] % 2 == 0)
                visible.indices[kept++] = visible.indices[i];
        visible.size = kept;
        ++*static_cast<std::atomic<int>*>(user);
    };
    CullResults results;
    Cull(results, frustum, lists);
    EXPECT_EQ(expected, Renderers(results));
    // Asks for the same split as the pass, with the same 4000 nodes and thread count. The other
    // lists are empty and add no jobs.
    BlockRange ranges[16];
    EXPECT_EQ(ConfigureCullingBlockRanges(ranges, 4000, false, GetJobQueueThreadCount()), userData) << "once per job";
}

namespace
{
    struct LightHookRecord
    {
        int cullLights = 0;
        int perObject = 0;
        int sync = 0;
        int destroy = 0;
        int renderPath = -1;
        size_t nodesSeenByPerObject = 0;
        bool transformsReady = false;
    };
    LightHookRecord gLightHooks;
    // Lends its address as a non-null lights pointer; nothing here reads it as LightCullResults.
    int gLightData;

    // The four functions are given by position: cull the lights, start the per-object work, sync,
    // destroy. They capture nothing and so report through the global record.
    const LightCullingHooks kRecordingHooks = {
        [](const SceneCullingParameters&, CullResults& results) {
            ++gLightHooks.cullLights;
            results.lights = reinterpret_cast<LightCullResults*>(&gLightData);
        },
        [](JobFence&, int renderPath, CullResults& results) {
            ++gLightHooks.perObject;
            gLightHooks.renderPath = renderPath;
            gLightHooks.nodesSeenByPerObject = results.nodes.size();
            // Starts true and is lowered by the first node whose box differs from its renderer's,
            // which would mean that the hook was called before the transforms were copied into the
            // nodes. With no nodes it would stay true, so the test asserts that some are visible.
            gLightHooks.transformsReady = true;
            for (const VisibleNode& node : results.nodes)
                gLightHooks.transformsReady &= node.worldAABB.GetCenter() == node.renderer->GetWorldAABB().GetCenter();
        },
        [](CullResults&) { ++gLightHooks.sync; },
        [](CullResults& results) {
            ++gLightHooks.destroy;
            results.lights = nullptr;
        },
    };
}

TEST_F(SceneCullingTest, LightCullingIsHandedTheVisibleNodesOnlyWhenLightsAreCulled)
{
    SetLightCullingHooks(&kRecordingHooks);
    const HandMadeList dynamic(1500, 3);
    RendererCullData lists[kRendererListCount];
    lists[kDynamicRenderers] = dynamic.Data();
    for (bool cullLights : { false, true })
    {
        gLightHooks = LightHookRecord();
        SceneCullingParameters frustum = MakeFrustumParameters(~0u);
        frustum.cullLights = cullLights;
        frustum.renderPath = 3;
        // Lives outside the block because the results end inside it, and the destroy hook has to
        // have run by the time of the checks below.
        size_t visible = 0;
        {
            CullResults results;
            Cull(results, frustum, lists);
            visible = results.nodes.size();
            SyncFenceCullResults(results);
        }
        ASSERT_GT(visible, 0u);
        if (!cullLights)
        {
            EXPECT_EQ(0, gLightHooks.cullLights + gLightHooks.perObject + gLightHooks.sync + gLightHooks.destroy);
            continue;
        }
        EXPECT_EQ(1, gLightHooks.cullLights);
        EXPECT_EQ(1, gLightHooks.perObject);
        EXPECT_EQ(3, gLightHooks.renderPath);
        EXPECT_EQ(visible, gLightHooks.nodesSeenByPerObject);
        EXPECT_TRUE(gLightHooks.transformsReady);
        EXPECT_GE(gLightHooks.sync, 1);
        EXPECT_EQ(1, gLightHooks.destroy);
    }
}

namespace
{
    // An occlusion module whose portal query finds the static objects of its own share
    // (index modulo job count) and whose buffer keeps boxes right of x = 0.
    struct FakeVisibility
    {
        // Either the caller's array or one of its own; ownsIndices tells which, and FreeVisibility
        // deletes only the latter.
        int* indices;
        int size;
        bool ownsIndices;
    };

    // Plays the occlusion module with handles that are really FakeVisibility objects behind a
    // cast. Allocation, query, merge and free all go through them, and a tome passed in is never
    // looked at.
    class FakeUmbra : public IUmbra
    {
    public:
        int staticCount = 0;
        int failingJob = -1;
        std::atomic<unsigned> queryFlags{0};
        std::atomic<int> liveVisibilities{0};
        std::atomic<int> queries{0};
        // An address to recognise, not a buffer to read. CullDynamicObjectsUmbra compares it to
        // check that it was given this module's own output buffer.
        const Umbra::OcclusionBuffer* buffer = reinterpret_cast<const Umbra::OcclusionBuffer*>(&staticCount);

        const Umbra::Tome* LoadUmbraTome(const unsigned char*, size_t) override { return nullptr; }
        void CleanupUmbraTomeData(const Umbra::Tome*) override {}
        size_t GetTomeSize(const Umbra::Tome*) override { return 0; }
        const unsigned char* GetTomeData(const Umbra::Tome*) override { return nullptr; }
        void* SetupPortals() override { return nullptr; }
        int GetUmbraObjectCount(const Umbra::Tome*) override { return staticCount; }
        int GetObjectUserID(const Umbra::Tome*, int index) override { return index; }
        const Umbra::OcclusionBuffer* GetUmbraVisibilityOutputBuffer(const Umbra::Visibility*) override { return buffer; }
        Umbra::Visibility* AllocateVisibility(const Umbra::Tome*, int* indices, MemLabelId) override
        {
            ++liveVisibilities;
            // Given an array, the query writes straight into it. Otherwise the object gets its
            // own, with room for every static object and so for any share.
            FakeVisibility* visibility = new FakeVisibility{ indices != nullptr ? indices : new int[staticCount], 0, indices == nullptr };
            return reinterpret_cast<Umbra::Visibility*>(visibility);
        }
        void FreeVisibility(Umbra::Visibility* handle, bool, MemLabelId) override
        {
            FakeVisibility* visibility = reinterpret_cast<FakeVisibility*>(handle);
            --liveVisibilities;
            if (visibility->ownsIndices)
                delete[] visibility->indices;
            delete visibility;
        }
        void SetOcclusionPortalEnabled(const Umbra::Tome*, void*, unsigned, bool) override {}
        // Appends the other handles' indices to the first one's and sets only the size of the
        // output's static list, so handle 0 has to be the one allocated over that list's own
        // array. No duplicates can occur: with 6 jobs, job 0 found 0, 6, 12 and job 1 found 1, 7,
        // 13.
        void RemoveDuplicatesFromMultipleIndexLists(CullingOutput& output, const Umbra::Tome*, Umbra::Visibility** handles, int count) override
        {
            FakeVisibility& first = *reinterpret_cast<FakeVisibility*>(handles[0]);
            for (int i = 1; i < count; ++i)
            {
                const FakeVisibility& other = *reinterpret_cast<FakeVisibility*>(handles[i]);
                for (int j = 0; j < other.size; ++j)
                    first.indices[first.size++] = other.indices[j];
            }
            output.visible[kStaticRenderers].size = first.size;
        }
        // Returns true for failure. The failing job still writes its share first, so the test also
        // shows that indices from a failed query are not used.
        bool QueryPortalVisibility(Umbra::Visibility* handle, const SceneCullingParameters*, unsigned flags, int job, int jobCount) override
        {
            queryFlags = flags;
            ++queries;
            FakeVisibility& visibility = *reinterpret_cast<FakeVisibility*>(handle);
            for (int i = job; i < staticCount; i += jobCount)
                visibility.indices[visibility.size++] = i;
            return job == failingJob;
        }
        void CullDynamicObjectsUmbra(const AABB* bounds, const Umbra::OcclusionBuffer* given, IndexList& list) override
        {
            int kept = 0;
            // With a foreign buffer nothing is kept, so passing the wrong one would show as
            // missing renderers.
            for (int i = 0; i < list.size; ++i)
                if (given == buffer && bounds[list.indices[i]].GetCenter().x > 0)
                    list.indices[kept++] = list.indices[i];
            list.size = kept;
        }
        Umbra::ShadowCullerExt* CreateShadowCuller() override { return nullptr; }
        void DeleteShadowCuller(Umbra::ShadowCullerExt*) override {}
        int BuildMaskShadowCuller(Umbra::ShadowCullerExt&, const Umbra::Visibility*, const SceneCullingParameters*, const Vector3f*,
                                  const Vector3f*, int) override { return 0; }
        int CullShadowCastersWithUmbraThreaded(ShadowCullingJobData&, BlockRange&, int) override { return 0; }
        void OcclusionCullLocalLights(LocalLightCullJobData&, BlockRange&) override {}
    };
}

TEST_F(SceneCullingTest, StaticObjectsComeFromThePortalQueryAndAFailedQueryFallsBackToThePlanes)
{
    const HandMadeList statics(700, 41), dynamic(900, 42);
    RendererCullData lists[kRendererListCount];
    lists[kStaticRenderers] = statics.Data();
    lists[kDynamicRenderers] = dynamic.Data();
    const uint32_t mask = 0xFFFF00FFu;
    // The number of shares the pass is expected to split the 700 static objects into; a single job
    // when there are two worker threads or fewer.
    const int jobCount = GetJobQueueThreadCount() > 2 ? 6 : 1;
    // First no query fails, then only the last one does: one failed share is enough to turn the
    // whole pass back to the planes.
    for (int failingJob : { -1, jobCount - 1 })
    {
        FakeUmbra umbra;
        umbra.staticCount = 700;
        umbra.failingJob = failingJob;
        SetIUmbra(&umbra);
        std::vector<BaseRenderer*> expectedStatic, expectedDynamic;
        const SceneCullingParameters frustum = MakeFrustumParameters(mask);
        // While the queries succeed, the fake finds every static object, so the layer alone
        // decides, and dynamic objects go by layer and x without a plane test. After a failure
        // both kinds are tested against the planes.
        for (size_t i = 0; i < 700; ++i)
            if ((mask >> statics.nodes[i].layer) & 1u && (failingJob >= 0 ? IntersectAABBFrustumFull(statics.bounds[i], frustum.cullingPlanes) : true))
                expectedStatic.push_back(statics.renderers[i].get());
        for (size_t i = 0; i < 900; ++i)
            if ((mask >> dynamic.nodes[i].layer) & 1u &&
                (failingJob >= 0 ? IntersectAABBFrustumFull(dynamic.bounds[i], frustum.cullingPlanes) : dynamic.bounds[i].GetCenter().x > 0))
                expectedDynamic.push_back(dynamic.renderers[i].get());
        {
            CullResults results;
            SceneCullingParameters& parameters = results.sceneCullParameters;
            parameters = frustum;
            parameters.umbraQueryFlags = 8;
            // Any non-null address will do as occlusion data, because the fake never reads its
            // tome.
            parameters.occlusionData = &umbra;
            for (int k = 0; k < kRendererListCount; ++k)
                parameters.renderers[k] = lists[k];
            results.Init(static_cast<const Umbra::Tome*>(parameters.occlusionData), parameters.renderers);
            results.sceneCullingOutput.useUmbraOcclusion = true;
            CullScene(parameters, results);
            SyncFenceCullResults(results);
            EXPECT_EQ(jobCount, umbra.queries);
            EXPECT_EQ(8u, umbra.queryFlags);
            EXPECT_EQ(failingJob < 0, results.sceneCullingOutput.useUmbraOcclusion);
            std::vector<BaseRenderer*> seenStatic, seenDynamic;
            for (const VisibleNode& node : results.nodes)
            {
                const bool isStatic = std::any_of(statics.nodes.begin(), statics.nodes.end(),
                                                  [&](const SceneNode& candidate) { return candidate.renderer == node.renderer; });
                (isStatic ? seenStatic : seenDynamic).push_back(node.renderer);
            }
            // The merge leaves the static indices in the order of the shares, 0, 6, 12 and so on
            // and then 1, 7, so both sides are sorted. The dynamic ones are compared in list
            // order.
            std::sort(seenStatic.begin(), seenStatic.end());
            std::sort(expectedStatic.begin(), expectedStatic.end());
            EXPECT_EQ(expectedStatic, seenStatic) << "failing job " << failingJob;
            EXPECT_EQ(expectedDynamic, seenDynamic) << "failing job " << failingJob;
            EXPECT_EQ(1, umbra.liveVisibilities) << "the extra query objects are freed by the combine step";
        }
        // The last query object was freed with the results, whose block has to end while the
        // module is still set.
        EXPECT_EQ(0, umbra.liveVisibilities);
        SetIUmbra(nullptr);
    }
}

namespace
{
    template<class T> T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    // Game objects with renderers in the renderer scene, seen by one camera at the
    // origin looking along +Z; frames cull as the player does, from the camera.
    class RendererSceneTest : public ::testing::Test
    {
    public:
        void SetUp() override
        {
            CreateJobSystem();
            RenderManager::InitializeClass();
            GetRenderManager().SetWindowRect(Rectf(0, 0, 800, 600));
            GameObject& object = AddObject(Vector3f(0, 0, 0));
            m_Camera = Produce<Camera>();
            m_Camera->Reset();
            object.AddComponentInternal(m_Camera);
            m_Camera->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
        void TearDown() override
        {
            // DestroyObject erases the entry it is given, so the loop runs from the back, where no
            // remaining index shifts. The camera's object was added first and goes last.
            for (size_t i = m_Objects.size(); i-- > 0;)
                DestroyObject(*m_Objects[i]);
            Renderer::UpdateAllRenderersInternal();
            Orlim::GetRendererScene().EndCameraRender();
            RenderManager::CleanupClass();
        }

        GameObject& AddObject(const Vector3f& position)
        {
            GameObject* gameObject = Produce<GameObject>();
            gameObject->Reset();
            Transform* transform = Produce<Transform>();
            transform->Reset();
            gameObject->AddComponentInternal(transform);
            transform->SetPosition(position);
            gameObject->Activate();
            m_Objects.push_back(gameObject);
            return *gameObject;
        }

        CullTestRenderer& AddRenderer(const Vector3f& position)
        {
            GameObject& object = AddObject(position);
            CullTestRenderer* renderer = Produce<CullTestRenderer>();
            object.AddComponentInternal(renderer);
            renderer->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            // Brings the new renderer into the scene now, so the caller can use its scene handle
            // at once.
            Renderer::UpdateAllRenderersInternal();
            return *renderer;
        }

        // Takes only objects made by AddObject: erasing the result of a failed find would be
        // undefined. The object is deactivated while its components are still attached, and then
        // component 0 is removed until none is left, since the rest move up after each removal.
        void DestroyObject(GameObject& gameObject)
        {
            gameObject.Deactivate(Orlim::kNormalDeactivate);
            while (gameObject.GetComponentCount() != 0)
            {
                Orlim::Component* component = gameObject.GetComponentPtrAtIndex(0);
                GameObject::RemoveComponentFromGameObjectInternal(*component);
                DestroySingleObject(component);
            }
            m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &gameObject));
            DestroySingleObject(&gameObject);
        }

        static Transform& TransformOf(Orlim::Component& component)
        {
            return *static_cast<Transform*>(component.GetGameObject().QueryComponentTransform());
        }

        // One camera's pass, the way the camera fills the culling input.
        void CullFromCamera(CullResults& results)
        {
            RendererScene& scene = Orlim::GetRendererScene();
            // Has to come before the boxes are culled, or a renderer moved by a script would be
            // tested at its old place.
            scene.RecalculateDirtyBounds();
            SceneCullingParameters& parameters = results.sceneCullParameters;
            // These are the scene's own arrays, not copies. The pass reads them until its jobs are
            // done, which is why changes to the nodes have to wait.
            parameters.renderers[kStaticRenderers] = { scene.GetStaticBoundingBoxes(), scene.GetStaticSceneNodes(), uint64_t(scene.GetStaticObjectCount()) };
            parameters.renderers[kDynamicRenderers] = { scene.GetDynamicBoundingBoxes(), scene.GetDynamicSceneNodes(), uint64_t(scene.GetDynamicObjectCount()) };
            IntermediateRenderers& shared = scene.GetIntermediateRenderers();
            parameters.renderers[kSceneIntermediate] = { shared.GetBoundingBoxes(), shared.GetSceneNodes(), shared.GetRendererCount() };
            IntermediateRenderers& own = m_Camera->GetIntermediateRenderers();
            parameters.renderers[kCameraIntermediate] = { own.GetBoundingBoxes(), own.GetSceneNodes(), own.GetRendererCount() };
            results.Init(nullptr, parameters.renderers);
            m_Camera->CalculateCullingParameters(parameters);
            CullScene(parameters, results);
            SyncFenceCullResults(results);
        }

        // A frame: the notifications come early, as the frame loop sends them, then the
        // scripts' part of the frame, then the camera.
        template<class Scripts> void Frame(Scripts scripts)
        {
            RendererScene& scene = Orlim::GetRendererScene();
            // Tells the renderers that the previous frame no longer saw. Because it runs before
            // this frame's culling, a renderer hears of leaving the view one frame after it did.
            scene.NotifyInvisible();
            scripts();
            scene.BeginCameraRender();
            {
                // The results end before EndCameraRender, which carries out waiting removals and
                // so changes the nodes that the results point at.
                CullResults results;
                CullFromCamera(results);
            }
            scene.EndCameraRender();
        }

        Camera* m_Camera = nullptr;
        std::vector<GameObject*> m_Objects;
    };
}

TEST_F(RendererSceneTest, AVisibleRendererThatMovesAndChangesSlotIsToldOnceUntilItLeavesTheView)
{
    // Added first so that it gets slot 0. When it is destroyed in frame 3, the mover, as the last
    // node, moves from slot 1 into its place. The visible state has to move along, or the mover
    // would be told a second time that it became visible.
    CullTestRenderer& leaving = AddRenderer(Vector3f(2, 0, 10));
    CullTestRenderer& mover = AddRenderer(Vector3f(0, 0, 10));
    ASSERT_LT(leaving.GetSceneHandle(), mover.GetSceneHandle());
    Transform& transform = TransformOf(mover);
    for (int frame = 0; frame < 6; ++frame)
    {
        Frame([&] {
            transform.SetPosition(Vector3f(0.5f * frame, 0.25f * frame, 10 + frame));
            if (frame == 3)
                DestroyObject(leaving.GetGameObject());
        });
        EXPECT_EQ(1, mover.becameVisible) << "frame " << frame;
        EXPECT_EQ(0, mover.becameInvisible) << "frame " << frame;
        EXPECT_TRUE(mover.IsVisibleInScene());
    }
    EXPECT_EQ(0, mover.GetSceneHandle()) << "it took the leaving renderer's slot";
    // Behind the camera: no camera sees it this frame, so it hears at the next one.
    Frame([&] { transform.SetPosition(Vector3f(0, 0, -10)); });
    // The notifications of this frame went out before the move, so nothing has been heard yet. The
    // next frame sends the message, and the one after must not repeat it.
    EXPECT_EQ(0, mover.becameInvisible);
    Frame([] {});
    EXPECT_EQ(1, mover.becameInvisible);
    Frame([] {});
    EXPECT_EQ(1, mover.becameInvisible);
    EXPECT_EQ(1, mover.becameVisible);
}

TEST_F(RendererSceneTest, ARendererThatLeavesInOnWillRenderObjectIsDrawnThisPassAndGoneAfterTheCamera)
{
    CullTestRenderer* renderers[3] = { &AddRenderer(Vector3f(-1, 0, 8)), &AddRenderer(Vector3f(0, 0, 8)), &AddRenderer(Vector3f(1, 0, 8)) };
    RendererScene& scene = Orlim::GetRendererScene();
    // Set straight on the node, since nothing else in this test asks for OnWillRenderObject.
    for (CullTestRenderer* renderer : renderers)
        scene.GetNode(renderer->GetSceneHandle()).needsCullCallback = true;
    // Static so that the lambda can reach it without a capture, and reset below in case the test
    // is run more than once.
    static int countDuringMessage;
    countDuringMessage = -1;
    renderers[0]->onWillRender = [](CullTestRenderer& self) {
        // Disabling the renderer asks for its removal from inside the pass. Taking the node out at
        // once would move the last node into slot 0 while the pass still goes by its indices.
        self.SetEnabled(false);
        countDuringMessage = Orlim::GetRendererScene().GetNodeCount();
    };
    scene.BeginCameraRender();
    {
        CullResults results;
        CullFromCamera(results);
        EXPECT_EQ(3u, results.nodes.size());
        for (CullTestRenderer* renderer : renderers)
        {
            EXPECT_EQ(1, renderer->willRender);
            EXPECT_TRUE(std::any_of(results.nodes.begin(), results.nodes.end(), [&](const VisibleNode& node) { return node.renderer == renderer; }));
        }
    }
    EXPECT_EQ(3, countDuringMessage) << "the removal waits";
    EXPECT_EQ(3, scene.GetNodeCount());
    scene.EndCameraRender();
    EXPECT_EQ(2, scene.GetNodeCount());
    EXPECT_FALSE(renderers[0]->IsInScene());
    // The last renderer took the freed slot, so its handle must have changed with it: each handle
    // has to lead back to its own renderer.
    for (CullTestRenderer* renderer : { renderers[1], renderers[2] })
        EXPECT_EQ(renderer, scene.GetNode(renderer->GetSceneHandle()).renderer);
}

// OnBecameVisible scripts change what the culling jobs still read for the pass: a renderer
// disables itself, moves to a layer the camera does not draw, asks for OnWillRenderObject or
// destroys its game object. Their writes wait for the pass's jobs (the thread checker shows a
// write under a running job), and the next frame culls by what they set.
namespace
{
    RendererSceneTest* s_VisibilityTest = nullptr;
    const int kHiddenLayer = 5;
}

TEST_F(RendererSceneTest, WhatOnBecameVisibleChangesIsWrittenAfterThePassesJobsAndCulledByNextFrame)
{
    struct Change
    {
        const char* what;
        void (*onBecameVisible)(CullTestRenderer& self);
        bool drawnNextFrame;
        int willRenderNextFrame;
    };
    // The last two values of a row describe the second frame. In the first, the pass has culled
    // before any script runs. The renderer that asks for the message therefore gets its only one
    // in the second, while a disabled, hidden or destroyed one gets none.
    static const Change kChanges[] = {
        {"disables itself", [](CullTestRenderer& self) { self.SetEnabled(false); }, false, 0},
        {"moves to a hidden layer", [](CullTestRenderer& self) { self.GetGameObject().SetLayer(kHiddenLayer); }, false, 0},
        {"asks for OnWillRenderObject", [](CullTestRenderer& self) { self.SupportedMessagesDidChange(0x10); }, true, 1},
        {"destroys its game object", [](CullTestRenderer& self) { s_VisibilityTest->DestroyObject(self.GetGameObject()); }, false, 0},
        {"does nothing", [](CullTestRenderer&) {}, true, 0},
    };
    const int kCount = int(std::size(kChanges));
    s_VisibilityTest = this;
    m_Camera->SetCullingMask(~(1u << kHiddenLayer));
    // Enough nodes for several culling jobs and a preparation job that is still running.
    const int kRenderers = 1000;
    // IDs, not pointers: a fifth of the renderers destroy themselves, and IDToPointer then gives
    // null where a kept pointer would dangle.
    std::vector<int> ids;
    for (int i = 0; i < kRenderers; ++i)
    {
        CullTestRenderer& renderer = AddRenderer(Vector3f(float(i % 20) - 10, float(i / 20 % 10) - 5, 30));
        renderer.onBecameVisible = kChanges[i % kCount].onBecameVisible;
        ids.push_back(renderer.GetInstanceID());
    }
    RendererScene& scene = Orlim::GetRendererScene();
    for (int frame = 0; frame < 2; ++frame)
    {
        scene.NotifyInvisible();
        scene.BeginCameraRender();
        std::vector<const BaseRenderer*> drawn;
        {
            CullResults results;
            CullFromCamera(results);
            for (const VisibleNode& node : results.nodes)
                drawn.push_back(node.renderer);
        }
        scene.EndCameraRender();
        std::sort(drawn.begin(), drawn.end());
        for (int i = 0; i < kRenderers; ++i)
        {
            const Change& change = kChanges[i % kCount];
            CullTestRenderer* renderer = static_cast<CullTestRenderer*>(Object::IDToPointer(ids[size_t(i)]));
            if (frame == 0)
            {
                // The pass culled before the scripts ran: all but the destroyed are drawn.
                if (renderer == nullptr)
                    continue;
                EXPECT_TRUE(std::binary_search(drawn.begin(), drawn.end(), renderer)) << change.what << " " << i;
                EXPECT_EQ(1, renderer->becameVisible) << change.what << " " << i;
                continue;
            }
            if (renderer == nullptr)
            {
                EXPECT_FALSE(change.drawnNextFrame) << change.what << " " << i;
                continue;
            }
            EXPECT_EQ(change.drawnNextFrame, std::binary_search(drawn.begin(), drawn.end(), renderer)) << change.what << " " << i;
            EXPECT_EQ(change.willRenderNextFrame, renderer->willRender) << change.what << " " << i;
            EXPECT_EQ(1, renderer->becameVisible) << change.what << " " << i;
        }
    }
    s_VisibilityTest = nullptr;
}

// An OnPreRender script on the camera takes shadow-casting renderers out of the scene (each
// removal moves the last node into its slot) or moves them to a layer the camera does not
// draw, while the pass's shadow-caster and per-object light jobs for a shadowed sun may still
// read those nodes: the writes wait for them (the thread checker shows one under a running
// job), this pass draws what it culled, and the next culls by what the script set.
namespace
{
    std::vector<int> s_PreRenderVictims;
    bool s_PreRenderHides = false;
}

TEST_F(RendererSceneTest, WhatOnPreRenderChangesIsWrittenAfterThePassesShadowJobsAndCulledByNextFrame)
{
    InitializeBuiltinShaderParamNames();
    // Lets the camera render without graphics hardware. The device is a local, so the end of the
    // test takes it out of the global again.
    GfxDeviceNull device;
    SetGfxDevice(&device);
    QualitySettings* quality = InstallShadowQuality(100);
    LightTestScene lights;
    lights.AddLight(kLightDirectional, Vector3f(0, 0, 0), 10, AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.2f)).SetShadows(kShadowHard);
    m_Camera->SetCullingMask(~(1u << kHiddenLayer));

    // Over the camera's own game object, which hears its OnPreRender.
    CullTestRenderer& script = *Produce<CullTestRenderer>();
    m_Camera->GetGameObject().AddComponentInternal(&script);
    script.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Disabled so that it is not drawn or culled itself; it still hears the camera's OnPreRender.
    script.SetEnabled(false);
    Renderer::UpdateAllRenderersInternal();

    for (bool hides : {false, true})
    {
        SCOPED_TRACE(hides ? "moves them to a hidden layer" : "disables them");
        // Enough nodes for several caster jobs per light still running when OnPreRender comes.
        const int kRenderers = 2000;
        std::vector<int> ids;
        for (int i = 0; i < kRenderers; ++i)
            ids.push_back(AddRenderer(Vector3f(float(i % 40) - 20, float(i / 40 % 20) - 10, 40 + float(i / 800))).GetInstanceID());
        s_PreRenderVictims.clear();
        // Every third renderer, 667 of the 2000, so changed and unchanged ones are mixed
        // throughout the list.
        for (int i = 0; i < kRenderers; i += 3)
            s_PreRenderVictims.push_back(ids[size_t(i)]);
        s_PreRenderHides = hides;
        script.onPreRender = [](CullTestRenderer&) {
            for (int id : s_PreRenderVictims)
                if (CullTestRenderer* victim = static_cast<CullTestRenderer*>(Object::IDToPointer(id)))
                {
                    if (s_PreRenderHides)
                        victim->GetGameObject().SetLayer(kHiddenLayer);
                    else
                        victim->SetEnabled(false);
                }
            // Emptied so that the script acts in the first frame only; the second shows its
            // effect.
            s_PreRenderVictims.clear();
        };
        for (int frame = 0; frame < 2; ++frame)
        {
            RendererScene& scene = Orlim::GetRendererScene();
            scene.NotifyInvisible();
            scene.BeginCameraRender();
            std::vector<const BaseRenderer*> drawn, casting;
            {
                CullResults results;
                // Goes through the camera's own Cull and Render, not CullFromCamera, because
                // OnPreRender has to come from a real render, while the shadow jobs may still be
                // running.
                m_Camera->Cull(results);
                ASSERT_TRUE(results.isValid);
                Techne::ShaderPassContext context;
                m_Camera->Render(results, context, 0);
                for (const VisibleNode& node : results.nodes)
                    drawn.push_back(node.renderer);
                ASSERT_NE(results.lights, nullptr);
                ASSERT_EQ(1u, results.lights->shadowedLights.size());
                const ShadowedLight& sun = results.lights->shadowedLights[0];
                // Caster indices count within their own list, so each is looked up in the nodes of
                // list k. This happens before EndCameraRender, which may move nodes and leave an
                // index pointing at another renderer.
                for (int k = 0; k < kRendererListCount; ++k)
                    for (int c = 0; c < sun.casters[k].size; ++c)
                        casting.push_back(results.sceneCullParameters.renderers[k].nodes[sun.casters[k].indices[c]].renderer);
            }
            scene.EndCameraRender();
            std::sort(drawn.begin(), drawn.end());
            std::sort(casting.begin(), casting.end());
            // Which renderers cast depends on the shadow culling, so the casters are only counted:
            // some unchanged ones in both frames, and no changed one in the second.
            size_t changedSeen = 0, keptSeen = 0;
            for (int i = 0; i < kRenderers; ++i)
            {
                const BaseRenderer* renderer = static_cast<CullTestRenderer*>(Object::IDToPointer(ids[size_t(i)]));
                const bool changed = i % 3 == 0;
                // This pass culled before the script ran; the next one culls without the changed.
                const bool expected = frame == 0 || !changed;
                EXPECT_EQ(expected, std::binary_search(drawn.begin(), drawn.end(), renderer)) << "frame " << frame << " renderer " << i;
                (changed ? changedSeen : keptSeen) += std::binary_search(casting.begin(), casting.end(), renderer) ? 1 : 0;
            }
            EXPECT_GT(keptSeen, 0u) << "frame " << frame << ": the unchanged cast shadows";
            if (frame == 1)
            {
                EXPECT_EQ(0u, changedSeen) << "the changed cast no shadow";
            }
        }
        // The second round has to start with a scene free of the first round's renderers; TearDown
        // would come too late for that.
        for (int id : ids)
            if (Object* renderer = Object::IDToPointer(id))
                DestroyObject(static_cast<CullTestRenderer*>(renderer)->GetGameObject());
        Renderer::UpdateAllRenderersInternal();
    }
    script.onPreRender = nullptr;
    lights.Clear();
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
    SetGfxDevice(nullptr);
}

TEST_F(RendererSceneTest, IntermediateRenderersOfTheSceneAndOfTheCameraAreCulledWithTheirOwnBoxes)
{
    RendererScene& scene = Orlim::GetRendererScene();
    struct Request { Vector3f position; bool forCamera; bool visible; };
    // In the order of the lists, the scene's before the camera's, so that expected comes out in
    // the order of the result. The second stands behind the camera and the last far to its side.
    const Request requests[] = {
        { Vector3f(0, 0, 5), false, true },
        { Vector3f(0, 0, -5), false, false },
        { Vector3f(1, 1, 20), true, true },
        { Vector3f(3000, 0, 20), true, false },
    };
    std::vector<BaseRenderer*> expected;
    for (const Request& request : requests)
    {
        IntermediateRenderer* renderer = ORLIM_NEW(CullTestIntermediate, kMemRenderer);
        Matrix4x4f matrix;
        matrix.SetTranslate(request.position);
        // The box is centred on the origin; the matrix moves it to the requested place. Layer 40
        // is outside the 0 to 31 that a mask can hold.
        renderer->Initialize(matrix, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), PPtr<Material>(), 40, 1, true);
        EXPECT_EQ(0, renderer->GetLayer()) << "an out-of-range layer becomes 0";
        (request.forCamera ? m_Camera->GetIntermediateRenderers() : scene.GetIntermediateRenderers()).Add(renderer);
        if (request.visible)
            expected.push_back(renderer);
    }
    {
        CullResults results;
        CullFromCamera(results);
        EXPECT_EQ(expected, Renderers(results)) << "scene-wide first, then the camera's";
        EXPECT_FLOAT_EQ(20, results.nodes[1].worldAABB.GetCenter().z);
    }
    m_Camera->ClearIntermediateRenderers(0);
    scene.ClearIntermediateRenderers();
    EXPECT_EQ(0, scene.GetIntermediateObjectCount());
    CullResults results;
    CullFromCamera(results);
    EXPECT_TRUE(results.nodes.empty());
}

TEST_F(SceneCullingTest, ACameraOnlyPassTakesEveryOwnRequestWithoutCulling)
{
    const HandMadeList own(40, 77), shared(40, 78);
    // A mask of zero hides every layer from a normal pass, so all 40 nodes coming through shows
    // that it is not applied.
    SceneCullingParameters frustum = MakeFrustumParameters(0);
    frustum.renderers[kCameraIntermediate] = own.Data();
    frustum.renderers[kSceneIntermediate] = shared.Data();
    CullResults results;
    CullIntermediateRenderersOnly(frustum, results);
    std::vector<BaseRenderer*> expected;
    for (const auto& renderer : own.renderers)
        expected.push_back(renderer.get());
    EXPECT_EQ(expected, Renderers(results)) << "no mask, no planes, and only the camera's own";
    // Skipping the culling does not skip the transforms, which are refreshed as in a full pass.
    EXPECT_FALSE(results.nodes[7].renderer->IsTransformInfoDirty());
}
