/*
 * Checks a light probe through its public calls: adding ambient and directional light, converting
 * between the L2 and L1 forms, taking weighted sums and going from linear to gamma space. Each
 * test starts from a cleared probe, adds light, then compares either the raw coefficients in sh or
 * the value that EvaluateChannel rebuilds at a normal. L2 coefficients lie channel after channel,
 * nine at a time, so red starts at 0, green at 9 and blue at 18.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/SphericalHarmonics.h"

namespace
{
    // Irradiance over pi of one channel at a unit normal, from the premultiplied form.
    float EvaluateChannel(const float* c, const Vector3f& n)
    {
        // Must stay in the order of the stored coefficients: constant, y, z, x, then the quadratic
        // terms. The basis constants are already folded into c, so a plain weighted sum is enough.
        const float q[9] = {1.0f, n.y, n.z, n.x, n.x * n.y, n.y * n.z, 3.0f * n.z * n.z - 1.0f, n.x * n.z, n.x * n.x - n.y * n.y};
        float sum = 0.0f;
        for (int j = 0; j < 9; ++j)
            sum += c[j] * q[j];
        return sum;
    }

    SphericalHarmonicsL2 Zero()
    {
        SphericalHarmonicsL2 sh;
        // Clears the probe before use, so a test compares against nothing but the light it added.
        sh.SetZero();
        return sh;
    }
}

TEST(SphericalHarmonics, AmbientLight)
{
    SphericalHarmonicsL2 sh = Zero();
    // The alpha of 7 must not reach any coefficient; just 0, 9 and 18 may be non-zero.
    sh.AddAmbientLight(ColorRGBAf(1.0f, 0.5f, 0.25f, 7.0f));
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(sh.sh[i], i == 0 ? 1.0f : i == 9 ? 0.5f : i == 18 ? 0.25f : 0.0f) << i;
}

TEST(SphericalHarmonics, DirectionalLightCoefficients)
{
    SphericalHarmonicsL2 sh = Zero();
    sh.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(1, 1, 1, 1));
    // At the normal (0, 1, 0), q[0] and q[1] are 1 while q[6] and q[8] are -1, so the sum is (4 +
    // 8 + 1.25 + 3.75) / 17 = 1.
    const float kExpected[9] = {4.0f / 17, 8.0f / 17, 0, 0, 0, 0, -1.25f / 17, 0, -3.75f / 17};
    for (int c = 0; c < 3; ++c)
    {
        const float* coeff = sh.GetPtr(SphericalHarmonics::ColorChannel(c));
        for (int j = 0; j < 9; ++j)
            EXPECT_NEAR(coeff[j], kExpected[j], 1e-6f) << c << " " << j;
        EXPECT_NEAR(EvaluateChannel(coeff, Vector3f(0, 1, 0)), 1.0f, 1e-6f);
    }

    // The light's own direction sees its colour whatever the direction.
    const Vector3f d = Normalize(Vector3f(0.3f, -0.5f, 0.8f));
    SphericalHarmonicsL2 coloured = Zero();
    coloured.AddDirectionalLight(d, ColorRGBAf(0.5f, 2.0f, 1.0f, 1));
    EXPECT_NEAR(EvaluateChannel(coloured.GetPtr(SphericalHarmonics::kRed), d), 0.5f, 1e-5f);
    EXPECT_NEAR(EvaluateChannel(coloured.GetPtr(SphericalHarmonics::kGreen), d), 2.0f, 1e-5f);
    EXPECT_NEAR(EvaluateChannel(coloured.GetPtr(SphericalHarmonics::kBlue), d), 1.0f, 1e-5f);

    SphericalHarmonicsL2 zeroDirection = Zero();
    zeroDirection.AddDirectionalLight(Vector3f::zero, ColorRGBAf(1, 1, 1, 1));
    // Without a direction the linear and product terms vanish, which leaves the constant and the
    // -1 in 3 * z * z - 1.
    for (int j = 0; j < 9; ++j)
        EXPECT_EQ(zeroDirection.sh[j] != 0.0f, j == 0 || j == 6) << j;
}

TEST(SphericalHarmonics, ShrinkExpandAndWeights)
{
    SphericalHarmonicsL2 sh = Zero();
    sh.AddDirectionalLight(Normalize(Vector3f(1, 2, 3)), ColorRGBAf(1, 0.5f, 0.25f, 1));
    SphericalHarmonicsL1 l1;
    l1.Shrink(sh);
    // L1 holds four values per channel with x at 1 and y at 2, where L2 has x at 3 and y at 1.
    EXPECT_EQ(l1.sh[4 + 1], sh.sh[9 + 3]) << "x term";
    EXPECT_EQ(l1.sh[8 + 2], sh.sh[18 + 1]) << "y term";
    SphericalHarmonicsL2 back;
    back.Expand(l1);
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 9; ++j)
            EXPECT_EQ(back.sh[9 * c + j], j < 4 ? sh.sh[9 * c + j] : 0.0f);

    SphericalHarmonicsL2 sum = sh;
    sum.AddWeighted(sh, 0.5f);
    sum += sh;
    // The weights add up to 1 + 0.5 + 1 = 2.5.
    EXPECT_FLOAT_EQ(sum.sh[5], sh.sh[5] * 2.5f);
    SphericalHarmonicsL2 fromL1 = sh;
    fromL1.AddWeighted(l1, 2.0f);
    EXPECT_FLOAT_EQ(fromL1.sh[1], sh.sh[1] * 3.0f);
    EXPECT_EQ(fromL1.sh[4], sh.sh[4]) << "band 2 unchanged";
    SphericalHarmonicsL1 l1Sum = l1;
    l1Sum.AddWeighted(l1, 1.0f);
    EXPECT_FLOAT_EQ(l1Sum.sh[3], l1.sh[3] * 2.0f);
}

TEST(SphericalHarmonics, LinearToGamma)
{
    SphericalHarmonicsL2 zero = Zero();
    zero.LinearToGammaSpace();
    for (float v : zero.sh)
        EXPECT_EQ(v, 0.0f);

    // A constant probe stays constant and follows the cubic fit of the gamma curve.
    for (float v : {1.0f, 0.5f, 0.2f})
    {
        SphericalHarmonicsL2 ambient = Zero();
        ambient.AddAmbientLight(ColorRGBAf(v, v, v, 1));
        ambient.LinearToGammaSpace();
        // For v = 0.5 this is 1.15 - 0.5136 + 0.0943 = 0.7307.
        const float expected = 2.3f * v - 2.0545499f * v * v + 0.754545f * v * v * v;
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(ambient.sh[9 * c], expected, 1e-5f) << v;
            for (int j = 1; j < 9; ++j)
                EXPECT_NEAR(ambient.sh[9 * c + j], 0.0f, 1e-6f);
        }
    }

    // A directional probe brightens where it is dim, as a gamma curve does.
    SphericalHarmonicsL2 directional = Zero();
    directional.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(0.2f, 0.2f, 0.2f, 1));
    const float before = EvaluateChannel(directional.sh, Vector3f(0, 1, 0));
    directional.LinearToGammaSpace();
    EXPECT_GT(EvaluateChannel(directional.sh, Vector3f(0, 1, 0)), before);
}
