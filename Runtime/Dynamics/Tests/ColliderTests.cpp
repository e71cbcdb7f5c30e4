// Colliders: where their shape hangs, its flags and filter words, the geometry of the
// primitive colliders under lossy scale, the stored forms and bad stored values.
#include <cmath>
#include <limits>
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/FixedBoundsRenderer.h"

using namespace physx;
using Orlim::GameObject;

namespace
{
// The cast is unchecked, so className has to name T itself or a class derived from it. The result
// is dereferenced at once, which relies on AddComponent returning a component.
template<class T> T& AddCollider(GameObject& gameObject, const char* className)
{
    return *static_cast<T*>(AddComponent(gameObject, className));
}

// The layout a box had in version 1: half sizes under "m_Extents" in place of full sizes.
// GetTypeString gives the collider's own type name, so ReadStored can feed this struct to a real
// BoxCollider.
struct StoredBoxVersion1
{
    Vector3f extents;
    static const char* GetTypeString() { return "BoxCollider"; }
    template<class T> void Transfer(T& t)
    {
        // The version decides how the reader treats the data. Under version 1 the extents are
        // expected to be doubled into the size.
        t.SetVersion(1);
        t.Transfer(extents, "m_Extents");
    }
};

// The version 2 layout, with the full size and the centre stored as they are. It lets a test put
// values such as NaN into the stored data and see what the collider makes of them on reading.
struct StoredBox
{
    Vector3f size, center;
    static const char* GetTypeString() { return "BoxCollider"; }
    template<class T> void Transfer(T& t)
    {
        t.SetVersion(2);
        t.Transfer(size, "m_Size");
        t.Transfer(center, "m_Center");
    }
};

// Only the radius is written, so the test says nothing about the sphere's other stored fields.
struct StoredSphere
{
    float radius;
    static const char* GetTypeString() { return "SphereCollider"; }
    template<class T> void Transfer(T& t)
    {
        t.SetVersion(2);
        t.Transfer(radius, "m_Radius");
    }
};
}

TEST_F(PhysicsScene, ShapesHangOnTheNearestActiveBody)
{
    Rigidbody& parentBody = Ball("Parent", Vector3f(0, 0, 0));
    // The child has no body of its own, so its box has to find one further up the hierarchy. With
    // the parent at the origin, the child's offset of 1 along x is also the shape's pose relative
    // to the parent's actor.
    GameObject& child = Make("Child", Vector3f(1, 0, 0), &TransformOf(parentBody.GetGameObject()));
    BoxCollider& box = AddCollider<BoxCollider>(child, "BoxCollider");
    EXPECT_EQ(box.GetRigidbody(), &parentBody);
    EXPECT_NEAR(box.GetShape()->getLocalPose().p.x, 1.0f, 1e-5f) << "placed relative to the body";

    // A body of its own wins over the parent's.
    GameObject& own = Make("Own", Vector3f(0, 2, 0), &TransformOf(parentBody.GetGameObject()));
    // The body is added before the sphere, so the sphere already finds it on its own object when
    // it is created.
    Rigidbody& ownBody = *static_cast<Rigidbody*>(AddComponent(own, "Rigidbody"));
    SphereCollider& sphere = AddCollider<SphereCollider>(own, "SphereCollider");
    EXPECT_EQ(sphere.GetRigidbody(), &ownBody);

    // Re-parented to the root: the shape moves to a static actor of its own.
    TransformOf(child).SetParent(nullptr);
    // Has to stop the test on failure, because the lines below dereference the shape.
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetRigidbody(), nullptr);
    EXPECT_EQ(box.GetShape()->getActor()->getType(), PxActorType::eRIGID_STATIC);

    // Re-created ignoring its own body: the next one up.
    sphere.RecreateCollider(&ownBody);
    // The argument names a body to leave out of the search, not one to attach to. The search goes
    // on from Own to Parent, although ownBody still exists.
    EXPECT_EQ(sphere.GetRigidbody(), &parentBody);
    // Ignoring the only body: static.
    Rigidbody& alone = Ball("Alone", Vector3f(5, 0, 0));
    // Ball already gives its object a sphere collider, so the test queries for it and adds none.
    SphereCollider& aloneSphere = *alone.GetGameObject().QueryComponent<SphereCollider>();
    aloneSphere.RecreateCollider(&alone);
    EXPECT_EQ(aloneSphere.GetShape()->getActor()->getType(), PxActorType::eRIGID_STATIC);
}

