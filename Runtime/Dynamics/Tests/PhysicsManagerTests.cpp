// The physics manager: settings, the layer matrix, the filter shader, the fixed step,
// depth-ordered write-back, interpolation and the scene's life.
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include <cstring>
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferUtility.h"

using namespace physx;

// Exercises the physics manager through the PhysicsScene fixture, from its default settings to the
// serialized layer matrix. Bodies come from Ball and Floor, Step runs fixed steps of 0.02 seconds,
// and results are read back from the transforms, the PhysX actors or the scene. Tests of Update
// set the frame times by hand, since Step calls just the manager's FixedUpdate. Tests that provoke
// an error declare an ExpectLogged first and count the messages in m_Log afterwards.
TEST_F(PhysicsScene, AFreshManagerHasTheDefaults)
{
    EXPECT_EQ(m_Physics->GetGravity(), Vector3f(0, -9.81f, 0));
    EXPECT_FLOAT_EQ(m_Physics->GetBounceThreshold(), 2.0f);
    EXPECT_EQ(m_Physics->GetSolverIterationCount(), 6);
    EXPECT_FLOAT_EQ(m_Physics->GetDefaultContactOffset(), 0.01f);
    EXPECT_FLOAT_EQ(m_Physics->GetSleepThreshold(), 0.005f);
    EXPECT_TRUE(m_Physics->GetRaycastsHitTriggers());
    // Row a has one bit for each layer that layer a collides with, so all ones means that nothing
    // is ignored.
    for (int a = 0; a < 32; ++a)
        EXPECT_EQ(m_Physics->GetLayerCollisionMatrix()[a], 0xFFFFFFFFu) << a;
    // The hole material is the SDK's first; the manager gives it the default values.
    PxMaterial* first = PhysicsManager::GetDefaultPxMaterial();
    // ASSERT ends the test on a mismatch, since the values below would then be read from some
    // other material.
    ASSERT_EQ(first, GetHoleMaterial());
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.6f);
    EXPECT_FLOAT_EQ(first->getStaticFriction(), 0.6f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.0f);
    EXPECT_EQ(GetDynamicsScene()->getSimulationEventCallback(), m_Physics);
}

// Iteration counts outside 1 to 100 are clamped to the nearer end, whereas a bad contact offset is
// refused with an error and leaves the stored value alone.
TEST_F(PhysicsScene, SettersClampAndRefuse)
{
    ExpectLogged provoked1(LogType_Error, "The default contact offset must be greater than zero");
    struct Case { int iterations; int stored; };
    const Case kIterations[] = { {0, 1}, {500, 100}, {-3, 1}, {42, 42} };
    for (const Case& c : kIterations)
    {
        m_Physics->SetSolverIterationCount(c.iterations);
        EXPECT_EQ(m_Physics->GetSolverIterationCount(), c.stored) << c.iterations;
    }
    // NaN is listed because comparisons with it are false: a check written as offset <= 0 would
    // let it through, while !(offset > 0) refuses it.
    const float kRefused[] = { 0.0f, -1.0f, std::nanf("") };
    for (float offset : kRefused)
        m_Physics->SetDefaultContactOffset(offset);
    EXPECT_EQ(CountLogged(*m_Log, "The default contact offset must be greater than zero"), 3);
    EXPECT_FLOAT_EQ(m_Physics->GetDefaultContactOffset(), 0.01f);
    m_Physics->SetDefaultContactOffset(0.02f);
    EXPECT_FLOAT_EQ(m_Physics->GetDefaultContactOffset(), 0.02f);
}

TEST_F(PhysicsScene, SettingTheSameGravityWakesNothing)
{
    // With its top at 0 the floor just touches the ball of radius 0.5 centred at 0.5. No step is
    // run, so the sleep state can change only through the calls below.
    Floor(0);
    Rigidbody& ball = Ball("Ball", Vector3f(0, 0.5f, 0));
    ball.GetActor()->putToSleep();
    m_Physics->SetGravity(m_Physics->GetGravity());
    EXPECT_TRUE(ball.IsSleeping());
    // A real change has to reach the PhysX scene and also wake the body, because a sleeping body
    // would not react to the new gravity.
    m_Physics->SetGravity(Vector3f(0, -5, 0));
    EXPECT_FALSE(ball.IsSleeping());
    EXPECT_EQ(GetDynamicsScene()->getGravity(), PxVec3(0, -5, 0));
}

