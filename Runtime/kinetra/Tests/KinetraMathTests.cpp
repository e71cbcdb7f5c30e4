#include <gtest/gtest.h>

#include <cmath>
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
        const float y = std::sin(float(i) * 0.0031f) * 3.0f, x = std::cos(float(i) * 0.0017f) * 2.0f;
        worstAtan = std::fmax(worstAtan, std::fabs(math::atan2Approx(y, x) - std::atan2(y, x)));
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
    const Case kCases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-2.5f, -2}, {-0.75f, -1}, {3.2f, 3}, {-0.25f, 0}, {1e7f, 1e7f}};
    for (const Case& c : kCases)
        EXPECT_EQ(math::roundNearest(c.u), c.expected) << c.u;
}

TEST(KinetraApproximationTest, PowerOfFourThroughLogarithmAndExponent)
{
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
    ExpectNear(math::quatRotate(ab, float4(0, 1, 0, 7)), float4(0, 0, 1, 0), 1e-6f);
    ExpectNear(math::quatXAxis(ab), float4(0, 1, 0, 0), 1e-6f);
    ExpectNear(math::quatMul(ab, math::quatConj(ab)), float4(0, 0, 0, 1), 1e-6f);
    const float4 general(0.1f, -0.7f, 0.3f, 0.6f), other(-0.4f, 0.2f, 0.9f, -0.1f);
    const float4 product = math::quatMul(general, other);
    ExpectNear(product, float4(0.6f * -0.4f + 0.1f * -0.1f + -0.7f * 0.9f - 0.3f * 0.2f,
                               0.6f * 0.2f - 0.1f * 0.9f + -0.7f * -0.1f + 0.3f * -0.4f,
                               0.6f * 0.9f + 0.1f * 0.2f - -0.7f * -0.4f + 0.3f * -0.1f,
                               0.6f * -0.1f - 0.1f * -0.4f - -0.7f * 0.2f - 0.3f * 0.9f), 1e-6f);
    ExpectNear(math::cross(float4(1, 0, 0, 5), float4(0, 1, 0, 5)), float4(0, 0, 1, 0), 0.0f);
    EXPECT_EQ(math::dot(float4(1, 2, 3, 4), float4(5, 6, 7, 8)), 70.0f);
}
