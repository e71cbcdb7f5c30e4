// Collision and trigger messages after each fixed step: one record per collider pair.
#include <gtest/gtest.h>
#include <set>
#include <box2d/box2d.h>
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"

namespace
{
    // Reads the log that Received2DMessages keeps of deliveries to components. The log grows over
    // all steps of a test, so the counts are totals since its start unless the test clears it.
    class ContactReportsTest : public ::testing::Test
    {
    protected:
        Transform& TransformOf(Orlim::GameObject& gameObject) { return Physics2DTestWorld::TransformOf(gameObject); }

        // How many messages of the kind the object's component received.
        static int Count(const Object& receiver, const MessageIdentifier& message)
        {
            int count = 0;
            for (const Received2DMessage& received : Received2DMessages())
                if (received.receiverID == receiver.GetInstanceID() && received.messageID == message.messageID)
                    ++count;
            return count;
        }
        static int CountAll() { return static_cast<int>(Received2DMessages().size()); }
        // Counts every kind of message, unlike Count, so a test can show that a receiver got one
        // message and nothing else.
        static int CountReceivedBy(const Object& receiver)
        {
            int count = 0;
            for (const Received2DMessage& received : Received2DMessages())
                count += received.receiverID == receiver.GetInstanceID() ? 1 : 0;
            return count;
        }

        // The floor has no body and its top is at y = 0.5, so a box of height 1 placed above it
        // rests at y = 1.
        BoxCollider2D& MakeFloor(float width = 20.0f)
        {
            BoxCollider2D& floor = m_World.Add<BoxCollider2D>(m_World.MakeObject());
            floor.SetSize(Vector2f(width, 1.0f));
            return floor;
        }

        Physics2DTestWorld m_World;
    };

    TEST_F(ContactReportsTest, TwoFixturePairsMakeOneEnterAndOneExit)
    {
        // One collider of two pillars under one wide box: two fixture contacts, one pair.
        PolygonCollider2D& pillars = m_World.Add<PolygonCollider2D>(m_World.MakeObject());
        // The pillars stand at x from -1.25 to -0.75 and from 0.75 to 1.25, both with their top at
        // 0.5. The plank, 3 wide, reaches from -1.5 to 1.5 and so lies on both.
        const Vector2f left[] = { {-1.25f, -0.5f}, {-0.75f, -0.5f}, {-0.75f, 0.5f}, {-1.25f, 0.5f} };
        const Vector2f right[] = { {0.75f, -0.5f}, {1.25f, -0.5f}, {1.25f, 0.5f}, {0.75f, 0.5f} };
        pillars.GetPoly().SetPathCount(2);
        pillars.GetPoly().SetPath(0, left, 4);
        pillars.GetPoly().SetPath(1, right, 4);
        // The paths were changed directly in the poly, so the collider has to be told to rebuild;
        // only then are there two fixtures.
        pillars.RefreshPoly();
        ASSERT_EQ(pillars.GetFixtureCount(), 2);

        Orlim::GameObject& plank = m_World.MakeObject(Vector3f(0.0f, 1.0f, 0.0f));
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(plank);
        // Needed for the slide below: with its centre at 1.8 the plank hangs out beyond the right
        // pillar's edge at 1.25 and would tip off if it could turn.
        body.SetFreezeRotation(true);
        m_World.Add<BoxCollider2D>(plank).SetSize(Vector2f(3.0f, 1.0f));
        m_World.Step(30);
        EXPECT_EQ(Count(body, kCollisionEnter2D), 1);
        // Makes sure that the solver really has two contacts, without which the single enter would
        // prove nothing.
        ASSERT_EQ(m_World.World().GetContactCount(), 2);

        // Slid across until it rests on the right pillar only: one fixture pair ends.
        body.SetPosition(Vector2f(1.8f, 1.0f));
        // The plank now spans 0.3 to 3.3. The left pillar's contact ends while the right one
        // lasts, so the pair still touches and no exit may be sent.
        m_World.Step(10);
        EXPECT_TRUE(plank.QueryComponent<BoxCollider2D>()->IsTouching(&pillars));
        EXPECT_EQ(Count(body, kCollisionExit2D), 0);
        // A touching pair sends one stay a step, so the first 30 steps cannot give more than 30. A
        // higher count shows that the stays went on after the slide.
        EXPECT_GT(Count(body, kCollisionStay2D), 30);

        // Lifted clear of both pillars, the last contact ends, and only now is the pair's one exit
        // due. Two steps are too short for the plank to fall back.
        body.SetPosition(Vector2f(1.8f, 10.0f));
        m_World.Step(2);
        EXPECT_EQ(Count(body, kCollisionEnter2D), 1);
        EXPECT_EQ(Count(body, kCollisionExit2D), 1);
        EXPECT_EQ(Count(pillars, kCollisionExit2D), 1) << "the static side hears it too";
        EXPECT_FALSE(plank.QueryComponent<BoxCollider2D>()->IsTouching(&pillars));
    }

