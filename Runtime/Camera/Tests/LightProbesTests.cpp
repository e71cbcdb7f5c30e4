// Baked light probes: their stored form, coefficient access, probe-set lookups and
// the interpolation walk through the cells, on data made by our probe baker.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Tools/ProbeBaker/LightProbeBaker.h"

namespace
{
    class LightProbesTest : public ::testing::Test
    {
    protected:
        // Remembers each object so that TearDown can destroy it, even after a failed ASSERT ends
        // the test early. A test that destroys one itself must also take it out of m_Made.
        LightProbes* Make()
        {
            LightProbes* probes = static_cast<LightProbes*>(Object::Produce(LightProbes::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            probes->Reset();
            m_Made.push_back(probes);
            return probes;
        }
        void TearDown() override
        {
            for (LightProbes* probes : m_Made)
                DestroySingleObject(probes);
        }

        // A box of eight probes whose red coefficient 0 is the probe's x and green
        // coefficient 0 its y, so a correct blend reproduces the point's x and y.
        LightProbes* MakeBox(const Vector3f& minimum = Vector3f(-1, -1, -1), const Vector3f& maximum = Vector3f(1, 1, 1))
        {
            std::vector<Vector3f> positions;
            std::vector<std::array<int, 4> > tetrahedra;
            MakeLightProbeBoxLayout(minimum, maximum, positions, tetrahedra);
            LightProbes::LightProbeData data;
            EXPECT_TRUE(BakeLightProbeData(positions, tetrahedra, data));
            LightProbes* probes = Make();
            // Setting the probe data resets the coefficients to one zero probe per position, so
            // the baked values have to follow it. In the other order they would be lost.
            probes->SetLightProbeData(data);
            std::vector<SphericalHarmonicsL2> baked(positions.size());
            for (size_t i = 0; i < positions.size(); ++i)
            {
                baked[i].SetZero();
                // A probe holds 27 floats, nine for each colour, so index 0 is the first red and
                // index 9 the first green coefficient. Blending with weights that sum to 1
                // reproduces a linear function exactly, which lets tests compare the result with
                // the point itself.
                baked[i].sh[0] = positions[i].x;
                baked[i].sh[9] = positions[i].y;
            }
            // The pointer and count are passed from a local vector that ends with this function,
            // while the probes live on.
            probes->SetBakedCoefficients(baked.data(), int(baked.size()));
            return probes;
        }

        std::vector<LightProbes*> m_Made;
    };

    // Builds a hash from its two 64-bit words, the form in which the ordering compares it.
    Hash128 HashOf(uint64_t low, uint64_t high)
    {
        Hash128 hash;
        hash.hashData.u64[0] = low;
        hash.hashData.u64[1] = high;
        return hash;
    }

    ProbeSetIndex SetOf(const Hash128& hash, int offset, int size)
    {
        ProbeSetIndex set;
        set.m_Hash = hash;
        set.m_Offset = offset;
        set.m_Size = size;
        return set;
    }

    float WeightSum(const Vector4f& w) { return w.x + w.y + w.z + w.w; }
}

TEST_F(LightProbesTest, TheStoredFormListsMatricesRowByRowAndRoundTripsByteForByte)
{
    LightProbes* source = MakeBox();
    LightProbes::LightProbeData data = source->GetData();
    // Gives the first cell a matrix whose elements are their own storage positions, so that any
    // change of order shows up in the bytes.
    data.m_Tetrahedralization.m_Tetrahedra[0].matrix = Matrix3x4f();
    for (int i = 0; i < 12; ++i)
        data.m_Tetrahedralization.m_Tetrahedra[0].matrix.m_Data[i] = float(i);
    // The baker has made one set already, so this becomes index 1, the value the map stores for
    // its hash.
    data.m_ProbeSets.push_back(SetOf(HashOf(7, 9), 3, 2));
    data.m_NonTetrahedralizedProbeSetIndexMap[HashOf(7, 9)] = 1;
    // Copied out before the next call, because setting the data replaces the coefficients with
    // zeros.
    dynamic_array<SphericalHarmonicsL2> baked = source->GetBakedCoefficients();
    source->SetLightProbeData(data);
    // Index 26 is the last float of a probe. Marking it with the probe's number catches a record
    // that is cut short or shifted: probe 5 holds 5.5.
    for (size_t i = 0; i < baked.size(); ++i)
        baked[i].sh[26] = 0.5f + float(i);
    source->SetBakedCoefficients(baked.data(), int(baked.size()));

    const Bytes written = WriteObjectStream<false>(*source);
    // Empty name (4 bytes), cell count (4), indices and neighbours (32): then the matrix.
    ASSERT_GT(written.size(), 88u);
    float stored[12];
    // The matrix starts at byte 4 + 4 + 32 = 40 and takes 12 floats or 48 bytes, hence the minimum
    // of 88. Copying the bytes avoids reading floats through a byte pointer.
    memcpy(stored, written.data() + 40, sizeof(stored));
    // Memory holds three rows by four columns, column after column, so row r and column c sit at c
    // * 3 + r. The first row is therefore 0, 3, 6, 9.
    const float kRowByRow[12] = { 0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11 };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(stored[i], kRowByRow[i]) << "stored element " << i;

    // Runs once in native byte order and once swapped. Each form is read into a new object and
    // written again in the same order.
    for (bool swapped : { false, true })
    {
        LightProbes* target = Make();
        const Bytes bytes = swapped ? WriteObjectStream<true>(*source) : written;
        if (swapped)
            ReadObjectStream<true>(*target, bytes);
        else
            ReadObjectStream<false>(*target, bytes);
        const Bytes again = swapped ? WriteObjectStream<true>(*target) : WriteObjectStream<false>(*target);
        // The sizes have to match first, or the comparison below could read past the shorter
        // buffer.
        ASSERT_EQ(again.size(), bytes.size()) << swapped;
        EXPECT_EQ(0, memcmp(again.data(), bytes.data(), bytes.size())) << swapped;

        const LightProbes::LightProbeData& read = target->GetData();
        ASSERT_EQ(read.m_Tetrahedralization.m_Tetrahedra.size(), data.m_Tetrahedralization.m_Tetrahedra.size());
        // Equal bytes alone would also result if reading and writing made the same mistake, so
        // single values are checked too. Row 1, column 2 is element 2 * 3 + 1 = 7.
        EXPECT_EQ(read.m_Tetrahedralization.m_Tetrahedra[0].matrix.Get(1, 2), 7.0f);
        EXPECT_EQ(read.m_Tetrahedralization.m_Tetrahedra[3].neighbors[2], data.m_Tetrahedralization.m_Tetrahedra[3].neighbors[2]);
        EXPECT_EQ(read.m_Tetrahedralization.m_HullRays.size(), 8u);
        EXPECT_EQ(read.GetNumProbes(), 8);
        ASSERT_EQ(read.m_ProbeSets.size(), 2u);
        EXPECT_TRUE(read.m_ProbeSets[1].m_Hash == HashOf(7, 9));
        EXPECT_EQ(target->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(HashOf(7, 9)), std::make_pair(3, 2));
        ASSERT_EQ(target->GetBakedCoefficients().size(), 8u);
        EXPECT_EQ(target->GetBakedCoefficients()[5].sh[26], 5.5f);
        EXPECT_TRUE(read.m_Tetrahedralization.GetHash() == data.m_Tetrahedralization.GetHash());
    }
}

TEST_F(LightProbesTest, SettingProbeDataLeavesOneZeroProbePerPosition)
{
    // Starts from a box with eight non-zero probes, so that neither the old values nor the old
    // count may survive the change to ten positions.
    LightProbes* probes = MakeBox();
    LightProbes::LightProbeData data;
    data.m_Positions.resize(10);
    probes->SetLightProbeData(data);
    ASSERT_EQ(probes->GetBakedCoefficients().size(), 10u);
    for (const SphericalHarmonicsL2& probe : probes->GetBakedCoefficients())
        for (float c : probe.sh)
            EXPECT_EQ(c, 0.0f);
    // An address that is only compared and never followed. It shows whether the failed lookup
    // wrote to its output; null would not tell that apart from a cleared pointer.
    const Vector3f* position = reinterpret_cast<const Vector3f*>(0x1);
    EXPECT_FALSE(probes->GetData().GetPosition(10, &position));
    EXPECT_EQ(position, reinterpret_cast<const Vector3f*>(0x1)) << "a miss leaves the output alone";
    EXPECT_TRUE(probes->GetData().GetPosition(9, &position));
}

TEST_F(LightProbesTest, CombinedProbesAddTheWeightedRealtimePartAndTolerateShortArrays)
{
    LightProbes* probes = Make();
    LightProbes::LightProbeData data;
    data.m_Positions.resize(3);
    probes->SetLightProbeData(data);
    // Leaves three positions with no baked coefficients at all. The lookups below must treat the
    // absent part as zero and not read past the array.
    probes->SetBakedCoefficients(nullptr, 0); // a baked array shorter than the probes

    dynamic_array<SphericalHarmonicsL1> realtime(3, kMemTempAlloc);
    for (SphericalHarmonicsL1& probe : realtime)
        probe.SetZero();
    // A first-order probe has four floats per colour: the constant, then the x, y and z terms.
    // These four are the red ones.
    const float kRed[4] = { 1, 2, 3, 4 };
    memcpy(realtime[1].sh, kRed, sizeof(kRed));
    probes->SetRealtimeCoefficients(&realtime);
    ASSERT_EQ(probes->GetRealtimeCoefficients(), &realtime);

    SphericalHarmonicsL2 combined;
    EXPECT_TRUE(probes->GetCombinedProbe(1, 0.5f, combined));
    // The realtime part is halved and reordered, because the nine-term form keeps its linear terms
    // as y, z, x. The constant 1 gives 0.5, y = 3 gives 1.5 at index 1, z = 4 gives 2.0 at index 2
    // and x = 2 gives 1.0 at index 3.
    const float kExpected[9] = { 0.5f, 1.5f, 2.0f, 1.0f, 0, 0, 0, 0, 0 };
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(combined.sh[i], kExpected[i]) << i;
    for (int i = 9; i < 27; ++i)
        EXPECT_EQ(combined.sh[i], 0.0f) << i;

    // An array one short keeps the attachment; null detaches.
    dynamic_array<SphericalHarmonicsL1> shorter(2, kMemTempAlloc);
    // Two entries can't cover three probes, so the call is refused and the earlier array stays
    // attached.
    probes->SetRealtimeCoefficients(&shorter);
    EXPECT_EQ(probes->GetRealtimeCoefficients(), &realtime);
    // The owner may shrink its array: entries past its length add nothing.
    realtime.resize(1);
    // The attachment is a pointer and not a copy, so the shrunk length is seen at once. Probe 1 is
    // now past the end, and the lookup still succeeds with nothing added.
    EXPECT_TRUE(probes->GetCombinedProbe(1, 1.0f, combined));
    EXPECT_EQ(combined.sh[0], 0.0f);
    // Detaches before the local array goes out of scope; the probes themselves live on until
    // TearDown.
    probes->SetRealtimeCoefficients(nullptr);
    EXPECT_EQ(probes->GetRealtimeCoefficients(), nullptr);

    dynamic_array<SphericalHarmonicsL1> l1(2, kMemTempAlloc);
    l1[0].SetZero();
    l1[1].SetZero();
    // Green starts at index 4 in the four-term form and at 9 in the nine-term form. The x term
    // moves from second to fourth place within its colour, so 4 + 1 becomes 9 + 3.
    l1[1].sh[4 + 1] = 6.0f; // green x term
    probes->SetBakedCoefficients(l1);
    // The baked array takes the length of the one passed in, two, although there are three
    // positions.
    ASSERT_EQ(probes->GetBakedCoefficients().size(), 2u);
    EXPECT_EQ(probes->GetBakedCoefficients()[1].sh[9 + 3], 6.0f) << "the x term lands on coefficient 3";
}

TEST_F(LightProbesTest, ProbeSetsAreFoundByHashInLittleEndianWordOrder)
{
    // Byte 7 decides over byte 0 of the first word; the second word only breaks ties.
    Hash128 byte7;
    // In little-endian order byte 7 is the top byte of the first word, so this hash is 2^56 there
    // against 255 for the other. A plain byte-by-byte comparison would meet 0xFF first and order
    // them the other way round.
    byte7.hashData.bytes[7] = 1;
    Hash128 byte0;
    byte0.hashData.bytes[0] = 0xFF;
    // Makes the second word larger as well, to show that it has no say while the first words
    // differ.
    byte0.hashData.bytes[8] = 0xFF;
    EXPECT_TRUE(Hash128Order()(byte0, byte7));
    EXPECT_FALSE(Hash128Order()(byte7, byte0));
    EXPECT_TRUE(Hash128Order()(HashOf(5, 1), HashOf(5, 2)));

    LightProbes* probes = Make();
    dynamic_array<ProbeSetIndex> sets(kMemTempAlloc);
    // Added from the highest hash to the lowest, so the ascending order expected below must come
    // from sorting.
    sets.push_back(SetOf(HashOf(30, 0), 30, 3));
    sets.push_back(SetOf(HashOf(20, 0), 20, 2));
    sets.push_back(SetOf(HashOf(10, 0), 10, 1));
    probes->SetPendingData(sets);
    const LightProbes::PendingProbeSets& pending = probes->GetPendingData();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0].second.m_Offset, 10);
    EXPECT_EQ(pending[2].second.m_Offset, 30);
    // The offsets match the hashes' first words, which makes it plain which set was found. An
    // unknown hash gives -1.
    EXPECT_EQ(LightProbes::GetPendingCoefficientsOffset(pending, HashOf(20, 0)), 20);
    EXPECT_EQ(LightProbes::GetPendingCoefficientsOffset(pending, HashOf(99, 0)), -1);

