// The cube filtering core: face geometry, solid angles, the split of faces into row
// jobs, seam fix-up and the angular filter against a brute-force sum.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include "Runtime/Graphics/CubemapProcessor.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
    // Noise in [0, 1) from a fixed seed, so a failing comparison can be repeated with the same
    // cube. One generator runs on through the six faces, which gives them different content. Each
    // face holds size * size texels of four floats.
    void FillCube(CImageSurface* faces, int size, unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (int face = 0; face < 6; ++face)
        {
            faces[face].Init(size, size, 4);
            for (int i = 0; i < size * size * 4; ++i)
                faces[face].m_ImgData[i] = value(random);
        }
    }

    // Face n holds the value n in all four channels, so an average tells which faces went into it:
    // faces 0 and 4 meet at 2.0, and all six together give 15 / 6 = 2.5.
    void FillConstantFaces(CImageSurface* faces, int size)
    {
        for (int face = 0; face < 6; ++face)
        {
            faces[face].Init(size, size, 4);
            for (int i = 0; i < size * size * 4; ++i)
                faces[face].m_ImgData[i] = float(face);
        }
    }
}

// The component of largest magnitude picks the face. The table also fixes two conventions: a tie
// between x and y, as in (0.5, 0.5, 0.2), goes to face 0, and the middle of an even-sized face,
// which lies between two texels, gives the lower one (1 for size 4). Directions need not have unit
// length; (0.2, -0.9, 0.1) is passed as it is.
TEST(CubemapProcessor, DirectionsFindTheirFaceAndTexel)
{
    struct Case { float x, y, z; int size; int face, u, v; };
    const Case kCases[] = {
        {1, 0, 0, 4, 0, 1, 1},      {0.5f, 0.5f, 0.2f, 4, 0, 0, 0}, {-1, 0, 0, 4, 1, 1, 1},
        {0, 1, 0, 4, 2, 1, 1},      {0, 0, -1, 4, 5, 1, 1},         {0.2f, -0.9f, 0.1f, 8, 3, 4, 3},
    };
    for (const Case& c : kCases)
    {
        const float direction[3] = {c.x, c.y, c.z};
        // Starting at -1 keeps an output that was left unset from passing as texel 0 or face 0.
        int face = -1, u = -1, v = -1;
        VectToTexelCoord(direction, c.size, face, u, v);
        EXPECT_EQ(face, c.face) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(u, c.u) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(v, c.v) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(CubemapProcessor, EveryTexelCentreMapsBackToItsOwnTexel)
{
    const int size = 8;
    for (int face = 0; face < 6; ++face)
        for (int v = 0; v < size; ++v)
            for (int u = 0; u < size; ++u)
            {
                float direction[3];
                TexelCoordToVect(face, float(u), float(v), size, direction, kCubemapFixupNone);
                EXPECT_NEAR(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2], 1.0f, 1e-5f);
                // The inverse mapping works on the grid of texel corners: the centre lands within one texel.
                int backFace, backU, backV;
                VectToTexelCoord(direction, size, backFace, backU, backV);
                // The face has to match exactly, because even the outermost texel centre sits half
                // a texel inside its face. Only u and v get the tolerance of one.
                EXPECT_EQ(backFace, face);
                EXPECT_LE(std::abs(backU - u), 1);
                EXPECT_LE(std::abs(backV - v), 1);
            }
}

// The solid angles of all texels of a cube must add up to the full sphere, 4 * pi or about 12.566,
// at any resolution. For size 1 this means six texels of about 2.094 each.
TEST(CubemapProcessor, SolidAnglesCoverTheSphere)
{
    for (int size : {1, 4, 16})
    {
        // The sum is kept in double: size 16 adds 6 * 256 = 1536 small floats, and their rounding
        // would otherwise eat into the tolerance.
        double total = 0.0;
        for (int face = 0; face < 6; ++face)
            for (int v = 0; v < size; ++v)
                for (int u = 0; u < size; ++u)
                    total += TexelCoordSolidAngle(face, float(u), float(v), size);
        EXPECT_NEAR(total, 4.0 * std::acos(-1.0), 1e-3) << size;
    }
    // Texel (3, 3) of an 8 by 8 face touches the face centre and (0, 0) is a corner. Both cover
    // the same area of the face, but the corner is farther from the cube's centre and seen at a
    // slant, so its solid angle is smaller.
    EXPECT_GT(TexelCoordSolidAngle(0, 3.0f, 3.0f, 8), TexelCoordSolidAngle(0, 0.0f, 0.0f, 8)) << "corner texels look smaller";
}

// Up to 64 rows get one job each. Above that each job takes rows / 64 and the first also takes the
// remainder: 130 rows give 2 per job with 2 left over, so the first job has 4 and 4 + 63 * 2 =
// 130.
TEST(CubemapProcessor, FacesSplitIntoAtMostSixtyFourRowJobsTheFirstTakingTheRest)
{
    struct Case { int rows; int jobs; int firstRows; int otherRows; };
    const Case kCases[] = { {100, 64, 37, 1}, {128, 64, 2, 2}, {130, 64, 4, 2}, {10, 10, 1, 1}, {1, 1, 1, 1} };
    CubemapConvolutionParams params;
    for (const Case& c : kCases)
    {
        // The split may fill the whole array, so a caller has to provide kCubemapMaxJobsPerFace
        // entries even for a small face.
        CubemapConvolutionData jobs[kCubemapMaxJobsPerFace];
        ASSERT_EQ(SplitFaceIntoRowJobs(3, c.rows, &params, jobs), c.jobs) << c.rows;
        EXPECT_EQ(jobs[0].endRow - jobs[0].firstRow, c.firstRows) << c.rows;
        // Carries the end of one job to the start of the next. Together with the final comparison
        // against the row count, this shows that no row is skipped or filtered twice.
        int next = 0;
        for (int i = 0; i < c.jobs; ++i)
        {
            EXPECT_EQ(jobs[i].firstRow, next) << "rows follow each other";
            EXPECT_EQ(jobs[i].face, 3);
            // The jobs hold a pointer to the caller's parameters and not a copy, so the parameters
            // must outlive the jobs.
            EXPECT_EQ(jobs[i].params, &params);
            if (i > 0)
            {
                EXPECT_EQ(jobs[i].endRow - jobs[i].firstRow, c.otherRows) << c.rows;
            }
            next = jobs[i].endRow;
        }
        EXPECT_EQ(next, c.rows);
    }
}

// On a 1 by 1 face the single texel belongs to all four edges and corners at once, so there is no
// seam to blend inward from. Fix-up types 1 to 7 must all give the mean of the six faces, (0 + 1 +
// 2 + 3 + 4 + 5) / 6 = 2.5, even with a width of 3 that exceeds the face.
TEST(CubemapProcessor, ATinyCubeAveragesItsSixFacesWhateverTheFixUp)
{
    for (int type = 1; type <= 7; ++type)
    {
        CImageSurface faces[6];
        FillConstantFaces(faces, 1);
        FixupCubeEdges(faces, type, 3);
        for (int face = 0; face < 6; ++face)
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(faces[face].m_ImgData[c], 2.5f) << "type " << type;
    }
}

TEST(CubemapProcessor, SeamFixUpMakesEdgesAndCornersAgreeAndPullsOnlyWithinItsWidth)
{
    // The edge texel itself counts towards the width, so the number of texels pulled behind it is
    // width - 1: width 4 pulls texels 1 to 3, and width 1 changes the edge alone.
    struct Case { int type; int width; int pulled; };
    const Case kCases[] = { {1, 1, 0}, {2, 4, 3}, {3, 4, 3}, {4, 2, 1}, {0, 4, 0} };
    for (const Case& c : kCases)
    {
        CImageSurface faces[6];
        FillConstantFaces(faces, 8);
        FixupCubeEdges(faces, c.type, c.width);
        if (c.type == 0)
        {
            EXPECT_FLOAT_EQ(faces[0].GetSurfaceTexelPtr(0, 3)[0], 0.0f) << "no fix-up";
            continue;
        }
        // Face 0's left edge meets face 4's right edge; its top-left corner is corner 7 with faces 2 and 4.
        EXPECT_FLOAT_EQ(faces[0].GetSurfaceTexelPtr(0, 3)[0], 2.0f) << "type " << c.type;
        EXPECT_FLOAT_EQ(faces[4].GetSurfaceTexelPtr(7, 3)[0], 2.0f);
        // Three faces share a corner: (0 + 2 + 4) / 3 = 2. On face 2 this differs from a plain
        // edge mean, which would be 1 with face 0 or 3 with face 4.
        EXPECT_NEAR(faces[0].GetSurfaceTexelPtr(0, 0)[0], 2.0f, 1e-5f) << "corner of faces 0, 2 and 4";
        EXPECT_NEAR(faces[2].GetSurfaceTexelPtr(7, 7)[0], 2.0f, 1e-5f);
        for (int k = 1; k <= c.pulled; ++k)
        {
            EXPECT_GT(faces[0].GetSurfaceTexelPtr(k, 3)[0], 0.0f) << "type " << c.type << " texel " << k << " inward is pulled";
        }
        // The next texel inward is as far from every edge as the fix-up reaches.
        if (c.pulled < 3)
        {
            EXPECT_FLOAT_EQ(faces[0].GetSurfaceTexelPtr(c.pulled + 1, 3)[0], 0.0f) << "type " << c.type << " stops at its width";
        }
    }
}

// Compares the filter with a sum over all 384 texels of the cube. The expected value divides by
// the number of texels in the cone, so a corner texel counts as much as a central one.
TEST(CubemapProcessor, TheDiscFilterWithoutWeightsIsThePlainAverageOfTheCone)
{
    const int size = 8;
    CImageSurface source[6];
    FillCube(source, size, 7);
    PrecomputeContext context(kCubemapAngleLUTSize);
    const float coneAngle = 50.0f;
    // Must come before the loop, as both the brute-force sum and the filter read the texel
    // directions in context.normalizer.
    PrecomputeFilterLookupTables(context, kCubemapFilterDisc, size, coneAngle, kCubemapFixupNone);
    const float texelAngle = std::atan2(1.0f, float(size)) * 57.295776f;
    const float halfAngle = coneAngle / 2.0f;
    // Rounded up so that the extents cover the whole cone: a texel spans about 7.1 degrees, 25 /
    // 7.1 is about 3.5, and the radius becomes 4. A radius of 3 would reach only some 21 degrees.
    // Texels taken in beyond the cone are dropped by the threshold.
    const int radius = int(std::ceil(halfAngle / texelAngle));
    const float threshold = std::cos(halfAngle / 57.295776f);
    // One centre on an axis, one near an edge, one near a corner and one slightly off face 5's
    // axis, so the cone also has to gather texels across face borders.
    const float centres[][3] = {{1, 0, 0}, {0.7f, 0.7f, 0.1f}, {0.58f, -0.57f, 0.58f}, {-0.1f, 0.2f, -1.0f}};
    for (const float* raw : centres)
    {
        float centre[3] = {raw[0], raw[1], raw[2]};
        const float length = std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]);
        // The threshold is the cosine of the half angle, and a dot product equals a cosine only
        // between unit vectors.
        for (float& c : centre)
            c /= length;
        double expected[4] = {};
        int count = 0;
        for (int face = 0; face < 6; ++face)
            for (int v = 0; v < size; ++v)
                for (int u = 0; u < size; ++u)
                {
                    const float* normal = context.normalizer[face].GetSurfaceTexelPtr(u, v);
                    if (centre[0] * normal[0] + centre[1] * normal[1] + centre[2] * normal[2] < threshold)
                        continue;
                    ++count;
                    for (int c = 0; c < 4; ++c)
                        expected[c] += source[face].GetSurfaceTexelPtr(u, v)[c];
                }
        // Guards the division below and makes sure a real average is tested, not the copy of a
        // single texel.
        ASSERT_GT(count, 1);
        CBBoxInt32 extents[6];
        // Each centre starts from cleared extents; the boxes are then determined for it and last
        // handed to the filter.
        ClearFilterExtents(extents);
        DetermineFilterExtents(centre, size, radius, extents);
        float texel[4];
        ProcessFilterExtents(centre, threshold, extents, context.normalizer, source, texel, kCubemapFilterDisc, false, 1.0f, 0, context);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(texel[c], expected[c] / count, 1e-4) << "centre " << centre[0] << " " << centre[1] << " " << centre[2];
    }
}

