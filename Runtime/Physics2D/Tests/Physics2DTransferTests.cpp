/*
 * Checks that the 2D physics objects survive being written and read back, that stored settings
 * reach the solver on load, and that older stored forms are still understood. Most tests make an
 * object, write it to bytes, read those into a second object and compare the two; some also look
 * at fixed byte offsets, which pins the stored order. Older forms are imitated by small structs
 * that carry the old field names. Settings objects made here write the same solver globals as the
 * shared settings, so the fixture puts those back after each test.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <box2d/box2d.h>
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"
#include "Runtime/Physics2D/Tests/StoredForms2D.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

namespace
{
    // The objects here are made without a game object, so the links to one are left out in both
    // directions.
    template<class T> Bytes Write(T& object) { return WriteStream<false>(object, kIgnoreGameObjectComponentLinks); }
    // A failed assertion returns from this helper only; the calling test goes on and its own
    // comparisons run as well.
    template<class T> void Read(T& object, const Bytes& data) { ASSERT_TRUE(ReadStream<false>(object, data, kIgnoreGameObjectComponentLinks)); }

    // Reset gives the new object its default values. It belongs to no game object, so the test
    // world will not destroy it; pass it to Track.
    template<class T> T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        return object;
    }

    template<class T> T ValueAt(const Bytes& data, size_t offset)
    {
        T value;
        // Copied byte by byte because an offset in the stream need not suit the type's alignment.
        // The caller keeps the offset plus the size of T within the data.
        memcpy(&value, data.data() + offset, sizeof(value));
        return value;
    }

    class Physics2DTransferTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            // GoogleTest calls TearDown before the fixture's members are destroyed, so m_World is
            // still usable here.
            for (Object* object : m_Made)
                DestroySingleObject(object);
            // Must follow the destruction: settings made by a test have written their values into
            // the solver globals, and this writes the shared settings' values over them.
            m_World.Settings().UpdateBox2DProperties();
        }
        template<class T> T& Track(T* object) { m_Made.push_back(object); return *object; }

        Physics2DTestWorld m_World;
        std::vector<Object*> m_Made;
    };

    TEST_F(Physics2DTransferTest, SettingsKeepTheirOrderAndRoundTrip)
    {
        Physics2DSettings& settings = Track(Make<Physics2DSettings>());
        settings.SetGravity(Vector2f(1.5f, -3.0f));
        settings.SetVelocityIterations(12);
        settings.SetMaxRotationSpeed(720.0f);
        settings.SetChangeStopsCallbacks(true);
        settings.IgnoreLayerCollision(2, 7, true);
        const Bytes data = Write(settings);
        // Gravity, material reference, two counts, the eleven tuning floats, three bools padded, the 32 words.
        ASSERT_EQ(data.size(), 8u + 12u + 8u + 44u + 4u + 4u + 128u);
        // Offset 4 is the y part of gravity, after the 4 bytes of x.
        EXPECT_EQ(ValueAt<float>(data, 4), -3.0f);
        EXPECT_EQ(ValueAt<int32_t>(data, 20), 12);
        // Stored in degrees as set, not as the radians the solver gets.
        EXPECT_EQ(ValueAt<float>(data, 28 + 4 * 4), 720.0f) << "the fifth float is the maximum rotation speed";
        EXPECT_EQ(data[74], 1) << "the third bool";
        // The matrix is stored as an array, with its number of words ahead of them.
        EXPECT_EQ(ValueAt<int32_t>(data, 76), 32);

        // The copy starts from the defaults, 8 velocity iterations and 360 degrees for instance,
        // so 12 and 720 can only have come from the data.
        Physics2DSettings& copy = Track(Make<Physics2DSettings>());
        Read(copy, data);
        EXPECT_EQ(copy.GetGravity(), Vector2f(1.5f, -3.0f));
        EXPECT_EQ(copy.GetVelocityIterations(), 12);
        EXPECT_EQ(copy.GetMaxRotationSpeed(), 720.0f);
        EXPECT_TRUE(copy.GetChangeStopsCallbacks());
        // Asked in the opposite order to the one set, so the symmetric half must have been stored
        // as well.
        EXPECT_TRUE(copy.GetIgnoreLayerCollision(7, 2));
    }

    // The eleven tuning floats in their stored order, a value for each and what the solver gets of it.
    typedef void (Physics2DSettings::*TuningSetter)(float);
    typedef float (Physics2DSettings::*TuningGetter)() const;
    // Pairs a stored value with the global it ends in and the value expected there, which differs
    // where the solver wants radians or a square.
    struct StoredTuning { TuningSetter set; TuningGetter get; float value; const float* global; float solverValue; };
    // The rows must follow the stored order, because the tests turn a row's index into an offset:
    // row 4 is the float at 28 + 4 * 4 = 44. As examples of conversion, 90 degrees becomes
    // 1.5707964 and a translation of 4 is checked by its square, 16.
    const StoredTuning kStoredTuning[] = {
        { &Physics2DSettings::SetVelocityThreshold, &Physics2DSettings::GetVelocityThreshold, 2.5f, &b2_velocityThreshold, 2.5f },
        { &Physics2DSettings::SetMaxLinearCorrection, &Physics2DSettings::GetMaxLinearCorrection, 0.3f, &b2_maxLinearCorrection, 0.3f },
        { &Physics2DSettings::SetMaxAngularCorrection, &Physics2DSettings::GetMaxAngularCorrection, 90.0f, &b2_maxAngularCorrection, 1.5707964f },
        { &Physics2DSettings::SetMaxTranslationSpeed, &Physics2DSettings::GetMaxTranslationSpeed, 4.0f, &b2_maxTranslationSquared, 16.0f },
        { &Physics2DSettings::SetMaxRotationSpeed, &Physics2DSettings::GetMaxRotationSpeed, 720.0f, &b2_maxRotation, 12.566371f },
        { &Physics2DSettings::SetMinPenetrationForPenalty, &Physics2DSettings::GetMinPenetrationForPenalty, 0.02f, &b2_polygonRadius, 0.02f },
        { &Physics2DSettings::SetBaumgarteScale, &Physics2DSettings::GetBaumgarteScale, 0.05f, &b2_baumgarte, 0.05f },
        { &Physics2DSettings::SetBaumgarteTOIScale, &Physics2DSettings::GetBaumgarteTOIScale, 0.5f, &b2_toiBaumgarte, 0.5f },
        { &Physics2DSettings::SetTimeToSleep, &Physics2DSettings::GetTimeToSleep, 0.1f, &b2_timeToSleep, 0.1f },
        { &Physics2DSettings::SetLinearSleepTolerance, &Physics2DSettings::GetLinearSleepTolerance, 0.03f, &b2_linearSleepTolerance, 0.03f },
        { &Physics2DSettings::SetAngularSleepTolerance, &Physics2DSettings::GetAngularSleepTolerance, 180.0f, &b2_angularSleepTolerance, 3.1415927f },
    };

    TEST_F(Physics2DTransferTest, TuningValuesRoundTripAndReachTheSolverWhenLoaded)
    {
        Physics2DSettings& settings = Track(Make<Physics2DSettings>());
        for (const StoredTuning& t : kStoredTuning)
            (settings.*t.set)(t.value);
        // Compared exactly with the table, since the stream holds the setting as given and no
        // conversion takes part.
        const Bytes data = Write(settings);
        for (size_t i = 0; i < std::size(kStoredTuning); ++i)
            EXPECT_EQ(ValueAt<float>(data, 28 + 4 * i), kStoredTuning[i].value) << "float " << i;

        // A new settings object puts the defaults into the solver; loading puts the stored values.
        Physics2DSettings& copy = Track(Make<Physics2DSettings>());
        // Proves that the 0.05 written by the first object's setter is gone. Without this check,
        // the comparisons below could pass on values left in the globals and not on loaded ones.
        ASSERT_FLOAT_EQ(b2_baumgarte, 0.2f);
        Read(copy, data);
        // Reading fills the object and this call completes the load, so the solver globals are
        // checked only after both.
        copy.AwakeFromLoad(kDefaultAwakeFromLoad);
        for (const StoredTuning& t : kStoredTuning)
        {
            // The setting must come back exactly; the solver's value may differ by float rounding,
            // as it can go through a conversion.
            EXPECT_EQ((copy.*t.get)(), t.value);
            EXPECT_FLOAT_EQ(*t.global, t.solverValue) << "stored " << t.value;
        }
        // The table checks one global for each speed limit, the square for translation and the
        // plain value for rotation. These two lines cover the other half of each pair.
        EXPECT_FLOAT_EQ(b2_maxTranslation, 4.0f);
        EXPECT_FLOAT_EQ(b2_maxRotationSquared, 157.91368f);
    }

    TEST_F(Physics2DTransferTest, StoredTuningValuesOutOfRangeNeverReachTheSolver)
    {
        Physics2DSettings& settings = Track(Make<Physics2DSettings>());
        // Valid default data, used as the base for each damaged copy.
        const Bytes stored = Write(settings);
        const float kBad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 0.0f, -2.0f };
        for (size_t i = 0; i < std::size(kStoredTuning); ++i)
            for (float bad : kBad)
            {
                Bytes data = stored;
                // The bad value is patched straight into the bytes, because the setters would
                // clamp it before it could be stored.
                memcpy(data.data() + 28 + 4 * i, &bad, sizeof(bad));
                // A new object for each of the 55 loads puts the defaults into the solver first,
                // so nothing from the previous value remains.
                Physics2DSettings& copy = Track(Make<Physics2DSettings>());
                Read(copy, data);
                copy.AwakeFromLoad(kDefaultAwakeFromLoad);
                // Read from the global and not from the object, as the solver's value is what
                // counts. Which end of the range it was clamped to is not checked here.
                const float value = *kStoredTuning[i].global;
                EXPECT_TRUE(std::isfinite(value) && value > 0.0f) << "float " << i << " stored as " << bad;
            }
    }

    TEST_F(Physics2DTransferTest, BodiesCollidersAndMaterialsRoundTrip)
    {
        Rigidbody2D& body = Track(Make<Rigidbody2D>());
        body.SetMass(3.0f);
        body.SetGravityScale(-2.0f);
        body.SetIsKinematic(true);
        body.SetInterpolation(kRigidbodyInterpolationExtrapolate);
        // Two separate bits, so the comparison of the whole mask below also catches a constraint
        // that was lost or added.
        body.SetConstraints(Rigidbody2D::kFreezePositionY | Rigidbody2D::kFreezeRotation);
        Rigidbody2D& bodyCopy = Track(Make<Rigidbody2D>());
        Read(bodyCopy, Write(body));
        EXPECT_EQ(bodyCopy.GetMass(), 3.0f);
        EXPECT_EQ(bodyCopy.GetGravityScale(), -2.0f);
        EXPECT_TRUE(bodyCopy.GetIsKinematic());
        EXPECT_EQ(bodyCopy.GetInterpolation(), kRigidbodyInterpolationExtrapolate);
        EXPECT_EQ(bodyCopy.GetConstraints(), Rigidbody2D::kFreezePositionY | Rigidbody2D::kFreezeRotation);

        BoxCollider2D& box = Track(Make<BoxCollider2D>());
        box.SetSize(Vector2f(2.0f, 0.5f));
        box.SetOffset(Vector2f(0.25f, -1.0f));
        box.SetIsTrigger(true);
        BoxCollider2D& boxCopy = Track(Make<BoxCollider2D>());
        Read(boxCopy, Write(box));
        EXPECT_EQ(boxCopy.GetSize(), Vector2f(2.0f, 0.5f));
        EXPECT_EQ(boxCopy.GetOffset(), Vector2f(0.25f, -1.0f));
        EXPECT_TRUE(boxCopy.GetIsTrigger());

        EdgeCollider2D& edge = Track(Make<EdgeCollider2D>());
        const Vector2f points[3] = { Vector2f(0, 0), Vector2f(1, 2), Vector2f(3, 1) };
        edge.SetPoints(points, 3);
        EdgeCollider2D& edgeCopy = Track(Make<EdgeCollider2D>());
        Read(edgeCopy, Write(edge));
        // Ends the test on a wrong count, as the next line reads the second point.
        ASSERT_EQ(edgeCopy.GetPoints().size(), 3u);
        EXPECT_EQ(edgeCopy.GetPoints()[1], Vector2f(1, 2));

        PhysicsMaterial2D& material = Track(Make<PhysicsMaterial2D>());
        material.SetFriction(0.75f);
        material.SetBounciness(0.5f);
        PhysicsMaterial2D& materialCopy = Track(Make<PhysicsMaterial2D>());
        Read(materialCopy, Write(material));
        EXPECT_EQ(materialCopy.GetFriction(), 0.75f);
        EXPECT_EQ(materialCopy.GetBounciness(), 0.5f);
    }

    // Older stored forms, as the files made then hold them, read through the type-tree reader.
    struct StoredRigidbody2D
    {
        // Set by the test for each case and written with the data, so the reader can choose
        // between the old and the current layout.
        int version = 1;
        float m_Mass = 2.5f;
        bool m_FixedAngle = false;
        // Uses the real class's name, so the data looks like a stored Rigidbody2D; the strings
        // passed to Transfer are the field names that the reader matches.
        static const char* GetTypeString() { return "Rigidbody2D"; }
        template<class T> void Transfer(T& t)
        {
            t.SetVersion(version);
            t.Transfer(m_Mass, "m_Mass");
            t.Transfer(m_FixedAngle, "m_FixedAngle");
        }
    };

    struct StoredSettingsWithTheOldName
    {
        // True, because the setting's default is false and only a successful read can change it.
        bool m_DeleteStopsCallbacks = true;
        static const char* GetTypeString() { return "Physics2DSettings"; }
        template<class T> void Transfer(T& t) { t.Transfer(m_DeleteStopsCallbacks, "m_DeleteStopsCallbacks"); }
    };

    struct StoredPolygonWithTheOldName
    {
        Polygon2D m_Poly;
        static const char* GetTypeString() { return "PolygonCollider2D"; }
        template<class T> void Transfer(T& t) { t.Transfer(m_Poly, "m_Poly"); }
    };

    TEST_F(Physics2DTransferTest, AVersionOneBodyTakesItsFixedAngleAsTheRotationConstraint)
    {
        // Holds the constraints set before the read and whether rotation should be frozen after
        // it.
        struct Case { int version; bool fixedAngle; int constraintsBefore; bool frozen; };
        const Case kCases[] = {
            { 1, true, 0, true },
            { 1, false, Rigidbody2D::kFreezeRotation | Rigidbody2D::kFreezePositionX, false },
            { 2, true, 0, false },      // a later file has no such field to take
        };
        for (const Case& c : kCases)
        {
            Rigidbody2D& body = Track(Make<Rigidbody2D>());
            // Must come before the read, so that the test can see which of these bits the read
            // changes.
            body.SetConstraints(c.constraintsBefore);
            StoredRigidbody2D stored;
            stored.version = c.version;
            stored.m_FixedAngle = c.fixedAngle;
            ReadStored(body, stored);
            // The mass is present in either version, so it shows that the data was read even when
            // the fixed angle is ignored.
            EXPECT_EQ(body.GetMass(), 2.5f) << c.version;
            EXPECT_EQ(body.GetFreezeRotation(), c.frozen) << c.version << " " << c.fixedAngle;
            // Only the rotation bit may change: in the second case the position bit was set
            // beforehand and must still be there.
            EXPECT_EQ(body.GetConstraints() & Rigidbody2D::kFreezePositionX, c.constraintsBefore & Rigidbody2D::kFreezePositionX);
        }
    }

    TEST_F(Physics2DTransferTest, SettingsStoredUnderTheOldCallbackNameAreRead)
    {
        Physics2DSettings& settings = Track(Make<Physics2DSettings>());
        // Guards the test's meaning: were the default true, the check at the end would pass
        // without anything being read.
        ASSERT_FALSE(settings.GetChangeStopsCallbacks());
        StoredSettingsWithTheOldName stored;
        ReadStored(settings, stored);
        EXPECT_TRUE(settings.GetChangeStopsCallbacks());
    }

    TEST_F(Physics2DTransferTest, PolygonsStoredUnderTheOldNameAreRead)
    {
        PolygonCollider2D& polygon = Track(Make<PolygonCollider2D>());
        StoredPolygonWithTheOldName stored;
        // The paths have three and four points, so a mix-up of the two or a wrong split of the
        // points shows in the sizes.
        const Vector2f first[] = { {0, 0}, {1, 0}, {0, 1} };
        const Vector2f second[] = { {5, 5}, {6, 5}, {6, 6}, {5, 6} };
        stored.m_Poly.SetPathCount(2);
        stored.m_Poly.SetPath(0, first, 3);
        stored.m_Poly.SetPath(1, second, 4);
        ReadStored(polygon, stored);
        ASSERT_EQ(polygon.GetPoly().GetPathCount(), 2);
        EXPECT_EQ(polygon.GetPoly().GetPath(1).size(), 4u);
        EXPECT_EQ(polygon.GetPoly().GetPath(1)[2], Vector2f(6, 6));
    }

    TEST_F(Physics2DTransferTest, PolygonsAndConstantForcesRoundTrip)
    {
        PolygonCollider2D& polygon = Track(Make<PolygonCollider2D>());
        polygon.CreatePrimitive(6, Vector2f(2, 1), Vector2f(3, 0), false);
        // Adds a second path with no points, to show that an empty path keeps its place in the
        // stored form and is not dropped.
        polygon.GetPoly().SetPathCount(2);
        PolygonCollider2D& polygonCopy = Track(Make<PolygonCollider2D>());
        Read(polygonCopy, Write(polygon));
        ASSERT_EQ(polygonCopy.GetPoly().GetPathCount(), 2);
        ASSERT_EQ(polygonCopy.GetPoly().GetPath(0).size(), 6u);
        // Compared with the source polygon, so the test does not depend on how the six corners are
        // computed.
        EXPECT_EQ(polygonCopy.GetPoly().GetPath(0)[3], polygon.GetPoly().GetPath(0)[3]);
        EXPECT_EQ(polygonCopy.GetPoly().GetPath(1).size(), 0u);

        ConstantForce2D& force = Track(Make<ConstantForce2D>());
        force.SetForce(Vector2f(1, 2));
        force.SetRelativeForce(Vector2f(3, 4));
        force.SetTorque(5);
        const Bytes data = Write(force);
        // After the behaviour's enabled byte (padded): the two vectors and the torque.
        EXPECT_EQ(ValueAt<float>(data, data.size() - 20), 1.0f);
        EXPECT_EQ(ValueAt<float>(data, data.size() - 4), 5.0f);
        ConstantForce2D& forceCopy = Track(Make<ConstantForce2D>());
        Read(forceCopy, data);
        EXPECT_EQ(forceCopy.GetForce(), Vector2f(1, 2));
        EXPECT_EQ(forceCopy.GetRelativeForce(), Vector2f(3, 4));
        EXPECT_EQ(forceCopy.GetTorque(), 5.0f);
    }
}