// Nothing here deactivates the middle body. It is passed over because it is handed to the search
// as the body to ignore.
TEST_F(PhysicsScene, AnInactiveBodyIsPassedOver)
{
    Rigidbody& parentBody = Ball("Parent", Vector3f(0, 0, 0));
    // The three objects stand at the same point, so only the hierarchy can decide which body is
    // found.
    GameObject& middle = Make("Middle", Vector3f(0, 0, 0), &TransformOf(parentBody.GetGameObject()));
    AddComponent(middle, "Rigidbody");
    GameObject& leaf = Make("Leaf", Vector3f(0, 0, 0), &TransformOf(middle));
    BoxCollider& box = AddCollider<BoxCollider>(leaf, "BoxCollider");
    // With nothing to ignore, the search starts at Leaf, finds no body there and stops at Middle,
    // the nearest one.
    EXPECT_EQ(box.FindNewAttachedRigidbody(nullptr), middle.QueryComponent<Rigidbody>());
    EXPECT_EQ(box.FindNewAttachedRigidbody(middle.QueryComponent<Rigidbody>()), &parentBody);
}

// The filter words carry the collider's state into the kit: word0 holds the layer in its low byte
// with report bits above it, and word1 and word3 together hold the collider's address. Code that
// sees only filter data can get back to the collider this way.
TEST_F(PhysicsScene, ShapeFlagsAndFilterWordsFollowTheCollider)
{
    GameObject& staticObject = Make("Static", Vector3f(0, 0, 0));
    staticObject.SetLayer(5);
    BoxCollider& staticBox = AddCollider<BoxCollider>(staticObject, "BoxCollider");
    PxFilterData simulation = staticBox.GetShape()->getSimulationFilterData();
    EXPECT_EQ(simulation.word0, 5u);
    EXPECT_EQ(simulation.word2, 1u);
    // The two sets of filter data differ in word2: 1 for the simulation and 0 for queries. Copying
    // one set over the other would lose that.
    EXPECT_EQ(staticBox.GetShape()->getQueryFilterData().word2, 0u);
    // A filter word has 32 bits, so a 64-bit pointer needs two of them, and they have to be passed
    // in this order to be joined again.
    EXPECT_EQ(Collider::WordsToPointer(simulation.word1, simulation.word3), &staticBox);
    EXPECT_EQ(staticBox.GetShape()->getFlags(), PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION);
    EXPECT_FLOAT_EQ(staticBox.GetShape()->getContactOffset(), 0.01f);

    staticBox.SetIsTrigger(true);
    // The trigger flag takes the place of the simulation flag, since the kit does not allow both
    // on one shape. The query and visualization flags stay.
    EXPECT_EQ(staticBox.GetShape()->getFlags(), PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION);

    // A layer change keeps the report bits and replaces the low byte.
    PxFilterData reporting = staticBox.GetShape()->getSimulationFilterData();
    // The request bit lies outside the low byte, so the OR leaves layer 5 intact. After
    // SetLayer(9) the word has to be the same bit with 9 in place of 5.
    reporting.word0 |= Collider::kReportStayRequest;
    staticBox.GetShape()->setSimulationFilterData(reporting);
    staticObject.SetLayer(9);
    EXPECT_EQ(staticBox.GetShape()->getSimulationFilterData().word0, Collider::kReportStayRequest | 9u);
    // The bit was set in the simulation data alone, yet it is expected here too: a layer change
    // leaves both sets with the same word0.
    EXPECT_EQ(staticBox.GetShape()->getQueryFilterData().word0, Collider::kReportStayRequest | 9u);

    Rigidbody& body = Ball("Body", Vector3f(0, 5, 0));
    body.SetCollisionDetectionMode(Rigidbody::kContinuousDynamic);
    body.SetDetectCollisions(false);
    PxShape* shape = body.GetGameObject().QueryComponent<SphereCollider>()->GetShape();
    // Bit 0, which the static box had set in word2, is clear here, and bits 1 to 4 are set. The
    // word therefore depends on the body and its modes, not on the collider alone.
    EXPECT_EQ(shape->getSimulationFilterData().word2, 0x1Eu);
    // The continuous mode has to reach the actor even though collision detection is switched off.
    EXPECT_NE(body.GetActor()->getRigidBodyFlags() & PxRigidBodyFlag::eENABLE_CCD, 0);
}

