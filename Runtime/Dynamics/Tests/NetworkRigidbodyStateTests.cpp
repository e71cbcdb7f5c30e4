/*
 * Sends a Rigidbody's state through a bit-packed stream into a second body and checks both what
 * arrives and how many bits it costs. One serialize function writes or reads depending on the
 * packer it is given. The link remembers what was last sent, so the order of sends within a test
 * matters: each is measured against the one before.
 */
#include <gtest/gtest.h>
#include "External/RakNet/BitStream.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/ObservedStatePayloads.h"
#include "Runtime/Network/Tests/StateRoundTrip.h"

namespace
{
    class NetworkRigidbodyState : public PhysicsScene
    {
    protected:
        bool Send(Rigidbody& sender, Rigidbody& receiver)
        {
            return m_Link.Send([&](BitstreamPacker& packer) { return SerializeRigidbody(sender, packer); },
                               [&](BitstreamPacker& packer) { SerializeRigidbody(receiver, packer); });
        }
        StateRoundTrip m_Link;
    };
}

TEST_F(NetworkRigidbodyState, PositionRotationVelocityAndAngularVelocityReachTheCopyAndAStillBodySendsNothing)
{
    Rigidbody& body = Ball("Body", Vector3f(1, 2, 3));
    Rigidbody& copy = Ball("Copy", Vector3f(0, 0, 0));
    body.SetRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    body.SetVelocity(Vector3f(4, 0, -1));
    body.SetAngularVelocity(Vector3f(0, 2, 0));

    EXPECT_TRUE(Send(body, copy));
    // Thirteen floats, each behind its changed bit; the five zero ones cost the bit alone.
    EXPECT_EQ(m_Link.bits, 13u + 32u * 8u);
    EXPECT_EQ(copy.GetPosition(), Vector3f(1, 2, 3));
    EXPECT_NEAR(copy.GetRotation().y, 0.6f, 1e-6f);
    EXPECT_NEAR(copy.GetRotation().w, 0.8f, 1e-6f);
    EXPECT_EQ(copy.GetVelocity(), Vector3f(4, 0, -1));
    EXPECT_EQ(copy.GetAngularVelocity(), Vector3f(0, 2, 0));

    EXPECT_FALSE(Send(body, copy));
    EXPECT_EQ(m_Link.bits, 13u);
    // Only velocity z differs from the last send, so one float follows the 13 bits.
    body.SetVelocity(Vector3f(4, 0, -2));
    EXPECT_TRUE(Send(body, copy));
    EXPECT_EQ(m_Link.bits, 13u + 32u);
    EXPECT_EQ(copy.GetVelocity(), Vector3f(4, 0, -2));
}

TEST_F(NetworkRigidbodyState, AShortPayloadMovesNothing)
{
    Rigidbody& copy = Ball("Copy", Vector3f(5, 5, 5));
    RakNet::BitStream stream;
    // These 96 bits run out before all thirteen fields are read. The body may be changed only
    // after a complete read.
    for (float value : {7.0f, 8.0f, 9.0f})
        stream.Write(value);
    BitstreamPacker reader(stream, nullptr, nullptr, 0, true);
    SerializeRigidbody(copy, reader);
    EXPECT_FALSE(reader.HasReadSucceeded());
    EXPECT_EQ(copy.GetPosition(), Vector3f(5, 5, 5));
}
