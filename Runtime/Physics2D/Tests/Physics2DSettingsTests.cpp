#include <gtest/gtest.h>
#include <box2d/box2d.h>
#include "Runtime/Physics2D/Box2DTuning.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    class Physics2DSettingsTest : public ::testing::Test
    {
    protected:
        Physics2DTestWorld m_World;
    };

    TEST_F(Physics2DSettingsTest, MaximumRotationSpeedIsRewrittenInRadiansAndSquared)
    {
        m_World.Settings().SetMaxRotationSpeed(720.0f);
        EXPECT_FLOAT_EQ(gBox2DTuning.maxRotation, 12.566371f);
        EXPECT_FLOAT_EQ(gBox2DTuning.maxRotationSquared, 157.91368f);
        m_World.Settings().SetMaxTranslationSpeed(50.0f);
        EXPECT_FLOAT_EQ(gBox2DTuning.maxTranslation, 50.0f);
        EXPECT_FLOAT_EQ(gBox2DTuning.maxTranslationSquared, 2500.0f);
        m_World.Settings().SetAngularSleepTolerance(90.0f);
        EXPECT_FLOAT_EQ(gBox2DTuning.angularSleepTolerance, 1.5707964f);
    }

    TEST_F(Physics2DSettingsTest, SettersClampToTheirRanges)
    {
        Physics2DSettings& settings = m_World.Settings();
        settings.SetMinPenetrationForPenalty(5.0f);
        settings.SetVelocityThreshold(0.0f);
        settings.SetVelocityIterations(-3);
        settings.SetPositionIterations(0);
        settings.SetBaumgarteScale(2e6f);
        settings.SetTimeToSleep(__builtin_nanf(""));
        EXPECT_FLOAT_EQ(settings.GetMinPenetrationForPenalty(), 1.0f);
        EXPECT_FLOAT_EQ(gBox2DTuning.polygonRadius, 1.0f);
        EXPECT_FLOAT_EQ(settings.GetVelocityThreshold(), 0.0001f);
        EXPECT_EQ(settings.GetVelocityIterations(), 1);
        EXPECT_EQ(settings.GetPositionIterations(), 1);
        EXPECT_FLOAT_EQ(settings.GetBaumgarteScale(), 1e6f);
        EXPECT_FLOAT_EQ(settings.GetTimeToSleep(), 0.0001f) << "a value that is not a number must not reach the solver";
    }

    TEST_F(Physics2DSettingsTest, ResetRestoresTheDefaultsAndTheSolverValues)
    {
        Physics2DSettings& settings = m_World.Settings();
        settings.SetMaxAngularCorrection(30.0f);
        settings.IgnoreLayerCollision(1, 2, true);
        settings.Reset();
        EXPECT_FLOAT_EQ(gBox2DTuning.maxAngularCorrection, 0.13962635f);
        EXPECT_FLOAT_EQ(gBox2DTuning.maxRotation, 6.2831855f);
        EXPECT_FLOAT_EQ(gBox2DTuning.polygonRadius, 0.01f);
        EXPECT_EQ(settings.GetVelocityIterations(), 8);
        EXPECT_EQ(settings.GetPositionIterations(), 3);
        ASSERT_EQ(settings.GetLayerCollisionMatrix().size(), 32u);
        EXPECT_EQ(settings.GetLayerCollisionMatrix()[1] & 4u, 0u) << "the matrix keeps its words on reset";
        settings.IgnoreLayerCollision(1, 2, false);
    }

    TEST_F(Physics2DSettingsTest, IgnoredLayersAreSymmetricAndBadLayersLogAndChangeNothing)
    {
        Physics2DSettings& settings = m_World.Settings();
        settings.IgnoreLayerCollision(3, 5, true);
        EXPECT_TRUE(settings.GetIgnoreLayerCollision(5, 3));
        EXPECT_TRUE(settings.GetIgnoreLayerCollision(3, 5));
        EXPECT_FALSE(settings.GetIgnoreLayerCollision(3, 4));

        struct Case { int layer1, layer2; };
        const Case kCases[] = { { 32, 0 }, { -1, 3 }, { 3, 32 } };
        for (const Case& c : kCases)
        {
            TestLogCapture log;
            settings.IgnoreLayerCollision(c.layer1, c.layer2, false);
            EXPECT_FALSE(settings.GetIgnoreLayerCollision(c.layer1, c.layer2));
            const std::vector<std::string> expected = {
                "Failed IgnoreLayerCollision : layer numbers must be between 0 and 31",
                "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31",
            };
            EXPECT_EQ(log.Messages(), expected) << c.layer1 << ", " << c.layer2;
        }
        EXPECT_TRUE(settings.GetIgnoreLayerCollision(3, 5)) << "a refused call changes nothing";
        settings.IgnoreLayerCollision(3, 5, false);
        EXPECT_FALSE(settings.GetIgnoreLayerCollision(5, 3));
    }

    TEST_F(Physics2DSettingsTest, GravityWakesSleepingBodiesThatFeelIt)
    {
        Rigidbody2D& felt = m_World.Add<Rigidbody2D>(m_World.MakeObject());
        Rigidbody2D& weightless = m_World.Add<Rigidbody2D>(m_World.MakeObject(Vector3f(5.0f, 0.0f, 0.0f)));
        weightless.SetGravityScale(0.0f);
        Rigidbody2D& kinematic = m_World.Add<Rigidbody2D>(m_World.MakeObject(Vector3f(10.0f, 0.0f, 0.0f)));
        kinematic.SetIsKinematic(true);
        struct Case { Vector2f gravity; bool feltWakes; };
        const Case kCases[] = { { Vector2f(0.0f, 0.0f), false }, { Vector2f(0.0f, -1.0f), true }, { Vector2f(2.0f, 0.0f), true } };
        for (const Case& c : kCases)
        {
            for (Rigidbody2D* body : { &felt, &weightless, &kinematic })
                body->SetSleeping(true);
            m_World.Settings().SetGravity(c.gravity);
            EXPECT_EQ(felt.IsSleeping(), !c.feltWakes) << c.gravity.x << ", " << c.gravity.y;
            EXPECT_TRUE(weightless.IsSleeping());
            EXPECT_TRUE(kinematic.IsSleeping());
            const b2Vec2 gravity = m_World.World().GetGravity();
            EXPECT_EQ(gravity.x, c.gravity.x);
            EXPECT_EQ(gravity.y, c.gravity.y);
        }
    }

    // The velocity threshold is a per-fixture value in this solver: a change reaches
    // the fixtures and contacts already made.
    TEST_F(Physics2DSettingsTest, VelocityThresholdReachesExistingFixturesAndContacts)
    {
        m_World.Add<BoxCollider2D>(m_World.MakeObject());
        Orlim::GameObject& falling = m_World.MakeObject(Vector3f(0.0f, 0.9f, 0.0f));
        m_World.Add<Rigidbody2D>(falling);
        BoxCollider2D& box = m_World.Add<BoxCollider2D>(falling);
        m_World.Step();
        ASSERT_NE(m_World.World().GetContactList(), nullptr);
        m_World.Settings().SetVelocityThreshold(3.5f);
        EXPECT_FLOAT_EQ(box.GetFixture(0)->GetRestitutionThreshold(), 3.5f);
        EXPECT_FLOAT_EQ(m_World.World().GetContactList()->GetRestitutionThreshold(), 3.5f);
        m_World.Settings().SetVelocityThreshold(1.0f);
    }
}