    LightProbes::LightProbeData data;
    data.m_ProbeSets.push_back(SetOf(HashOf(1, 0), 4, 6));
    data.m_NonTetrahedralizedProbeSetIndexMap[HashOf(1, 0)] = 0;
    // Only one set exists, so index 5 must be checked against the array before use. The lookup
    // answers as it does for an unknown hash: offset -1 and size 0.
    data.m_NonTetrahedralizedProbeSetIndexMap[HashOf(2, 0)] = 5; // names a set that is not there
    probes->SetLightProbeData(data);
    EXPECT_EQ(probes->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(HashOf(1, 0)), std::make_pair(4, 6));
    EXPECT_EQ(probes->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(HashOf(3, 0)), std::make_pair(-1, 0));
    EXPECT_EQ(probes->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(HashOf(2, 0)), std::make_pair(-1, 0));
}

TEST_F(LightProbesTest, TheTetrahedralizationHashFollowsEveryCellAndHullRay)
{
    ProbeSetTetrahedralization empty;
    EXPECT_TRUE(empty.GetHash() == Hash128());
    LightProbes* probes = MakeBox();
    // Works on a copy, so the change to one hull ray below does not touch the probes' own data.
    ProbeSetTetrahedralization copy = probes->GetData().m_Tetrahedralization;
    const Hash128 before = copy.GetHash();
    EXPECT_FALSE(before == Hash128());
    copy.m_HullRays[4].y += 0.25f;
    EXPECT_FALSE(copy.GetHash() == before);
}