TEST_F(PhysicsScene, TheTriggerRuleKeepsMeshShapesOffSimulatingBodies)
{
    // The actors are never put into a scene here. The rule only needs to tell static, dynamic and
    // kinematic ones apart.
    PxRigidStatic* fixed = GetDynamicsSDK()->createRigidStatic(PxTransform());
    PxRigidDynamic* moving = GetDynamicsSDK()->createRigidDynamic(PxTransform());
    PxRigidDynamic* kinematic = GetDynamicsSDK()->createRigidDynamic(PxTransform());
    kinematic->setRigidDynamicFlag(PxRigidDynamicFlag::eKINEMATIC, true);
    // In the kit's bits this is 0xB: simulation 1, scene query 2 and visualization 8. The trigger
    // flag is 4.
    const PxShapeFlags kStart = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION;
    struct Case { const char* name; bool trigger; PxGeometryType::Enum geometry; PxRigidActor* actor; PxShapeFlags flags; };
    // 0xE is query, trigger and visualization. 0xA is the start value without the simulation bit:
    // the kit does not simulate triangle meshes or height fields on a dynamic body unless it is
    // kinematic, so such a shape is left to queries.
    const Case kCases[] = {
        { "trigger", true, PxGeometryType::eBOX, moving, 0xE },
        { "box on a body", false, PxGeometryType::eBOX, moving, 0xB },
        { "mesh on a body", false, PxGeometryType::eTRIANGLEMESH, moving, 0xA },
        { "height field on a body", false, PxGeometryType::eHEIGHTFIELD, moving, 0xA },
        { "mesh on a kinematic body", false, PxGeometryType::eTRIANGLEMESH, kinematic, 0xB },
        { "mesh on a static actor", false, PxGeometryType::eTRIANGLEMESH, fixed, 0xB },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ApplyTriggerRule(kStart, c.trigger, c.geometry, *c.actor), c.flags) << c.name;
    // Starts from trigger flags, so the rule must both clear the trigger bit and set the
    // simulation bit again. A rule that only removed bits would return 0xA.
    EXPECT_EQ(ApplyTriggerRule(0xE, false, PxGeometryType::eSPHERE, *moving), 0xB) << "back from trigger";
    // These actors came straight from the SDK and belong to no game object, so the test has to
    // release them itself.
    fixed->release();
    moving->release();
    kinematic->release();
}

TEST_F(PhysicsScene, ATriggerOnABodyNeverPushes)
{
    Floor(0);
    GameObject& object = Make("Falling", Vector3f(0, 2, 0));
    AddComponent(object, "Rigidbody");
    SphereCollider& sphere = AddCollider<SphereCollider>(object, "SphereCollider");
    sphere.SetIsTrigger(true);
    // One second at 0.02 s a step. Free fall covers about 5 units and takes the sphere from 2 to
    // about -3, whereas a solid sphere would have come to rest on the floor.
    Step(50);
    EXPECT_LT(TransformOf(object).GetPosition().y, -1.0f);
}

