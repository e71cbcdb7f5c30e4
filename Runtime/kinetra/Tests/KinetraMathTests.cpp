/*
 * Compares approximate scalar functions with the C++ library inside fixed tolerances, and checks
 * quaternion helpers against results worked out by hand. The last test is stricter: it runs
 * normalisation and rotation beside plain reference forms on the same inputs and compares bits, so
 * even a change in the order of additions can fail it.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/math/approx.h"

using math::float4;
using namespace kinetratest;

TEST(KinetraApproximationTest, PolynomialsStayCloseToTheLibraryFunctions)
{
    float worstSin = 0, worstAtan = 0, worstAsin = 0;
    for (int i = -4000; i <= 4000; ++i)
    {
        const float angle = float(i) * 0.005f; // ±20 rad, past several turns
        float c, s;
        math::cosSin(angle, c, s);
        worstSin = std::fmax(worstSin, std::fmax(std::fabs(c - std::cos(angle)), std::fabs(s - std::sin(angle))));
        // Different rates for y and x carry the point through all four quadrants, so the signs are
        // tested along with the ratio.
        const float y = std::sin(float(i) * 0.0031f) * 3.0f, x = std::cos(float(i) * 0.0017f) * 2.0f;
        worstAtan = std::fmax(worstAtan, std::fabs(math::atan2Approx(y, x) - std::atan2(y, x)));
        // u runs from exactly −1 to exactly 1, the ends where the arcsine's slope grows without
        // bound.
        const float u = float(i) / 4000.0f;
        worstAsin = std::fmax(worstAsin, std::fabs(math::asinApprox(u) - std::asin(u)));
    }
    // The accuracy of the forms themselves: a fifth-degree sine, a cubic arctangent,
    // a three-term arcsine.
    EXPECT_LT(worstSin, 5e-4f);
    EXPECT_LT(worstAtan, 6e-3f);
    EXPECT_LT(worstAsin, 1.5e-3f);
    EXPECT_EQ(math::atan2Approx(0.0f, -1.0f), math::kPi);
    EXPECT_NEAR(math::acosApprox(-1.0f), float(M_PI), 5e-4f);
}

TEST(KinetraApproximationTest, NearestIntegerTiesToEven)
{
    struct Case { float u, expected; };
    // Rounding halves away from zero would give 1 for 0.5 and 3 for 2.5. The last entry is above
    // 2^23, where floats have no fraction bits, so it must come back unchanged.
    const Case kCases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-2.5f, -2}, {-0.75f, -1}, {3.2f, 3}, {-0.25f, 0}, {1e7f, 1e7f}};
    for (const Case& c : kCases)
        EXPECT_EQ(math::roundNearest(c.u), c.expected) << c.u;
}

TEST(KinetraApproximationTest, PowerOfFourThroughLogarithmAndExponent)
{
    // The tolerance is 2% plus a small floor: at x = 0.1 the power is 1e-4 and the floor
    // dominates, at x = 1 the allowance is 0.0201.
    for (float x : {0.1f, 0.3f, 0.5f, 0.77f, 0.9f, 1.0f})
        EXPECT_NEAR(math::pow4Approx(x), x * x * x * x, 2e-2f * x * x * x * x + 1e-4f) << x;
    EXPECT_EQ(math::pow4Approx(0.0f), 0.0f) << "a full weight leaves nothing of the kept rotation";
    EXPECT_NEAR(math::log2Approx(8.0f), 3.0f, 1e-6f);
    EXPECT_NEAR(math::exp2Approx(-3.0f), 0.125f, 1e-7f);
}

TEST(KinetraVectorTest, QuaternionProductsAndRotationsMatchTheirDefinitions)
{
    const float4 a = AxisAngle(0, 0, 1, float(M_PI) / 2.0f), b = AxisAngle(1, 0, 0, float(M_PI) / 2.0f);
    // About X, then about Z: X stays X under the first, then turns to Y.
    const float4 ab = math::quatMul(a, b);
    ExpectNear(math::quatRotate(ab, float4(1, 0, 0, 0)), float4(0, 1, 0, 0), 1e-6f);
    // The 7 in w must not leak into the result: only x, y and z are rotated, and w comes back 0.
    ExpectNear(math::quatRotate(ab, float4(0, 1, 0, 7)), float4(0, 0, 1, 0), 1e-6f);
    ExpectNear(math::quatXAxis(ab), float4(0, 1, 0, 0), 1e-6f);
    ExpectNear(math::quatMul(ab, math::quatConj(ab)), float4(0, 0, 0, 1), 1e-6f);
    // Neither is of unit length, so a product that normalised its result would fail here.
    const float4 general(0.1f, -0.7f, 0.3f, 0.6f), other(-0.4f, 0.2f, 0.9f, -0.1f);
    const float4 product = math::quatMul(general, other);
    ExpectNear(product, float4(0.6f * -0.4f + 0.1f * -0.1f + -0.7f * 0.9f - 0.3f * 0.2f,
                               0.6f * 0.2f - 0.1f * 0.9f + -0.7f * -0.1f + 0.3f * -0.4f,
                               0.6f * 0.9f + 0.1f * 0.2f - -0.7f * -0.4f + 0.3f * -0.1f,
                               0.6f * -0.1f - 0.1f * -0.4f - -0.7f * 0.2f - 0.3f * 0.9f), 1e-6f);
    ExpectNear(math::cross(float4(1, 0, 0, 5), float4(0, 1, 0, 5)), float4(0, 0, 1, 0), 0.0f);
    EXPECT_EQ(math::dot(float4(1, 2, 3, 4), float4(5, 6, 7, 8)), 70.0f);
}

namespace
{
    // The normalisation and the rotation written with constants splatted from scalars, as the plain form.
    __m128 PlainNormalizeFast(__m128 q)
    {
        const __m128 n = math::dot4(q, q);
        __m128 r = _mm_mul_ps(_mm_rsqrt_ps(n), _mm_set1_ps(math::floatFromBits(0x3F7FFFFD)));
        // For a zero quaternion the estimate is infinite, and 0 × infinity would give NaN; the cap
        // makes the result zero. Operand order matters: _mm_min_ps returns its second operand when
        // either is NaN, so a NaN estimate becomes FLT_MAX.
        r = _mm_min_ps(r, _mm_set1_ps(FLT_MAX));
        // One Newton step for 1/√n. With n = 4 and r = 0.5 the factor is about 0.5 × (3 − 1) = 1,
        // so a good estimate hardly moves.
        const __m128 refine =
            _mm_mul_ps(_mm_set1_ps(0.5f), _mm_sub_ps(_mm_set1_ps(math::floatFromBits(0x40400001)), _mm_mul_ps(_mm_mul_ps(n, r), r)));
        return _mm_mul_ps(_mm_mul_ps(q, r), refine);
    }
    __m128 PlainQuatRotate(__m128 q, __m128 v)
    {
        const __m128 v3 = _mm_and_ps(v, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
        const __m128 u = _mm_mul_ps(math::cross3(q, v3), _mm_set1_ps(2.0f));
        // With u = 2 q × v, a unit q rotates v to v + w u + q × u. The grouping of the additions
        // is part of the reference, as another order can round differently.
        return _mm_add_ps(_mm_add_ps(v3, _mm_mul_ps(u, KINETRA_SHUFFLE(q, 3, 3, 3, 3))), math::cross3(q, u));
    }
    // Unlike ==, this tells −0 from 0 and accepts a NaN that matches in sign and payload.
    bool SameBits(const float4& a, const float4& b) { return std::memcmp(&a, &b, sizeof(float4)) == 0; }
}

TEST(KinetraVectorTest, ConstantsLoadedWholeGiveTheBitsOfConstantsSplattedFromScalars)
{
    // Zero, signed zeros, NaN, infinities, the largest and smallest floats, near-units, then a seeded sweep.
    const float nan = std::nanf(""), inf = INFINITY;
    std::vector<float4> cases = {float4(0, 0, 0, 0), float4(-0.0f, 0.0f, -0.0f, -0.0f), float4(nan, 0, 0, 1), float4(0.1f, nan, 0.3f, 0.9f),
                                 float4(inf, 0, 0, 0), float4(-inf, 1, 2, 3), float4(FLT_MAX, FLT_MAX, 0, 0), float4(FLT_MIN, 0, 0, 0),
                                 float4(1e-30f, -1e-30f, 1e-30f, 0), float4(0, 0, 0, 1), float4(0, 0, 0, -1), float4(0.5f, 0.5f, 0.5f, 0.5f),
                                 float4(3e18f, -2e18f, 1e18f, 5e18f), float4(1, 2, 3, inf), float4(0.5f, -1, 0, nan),
                                 // NaNs told apart by sign and payload.
                                 float4(math::floatFromBits(0x7fc00001u), 1, math::floatFromBits(0xffc00002u), 0),
                                 float4(2, math::floatFromBits(0x7fc00003u), math::floatFromBits(0xffc00004u), 1)};
    uint32_t seed = 12345u;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, giving values from −2 up to but not including 2.
        return (float(seed >> 8) / float(1u << 24)) * 4.0f - 2.0f;
    };
    for (int i = 0; i < 2000; ++i)
    {
        const float scale = std::ldexp(1.0f, int(next() * 20.0f));
        cases.push_back(float4(next() * scale, next() * scale, next() * scale, next() * scale));
    }
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const float4& q = cases[i];
        // Steps of 7 mix the cases: case 0 meets case 3, case 1 meets case 10. The last case takes
        // its neighbour instead.
        const float4 v = i + 1 == cases.size() ? cases[i - 1] : cases[(i * 7 + 3) % cases.size()];
        EXPECT_TRUE(SameBits(math::normalizeFast(q), math::store(PlainNormalizeFast(math::load(q))))) << "normalise, case " << i;
        EXPECT_TRUE(SameBits(math::quatRotate(q, v), math::store(PlainQuatRotate(math::load(q), math::load(v))))) << "rotate, case " << i;
    }
    // Every lane of a whole constant holds the constant.
    const math::SplatConstant* kConstants[] = {&math::kNormalizeScale, &math::kNormalizeLimit, &math::kNormalizeHalf, &math::kNormalizeThree,
                                                &math::kRotateTwo};
    for (const math::SplatConstant* constant : kConstants)
    {
        float4 lanes = math::store(math::loadSplat(*constant));
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(0, std::memcmp(&lanes[lane], &constant->lanes[0], sizeof(float))) << lane;
    }
}