TEST(LightProbeInterpolationTest, HullEquationsGiveTheSweepParameter)
{
    struct Case { bool cubic; float a, b, c, t; };
    // The cubic has an implied leading 1, t^3 + a t^2 + b t + c, while the quadratic is a t^2 + b
    // t + c. With a = 0 the quadratic becomes linear, 2t - 4 = 0 giving 2, and with b = 0 too
    // there is nothing to divide by.
    const Case kCases[] = {
        { true, 0, 0, -8, 2 },   // t^3 = 8
        { true, -6, 11, -6, 3 }, // roots 1, 2, 3: the largest
        { false, 1, 0, -4, 2 },
        { false, 0, 2, -4, 2 },  // linear
        { false, 0, 0, 5, 0 },   // nothing to solve: stay on the hull triangle
        { false, 1, 0, 4, 0 },   // no real root
    };
    for (const Case& c : kCases)
    {
        const float t = c.cubic ? LightProbeUtils::SolveHullCubic(c.a, c.b, c.c) : LightProbeUtils::SolveHullQuadratic(c.a, c.b, c.c);
        EXPECT_NEAR(t, c.t, 1e-4f) << (c.cubic ? "cubic " : "quadratic ") << c.a << " " << c.b << " " << c.c;
    }
}

TEST(LightProbeInterpolationTest, TheWalkLeavesAcrossTheFaceOfTheSmallestWeight)
{
    // Cell 0 has weights equal to the point's coordinates; cells 1-4 hold every point.
    struct Case { Vector3f p; int expectedCell; };
    // The fourth weight is 1 minus the other three. For (0.5, 0.5, 0.5) it is -0.5, the smallest,
    // so the walk goes to neighbour 3, which is cell 4. The first two points have a tie for the
    // smallest weight, and the expected cells show that the later one wins: x and y are both -0.2,
    // and y leads to cell 2.
    const Case kCases[] = { { Vector3f(-0.2f, -0.2f, 0.5f), 2 }, { Vector3f(0.3f, -0.1f, -0.1f), 3 },
                            { Vector3f(-0.5f, 0.2f, 0.2f), 1 }, { Vector3f(0.5f, 0.5f, 0.5f), 4 } };
    for (const Case& c : kCases)
    {
        LightProbes::LightProbeData data;
        // The four probes share the origin, so a point's offset from the last corner is the point
        // itself.
        data.m_Positions.resize(4);
        std::vector<Tetrahedron> cells(5);
        // Each cell names four valid probes, since a negative fourth index would mark it as a hull
        // cell.
        for (int k = 0; k < 5; ++k)
            for (int i = 0; i < 4; ++i)
                cells[k].indices[i] = i;
        // Neighbour i lies across the face opposite corner i, so the number of the cell reached
        // tells which weight was chosen.
        for (int i = 0; i < 4; ++i)
            cells[0].neighbors[i] = i + 1;
        cells[0].matrix.Get(0, 0) = cells[0].matrix.Get(1, 1) = cells[0].matrix.Get(2, 2) = 1.0f;
        data.m_Tetrahedralization.SetTetrahedra(cells.data(), cells.data() + cells.size());
        // A hint outside the cells must not be used as an index; the walk then begins at cell 0,
        // as the single step counted below confirms.
        int hint = -7;
        Vector4f weights;
        float t = 0;
        int steps = -1;
        data.GetLightProbeInterpolationWeights(c.p, hint, weights, t, steps);
        EXPECT_EQ(hint, c.expectedCell) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_EQ(steps, 1);
    }
}