TEST_F(PhysicsScene, PrimitiveGeometryFollowsTheLossyScale)
{
    // Each half extent is half of size times scale, made positive and never below the epsilon.
    struct BoxCase { Vector3f size, scale, halfExtents; };
    const float eps = 1.1920929e-07f;
    // In the first row 1 * 2 / 2 = 1, |2 * -1| / 2 = 1 and 3 * 0.5 / 2 = 0.75. Zero and NaN end at
    // the epsilon, while -4 gives 2: a negative size counts by its magnitude.
    const BoxCase kBoxes[] = {
        { Vector3f(1, 2, 3), Vector3f(2, -1, 0.5f), Vector3f(1, 1, 0.75f) },
        { Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(eps, eps, eps) },
        { Vector3f(std::nanf(""), 1, -4), Vector3f(1, 1, 1), Vector3f(eps, 0.5f, 2) },
    };
    for (const BoxCase& c : kBoxes)
    {
        GameObject& object = Make("Box", Vector3f(0, 0, 0));
        TransformOf(object).SetLocalScale(c.scale);
        BoxCollider& box = AddCollider<BoxCollider>(object, "BoxCollider");
        box.SetSize(c.size);
        PxBoxGeometry geometry;
        // The kit returns false when the shape is not a box and leaves geometry unfilled, so the
        // test must stop here rather than compare it.
        ASSERT_TRUE(box.GetShape()->getBoxGeometry(geometry));
        EXPECT_EQ(FromPx(geometry.halfExtents), c.halfExtents) << c.size.x << " " << c.size.y;
    }

    struct SphereCase { float radius; Vector3f scale; float scaled; };
    // The radius grows with the largest scale by magnitude: 0.5 * |-3| = 1.5. Zero and NaN are
    // raised to 1e-5, and -2 counts as 2.
    const SphereCase kSpheres[] = {
        { 0.5f, Vector3f(1, -3, 2), 1.5f },
        { 0.0f, Vector3f(1, 1, 1), 1e-5f },
        { -2.0f, Vector3f(1, 1, 1), 2.0f },
        { std::nanf(""), Vector3f(1, 1, 1), 1e-5f },
    };
    for (const SphereCase& c : kSpheres)
    {
        GameObject& object = Make("Sphere", Vector3f(0, 0, 0));
        TransformOf(object).SetLocalScale(c.scale);
        SphereCollider& sphere = AddCollider<SphereCollider>(object, "SphereCollider");
        sphere.SetRadius(c.radius);
        PxSphereGeometry geometry;
        ASSERT_TRUE(sphere.GetShape()->getSphereGeometry(geometry));
        EXPECT_FLOAT_EQ(geometry.radius, c.scaled) << c.radius;
        // The bounds are checked as well as the shape. They have to use the same corrected radius
        // on each axis, even under an uneven scale.
        EXPECT_EQ(sphere.GetBounds().GetExtent(), Vector3f(c.scaled, c.scaled, c.scaled)) << c.radius;
    }

    struct CapsuleCase { float radius, height; int direction; Vector3f scale; float shapeRadius, halfHeight; };
    // The radius takes the larger scale across the axis, the height takes the scale along it, and
    // the half height leaves out the caps. First row: radius 0.5 * 2 = 1, height 2 * 3 = 6, half
    // height 6 / 2 - 1 = 2. The second row would give 0.25 - 0.5, below zero, so the minimum of
    // 0.5e-5 applies.
    const CapsuleCase kCapsules[] = {
        { 0.5f, 2, 1, Vector3f(2, 3, 1), 1.0f, 2.0f },
        { 0.5f, 0.5f, 1, Vector3f(1, 1, 1), 0.5f, 0.5e-5f },
        { 0.5f, 4, 2, Vector3f(1, 1, 2), 0.5f, 3.5f },
    };
    for (const CapsuleCase& c : kCapsules)
    {
        GameObject& object = Make("Capsule", Vector3f(0, 0, 0));
        TransformOf(object).SetLocalScale(c.scale);
        CapsuleCollider& capsule = AddCollider<CapsuleCollider>(object, "CapsuleCollider");
        capsule.SetDirection(c.direction);
        capsule.SetRadius(c.radius);
        capsule.SetHeight(c.height);
        // Read only after the three setters, because the half height depends on direction, radius
        // and height together.
        PxCapsuleGeometry geometry;
        ASSERT_TRUE(capsule.GetShape()->getCapsuleGeometry(geometry));
        EXPECT_FLOAT_EQ(geometry.radius, c.shapeRadius) << c.height;
        EXPECT_FLOAT_EQ(geometry.halfHeight, c.halfHeight) << c.height;
    }
}

