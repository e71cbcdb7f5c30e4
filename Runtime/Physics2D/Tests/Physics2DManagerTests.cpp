/*
 * Steps a Box2D world through the manager and compares the transforms it writes with the poses of
 * the bodies. The tests cover the order in which bodies are written, the blending of poses between
 * steps, ignored collider pairs and the rebuilding of the world after a scene unload. Most set
 * velocities straight on the Box2D body, with gravity and drag removed where they would spoil the
 * sums; a step lasts 0.02 s, so a speed of 10 gives 0.2 per step. Blending tests step first, then
 * set the frame and fixed clocks by hand and call DynamicUpdate, since the result depends on the
 * difference between the two clocks.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <box2d/box2d.h>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DMath.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"

namespace
{
    class Physics2DManagerTest : public ::testing::Test
    {
    protected:
        Transform& TransformOf(Orlim::GameObject& gameObject) { return Physics2DTestWorld::TransformOf(gameObject); }

        // A chain of game objects, each the child of the one before; the last one is returned.
        Orlim::GameObject& MakeChain(int ancestors)
        {
            // With no ancestors the loop does not run and the root itself is returned, so the
            // argument is also the depth of the result.
            Orlim::GameObject* current = &m_World.MakeObject();
            for (int i = 0; i < ancestors; ++i)
                current = &m_World.MakeObject(Vector3f::zero, &TransformOf(*current));
            return *current;
        }

        // A weightless interpolated body moving at 10 along x, stepped twice: its
        // previous pose is x = 0.2 and its current one x = 0.4.
        Orlim::GameObject& MakeInterpolatedMover()
        {
            m_World.Settings().SetGravity(Vector2f(0.0f, 0.0f));
            Orlim::GameObject& gameObject = m_World.MakeObject();
            Rigidbody2D& body = m_World.Add<Rigidbody2D>(gameObject);
            body.SetInterpolation(kRigidbodyInterpolationInterpolate);
            body.GetBody()->SetLinearVelocity(b2Vec2(10.0f, 0.0f));
            // One step would leave the start, x = 0, as the previous pose. The second makes it
            // 0.2, so a blend that wrongly began at the start position would show.
            m_World.Step(2);
            return gameObject;
        }

        // The clocks as they stand after the fixed-rate loop of a frame.
        void SetClocks(double frameTime, double fixedTime)
        {
            // Sets the times directly without running a frame, so a test can place the frame
            // anywhere before, within or after the current step.
            m_World.Time().m_ActiveTime.m_CurFrameTime = frameTime;
            m_World.Time().m_FixedTime.m_CurFrameTime = fixedTime;
        }

        Physics2DTestWorld m_World;
    };

    TEST_F(Physics2DManagerTest, BodiesSitInTheBucketOfTheirDepth)
    {
        struct Case { int ancestors; int bucket; };
        // Buckets run from 0 to 63, and the last one also takes everything deeper, so a body with
        // 70 ancestors lands in 63.
        const Case kCases[] = { { 0, 0 }, { 1, 1 }, { 62, 62 }, { 63, 63 }, { 70, 63 } };
        for (const Case& c : kCases)
        {
            Rigidbody2D& body = m_World.Add<Rigidbody2D>(MakeChain(c.ancestors));
            EXPECT_EQ(m_World.Manager().FindDepthBucket(&body), c.bucket) << c.ancestors;
        }
    }

    TEST_F(Physics2DManagerTest, ReparentingMovesTheBodyToItsNewBucket)
    {
        Orlim::GameObject& parent = m_World.MakeObject();
        Orlim::GameObject& child = m_World.MakeObject();
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(child);
        ASSERT_EQ(m_World.Manager().FindDepthBucket(&body), 0);
        // No step follows, so the change of parent alone has to move the body to its new bucket.
        TransformOf(child).SetParent(&TransformOf(parent));
        EXPECT_EQ(m_World.Manager().FindDepthBucket(&body), 1);
    }

    // A parent body is written first, so its child's pose is written on top of the moved parent.
    TEST_F(Physics2DManagerTest, WriteBackGoesFromTheRootDownAndKeepsTheirFallsApart)
    {
        m_World.Settings().SetGravity(Vector2f(0.0f, 0.0f));
        Orlim::GameObject& root = m_World.MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
        Orlim::GameObject& child = m_World.MakeObject(Vector3f(5.0f, 0.0f, 0.0f), &TransformOf(root));
        // The child's body is added before the root's, so writing in the order of creation would
        // be the wrong order and the test would notice.
        Rigidbody2D& childBody = m_World.Add<Rigidbody2D>(child);
        Rigidbody2D& rootBody = m_World.Add<Rigidbody2D>(root);
        // The two bodies move along different axes, which makes a wrong order visible. Written
        // first, the child would reach (5.2, 0) and then be carried by the root's move to (5.2,
        // 0.2).
        rootBody.GetBody()->SetLinearVelocity(b2Vec2(0.0f, 10.0f));
        childBody.GetBody()->SetLinearVelocity(b2Vec2(10.0f, 0.0f));
        m_World.Step();
        EXPECT_EQ(m_World.Manager().GetDepthBucket(0), std::vector<Rigidbody2D*>{ &rootBody });
        EXPECT_NEAR(TransformOf(root).GetPosition().y, 0.2f, 1e-5f);
        // Written after its parent moved: the child ends where its own body is, not displaced by the parent.
        EXPECT_NEAR(TransformOf(child).GetPosition().x, 5.2f, 1e-5f);
        EXPECT_NEAR(TransformOf(child).GetPosition().y, 0.0f, 1e-5f);
    }

    TEST_F(Physics2DManagerTest, TiltAboutXIsKeptWhileTheAngleAboutZFollowsTheBody)
    {
        m_World.Settings().SetGravity(Vector2f(0.0f, 0.0f));
        Orlim::GameObject& gameObject = m_World.MakeObject(Vector3f(0.0f, 0.0f, 3.0f));
        const Quaternionf tilt = AxisAngleToQuaternion(Vector3f::xAxis, 0.5f);
        TransformOf(gameObject).SetRotation(tilt);
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(gameObject);
        // Drag would slow the spin during the step; without it, 10 radians per second over 0.02 s
        // give the 0.2 asserted below.
        body.SetAngularDrag(0.0f);
        body.GetBody()->SetAngularVelocity(10.0f);
        m_World.Step();
        const float angle = body.GetBody()->GetAngle();
        ASSERT_NEAR(angle, 0.2f, 1e-5f);
        // The turn about Z is applied on the left, after the tilt, so the tilt is kept and the
        // whole tilted object turns about the world's Z axis.
        const Quaternionf expected = RotationAboutZ(angle) * tilt;
        const Quaternionf written = TransformOf(gameObject).GetRotation();
        // A quaternion and its negative are the same rotation, so the dot product may come out
        // near 1 or near -1.
        EXPECT_NEAR(std::fabs(Dot(written, expected)), 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(TransformOf(gameObject).GetPosition().z, 3.0f) << "depth stays";
    }

    TEST_F(Physics2DManagerTest, SleepingBodiesAreNeitherWrittenNorBlended)
    {
        Orlim::GameObject& gameObject = m_World.MakeObject(Vector3f(0.0f, 4.0f, 0.0f));
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(gameObject);
        body.SetInterpolation(kRigidbodyInterpolationInterpolate);
        m_World.Step(2);
        body.SetSleeping(true);
        // Moved behind the physics' back: a sleeping body must leave it there.
        TransformOf(gameObject).SetPositionAndRotationSafeWithoutNotification(Vector3f(7.0f, 7.0f, 0.0f), Quaternionf::identity());
        m_World.Step();
        // The step above covers the write-back. This places the frame half a step past the fixed
        // time, where an awake interpolated body would be blended, to cover the frame update too.
        SetClocks(10.01, 10.0);
        m_World.Manager().DynamicUpdate();
        EXPECT_EQ(TransformOf(gameObject).GetPosition(), Vector3f(7.0f, 7.0f, 0.0f));
    }

    TEST_F(Physics2DManagerTest, InterpolationBlendsBetweenThePosesOfTheLastStep)
    {
        Orlim::GameObject& gameObject = MakeInterpolatedMover();
        // Previous pose x = 0.2, current x = 0.4; one fixed step is 0.02 s.
        struct Case { double frameTime; float x; };
        // The blend factor is the elapsed time over 0.02, held between 0 and 1. At 10.005 it is
        // 0.25, giving 0.2 + 0.25 * 0.2 = 0.25; at 9.99 it would be negative and stays at the
        // previous pose, and at 10.05 it would be 2.5 and stops at the current one.
        const Case kCases[] = { { 9.99, 0.2f }, { 10.0, 0.2f }, { 10.005, 0.25f }, { 10.01, 0.3f }, { 10.05, 0.4f } };
        for (const Case& c : kCases)
        {
            SetClocks(c.frameTime, 10.0);
            m_World.Manager().DynamicUpdate();
            EXPECT_NEAR(TransformOf(gameObject).GetPosition().x, c.x, 1e-5f) << c.frameTime;
        }
        EXPECT_NEAR(gameObject.QueryComponent<Rigidbody2D>()->GetBody()->GetPosition().x, 0.4f, 1e-5f) << "blending does not teleport the body";
    }

    // Frame and fixed times of a long session differ by a fraction of a step that
    // single precision cannot hold when each is rounded first.
    TEST_F(Physics2DManagerTest, BlendingTakesTheElapsedTimeInDoublePrecision)
    {
        Orlim::GameObject& gameObject = MakeInterpolatedMover();
        // Near 100000 neighbouring floats are 0.0078125 apart, so a rounded frame time would turn
        // the 0.005 into 0.0078125 and the result into about 0.278, well outside the tolerance.
        const double fixedTime = 100000.0;
        SetClocks(fixedTime + 0.005, fixedTime);
        m_World.Manager().DynamicUpdate();
        EXPECT_NEAR(TransformOf(gameObject).GetPosition().x, 0.25f, 1e-4f);
    }

    TEST_F(Physics2DManagerTest, ExtrapolationTurnsByTheAngularVelocityOverTheElapsedTime)
    {
        m_World.Settings().SetGravity(Vector2f(0.0f, 0.0f));
        Orlim::GameObject& gameObject = m_World.MakeObject();
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(gameObject);
        // The expected angle uses the full starting velocity, so no drag may reduce it during the
        // two steps.
        body.SetAngularDrag(0.0f);
        body.SetInterpolation(kRigidbodyInterpolationExtrapolate);
        body.GetBody()->SetAngularVelocity(3.14159265f);
        body.GetBody()->SetLinearVelocity(b2Vec2(1.0f, 2.0f));
        m_World.Step(2);
        const float currentAngle = body.GetBody()->GetAngle();
        const b2Vec2 current = body.GetBody()->GetPosition();
        // Extrapolation goes on from the current pose, not the previous one: 0.01 s at (1, 2) adds
        // 0.01 to x and 0.02 to y, and the spin adds about 0.0314 radians.
        SetClocks(10.01, 10.0);
        m_World.Manager().DynamicUpdate();
        const Quaternionf shown = TransformOf(gameObject).GetRotation();
        EXPECT_NEAR(ZAngleOfRotation(shown), currentAngle + 0.01f * 3.14159265f, 1e-4f);
        EXPECT_NEAR(TransformOf(gameObject).GetPosition().x, current.x + 0.01f, 1e-5f);
        EXPECT_NEAR(TransformOf(gameObject).GetPosition().y, current.y + 0.02f, 1e-5f);
    }

    TEST_F(Physics2DManagerTest, IgnoredPairsAreOneSymmetricEntry)
    {
        BoxCollider2D& a = m_World.Add<BoxCollider2D>(m_World.MakeObject());
        BoxCollider2D& b = m_World.Add<BoxCollider2D>(m_World.MakeObject(Vector3f(3.0f, 0.0f, 0.0f)));
        Physics2DManager& manager = m_World.Manager();
        // Lifting an ignore that was never set must not create an entry.
        manager.IgnoreCollision(&b, &a, false);
        EXPECT_EQ(manager.GetIgnoredPairCount(), 0u);
        manager.IgnoreCollision(&a, &b, true);
        // The same pair in the other order has to meet the existing entry, so the count stays at
        // 1.
        manager.IgnoreCollision(&b, &a, true);
        EXPECT_EQ(manager.GetIgnoredPairCount(), 1u);
        EXPECT_TRUE(manager.GetIgnoreCollision(&a, &b));
        EXPECT_TRUE(manager.GetIgnoreCollision(&b, &a));
        EXPECT_FALSE(manager.GetIgnoreCollision(&a, &a));
        EXPECT_FALSE(manager.GetIgnoreCollision(&a, nullptr));
        // A collider with itself and a pair with null are dropped without an entry, which fits the
        // two lookups above that answer false for them.
        manager.IgnoreCollision(&a, &a, true);
        manager.IgnoreCollision(nullptr, &a, true);
        EXPECT_EQ(manager.GetIgnoredPairCount(), 1u);
        // A deactivated collider takes its entries with it.
        a.GetGameObject().Deactivate(Orlim::kNormalDeactivate);
        EXPECT_EQ(manager.GetIgnoredPairCount(), 0u);
    }

    TEST_F(Physics2DManagerTest, AnIgnoredPairNeverTouches)
    {
        m_World.Add<BoxCollider2D>(m_World.MakeObject());
        Orlim::GameObject& ground = m_World.MakeObject(Vector3f(0.0f, -5.0f, 0.0f));
        BoxCollider2D& floor = m_World.Add<BoxCollider2D>(ground);
        Orlim::GameObject& falling = m_World.MakeObject(Vector3f(0.0f, -4.0f, 0.0f));
        m_World.Add<Rigidbody2D>(falling);
        BoxCollider2D& box = m_World.Add<BoxCollider2D>(falling);
        // Set before the first step, so the two boxes have had no chance to touch.
        m_World.Manager().IgnoreCollision(&floor, &box, true);
        // 30 steps are 0.6 s. The body starts one unit above the floor's centre and has to pass
        // it, which takes a downward gravity above about 5.5; the test relies on the settings for
        // that.
        m_World.Step(30);
        EXPECT_FALSE(box.IsTouching(&floor));
        EXPECT_LT(Physics2DTestWorld::TransformOf(falling).GetPosition().y, -5.0f) << "fell through the ignored floor";
    }

    TEST_F(Physics2DManagerTest, TheWorldIsRebuiltAfterAnUnloadOnlyWhenEmpty)
    {
        b2World* before = GetPhysicsWorld2D();
        {
            // This second test world works on the same global Box2D world. Its collider goes at
            // the end of the block, which leaves the world empty for the second unload.
            Physics2DTestWorld scene;
            scene.Add<BoxCollider2D>(scene.MakeObject());
            GlobalCallbacks::Get().didUnloadScene.Invoke();
            EXPECT_EQ(GetPhysicsWorld2D(), before) << "a collider on the ground body keeps the world";
        }
        m_World.Settings().SetGravity(Vector2f(0.0f, -2.0f));
        // The running world is given a gravity that differs from the settings, so reading -2 after
        // the unload can only mean that the settings were applied anew. The pointers are not
        // compared, since a new world may be allocated at the old address.
        GetPhysicsWorld2D()->SetGravity(b2Vec2(0.0f, -7.0f));
        GlobalCallbacks::Get().didUnloadScene.Invoke();
        ASSERT_NE(GetPhysicsWorld2D(), nullptr);
        // The one body left is the ground body, which holds colliders that have no rigidbody of
        // their own.
        EXPECT_EQ(GetPhysicsWorld2D()->GetBodyCount(), 1);
        EXPECT_EQ(GetPhysicsWorld2D()->GetGravity().y, -2.0f) << "the new world takes the settings' gravity";
    }
}