TEST_F(LightProbesTest, PointsInsideTheBoxBlendFourProbesLinearly)
{
    LightProbes* probes = MakeBox();
    const int cellCount = int(probes->GetData().m_Tetrahedralization.m_Tetrahedra.size());
    std::mt19937 random(7);
    std::uniform_real_distribution<float> inside(-0.99f, 0.99f);
    for (int i = 0; i < 200; ++i)
    {
        const Vector3f p(inside(random), inside(random), inside(random));
        // The remainder lies between 0 and n + 1, so the hint runs from -1 to n. That covers one
        // bad value on each side as well as starts in hull cells, from which the walk has to come
        // back inside.
        int hint = int(random() % unsigned(cellCount + 2)) - 1; // includes -1 and n
        Vector4f weights;
        float t = 0;
        SphericalHarmonicsL2 probe;
        probes->GetInterpolatedLightProbe(p, 1.0f, hint, weights, t, probe);
        ASSERT_GE(hint, 0);
        // The box is made of six inner cells, stored before the hull cells, so an index below 6
        // means the point was found inside.
        ASSERT_LT(hint, 6) << "an inner cell";
        EXPECT_GE(weights.x, 0.0f);
        EXPECT_GE(weights.y, 0.0f);
        EXPECT_GE(weights.z, 0.0f);
        EXPECT_GE(weights.w, 0.0f);
        EXPECT_NEAR(WeightSum(weights), 1.0f, 1e-5f);
        // Red coefficient 0 equals x at each corner, so a correct blend gives back the point's own
        // x; green does the same for y. Wrong weights would show up here even if they summed to 1.
        EXPECT_NEAR(probe.sh[0], p.x, 1e-4f);
        EXPECT_NEAR(probe.sh[9], p.y, 1e-4f);
    }
}

