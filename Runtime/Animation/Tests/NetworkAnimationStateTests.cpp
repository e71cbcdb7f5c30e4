#include <gtest/gtest.h>
#include "External/RakNet/BitStream.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/Tests/LegacyAnimationFixture.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/ObservedStatePayloads.h"
#include "Runtime/Network/Tests/StateRoundTrip.h"

using namespace LegacyAnimationFixture;

namespace
{
    struct TwoStateScene : Scene
    {
        TwoStateScene()
        {
            AddClip("Walk", LineX(0, 1), true, AnimationState::kLoop);
            AddClip("Wave", LineX(0, 2, 2.0f), true, AnimationState::kLoop);
            animation->BuildAnimationStates();
        }
        AnimationState& State(int i) { return *animation->GetAnimationStates()[size_t(i)]; }
    };

    bool SendStates(Animation& sender, Animation& receiver, StateRoundTrip& link)
    {
        return link.Send([&](BitstreamPacker& packer) { return SerializeAnimation(sender, packer); },
                         [&](BitstreamPacker& packer) { SerializeAnimation(receiver, packer); });
    }
}

TEST(NetworkAnimationState, EveryStateCarriesItsEnabledFlagWeightAndTimeAndAStillOneCostsABitEach)
{
    InitializeAnimationStateNetworkProvider();
    TwoStateScene sender, receiver;
    sender.State(0).SetEnabled(true);
    sender.State(0).SetWeight(0.75f);
    sender.State(0).SetTime(0.5);
    sender.State(1).SetEnabled(false);
    sender.State(1).SetWeight(0.25f);
    sender.State(1).SetTime(1.5);
    receiver.State(0).SetEnabled(false);
    receiver.State(1).SetEnabled(true);

    StateRoundTrip link;
    EXPECT_TRUE(SendStates(*sender.animation, *receiver.animation, link));
    // Per state: the flag, then weight and time each with its changed bit and value.
    EXPECT_EQ(link.bits, 2u * (1 + 33 + 33));
    EXPECT_TRUE(receiver.State(0).GetEnabled());
    EXPECT_FLOAT_EQ(receiver.State(0).GetWeight(), 0.75f);
    EXPECT_FLOAT_EQ(float(receiver.State(0).GetTime()), 0.5f);
    EXPECT_FALSE(receiver.State(1).GetEnabled());
    EXPECT_FLOAT_EQ(receiver.State(1).GetWeight(), 0.25f);
    EXPECT_FLOAT_EQ(float(receiver.State(1).GetTime()), 1.5f);

    // Within 0.01 nothing counts as changed: no update, and the receiver keeps its values.
    sender.State(0).SetTime(0.505);
    EXPECT_FALSE(SendStates(*sender.animation, *receiver.animation, link));
    EXPECT_EQ(link.bits, 2u * 3);
    EXPECT_FLOAT_EQ(float(receiver.State(0).GetTime()), 0.5f);
    sender.State(0).SetTime(0.52);
    EXPECT_TRUE(SendStates(*sender.animation, *receiver.animation, link));
    EXPECT_FLOAT_EQ(float(receiver.State(0).GetTime()), 0.52f);
}

TEST(NetworkAnimationState, AShortPayloadOrAMissingModuleAppliesNothing)
{
    InitializeAnimationStateNetworkProvider();
    TwoStateScene receiver;
    receiver.State(0).SetWeight(0.5f);
    // Half of one state's values: the read runs short and nothing is applied.
    RakNet::BitStream stream;
    stream.Write1();
    stream.Write1();
    stream.Write(0.125f);
    BitstreamPacker reader(stream, nullptr, nullptr, 0, true);
    EXPECT_FALSE(SerializeAnimation(*receiver.animation, reader));
    EXPECT_FALSE(reader.HasReadSucceeded());
    EXPECT_FLOAT_EQ(receiver.State(0).GetWeight(), 0.5f);

    CleanupAnimationStateNetworkProvider();
    RakNet::BitStream empty;
    BitstreamPacker writer(empty, false);
    EXPECT_FALSE(SerializeAnimation(*receiver.animation, writer));
    EXPECT_EQ(empty.GetNumberOfBitsUsed(), 0u);
    InitializeAnimationStateNetworkProvider();
}
