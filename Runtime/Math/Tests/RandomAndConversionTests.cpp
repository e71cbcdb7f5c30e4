/*
 * Checks the random generator and the numeric conversions against fixed values and bounds. The
 * generator tests rely on its state being public words that fix the draws to come: they set or
 * copy that state, draw, and compare. The conversion tests run tables of inputs through the colour
 * space and half-float functions, and one loop walks the 16-bit patterns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/Random.h"

TEST(Rand, SeedAndFirstDraws)
{
    Rand r(0);
    EXPECT_EQ(r.x, 0u);
    EXPECT_EQ(r.y, 1u);
    EXPECT_EQ(r.z, 1812433254u);
    EXPECT_EQ(r.w, 1900727103u);
    // With x at 0 the draw is w ^ (w >> 19) = 1900727103 ^ 3625 = 1900725526.
    EXPECT_EQ(r.Get(), 1900725526u);
    EXPECT_EQ(r.Get(), 1900725046u);
    // A draw shifts the words down by one, so after two draws x holds the value z was seeded with.
    EXPECT_EQ(r.GetSeed(), 1812433254u) << "the seed property reads the current first word";

    Rand a(12345), b(12345);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a.Get(), b.Get());
}

TEST(Rand, FloatAndRangeBounds)
{
    // A generator whose next draw has chosen low bits: w is the returned value, so
    // set the state so that the draw is known.
    Rand r(0);
    r.x = r.y = r.z = 0;
    r.w = 0x7FFFFF;
    // t = 0, w' = w ^ (w >> 19) = 0x7FFFFF ^ 0xF.
    EXPECT_EQ(r.GetFloat(), float(0x7FFFF0) * std::bit_cast<float>(0x34000001U));
    r.x = r.y = r.z = r.w = 0;
    EXPECT_EQ(r.GetFloat(), 0.0f);

    // All 23 low bits set: the top of the range is reached exactly, not just under it.
    r.x = r.y = r.z = 0;
    r.w = 0x7FFFF0; // w' = 0x7FFFF0 ^ 0xF
    // The factor is the float just above 2^-23, so 0x7FFFFF times it is 1 - 2^-46, which rounds to
    // 1.0f.
    EXPECT_EQ(r.GetFloat(), 1.0f);

    Rand s(7);
    const Rand before = s;
    // An empty range returns its bound without a draw, so the state must not move.
    EXPECT_EQ(s.GetRange(5, 5), 5);
    EXPECT_EQ(s.x, before.x);
    EXPECT_EQ(s.w, before.w);

    bool seenLow = false, seenHigh = false;
    for (int i = 0; i < 2000; ++i)
    {
        // The first bound is inclusive and the second exclusive even when reversed: 10 down to 1,
        // never 0.
        const int down = s.GetRange(10, 0);
        ASSERT_GE(down, 1);
        ASSERT_LE(down, 10);
        seenLow |= down == 1;
        seenHigh |= down == 10;
        const int up = s.GetRange(-3, 4);
        ASSERT_GE(up, -3);
        ASSERT_LT(up, 4);
        const float f = s.GetRange(2.0f, 3.0f);
        ASSERT_GE(f, 2.0f);
        ASSERT_LE(f, 3.0f);
        const float sf = s.GetSignedFloat();
        ASSERT_GE(sf, -1.0f);
        ASSERT_LE(sf, 1.0f);
    }
    EXPECT_TRUE(seenLow && seenHigh);
}

TEST(Rand, DistributionsStayOnTheirShapes)
{
    Rand r(99);
    for (int i = 0; i < 500; ++i)
    {
        EXPECT_NEAR(Magnitude(RandomUnitVector(r)), 1.0f, 1e-5f);
        EXPECT_LE(Magnitude(RandomPointInsideUnitSphere(r)), 1.0f + 1e-6f);
        EXPECT_LE(Magnitude(RandomPointInsideUnitCircle(r)), 1.0f + 1e-6f);
        const Quaternionf q = RandomQuaternion(r);
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-5f);
        // q and -q are the same rotation; the results keep the one with non-negative w.
        EXPECT_GE(q.w, 0.0f);
        const Quaternionf u = RandomQuaternionUniformDistribution(r);
        EXPECT_NEAR(Magnitude(u), 1.0f, 1e-5f);
        EXPECT_GE(u.w, 0.0f);
    }
    // The unit vector's z is the first draw's signed float.
    Rand a(5), b(5);
    // Both generators start alike, so a function that drew z second would fail.
    EXPECT_EQ(RandomUnitVector(a).z, b.GetSignedFloat());
}

TEST(ColorSpace, ChannelConversions)
{
    struct Case { float in; float gammaToLinear; float linearToGamma; };
    // The rows cover the curve, the linear part near 0, negatives, and values above 1, where a
    // plain power applies. For 0.002 the linear part gives 0.002 * 12.92 = 0.02584; -1 clamps to 0
    // towards gamma but stays negative towards linear.
    const Case kCases[] = {
        {0.0f, 0.0f, 0.0f},
        {0.5f, std::pow(0.555f / 1.055f, 2.4f), 1.055f * std::pow(0.5f, 0.41666f) - 0.055f},
        {1.0f, 1.0f, 1.0f},
        {0.002f, 0.002f / 12.92f, 0.02584f},
        {2.0f, std::pow(2.0f, 2.2f), std::pow(2.0f, 0.45454547f)},
        {-1.0f, -1.0f / 12.92f, 0.0f},
    };
    for (const Case& c : kCases)
    {
        EXPECT_NEAR(GammaToLinearSpace(c.in), c.gammaToLinear, 1e-5f) << c.in;
        EXPECT_NEAR(LinearToGammaSpace(c.in), c.linearToGamma, 1e-5f) << c.in;
    }
    EXPECT_NEAR(GammaToLinearSpace(0.5f), 0.214f, 1e-3f);
    const ColorRGBAf linear = GammaToLinearSpace(ColorRGBAf(0.5f, 1.0f, 0.0f, 0.5f));
    // Alpha is not converted; as a colour channel 0.5 would become about 0.214.
    EXPECT_EQ(linear.a, 0.5f);
    EXPECT_EQ(linear.g, 1.0f);
}

TEST(Half, FloatToHalfTruncates)
{
    struct Case { float in; uint16_t half; };
    // 65520 is halfway between 65504 and 65536, so rounding to nearest would give infinity;
    // truncation keeps 0x7BFF.
    const Case kCases[] = {
        {1.0f, 0x3C00}, {-2.0f, 0xC000}, {65504.0f, 0x7BFF}, {65520.0f, 0x7BFF}, {1e10f, 0x7C00},
        {std::ldexp(1.0f, -24), 0x0001}, {1e-10f, 0x0000}, {-0.0f, 0x8000}, {0.5f, 0x3800},
        {std::ldexp(1.0f, -14), 0x0400}, {__builtin_inff(), 0x7C00}, {-__builtin_inff(), 0xFC00},
        {1.0009765625f * 1.0f + 0.0004f, 0x3C01},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(FloatToHalf(c.in), c.half) << c.in;
    EXPECT_TRUE(g_FloatToHalf.IsInitialized());
    const uint16_t nan = FloatToHalf(std::nanf(""));
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x03FF, 0);
}

TEST(Half, HalfToFloat)
{
    struct Case { uint16_t half; float out; };
    const Case kCases[] = {
        {0x0001, std::ldexp(1.0f, -24)}, {0x03FF, std::ldexp(1023.0f, -24)}, {0x7C00, __builtin_inff()},
        {0x3C00, 1.0f}, {0xC000, -2.0f}, {0x7BFF, 65504.0f}, {0x0000, 0.0f}, {0x8001, -std::ldexp(1.0f, -24)},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(HalfToFloat(c.half), c.out) << std::hex << c.half;
    const float negativeZero = HalfToFloat(0x8000);
    EXPECT_EQ(negativeZero, 0.0f);
    // -0.0f compares equal to 0.0f, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(negativeZero));
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));

    // Every finite half survives the round trip.
    for (uint32_t h = 0; h < 0x10000; ++h)
    {
        // Exponent 31 marks infinities and NaNs, which are left out.
        if (((h >> 10) & 0x1F) != 0x1F)
        {
            ASSERT_EQ(FloatToHalf(HalfToFloat(uint16_t(h))), h) << std::hex << h;
        }
    }
}