TEST_F(LightProbesTest, PointsOutsideTheHullAreLitByTheThreeProbesOfAHullCell)
{
    // The box ends at 1 on each axis. The points lie beyond a single face, except for (3, 3, 3),
    // which lies out past a corner.
    LightProbes* probes = MakeBox();
    const struct { Vector3f p; } kPoints[] = { { Vector3f(0.2f, 0.3f, 5.0f) }, { Vector3f(-4.0f, 0.1f, -0.2f) }, { Vector3f(3, 3, 3) },
                                               { Vector3f(0.5f, -9.0f, 0.5f) } };
    for (const auto& point : kPoints)
    {
        int hint = 0;
        Vector4f weights;
        // Starts negative, so the check for a positive value below can only pass if the lookup
        // wrote it.
        float t = -1;
        SphericalHarmonicsL2 probe;
        probes->GetInterpolatedLightProbe(point.p, 1.0f, hint, weights, t, probe);
        EXPECT_GE(hint, 6) << "a hull cell";
        // A hull cell has three probes and no fourth, so this weight is set to exactly 0. The
        // other three come from solving an equation and are allowed a small rounding error.
        EXPECT_EQ(weights.w, 0.0f);
        EXPECT_GE(weights.x, -1e-5f);
        EXPECT_GE(weights.y, -1e-5f);
        EXPECT_GE(weights.z, -1e-5f);
        EXPECT_NEAR(WeightSum(weights), 1.0f, 1e-4f);
        EXPECT_GT(t, 0.0f) << "swept outwards";
        // The probe stays within the range of the box's probes.
        EXPECT_LE(std::fabs(probe.sh[0]), 1.0f + 1e-4f);
    }
    // A point straight out of a face's centre is lit by that face's probes alone.
    int hint = 0;
    Vector4f weights;
    float t = 0;
    SphericalHarmonicsL2 probe;
    // Only z is out of range, so the nearest part of the hull is the face at z = 1.
    probes->GetInterpolatedLightProbe(Vector3f(0.9f, 0.1f, 3.0f), 1.0f, hint, weights, t, probe);
    const Tetrahedron& cell = probes->GetData().m_Tetrahedralization.m_Tetrahedra[hint];
    // Each of the three probes must lie on that face. The hull triangles around the sides would
    // bring in a probe at z = -1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(probes->GetData().m_Positions[cell.indices[i]].z, 1.0f);
}

