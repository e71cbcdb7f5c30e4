// Contact and trigger reports: what the kit records in the step reaches the components
// after the write-back, from both sides of each pair, and the trigger maps decide who
// hears OnTriggerStay.
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"

using Orlim::GameObject;

namespace
{
// Separate bits for ReportProbe::Support, one for each group of messages a probe claims to handle.
// With 0 a probe is attached but claims none of them.
const int kStayBit = 1;
const int kEnterExitBit = 2;
const int kTriggerStayBit = 0x200;

// A probe with bits 0 is still useful: the trigger tests rely on it hearing OnTriggerEnter without
// claiming any handler.
ReportProbe& Listen(GameObject& gameObject, int bits)
{
    ReportProbe& probe = *static_cast<ReportProbe*>(AddComponent(gameObject, "ReportProbe"));
    probe.Support(bits);
    return probe;
}
}

// Adds a trigger cube and a bounded wait to the scene fixture. Waiting for a message instead of
// for a fixed step keeps the tests independent of the exact step in which bodies first touch.
class ContactReports : public PhysicsScene
{
protected:
    // A static trigger cube of the given size at the origin.
    GameObject& TriggerZone(float size)
    {
        GameObject& zone = Make("Zone", Vector3f(0, 0, 0));
        BoxCollider& box = *static_cast<BoxCollider*>(AddComponent(zone, "BoxCollider"));
        box.SetSize(Vector3f(size, size, size));
        box.SetIsTrigger(true);
        return zone;
    }
    // Steps until the probe heard the message, at most the given number of steps.
    bool StepUntil(const ReportProbe& probe, const char* message, int limit = 100)
    {
        // Steps before it looks, so at least one step runs even if the message was heard earlier.
        // The count is never reset, which makes this a wait for the first message of its kind.
        for (int i = 0; i < limit; ++i)
        {
            Step();
            if (probe.Count(message) > 0)
                return true;
        }
        return false;
    }
};

TEST_F(ContactReports, ABodyLandingOnABoxIsToldOnBothSidesOnceThenStaysThenLeaves)
{
    Rigidbody& ball = Ball("Ball", Vector3f(0, 1.0f, 0));
    BoxCollider& floor = Floor(0);
    // The two probes claim different handlers on purpose. The ball wants only stay and the floor
    // only enter and exit, yet both hear all three, because the pair is reported if either side
    // asks for it.
    ReportProbe& ballProbe = Listen(ball.GetGameObject(), kStayBit);
    ReportProbe& floorProbe = Listen(floor.GetGameObject(), kEnterExitBit);

    ASSERT_TRUE(StepUntil(ballProbe, "OnCollisionEnter"));
    ASSERT_EQ(ballProbe.Count("OnCollisionEnter"), 1);
    ASSERT_EQ(floorProbe.Count("OnCollisionEnter"), 1);
    // Both records are read only before the next Step brings further messages.
    const ReportProbe::Heard& fromBall = *ballProbe.Last("OnCollisionEnter");
    const ReportProbe::Heard& fromFloor = *floorProbe.Last("OnCollisionEnter");
    EXPECT_EQ(fromBall.other, "Floor");
    EXPECT_EQ(fromFloor.other, "Ball");
    EXPECT_NE(fromBall.reversed, fromFloor.reversed) << "one message per side";
    // Guards the point loop and the index 0 below, which would be out of range without a contact
    // point.
    ASSERT_FALSE(fromBall.points.empty());
    ASSERT_EQ(fromBall.points.size(), fromFloor.points.size());
    for (size_t i = 0; i < fromBall.points.size(); ++i)
    {
        EXPECT_NEAR(fromBall.points[i].y, 0.0f, 0.05f) << "on the box's top face";
        EXPECT_NEAR(fromBall.normals[i].y, 1.0f, 1e-3f) << "towards the ball, seen from the ball";
        EXPECT_NEAR(fromFloor.normals[i].y, -1.0f, 1e-3f) << "negated on the other side";
    }
    EXPECT_EQ(fromBall.thisColliders[0], ball.GetGameObject().QueryComponent<SphereCollider>());
    EXPECT_EQ(fromFloor.thisColliders[0], &floor);
    // Seen from the ball the resting box moves against the ball's own velocity.
    EXPECT_NE(fromBall.relativeVelocity.y, 0.0f);
    // Relative velocity is the other side's minus one's own. The floor stands still, so the ball
    // sees 0 - v and the floor sees v.
    EXPECT_FLOAT_EQ(fromBall.relativeVelocity.y, -ball.GetVelocity().y);
    EXPECT_FLOAT_EQ(fromFloor.relativeVelocity.y, -fromBall.relativeVelocity.y);

    Step(3);
    EXPECT_EQ(ballProbe.Count("OnCollisionEnter"), 1);
    // One stay for each of the three steps at the least. The enter count must not grow along with
    // it.
    EXPECT_GE(ballProbe.Count("OnCollisionStay"), 3) << "the ball handles OnCollisionStay";
    EXPECT_EQ(floorProbe.Count("OnCollisionStay"), ballProbe.Count("OnCollisionStay")) << "the pair's flags are both sides' wishes";

    TransformOf(ball.GetGameObject()).SetPosition(Vector3f(0, 5, 0));
    // The jump to y 5 separates the pair without a collider being removed, so an exit is due
    // within a few steps.
    ASSERT_TRUE(StepUntil(ballProbe, "OnCollisionExit", 3));
    EXPECT_EQ(floorProbe.Count("OnCollisionExit"), 1);
    EXPECT_EQ(ballProbe.Last("OnCollisionExit")->other, "Floor");
}