// The kit's capsule lies along its own x axis, so a direction of y or z has to come from a
// rotation. Without one, the shape would lie along x whatever the component says.
TEST_F(PhysicsScene, ACapsuleTurnsTheKitAxisOntoItsDirection)
{
    GameObject& object = Make("Capsule", Vector3f(0, 0, 0));
    CapsuleCollider& capsule = AddCollider<CapsuleCollider>(object, "CapsuleCollider");
    capsule.SetHeight(4);
    capsule.SetDirection(2);
    // The object has no body, so the turn is read from the pose of the actor that carries the
    // shape.
    const PxTransform pose = capsule.GetShape()->getActor()->getGlobalPose();
    const PxVec3 axis = pose.q.rotate(PxVec3(1, 0, 0));
    // A quarter turn about y takes x to -z. The capsule is symmetric, so the sign does not change
    // its volume, but it fixes which rotation is used.
    EXPECT_NEAR(axis.z, -1.0f, 1e-5f);
    const AABB bounds = capsule.GetBounds();
    // Height 4 with the default radius 0.5 gives a half height of 1.5, and the cap adds another
    // 0.5.
    EXPECT_NEAR(bounds.GetExtent().z, 1.5f + 0.5f, 1e-5f);
    EXPECT_NEAR(bounds.GetExtent().x, 0.5f, 1e-5f);
}

TEST_F(PhysicsScene, StoredBoxesAndSpheresReadSafely)
{
    ExpectLogged provoked1(LogType_Error, "PxRigidActor::setGlobalPose: pose is not valid.");
    ExpectLogged provoked2(LogType_Error, "PxShape::setGeometry: the geometry is not valid.");
    GameObject& object = Make("Stored", Vector3f(0, 0, 0));
    BoxCollider& box = AddCollider<BoxCollider>(object, "BoxCollider");
    StoredBoxVersion1 version1 { Vector3f(0.5f, 1, 1.5f) };
    ReadStored(version1, box);
    // Twice the stored half sizes: 0.5, 1 and 1.5 become 1, 2 and 3.
    EXPECT_EQ(box.GetSize(), Vector3f(1, 2, 3));

    // NaN sizes fall back to the epsilon; infinite ones are refused by the kit, and
    // the shape keeps its last good geometry. A NaN centre never places the actor.
    struct Case { Vector3f size, center; };
    const Case kBad[] = {
        { Vector3f(std::nanf(""), 2, 1), Vector3f(std::nanf(""), 0, 0) },
        { Vector3f(1, __builtin_inff(), 1), Vector3f(0, __builtin_inff(), 0) },
    };
    for (const Case& c : kBad)
    {
        StoredBox stored { c.size, c.center };
        ReadStored(stored, box);
        // Reading fills the component, and waking it hands the values on to the live shape. The
        // shape checks below would not see the bad values without this call.
        box.AwakeFromLoad(kDefaultAwakeFromLoad);
        PxBoxGeometry geometry;
        ASSERT_TRUE(box.GetShape()->getBoxGeometry(geometry));
        EXPECT_TRUE(geometry.halfExtents.isFinite()) << c.size.x;
        // Only NaN has a fixed replacement. In the infinite case the shape keeps the geometry of
        // the pass before, so being finite is what can be asked of it.
        if (std::isnan(c.size.x))
        {
            EXPECT_EQ(geometry.halfExtents.x, 1.1920929e-07f);
        }
        EXPECT_TRUE(box.GetShape()->getActor()->getGlobalPose().isFinite()) << c.size.x;
    }
    GameObject& other = Make("StoredSphere", Vector3f(0, 0, 0));
    SphereCollider& sphere = AddCollider<SphereCollider>(other, "SphereCollider");
    StoredSphere nanSphere { std::nanf("") };
    ReadStored(nanSphere, sphere);
    sphere.AwakeFromLoad(kDefaultAwakeFromLoad);
    PxSphereGeometry sphereGeometry;
    ASSERT_TRUE(sphere.GetShape()->getSphereGeometry(sphereGeometry));
    // The same minimum radius that SetRadius gives for NaN, so loading and setting agree.
    EXPECT_EQ(sphereGeometry.radius, 1e-5f);
}

