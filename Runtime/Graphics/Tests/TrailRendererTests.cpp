// A trail behind a game object moved by the test, under a time manager the test sets,
// drawn on a recording device whose dynamic buffer keeps the strip.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Testing/CapturingDynamicVBO.h"
#include "Runtime/Testing/TestGameObjects.h"
#include "Runtime/Testing/TypeTreeOutline.h"

namespace
{
    // Each test gets default graphics caps, a recording device and a time manager whose clock is
    // set by hand. A test makes a trail with NewTrail, then alternates MoveTo and UpdateAt, as
    // moving the object alone lays no point.
    class TrailRendererTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedCaps = gGraphicsCaps;
            gGraphicsCaps = GraphicsCaps();
            m_Device = new CapturingDevice();
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
            // The slot's previous manager is kept so that TearDown can put it back, because the
            // manager context outlives the test.
            m_SavedTime = GetManagerFromContext(kTimeManagerSlot);
            m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            SetManagerPtrInContext(kTimeManagerSlot, m_Time);
        }
        void TearDown() override
        {
            // The object goes first, while the time manager and the device its trail was using are
            // still in place. It is null when a test has already destroyed it.
            if (m_GameObject != nullptr)
                DestroyGameObjectAndComponents(*m_GameObject);
            // The slot is restored before the manager is destroyed, so it never points at a dead
            // object. In the same way both device pointers are cleared before the device is
            // deleted.
            SetManagerPtrInContext(kTimeManagerSlot, m_SavedTime);
            DestroySingleObject(m_Time);
            GetMeshVertexFormatManager().ReleaseAll();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            delete m_Device;
            gGraphicsCaps = m_SavedCaps;
        }

        // Builds the trail in order: attach to a game object, Reset for the default values,
        // activate, then awake. It overwrites m_GameObject, so a test that calls it again must
        // destroy the earlier object first.
        TrailRenderer& NewTrail()
        {
            m_GameObject = &NewGameObjectWithTransform();
            TrailRenderer* trail =
                static_cast<TrailRenderer*>(Object::Produce(TrailRenderer::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_GameObject->AddComponentInternal(trail);
            trail->Reset();
            m_GameObject->Activate();
            trail->AwakeFromLoad(kDefaultAwakeFromLoad);
            return *trail;
        }

        void MoveTo(const Vector3f& position) { m_GameObject->QueryComponent<Transform>()->SetPosition(position); }

        // The assertion proves that the global time manager is the one the test sets. Being an
        // ASSERT in a helper, a failure leaves only this function, and the test itself goes on.
        void UpdateAt(TrailRenderer& trail, double time)
        {
            m_Time->SetTime(time);
            ASSERT_EQ(float(GetTimeManager().GetCurTime()), float(time));
            trail.UpdateRenderer();
        }

        CapturingDevice* m_Device = nullptr;
        GraphicsCaps m_SavedCaps;
        TimeManager* m_Time = nullptr;
        Object* m_SavedTime = nullptr;
        Orlim::GameObject* m_GameObject = nullptr;
    };
}

// Both limits are strict: a point needs a distance above the minimum, and it goes when its age is
// above the trail time, not when it equals it.
TEST_F(TrailRendererTest, PointsComeWithMovesBeyondTheMinimumDistanceAndGoAfterTheTrailTime)
{
    TrailRenderer& trail = NewTrail();
    EXPECT_EQ(trail.GetTime(), 5.0f);
    UpdateAt(trail, 10.0);
    ASSERT_EQ(trail.GetPositions().size(), 1u) << "Reset counts as a move";

    UpdateAt(trail, 11.0);
    EXPECT_EQ(trail.GetPositions().size(), 1u) << "resting adds nothing";
    MoveTo(Vector3f(0.1f, 0, 0));
    UpdateAt(trail, 12.0);
    EXPECT_EQ(trail.GetPositions().size(), 1u) << "exactly the minimum distance is not enough";
    MoveTo(Vector3f(0.2f, 0, 0));
    // The distance counts from the newest point, not from the last update: 0.2 from the point at 0
    // is enough, while 0.1 from the previous position would not be.
    UpdateAt(trail, 12.0);
    ASSERT_EQ(trail.GetPositions().size(), 2u);
    EXPECT_EQ(trail.GetPositions().front(), Vector3f(0.2f, 0, 0)) << "newest first";
    EXPECT_EQ(trail.GetTimestamps().front(), 12.0f);

    UpdateAt(trail, 15.0);
    EXPECT_EQ(trail.GetPositions().size(), 2u) << "at exactly 10 + 5 the first point stays";
    // The first point is now 5.5 seconds old and goes; the second, laid at 12, is 3.5 seconds old
    // and stays.
    UpdateAt(trail, 15.5);
    ASSERT_EQ(trail.GetPositions().size(), 1u);
    EXPECT_EQ(trail.GetTimestamps().back(), 12.0f);
    UpdateAt(trail, 17.5);
    EXPECT_TRUE(trail.GetPositions().empty()) << "a resting trail ages out, the newest point too";
}

