/*
 * Follows box renderers through their life in the renderer scene, and checks their sorting keys,
 * material subsets, lightmap indices, bounds and stored form. AddRenderer awakens a renderer,
 * which queues it in an update list; UpdateAllRenderersInternal then moves queued renderers into
 * the global RendererScene and gives them handles. Culling results, fed in through CullPassSaw,
 * raise visible events, and NotifyInvisible closes a frame and raises the invisible ones. The
 * scene is shared and its handles can change when a renderer leaves, so tests ask for the handle
 * anew after such a step.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/GameObjectAABB.h"
#include "Runtime/Graphics/Tests/HierarchyTestFixture.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/StoredSortingLayers.h"

namespace
{
    typedef dynamic_array<uint8_t> Bytes;

    // Stores the object the way a build-independent binary stream would, leaving out the links
    // between game object and components. Read must use the same flag, or it would expect fields
    // that were never written.
    Bytes Write(Object& object)
    {
        Bytes data(kMemTempAlloc);
        MemoryCacheWriter sink(data);
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(kIgnoreGameObjectComponentLinks, BuildTargetSelection::NoTarget());
        cache.InitWrite(sink);
        object.VirtualRedirectTransfer(writer);
        // The cache may still hold bytes of its own; completing it brings them into data before
        // the array is returned.
        cache.CompleteWriting();
        return data;
    }

    // Replaces the fields and stops there, with no AwakeFromLoad, so a test sees the transferred
    // values themselves.
    void Read(Object& object, const Bytes& data)
    {
        MemoryCacheReader source(data);
        StreamedBinaryRead<false> reader;
        CachedReader& cache = reader.Init(kIgnoreGameObjectComponentLinks, kMemTempAlloc);
        cache.InitRead(source, 0, data.size());
        object.VirtualRedirectTransfer(reader);
        cache.End();
    }

    // Tallies events for one registration. Its address is handed out as user data, so RemoveEvent
    // has to be called with the same pair before the counter goes out of scope; the renderer lives
    // on in m_Scene until after TearDown.
    struct EventCounter
    {
        int visible = 0;
        int invisible = 0;
        // Code 0 counts as visible and every other code as invisible.
        static void Callback(void* userData, Object*, int eventCode)
        {
            EventCounter& self = *static_cast<EventCounter*>(userData);
            (eventCode == 0 ? self.visible : self.invisible)++;
        }
    };

    class RendererTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Tags = static_cast<TagManager*>(Object::Produce(TagManager::kClassID, 0, kMemManager, kObjectCreateRegisterLocked));
            m_Tags->RegisterDefaultTagsAndLayerMasks();
            // Puts the manager where the engine code looks it up, so sorting layer names and ids
            // are resolved against this one.
            SetManagerPtrInContext(kTagManagerSlot, m_Tags);
        }
        void TearDown() override
        {
            // Works off renderers that are still queued while the tag manager exists. m_Scene is
            // destroyed later, together with the fixture object, so its renderers outlive the
            // manager.
            Renderer::UpdateAllRenderersInternal();
            // The slot is cleared before the object is destroyed, so that it never holds a pointer
            // to a dead manager.
            SetManagerPtrInContext(kTagManagerSlot, nullptr);
            DestroySingleObject(m_Tags);
        }

        // Adding the component doesn't awaken it, so that is done here. The renderer comes back
        // queued but not yet in the scene; a test that needs a handle has to run the update pass
        // first.
        BoxRenderer& AddRenderer(Transform& transform)
        {
            BoxRenderer& renderer = m_Scene.AddComponent<BoxRenderer>(transform);
            renderer.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            return renderer;
        }

        TagManager* m_Tags = nullptr;
        Scene m_Scene;
    };
}

TEST_F(RendererTest, NewRendererHasItsDefaults)
{
    // Made without a game object or an awake, so it shows what construction alone sets. It doesn't
    // belong to m_Scene and has to be destroyed by hand.
    BoxRenderer* renderer = static_cast<BoxRenderer*>(Object::Produce(kBoxRendererClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_FALSE(renderer->IsInUpdateList());
    // Layer value 0 and order 0, each moved up by 0x8000 into its own 16 bits.
    EXPECT_EQ(renderer->GetSortingKey(), 0x80008000u);
    EXPECT_EQ(renderer->GetLightmapIndexInt(kStaticLightmap), -1);
    EXPECT_EQ(renderer->GetLightmapIndexInt(kDynamicLightmap), -1);
    EXPECT_EQ(renderer->GetLightProbeUsage(), 1);
    EXPECT_EQ(renderer->GetReflectionProbeUsage(), 1);
    EXPECT_EQ(renderer->GetRendererType(), kRendererMesh);
    EXPECT_TRUE(renderer->GetEnabled());
    EXPECT_EQ(Object::GetSuperClassID(Renderer::kClassID), 2);
    EXPECT_STREQ(Object::ClassIDToString(Renderer::kClassID), "Renderer");
    DestroySingleObject(renderer);
}

TEST_F(RendererTest, EntersSceneOnlyThroughTheUpdatePass)
{
    Transform& transform = m_Scene.Add("box");
    transform.SetPosition(Vector3f(5, 0, 0));
    BoxRenderer& renderer = AddRenderer(transform);
    EXPECT_TRUE(renderer.IsInUpdateList());
    EXPECT_FALSE(renderer.IsInScene());

    Renderer::UpdateAllRenderersInternal();
    ASSERT_TRUE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsInUpdateList());
    const AABB& bounds = Orlim::GetRendererScene().GetBounds(renderer.GetSceneHandle());
    ExpectNear(bounds.GetCenter(), Vector3f(5, 0, 0));
    // The default box reaches one unit from its centre in each direction, and the transform's
    // position is added to give world bounds.
    ExpectNear(bounds.GetExtent(), Vector3f(1, 1, 1));

    // Leaving and entering are not symmetrical: switching off takes effect at once, while
    // switching on just queues the renderer for the next pass.
    renderer.SetEnabled(false);
    EXPECT_FALSE(renderer.IsInScene());
    renderer.SetEnabled(true);
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_TRUE(renderer.IsInUpdateList());
    Renderer::UpdateAllRenderersInternal();
    EXPECT_TRUE(renderer.IsInScene());

    // Deactivating the game object removes it; enabling while inactive neither links nor adds.
    transform.GetGameObject().Deactivate(Orlim::kNormalDeactivate);
    EXPECT_FALSE(renderer.IsInScene());
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    EXPECT_FALSE(renderer.IsInUpdateList());
    EXPECT_FALSE(renderer.IsInScene());
}

TEST_F(RendererTest, SceneKeepsHandlesTrueWhenARendererLeaves)
{
    BoxRenderer& first = AddRenderer(m_Scene.Add("a"));
    BoxRenderer& second = AddRenderer(m_Scene.Add("b"));
    Renderer::UpdateAllRenderersInternal();
    ASSERT_TRUE(first.IsInScene());
    ASSERT_TRUE(second.IsInScene());
    first.SetVisible(false);
    EXPECT_FALSE(first.IsInScene());
    // When a renderer leaves, the one in the last slot may take over its place. The handle is
    // asked for after the removal, and its node has to lead back to the same renderer.
    EXPECT_EQ(Orlim::GetRendererScene().GetNode(second.GetSceneHandle()).renderer, &second);
}

TEST_F(RendererTest, TransformChangeQueuesBoundsOnce)
{
    Transform& transform = m_Scene.Add("box");
    BoxRenderer& renderer = AddRenderer(transform);
    Renderer::UpdateAllRenderersInternal();
    RendererScene& scene = Orlim::GetRendererScene();
    // Clears what entering the scene may have queued, so the count below comes from the two moves.
    scene.RecalculateDirtyBounds();
    transform.SetPosition(Vector3f(0, 3, 0));
    transform.SetPosition(Vector3f(0, 4, 0));
    int queued = 0;
    // Adds 1 for each entry with this handle. Two moves must give one entry, or the same bounds
    // would be worked out twice.
    for (int handle : scene.GetDirtyBounds())
        queued += handle == renderer.GetSceneHandle();
    EXPECT_EQ(queued, 1);
    scene.RecalculateDirtyBounds();
    // The position is read when the bounds are recalculated, so the last move wins and the 3 in
    // between is never seen.
    ExpectNear(scene.GetBounds(renderer.GetSceneHandle()).GetCenter(), Vector3f(0, 4, 0));
}

TEST_F(RendererTest, CullingRefusesAdditions)
{
    BoxRenderer& renderer = AddRenderer(m_Scene.Add("box"));
    // While culling runs, the scene's arrays are being read, so an addition is refused instead of
    // moving them under the reader.
    Orlim::GetRendererScene().BeginCulling();
    Renderer::UpdateAllRenderersInternal();
    Orlim::GetRendererScene().EndCulling();
    EXPECT_FALSE(renderer.IsInScene());
    // Refused, it waits for the next update.
    Renderer::UpdateAllRenderersInternal();
    EXPECT_TRUE(renderer.IsInScene());
}

TEST_F(RendererTest, HidingAVisibleRendererRaisesTheInvisibleEventOnLeavingAndAfter)
{
    BoxRenderer& renderer = AddRenderer(m_Scene.Add("box"));
    Renderer::UpdateAllRenderersInternal();
    EventCounter counter;
    renderer.AddEvent(&EventCounter::Callback, &counter);
    // Called directly to stand in for a culling pass, so the test can look at the removal path
    // alone.
    renderer.RendererBecameVisible();
    EXPECT_TRUE(renderer.IsVisibleInScene());
    EXPECT_EQ(counter.visible, 1);
    renderer.SetVisible(false);
    EXPECT_FALSE(renderer.IsVisibleInScene());
    EXPECT_EQ(counter.invisible, 2) << "once from leaving the scene, once at the end of the removal";

    // A renderer in the scene but not seen raises it once.
    renderer.SetVisible(true);
    Renderer::UpdateAllRenderersInternal();
    ASSERT_TRUE(renderer.IsInScene());
    renderer.SetVisible(false);
    EXPECT_EQ(counter.invisible, 3);
    renderer.RemoveEvent(&EventCounter::Callback, &counter);
}

TEST_F(RendererTest, SortingKeyOrdersByLayerThenOrder)
{
    BoxRenderer& renderer = AddRenderer(m_Scene.Add("box"));
    struct Case { int16_t order; uint32_t key; };
    // The low 16 bits hold order + 32768: -1 gives 0x7FFF, 0 gives 0x8000 and 32767 gives 0xFFFF.
    // With that shift, comparing keys as unsigned numbers puts negative orders before positive
    // ones.
    const Case kCases[] = { {0, 0x80008000u}, {-1, 0x80007FFFu}, {1, 0x80008001u}, {-32768, 0x80000000u}, {32767, 0x8000FFFFu} };
    for (const Case& c : kCases)
    {
        renderer.SetSortingOrder(c.order);
        EXPECT_EQ(renderer.GetSortingKey(), c.key) << c.order;
    }
    renderer.SetSortingLayerID(12345);
    // An id without a known layer is kept as it was set, but the renderer sorts with value 0, like
    // the default layer.
    EXPECT_EQ(renderer.GetSortingLayerID(), 12345);
    EXPECT_EQ(renderer.GetSortingLayerValue(), 0);
}

TEST_F(RendererTest, SubsetIndicesFollowMaterialSlots)
{
    BoxRenderer& renderer = AddRenderer(m_Scene.Add("box"));
    renderer.SetMaterialCount(3);
    EXPECT_EQ(renderer.GetSubsetIndex(2), 2);
    renderer.SetSubsetIndex(1, 5);
    // Setting one slot fills the others with their own number, so the list always covers the three
    // materials.
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<uint32_t>{0, 5, 2}));
    renderer.SetMaterialCount(2);
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<uint32_t>{0, 5}));
    renderer.SetMaterialCount(4);
    // Growing from 2 to 4 keeps the 5 and gives the new slots their own numbers, 2 and 3. The
    // earlier entry for slot 2 was cut off by the shrinking and isn't remembered.
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<uint32_t>{0, 5, 2, 3}));
    renderer.ClearSubsetIndices();
    EXPECT_TRUE(renderer.GetSubsetIndices().empty());
    renderer.SmartReset();
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
}

TEST_F(RendererTest, LightmapIndexOutOfRangeStoresNone)
{
    ExpectLogged provoked1(LogType_Error, "Lightmap index must be less than");
    BoxRenderer& renderer = AddRenderer(m_Scene.Add("box"));
    struct Case { int index; int readBack; bool logs; };
    // 65535 and -1 both mean no lightmap and are taken silently. 70000 and -5 also end as none,
    // but with an error, so a bad index can't wrap round into a valid one in 16 bits: 70000 would
    // otherwise become 4464.
    const Case kCases[] = { {3, 3, false}, {70000, -1, true}, {-5, -1, true}, {65535, -1, false}, {-1, -1, false}, {0, 0, false} };
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        renderer.SetLightmapIndexInt(c.index, kDynamicLightmap);
        EXPECT_EQ(renderer.GetLightmapIndexInt(kDynamicLightmap), c.readBack) << c.index;
        EXPECT_EQ(CountLogged(log, "Lightmap index must be less than 65535"), c.logs ? 1 : 0) << c.index;
    }
}

TEST_F(RendererTest, BatchedRendererWithoutRootDrawsWithIdentity)
{
    Transform& transform = m_Scene.Add("box");
    transform.SetPosition(Vector3f(7, 8, 9));
    BoxRenderer& renderer = AddRenderer(transform);
    Transform& root = m_Scene.Add("root");
    root.SetPosition(Vector3f(1, 2, 3));
    renderer.SetMaterialCount(1);
    // The value equals the slot's default, yet storing it is what gives the renderer its own
    // subset list and makes it count as statically batched.
    renderer.SetSubsetIndex(0, 0);
    renderer.SetStaticBatchRoot(&root);
    EXPECT_EQ(&renderer.GetTransform(), &root);
    renderer.SetStaticBatchRoot(PPtr<Transform>());
    // Changing the root moves no transform, so the change is announced by hand; the renderer then
    // takes up the matrix of its new transform.
    renderer.TransformChanged(0);
    EXPECT_EQ(&renderer.GetTransform(), Renderer::GetIdentityTransform());
    Matrix4x4f identity;
    identity.SetIdentity();
    // The object itself stands at (7, 8, 9), so an identity matrix shows that its own position is
    // ignored while it is batched.
    ExpectNear(renderer.GetWorldMatrix(), identity, 1e-6f);
}

TEST_F(RendererTest, ProbePositionIsBoundsCentreOrAnchor)
{
    Transform& transform = m_Scene.Add("box");
    transform.SetPosition(Vector3f(2, 0, 0));
    BoxRenderer& renderer = AddRenderer(transform);
    ExpectNear(renderer.GetLightProbeInterpolationPosition(), Vector3f(2, 0, 0));
    const float inf = std::numeric_limits<float>::infinity();
    renderer.localBox = AABB(Vector3f(0, 0, 0), Vector3f(inf, inf, inf));
    // localBox is a plain field, so writing it tells nobody; without this call the renderer would
    // go on using its old bounds.
    renderer.BoundsChanged();
    // An infinite box has no usable centre. The result is the origin and not the transform's (2,
    // 0, 0).
    ExpectNear(renderer.GetLightProbeInterpolationPosition(), Vector3f(0, 0, 0));
    Transform& anchor = m_Scene.Add("anchor");
    anchor.SetPosition(Vector3f(0, 6, 0));
    renderer.SetProbeAnchor(&anchor);
    // The anchor wins over the bounds, which are still infinite here.
    ExpectNear(renderer.GetLightProbeInterpolationPosition(), Vector3f(0, 6, 0));
}

TEST_F(RendererTest, SerializedFormRoundTripsAndReducesProbeUsage)
{
    BoxRenderer& renderer = AddRenderer(m_Scene.Add("box"));
    renderer.SetLightProbeUsage(2);
    renderer.SetMaterialCount(2);
    renderer.SetSubsetIndex(1, 4);
    renderer.SetLightmapIndexInt(7, kStaticLightmap);
    renderer.SetLightmapST(Vector4f(2, 3, 0.5f, 0.25f), kDynamicLightmap);
    renderer.SetSortingOrder(-3);
    const Bytes data = Write(renderer);
    // Writing changes the source object too: the usage of 2 set above is already 0 here, before
    // anything is read back.
    EXPECT_EQ(renderer.GetLightProbeUsage(), 0);

    BoxRenderer& copy = AddRenderer(m_Scene.Add("copy"));
    Read(copy, data);
    EXPECT_EQ(copy.GetLightProbeUsage(), 0);
    EXPECT_EQ(copy.GetMaterialCount(), 2);
    // Slot 0 was never set, so it is stored with its own number, and slot 1 with the 4 given to
    // it.
    EXPECT_EQ(copy.GetSubsetIndices(), (std::vector<uint32_t>{0, 4}));
    EXPECT_EQ(copy.GetLightmapIndexInt(kStaticLightmap), 7);
    EXPECT_EQ(copy.GetLightmapST(kDynamicLightmap).y, 3.0f);
    EXPECT_EQ(copy.GetSortingOrder(), -3);
    // The renderer's own fields, padded at each aligned field.
    EXPECT_EQ(data.size(), 4u + 4 + 2 + 2 + 16 + 16 + 4 + 2 * 12 + 4 + 2 * 4 + 12 + 4 + 4 + 12 + 4 + 4);
}

namespace
{
    // One culling pass that saw exactly these renderers.
    void CullPassSaw(std::initializer_list<const Renderer*> seen)
    {
        std::vector<int> handles;
        for (const Renderer* renderer : seen)
            handles.push_back(renderer->GetSceneHandle());
        IndexList lists[kRendererListCount];
        lists[1].indices = handles.data();
        lists[1].size = lists[1].reservedSize = static_cast<int>(handles.size());
        Orlim::GetRendererScene().SceneAfterCullingOutputReady(lists);
    }
}

TEST_F(RendererTest, VisibilityEventsComeOnceAtTheFirstSeenAndFirstUnseenFrames)
{
    BoxRenderer& renderer = AddRenderer(m_Scene.Add("box"));
    Renderer::UpdateAllRenderersInternal();
    EventCounter counter;
    renderer.AddEvent(&EventCounter::Callback, &counter);
    RendererScene& scene = Orlim::GetRendererScene();

    // Frame 1: two cameras see it; it is told once, after the first.
    CullPassSaw({ &renderer });
    EXPECT_EQ(1, counter.visible);
    CullPassSaw({ &renderer });
    EXPECT_EQ(1, counter.visible);
    scene.NotifyInvisible();
    EXPECT_EQ(0, counter.invisible);
    // Frame 2: still seen, nothing new.
    CullPassSaw({ &renderer });
    scene.NotifyInvisible();
    EXPECT_EQ(1, counter.visible);
    // Frame 3: no camera sees it; told at the end of that frame.
    CullPassSaw({});
    // One camera not seeing the renderer proves nothing while others may still come, so the event
    // waits for NotifyInvisible.
    EXPECT_EQ(0, counter.invisible);
    scene.NotifyInvisible();
    EXPECT_EQ(1, counter.invisible);
    EXPECT_FALSE(renderer.IsVisibleInScene());
    // Frame 4: unseen again, not told twice.
    scene.NotifyInvisible();
    EXPECT_EQ(1, counter.invisible);
    renderer.RemoveEvent(&EventCounter::Callback, &counter);
}

TEST_F(RendererTest, AVisibleRendererMovedToAnotherSlotIsNotToldAgain)
{
    BoxRenderer& a = AddRenderer(m_Scene.Add("a"));
    BoxRenderer& b = AddRenderer(m_Scene.Add("b"));
    Renderer::UpdateAllRenderersInternal();
    RendererScene& scene = Orlim::GetRendererScene();
    // The one in the last slot moves when the other leaves.
    BoxRenderer& leaving = a.GetSceneHandle() < b.GetSceneHandle() ? a : b;
    BoxRenderer& staying = &leaving == &a ? b : a;
    EventCounter counter;
    staying.AddEvent(&EventCounter::Callback, &counter);
    const int before = staying.GetSceneHandle();

    CullPassSaw({ &a, &b });
    EXPECT_EQ(1, counter.visible);
    leaving.SetVisible(false);
    // Makes sure the move took place; with an unchanged handle the rest would pass without testing
    // anything.
    ASSERT_NE(before, staying.GetSceneHandle());
    // Seen again in the same frame and in the next one at its new slot.
    CullPassSaw({ &staying });
    scene.NotifyInvisible();
    CullPassSaw({ &staying });
    scene.NotifyInvisible();
    EXPECT_EQ(1, counter.visible);
    EXPECT_EQ(0, counter.invisible);
    // The visibility state has to travel with the renderer to its new slot. If it stayed behind,
    // the renderer would be told that it had become visible a second time.
    EXPECT_EQ(kVisiblePreviousFrame, scene.GetVisibilityState(staying.GetSceneHandle()));
    staying.RemoveEvent(&EventCounter::Callback, &counter);
}

TEST_F(RendererTest, GameObjectBoundsComeFromItsRendererInItsOwnSpace)
{
    Transform& transform = m_Scene.Add("box");
    transform.SetPosition(Vector3f(2, 0, 0));
    transform.SetLocalScale(Vector3f(2, 2, 2));
    BoxRenderer& renderer = AddRenderer(transform);
    renderer.localBox = AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
    renderer.BoundsChanged();
    Orlim::GameObject& gameObject = transform.GetGameObject();

    AABB world;
    ASSERT_TRUE(CalculateWorldAABB(gameObject, &world));
    // Scale 2 and position 2 turn the local centre 1 into 2 + 2 * 1 = 4, and the extent of 1 into
    // 2.
    ExpectNear(world.GetCenter(), Vector3f(4, 0, 0));
    ExpectNear(world.GetExtent(), Vector3f(2, 2, 2));
    AABB local;
    ASSERT_TRUE(CalculateLocalAABB(gameObject, &local));
    ExpectNear(local.GetCenter(), Vector3f(1, 0, 0));
    ExpectNear(local.GetExtent(), Vector3f(1, 1, 1));
    Vector3f corners[8];
    ASSERT_TRUE(CalculateAABBCornerVertices(gameObject, corners));
    // Corner 0 is the minimum, 4 - 2 = 2 in x, and corner 7 the maximum, 4 + 2 = 6.
    ExpectNear(corners[0], Vector3f(2, -2, -2));
    ExpectNear(corners[7], Vector3f(6, 2, 2));

    // A statically batched renderer draws world-space vertices with an identity matrix:
    // its box is brought back into the object's space.
    renderer.SetMaterialCount(1);
    renderer.SetSubsetIndex(0, 0);
    // The same box as the world bounds above. Taking it back gives (4 - 2) / 2 = 1 for the centre
    // and 2 / 2 = 1 for the extent, so both kinds of renderer agree on the local box.
    renderer.localBox = AABB(Vector3f(4, 0, 0), Vector3f(2, 2, 2));
    renderer.BoundsChanged();
    // Lets the renderer take up the identity matrix; with the old one, position and scale would be
    // applied to vertices that already contain them.
    renderer.TransformChanged(0);
    ASSERT_TRUE(CalculateLocalAABB(gameObject, &local));
    ExpectNear(local.GetCenter(), Vector3f(1, 0, 0));
    ExpectNear(local.GetExtent(), Vector3f(1, 1, 1));
}

TEST_F(RendererTest, WithoutARendererOrWithAnEmptyBoxAGameObjectHasNoBounds)
{
    Transform& bare = m_Scene.Add("bare");
    Transform& flat = m_Scene.Add("flat");
    flat.SetPosition(Vector3f(3, 0, 0));
    BoxRenderer& renderer = AddRenderer(flat);
    // With no extent the box counts as empty, so the object is treated as having no bounds
    // although it has a renderer.
    renderer.localBox = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    renderer.BoundsChanged();
    struct Case { Transform* transform; bool hasRenderer; };
    const Case kCases[] = { { &bare, false }, { &flat, true } };
    for (const Case& c : kCases)
    {
        Orlim::GameObject& gameObject = c.transform->GetGameObject();
        // Filled with nines so that the zero box can be told from an untouched one: a false result
        // still overwrites the output.
        AABB box(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
        EXPECT_FALSE(CalculateWorldAABB(gameObject, &box));
        EXPECT_EQ(box, AABB::zero);
        EXPECT_EQ(CalculateWorldAABB(gameObject), AABB::zero);
        box = AABB(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
        EXPECT_FALSE(CalculateLocalAABB(gameObject, &box));
        EXPECT_EQ(box, AABB::zero);
        Vector3f corners[8];
        corners[0] = Vector3f(9, 9, 9);
        EXPECT_FALSE(CalculateAABBCornerVertices(gameObject, corners));
        // Empty bounds still write their corners; no renderer writes nothing.
        ExpectNear(corners[0], c.hasRenderer ? Vector3f(3, 0, 0) : Vector3f(9, 9, 9));
    }
}

TEST_F(RendererTest, SortingLayerValuesCountFromTheDefaultLayer)
{
    // The value is the distance from Default in this list, which is second here, so Background
    // gets -1 and Overlay 2. The ids 11, 22 and 33 play no part in the order.
    ReadStoredSortingLayers(*m_Tags, { { "Background", 11 }, { "Default", 0 }, { "Foreground", 22 }, { "Overlay", 33 } });
    ASSERT_EQ(m_Tags->GetSortingLayerCount(), 4);

    BoxRenderer& renderer = AddRenderer(m_Scene.Add("box"));
    struct Case { const char* layer; int16_t value; uint32_t key; };
    // The high 16 bits are value + 0x8000 and the low ones order + 0x8000. Background with order 2
    // gives 0x7FFF and 0x8002, which sorts below every key of the default layer.
    const Case kCases[] = {
        { "Background", -1, 0x7FFF8002u }, { "Default", 0, 0x80008002u }, { "Foreground", 1, 0x80018002u }, { "Overlay", 2, 0x80028002u },
    };
    renderer.SetSortingOrder(2);
    for (const Case& c : kCases)
    {
        renderer.SetSortingLayerName(c.layer);
        EXPECT_EQ(renderer.GetSortingLayerName(), c.layer);
        EXPECT_EQ(renderer.GetSortingLayerValue(), c.value) << c.layer;
        EXPECT_EQ(renderer.GetSortingKey(), c.key) << c.layer;
    }
}