    TEST_F(ContactReportsTest, ATriggerCrossedWithinOneStepSendsNothing)
    {
        m_World.Settings().SetGravity(Vector2f::zero);
        BoxCollider2D& wall = m_World.Add<BoxCollider2D>(m_World.MakeObject());
        // The wall covers x from -0.1 to 0.1, and the circle of radius 0.1 starts at -1, clear of
        // it.
        wall.SetSize(Vector2f(0.2f, 1.0f));
        wall.SetIsTrigger(true);
        // The solver moves a body 2 units per step at most: this one crosses the wall in one.
        Orlim::GameObject& bullet = m_World.MakeObject(Vector3f(-1.0f, 0.0f, 0.0f));
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(bullet);
        m_World.Add<CircleCollider2D>(bullet).SetRadius(0.1f);
        // At 0.02 seconds a step this speed moves the body 95 x 0.02 = 1.9 units, just under the
        // limit of 2, from -1 to 0.9. It overlaps the wall neither before nor after the step.
        body.SetVelocity(Vector2f(95.0f, 0.0f));
        m_World.Step();
        EXPECT_NEAR(TransformOf(bullet).GetPosition().x, 0.9f, 1e-3f);
        // Further steps give a late message the chance to show up before the log is checked.
        m_World.Step(2);
        EXPECT_EQ(CountAll(), 0);
    }

    TEST_F(ContactReportsTest, APairThatTouchedAndPartedBetweenReportsSendsNothing)
    {
        m_World.Settings().SetGravity(Vector2f::zero);
        BoxCollider2D& area = m_World.Add<BoxCollider2D>(m_World.MakeObject());
        area.SetIsTrigger(true);
        Orlim::GameObject& visitor = m_World.MakeObject(Vector3f(0.2f, 0.0f, 0.0f));
        m_World.Add<Rigidbody2D>(visitor);
        m_World.Add<CircleCollider2D>(visitor).SetRadius(0.25f);
        CollisionListener2D& listener = *GetCollisionListener2D();

        // Two steps of the world with no report between them: in, then out again.
        m_World.World().Step(0.02f, 8, 3);
        // Stepping the solver world directly leaves out the work that follows it in a normal step,
        // so the sensor pairs are brought up to date by hand.
        listener.UpdateSensorContacts(m_World.World());
        // The circle at 0.2 lies in the area, so the pair is recorded, but its enter has not been
        // sent yet.
        ASSERT_EQ(listener.GetPairCount(), 1u);
        TransformOf(visitor).SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
        m_World.World().Step(0.02f, 8, 3);
        listener.UpdateSensorContacts(m_World.World());
        // The pair is dropped here, before any report. Had it stayed, the report could send an
        // exit for which no receiver ever saw an enter.
        EXPECT_EQ(listener.GetPairCount(), 0u);
        listener.ReportCollisions();
        EXPECT_EQ(CountAll(), 0);
    }