// A dot product of unit vectors is at most 1, so a threshold of 2 rejects each texel and leaves no
// weight to divide by. The filter must then return the texel under the centre direction, which for
// (0, 0, -1) at size 4 is (1, 1) on face 5.
TEST(CubemapProcessor, AFilterThatAdmitsNoTexelCopiesTheCentreTexel)
{
    CImageSurface source[6];
    FillCube(source, 4, 3);
    PrecomputeContext context(kCubemapAngleLUTSize);
    BuildNormalizerSolidAngleCubemap(4, context.normalizer, kCubemapFixupNone);
    const float centre[3] = {0, 0, -1};
    CBBoxInt32 extents[6];
    ClearFilterExtents(extents);
    DetermineFilterExtents(centre, 4, 1, extents);
    float texel[4];
    ProcessFilterExtents(centre, 2.0f, extents, context.normalizer, source, texel, kCubemapFilterGaussian, true, 1.0f, 0, context);
    // Compared byte for byte, since a copied texel carries no rounding.
    EXPECT_EQ(std::memcmp(texel, source[5].GetSurfaceTexelPtr(1, 1), sizeof(texel)), 0);
}

// Averaging equal values must give the same value whatever the cone, the weights and the seam
// fix-up do, so any drift points to weights that are not normalised. The four levels are 8, 4, 2
// and 1 texels wide, with cone angles of 0, 30, 60 and 90 degrees.
TEST(CubemapProcessor, AMipChainOfAUniformCubeStaysUniformAndReportsItsProgress)
{
    CImageSurface source[6];
    for (CImageSurface& face : source)
    {
        face.Init(8, 8, 4);
        for (int i = 0; i < 8 * 8 * 4; ++i)
            face.m_ImgData[i] = 0.25f;
    }
    CImageSurface chain[4][6];
    for (int level = 0; level < 4; ++level)
        for (CImageSurface& face : chain[level])
            face.Init(8 >> level, 8 >> level, 4);
    CubemapgenOptions options;
    for (int i = 0; i < 4; ++i)
        options.coneAngles[i] = 30.0f * i;
    options.fixupType = kCubemapFixupWarp;
    options.fixupWidth = 1;
    options.kernelLimit = 32;
    std::vector<float> progress;
    // The callback captures nothing and reaches the vector through progressData, so the vector has
    // to live until the filter returns.
    options.progressCallback = [](float value, void* data) { static_cast<std::vector<float>*>(data)->push_back(value); };
    options.progressData = &progress;
    FilterCubeMapMipChain(source, chain, 4, options);
    for (int level = 0; level < 4; ++level)
        for (const CImageSurface& face : chain[level])
            for (int i = 0; i < face.m_Width * face.m_Height * 4; ++i)
                ASSERT_NEAR(face.m_ImgData[i], 0.25f, 1e-5f) << "level " << level;
    // Levels 1 to 3 report once per face, 3 * 6 = 18; level 0 reports nothing.
    ASSERT_EQ(progress.size(), 18u) << "six faces on each filtered level";
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
}