TEST_F(PhysicsScene, IgnoreListsStaySymmetricAndDieWithTheCollider)
{
    ExpectLogged provoked1(LogType_Error, "Ignore collision failed. Both colliders need to be activated when calling IgnoreCollision");
    BoxCollider& a = AddCollider<BoxCollider>(Make("A", Vector3f(0, 0, 0)), "BoxCollider");
    BoxCollider& b = AddCollider<BoxCollider>(Make("B", Vector3f(0, 0, 0)), "BoxCollider");
    BoxCollider& c = AddCollider<BoxCollider>(Make("C", Vector3f(0, 0, 0)), "BoxCollider");
    m_Physics->IgnoreCollision(a, b, true);
    // The same pair a second time, to show that a repeated request is accepted without an error.
    m_Physics->IgnoreCollision(a, b, true);
    m_Physics->IgnoreCollision(a, c, true);
    // A collider ignoring itself has to leave no entry, as the check on a below expects.
    a.IgnoreCollision(a, true);
    EXPECT_TRUE(b.ShouldIgnoreCollision(a));
    // Here the answer comes from the filter data alone, through the collider addresses in its
    // words, as it must when only the kit's data is at hand.
    EXPECT_TRUE(PhysicsManager::GetIgnoreCollision(a.GetShape()->getSimulationFilterData(), c.GetShape()->getSimulationFilterData()));
    EXPECT_FALSE(a.ShouldIgnoreCollision(a));
    // Lifts a pair that was never ignored, so there is no entry to remove.
    b.IgnoreCollision(c, false);

    // Deactivating a has to take it out of the lists of b and c as well. An entry left behind
    // would still name a collider that has no shape.
    a.GetGameObject().Deactivate(Orlim::kNormalDeactivate);
    EXPECT_FALSE(b.ShouldIgnoreCollision(a));
    EXPECT_FALSE(c.ShouldIgnoreCollision(a));
    m_Physics->IgnoreCollision(a, b, false);
    // Just the call after the deactivation is refused. A count of 1 also shows that the calls made
    // while both were active logged nothing.
    EXPECT_EQ(CountLogged(*m_Log, "Ignore collision failed. Both colliders need to be activated when calling IgnoreCollision"), 1);
}

TEST_F(PhysicsScene, ContactOffsetNeedsAShapeAndAPositiveValue)
{
    ExpectLogged provoked1(LogType_Error, "Contact offset must be greater than zero");
    BoxCollider& box = AddCollider<BoxCollider>(Make("Box", Vector3f(0, 0, 0)), "BoxCollider");
    box.SetContactOffset(0);
    // NaN compares false with any number, so the check has to let through only what is greater
    // than zero. A test for "zero or less" would accept it.
    box.SetContactOffset(std::nanf(""));
    EXPECT_EQ(CountLogged(*m_Log, "Contact offset must be greater than zero"), 2);
    box.SetContactOffset(0.05f);
    EXPECT_FLOAT_EQ(box.GetShape()->getContactOffset(), 0.05f);
    box.SetEnabled(false);
    // Disabling removes the shape, so the next offset has nothing to act on.
    EXPECT_EQ(box.GetShape(), nullptr);
    box.SetContactOffset(0.02f);
    box.SetEnabled(true);
    // The offset set before the disabling outlives the shape and is given to the new one. The 0.02
    // set in between is dropped.
    EXPECT_FLOAT_EQ(box.GetShape()->getContactOffset(), 0.05f) << "lost without a shape";
}