// One call has to clear two bits, one in the row of either layer, and re-filter the bodies
// concerned only if a bit really changed.
TEST_F(PhysicsScene, LayerSwitchesKeepTheMatrixSymmetric)
{
    ExpectLogged provoked1(LogType_Error, "layer numbers must be between 0 and 31");
    // This is the one body on either layer, so a single re-filtering is expected below.
    Ball("OnLayer3", Vector3f(0, 5, 0)).GetGameObject().SetLayer(3);
    const PxU32 resetsBefore = GetDynamicsScene()->getResetFilteringCount();
    m_Physics->IgnoreCollision(3, 5, true);
    // Row 3 loses bit 5 and becomes 0xFFFFFFDF; row 5 loses bit 3 and becomes 0xFFFFFFF7.
    EXPECT_EQ(m_Physics->GetLayerCollisionMatrix()[3], 0xFFFFFFFFu & ~(1u << 5));
    EXPECT_EQ(m_Physics->GetLayerCollisionMatrix()[5], 0xFFFFFFFFu & ~(1u << 3));
    EXPECT_TRUE(m_Physics->GetIgnoreCollision(5, 3));
    EXPECT_EQ(GetDynamicsScene()->getResetFilteringCount(), resetsBefore + 1) << "the body on layer 3 is re-filtered";
    m_Physics->IgnoreCollision(3, 5, true);
    EXPECT_EQ(GetDynamicsScene()->getResetFilteringCount(), resetsBefore + 1) << "no change, no re-filtering";

    // Layer 32 is one past the end and -1 is below the start. The setter must leave the matrix
    // alone and the getter must answer false; either call logs once, which makes the 2 below.
    m_Physics->IgnoreCollision(32, 0, true);
    EXPECT_FALSE(m_Physics->GetIgnoreCollision(-1, 0));
    EXPECT_EQ(CountLogged(*m_Log, "layer numbers must be between 0 and 31"), 2);
    EXPECT_EQ(m_Physics->GetLayerCollisionMatrix()[0], 0xFFFFFFFFu);
}