    TEST_F(ContactReportsTest, TriggerMessagesNameTheOtherColliderOnEachSide)
    {
        m_World.Settings().SetGravity(Vector2f::zero);
        BoxCollider2D& area = m_World.Add<BoxCollider2D>(m_World.MakeObject());
        area.SetIsTrigger(true);
        Orlim::GameObject& visitor = m_World.MakeObject(Vector3f(3.0f, 0.0f, 0.0f));
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(visitor);
        CircleCollider2D& circle = m_World.Add<CircleCollider2D>(visitor);
        circle.SetRadius(0.25f);
        // The circle moves 0.1 a step, 4 units in 40 steps, from 3 to -1. It touches the area from
        // about x = 0.75 to -0.75, so both the enter and the exit fall within the run.
        body.SetVelocity(Vector2f(-5.0f, 0.0f));
        m_World.Step(40);
        EXPECT_EQ(Count(body, kTriggerEnter2D), 1);
        EXPECT_EQ(Count(area, kTriggerEnter2D), 1);
        EXPECT_EQ(Count(body, kTriggerExit2D), 1);
        EXPECT_EQ(Count(area, kTriggerExit2D), 1);
        EXPECT_EQ(Count(circle, kTriggerEnter2D), 1) << "the body's delivery reaches every component of its game object";
        // Three log entries stand for two deliveries: the body and the circle share a game object
        // and each records the one sent there, while the area records its own.
        int enters = 0;
        for (const Received2DMessage& received : Received2DMessages())
            enters += received.messageID == kTriggerEnter2D.messageID ? 1 : 0;
        EXPECT_EQ(enters, 3) << "one delivery to each side";
        // The body and the circle must both name the area, and the area must name the circle, for
        // enters as well as exits.
        for (const Received2DMessage& received : Received2DMessages())
            EXPECT_EQ(received.otherColliderID, received.receiverID == area.GetInstanceID() ? circle.GetInstanceID() : area.GetInstanceID());
    }

    TEST_F(ContactReportsTest, ACollisionSeenFromEachSideNamesTheOtherAndItsNormalPointsBack)
    {
        BoxCollider2D& floor = MakeFloor();
        Orlim::GameObject& box = m_World.MakeObject(Vector3f(0.0f, 1.2f, 0.0f));
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(box);
        BoxCollider2D& collider = m_World.Add<BoxCollider2D>(box);
        // The box starts 0.2 above the floor, so it lands with some speed; a box placed at rest
        // would give the relative velocity below no clear sign.
        m_World.Step(20);
        ASSERT_EQ(Count(body, kCollisionEnter2D), 1);
        ASSERT_EQ(Count(floor, kCollisionEnter2D), 1);
        for (const Received2DMessage& received : Received2DMessages())
        {
            // The stays are left out: once the box rests, their relative velocity no longer points
            // in a clear direction.
            if (received.messageID != kCollisionEnter2D.messageID)
                continue;
            const Collision2D& c = received.collision;
            // Which collider becomes A is up to the solver, so the test reads it from the record
            // instead of assuming it.
            const bool boxIsA = c.m_ColliderA == &collider;
            // The side a message goes to sees the other side; the normal points from it to the receiver.
            const Collider2D* other = c.m_ToA ? c.m_ColliderB : c.m_ColliderA;
            // The solver's normal points from A to B. That already suits a message to B; for one
            // to A it has to be turned round, so that it points from the other collider to the
            // receiver.
            const float sign = c.m_ToA ? -1.0f : 1.0f;
            const float normalY = c.m_WorldManifold.normal.y * sign;
            // Both components on the box log the same delivery, so either one means the box's
            // side. Its normal points up, away from the floor, and the floor's points down.
            if (received.receiverID == body.GetInstanceID() || received.receiverID == collider.GetInstanceID())
            {
                EXPECT_EQ(c.m_ToA, boxIsA);
                EXPECT_EQ(other, &floor);
                EXPECT_NEAR(normalY, 1.0f, 1e-4f);
            }
            else
            {
                EXPECT_EQ(other, &collider);
                EXPECT_NEAR(normalY, -1.0f, 1e-4f);
            }
            // A level box on a level floor touches along a whole side, which the solver describes
            // with two points.
            EXPECT_EQ(c.m_PointCount, 2);
            EXPECT_TRUE(c.m_Enabled);
            EXPECT_FALSE(c.m_IsTrigger);
            // The velocity is stored once per record, like the normal, and changes sign with the
            // receiver. Seen from the box it points down, and seen from the floor it points up.
            const float relativeY = c.m_RelativeVelocity.y * sign;
            EXPECT_GT(received.receiverID == floor.GetInstanceID() ? relativeY : -relativeY, 0.0f) << "the box falls towards the floor";
        }
    }

