/*
 * Checks that a rotation curve survives compression into packed integers and back. One helper
 * builds a source curve from a list of times, the other unpacks the stored time differences, so
 * that the tests see both the packed form and the restored keys. The second test also sends the
 * packed form through a byte stream before it decompresses it. Times are compared exactly, while
 * values and slopes may be off by a small tolerance.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

namespace
{
    // Key i turns by 0.6 * i radians about y, as a quaternion holds the half angle. With
    // equalSlopes false the out slope is twice the in slope. The constant -0.25 in w makes the two
    // differ even at key 0, where the y slope is 0.
    AnimationCurveQuat RotationCurve(const std::vector<float>& times, bool equalSlopes = true)
    {
        AnimationCurveQuat curve;
        for (size_t i = 0; i < times.size(); ++i)
        {
            const float angle = 0.3f * float(i);
            const Quaternionf value(0.0f, std::sin(angle), 0.0f, std::cos(angle));
            const Quaternionf slope(0.0f, 0.5f * float(i), 0.0f, -0.25f);
            curve.AddKey(AnimationCurveQuat::Keyframe(times[i], value, slope, equalSlopes ? slope : slope * 2.0f));
        }
        return curve;
    }

    std::vector<uint32_t> Differences(const CompressedAnimationCurve& compressed)
    {
        // UnpackInts writes through a bare pointer, so the vector must have its full size
        // beforehand.
        std::vector<uint32_t> values(compressed.GetTimes().Count());
        if (!values.empty())
            compressed.GetTimes().UnpackInts(values.data());
        return values;
    }
}

TEST(CompressedAnimationCurve, StoresTimesAsHundredthDifferences)
{
    struct Case { std::vector<float> times; std::vector<uint32_t> differences; std::vector<float> restored; };
    // In the first case the times come to 0, 0, 33 and 100 whole hundredths, hence the differences
    // 0, 0, 33 and 67. In the second the start time is not kept: -0.5 is stored as difference 0,
    // so the curve comes back from 0 to 1 with its spacing of 100 hundredths intact.
    const Case kCases[] = {
        { { 0.0f, 0.005f, 0.333f, 1.0f }, { 0, 0, 33, 67 }, { 0.0f, 0.0f, 0.33f, 1.0f } },
        { { -0.5f, 0.5f }, { 0, 100 }, { 0.0f, 1.0f } },
    };
    for (const Case& c : kCases)
    {
        CompressedAnimationCurve compressed;
        compressed.CompressQuatCurve("Hips", RotationCurve(c.times));
        EXPECT_EQ(Differences(compressed), c.differences);
        AnimationCurveQuat restored;
        std::string path;
        compressed.DecompressQuatCurve(path, restored);
        ASSERT_EQ(restored.GetKeyCount(), int(c.restored.size()));
        for (size_t i = 0; i < c.restored.size(); ++i)
            EXPECT_EQ(restored.GetKey(int(i)).time, c.restored[i]) << i;
        EXPECT_EQ(path, "Hips");
    }

    // Up to 255 hundredths a difference takes 8 bits; one of 256 widens every key to 9.
    CompressedAnimationCurve narrow, wide;
    narrow.CompressQuatCurve("", RotationCurve({ 0.0f, 2.55f, 5.1f }));
    // The differences here are 0, 256 and 44. The 44 would fit in 6 bits by itself, but one width
    // serves the whole array.
    wide.CompressQuatCurve("", RotationCurve({ 0.0f, 2.56f, 3.0f }));
    EXPECT_EQ(narrow.GetTimes().GetBitSize(), 8);
    EXPECT_EQ(wide.GetTimes().GetBitSize(), 9);
}

TEST(CompressedAnimationCurve, ImpliesOutSlopesWhenTheyEqualTheInSlopes)
{
    struct Case { bool equal; uint32_t slopeCount; };
    // Three keys of four components give 12 slopes; separate out slopes double that to 24.
    const Case kCases[] = { { true, 12 }, { false, 24 } };
    for (const Case& c : kCases)
    {
        AnimationCurveQuat source = RotationCurve({ 0.0f, 0.5f, 1.0f }, c.equal);
        source.SetPreInfinity(2);
        source.SetPostInfinity(4);
        CompressedAnimationCurve compressed;
        compressed.CompressQuatCurve("Hips/Spine", source);
        EXPECT_EQ(compressed.GetSlopes().Count(), c.slopeCount);

        // The stored form survives the stream, then restores keys, wrap modes and path.
        const Bytes data = WriteStream<false>(compressed);
        CompressedAnimationCurve read;
        ASSERT_TRUE(ReadStream<false>(read, data));
        AnimationCurveQuat restored;
        std::string path;
        read.DecompressQuatCurve(path, restored);
        ASSERT_EQ(restored.GetKeyCount(), 3);
        EXPECT_EQ(path, "Hips/Spine");
        EXPECT_EQ(restored.GetPreInfinity(), 2);
        EXPECT_EQ(restored.GetPostInfinity(), 4);
        for (int i = 0; i < 3; ++i)
        {
            const AnimationCurveQuat::Keyframe& a = source.GetKey(i);
            const AnimationCurveQuat::Keyframe& b = restored.GetKey(i);
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_NEAR(b.value[k], a.value[k], 0.002f);
                EXPECT_NEAR(b.inSlope[k], a.inSlope[k], 0.05f);
                EXPECT_NEAR(b.outSlope[k], a.outSlope[k], 0.05f);
            }
            if (c.equal)
            {
                // Exact equality holds although both slopes are just near the source, since one
                // stored slope supplies both.
                EXPECT_EQ(b.inSlope, b.outSlope);
            }
        }
    }

    // Flat tangents store no bits at all.
    AnimationCurveQuat flat;
    flat.AddKey(AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0, 0, 0, 1)));
    flat.AddKey(AnimationCurveQuat::Keyframe(1.0f, Quaternionf(0, 0, 0, 1)));
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve("", flat);
    // With every slope 0 there is nothing to tell apart, so a width of 0 bits is enough, and
    // decompression must still yield zero slopes from it.
    EXPECT_EQ(compressed.GetSlopes().GetBitSize(), 0);
    AnimationCurveQuat restored;
    std::string path;
    compressed.DecompressQuatCurve(path, restored);
    EXPECT_EQ(restored.GetKey(1).outSlope, Quaternionf(0, 0, 0, 0));
}