// The shader is a static function that decides from attributes and filter words, so hand-made
// words are enough and no actors are needed. The low bits of the first word hold the layer and the
// bits from 8 upwards the requested pair flags; the third word holds the continuous and disabled
// bits.
TEST_F(PhysicsScene, FilterShaderDecidesPairsFromTheWords)
{
    ExpectLogged provoked1(LogType_Error, "layer numbers must be between 0 and 31");
    // Gives the "layers off" case its cleared bit; the other cases use layer pairs that stay
    // enabled.
    m_Physics->IgnoreCollision(1, 2, true);
    const PxFilterObjectAttributes kDynamic = PxFilterObjectType::eRIGID_DYNAMIC;
    const PxFilterObjectAttributes kStatic = PxFilterObjectType::eRIGID_STATIC;
    const PxFilterObjectAttributes kTrigger = PxFilterObjectAttributes(PxFilterObjectType::eRIGID_STATIC) | PxFilterObjectFlag::eTRIGGER;
    struct Case
    {
        const char* name;
        PxFilterObjectAttributes a0; PxFilterData d0;
        PxFilterObjectAttributes a1; PxFilterData d1;
        PxFilterFlags result; PxPairFlags flags;
    };
    // Report requests of both sides are combined: 0x21C00 >> 8 is 0x21C and 0x21400 >> 8 is 0x214,
    // together 0x21C, which joins the plain 0x401 to make 0x61D. A continuous body (4) adds 0x800
    // against a static one, giving 0xC01, but against a dynamic one it does so only with bit 8 as
    // well, as in 12 | 2.
    const Case kCases[] = {
        { "plain", kDynamic, PxFilterData(0, 0, 2, 0), kStatic, PxFilterData(0, 0, 1, 0), PxFilterFlag::eDEFAULT, 0x401 },
        { "report requests", kDynamic, PxFilterData(0x21C00, 0, 2, 0), kStatic, PxFilterData(0x21400, 0, 1, 0), PxFilterFlag::eDEFAULT, 0x21C | 0x401 },
        { "layers off", kDynamic, PxFilterData(1, 0, 2, 0), kStatic, PxFilterData(2, 0, 1, 0), PxFilterFlag::eSUPPRESS, 0 },
        { "collision disabled", kDynamic, PxFilterData(0, 0, 0x12, 0), kStatic, PxFilterData(0, 0, 1, 0), PxFilterFlag::eSUPPRESS, 0 },
        { "trigger", kDynamic, PxFilterData(0, 0, 2, 0), kTrigger, PxFilterData(0, 0, 1, 0), PxFilterFlag::eDEFAULT, 0x14 },
        { "continuous vs static", kDynamic, PxFilterData(0, 0, 4 | 2, 0), kStatic, PxFilterData(0, 0, 1, 0), PxFilterFlag::eDEFAULT, 0xC01 },
        { "continuous vs dynamic", kDynamic, PxFilterData(0, 0, 4 | 2, 0), kDynamic, PxFilterData(0, 0, 2, 0), PxFilterFlag::eDEFAULT, 0x401 },
        { "continuous dynamic vs dynamic", kDynamic, PxFilterData(0, 0, 12 | 2, 0), kDynamic, PxFilterData(0, 0, 2, 0), PxFilterFlag::eDEFAULT, 0xC01 },
        { "trigger with continuous", kDynamic, PxFilterData(0, 0, 4 | 2, 0), kTrigger, PxFilterData(0, 0, 1, 0), PxFilterFlag::eDEFAULT, 0x815 },
        { "layer out of range collides", kDynamic, PxFilterData(40, 0, 2, 0), kStatic, PxFilterData(2, 0, 1, 0), PxFilterFlag::eDEFAULT, 0x401 },
    };
    for (const Case& c : kCases)
    {
        // Starts from zero for each case, so flags left by the previous pair cannot satisfy the
        // comparison.
        PxPairFlags flags = 0;
        EXPECT_EQ(PhysicsManager::SimulationFilterShader(c.a0, c.d0, c.a1, c.d1, flags, nullptr, 0), c.result) << c.name;
        // A suppressed pair is not processed further, so its pair flags are not compared.
        if (c.result == PxFilterFlag::eDEFAULT)
        {
            EXPECT_EQ(flags, c.flags) << c.name;
        }
    }
    // Just the case with layer 40 is out of range; it logs once and still collides.
    EXPECT_EQ(CountLogged(*m_Log, "layer numbers must be between 0 and 31"), 1);
}

TEST_F(PhysicsScene, LayersThatDoNotCollideNeverTouch)
{
    Floor(0).GetGameObject().SetLayer(2);
    Rigidbody& ball = Ball("Ball", Vector3f(0, 1, 0));
    // The layers are set after the colliders exist, so the change has to reach the filter words of
    // live shapes.
    ball.GetGameObject().SetLayer(1);
    m_Physics->IgnoreCollision(1, 2, true);
    // Thirty steps give a fall of 9.81 * 0.0004 * 30 * 31 / 2 = 1.82, from 1 to about -0.82. A
    // ball held by the floor would stay near 0.5, so the limit of -0.5 separates the two outcomes.
    Step(30);
    EXPECT_LT(TransformOf(ball.GetGameObject()).GetPosition().y, -0.5f);
}

TEST_F(PhysicsScene, FixedStepWritesBodiesBackAndCountsSimulatedTime)
{
    Rigidbody& ball = Ball("Ball", Vector3f(0, 10, 0));
    for (int n = 1; n <= 20; ++n)
    {
        Step();
        // Velocity is updated before position, so after n steps the fall is g * dt * dt * (1 + 2 +
        // ... + n), with dt * dt = 0.0004. Step 1 gives 9.996 and step 20 gives 10 - 0.003924 *
        // 210 = 9.176.
        const double expected = 10.0 - 9.81 * 0.0004 * n * (n + 1) / 2.0;
        ASSERT_NEAR(TransformOf(ball.GetGameObject()).GetPosition().y, expected, 1e-3) << n;
    }
    EXPECT_NEAR(m_Physics->GetSimulatedTime(), 0.4, 1e-6);
}

