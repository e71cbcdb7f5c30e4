/*
 * Builds small scenes around area, point, platform and surface effectors, steps the world and
 * checks how the touching bodies move. The fixture's helpers make an effector on a box and a ball
 * to set against it; the force tests first step once so that the contact is recorded, then measure
 * the velocity gained in a further step. Cases from one table share a world and sit 100 units
 * apart so that they cannot meet. Expected numbers rest on a step of 0.02 seconds, a ball of mass
 * 1 and effector defaults left unset.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <box2d/box2d.h>
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/ForceEffectors2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/SurfaceEffectors2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"

namespace
{
    const float kStep = 0.02f;

    class Effector2DTest : public ::testing::Test
    {
    protected:
        Transform& TransformOf(Orlim::GameObject& gameObject) { return Physics2DTestWorld::TransformOf(gameObject); }

        // A static trigger box marked for its effector.
        template<class E> E& TriggerEffector(const Vector3f& position, const Vector2f& size, bool trigger = true)
        {
            // With no Rigidbody2D on the object the box stays static. The collider is sized and
            // marked before the effector is added, so the effector meets a prepared collider.
            // Platform and surface tests pass false for the trigger flag because their bodies must
            // collide with the box.
            Orlim::GameObject& gameObject = m_World.MakeObject(position);
            BoxCollider2D& box = m_World.Add<BoxCollider2D>(gameObject);
            box.SetSize(size);
            box.SetIsTrigger(trigger);
            box.SetUsedByEffector(true);
            return m_World.Add<E>(gameObject);
        }
        Rigidbody2D& Ball(const Vector3f& position, float radius = 0.5f, bool gravity = false)
        {
            Orlim::GameObject& gameObject = m_World.MakeObject(position);
            Rigidbody2D& body = m_World.Add<Rigidbody2D>(gameObject);
            if (!gravity)
                body.SetGravityScale(0.0f);
            // A sleeping body is left out of the solver's step, so a ball that came to rest could
            // stop reacting in mid-test.
            body.SetSleepMode(kRigidbodySleepNeverSleep);
            m_World.Add<CircleCollider2D>(gameObject).SetRadius(radius);
            return body;
        }
        // The velocity a body gains in one step, once the effector holds its record.
        Vector2f VelocityGain(Rigidbody2D& body)
        {
            // Steps the world itself and returns the difference, so speed left from earlier steps
            // does not count. The caller must have stepped once with the ball inside the effector,
            // or the contact may begin in this step and the gain fall short.
            const Vector2f before = body.GetVelocity();
            m_World.Step();
            const Vector2f after = body.GetVelocity();
            return Vector2f(after.x - before.x, after.y - before.y);
        }
        Physics2DTestWorld m_World;
    };

    // A global angle ignores the object's rotation and a local one turns with it. At a force angle
    // of 90 degrees both global cases push up; the local case adds its rotation of 90 to make 180,
    // so the gain is -0.2 along x.
    TEST_F(Effector2DTest, AnAreaEffectorPushesAlongItsAngle)
    {
        struct Case { bool global; float rotation; Vector2f gain; };
        // Magnitude 10 on a body of mass 1: 0.2 a step.
        const Case kCases[] = {
            { true, 0.0f, Vector2f(0.0f, 0.2f) },
            { true, 90.0f, Vector2f(0.0f, 0.2f) },
            { false, 90.0f, Vector2f(-0.2f, 0.0f) },
        };
        float x = 0.0f;
        for (const Case& c : kCases)
        {
            AreaEffector2D& area = TriggerEffector<AreaEffector2D>(Vector3f(x, 0, 0), Vector2f(4, 4));
            TransformOf(*area.GetGameObjectPtr()).SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), c.rotation * 0.017453292f));
            area.SetUseGlobalAngle(c.global);
            area.SetForceAngle(90.0f);
            Rigidbody2D& body = Ball(Vector3f(x, 0, 0));
            m_World.Step();
            ASSERT_EQ(area.GetContacts().size(), 1u);
            const Vector2f gain = VelocityGain(body);
            EXPECT_NEAR(gain.x, c.gain.x, 1e-4f) << c.global << " " << c.rotation;
            EXPECT_NEAR(gain.y, c.gain.y, 1e-4f) << c.global << " " << c.rotation;
            x += 100.0f;
        }
    }

    TEST_F(Effector2DTest, VariationAddsARandomShareOfItself)
    {
        struct Case { float variation; float low, high; };
        // The strength is the default magnitude of 10 plus a random part of the variation, so 5
        // gives 10 to 15 and -5 gives 5 to 10: a negative variation weakens the force.
        const Case kCases[] = { { 5.0f, 10.0f, 15.0f }, { -5.0f, 5.0f, 10.0f } };
        float x = 0.0f;
        for (const Case& c : kCases)
        {
            // The ball speeds up while it is sampled, so the box is wide. At a strength of 15 it
            // gains 0.3 a step and travels under 2 units in 21 steps, far from the edge 20 units
            // away.
            AreaEffector2D& area = TriggerEffector<AreaEffector2D>(Vector3f(x, 0, 0), Vector2f(40, 40));
            area.SetUseGlobalAngle(true);
            area.SetForceVariation(c.variation);
            Rigidbody2D& body = Ball(Vector3f(x, 0, 0));
            m_World.Step();
            float lowest = 1e9f, highest = -1e9f;
            for (int i = 0; i < 20; ++i)
            {
                const float strength = VelocityGain(body).x / kStep;
                lowest = std::min(lowest, strength);
                highest = std::max(highest, strength);
            }
            EXPECT_GE(lowest, c.low - 1e-3f) << c.variation;
            EXPECT_LE(highest, c.high + 1e-3f) << c.variation;
            EXPECT_GT(highest - lowest, 1.0f) << "the strength changes from step to step";
            x += 100.0f;
        }
    }

    // Distances under 1 count as 1 in the falloff. At distance 4 the strength of 10 becomes 10 / 4
    // = 2.5 or 10 / 16 = 0.625, but at 0.5 the inverse square stays at 10 where the bare formula
    // would give 10 / 0.25 = 40.
    TEST_F(Effector2DTest, APointEffectorFallsOffWithDistanceButNeverBelowOne)
    {
        struct Case { int mode; float distance; float strength; };
        const Case kCases[] = {
            { kEffectorForceConstant, 4.0f, 10.0f },
            { kEffectorForceInverseLinear, 4.0f, 10.0f / 4.0f },
            { kEffectorForceInverseSquared, 4.0f, 10.0f / 16.0f },
            { kEffectorForceInverseSquared, 0.5f, 10.0f },
        };
        float y = 0.0f;
        for (const Case& c : kCases)
        {
            Orlim::GameObject& source = m_World.MakeObject(Vector3f(0, y, 0));
            CircleCollider2D& circle = m_World.Add<CircleCollider2D>(source);
            circle.SetRadius(6.0f);
            circle.SetIsTrigger(true);
            circle.SetUsedByEffector(true);
            PointEffector2D& point = m_World.Add<PointEffector2D>(source);
            point.SetForceMode(c.mode);
            Rigidbody2D& body = Ball(Vector3f(c.distance, y, 0), 0.1f);
            m_World.Step();
            ASSERT_EQ(point.GetContacts().size(), 1u);
            const Vector2f gain = VelocityGain(body);
            EXPECT_NEAR(gain.x / kStep, -c.strength, c.strength * 0.01f) << c.mode << " at " << c.distance << ": pulled towards the source";
            EXPECT_NEAR(gain.y, 0.0f, 1e-5f);
            y += 100.0f;
        }
    }

    // With the force at zero, drag alone changes the velocity. One step divides it by 1 + drag *
    // step, so 3 becomes 3 / 1.02 = 2.941 and a spin of 100 becomes 98.04. Box2D damps dynamic
    // bodies but not kinematic ones, so the kinematic ball has to be slowed by the effector
    // itself.
    TEST_F(Effector2DTest, DragSlowsDynamicAndKinematicBodiesAlike)
    {
        // The effector rides a dynamic body: the solver pairs nothing with two non-dynamic bodies.
        Orlim::GameObject& carrier = m_World.MakeObject(Vector3f(0, 0, 0));
        Rigidbody2D& carrierBody = m_World.Add<Rigidbody2D>(carrier);
        carrierBody.SetGravityScale(0.0f);
        BoxCollider2D& box = m_World.Add<BoxCollider2D>(carrier);
        box.SetSize(Vector2f(40, 40));
        box.SetIsTrigger(true);
        box.SetUsedByEffector(true);
        AreaEffector2D& area = m_World.Add<AreaEffector2D>(carrier);
        area.SetForceMagnitude(0.0f);
        area.SetDrag(1.0f);
        area.SetAngularDrag(1.0f);

        Rigidbody2D& dynamicBody = Ball(Vector3f(-5, 0, 0));
        Rigidbody2D& kinematicBody = Ball(Vector3f(5, 0, 0));
        kinematicBody.SetIsKinematic(true);
        dynamicBody.SetAngularDrag(0.0f);
        m_World.Step();
        ASSERT_EQ(area.GetContacts().size(), 2u);
        for (Rigidbody2D* body : { &dynamicBody, &kinematicBody })
        {
            body->SetVelocity(Vector2f(3.0f, 0.0f));
            body->SetAngularVelocity(100.0f);
        }
        m_World.Step();
        for (Rigidbody2D* body : { &dynamicBody, &kinematicBody })
        {
            EXPECT_NEAR(body->GetVelocity().x, 3.0f / 1.02f, 1e-4f) << body->GetIsKinematic();
            EXPECT_NEAR(body->GetAngularVelocity(), 100.0f / 1.02f, 1e-2f) << body->GetIsKinematic();
        }
    }

    TEST_F(Effector2DTest, TheColliderMaskDecidesWhatAnEffectorColliderTouches)
    {
        AreaEffector2D& area = TriggerEffector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(10, 10));
        Rigidbody2D& onDefault = Ball(Vector3f(-2, 0, 0));
        Rigidbody2D& onLayer9 = Ball(Vector3f(2, 0, 0));
        onLayer9.GetGameObjectPtr()->SetLayer(9);
        // A static collider never touches an effector collider through the mask.
        Orlim::GameObject& wall = m_World.MakeObject(Vector3f(0, 3, 0));
        m_World.Add<BoxCollider2D>(wall);
        area.SetColliderMask(~(1 << 9));
        m_World.Step();
        ASSERT_EQ(area.GetContacts().size(), 1u);
        EXPECT_EQ(area.GetContacts()[0].otherBody, onDefault.GetBody());
        // Box2D may hold the effector's fixture as either A or B of a contact, so the record notes
        // which. The flag must be true exactly when fixture A does not belong to the ball.
        EXPECT_TRUE(area.GetContacts()[0].effectorIsFixtureA == (area.GetContacts()[0].contact->GetFixtureA()->GetBody() != onDefault.GetBody()));

        area.SetUseColliderMask(false);
        // New pairs are found at the end of a step and begin touching in the next.
        m_World.Step(2);
        EXPECT_EQ(area.GetContacts().size(), 2u) << "the layer matrix admits both";
        area.SetUseColliderMask(true);
        m_World.Step();
        EXPECT_EQ(area.GetContacts().size(), 1u) << "re-filtering drops the refused contact";
    }

    // Disabling stops the force but not the bookkeeping: a contact that begins while the effector
    // is off is still recorded, so enabling it gives the full 10 * 0.02 = 0.2 in the next step.
    TEST_F(Effector2DTest, ADisabledEffectorKeepsItsRecordsAndActsOnceEnabled)
    {
        AreaEffector2D& area = TriggerEffector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(10, 10));
        area.SetUseGlobalAngle(true);
        Rigidbody2D& body = Ball(Vector3f(0, 0, 0));
        area.SetEnabled(false);
        m_World.Step();
        EXPECT_EQ(area.GetContacts().size(), 1u);
        EXPECT_NEAR(VelocityGain(body).x, 0.0f, 1e-6f);
        area.SetEnabled(true);
        EXPECT_NEAR(VelocityGain(body).x, 0.2f, 1e-4f);
        TransformOf(*body.GetGameObjectPtr()).SetPosition(Vector3f(50, 0, 0));
        m_World.Step();
        EXPECT_TRUE(area.GetContacts().empty());
    }

    // Removing the first of two effectors hands the colliders to the other; records of
    // the removed one go with it and contacts that end later find no stale effector.
    TEST_F(Effector2DTest, RemovingOneOfTwoEffectorsHandsTheCollidersToTheOther)
    {
        AreaEffector2D& first = TriggerEffector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(10, 10));
        Orlim::GameObject& gameObject = *first.GetGameObjectPtr();
        BoxCollider2D& box = *gameObject.QueryComponent<BoxCollider2D>();
        // Scripts cannot add a second effector, but a file can hold two.
        PointEffector2D& second = *static_cast<PointEffector2D*>(Object::Produce(PointEffector2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        second.Reset();
        gameObject.AddComponentInternal(&second);
        EXPECT_EQ(box.GetEffector(), &first) << "the first effector stays the one fed";
        Rigidbody2D& body = Ball(Vector3f(0, 0, 0));
        m_World.Step();
        ASSERT_EQ(first.GetContacts().size(), 1u);
        EXPECT_TRUE(second.GetContacts().empty());

        DestroyObjectHighLevel(&first);
        EXPECT_EQ(box.GetEffector(), &second);
        // Moving the ball out ends the contact that began under the first effector, and bringing
        // it back starts a new one, which must be recorded by the second.
        TransformOf(*body.GetGameObjectPtr()).SetPosition(Vector3f(50, 0, 0));
        m_World.Step();
        TransformOf(*body.GetGameObjectPtr()).SetPosition(Vector3f(1, 0, 0));
        m_World.Step();
        EXPECT_EQ(second.GetContacts().size(), 1u) << "new contacts feed the remaining effector";
        DestroyObjectHighLevel(&second);
        EXPECT_EQ(box.GetEffector(), nullptr);
        // The ball still overlaps the box, so this step runs with a collider marked for an
        // effector when none is left on the object.
        m_World.Step();
    }

    TEST_F(Effector2DTest, OnlyEffectorsThatActEveryStepAreListed)
    {
        // The count is compared with its starting value, so effectors listed earlier do not
        // matter. The area and the surface add 2, the platform adds nothing, and disabling the
        // area leaves 1.
        const size_t before = m_World.Manager().GetEffectorUpdateCount();
        AreaEffector2D& area = TriggerEffector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(1, 1));
        PlatformEffector2D& platform = TriggerEffector<PlatformEffector2D>(Vector3f(10, 0, 0), Vector2f(1, 1), false);
        SurfaceEffector2D& surface = TriggerEffector<SurfaceEffector2D>(Vector3f(20, 0, 0), Vector2f(1, 1), false);
        EXPECT_EQ(m_World.Manager().GetEffectorUpdateCount(), before + 2);
        EXPECT_TRUE(area.DesignedForTrigger());
        EXPECT_FALSE(platform.DesignedForTrigger());
        EXPECT_TRUE(surface.DesignedForNonTrigger());
        area.SetEnabled(false);
        EXPECT_EQ(m_World.Manager().GetEffectorUpdateCount(), before + 1);
    }

    // At 9 units a second the ball rises about 81 / (2 * 9.81) = 4.1 units from -1.5 and clears
    // the platform before falling back. The top face is at 0.25, so a ball of radius 0.5 rests at
    // 0.75.
    TEST_F(Effector2DTest, ABodyJumpingUpThroughAOneWayPlatformLandsOnTopAndStays)
    {
        PlatformEffector2D& platform = TriggerEffector<PlatformEffector2D>(Vector3f(0, 0, 0), Vector2f(6, 0.5f), false);
        Rigidbody2D& body = Ball(Vector3f(0, -1.5f, 0), 0.5f, true);
        body.SetVelocity(Vector2f(0.0f, 9.0f));
        m_World.Step(150);
        EXPECT_NEAR(body.GetPosition().y, 0.75f, 0.05f) << "resting on the top face";
        EXPECT_NEAR(body.GetVelocity().y, 0.0f, 0.05f);

        // A body coming down from above collides at once.
        Rigidbody2D& dropped = Ball(Vector3f(2, 3, 0), 0.5f, true);
        m_World.Step(150);
        EXPECT_NEAR(dropped.GetPosition().y, 0.75f, 0.05f);
        (void)platform;
    }

    TEST_F(Effector2DTest, AnUpsideDownPlatformLetsBodiesThroughFromAbove)
    {
        PlatformEffector2D& platform = TriggerEffector<PlatformEffector2D>(Vector3f(0, 0, 0), Vector2f(6, 0.5f), false);
        // Half a turn points the open side up. In 60 steps, or 1.2 seconds, free fall covers about
        // 7 units, from 2 to near -5; a solid top would hold the ball at 0.75.
        TransformOf(*platform.GetGameObjectPtr()).SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 3.1415927f));
        Rigidbody2D& body = Ball(Vector3f(0, 2, 0), 0.5f, true);
        m_World.Step(60);
        EXPECT_LT(body.GetPosition().y, -2.0f);
    }

    TEST_F(Effector2DTest, APlatformStripsFrictionFromItsSides)
    {
        struct Case { float variance; bool sideFriction; bool stripped; };
        // The ball meets the side with a horizontal normal, which counts as a side both at a
        // variance of 0 and just under 90 degrees. Friction therefore goes unless side friction is
        // allowed.
        const Case kCases[] = { { 0.0f, false, true }, { 0.0f, true, false }, { 89.9999f, false, true } };
        float x = 0.0f;
        for (const Case& c : kCases)
        {
            PlatformEffector2D& platform = TriggerEffector<PlatformEffector2D>(Vector3f(x, 0, 0), Vector2f(1, 6), false);
            platform.SetUseSideFriction(c.sideFriction);
            platform.SetSideAngleVariance(c.variance);
            // Pressed against the right side, moving neither up nor down.
            Rigidbody2D& body = Ball(Vector3f(x + 0.99f, 0, 0), 0.5f);
            body.SetVelocity(Vector2f(-1.0f, 0.0f));
            m_World.Step();
            const b2ContactEdge* edge = body.GetBody()->GetContactList();
            ASSERT_NE(edge, nullptr);
            EXPECT_EQ(edge->contact->GetFriction() == 0.0f, c.stripped) << c.variance << " " << c.sideFriction;
            EXPECT_TRUE(edge->contact->IsEnabled());
            x += 100.0f;
        }
    }

    TEST_F(Effector2DTest, ASurfaceEffectorDrivesTouchingBodiesToItsSpeed)
    {
        struct Case { float scale; float after1; };
        // The force scale is the share of the missing speed made up in one step: from rest towards
        // 2, a scale of 1 reaches 2 and 0.1 reaches 0.2.
        const Case kCases[] = { { 1.0f, 2.0f }, { 0.1f, 0.2f } };
        float x = 0.0f;
        for (const Case& c : kCases)
        {
            SurfaceEffector2D& surface = TriggerEffector<SurfaceEffector2D>(Vector3f(x, 0, 0), Vector2f(40, 1), false);
            surface.SetSpeed(2.0f);
            surface.SetForceScale(c.scale);
            surface.SetUseFriction(false);
            Rigidbody2D& body = Ball(Vector3f(x, 1.0f, 0), 0.5f, true);
            m_World.Step(3);
            ASSERT_EQ(surface.GetContacts().size(), 1u);
            EXPECT_EQ(surface.GetContacts()[0].contact->GetFriction(), 0.0f);
            // The effector has already driven the ball during the three settling steps, so it is
            // stopped to make the measured step start from 0. Friction is off so that the solver
            // takes nothing from the gain.
            body.SetVelocity(Vector2f(0.0f, 0.0f));
            m_World.Step();
            EXPECT_NEAR(body.GetVelocity().x, c.after1, 1e-3f) << c.scale;
            // No step follows before the check, so the setter itself has to update the friction of
            // a contact that already exists.
            surface.SetUseFriction(true);
            EXPECT_GT(surface.GetContacts()[0].contact->GetFriction(), 0.0f);
            x += 100.0f;
        }
    }
}
