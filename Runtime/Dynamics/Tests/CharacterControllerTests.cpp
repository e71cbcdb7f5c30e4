// The character controller: its capsule under scale, its settings and their errors,
// moves onto floors, up steps and against slopes, touch delivery, and the ways its
// kit controller is rebuilt or moved from outside.
#include <cmath>
#include "PlatformLayer/PhysicsKit/PhysicsControllerKit.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Testing/FixedBoundsRenderer.h"

using Orlim::GameObject;

namespace
{
// Counts the touches its game object's controller delivers.
class HitProbe : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(HitProbe, Orlim::Component, 14)
public:
    HitProbe(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    static void InitializeClass();
    int hits = 0;
    // Sampled inside the handler, because the flag is down again once Move has returned.
    bool immediateDestructionForbidden = false;
    // Disables this controller at the first touch.
    CharacterController* disableOnHit = nullptr;
};
ORLIM_IMPLEMENT_OBJECT_CLASS(HitProbe, false)

void CountHit(Object* receiver, int, MessageData&)
{
    // The cast holds because the handler is registered for HitProbe's class ID only.
    HitProbe& probe = *static_cast<HitProbe*>(receiver);
    ++probe.hits;
    probe.immediateDestructionForbidden = GetDisableImmediateDestruction();
    // Runs after the count, so the touch that disables the controller is itself counted.
    if (probe.disableOnHit != nullptr)
        probe.disableOnHit->SetEnabled(false);
}

void HitProbe::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassID, kControllerColliderHit, &CountHit, kMessageParameterScriptObject);
}

struct ProbeRegistration
{
    // The global object below runs this during static initialization, so the class is on the list
    // before a test adds a HitProbe by name.
    ProbeRegistration() { RegisterInitializeClassCallback(HitProbe::kClassID, &HitProbe::RegisterClass, &HitProbe::InitializeClass, nullptr, nullptr); }
} gProbeRegistration;

// The stored layout of a controller, for reading old versions.
struct StoredController
{
    // The slope limit of 80 lies above 45 on purpose: it shows whether reading an old version
    // lowers it.
    float height = 2, radius = 0.5f, slopeLimit = 80, stepOffset = 0.3f, skinWidth = 0.08f, minMoveDistance = 0;
    Vector3f center;
    int version = 1;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version is a member rather than a constant, so one struct can stand for an old file
        // (1) or a newer one (2). The names below must match the ones the controller reads.
        transfer.SetVersion(version);
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(slopeLimit, "m_SlopeLimit");
        transfer.Transfer(stepOffset, "m_StepOffset");
        transfer.Transfer(skinWidth, "m_SkinWidth");
        transfer.Transfer(minMoveDistance, "m_MinMoveDistance");
        transfer.Transfer(center, "m_Center");
    }
    static const char* GetTypeString() { return "CharacterController"; }
};
}