// A child body under a moving parent body: the parent is placed first, so the child's
// world pose after the write-back is its own physics pose.
TEST_F(PhysicsScene, ParentsAreWrittenBackBeforeTheirNestedBodies)
{
    Rigidbody& parent = Ball("Parent", Vector3f(0, 10, 0));
    Rigidbody& child = Ball("Child", Vector3f(5, 10, 0), &TransformOf(parent.GetGameObject()));
    // Without gravity the child's own pose stays at 10, so any sinking it shows would come from
    // its parent's transform.
    child.SetUseGravity(false);
    // In five steps the parent falls 0.003924 * 15 = 0.059. That is far above the tolerance of
    // 1e-4, so a child placed before its parent would be noticed.
    Step(5);
    const PxVec3 childPose = child.GetActor()->getGlobalPose().p;
    const Vector3f shown = TransformOf(child.GetGameObject()).GetPosition();
    EXPECT_NEAR(shown.y, childPose.y, 1e-4f);
    EXPECT_NEAR(shown.y, 10.0f, 1e-4f) << "gravity off: the child stays, whatever its parent does";
}

// The write-back asks for the bodies ahead of the one it places: lists shorter and
// longer than how far it looks, sleepers and nested bodies among them, are all placed
// at their physics poses, and only the awake ones.
TEST_F(PhysicsScene, EveryAwakeBodyOfShortAndLongListsIsPlacedAtItsPose)
{
    struct Placed { Rigidbody* body; float startY; bool sleeping; };
    std::vector<Placed> placed;
    // Bodies of earlier rounds stay in the scene, so the awake ones number 1, 4, 12, 21 and 41 as
    // the rounds go on.
    const int kCounts[] = { 1, 3, 8, 9, 21 };
    // Not reset between rounds: listed bodies stay 2 apart, so their spheres of radius 0.5 do not
    // touch and wake the sleepers.
    float x = 0;
    for (int count : kCounts)
    {
        for (int i = 0; i < count; ++i, x += 2)
        {
            const float y = 5 + 0.1f * static_cast<float>(i);
            Rigidbody& body = Ball("Listed", Vector3f(x, y, 0));
            // Sleepers are i = 1, 5, 9, 13 and 17, and nested bodies hang under i = 2, 7, 12 and
            // 17. In the last round 17 is both, which puts an awake child under a sleeping parent.
            const bool sleeping = i % 4 == 1;
            if (sleeping)
                body.GetActor()->putToSleep();
            placed.push_back(Placed { &body, y, sleeping });
            if (i % 5 == 2)
                placed.push_back(Placed { &Ball("Nested", Vector3f(x, 9, 1), &TransformOf(body.GetGameObject())), 9, false });
        }
        Step(2);
        for (const Placed& entry : placed)
        {
            const Vector3f shown = TransformOf(entry.body->GetGameObject()).GetPosition();
            if (entry.sleeping)
            {
                // Compared exactly, because an untouched transform still holds the number that
                // Ball was given.
                EXPECT_EQ(shown.y, entry.startY) << "a sleeper is not written back: " << count;
                continue;
            }
            const PxVec3 pose = entry.body->GetActor()->getGlobalPose().p;
            EXPECT_NEAR(shown.x, pose.x, 1e-4f) << count;
            EXPECT_NEAR(shown.y, pose.y, 1e-4f) << count;
            // Without this check a step that moved nothing would pass, as pose and transform would
            // still agree.
            EXPECT_LT(shown.y, entry.startY) << "fallen, so written back: " << count;
        }
    }
}