TEST_F(ContactReports, MessagesGoOutAfterTheWriteBackWithImmediateDestructionForbidden)
{
    Rigidbody& ball = Ball("Ball", Vector3f(0, 0.6f, 0));
    Floor(0);
    ReportProbe& probe = Listen(ball.GetGameObject(), kEnterExitBit);
    ASSERT_TRUE(StepUntil(probe, "OnCollisionEnter"));
    const ReportProbe::Heard& heard = *probe.Last("OnCollisionEnter");
    EXPECT_TRUE(heard.immediateDestructionForbidden);
    // The ban on immediate destruction covers only the delivery of the messages. Left on, it would
    // affect code outside the step too.
    EXPECT_FALSE(GetDisableImmediateDestruction()) << "allowed again after the reports";
    // The transform the script saw is the pose of the step that found the touch.
    EXPECT_FLOAT_EQ(heard.ownPosition.y, ball.GetPosition().y);
}

TEST_F(ContactReports, WithoutHandlersNothingIsReported)
{
    Rigidbody& ball = Ball("Ball", Vector3f(0, 0.6f, 0));
    Floor(0);
    ReportProbe& probe = Listen(ball.GetGameObject(), 0);
    // Long enough to fall 0.1 and settle, so the silence is not for want of a contact. The height
    // of 0.5 below confirms that the ball lies on the floor.
    Step(30);
    EXPECT_TRUE(probe.heard.empty());
    EXPECT_NEAR(ball.GetPosition().y, 0.5f, 0.02f) << "it still rests on the box";
}

TEST_F(ContactReports, ADestroyedColliderSendsNoExit)
{
    Rigidbody& ball = Ball("Ball", Vector3f(0, 0.6f, 0));
    BoxCollider& floor = Floor(0);
    ReportProbe& probe = Listen(ball.GetGameObject(), kEnterExitBit);
    ASSERT_TRUE(StepUntil(probe, "OnCollisionEnter"));
    // Removes the collider while the two are touching. The pair ends with it, and the five steps
    // leave room for an exit that comes late.
    DestroyObjectHighLevel(&floor, true);
    Step(5);
    EXPECT_EQ(probe.Count("OnCollisionExit"), 0);
}

TEST_F(ContactReports, ATriggerWithAStayHandlerHearsEnterAndStayInOneStepThenExit)
{
    GameObject& zone = TriggerZone(2);
    ReportProbe& zoneProbe = Listen(zone, kTriggerStayBit);
    // The zone reaches up to y 1 and the ball's lower edge starts at 1.05, so the overlap begins
    // by falling in and not at creation.
    Rigidbody& ball = Ball("Ball", Vector3f(0, 1.55f, 0));
    ReportProbe& ballProbe = Listen(ball.GetGameObject(), 0);

    ASSERT_TRUE(StepUntil(zoneProbe, "OnTriggerEnter"));
    EXPECT_EQ(zoneProbe.Count("OnTriggerStay"), 1) << "enter and stay in the same step";
    EXPECT_EQ(zoneProbe.Last("OnTriggerEnter")->other, "Ball");
    EXPECT_EQ(ballProbe.Count("OnTriggerEnter"), 1) << "the other side's body hears it too";
    EXPECT_EQ(ballProbe.Last("OnTriggerEnter")->other, "Zone");
    EXPECT_TRUE(zoneProbe.Last("OnTriggerEnter")->immediateDestructionForbidden);
    Step(2);
    // One stay from the step of the enter and one from each of the two steps since.
    EXPECT_EQ(zoneProbe.Count("OnTriggerStay"), 3);
    EXPECT_EQ(ball.GetGameObject().QueryComponent<SphereCollider>()->GetRigidbody(), &ball);

    ball.SetPosition(Vector3f(10, 10, 0));
    ASSERT_TRUE(StepUntil(zoneProbe, "OnTriggerExit", 5));
    // Counted after the exit, because the number of stays until then depends on the step in which
    // the exit came. Only growth from here on would be wrong.
    const int stays = zoneProbe.Count("OnTriggerStay");
    Step(2);
    EXPECT_EQ(zoneProbe.Count("OnTriggerStay"), stays) << "no stay after the exit";
    EXPECT_TRUE(m_Physics->GetTriggerStayStates().empty());
}

