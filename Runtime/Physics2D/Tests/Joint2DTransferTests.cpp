/*
 * Checks that 2D joints load from stored data, in older layouts as well as in the one they write
 * themselves. For the older layouts, small structs carry the type name of a real joint and write
 * the old fields; ReadStored loads such a record into a live joint, whose getters are then
 * checked. The last test writes real joints to bytes, looks at values at fixed offsets from the
 * end, and reads the bytes into fresh joints. Joints are handed to the fixture as they are made,
 * and it destroys them after each test.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Physics2D/DistanceJoint2D.h"
#include "Runtime/Physics2D/HingeJoint2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"
#include "Runtime/Physics2D/WheelJoint2D.h"
#include "Runtime/Physics2D/Tests/StoredForms2D.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

namespace
{
    // Reset runs before the joint is handed out, so a test that sets only some fields starts from
    // the state Reset leaves. The caller must see to the joint's destruction, which the tests do
    // by passing the result to Track.
    template<class T> T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        return object;
    }

    // Copies the bytes out instead of casting the pointer, because the offset need not be aligned
    // for T. The caller must keep offset + sizeof(T) within the data.
    template<class T> T ValueAt(const Bytes& data, size_t offset)
    {
        T value;
        memcpy(&value, data.data() + offset, sizeof(value));
        return value;
    }

    // A hinge record that stores the collision flag as m_CollideConnected. Both values are checked
    // after loading, so the renamed flag must be found without disturbing the anchor behind it.
    struct StoredHingeWithTheOldName
    {
        bool m_CollideConnected = true;
        Vector2f m_Anchor = Vector2f(1.5f, -2.0f);
        static const char* GetTypeString() { return "HingeJoint2D"; }
        template<class T> void Transfer(T& t)
        {
            t.Transfer(m_CollideConnected, "m_CollideConnected");
            // The flag takes a single byte, so the stream is padded before the floats of the
            // anchor.
            t.Align();
            t.Transfer(m_Anchor, "m_Anchor");
        }
    };

    struct StoredSlider
    {
        // Written as the record's version, so one struct serves the cases of both version 1 and
        // version 2.
        int version = 1;
        float m_Angle = 0.0f;
        static const char* GetTypeString() { return "SliderJoint2D"; }
        template<class T> void Transfer(T& t)
        {
            t.SetVersion(version);
            t.Transfer(m_Angle, "m_Angle");
        }
    };

    // A version 1 suspension, which holds its direction as a vector where the joint now has an
    // angle. Its damping and frequency differ from the zeros the test puts into the wheel first,
    // so finding them afterwards proves they were read.
    struct StoredSuspension
    {
        float m_DampingRatio = 0.25f;
        float m_Frequency = 3.0f;
        Vector2f m_LocalAxis;
        // When false the axis is left out of the record altogether, which is a different case from
        // a stored zero vector.
        bool hasAxis = true;
        static const char* GetTypeString() { return "JointSuspension2D"; }
        template<class T> void Transfer(T& t)
        {
            t.SetVersion(1);
            t.Transfer(m_DampingRatio, "m_DampingRatio");
            t.Transfer(m_Frequency, "m_Frequency");
            if (hasAxis)
                t.Transfer(m_LocalAxis, "m_LocalAxis");
        }
    };

    // Nests the suspension under its field name, so the version number belongs to the suspension
    // and not to the wheel.
    struct StoredWheel
    {
        StoredSuspension m_Suspension;
        static const char* GetTypeString() { return "WheelJoint2D"; }
        template<class T> void Transfer(T& t) { t.Transfer(m_Suspension, "m_Suspension"); }
    };

    class Joint2DTransferTest : public ::testing::Test
    {
    protected:
        // Runs before the fixture's members are destroyed, so the joints go while m_World still
        // exists.
        void TearDown() override
        {
            for (Object* object : m_Made)
                DestroySingleObject(object);
        }
        // From here on the fixture owns the object; a test that destroyed it as well would have it
        // destroyed twice.
        template<class T> T& Track(T* object) { m_Made.push_back(object); return *object; }

        Physics2DTestWorld m_World;
        std::vector<Object*> m_Made;
    };

    TEST_F(Joint2DTransferTest, TheOldCollisionFlagNameIsRead)
    {
        HingeJoint2D& hinge = Track(Make<HingeJoint2D>());
        // The flag has to start out false, or finding it true after the load would prove nothing.
        ASSERT_FALSE(hinge.GetEnableCollision());
        StoredHingeWithTheOldName stored;
        ReadStored(hinge, stored);
        EXPECT_TRUE(hinge.GetEnableCollision());
        EXPECT_EQ(hinge.GetAnchor(), Vector2f(1.5f, -2.0f));
    }

    TEST_F(Joint2DTransferTest, AFirstVersionSliderMeasuresItsAxisFromY)
    {
        struct Case { int version; float stored; float loaded; };
        // Version 1 angles gain 90 degrees on loading, so 45 becomes 135, while a version 2 angle
        // of 0 stays 0.
        const Case kCases[] = { { 1, 0.0f, 90.0f }, { 1, 45.0f, 135.0f }, { 2, 0.0f, 0.0f } };
        for (const Case& c : kCases)
        {
            SliderJoint2D& slider = Track(Make<SliderJoint2D>());
            StoredSlider stored;
            stored.version = c.version;
            stored.m_Angle = c.stored;
            ReadStored(slider, stored);
            EXPECT_EQ(slider.GetAngle(), c.loaded) << c.version << " " << c.stored;
        }
    }

    TEST_F(Joint2DTransferTest, AFirstVersionSuspensionTurnsItsAxisIntoAnAngle)
    {
        struct Case { Vector2f axis; bool hasAxis; float angle; };
        // A usable axis gives the angle of its direction in degrees, so (-1, 0) becomes 180. An
        // axis with a NaN or infinite component, or none at all, gives 90, the same as the axis
        // pointing up.
        const Case kCases[] = {
            { Vector2f(0, 1), true, 90.0f },
            { Vector2f(1, 0), true, 0.0f },
            { Vector2f(-1, 0), true, 180.0f },
            { Vector2f(NAN, 1), true, 90.0f },
            { Vector2f(INFINITY, 0), true, 90.0f },
            { Vector2f(0, 0), false, 90.0f },
        };
        for (const Case& c : kCases)
        {
            WheelJoint2D& wheel = Track(Make<WheelJoint2D>());
            // 12 degrees is none of the expected angles, so a load that left the old angle in
            // place would fail in every case.
            wheel.SetSuspension(JointSuspension2D{ 0.0f, 0.0f, 12.0f });
            StoredWheel stored;
            stored.m_Suspension.m_LocalAxis = c.axis;
            stored.m_Suspension.hasAxis = c.hasAxis;
            ReadStored(wheel, stored);
            EXPECT_NEAR(wheel.GetSuspension().m_Angle, c.angle, 1e-4f) << c.axis.x << "," << c.axis.y;
            EXPECT_EQ(wheel.GetSuspension().m_DampingRatio, 0.25f);
            EXPECT_EQ(wheel.GetSuspension().m_Frequency, 3.0f);
        }
    }

    TEST_F(Joint2DTransferTest, JointsRoundTripInTheirStoredOrder)
    {
        HingeJoint2D& hinge = Track(Make<HingeJoint2D>());
        hinge.SetEnableCollision(true);
        hinge.SetAnchor(Vector2f(1, 2));
        hinge.SetConnectedAnchor(Vector2f(3, 4));
        hinge.SetMotor(JointMotor2D{ 45.0f, 20.0f });
        // The lower angle is above the upper one, and the pair must come through in that order,
        // not sorted.
        hinge.SetLimits(JointAngleLimits2D{ 30.0f, -30.0f });
        const Bytes data = WriteStream<false>(hinge, kIgnoreGameObjectComponentLinks);
        // From the end: lower, upper, use-limits padded, motor speed and force, use-motor padded, anchors.
        EXPECT_EQ(ValueAt<float>(data, data.size() - 8), 30.0f);
        // The flag is expected to be set although the test calls only SetLimits; the same goes for
        // GetUseMotor on the copy after SetMotor.
        EXPECT_EQ(data[data.size() - 12], 1);
        EXPECT_EQ(ValueAt<float>(data, data.size() - 20), 45.0f);
        // Counting back, 8 bytes of limits, 4 of flag, 8 of motor, 4 of flag and 8 of connected
        // anchor make 32, which is the x of the connected anchor.
        EXPECT_EQ(ValueAt<float>(data, data.size() - 32), 3.0f);
        HingeJoint2D& copy = Track(Make<HingeJoint2D>());
        ASSERT_TRUE(ReadStream<false>(copy, data, kIgnoreGameObjectComponentLinks));
        EXPECT_TRUE(copy.GetEnableCollision());
        EXPECT_EQ(copy.GetConnectedAnchor(), Vector2f(3, 4));
        EXPECT_TRUE(copy.GetUseMotor());
        EXPECT_EQ(copy.GetMotor().m_MaximumMotorForce, 20.0f);
        EXPECT_EQ(copy.GetLimits().m_UpperAngle, -30.0f);

        DistanceJoint2D& distance = Track(Make<DistanceJoint2D>());
        distance.SetDistance(7.0f);
        distance.SetMaxDistanceOnly(true);
        DistanceJoint2D& distanceCopy = Track(Make<DistanceJoint2D>());
        ASSERT_TRUE(ReadStream<false>(distanceCopy, WriteStream<false>(distance, kIgnoreGameObjectComponentLinks), kIgnoreGameObjectComponentLinks));
        EXPECT_EQ(distanceCopy.GetDistance(), 7.0f);
        EXPECT_TRUE(distanceCopy.GetMaxDistanceOnly());

        WheelJoint2D& wheel = Track(Make<WheelJoint2D>());
        wheel.SetSuspension(JointSuspension2D{ 0.5f, 4.0f, 30.0f });
        WheelJoint2D& wheelCopy = Track(Make<WheelJoint2D>());
        ASSERT_TRUE(ReadStream<false>(wheelCopy, WriteStream<false>(wheel, kIgnoreGameObjectComponentLinks), kIgnoreGameObjectComponentLinks));
        EXPECT_EQ(wheelCopy.GetSuspension().m_Angle, 30.0f);
        EXPECT_EQ(wheelCopy.GetSuspension().m_Frequency, 4.0f);
    }
}