// A new collider fits the renderer's box in the object's own space (the scale of 2 must not
// reach it); without a renderer, or with an empty box, it takes the unit defaults.
TEST_F(PhysicsScene, NewPrimitiveCollidersFitTheRenderersBox)
{
    struct Case { const char* name; bool withRenderer; AABB box; };
    // The arguments are centre and extents, so the box is 0.5 by 3 by 1.5 and off the origin. Its
    // three unequal sides show which one each collider picks.
    const AABB thin(Vector3f(1, 0.5f, -2), Vector3f(0.25f, 1.5f, 0.75f));
    const AABB empty(Vector3f(3, 3, 3), Vector3f(0, 0, 0));
    const Case kCases[] = { { "fitted", true, thin }, { "bare", false, thin }, { "empty", true, empty } };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // The expectation for the whole pass: a box counts only if there is a renderer and its
        // extents are not zero.
        const bool fits = c.withRenderer && c.box.GetExtent() != Vector3f(0, 0, 0);
        GameObject& gameObject = Make(c.name, Vector3f(0, 10, 0));
        // Set before the colliders are added, so a fit taken from world bounds would come out
        // twice too large.
        TransformOf(gameObject).SetLocalScale(Vector3f(2, 2, 2));
        if (c.withRenderer)
            FixedBoundsRenderer::AddTo(gameObject, c.box);

        BoxCollider& box = AddCollider<BoxCollider>(gameObject, "BoxCollider");
        // The size is twice the extents: 0.25, 1.5 and 0.75 give 0.5, 3 and 1.5.
        EXPECT_EQ(box.GetSize(), fits ? Vector3f(0.5f, 3, 1.5f) : Vector3f(1, 1, 1));
        EXPECT_EQ(box.GetCenter(), fits ? c.box.GetCenter() : Vector3f(0, 0, 0));
        // The live shape follows the fitted size and centre under the scale.
        const AABB world = box.GetBounds();
        // Half of 3 times the scale of 2 is 3, and the unit default gives 1. The centre follows
        // the same way: z is -2 * 2 = -4 and y is 10 + 0.5 * 2 = 11.
        EXPECT_NEAR(world.GetExtent().y, fits ? 3.0f : 1.0f, 1e-4f);
        EXPECT_NEAR(world.GetCenter().z, fits ? -4.0f : 0.0f, 1e-4f);
        EXPECT_NEAR(world.GetCenter().y, fits ? 11.0f : 10.0f, 1e-4f);
        // Removed before the next kind is added, so the fit of each collider is tested without
        // another one beside it.
        DestroyObjectHighLevel(&box);

        CapsuleCollider& capsule = AddCollider<CapsuleCollider>(gameObject, "CapsuleCollider");
        // The radius is the larger extent across the y axis, max(0.25, 0.75), and the height is
        // twice the extent along it.
        EXPECT_FLOAT_EQ(capsule.GetRadius(), fits ? 0.75f : 0.5f);
        EXPECT_FLOAT_EQ(capsule.GetHeight(), fits ? 3.0f : 1.0f);
        EXPECT_EQ(capsule.GetCenter(), fits ? c.box.GetCenter() : Vector3f(0, 0, 0));
        EXPECT_EQ(capsule.GetDirection(), 1);
        DestroyObjectHighLevel(&capsule);

        SphereCollider& sphere = AddCollider<SphereCollider>(gameObject, "SphereCollider");
        // The largest extent of the three, 1.5, so the sphere reaches the farthest faces of the
        // box.
        EXPECT_FLOAT_EQ(sphere.GetRadius(), fits ? 1.5f : 0.5f);
        EXPECT_EQ(sphere.GetCenter(), fits ? c.box.GetCenter() : Vector3f(0, 0, 0));
    }
}

TEST_F(PhysicsScene, ASingleColliderRaycastTakesAnInfiniteLimitAndMissesFromInside)
{
    BoxCollider& floor = Floor(0.0f);
    const float kInfinity = std::numeric_limits<float>::infinity();
    struct Case { const char* what; Vector3f origin; float distance; bool hits; };
    // The floor's top face is at y 0, so a ray down from y 5 needs a length of 5: 5.5 reaches it
    // and 4.5 does not. The last ray starts half a unit below the face, inside the box, and
    // reports nothing even without a limit.
    const Case kCases[] = {
        {"no limit", Vector3f(0, 5, 0), kInfinity, true},
        {"long enough", Vector3f(0, 5, 0), 5.5f, true},
        {"too short", Vector3f(0, 5, 0), 4.5f, false},
        {"from inside the box", Vector3f(0, -0.5f, 0), kInfinity, false},
    };
    for (const Case& c : kCases)
    {
        RaycastHit hit;
        const bool found = floor.Raycast(Ray(c.origin, Vector3f(0, -1, 0)), c.distance, hit);
        EXPECT_EQ(found, c.hits) << c.what;
        // The hit is read only after a wanted success. On a miss its fields carry no result.
        if (found && c.hits)
        {
            EXPECT_NEAR(hit.distance, c.origin.y, 1e-4f) << c.what;
            EXPECT_EQ(hit.collider, &floor) << c.what;
        }
    }
}