    TEST_F(ContactReportsTest, SleepingPairsStopStayingAndWakingResumesThem)
    {
        MakeFloor();
        // The boxes start exactly stacked: the floor's top is at 0.5, the lower box is centred at
        // 1 and the upper one at 2. They have almost nothing to settle and can fall asleep.
        Orlim::GameObject& lower = m_World.MakeObject(Vector3f(0.0f, 1.0f, 0.0f));
        Rigidbody2D& lowerBody = m_World.Add<Rigidbody2D>(lower);
        m_World.Add<BoxCollider2D>(lower);
        Orlim::GameObject& upper = m_World.MakeObject(Vector3f(0.0f, 2.0f, 0.0f));
        Rigidbody2D& upperBody = m_World.Add<Rigidbody2D>(upper);
        m_World.Add<BoxCollider2D>(upper);
        // At 0.02 seconds a step this is 4 seconds, long enough for both bodies to fall asleep;
        // the asserts confirm it.
        m_World.Step(200);
        ASSERT_TRUE(upperBody.IsSleeping());
        ASSERT_TRUE(lowerBody.IsSleeping());
        // The log is full of stays from the time awake, so it is emptied to count only what
        // sleeping bodies send.
        Received2DMessages().clear();
        m_World.Step(5);
        EXPECT_EQ(Count(upperBody, kCollisionStay2D), 0);

        // The pair outlived the sleep, so waking goes on with a stay. An enter here would mean
        // that it had been forgotten and found anew.
        upperBody.SetSleeping(false);
        m_World.Step();
        EXPECT_EQ(Count(upperBody, kCollisionStay2D), 1);
        EXPECT_EQ(Count(upperBody, kCollisionEnter2D), 0);
    }

    TEST_F(ContactReportsTest, RebuildingARestingColliderKeepsItsPairWithoutExitOrEnter)
    {
        BoxCollider2D& floor = MakeFloor();
        Orlim::GameObject& box = m_World.MakeObject(Vector3f(0.0f, 1.0f, 0.0f));
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(box);
        BoxCollider2D& collider = m_World.Add<BoxCollider2D>(box);
        m_World.Step(30);
        ASSERT_EQ(Count(body, kCollisionEnter2D), 1);
        // Both colliders are rebuilt between two steps, which replaces the fixtures on each side
        // of the contact. Only widths change, so the box still rests at the same height and the
        // pair touches again in the next step.
        collider.SetSize(Vector2f(1.2f, 1.0f));
        floor.SetSize(Vector2f(21.0f, 1.0f));
        m_World.Step(5);
        EXPECT_EQ(Count(body, kCollisionEnter2D), 1);
        EXPECT_EQ(Count(body, kCollisionExit2D), 0);
        EXPECT_TRUE(collider.IsTouching(&floor));

        // Disabled, the pair goes without an exit.
        collider.SetEnabled(false);
        m_World.Step();
        EXPECT_EQ(Count(body, kCollisionExit2D), 0);
        // Disabling differs from a rebuild: no new fixture takes up the pair, so it is gone, and
        // the collider no longer counts as touching.
        EXPECT_FALSE(collider.IsTouching(&floor));
    }

    TEST_F(ContactReportsTest, AChangeInACallbackStopsTheRecordOnlyWhenAsked)
    {
        // The number of game objects that get a message: one when the change stops the record
        // after its first delivery, both when it does not.
        struct Case { bool changeStopsCallbacks; size_t gameObjects; };
        const Case kCases[] = { { true, 1 }, { false, 2 } };
        for (const Case& c : kCases)
        {
            // Each case runs in a world of its own, so no pair or setting is carried over from the
            // case before.
            Physics2DTestWorld world;
            world.Settings().SetChangeStopsCallbacks(c.changeStopsCallbacks);
            BoxCollider2D& floor = world.Add<BoxCollider2D>(world.MakeObject());
            floor.SetSize(Vector2f(20.0f, 1.0f));
            Orlim::GameObject& box = world.MakeObject(Vector3f(0.0f, 1.2f, 0.0f));
            world.Add<Rigidbody2D>(box);
            world.Add<BoxCollider2D>(box);
            // The first receiver switches the floor off: the record's pending messages are then void.
            gOnReceived2DMessage = [&floor](const Received2DMessage&) { floor.SetEnabled(false); };
            world.Step(20);
            // Game objects are collected, not messages, because one delivery to the box is logged
            // by both its body and its collider. Counting entries would give a number that depends
            // on which side comes first.
            std::set<const Orlim::GameObject*> reached;
            for (const Received2DMessage& received : Received2DMessages())
                reached.insert(static_cast<Orlim::Component*>(Object::IDToPointer(received.receiverID))->GetGameObjectPtr());
            EXPECT_EQ(reached.size(), c.gameObjects) << c.changeStopsCallbacks;
            world.Settings().SetChangeStopsCallbacks(false);
        }
    }

