/*
 * Checks colour gradients that store colours as bytes and times as 16-bit integers, with 65535
 * standing for time 1. Colour keys and alpha keys share the same key slots but have separate times
 * and counts, so several tests set one kind and check that the other stays put. The setters sort
 * and limit the keys. The persistence tests bypass them, through a recorder, edited bytes or
 * direct time writes, to see how reading and evaluation handle data the setters would not produce.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

namespace
{
    // Alpha is held at 1 at both ends, so an expected alpha of 255 does not depend on the time.
    GradientNEW MakeGradient(ColorRGBAf from, ColorRGBAf to)
    {
        GradientNEW g;
        const GradientNEW::ColorKey colors[2] = {{from, 0.0f}, {to, 1.0f}};
        const GradientNEW::AlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
        g.SetKeys(colors, 2, alphas, 2);
        return g;
    }
}

TEST(Gradient, EvaluateInFixedPoint)
{
    EXPECT_EQ(GradientNEW().Evaluate(0.5f), ColorRGBA32(255, 255, 255, 255));

    const GradientNEW up = MakeGradient(ColorRGBAf(0, 0, 0), ColorRGBAf(1, 1, 1));
    const GradientNEW down = MakeGradient(ColorRGBAf(1, 1, 1), ColorRGBAf(0, 0, 0));
    struct Case { const GradientNEW* g; float t; uint8_t expected; };
    // Blending truncates: halfway is 127.5 and gives 127 in both directions, and a quarter of the
    // way down is 191.25 and gives 191. Times outside 0 to 1 are clamped.
    const Case kCases[] = {
        {&up, 0.5f, 127}, {&down, 0.5f, 127}, {&up, -1.0f, 0}, {&up, 2.0f, 255}, {&up, 0.0f, 0}, {&up, 1.0f, 255},
        {&down, 0.25f, 191},
    };
    for (const Case& c : kCases)
    {
        const ColorRGBA32 v = c.g->Evaluate(c.t);
        EXPECT_EQ(v.r, c.expected) << c.t;
        EXPECT_EQ(v.g, c.expected) << c.t;
        EXPECT_EQ(v.b, c.expected) << c.t;
        EXPECT_EQ(v.a, 255) << c.t;
    }

    // Before the first key time the first key's colour holds.
    GradientNEW late;
    const GradientNEW::ColorKey colors[2] = {{ColorRGBAf(1, 0, 0), 0.4f}, {ColorRGBAf(0, 0, 1), 0.8f}};
    late.SetColorKeys(colors, 2);
    EXPECT_EQ(late.Evaluate(0.1f), ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(late.Evaluate(0.9f), ColorRGBA32(0, 0, 255, 255));
}

TEST(Gradient, AlphaKeysAreIndependentOfColourKeys)
{
    GradientNEW g;
    // Alpha goes in first so that the colour sort afterwards has alpha bytes to disturb. Slots 0,
    // 1 and 2 hold alpha 0, 255 and 0.
    const GradientNEW::AlphaKey alphas[3] = {{0.0f, 0.0f}, {1.0f, 0.5f}, {0.0f, 1.0f}};
    g.SetAlphaKeys(alphas, 3);
    const GradientNEW::ColorKey colors[3] = {{ColorRGBAf(1, 0, 0), 0.7f}, {ColorRGBAf(0, 1, 0), 0.2f}, {ColorRGBAf(0, 0, 1), 0.5f}};
    g.SetColorKeys(colors, 3);

    EXPECT_EQ(g.GetColorTime(0), GradientNEW::QuantizeTime(0.2f));
    EXPECT_EQ(g.GetColorTime(1), GradientNEW::QuantizeTime(0.5f));
    EXPECT_EQ(g.GetColorTime(2), GradientNEW::QuantizeTime(0.7f));
    // Sorting by time puts green first, then blue, then red. Slot 0 pairs green with alpha 0
    // although those two were given at different times, 0.2 and 0.
    EXPECT_EQ(g.GetKey(0), ColorRGBA32(0, 255, 0, 0));
    EXPECT_EQ(g.GetKey(1), ColorRGBA32(0, 0, 255, 255)) << "alpha bytes stay with the alpha keys";
    EXPECT_EQ(g.GetKey(2), ColorRGBA32(255, 0, 0, 0));
    EXPECT_EQ(g.Evaluate(0.5f).a, 255);
    EXPECT_EQ(g.Evaluate(0.5f).b, 255);
    EXPECT_EQ(g.Evaluate(0.0f).a, 0);
}

TEST(Gradient, KeyCountsAreLimitedAndRepaired)
{
    GradientNEW g;
    GradientNEW::ColorKey nine[9];
    // Times fall as the index rises. The limit of eight is applied in the given order before
    // sorting, so the key lost is i = 8 at time 0, and the earliest one left is i = 7 at 0.125.
    for (int i = 0; i < 9; ++i)
        nine[i] = GradientNEW::ColorKey(ColorRGBAf(i / 8.0f, 0, 0), 1.0f - i / 8.0f);
    g.SetColorKeys(nine, 9);
    EXPECT_EQ(g.GetNumColorKeys(), 8);
    EXPECT_EQ(g.GetColorTime(0), GradientNEW::QuantizeTime(1.0f - 7 / 8.0f)) << "the ninth key is dropped";
    EXPECT_EQ(g.GetKey(0).r, GradientNEW::QuantizeValue(7 / 8.0f));

    const GradientNEW::AlphaKey one = {0.5f, 0.3f};
    // A single key is widened to two equal ones at the ends of the range, and its own time of 0.3
    // is dropped. Quantising rounds, so 0.5 * 255 = 127.5 is stored as 128, unlike the truncation
    // in Evaluate.
    g.SetAlphaKeys(&one, 1);
    EXPECT_EQ(g.GetNumAlphaKeys(), 2);
    EXPECT_EQ(g.GetKey(0).a, 128);
    EXPECT_EQ(g.GetKey(1).a, 128);
    EXPECT_EQ(g.GetAlphaTime(0), 0);
    EXPECT_EQ(g.GetAlphaTime(1), 65535);

    // Equal times keep their given order.
    const GradientNEW::ColorKey equal[3] = {{ColorRGBAf(1, 0, 0), 0.5f}, {ColorRGBAf(0, 1, 0), 0.5f}, {ColorRGBAf(0, 0, 1), 0.1f}};
    g.SetColorKeys(equal, 3);
    // Blue at 0.1 moves to the front. Red and green tie at 0.5 and stay in the order given, so the
    // sort must be stable.
    EXPECT_EQ(g.GetKey(0).b, 255);
    EXPECT_EQ(g.GetKey(1).r, 255);
    EXPECT_EQ(g.GetKey(2).g, 255);
}

TEST(Gradient, ConstantColourEvaluatesToThatColour)
{
    GradientNEW g;
    const ColorRGBA32 teal(10, 200, 180, 90);
    // The colour is stored as two equal colour keys and two equal alpha keys. Blending equal ends
    // must not lose a step to truncation at any of the sampled times.
    g.SetConstantColor(teal);
    EXPECT_EQ(g.GetConstantColor(), teal);
    for (float t : {0.0f, 0.3f, 1.0f})
        EXPECT_EQ(g.Evaluate(t), teal) << t;
    EXPECT_EQ(g.GetNumColorKeys(), 2);
    EXPECT_EQ(g.GetNumAlphaKeys(), 2);
}

TEST(Gradient, OptimizedMergesTimes)
{
    GradientNEW plain;
    OptimizedGradient out;
    plain.InitializeOptimized(out);
    EXPECT_EQ(out.keyCount, 2u);
    EXPECT_EQ(out.times[0], 0u);
    EXPECT_EQ(out.times[1], 65535u);
    // Reciprocals are 24-bit fixed point, truncated and then raised by one: 16777216 / 65535 gives
    // 256, plus 1 is 257. With 256 the full span would multiply to 16776960, just short of one.
    EXPECT_EQ(out.reciprocals[1], 257u);

    GradientNEW g;
    const GradientNEW::ColorKey colors[3] = {{ColorRGBAf(0, 0, 0), 0.0f}, {ColorRGBAf(1, 0, 0), 0.5f}, {ColorRGBAf(1, 1, 1), 1.0f}};
    const GradientNEW::AlphaKey alphas[3] = {{0.0f, 0.0f}, {1.0f, 0.25f}, {1.0f, 1.0f}};
    g.SetKeys(colors, 3, alphas, 3);
    g.InitializeOptimized(out);
    // Colour times 0, 0.5, 1 and alpha times 0, 0.25, 1 merge into four distinct times. Each
    // merged key carries the fully evaluated colour, so one list can replace the two.
    ASSERT_EQ(out.keyCount, 4u);
    const uint32_t kTimes[4] = {0, GradientNEW::QuantizeTime(0.25f), GradientNEW::QuantizeTime(0.5f), 65535};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(out.times[i], kTimes[i]);
        EXPECT_EQ(out.colors[i], g.Evaluate(kTimes[i] / 65535.0f));
        // Reciprocal i belongs to the interval that ends at key i, so the first key has none to
        // check.
        if (i > 0)
        {
            EXPECT_EQ(out.reciprocals[i], 0x1000000u / (kTimes[i] - kTimes[i - 1]) + 1);
        }
    }
}

namespace
{
    struct GradientRecorder
    {
        std::string names;
        int aligned = 0;
        // 0xFF means the recorder leaves the counts as they are. Other values are written into
        // both counts, as a read would do.
        uint8_t countOnRead = 0xFF;
        bool NeedsByteSwap() const { return false; }
        void SetVersion(int) {}
        void Align() { ++aligned; }
        void Add(const char* name) { names += (names.empty() ? "" : ",") + std::string(name); }
        void Transfer(ColorRGBA32&, const char* name, int) { Add(name); }
        void Transfer(uint16_t&, const char* name, int) { Add(name); }
        void Transfer(uint8_t& v, const char* name, int)
        {
            Add(name);
            if (countOnRead != 0xFF)
                v = countOnRead;
        }
    };
}

TEST(Gradient, PersistedLayoutAndRepairAfterRead)
{
    GradientNEW g;
    GradientRecorder t;
    g.Transfer(t);
    // All eight slots of each array are transferred however many are in use, so the layout has a
    // fixed size. The counts come last, followed by a single alignment.
    EXPECT_EQ(t.names,
        "key0,key1,key2,key3,key4,key5,key6,key7,ctime0,ctime1,ctime2,ctime3,ctime4,ctime5,ctime6,ctime7,"
        "atime0,atime1,atime2,atime3,atime4,atime5,atime6,atime7,m_NumColorKeys,m_NumAlphaKeys");
    EXPECT_EQ(t.aligned, 1);

    GradientRecorder reader;
    reader.countOnRead = 0;
    g.Transfer(reader);
    // A stored count of 0 is raised to 2, the same minimum the setters keep.
    EXPECT_EQ(g.GetNumColorKeys(), 2);
    EXPECT_EQ(g.GetNumAlphaKeys(), 2);
}

// A stored gradient whose key counts run past its eight keys reads back with eight of each.
TEST(Gradient, StoredKeyCountsPastTheKeysAreCutToThem)
{
    GradientNEW stored;
    Bytes bytes = WriteStream<false>(stored);
    // The two counts are the last two bytes before the alignment.
    const size_t counts = bytes.size() - 4;
    bytes[counts] = 200;
    // Nine is one past the limit and 200 is far past it. Both must come back as 8.
    bytes[counts + 1] = 9;
    GradientNEW read;
    ASSERT_TRUE(ReadStream<false>(read, bytes));
    EXPECT_EQ(read.GetNumColorKeys(), 8);
    EXPECT_EQ(read.GetNumAlphaKeys(), 8);
    OptimizedGradient optimized;
    // No expectation follows: the call walks the keys using the repaired counts.
    read.InitializeOptimized(optimized);
}

// A stored gradient whose key times are out of order: no key at or after the clamped time
// is found among the keys, so the colour is opaque white and the alpha is the colour's.
TEST(Gradient, StoredTimesOutOfOrderFindNoKeyAndEvaluateAsWhite)
{
    GradientNEW stored;
    const GradientNEW::ColorKey colors[2] = {{ColorRGBAf(0, 0, 0), 0.0f}, {ColorRGBAf(0, 0, 0), 1.0f}};
    const GradientNEW::AlphaKey alphas[2] = {{0.0f, 0.0f}, {0.0f, 1.0f}};
    stored.SetKeys(colors, 2, alphas, 2);
    // GetColorTime returns a reference, so these writes skip the sorting that SetKeys does.
    stored.GetColorTime(0) = 40000;
    stored.GetColorTime(1) = 20000;
    for (int i = 2; i < GradientNEW::kMaxNumKeys; ++i)
        stored.GetColorTime(i) = 10000;
    GradientNEW read;
    ASSERT_TRUE(ReadStream<false>(read, WriteStream<false>(stored)));
    EXPECT_EQ(read.Evaluate(0.0f), ColorRGBA32(255, 255, 255, 0));

    // Now the colour times are in order and the alpha times are not. The colour blend gives black
    // with alpha byte 0, and with no alpha key found that byte remains.
    read.GetColorTime(0) = 0;
    read.GetColorTime(1) = 65535;
    read.GetAlphaTime(0) = 40000;
    read.GetAlphaTime(1) = 20000;
    for (int i = 2; i < GradientNEW::kMaxNumKeys; ++i)
        read.GetAlphaTime(i) = 10000;
    EXPECT_EQ(read.Evaluate(0.0f), ColorRGBA32(0, 0, 0, 0)) << "the colour result's alpha byte is kept";
}