// A constant is carried by the first harmonic alone, and the others integrate to zero over the
// sphere. Summed over just 96 texels they leave a small residue, hence a wider tolerance than for
// the mip chain.
TEST(CubemapProcessor, TheHarmonicsFilterOfAUniformCubeIsUniform)
{
    CImageSurface source[6];
    CImageSurface destination[6];
    for (int face = 0; face < 6; ++face)
    {
        source[face].Init(4, 4, 4);
        destination[face].Init(2, 2, 4);
        for (int i = 0; i < 4 * 4 * 4; ++i)
            source[face].m_ImgData[i] = 0.5f;
    }
    PrecomputeContext context(kCubemapAngleLUTSize);
    SHFilterCubeMap(source, destination, true, kCubemapFixupNone, context);
    for (const CImageSurface& face : destination)
        for (int i = 0; i < 2 * 2 * 4; ++i)
            EXPECT_NEAR(face.m_ImgData[i], 0.5f, 1e-3f) << "the higher bands of a coarse sampling nearly cancel";
}

// Results must match bit for bit, so a texel may not depend on which thread filters its row or on
// the order in which jobs finish.
TEST(CubemapProcessor, RowJobsOnTheWorkersGiveWhatTheCallingThreadGives)
{
    CImageSurface source[6];
    FillCube(source, 32, 11);
    CubemapgenOptions options;
    for (int i = 0; i < 4; ++i)
        options.coneAngles[i] = 20.0f * float(i);
    options.kernelLimit = 8;
    CImageSurface alone[4][6];
    CImageSurface shared[4][6];
    for (int level = 0; level < 4; ++level)
        for (int face = 0; face < 6; ++face)
        {
            alone[level][face].Init(32 >> level, 32 >> level, 4);
            shared[level][face].Init(32 >> level, 32 >> level, 4);
        }
    // The first run is meant to go without a queue. If one were already present, both runs would
    // take the same path and the comparison would prove nothing.
    ASSERT_EQ(GetJobQueue(), nullptr);
    FilterCubeMapMipChain(source, alone, 4, options);
    CreateJobSystem();
    FilterCubeMapMipChain(source, shared, 4, options);
    // Takes the queue down again, so that a later test that expects none still finds none.
    DestroyJobSystem();
    for (int level = 1; level < 4; ++level)
        for (int face = 0; face < 6; ++face)
        {
            const size_t bytes = sizeof(float) * size_t(alone[level][face].m_Width) * alone[level][face].m_Height * 4;
            EXPECT_EQ(std::memcmp(alone[level][face].m_ImgData, shared[level][face].m_ImgData, bytes), 0) << "level " << level << " face " << face;
        }
}