TEST_F(LightProbesTest, AHullCellSendsPointsOnItsInnerSideToTheCellBehindIt)
{
    LightProbes* probes = MakeBox();
    const LightProbes::LightProbeData& data = probes->GetData();
    // The first hull cell, directly after the six inner ones. The negative fourth index checked
    // next is what marks it as such.
    const Tetrahedron& hull = data.m_Tetrahedralization.m_Tetrahedra[6];
    ASSERT_LT(hull.indices[3], 0);
    Vector3f corners[3];
    for (int i = 0; i < 3; ++i)
        corners[i] = data.m_Positions[hull.indices[i]];
    Vector4f weights;
    float t = 0;
    // The origin is the centre of the box and so lies behind each hull triangle, which makes it a
    // point this cell should not keep.
    GetBarycentricCoordinatesForOuterCell(corners, data.m_Tetrahedralization.m_HullRays, Vector3f(0, 0, 0), hull, weights, t);
    EXPECT_EQ(weights.x, 0.0f);
    // A fourth weight of -1 is the smallest of the four. The walk leaves across the face of the
    // smallest weight, so it moves to neighbour 3, the inner cell behind the triangle.
    EXPECT_EQ(weights.w, -1.0f);
    EXPECT_LT(t, 0.0f);
}

TEST_F(LightProbesTest, WithoutCellsOrProbesTheLookupIsEmpty)
{
    LightProbes* probes = Make();
    // The hint, the weights and the coefficients all start with non-zero values, so the zeros
    // expected below have to be written by the lookup itself.
    int hint = 3;
    Vector4f weights(1, 1, 1, 1);
    float t = 0;
    SphericalHarmonicsL2 probe;
    for (float& c : probe.sh)
        c = 9.0f;
    probes->GetInterpolatedLightProbe(Vector3f(1, 2, 3), 1.0f, hint, weights, t, probe);
    // The value for no cell. It may be passed back in as the next hint, as the random hints in the
    // box test show.
    EXPECT_EQ(hint, -1);
    EXPECT_EQ(WeightSum(weights), 0.0f);
    for (float c : probe.sh)
        EXPECT_EQ(c, 0.0f);
}

