// Projection of read-back skybox cube faces onto the ambient probe.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/AmbientProbeBaker.h"
#include "Runtime/Graphics/Image.h"

namespace
{
    // Six faces of one colour each (float or 8-bit A R G B), projected into a probe.
    SphericalHarmonicsL2 ProjectFaces(TextureFormat format, const float faceValue[6], int wantedColorSpace, int size = 32)
    {
        SphericalHarmonicsL2 probe;
        // The processor adds each face to this probe, so it has to start from zero.
        probe.SetZero();
        CalculateAmbientFaceProcessor processor(probe, wantedColorSpace);
        for (int face = 0; face < 6; ++face)
        {
            Image image(size, size, format);
            for (int y = 0; y < size; ++y)
            {
                uint8_t* row = image.GetRowPtr(y);
                for (int x = 0; x < size; ++x)
                {
                    if (format == kTexFormatARGBFloat)
                    {
                        // Alpha comes first in memory, and a pixel takes 16 bytes. Face values run
                        // from 0 to 1 here, but from 0 to 255 in the 8-bit branch.
                        const float argb[4] = { 1.0f, faceValue[face], faceValue[face], faceValue[face] };
                        memcpy(row + 16 * x, argb, sizeof(argb));
                    }
                    else
                    {
                        row[4 * x] = 255;
                        for (int c = 1; c < 4; ++c)
                            row[4 * x + c] = uint8_t(faceValue[face]);
                    }
                }
            }
            const Vector3f* basis = kCubemapOrthoBases[face];
            // One processor takes all six faces, and the third axis is passed negated.
            processor(image, face, basis[0], basis[1], -basis[2]);
        }
        return probe;
    }

    // Bands 0 and 1 of the stored probe evaluated at a direction: the stored
    // coefficients multiply the plain polynomials 1, y, z, x.
    float LowBandIrradiance(const SphericalHarmonicsL2& probe, const Vector3f& n, int channel)
    {
        // Nine coefficients per channel, one channel after another, so channel 1 starts at sh[9].
        const float* c = probe.sh + 9 * channel;
        return c[0] + c[1] * n.y + c[2] * n.z + c[3] * n.x;
    }
}

TEST(AmbientProbeBakerTest, AWhiteSkyGivesAConstantTermOfOne)
{
    const float kWhite[6] = { 1, 1, 1, 1, 1, 1 };
    const SphericalHarmonicsL2 probe = ProjectFaces(kTexFormatARGBFloat, kWhite, 1);
    for (int c = 0; c < 3; ++c)
    {
        // A uniform sky has no direction, so all coefficients but the constant one cancel out over
        // the sphere. The tolerance allows for summing over 32 by 32 texels.
        EXPECT_NEAR(probe.sh[9 * c], 1.0f, 2e-3f) << c;
        for (int k = 1; k < 9; ++k)
            EXPECT_NEAR(probe.sh[9 * c + k], 0.0f, 2e-3f) << c << " " << k;
    }
}

TEST(AmbientProbeBakerTest, EightBitFacesAreLinearisedOnlyForTheLinearProbe)
{
    const float kGrey[6] = { 128, 128, 128, 128, 128, 128 };
    const SphericalHarmonicsL2 gamma = ProjectFaces(kTexFormatARGB32, kGrey, 0);
    const SphericalHarmonicsL2 linear = ProjectFaces(kTexFormatARGB32, kGrey, 1);
    EXPECT_NEAR(gamma.sh[0], 128.0f / 255.0f, 2e-3f);
    // The same grey gives about 0.502 in the gamma probe and 0.502 to the power 2.2, about 0.22,
    // in the linear one.
    EXPECT_NEAR(linear.sh[0], std::pow(128.0f / 255.0f, 2.2f), 2e-3f);
}

TEST(AmbientProbeBakerTest, ABrightUpperFaceLightsFromAbove)
{
    const float kUpOnly[6] = { 0, 0, 1, 0, 0, 0 }; // +Y face
    const SphericalHarmonicsL2 probe = ProjectFaces(kTexFormatARGBFloat, kUpOnly, 1);
    EXPECT_NEAR(probe.sh[0], 1.0f / 6.0f, 2e-3f) << "a sixth of the sphere";
    // Up is compared with the opposite and with a sideways direction, so a flipped sign or swapped
    // axes would fail.
    EXPECT_GT(LowBandIrradiance(probe, Vector3f(0, 1, 0), 1), LowBandIrradiance(probe, Vector3f(0, -1, 0), 1));
    EXPECT_GT(LowBandIrradiance(probe, Vector3f(0, 1, 0), 1), LowBandIrradiance(probe, Vector3f(1, 0, 0), 1));
}

TEST(AmbientProbeBakerTest, OtherFormatsAddNothing)
{
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    CalculateAmbientFaceProcessor processor(probe, 1);
    Image image(8, 8, kTexFormatRGB24);
    // White texels ensure that a processor reading this format would leave something in the probe.
    memset(image.GetImageData(), 255, size_t(image.GetRowBytes()) * 8);
    processor(image, 0, kCubemapOrthoBases[0][0], kCubemapOrthoBases[0][1], -kCubemapOrthoBases[0][2]);
    for (float c : probe.sh)
        EXPECT_EQ(c, 0.0f);
    // Cube faces and skybox faces are numbered differently; the table translates between them.
    EXPECT_EQ(kSixSidedSkyboxFaceOfCubeFace[2], 4) << "+Y draws skybox face 4";
    EXPECT_EQ(kSixSidedSkyboxFaceOfCubeFace[4], 0) << "+Z draws skybox face 0";
}

TEST(AmbientProbeBakerTest, ABakeWithoutASkyboxFailsWithAZeroProbe)
{
    SphericalHarmonicsL2 probe;
    // Filled with a non-zero value first, so the zeros checked below can only come from the failed
    // bake.
    for (float& c : probe.sh)
        c = 3.0f;
    EXPECT_FALSE(AmbientProbeBaker::BakeAmbientProbe(nullptr, 1, probe));
    for (float c : probe.sh)
        EXPECT_EQ(c, 0.0f);
}
