// The noise's symmetries, its zeros and its period.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Terrain/PerlinNoise.h"

namespace
{
    TEST(PerlinNoise, MirroredZeroAtWholeNumbersAndPeriodic)
    {
        float largest = 0.0f;
        for (int i = 0; i < 400; ++i)
        {
            // Steps that are no simple fraction spread the points over many cells and positions
            // within them; y starts over after 97 points, so x and y do not move in step.
            const float x = 0.37f * float(i) + 0.013f, y = 0.53f * float(i % 97) + 0.29f;
            const float n = PerlinNoise::Noise(x, y);
            EXPECT_EQ(PerlinNoise::Noise(-x, y), n) << x << "," << y;
            EXPECT_EQ(PerlinNoise::Noise(x, -y), n);
            EXPECT_NEAR(PerlinNoise::Noise(x + 256.0f, y), n, 2e-4f) << "float positions near 256 are coarser";
            EXPECT_NEAR(PerlinNoise::Noise(x, y + 512.0f), n, 4e-4f);
            EXPECT_LE(std::fabs(n), 1.0f);
            largest = std::max(largest, std::fabs(n));
        }
        // Without this, noise that returned 0 everywhere would pass all the checks above.
        EXPECT_GT(largest, 0.3f) << "the noise is not flat";
        // 1e9 is a whole number as a float and far beyond the period, yet must still give 0.
        for (float x : { 0.0f, 1.0f, 17.0f, 255.0f, 256.0f, 1e9f })
            for (float y : { 0.0f, 3.0f, -40.0f })
                EXPECT_EQ(PerlinNoise::Noise(x, y), 0.0f) << x << "," << y;
        EXPECT_EQ(PerlinNoise::Noise(std::nanf(""), 0.5f), PerlinNoise::Noise(0.0f, 0.5f)) << "no undefined conversion";
    }

    TEST(PerlinNoise, ContinuousAcrossCellBorders)
    {
        // Compares the two sides of a cell border, 0.0002 apart: cells that disagreed at the
        // border would show a jump.
        for (float border : { 1.0f, 2.0f, 100.0f })
            EXPECT_NEAR(PerlinNoise::Noise(border - 1e-4f, 0.4f), PerlinNoise::Noise(border + 1e-4f, 0.4f), 1e-3f);
    }
}