// Two points give two vertices each. The expected side offset is half the width, so end width 2
// puts the tail's vertex at y = -1.
TEST_F(TrailRendererTest, TheHeadIsAtTheObjectTheTailFadesAndTheBoundsHoldTheWidth)
{
    TrailRenderer& trail = NewTrail();
    trail.SetWidths(0.0f, 2.0f);
    // In front of the unmoved view, so the strip has a side.
    MoveTo(Vector3f(0, 0, 5));
    UpdateAt(trail, 1.0);
    MoveTo(Vector3f(4, 0, 5));
    UpdateAt(trail, 2.0);
    // Moved again by less than the minimum: no point, but the head follows.
    trail.SetMinVertexDistance(10.0f);
    MoveTo(Vector3f(5, 0, 5));
    UpdateAt(trail, 3.0);
    ASSERT_EQ(trail.GetPositions().size(), 2u);

    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    trail.Render(0, channels);
    const CapturingVBO& vbo = m_Device->VBO();
    ASSERT_EQ(vbo.m_Vertices.size(), 4u * kLineVertexStride);
    EXPECT_EQ(Vector3f(vbo.Vertex(0)), Vector3f(5, 0, 5)) << "head: the object's position, start width 0";
    EXPECT_EQ(Vector3f(vbo.Vertex(1)), Vector3f(5, 0, 5));
    EXPECT_EQ(Vector3f(vbo.Vertex(2)), Vector3f(0, -1, 5)) << "tail: the first point, end width 2";
    // The colour follows the three position floats, 12 bytes in, and alpha is its fourth byte.
    // Vertex 2 is the first one of the tail.
    const uint8_t headAlpha = vbo.m_Vertices[12 + 3];
    const uint8_t tailAlpha = vbo.m_Vertices[2 * kLineVertexStride + 12 + 3];
    EXPECT_EQ(headAlpha, 255);
    EXPECT_EQ(tailAlpha, 0) << "the fall to the last key reaches it";
    // The drawn line runs from x = 0 to 5 at z = 5; growing it by 1 on every axis gives -1 to 6,
    // -1 to 1 and 4 to 6.
    EXPECT_EQ(trail.GetTrailBounds().GetMin(), Vector3f(-1, -1, 4)) << "exact after the draw, grown by half the widest width";
    EXPECT_EQ(trail.GetTrailBounds().GetMax(), Vector3f(6, 1, 6));
    EXPECT_EQ(trail.GetWorldAABB().GetCenter(), Vector3f(2.5f, 0, 5));

    // The count stays at 1 from the first Render, as the refused one adds no draw.
    m_Device->VBO().m_Refuse = true;
    trail.Render(0, channels);
    EXPECT_EQ(m_Device->VBO().m_Draws, 1) << "a full buffer skips the draw";
}

TEST_F(TrailRendererTest, StoredFieldsAndTheirOrder)
{
    TrailRenderer& trail = NewTrail();
    TypeTree tree;
    GenerateTypeTree(trail, tree, 0);
    const std::string outline = TypeTreeOutline(tree);
    const char* kInOrder[] = {"  m_Time float 0x800", "  m_StartWidth float 0x800", "  m_EndWidth float 0x800", "  m_Colors Gradient 0x800",
                              "    m_Color[0] ColorRGBA", "      rgba unsigned int", "    m_Color[4] ColorRGBA", "  m_MinVertexDistance float",
                              "  m_Autodestruct bool"};
    size_t at = 0;
    for (const char* node : kInOrder)
    {
        // Each search starts where the previous node was found, which is what checks the order. A
        // missing node leaves the start where it was, so one gap does not make the later nodes
        // fail too.
        const size_t found = outline.find(node, at);
        EXPECT_NE(found, std::string::npos) << node << "\n" << outline;
        if (found != std::string::npos)
            at = found;
    }
}

// The removal needs play mode and a trail that has really moved. The third case only ever has the
// point that Reset brings, and its object survives when that point ages out.
TEST_F(TrailRendererTest, AnAutodestructingTrailRemovesItsObjectOnceItsPointsAgeOutWhilePlaying)
{
    // Destroying a game object hands its objects to the batch-delete worker.
    InitializeBatchDelete();
    DelayedCallManager* calls =
        static_cast<DelayedCallManager*>(Object::Produce(DelayedCallManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    Object* savedCalls = GetManagerFromContext(kDelayedCallManagerSlot);
    SetManagerPtrInContext(kDelayedCallManagerSlot, calls);
    const bool wasPlaying = IsWorldPlaying();
    struct Case { bool playing; bool moved; bool destroyed; };
    const Case kCases[] = { {true, true, true}, {false, true, false}, {true, false, false} };
    for (const Case& c : kCases)
    {
        SetIsWorldPlaying(c.playing);
        TrailRenderer& trail = NewTrail();
        trail.SetAutodestruct(true);
        // The ID is kept because the object may be gone by the time of the check; looking it up
        // then gives null instead of a dangling pointer.
        const int gameObject = m_GameObject->GetInstanceID();
        UpdateAt(trail, 10.0);
        if (c.moved)
        {
            MoveTo(Vector3f(1, 0, 0));
            UpdateAt(trail, 11.0);
            ASSERT_EQ(trail.GetPositions().size(), 2u);
        }
        // Both points are older than the trail's five seconds: the trail is done.
        UpdateAt(trail, 20.0);
        EXPECT_TRUE(trail.GetPositions().empty());
        // The removal is a delayed call, so the object is looked up only after the queue has run.
        calls->Update(DelayedCallManager::kDelayedInFrameUpdate);
        EXPECT_EQ(Object::IDToPointer(gameObject) == nullptr, c.destroyed) << c.playing << " " << c.moved;
        if (Object::IDToPointer(gameObject) != nullptr)
            DestroyGameObjectAndComponents(*m_GameObject);
        // Cleared in every round so that neither the next NewTrail nor TearDown deals with an
        // object that is already destroyed.
        m_GameObject = nullptr;
    }
    SetIsWorldPlaying(wasPlaying);
    calls->ClearAll();
    SetManagerPtrInContext(kDelayedCallManagerSlot, savedCalls);
    DestroySingleObject(calls);
    CleanupBatchDelete();
}
