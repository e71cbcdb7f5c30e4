/*
 * Checks that values set on Physics2DSettings reach Box2D's global variables, in range and in the
 * solver's units, and that simulated bodies then move, sleep and separate accordingly. The first
 * tests compare settings with globals directly; later ones build bodies, step the world and
 * measure the effect. Settings, solver globals and the b2World are shared by the whole program, so
 * constructing a Physics2DTestWorld resets them to a known start. The layer matrix survives that
 * reset, which is why tests that ignore a pair of layers undo it themselves.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <box2d/box2d.h>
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
        // GoogleTest builds a new fixture for each test, so the constructor's reset runs before
        // the test body and the destructor removes the objects the test made.
        Physics2DTestWorld m_World;
    };

    TEST_F(Physics2DSettingsTest, MaximumRotationSpeedIsRewrittenInRadiansAndSquared)
    {
        // The setting is in degrees and the global in radians: 720 degrees is 4 pi, or 12.566371,
        // and its square is 157.91368. The square is a global of its own, so both must change
        // together.
        m_World.Settings().SetMaxRotationSpeed(720.0f);
        EXPECT_FLOAT_EQ(b2_maxRotation, 12.566371f);
        EXPECT_FLOAT_EQ(b2_maxRotationSquared, 157.91368f);
        // Translation needs no unit conversion, so 50 arrives as it is and its square as 2500.
        m_World.Settings().SetMaxTranslationSpeed(50.0f);
        EXPECT_FLOAT_EQ(b2_maxTranslation, 50.0f);
        EXPECT_FLOAT_EQ(b2_maxTranslationSquared, 2500.0f);
        m_World.Settings().SetAngularSleepTolerance(90.0f);
        EXPECT_FLOAT_EQ(b2_angularSleepTolerance, 1.5707964f);
    }

    TEST_F(Physics2DSettingsTest, SettersClampToTheirRanges)
    {
        // Each value below lies outside its range: 5 is above the top of 1, 0 and -3 are below the
        // least iteration count of 1, and 2e6 is above the top of 1e6.
        Physics2DSettings& settings = m_World.Settings();
        settings.SetMinPenetrationForPenalty(5.0f);
        settings.SetVelocityThreshold(0.0f);
        settings.SetVelocityIterations(-3);
        settings.SetPositionIterations(0);
        settings.SetBaumgarteScale(2e6f);
        // Not a number compares false with everything, so a clamp made of plain comparisons can
        // let it through. The expected result is the bottom of the range, 0.0001.
        settings.SetTimeToSleep(__builtin_nanf(""));
        EXPECT_FLOAT_EQ(settings.GetMinPenetrationForPenalty(), 1.0f);
        // The solver keeps this setting as b2_polygonRadius, which must receive the clamped 1 and
        // not the 5 that was passed.
        EXPECT_FLOAT_EQ(b2_polygonRadius, 1.0f);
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
        // The default is 8 degrees, 0.13962635 in radians, so the 30 set above is gone. The
        // maximum rotation is likewise 360 degrees, or 2 pi.
        EXPECT_FLOAT_EQ(b2_maxAngularCorrection, 0.13962635f);
        EXPECT_FLOAT_EQ(b2_maxRotation, 6.2831855f);
        EXPECT_FLOAT_EQ(b2_polygonRadius, 0.01f);
        EXPECT_EQ(settings.GetVelocityIterations(), 8);
        EXPECT_EQ(settings.GetPositionIterations(), 3);
        ASSERT_EQ(settings.GetLayerCollisionMatrix().size(), 32u);
        // Row 1 holds one bit per layer, and bit 2 has the value 4. A cleared bit means the pair
        // is ignored, so a 0 here shows that Reset left the matrix alone.
        EXPECT_EQ(settings.GetLayerCollisionMatrix()[1] & 4u, 0u) << "the matrix keeps its words on reset";
        // The settings object outlives the test and Reset does not restore the matrix, so without
        // this line later tests would find layers 1 and 2 still ignoring each other.
        settings.IgnoreLayerCollision(1, 2, false);
    }

    TEST_F(Physics2DSettingsTest, IgnoredLayersAreSymmetricAndBadLayersLogAndChangeNothing)
    {
        ExpectLogged provoked1(LogType_Error, "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31");
        ExpectLogged provoked2(LogType_Error, "Failed IgnoreLayerCollision : layer numbers must be between 0 and 31");
        Physics2DSettings& settings = m_World.Settings();
        settings.IgnoreLayerCollision(3, 5, true);
        // The pair was set as (3, 5); asking in both orders shows that both rows of the matrix
        // were written.
        EXPECT_TRUE(settings.GetIgnoreLayerCollision(5, 3));
        EXPECT_TRUE(settings.GetIgnoreLayerCollision(3, 5));
        EXPECT_FALSE(settings.GetIgnoreLayerCollision(3, 4));

        struct Case { int layer1, layer2; };
        // A first layer above the range, a first layer below it, and a bad second layer beside a
        // good first one, so both arguments are checked at 32 and the first also below zero.
        const Case kCases[] = { { 32, 0 }, { -1, 3 }, { 3, 32 } };
        for (const Case& c : kCases)
        {
            // A capture for each case keeps the comparison to the two messages of that case, in
            // call order: one from the setter, one from the getter.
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
        // Puts the pair back for later tests, and shows that clearing is symmetric too.
        settings.IgnoreLayerCollision(3, 5, false);
        EXPECT_FALSE(settings.GetIgnoreLayerCollision(5, 3));
    }

    TEST_F(Physics2DSettingsTest, GravityWakesSleepingBodiesThatFeelIt)
    {
        Rigidbody2D& felt = m_World.Add<Rigidbody2D>(m_World.MakeObject());
        Rigidbody2D& weightless = m_World.Add<Rigidbody2D>(m_World.MakeObject(Vector3f(5.0f, 0.0f, 0.0f)));
        // A gravity scale of zero means gravity exerts no force on the body, so a change of
        // gravity gives it no reason to wake.
        weightless.SetGravityScale(0.0f);
        Rigidbody2D& kinematic = m_World.Add<Rigidbody2D>(m_World.MakeObject(Vector3f(10.0f, 0.0f, 0.0f)));
        kinematic.SetIsKinematic(true);
        struct Case { Vector2f gravity; bool feltWakes; };
        // The world starts with a gravity of -9.81, so the first case is a real change, yet zero
        // gravity pulls on nothing and wakes nobody. The last case has only an x part, which
        // catches a check that looks at y alone.
        const Case kCases[] = { { Vector2f(0.0f, 0.0f), false }, { Vector2f(0.0f, -1.0f), true }, { Vector2f(2.0f, 0.0f), true } };
        for (const Case& c : kCases)
        {
            // All three are put to sleep again for each case, since the case before may have woken
            // the first one.
            for (Rigidbody2D* body : { &felt, &weightless, &kinematic })
                body->SetSleeping(true);
            m_World.Settings().SetGravity(c.gravity);
            EXPECT_EQ(felt.IsSleeping(), !c.feltWakes) << c.gravity.x << ", " << c.gravity.y;
            EXPECT_TRUE(weightless.IsSleeping());
            EXPECT_TRUE(kinematic.IsSleeping());
            // Compared exactly, because gravity is handed to the b2World without conversion.
            const b2Vec2 gravity = m_World.World().GetGravity();
            EXPECT_EQ(gravity.x, c.gravity.x);
            EXPECT_EQ(gravity.y, c.gravity.y);
        }
    }

    // The velocity threshold is a per-fixture value in this solver: a change reaches
    // the fixtures and contacts already made.
    TEST_F(Physics2DSettingsTest, VelocityThresholdReachesExistingFixturesAndContacts)
    {
        // A static box at the origin and a falling one at a height of 0.9 overlap by 0.1, so the
        // first step already creates a contact.
        m_World.Add<BoxCollider2D>(m_World.MakeObject());
        Orlim::GameObject& falling = m_World.MakeObject(Vector3f(0.0f, 0.9f, 0.0f));
        m_World.Add<Rigidbody2D>(falling);
        BoxCollider2D& box = m_World.Add<BoxCollider2D>(falling);
        m_World.Step();
        // Stops the test here if no contact exists, as the list is dereferenced below.
        ASSERT_NE(m_World.World().GetContactList(), nullptr);
        // Must come after the step: the point is to change a fixture and a contact that exist
        // already, not to have new ones pick up the value.
        m_World.Settings().SetVelocityThreshold(3.5f);
        EXPECT_FLOAT_EQ(box.GetFixture(0)->GetRestitutionThreshold(), 3.5f);
        EXPECT_FLOAT_EQ(m_World.World().GetContactList()->GetRestitutionThreshold(), 3.5f);
        m_World.Settings().SetVelocityThreshold(1.0f);
    }

    // The solver's tuning globals that the settings write, by name, for the checks below.
    struct SolverGlobal { const char* name; const float* value; };
    // Holds addresses rather than values, so each check reads what the solver has at that moment.
    // The thirteen entries are one for each of the eleven tuning floats plus the two squares
    // derived from the speeds.
    const SolverGlobal kSolverGlobals[] = {
        { "b2_polygonRadius", &b2_polygonRadius }, { "b2_velocityThreshold", &b2_velocityThreshold },
        { "b2_maxLinearCorrection", &b2_maxLinearCorrection }, { "b2_maxAngularCorrection", &b2_maxAngularCorrection },
        { "b2_maxTranslation", &b2_maxTranslation }, { "b2_maxTranslationSquared", &b2_maxTranslationSquared },
        { "b2_maxRotation", &b2_maxRotation }, { "b2_maxRotationSquared", &b2_maxRotationSquared },
        { "b2_baumgarte", &b2_baumgarte }, { "b2_toiBaumgarte", &b2_toiBaumgarte }, { "b2_timeToSleep", &b2_timeToSleep },
        { "b2_linearSleepTolerance", &b2_linearSleepTolerance }, { "b2_angularSleepTolerance", &b2_angularSleepTolerance },
    };

    // The eleven tuning setters share this signature, which lets one loop call them through a
    // table.
    typedef void (Physics2DSettings::*TuningSetter)(float);
    struct TuningField { const char* name; TuningSetter set; };
    const TuningField kTuningFields[] = {
        { "velocity threshold", &Physics2DSettings::SetVelocityThreshold },
        { "max linear correction", &Physics2DSettings::SetMaxLinearCorrection },
        { "max angular correction", &Physics2DSettings::SetMaxAngularCorrection },
        { "max translation speed", &Physics2DSettings::SetMaxTranslationSpeed },
        { "max rotation speed", &Physics2DSettings::SetMaxRotationSpeed },
        { "min penetration for penalty", &Physics2DSettings::SetMinPenetrationForPenalty },
        { "baumgarte scale", &Physics2DSettings::SetBaumgarteScale },
        { "baumgarte time of impact scale", &Physics2DSettings::SetBaumgarteTOIScale },
        { "time to sleep", &Physics2DSettings::SetTimeToSleep },
        { "linear sleep tolerance", &Physics2DSettings::SetLinearSleepTolerance },
        { "angular sleep tolerance", &Physics2DSettings::SetAngularSleepTolerance },
    };

    // A unit box sunk 0.1 into a static ground, let go: how far into the ground it still is
    // after the step that first finds the contact.
    float DepthAfterTheFirstContactStep(Physics2DTestWorld& world, float baumgarte)
    {
        // Set after the world is constructed, because the constructor resets the settings and
        // would overwrite it.
        world.Settings().SetBaumgarteScale(baumgarte);
        BoxCollider2D& ground = world.Add<BoxCollider2D>(world.MakeObject());
        ground.SetSize(Vector2f(10.0f, 1.0f));
        Orlim::GameObject& box = world.MakeObject(Vector3f(0.0f, 0.9f, 0.0f));
        Rigidbody2D& body = world.Add<Rigidbody2D>(box);
        world.Add<BoxCollider2D>(box);
        world.Step();
        EXPECT_NE(world.World().GetContactList(), nullptr);
        // Half of the ground's height and half of the box's make 1.0, the height at which the
        // faces just touch. At the start y is 0.9, so the depth is 0.1; pushing the box up lowers
        // it.
        return 1.0f - body.GetPosition().y;
    }

    TEST_F(Physics2DSettingsTest, TheBaumgarteScaleSetsHowFastAContactIsPushedApart)
    {
        // Each run has its own scope so that its ground and box are destroyed before the next run
        // begins. Both runs use the same places in the one shared b2World, so leftovers would
        // collide with the new box.
        float soft, stiff;
        {
            Physics2DTestWorld world;
            soft = DepthAfterTheFirstContactStep(world, 0.05f);
        }
        {
            Physics2DTestWorld world;
            stiff = DepthAfterTheFirstContactStep(world, 0.8f);
        }
        // Less than 0.015 of the overlap may go in the soft run, while the stiff one must remove
        // more than 0.06.
        EXPECT_GT(soft, 0.085f) << "a scale of 0.05 takes off only a few hundredths of the 0.1 overlap";
        EXPECT_LT(stiff, 0.04f) << "a scale of 0.8 pushes most of the overlap out in one step";
        // The two bounds above only guarantee a gap of 0.045; this asks for slightly more.
        EXPECT_GT(soft - stiff, 0.05f);
    }

    TEST_F(Physics2DSettingsTest, TheTimeToSleepSetsWhenAStillBodyFallsAsleep)
    {
        // A weightless body at rest sleeps once it has been still for the time to sleep;
        // each step of 0.02 s adds its length to the body's still time.
        struct Case { float timeToSleep; int stepsStillAwake; int stepsAsleep; };
        // At 0.02 s a step, 0.1 s is 5 steps and 5 s is 250. The checks sit on either side, at 4
        // and 6 and at 248 and 252, so rounding in the summed time cannot decide the result.
        const Case kCases[] = { { 0.1f, 4, 6 }, { 5.0f, 248, 252 } };
        for (const Case& c : kCases)
        {
            Physics2DTestWorld world;
            world.Settings().SetTimeToSleep(c.timeToSleep);
            Rigidbody2D& body = world.Add<Rigidbody2D>(world.MakeObject());
            // Without this the body would fall and its speed would keep it awake.
            body.SetGravityScale(0.0f);
            world.Add<BoxCollider2D>(*body.GetGameObjectPtr());
            world.Step(c.stepsStillAwake);
            EXPECT_FALSE(body.IsSleeping()) << c.timeToSleep;
            // Only the remaining steps are run, 2 in the first case and 4 in the second, since the
            // still time carries on from the steps above.
            world.Step(c.stepsAsleep - c.stepsStillAwake);
            EXPECT_TRUE(body.IsSleeping()) << c.timeToSleep;
        }
    }

    TEST_F(Physics2DSettingsTest, TheMaximumTranslationSpeedCapsAFallingBodysMotionPerStep)
    {
        // Under a gravity of 1000 a free body would fall at 200 after ten steps of 0.02 s.
        struct Case { float maxTranslationSpeed; float speed; };
        // The limit is a distance per step, so 1 in 0.02 s caps the speed at 50 and 3 caps it at
        // 150. A limit of 100 would allow 5000, far above the 200 that gravity reaches, so the
        // last case runs uncapped.
        const Case kCases[] = { { 1.0f, 50.0f }, { 3.0f, 150.0f }, { 100.0f, 200.0f } };
        for (const Case& c : kCases)
        {
            Physics2DTestWorld world;
            world.Settings().SetGravity(Vector2f(0.0f, -1000.0f));
            world.Settings().SetMaxTranslationSpeed(c.maxTranslationSpeed);
            Rigidbody2D& body = world.Add<Rigidbody2D>(world.MakeObject());
            world.Add<BoxCollider2D>(*body.GetGameObjectPtr());
            // The body is made at the origin, so its first step is measured from 0.
            float lowest = 0.0f;
            for (int i = 0; i < 10; ++i)
            {
                world.Step();
                const float y = body.GetPosition().y;
                // The small factor leaves room for float rounding in the subtraction of two
                // positions.
                EXPECT_LE(lowest - y, c.maxTranslationSpeed * 1.0001f) << "at most the limit in one step";
                lowest = y;
            }
            EXPECT_NEAR(-body.GetVelocity().y, c.speed, c.speed * 0.001f) << c.maxTranslationSpeed;
        }
    }

    TEST_F(Physics2DSettingsTest, ValuesThatAreNotUsableAreClampedAndNeverReachTheSolver)
    {
        const float kBad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 0.0f, -1.0f, -1e30f };
        // One body lives through all 66 rounds, eleven setters with six bad values each. It starts
        // 1.0 above the height at which it would rest on the ground, so the first steps are free
        // fall.
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(m_World.MakeObject(Vector3f(0.0f, 2.0f, 0.0f)));
        m_World.Add<BoxCollider2D>(*body.GetGameObjectPtr());
        m_World.Add<BoxCollider2D>(m_World.MakeObject()).SetSize(Vector2f(10.0f, 1.0f));
        for (const TuningField& field : kTuningFields)
            for (float bad : kBad)
            {
                (m_World.Settings().*field.set)(bad);
                // Every global is checked after every setter, not just its own, because a setter
                // may also write derived values such as the squares.
                for (const SolverGlobal& global : kSolverGlobals)
                    ASSERT_TRUE(std::isfinite(*global.value) && *global.value > 0.0f) << global.name << " after " << field.name << " = " << bad;
                m_World.Step();
                // An assertion that ends the test, since a position that is not finite would stay
                // in the body and make each later round fail under the wrong name.
                ASSERT_TRUE(std::isfinite(body.GetPosition().x) && std::isfinite(body.GetPosition().y)) << field.name << " = " << bad;
                // Back to the defaults, so that the next failure can only come from the setter and
                // value it names.
                m_World.Settings().Reset();
            }
        // Not a number and the lows go to the bottom of the range, infinity to its top.
        Physics2DSettings& settings = m_World.Settings();
        settings.SetTimeToSleep(std::numeric_limits<float>::infinity());
        EXPECT_FLOAT_EQ(b2_timeToSleep, 1e6f);
        settings.SetMaxTranslationSpeed(-std::numeric_limits<float>::infinity());
        EXPECT_FLOAT_EQ(b2_maxTranslation, 0.0001f);
        // The square must be taken from the clamped value: squaring minus infinity would give plus
        // infinity.
        EXPECT_FLOAT_EQ(b2_maxTranslationSquared, 0.0001f * 0.0001f);
        settings.SetBaumgarteScale(std::numeric_limits<float>::quiet_NaN());
        EXPECT_FLOAT_EQ(b2_baumgarte, 0.0001f);
    }
}