// Seventy plain transforms above a single body exceed the depth that the ordering handles. The
// test asks for at least one message, so filing the body more than once is allowed.
TEST_F(PhysicsScene, TooDeepBodiesAreFiledLast)
{
    ExpectLogged provoked1(LogType_Error, "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
    Transform* parent = nullptr;
    for (int depth = 0; depth < 70; ++depth)
        parent = &TransformOf(Make("Link", Vector3f(0, 0, 0), parent));
    Ball("Deep", Vector3f(0, 0, 0), parent);
    EXPECT_GE(CountLogged(*m_Log, "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"), 1);
}

TEST_F(PhysicsScene, SleepingAndTransformDrivenKinematicBodiesAreNotWrittenBack)
{
    Rigidbody& sleeper = Ball("Sleeper", Vector3f(0, 5, 0));
    sleeper.GetActor()->putToSleep();
    Rigidbody& kinematic = Ball("Kinematic", Vector3f(3, 5, 0));
    kinematic.SetIsKinematic(true);
    // For a kinematic body the pose flows from the transform to the actor: the move is kept as a
    // target, which the flag below confirms and the next step applies.
    TransformOf(kinematic.GetGameObject()).SetPosition(Vector3f(3, 7, 0));
    ASSERT_NE(kinematic.GetKinematicTargetFlags() & Rigidbody::kKinematicTargetFlag, 0u);
    Step(3);
    // An awake ball would have fallen 0.003924 * 6 = 0.024 in these three steps.
    EXPECT_EQ(TransformOf(sleeper.GetGameObject()).GetPosition().y, 5.0f);
    EXPECT_EQ(TransformOf(kinematic.GetGameObject()).GetPosition().y, 7.0f);
    EXPECT_NEAR(kinematic.GetActor()->getGlobalPose().p.y, 7.0f, 1e-5f) << "the transform drove the actor";
}

// A body moved by physics from x = 0 to x = 1 in one step, shown at frame times
// before, inside and past the next step.
TEST_F(PhysicsScene, InterpolationBlendsBetweenTheLastTwoSteps)
{
    Rigidbody& body = Ball("Blended", Vector3f(0, 0, 0));
    body.SetUseGravity(false);
    body.SetInterpolation(kInterpolate);
    body.SetVelocity(Vector3f(50, 0, 0));
    // A long-running clock: the elapsed time must not lose its fraction.
    const double fixedTime = 100000.0;
    // At 100000 neighbouring floats are 1/128 apart, so an offset of 0.005 would turn into 0.0078
    // and a blend of 0.25 into 0.39. The two times have to be subtracted as doubles.
    m_Time->m_FixedTime.m_CurFrameTime = fixedTime;
    Step();
    struct Case { double frameOffset; float x; };
    // The blend is frameOffset / 0.02, held within 0 and 1: 0.01 gives 0.5 and 0.005 gives 0.25,
    // while -0.01 stays at 0 and 0.03, which would be 1.5, stops at 1.
    const Case kCases[] = { {0.01, 0.5f}, {-0.01, 0.0f}, {0.03, 1.0f}, {0.005, 0.25f} };
    // The offsets jump back and forth, so Update has to blend the stored step poses and not
    // continue from the pose it showed last.
    for (const Case& c : kCases)
    {
        m_Time->m_ActiveTime.m_CurFrameTime = fixedTime + c.frameOffset;
        m_Physics->Update();
        EXPECT_NEAR(TransformOf(body.GetGameObject()).GetPosition().x, c.x, 1e-3f) << c.frameOffset;
    }
}

TEST_F(PhysicsScene, ExtrapolationRunsAheadWithTheVelocity)
{
    Rigidbody& body = Ball("Ahead", Vector3f(0, 0, 0));
    body.SetUseGravity(false);
    body.SetInterpolation(kExtrapolate);
    body.SetVelocity(Vector3f(2, 0, 0));
    body.GetActor()->setAngularVelocity(PxVec3(0, 1e-6f, 0));
    Step();
    // The frame is 0.25 seconds past the fixed time, which is how far the pose is carried ahead.
    m_Time->m_FixedTime.m_CurFrameTime = 1.0;
    m_Time->m_ActiveTime.m_CurFrameTime = 1.25;
    m_Physics->Update();
    const Transform& transform = TransformOf(body.GetGameObject());
    // The step itself moves the body 2 * 0.02 = 0.04 and the extrapolation adds 0.5, so 0.54 is
    // shown.
    EXPECT_NEAR(transform.GetPosition().x, 0.04f + 2 * 0.25f, 1e-4f);
    EXPECT_EQ(transform.GetRotation(), body.GetRotation()) << "a tiny angular speed leaves the rotation";
    // A pose set directly is shown as it is until the next step.
    transform.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(9, 0, 0));
    // The clocks have not moved, so extrapolating from the new pose would show 9.5 and from the
    // old one 0.54.
    m_Physics->Update();
    EXPECT_NEAR(transform.GetPosition().x, 9.0f, 1e-5f);
}