TEST_F(LightProbesTest, DamagedCellsNeverLeadTheWalkOutsideItsArrays)
{
    LightProbes* box = MakeBox();
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round)
    {
        // A new copy for each round, so that the damage does not build up from one round to the
        // next.
        LightProbes::LightProbeData data = box->GetData();
        dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
        for (int k = 0; k < 4; ++k)
        {
            Tetrahedron& cell = cells[random() % cells.size()];
            // Gives -20 to 19, which covers negative numbers, valid ones and numbers past the
            // eight probes and the last cell.
            const int value = int(random() % 40) - 20;
            if (random() % 2)
                cell.indices[random() % 4] = value;
            else
                cell.neighbors[random() % 4] = value;
        }
        // The box has eight hull rays, so 0 to 7 remain and some hull cells may now refer to
        // missing ones.
        if (round % 3 == 0)
            data.m_Tetrahedralization.m_HullRays.resize(random() % 8);
        LightProbes* probes = Make();
        probes->SetLightProbeData(data);
        int hint = int(random() % 30) - 10;
        Vector4f weights;
        float t = 0;
        SphericalHarmonicsL2 probe;
        // Whole coordinates from -4 to 4 put points both inside the box and far outside it, so
        // damaged inner and hull cells are both walked.
        probes->GetInterpolatedLightProbe(Vector3f(float(random() % 9) - 4, 0.3f, float(random() % 9) - 4), 1.0f, hint, weights, t, probe);
        // With damaged cells the light itself means nothing. What must still hold is that the
        // lookup ends and that its hint is -1 or a valid cell, since the caller will pass it in
        // again.
        EXPECT_GE(hint, -1);
        EXPECT_LT(hint, int(cells.size()));
        DestroySingleObject(probes);
        // The object was destroyed just above, so its entry is removed or TearDown would destroy
        // it a second time. It was the last one made, so it is at the back; the box stays in the
        // list.
        m_Made.pop_back();
    }
}

TEST_F(LightProbesTest, InGammaSpaceTheBlendIsConvertedOnceAfterTheCornersAreSummed)
{
    LightProbes* probes = MakeBox();
    const Vector3f p(0.3f, -0.2f, 0.1f);
    int hint = -1;
    Vector4f weights;
    float t = 0;
    SphericalHarmonicsL2 linear;
    // Runs before any player settings are installed and gives the unconverted blend as the
    // reference.
    probes->GetInterpolatedLightProbe(p, 1.0f, hint, weights, t, linear);
    SphericalHarmonicsL2 expected = linear;
    // Converting the finished sum is not the same as summing converted corners, because the
    // conversion is not linear. Halfway between 0 and 1, converting last gives about 0.73, while
    // blending converted values gives 0.5.
    expected.LinearToGammaSpace();

    PlayerSettings* settings = static_cast<PlayerSettings*>(Object::Produce(ClassID(PlayerSettings), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    settings->SetDesiredColorSpace(kGammaColorSpace);
    // The colour space is read from the settings in this slot, so installing them is what switches
    // the next lookup to gamma.
    SetManagerPtrInContext(kPlayerSettingsSlot, settings);
    ASSERT_EQ(GetActiveColorSpace(), kGammaColorSpace);
    SphericalHarmonicsL2 gamma;
    // Reuses the hint from the first lookup. The point is the same, so the walk ends in the same
    // cell with the same weights, and only the conversion can differ.
    probes->GetInterpolatedLightProbe(p, 1.0f, hint, weights, t, gamma);
    // Emptied before the settings are destroyed, so that later tests neither read a freed object
    // nor run in gamma space.
    SetManagerPtrInContext(kPlayerSettingsSlot, nullptr);
    DestroySingleObject(settings);
    for (int i = 0; i < 27; ++i)
        EXPECT_NEAR(gamma.sh[i], expected.sh[i], 1e-5f) << i;
    // Without this, the test would also pass if both probes had been left unconverted.
    EXPECT_NE(gamma.sh[0], linear.sh[0]) << "the conversion changes a non-trivial probe";
}