TEST_F(ContactReports, AStayHandlerAddedLaterMovesThePairIntoTheStayMap)
{
    GameObject& zone = TriggerZone(4);
    ReportProbe& zoneProbe = Listen(zone, 0);
    // The ball sits at the centre of the zone without gravity, so it stays inside and the pair
    // changes only through what the test does.
    Rigidbody& ball = Ball("Ball", Vector3f(0, 0, 0));
    ball.SetUseGravity(false);
    ASSERT_TRUE(StepUntil(zoneProbe, "OnTriggerEnter", 3));
    Step(2);
    EXPECT_EQ(zoneProbe.Count("OnTriggerStay"), 0) << "nobody handles OnTriggerStay";
    // A pair without a stay handler is still remembered, in the enter cache, so that it can be
    // moved once a handler appears.
    EXPECT_EQ(m_Physics->GetTriggerEnterCache().size(), 1u);
    EXPECT_TRUE(m_Physics->GetTriggerStayStates().empty());

    zoneProbe.Support(kTriggerStayBit);
    // The pair moves as soon as the handler is announced, without a step in between. The next step
    // then delivers the first stay.
    EXPECT_EQ(m_Physics->GetTriggerStayStates().size(), 1u);
    Step();
    EXPECT_EQ(zoneProbe.Count("OnTriggerStay"), 1);
}

TEST_F(ContactReports, DisablingAColliderInsideATriggerSendsNoExitAndDropsItsStay)
{
    GameObject& zone = TriggerZone(4);
    ReportProbe& zoneProbe = Listen(zone, kTriggerStayBit);
    Rigidbody& ball = Ball("Ball", Vector3f(0, 0, 0));
    ball.SetUseGravity(false);
    ASSERT_TRUE(StepUntil(zoneProbe, "OnTriggerEnter", 3));
    // Takes the collider away while it is inside the trigger. The pair has to leave the stay map
    // as well, or the zone would go on hearing stays from a collider without a shape.
    ball.GetGameObject().QueryComponent<SphereCollider>()->SetEnabled(false);
    const int stays = zoneProbe.Count("OnTriggerStay");
    Step(3);
    EXPECT_EQ(zoneProbe.Count("OnTriggerExit"), 0);
    EXPECT_EQ(zoneProbe.Count("OnTriggerStay"), stays);
    EXPECT_TRUE(m_Physics->GetTriggerStayStates().empty());
}

TEST_F(ContactReports, ANestedColliderHearsTriggersOnlyWhenItIsATriggerItself)
{
    // In each case exactly one of the two colliders is the trigger: the zone when the child is
    // solid, the child when the zone is solid.
    struct Case { bool childIsTrigger; int childHears; };
    const Case kCases[] = { { false, 0 }, { true, 1 } };
    for (const Case& c : kCases)
    {
        // The trigger zone: a static box trigger.
        GameObject& zone = Make("Zone", Vector3f(20, 0, 0));
        BoxCollider& zoneBox = *static_cast<BoxCollider*>(AddComponent(zone, "BoxCollider"));
        zoneBox.SetSize(Vector3f(4, 4, 4));
        zoneBox.SetIsTrigger(!c.childIsTrigger);
        // The body has no collider of its own. It hears the trigger only through the sphere on its
        // child.
        Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(Make("Body", Vector3f(20, 0, 0)), "Rigidbody"));
        body.SetUseGravity(false);
        GameObject& child = Make("Child", Vector3f(20, 0, 0), &TransformOf(body.GetGameObject()));
        SphereCollider& sphere = *static_cast<SphereCollider*>(AddComponent(child, "SphereCollider"));
        sphere.SetIsTrigger(c.childIsTrigger);
        ReportProbe& bodyProbe = Listen(body.GetGameObject(), 0);
        ReportProbe& childProbe = Listen(child, 0);
        Step(2);
        EXPECT_EQ(bodyProbe.Count("OnTriggerEnter"), 1) << "the body hears it always; child trigger " << c.childIsTrigger;
        EXPECT_EQ(childProbe.Count("OnTriggerEnter"), c.childHears) << "child trigger " << c.childIsTrigger;
        // Both objects go, and a step runs without them, so the second case starts without the
        // pair of the first.
        DestroyObjectHighLevel(&zone, true);
        DestroyObjectHighLevel(&body.GetGameObject(), true);
        Step();
    }
}