TEST_F(PhysicsScene, TheLastUnloadRebuildsTheScene)
{
    Rigidbody& ball = Ball("Ball", Vector3f(0, 5, 0));
    PxScene* before = GetDynamicsScene();
    // The call has to do nothing while a body is left, since that body's actor still belongs to
    // the scene.
    m_Physics->RecreateScene();
    EXPECT_EQ(GetDynamicsScene(), before) << "a body is still in it";

    DestroyObjectHighLevel(&ball.GetGameObject(), true);
    // Set before the rebuild, so that the flag found on the new scene proves the setting was
    // carried into it.
    m_Physics->SetEnableAdaptiveForce(true);
    m_Physics->RecreateScene();
    PxScene* rebuilt = GetDynamicsScene();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt->getFlags() & PxSceneFlag::eADAPTIVE_FORCE, 0u);
    // The event callback and the values of the shared materials have to be in place again after a
    // rebuild, not just the scene.
    EXPECT_EQ(rebuilt->getSimulationEventCallback(), m_Physics);
    EXPECT_FLOAT_EQ(GetWheelMaterial()->getRestitution(), 1.0f);
    EXPECT_NE(GetWheelMaterial()->getFlags() & PxMaterialFlag::eDISABLE_FRICTION, 0);
    EXPECT_FLOAT_EQ(GetHoleMaterial()->getDynamicFriction(), 0.6f) << "the manager's default again";
    // Puts the setting back and rebuilds once more, so the scene is not left with adaptive force
    // on.
    m_Physics->SetEnableAdaptiveForce(false);
    m_Physics->RecreateScene();
}

// The stored matrix carries its own length: rows it lacks collide with everything.
TEST_F(PhysicsScene, AShortStoredMatrixGetsAllOnesRows)
{
    // Makes rows 0 and 1 differ from the all-ones default, as 0xFFFFFFFD and 0xFFFFFFFE, so
    // reading them back proves that stored rows are used.
    m_Physics->IgnoreCollision(0, 1, true);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*m_Physics, &bytes, 0);
    // The matrix is the last field: 4 bytes of length, then 32 rows. Keep 3 rows.
    const size_t matrixStart = bytes.size() - 4 - 32 * 4;
    const uint32_t rows = 3;
    // The length has to agree with the rows that remain: of the last 4 + 32 * 4 = 132 bytes, 4 + 3
    // * 4 = 16 are kept.
    memcpy(&bytes[matrixStart], &rows, 4);
    bytes.resize(matrixStart + 4 + rows * 4);

    // A separate manager that this test does not put in the context; it has to delete it itself at
    // the end.
    PhysicsManager& read = *static_cast<PhysicsManager*>(Object::Produce(PhysicsManager::kClassID, 0, kMemManager, kObjectCreateRegisterLocked));
    ReadObjectFromVector(&read, bytes, 0);
    EXPECT_EQ(read.GetLayerCollisionMatrix()[0], 0xFFFFFFFFu & ~2u);
    EXPECT_EQ(read.GetLayerCollisionMatrix()[1], 0xFFFFFFFFu & ~1u);
    // Rows 3 to 31 are absent from the data, so their ones must be filled in by the reading code.
    for (int row = 3; row < 32; ++row)
        EXPECT_EQ(read.GetLayerCollisionMatrix()[row], 0xFFFFFFFFu) << row;
    delete_object_internal(&read);
}