class CharacterControllers : public PhysicsScene
{
protected:
    void SetUp() override
    {
        PhysicsScene::SetUp();
        // Pins the frame time the moves are measured against: SimpleMove at speed 2 covers 2 *
        // 0.02 = 0.04 units a call, and the distances in the tests below are built on that.
        m_Time->SetDeltaTimeHack(0.02f);
    }
    // Without a renderer the capsule comes out 2 high with radius 0.5. A start at y = 1.08
    // therefore puts the feet at 0.08, one skin width above a floor at 0.
    CharacterController& Character(const Vector3f& position, float stepOffset = 0.3f)
    {
        GameObject& gameObject = Make("Character", position);
        CharacterController& controller = *static_cast<CharacterController*>(AddComponent(gameObject, "CharacterController"));
        controller.SetStepOffset(stepOffset);
        return controller;
    }
    // Adds a collider and no body, so the box is a fixed obstacle. The size is the full edge
    // length, not the half extent.
    BoxCollider& Block(const char* name, const Vector3f& centre, const Vector3f& size, const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
    {
        GameObject& gameObject = Make(name, centre);
        TransformOf(gameObject).SetRotation(rotation);
        BoxCollider& box = *static_cast<BoxCollider*>(AddComponent(gameObject, "BoxCollider"));
        box.SetSize(size);
        return box;
    }
    // Feet height: the capsule's lowest point.
    static float Feet(CharacterController& controller)
    {
        // Holds only for an unscaled controller whose centre is at the pivot; a scale or a shifted
        // centre would have to be added here.
        return TransformOf(controller.GetGameObject()).GetPosition().y - controller.GetHeight() * 0.5f;
    }
    static float X(CharacterController& controller) { return TransformOf(controller.GetGameObject()).GetPosition().x; }
    // A slope rising along +x from x = 0 at the floor, as a turned box.
    BoxCollider& Slope(float degrees)
    {
        const float radians = degrees * 3.14159265f / 180.0f;
        const float length = 20.0f, thickness = 1.0f;
        // A turn about z; a quaternion takes the sine and cosine of half the angle.
        const Quaternionf turn(0, 0, std::sin(radians * 0.5f), std::cos(radians * 0.5f));
        // The top face's lower edge sits on the floor at x = 0.
        const Vector3f centre(std::cos(radians) * length * 0.5f + std::sin(radians) * thickness * 0.5f,
                              std::sin(radians) * length * 0.5f - std::cos(radians) * thickness * 0.5f, 0);
        // At 30 degrees the centre is about (8.91, 4.57). The box's local corner (-10, 0.5) turns
        // to (-8.91, -4.57), so the two cancel and the edge lands on the origin.
        return Block("Slope", centre, Vector3f(length, thickness, 4), turn);
    }
};

TEST_F(CharacterControllers, DefaultsAndTheScaledCapsuleReachTheKit)
{
    Floor(0);
    CharacterController& controller = Character(Vector3f(0, 1.2f, 0));
    // Has to be read before Reset, which replaces this radius with 0.3.
    EXPECT_EQ(controller.GetRadius(), 0.5f) << "added without renderer bounds";
    controller.Reset();
    EXPECT_EQ(controller.GetHeight(), 2.0f);
    EXPECT_EQ(controller.GetRadius(), 0.3f);
    EXPECT_EQ(controller.GetSlopeLimit(), 45.0f);
    EXPECT_EQ(controller.GetStepOffset(), 0.3f);
    EXPECT_EQ(controller.GetSkinWidth(), 0.08f);
    EXPECT_EQ(controller.GetMinMoveDistance(), 0.001f);
    EXPECT_TRUE(controller.GetDetectCollisions());
    ASSERT_NE(controller.GetController(), nullptr);
    // The shape's user data leads from a kit hit back to the component; the raycast test at the
    // end relies on getting the controller that way.
    EXPECT_EQ(controller.GetShape()->userData, &controller);
    EXPECT_EQ(controller.GetShape()->getActor()->userData, nullptr) << "the kinematic actor has no body";

    // The larger of the x and z scales applies to the radius: 0.5 * 3 = 1.5. The y scale applies
    // to the height, and the kit wants only the part between the caps: 4 * 1 - 2 * 1.5 = 1.
    TransformOf(controller.GetGameObject()).SetLocalScale(Vector3f(2, 1, 3));
    controller.SetRadius(0.5f);
    controller.SetHeight(4.0f);
    EXPECT_FLOAT_EQ(controller.GetController()->getRadius(), 1.5f);
    EXPECT_FLOAT_EQ(controller.GetController()->getHeight(), 1.0f);
    const AABB bounds = controller.GetBounds();
    // Half of the straight part plus one cap, which is half of the full height of 4.
    EXPECT_FLOAT_EQ(bounds.GetExtent().y, 0.5f + 1.5f);

    // The kit takes the limit as a cosine. 60 degrees gives 0.5 and 0 gives 1, while 120 is held
    // at 0 instead of reaching the kit as -0.5.
    struct { float degrees; float cosine; } slopes[] = { { 60, 0.5f }, { 120, 0 }, { 0, 1 } };
    for (const auto& slope : slopes)
    {
        controller.SetSlopeLimit(slope.degrees);
        ASSERT_NE(controller.GetController(), nullptr);
        EXPECT_NEAR(controller.GetController()->getSlopeLimit(), slope.cosine, 1e-6f) << slope.degrees;
    }
}

// The capsule reaches the far corner of the renderer's box seen from the pivot; its centre
// stays at the pivot.
TEST_F(CharacterControllers, ANewControllerReachesTheFarCornerOfTheRenderersBox)
{
    GameObject& gameObject = Make("Fitted", Vector3f(0, 5, 0));
    // The box has its centre at (0.1, 0.5, 0.2) and half extents (0.3, 1.0, 0.5). Its far sides
    // are at x = 0.4, y = 1.5 and z = 0.7, so the radius is the larger of 0.4 and 0.7 and the
    // height is 2 * 1.5 = 3.
    FixedBoundsRenderer::AddTo(gameObject, AABB(Vector3f(0.1f, 0.5f, 0.2f), Vector3f(0.3f, 1.0f, 0.5f)));
    CharacterController& controller = *static_cast<CharacterController*>(AddComponent(gameObject, "CharacterController"));
    EXPECT_FLOAT_EQ(controller.GetRadius(), 0.7f);
    EXPECT_FLOAT_EQ(controller.GetHeight(), 3.0f);
    EXPECT_EQ(controller.GetCenter(), Vector3f(0, 0, 0));
    ASSERT_NE(controller.GetController(), nullptr);
    EXPECT_FLOAT_EQ(controller.GetController()->getRadius(), 0.7f);
    EXPECT_FLOAT_EQ(controller.GetController()->getHeight(), 3.0f - 2 * 0.7f);
}

TEST_F(CharacterControllers, SettersClampAndExplainWhatTheyRefuse)
{
    // The errors this test provokes are announced before the calls that log them.
    ExpectLogged provoked1(LogType_Error, "A Character Controller cannot be a trigger.");
    ExpectLogged provoked2(LogType_Error, "Step offset can't be greater than the height of the character controller");
    ExpectLogged provoked3(LogType_Error, "Step offset can't be negative");
    CharacterController& controller = Character(Vector3f(0, 5, 0));
    controller.SetStepOffset(-1);
    EXPECT_EQ(controller.GetStepOffset(), 0.0f);
    EXPECT_EQ(CountLogged(*m_Log, "Step offset can't be negative"), 1);
    // The capsule is 2 high, so 5 is cut to 2. The cut value, not the one asked for, must also be
    // what the kit controller holds.
    controller.SetStepOffset(5);
    EXPECT_EQ(controller.GetStepOffset(), 2.0f);
    EXPECT_EQ(CountLogged(*m_Log, "Step offset can't be greater than the height of the character controller"), 1);
    EXPECT_EQ(controller.GetController()->getStepOffset(), 2.0f);

    controller.SetIsTrigger(true);
    EXPECT_FALSE(controller.GetIsTrigger());
    EXPECT_EQ(CountLogged(*m_Log, "A Character Controller cannot be a trigger."), 1);
    // The refusal has to hold in the kit too: a shape with the trigger flag would no longer block
    // anything.
    EXPECT_EQ(controller.GetShape()->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE, 0);
}

TEST_F(CharacterControllers, AStepOffsetAboveTheCapsuleFailsCreationWithItsReason)
{
    // The numbers in the message are the kit's measures: a straight part of 2 - 2 * 0.5 = 1, plus
    // the radius of 0.5 twice, which makes a limit of 2.
    ExpectLogged provoked1(LogType_Error, "Step Offset must be less or equal to 1 + 0.5 * 2");
    GameObject& gameObject = Make("Tall", Vector3f(0, 5, 0));
    CharacterController& controller = *static_cast<CharacterController*>(AddComponent(gameObject, "CharacterController"));
    // Disabled while the values are put in place, so that enabling it below is the one attempt at
    // creation and the reason is logged exactly once.
    controller.SetEnabled(false);
    controller.SetRadius(0.5f);
    controller.SetHeight(2.0f);
    // Stored values pass no setter: a file may hold them.
    StoredController stored;
    stored.version = 2;
    // Above the limit of 2; SetStepOffset would have cut it down, reading stored data does not.
    stored.stepOffset = 3;
    stored.slopeLimit = 45;
    ReadStored(stored, controller);
    controller.SetEnabled(true);
    EXPECT_EQ(controller.GetController(), nullptr);
    EXPECT_EQ(CountLogged(*m_Log, "Step Offset must be less or equal to 1 + 0.5 * 2"), 1);
    // The specific reason must stand alone, without the general error beside it.
    EXPECT_EQ(CountLogged(*m_Log, "Uncaught error"), 0);
    // After a failed creation the component lives on without a kit controller, and Move has to
    // cope with that by reporting no collisions.
    EXPECT_EQ(controller.Move(Vector3f(1, 0, 0)), 0);
}

TEST_F(CharacterControllers, AnOldFileLimitsTheSlopeTo45)
{
    CharacterController& controller = Character(Vector3f(0, 5, 0));
    StoredController stored;
    stored.slopeLimit = 80;
    ReadStored(stored, controller);
    EXPECT_EQ(controller.GetSlopeLimit(), 45.0f);
    // The same 80 is read again as version 2 and now survives, so the cut to 45 depends on the
    // version and not on the value.
    stored.version = 2;
    ReadStored(stored, controller);
    EXPECT_EQ(controller.GetSlopeLimit(), 80.0f);
}

TEST_F(CharacterControllers, MovingDownOntoAFloorGroundsTheControllerOneSkinAbove)
{
    Floor(0);
    // The feet start at 0.5, so a move of -1 would end at -0.5 if the floor did not stop it.
    CharacterController& controller = Character(Vector3f(0, 1.5f, 0));
    // Compared as a whole rather than by one bit: a straight drop must not report sides or above.
    EXPECT_EQ(controller.Move(Vector3f(0, -1, 0)), CharacterController::kCollidedBelow);
    EXPECT_TRUE(controller.IsGrounded());
    EXPECT_NEAR(Feet(controller), controller.GetSkinWidth(), 0.01f);
    // The velocity comes from the distance really covered, not the one asked for: (0.08 - 0.5) /
    // 0.02 = -21, where the full move would give -50.
    EXPECT_NEAR(controller.GetVelocity().y, (Feet(controller) - 0.5f) / 0.02f, 1e-2f) << "the move over the frame's delta time";

    // Standing still keeps it grounded, and gravity's speed is dropped on the ground.
    for (int frame = 0; frame < 5; ++frame)
    {
        EXPECT_TRUE(controller.SimpleMove(Vector3f::zero)) << frame;
        EXPECT_EQ(controller.GetVerticalSpeed(), 0.0f);
    }
    EXPECT_NEAR(Feet(controller), controller.GetSkinWidth(), 0.01f);

    // A wall stops sideways motion.
    Block("Wall", Vector3f(2, 1, 0), Vector3f(1, 2, 4));
    // Only the sides bit is tested below, since the floor may add its own bit to the same move.
    const int flags = controller.Move(Vector3f(3, 0, 0));
    EXPECT_NE(flags & CharacterController::kCollidedSides, 0);
    // The wall is 1 wide around x = 2, so its near face is at 1.5. Less the radius of 0.5 and the
    // skin of 0.08, the controller stops at about 0.92.
    EXPECT_NEAR(X(controller), 1.5f - controller.GetRadius() - controller.GetSkinWidth(), 0.01f);
}

TEST_F(CharacterControllers, InTheAirSimpleMoveKeepsTheLastGroundedSpeed)
{
    Floor(0);
    CharacterController& controller = Character(Vector3f(0, 1.08f, 0));
    // A first call to get grounded; the next one then starts from the ground and its speed counts.
    controller.SimpleMove(Vector3f(1, 0, 0));
    ASSERT_TRUE(controller.IsGrounded());
    controller.SimpleMove(Vector3f(1, 0, 0));
    // Off a ledge: the floor ends, the controller falls.
    TransformOf(controller.GetGameObject()).SetPosition(Vector3f(0, 20, 0));
    EXPECT_EQ(controller.GetVerticalSpeed(), 0.0f) << "a move from outside clears the fall";
    // The last move was grounded: this call's speed is the one kept.
    controller.SimpleMove(Vector3f(1, 0, 0));
    // The fall has begun with the call above, so this speed is the mark the following frames must
    // go below.
    float lastSpeed = controller.GetVerticalSpeed();
    for (int frame = 0; frame < 3; ++frame)
    {
        const float before = X(controller);
        // The argument points the other way on purpose. Obeying it would shift x by -5 * 0.02 =
        // -0.1, while the kept speed of 1 gives +0.02.
        EXPECT_FALSE(controller.SimpleMove(Vector3f(-5, 0, 0)));
        EXPECT_NEAR(X(controller) - before, 1.0f * 0.02f, 1e-4f) << "the argument's speed is ignored in the air";
        // Falling speeds are negative, so a smaller value each frame means the fall accelerates.
        EXPECT_LT(controller.GetVerticalSpeed(), lastSpeed);
        lastSpeed = controller.GetVerticalSpeed();
    }
}

TEST_F(CharacterControllers, StepsUpToTheOffsetAreClimbedHigherOnesStop)
{
    Floor(0);
    // One step below and one above the offset of 0.3 that the controllers get here.
    struct Case { float step; bool climbed; } cases[] = { { 0.2f, true }, { 0.4f, false } };
    for (const Case& c : cases)
    {
        // Raised by half its height, so the box stands on the floor with its top at the step
        // height. It spans x = 2 to 4.
        BoxCollider& step = Block("Step", Vector3f(3, c.step * 0.5f, 0), Vector3f(2, c.step, 4));
        CharacterController& controller = Character(Vector3f(0, 1.08f, 0), 0.3f);
        // 100 calls at 0.04 units make at most 4 units: enough to get well onto the step, but not
        // beyond its far edge.
        for (int frame = 0; frame < 100; ++frame)
            controller.SimpleMove(Vector3f(2, 0, 0));
        if (c.climbed)
        {
            EXPECT_GT(X(controller), 2.5f) << c.step;
            EXPECT_NEAR(Feet(controller), c.step + controller.GetSkinWidth(), 0.03f) << c.step;
        }
        else
        {
            // With radius 0.5 and the skin, the controller should stop near 2 - 0.58 = 1.42, so
            // this bound of 1.7 leaves room.
            EXPECT_LT(X(controller), 2.0f - 0.3f) << c.step;
            EXPECT_NEAR(Feet(controller), controller.GetSkinWidth(), 0.03f) << c.step;
        }
        EXPECT_TRUE(controller.IsGrounded()) << c.step;
        // Both go before the next case, which builds its own step and controller in the same
        // places.
        DestroyObjectHighLevel(&controller.GetGameObject(), true);
        DestroyObjectHighLevel(&step.GetGameObject(), true);
    }
}

TEST_F(CharacterControllers, SlopesWithinTheLimitAreWalkedSteeperOnesStop)
{
    Floor(0);
    // The two angles lie on either side of the default limit of 45 degrees.
    struct Case { float degrees; bool climbs; } cases[] = { { 30, true }, { 50, false } };
    for (const Case& c : cases)
    {
        BoxCollider& slope = Slope(c.degrees);
        // Starts one unit before the foot of the slope. 60 calls at 0.04 units can bring it to
        // about x = 1.4, where a 30 degree slope is about 0.8 high.
        CharacterController& controller = Character(Vector3f(-1, 1.08f, 0));
        for (int frame = 0; frame < 60; ++frame)
        {
            controller.SimpleMove(Vector3f(2, 0, 0));
            // Grounding is checked only once the centre is a radius past the foot, which leaves
            // out the change from floor to slope.
            if (c.climbs && X(controller) > 0.5f)
            {
                EXPECT_TRUE(controller.IsGrounded()) << frame;
            }
        }
        if (c.climbs)
        {
            EXPECT_GT(Feet(controller), 0.5f) << c.degrees;
        }
        else
        {
            // Not zero, because the feet already stand a skin width of 0.08 above the floor; the
            // rest is tolerance.
            EXPECT_LT(Feet(controller), 0.15f) << c.degrees;
        }
        // Back down the slope, grounded every frame.
        if (c.climbs)
        {
            for (int frame = 0; frame < 30; ++frame)
            {
                // Each call goes back 0.04 units, and on 30 degrees the surface drops about 0.023
                // over that distance. The controller has to follow it down, or it would hang in
                // the air for a frame and lose its grounding.
                controller.SimpleMove(Vector3f(-2, 0, 0));
                EXPECT_TRUE(controller.IsGrounded()) << frame;
            }
        }
        DestroyObjectHighLevel(&controller.GetGameObject(), true);
        DestroyObjectHighLevel(&slope.GetGameObject(), true);
    }
}

TEST_F(CharacterControllers, TouchesAreDeliveredOnceWithDestructionHeldBack)
{
    Floor(0);
    // The near face is at x = 0.75, so the move of 2 below runs into it, and its small downward
    // part touches the floor as well.
    Block("Wall", Vector3f(1, 1, 0), Vector3f(0.5f, 2, 4));
    CharacterController& controller = Character(Vector3f(0, 1.08f, 0));
    HitProbe& probe = *static_cast<HitProbe*>(AddComponent(controller.GetGameObject(), "HitProbe"));
    controller.Move(Vector3f(2, -0.1f, 0));
    // One delivery for each collider touched in the move, with no repeats for the same one.
    EXPECT_EQ(probe.hits, 2) << "the floor and the wall";
    EXPECT_TRUE(probe.immediateDestructionForbidden);
    // The hold must end with the move, or later immediate destruction would stay blocked.
    EXPECT_FALSE(GetDisableImmediateDestruction());

    // A script that disables the controller during delivery stops it there.
    probe.hits = 0;
    probe.disableOnHit = &controller;
    const Vector3f before = TransformOf(controller.GetGameObject()).GetPosition();
    // Leads away from the wall, so the floor is the touch that disables the controller.
    controller.Move(Vector3f(-0.5f, -0.1f, 0));
    EXPECT_EQ(probe.hits, 1);
    // Compared exactly: the transform gets its new position only after the touches are delivered,
    // and a controller disabled by then leaves it alone.
    EXPECT_EQ(TransformOf(controller.GetGameObject()).GetPosition(), before) << "the transform is not moved";
}

TEST_F(CharacterControllers, OwnChildrenAndIgnoredLayersNeverStopIt)
{
    Floor(0);
    CharacterController& controller = Character(Vector3f(0, 1.08f, 0));
    // Stands just outside the capsule's radius of 0.5 on the side it moves towards, so it would
    // block the move at once if the controller's own children counted.
    GameObject& child = Make("Shield", Vector3f(0.8f, 1.1f, 0), &TransformOf(controller.GetGameObject()));
    static_cast<BoxCollider*>(AddComponent(child, "BoxCollider"))->SetSize(Vector3f(0.2f, 1, 1));
    BoxCollider& wall = Block("Wall", Vector3f(3, 1, 0), Vector3f(0.5f, 2, 4));
    wall.GetGameObject().SetLayer(8);
    // The controller is on layer 0, and the pair must be set before the move. The wall itself
    // stays solid for other layers.
    m_Physics->IgnoreCollision(0, 8, true);
    const int flags = controller.Move(Vector3f(5, 0, 0));
    EXPECT_EQ(flags & CharacterController::kCollidedSides, 0);
    // Past the wall at x = 3, so it went the whole way rather than merely missing the flag.
    EXPECT_NEAR(X(controller), 5.0f, 1e-3f);
}

TEST_F(CharacterControllers, ASecondMoveInOneStepGetsNoElapsedTime)
{
    Floor(0);
    CharacterController& controller = Character(Vector3f(0, 1.08f, 0));
    Step();
    // Only sets the starting point for the time measurement; its own elapsed time is not checked.
    controller.Move(Vector3f(0, -0.1f, 0));
    Step();
    controller.Move(Vector3f(0, -0.1f, 0));
    // One step lies between the two moves, so the kit is handed one step's 0.02.
    EXPECT_NEAR(controller.GetController()->getLastElapsedTime(), 0.02f, 1e-6f);
    // No step since the last move, so the elapsed time is exactly zero. Handing over the 0.02
    // again would count the same time twice.
    controller.Move(Vector3f(0, -0.1f, 0));
    EXPECT_EQ(controller.GetController()->getLastElapsedTime(), 0.0f);
}

TEST_F(CharacterControllers, RebuildsStartWithTheDefaultMaterialAndFollowTheCentre)
{
    CharacterController& controller = Character(Vector3f(0, 5, 0));
    PhysicMaterial* material = static_cast<PhysicMaterial*>(Object::Produce(PhysicMaterial::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // The material is produced directly, without a game object to bring it up, so the test runs
    // Reset and AwakeFromLoad itself before it is used.
    material->Reset();
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    controller.SetMaterial(PPtr<PhysicMaterial>(material));
    // A new centre re-creates the kit controller, at the transform's height of 5 plus the offset
    // of 1. The shape set up by the SetMaterial call above is gone with the old one.
    controller.SetCenter(Vector3f(0, 1, 0));
    ASSERT_NE(controller.GetController(), nullptr);
    EXPECT_NEAR(controller.GetController()->getPosition().y, 6.0, 1e-6);
    physx::PxMaterial* onShape = nullptr;
    controller.GetShape()->getMaterials(&onShape, 1);
    EXPECT_EQ(onShape, m_Physics->GetDefaultPxMaterial()) << "the re-created controller starts with the default material";
    // The component already holds this material, so the setter must not return early on an equal
    // value; otherwise the default would stay on the shape.
    controller.SetMaterial(PPtr<PhysicMaterial>(material));
    controller.GetShape()->getMaterials(&onShape, 1);
    EXPECT_EQ(onShape, material->GetPxMaterial()) << "the component's material reaches the shape through SetMaterial";
    // No game object owns the material, so the test that produced it also destroys it.
    DestroySingleObject(material);
}

TEST_F(CharacterControllers, RootMotionMovesTheControllerEvenWhenAlreadyHandled)
{
    Floor(0);
    CharacterController& controller = Character(Vector3f(0, 1.08f, 0));
    // The motion is a distance and not a speed: a delta of 1 moves the controller by 1, whatever
    // the frame time is.
    RootMotionData motion { Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), 0, false };
    controller.ApplyRootMotionBuiltin(motion);
    EXPECT_TRUE(motion.didApply);
    EXPECT_NEAR(X(controller), 1.0f, 1e-3f);
    // Marked handled by an earlier component: the controller still moves.
    controller.ApplyRootMotionBuiltin(motion);
    EXPECT_NEAR(X(controller), 2.0f, 1e-3f);
    // A disabled controller neither moves nor marks the motion.
    controller.SetEnabled(false);
    // A fresh struct, since the first one is already marked as applied and could not show whether
    // this call sets the mark.
    RootMotionData ignored { Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), 0, false };
    controller.ApplyRootMotionBuiltin(ignored);
    EXPECT_FALSE(ignored.didApply);
}

TEST_F(CharacterControllers, RaysFindTheControllersCapsule)
{
    ExpectLogged provoked1(LogType_Error, "Step offset can't be negative");
    // Controllers are altered, re-created and destroyed before the real one is made, so the query
    // runs in a scene that has already lost several of them. They stay at x = 0, away from the
    // ray.
    for (int i = 0; i < 3; ++i)
    {
        CharacterController& old = Character(Vector3f(0, 0, 0));
        old.SetStepOffset(-1);
        old.SetCenter(Vector3f(0, 1, 0));
        old.SetDetectCollisions(false);
        DestroyObjectHighLevel(&old.GetGameObject(), true);
    }
    CharacterController& controller = Character(Vector3f(0, 0, 0));
    // Moved through the transform, with no Move and no step after it: the kit controller must be
    // at x = 50 by the time the ray is cast.
    TransformOf(controller.GetGameObject()).SetPosition(Vector3f(50, 0, 0));
    RaycastHit hit;
    // The ray starts at y = 5 and may go 10 down; the mask of -1 lets it hit every layer.
    ASSERT_TRUE(m_Physics->Raycast(Ray(Vector3f(50, 5, 0), Vector3f(0, -1, 0)), 10, hit, -1));
    EXPECT_EQ(hit.collider, &controller);
    // The capsule is 2 high around y = 0, so its top is at 1. The skin is not part of what a ray
    // hits, or the point would be near 1.08.
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);
}