    TEST_F(ContactReportsTest, ARecordVoidedBeforeItsTurnStillSendsItsFirstMessage)
    {
        m_World.Settings().SetChangeStopsCallbacks(true);
        // Box floors under circles: the solver makes the box fixture A of each contact, so a
        // floor, which has no body, is the first receiver of its record.
        BoxCollider2D* floors[2];
        for (int side = 0; side < 2; ++side)
        {
            // The floors cover x from -12 to -8 and from 8 to 12, so each ball meets only its own
            // floor and there are two separate records.
            floors[side] = &m_World.Add<BoxCollider2D>(m_World.MakeObject(Vector3f(side == 0 ? -10.0f : 10.0f, 0.0f, 0.0f)));
            floors[side]->SetSize(Vector2f(4.0f, 1.0f));
        }
        for (int side = 0; side < 2; ++side)
        {
            // A ball of radius 0.5 at y = 1 just reaches the floor's top at 0.5, so both pairs
            // begin in the first step and fall into the same report.
            Orlim::GameObject& ball = m_World.MakeObject(Vector3f(side == 0 ? -10.0f : 10.0f, 1.0f, 0.0f));
            m_World.Add<Rigidbody2D>(ball);
            m_World.Add<CircleCollider2D>(ball);
        }
        // The first message of the first report switches both floors off: the record that comes
        // second is void before it sends anything, yet its first send is still made.
        bool switchedOff = false;
        gOnReceived2DMessage = [&](const Received2DMessage&) {
            // Only the first message makes the change; later ones are just logged.
            if (switchedOff)
                return;
            switchedOff = true;
            floors[0]->SetEnabled(false);
            floors[1]->SetEnabled(false);
        };
        // The first record reaches its floor, the hook disables both floors, and the message to
        // its ball is dropped. The second record, void by now, still reaches its floor and then
        // stops too, which makes two messages.
        m_World.Step();
        ASSERT_TRUE(switchedOff);
        // One message for each floor, none for the balls.
        EXPECT_EQ(CountAll(), 2);
        for (BoxCollider2D* floor : floors)
            EXPECT_EQ(CountReceivedBy(*floor), 1);
        m_World.Settings().SetChangeStopsCallbacks(false);
    }

    TEST_F(ContactReportsTest, AContactAnEffectorDisabledKeepsItsPairButDoesNotTouch)
    {
        BoxCollider2D& floor = MakeFloor();
        Orlim::GameObject& box = m_World.MakeObject(Vector3f(0.0f, 1.0f, 0.0f));
        m_World.Add<Rigidbody2D>(box);
        BoxCollider2D& collider = m_World.Add<BoxCollider2D>(box);
        m_World.Step(3);
        ASSERT_TRUE(collider.IsTouching(&floor));
        // The world holds a single pair, so the head of the contact list is the contact between
        // box and floor.
        GetCollisionListener2D()->DisableContactByEffector(m_World.World().GetContactList());
        m_World.Step();
        // Being recorded and touching are separate things: the pair is still found after the step,
        // but both touch queries answer no, even the one with every layer bit set.
        EXPECT_NE(GetCollisionListener2D()->FindPair(&collider, &floor), nullptr);
        EXPECT_FALSE(collider.IsTouching(&floor));
        EXPECT_FALSE(collider.IsTouchingLayers(~0));
    }

    TEST_F(ContactReportsTest, DestroyedCollidersLeaveNoPairBehind)
    {
        BoxCollider2D& floor = MakeFloor();
        Orlim::GameObject& box = m_World.MakeObject(Vector3f(0.0f, 1.0f, 0.0f));
        m_World.Add<Rigidbody2D>(box);
        BoxCollider2D& collider = m_World.Add<BoxCollider2D>(box);
        m_World.Step(3);
        ASSERT_EQ(GetCollisionListener2D()->GetPairCount(), 1u);
        // Deactivating takes the collider out of the simulation while the component itself still
        // exists, so its address can be used for the lookups.
        box.Deactivate(Orlim::kNormalDeactivate);
        // The pair can no longer be found straight after the call, before any step has run.
        EXPECT_EQ(GetCollisionListener2D()->FindPair(&collider, &floor), nullptr);
        m_World.Step();
        EXPECT_EQ(GetCollisionListener2D()->GetPairCount(), 0u);
        // The floor stays active and could still receive messages, yet it gets no exit when its
        // partner goes away like this.
        EXPECT_EQ(Count(floor, kCollisionExit2D), 0);
    }
}
