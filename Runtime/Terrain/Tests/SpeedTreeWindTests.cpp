// The tree wind model: its table, curves, transitions and gusts, and the stored form of
// the wind asset.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

namespace
{
    // A curve whose point i holds i, so a sample reads back its own position.
    void RampCurve(float (&curve)[kSpeedTreeWindCurvePoints])
    {
        // With ten points the value at strength s is 9 * s, so an expected table value can be
        // worked out by hand.
        for (int i = 0; i < kSpeedTreeWindCurvePoints; ++i)
            curve[i] = float(i);
    }

    TEST(SpeedTreeWindModel, AFreshWindHasAZeroTableAndItsFirstAdvanceSeesNoTime)
    {
        SpeedTreeWind wind;
        for (int lane = 0; lane < kSpeedTreeWindTableSize; ++lane)
            EXPECT_EQ(wind.GetShaderTable()[lane], 0.0f) << lane;

        // The whole curve holds 3, so the rate is 3 whatever strength it is sampled at.
        for (float& rate : wind.GetParams().m_afOscillation[0])
            rate = 3.0f;
        wind.SetInitialDirectionAndStrength(Vector4f(0, 0, 1, 0.5f));
        wind.Advance(true, 100.0);
        EXPECT_EQ(wind.GetShaderTable()[4], 0.0f) << "the first advance has dt 0";
        // Half a second at rate 3 moves the clock by 1.5. Times are absolute, and the model takes
        // the difference from the advance before.
        wind.Advance(true, 100.5);
        EXPECT_FLOAT_EQ(wind.GetShaderTable()[4], 1.5f);
        // The caller's clock starts at 10, not at the table's value, which shows that the call
        // adds to what it is given: 10 + 1.5.
        float clocks[kSpeedTreeWindOscillations] = { 10.0f };
        wind.ComputeOscillationTimes(clocks);
        EXPECT_FLOAT_EQ(clocks[0], 11.5f) << "renderer clocks move by the last advance's delta";
    }

    TEST(SpeedTreeWindModel, CurvesAreSampledAtTheClampedStrength)
    {
        struct Case { float strength; float expected; };
        // 0.5 gives index 4 and fraction 0.5; the last point stands alone; the strength is clamped to [0, 1].
        const Case kCases[] = { { 0.0f, 0.0f }, { 0.5f, 4.5f }, { 1.0f, 9.0f }, { 3.0f, 9.0f }, { -2.0f, 0.0f } };
        for (const Case& c : kCases)
        {
            // A new wind for each case, so that no clock or transition carries over.
            SpeedTreeWind wind;
            RampCurve(wind.GetParams().m_afGlobalDistance);
            wind.SetInitialDirectionAndStrength(Vector4f(1, 0, 0, c.strength));
            // The table is filled by Advance, so even a strength set as the initial one needs this
            // call before it can be read.
            wind.Advance(true, 0.0);
            EXPECT_FLOAT_EQ(wind.GetShaderTable()[5], c.expected) << c.strength;
            EXPECT_FLOAT_EQ(wind.GetShaderTable()[3], std::min(1.0f, std::max(0.0f, c.strength))) << c.strength;
        }
    }

    TEST(SpeedTreeWindModel, TableLanesFollowTheParametersAndOptions)
    {
        SpeedTreeWind wind;
        SpeedTreeWind::SParams& p = wind.GetParams();
        RampCurve(p.m_asBranch[0].m_afDirectionAdherence);
        // Zero is the edge case for a value that is otherwise turned into its reciprocal.
        p.m_fGlobalHeight = 0.0f;
        p.m_asLeaf[0].m_fTwitchSharpness = 20.0f;
        // This rate goes into the divisor of the expected lane 41: 10 * 20 / 4 = 50.
        for (float& rate : p.m_afOscillation[5])
            rate = 4.0f;
        wind.SetTreeValues(Vector3f(0, 2, 0), 3.0f);
        wind.SetInitialDirectionAndStrength(Vector4f(1, 0, 0, 1.0f));
        wind.Advance(true, 0.0);
        // The pointer is taken once and used after the later advances too: the table is rewritten
        // in place.
        const float* t = wind.GetShaderTable();
        EXPECT_EQ(t[6], 1.0f) << "a zero global height gives 1, not its reciprocal";
        EXPECT_FLOAT_EQ(t[25], 9.0f) << "without option 3 the adherence alone";
        EXPECT_FLOAT_EQ(t[41], 10.0f * 20.0f / 4.0f);
        EXPECT_EQ(t[53], 0.0f) << "a twitch rate below epsilon gives no sharpness term";
        // Anchor: direction (1, 0, 0) times 3 plus (0, 2, 0): length sqrt(13).
        EXPECT_NEAR(t[23], std::sqrt(13.0f), 1e-5f);
        // The anchor lanes hold a unit direction with the length in a lane of its own: (3, 2, 0)
        // has length sqrt(13), so x is 3 / sqrt(13), about 0.83.
        EXPECT_NEAR(t[20], 3.0f / std::sqrt(13.0f), 1e-6f);

        // Switching an option does not change the table by itself; the next advance does. The
        // adherence of 9 times the branch length of 3 gives 27.
        wind.SetOption(SpeedTreeWind::BRANCH_DIRECTIONAL_1, true);
        wind.Advance(true, 0.0);
        EXPECT_FLOAT_EQ(t[25], 27.0f) << "option 3 scales by the longest branch";

        // Advancing with the wind off writes the calm table over lanes that held live values.
        wind.Advance(false, 1.0);
        EXPECT_EQ(t[0], 1.0f);
        EXPECT_EQ(t[1], 0.0f);
        EXPECT_EQ(t[6], 1.0f);
        EXPECT_NEAR(t[23], std::sqrt(13.0f), 1e-5f) << "the calm table leaves the anchor distance";
    }

    TEST(SpeedTreeWindModel, TransitionsTakeTheirResponseTimes)
    {
        // A strength change by 2 from rest takes 5 × 1.5 = 7.5 s; a right angle 0.75 × 2.5 s.
        SpeedTreeWind wind;
        // Sets the model's clock to 0, so the times below count from the change of target.
        wind.Advance(true, 0.0);
        wind.SetDirectionAndStrength(Vector4f(0, 0, 1, 2.0f));
        // Half of the direction's 1.875 s: both direction and strength are still moving.
        wind.Advance(true, 1.875 / 2);
        EXPECT_TRUE(wind.InTransition());
        // Direction and strength each run on their own time. The direction arrives exactly here,
        // while the strength has gone only a quarter of its 7.5 s.
        wind.Advance(true, 1.875);
        EXPECT_EQ(wind.GetDirection(), Vector3f(0, 0, 1));
        EXPECT_TRUE(wind.InTransition()) << "the strength is still on its way";
        wind.Advance(true, 3.75);
        EXPECT_FLOAT_EQ(wind.GetStrength(), 1.0f) << "smoothstep at half time is half way";
        // At its end the target itself is taken, which is why exact equality can be asked for.
        wind.Advance(true, 7.5);
        EXPECT_EQ(wind.GetStrength(), 2.0f);
        EXPECT_FALSE(wind.InTransition());
        EXPECT_EQ(wind.GetShaderTable()[3], 1.0f) << "the table's strength is clamped";

        // The same target again restarts nothing.
        wind.SetDirectionAndStrength(Vector4f(0, 0, 1, 2.0f));
        EXPECT_FALSE(wind.InTransition());
    }

    TEST(SpeedTreeWindModel, AFullReversalPassesThroughNothingAtItsMiddle)
    {
        SpeedTreeWind wind;
        wind.Advance(true, 0.0);
        // The strength target equals the strength at rest, so only the direction moves, from (1,
        // 0, 0) to its opposite.
        wind.SetDirectionAndStrength(Vector4f(-1, 0, 0, 0.0f));
        wind.Advance(true, 1.0);
        EXPECT_EQ(wind.GetDirection(), Vector3f(1, 0, 0)) << "the first half leans toward a zero midpoint: normalised back";
        // The middle of the turn. The way between opposite directions leads through the zero
        // vector, which has no direction to normalise and must come out as zero, not NaN.
        wind.Advance(true, 1.25);
        EXPECT_EQ(wind.GetDirection(), Vector3f(0, 0, 0));
        // In the second half the blend runs from zero towards the target, so once normalised it
        // already is the target.
        wind.Advance(true, 1.5);
        EXPECT_EQ(wind.GetDirection(), Vector3f(-1, 0, 0));
    }

    TEST(SpeedTreeWindModel, AZeroStrengthResponseReachesTheTargetAtOnce)
    {
        SpeedTreeWind wind;
        wind.GetParams().m_fStrengthResponse = 0.0f;
        wind.Advance(true, 0.0);
        wind.SetDirectionAndStrength(Vector4f(1, 0, 0, 0.75f));
        // The time is the same as before, so no time passes at all: a transition of zero length
        // must end without waiting for a delta or dividing by its duration.
        wind.Advance(true, 0.0);
        EXPECT_EQ(wind.GetStrength(), 0.75f);
        EXPECT_FALSE(wind.InTransition());
    }

    TEST(SpeedTreeWindModel, NonFiniteInputsNeverStallTheModel)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        SpeedTreeWind wind;
        // One response time is NaN and the other negative, so neither is a usable duration.
        wind.GetParams().m_fStrengthResponse = nan;
        wind.GetParams().m_fDirectionResponse = -3.0f;
        wind.EnableGusting(true);
        wind.SetGustFrequency(nan);
        wind.Advance(true, 0.0);
        wind.SetDirectionAndStrength(Vector4f(nan, 0, 1, nan));
        // Ninety-nine steps of a tenth of a second give transitions and gusts time to act on the
        // bad values.
        for (int frame = 1; frame < 100; ++frame)
            wind.Advance(true, frame * 0.1);
        EXPECT_TRUE(wind.InTransition()) << "a NaN target never counts as reached";
        // These bounds also rule out NaN, which fails both comparisons: the strength in the table
        // stays usable though its target is not.
        EXPECT_GE(wind.GetShaderTable()[3], 0.0f);
        EXPECT_LE(wind.GetShaderTable()[3], 1.0f);
    }

    TEST(SpeedTreeWindModel, GustsStartOnlyWithAFrequencyAndElapsedTime)
    {
        // The gusts draw on random state shared by the winds, so it is reset to make the run
        // independent of the tests before it.
        SpeedTreeWind::ResetRandomForTests();
        // Gusting is on but no frequency is set, so this wind has to stay still beside the gusty
        // one over the same frames.
        SpeedTreeWind calm;
        calm.EnableGusting(true);
        SpeedTreeWind gusty;
        gusty.EnableGusting(true);
        gusty.SetGustFrequency(100.0f);
        float strongest = 0.0f;
        // Ten seconds at 60 frames a second.
        for (int frame = 0; frame < 600; ++frame)
        {
            calm.Advance(true, frame / 60.0);
            gusty.Advance(true, frame / 60.0);
            EXPECT_EQ(calm.GetShaderTable()[3], 0.0f);
            const float s = gusty.GetShaderTable()[3];
            ASSERT_GE(s, 0.0f);
            ASSERT_LE(s, 1.0f);
            strongest = std::max(strongest, s);
        }
        EXPECT_GT(strongest, 0.3f) << "a gust of at least the minimum strength rose";

        SpeedTreeWind frozen;
        frozen.EnableGusting(true);
        frozen.SetGustFrequency(100.0f);
        // Sixty advances at one and the same time: the frequency is high, but each delta is 0.
        for (int frame = 0; frame < 60; ++frame)
            frozen.Advance(true, 5.0);
        EXPECT_EQ(frozen.GetShaderTable()[3], 0.0f) << "no time passed, no gust";
    }

    TEST(SpeedTreeWindModel, ScaleResizesTheLengthsOnly)
    {
        SpeedTreeWind wind;
        SpeedTreeWind::SParams& p = wind.GetParams();
        RampCurve(p.m_afGlobalDistance);
        RampCurve(p.m_asBranch[1].m_afWhip);
        wind.SetTreeValues(Vector3f(1, 2, 3), 4.0f);
        // Lengths are multiplied in place, in the curves as well as in the single values: the last
        // global distance goes from 9 to 18 and the anchor from (1, 2, 3) to (2, 4, 6).
        wind.Scale(2.0f);
        EXPECT_EQ(p.m_afGlobalDistance[9], 18.0f);
        EXPECT_EQ(p.m_asBranch[1].m_afWhip[9], 9.0f) << "whip is no length";
        EXPECT_EQ(p.m_fGlobalHeight, 100.0f);
        EXPECT_EQ(wind.GetBranchAnchor(), Vector3f(2, 4, 6));
        EXPECT_EQ(wind.GetMaxBranchLength(), 8.0f);
        EXPECT_EQ(p.m_fRollingBranchLightingAdjust, 0.25f);
        EXPECT_EQ(p.m_asLeaf[0].m_fRollSeparation, 0.0025f);
        // With factor 0 the roll separation keeps the value it got from the scaling by 2.
        wind.Scale(0.0f);
        EXPECT_EQ(p.m_asLeaf[0].m_fRollSeparation, 0.0025f) << "a zero factor leaves the separations";
    }

    // A wind whose stored fields all differ from the defaults.
    void FillStoredWind(SpeedTreeWind& wind)
    {
        SpeedTreeWind::SParams& p = wind.GetParams();
        // Walks the parameters as one run of floats from the first to the last. It needs the
        // members between them to be floats without gaps; a member of another type would break it.
        float* first = &p.m_fStrengthResponse;
        // The difference of the two addresses leaves out the last member, hence the + 1.
        const size_t count = (reinterpret_cast<float*>(&p.m_fGustFallScalar) - first) + 1;
        // Each field gets its own value, so two fields read in the wrong order do not go
        // unnoticed. The quarter steps are exact in a float.
        for (size_t i = 0; i < count; ++i)
            first[i] = 0.25f + float(i);
        wind.SetTreeValues(Vector3f(7, 8, 9), 10.0f);
        // Every third option is on, so both states occur and a shift by one option shows.
        for (int option = 0; option < SpeedTreeWind::NUM_WIND_OPTIONS; option += 3)
            wind.SetOption(SpeedTreeWind::EOptions(option), true);
    }

    TEST(SpeedTreeWindStoredForm, TheWindIs1376BytesAndReadsAlikeInBothByteOrders)
    {
        SpeedTreeWind source;
        FillStoredWind(source);
        // The same wind is written in both byte orders. The byte order must not change the size,
        // so both streams are checked for it.
        const Bytes native = WriteStream<false>(source);
        ASSERT_EQ(native.size(), 1376u);
        const Bytes swapped = WriteStream<true>(source);
        ASSERT_EQ(swapped.size(), 1376u);

        SpeedTreeWind plain, turned;
        ASSERT_TRUE(ReadStream<false>(plain, native));
        // The swapped stream is read with swapping on, so the fields must arrive as if written
        // natively.
        ASSERT_TRUE(ReadStream<true>(turned, swapped, kSwapEndianess));
        // Both results are written again in the native order and compared with the first stream,
        // which covers all stored fields without naming them.
        const Bytes again = WriteStream<false>(plain);
        const Bytes againTurned = WriteStream<false>(turned);
        EXPECT_EQ(memcmp(again.data(), native.data(), native.size()), 0);
        EXPECT_EQ(memcmp(againTurned.data(), native.data(), native.size()), 0);
        // The last parameter is compared directly as well: one field too many or too few before it
        // would shift it.
        EXPECT_EQ(turned.GetParams().m_fGustFallScalar, source.GetParams().m_fGustFallScalar);
        EXPECT_TRUE(turned.IsOptionEnabled(SpeedTreeWind::ROLLING));
        EXPECT_FALSE(turned.IsOptionEnabled(SpeedTreeWind::GLOBAL_PRESERVE_SHAPE));
    }

    TEST(SpeedTreeWindStoredForm, TheTypeTreeNamesEveryLeafInOrder)
    {
        SpeedTreeWind wind;
        TypeTree tree;
        GenerateTree(wind, tree);
        TypeTreeIterator root = tree.Root();
        std::vector<std::string> names;
        for (TypeTreeIterator it = root.Children(); !it.IsNull(); it = it.Next())
            names.push_back(it.Name());
        // One node for the parameters, four floats that end with the longest branch, then the 28
        // options. The first option is therefore number 5.
        ASSERT_EQ(names.size(), 1u + 4 + 28);
        EXPECT_EQ(names[0], "m_sParams");
        EXPECT_EQ(names[4], "m_fMaxBranchLevel1Length");
        EXPECT_EQ(names[5], "GLOBAL_WIND");
        EXPECT_EQ(names.back(), "ROLLING");
        std::vector<std::string> params;
        // The children of the root's first child, which is m_sParams.
        for (TypeTreeIterator it = root.Children().Children(); !it.IsNull(); it = it.Next())
            params.push_back(it.Name());
        // The summands are the groups in stored order, and the indices below follow from them: the
        // 100 oscillation values are 4 to 103, and the first branch is 4 + 100 + 2 + 20 = 126.
        // Names and order are the stored form; a rename would stop older files from matching.
        ASSERT_EQ(params.size(), 4u + 100 + 2 + 20 + 4 + 10 + 2 + 10 + 7);
        EXPECT_EQ(params[4], "Oscillation0_0");
        EXPECT_EQ(params[103], "Oscillation9_9");
        EXPECT_EQ(params[126], "BranchLevel1");
        EXPECT_EQ(params[130], "m_afFrondRippleDistance_0");
    }

    // An older file whose wind kept only two settings.
    struct PartialParams
    {
        // Both values differ from a fresh wind's, so finding them after the read shows they came
        // from the file.
        float m_fGlobalHeightExponent = 7.0f;
        float m_fGustStrengthMax = 0.75f;
        // The type and field names are those of the real wind, since stored fields are matched to
        // it by name.
        static const char* GetTypeString() { return "SParams"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_fGlobalHeightExponent, "m_fGlobalHeightExponent");
            transfer.Transfer(m_fGustStrengthMax, "m_fGustStrengthMax");
        }
    };
    // These two wrappers only repeat the nesting of the real asset, so the two settings lie at the
    // path m_Wind, m_sParams.
    struct PartialWind
    {
        PartialParams m_sParams;
        static const char* GetTypeString() { return "SpeedTreeWind"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(m_sParams, "m_sParams"); }
    };
    struct PartialWindAsset
    {
        PartialWind m_Wind;
        static const char* GetTypeString() { return "SpeedTreeWindAsset"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Wind, "m_Wind"); }
    };

    SpeedTreeWindAsset& NewWindAsset(TerrainTestObjects& objects)
    {
        SpeedTreeWindAsset* asset = static_cast<SpeedTreeWindAsset*>(
            Object::Produce(SpeedTreeWindAsset::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Puts the defaults in place. The test for absent fields depends on them, because it reads
        // an older layout over this state.
        asset->Reset();
        objects.Keep(asset);
        return *asset;
    }

    TEST(SpeedTreeWindStoredForm, AbsentFieldsKeepTheirDefaults)
    {
        TerrainTestObjects objects;
        PartialWindAsset stored;
        SpeedTreeWindAsset& asset = NewWindAsset(objects);
        // Writes the small layout and reads it into the full asset: the two stored settings must
        // arrive and the rest must be left as it was.
        ReadOlderLayout(stored, asset);
        const SpeedTreeWind& wind = asset.GetWind();
        EXPECT_EQ(wind.GetParams().m_fGlobalHeightExponent, 7.0f);
        EXPECT_EQ(wind.GetParams().m_fGustStrengthMax, 0.75f);
        // From here on the fields were not in the stored layout: 50, 5 and 20 are the defaults
        // they had before the read.
        EXPECT_EQ(wind.GetParams().m_fGlobalHeight, 50.0f);
        EXPECT_EQ(wind.GetParams().m_fStrengthResponse, 5.0f);
        EXPECT_EQ(wind.GetParams().m_asLeaf[1].m_fTwitchSharpness, 20.0f);
    }

    TEST(SpeedTreeWindAssetTest, EachAwakeLeavesOneGlobalWindAndCleanupRemovesIt)
    {
        SpeedTreeWindManager& manager = *SpeedTreeWindManager::GetInstance();
        // The manager is shared by the whole program, so the test compares with the count it finds
        // and does not expect to start from 0.
        const size_t before = manager.GetGlobalWindCount();
        TerrainTestObjects objects;
        SpeedTreeWindAsset* asset = &NewWindAsset(objects);
        asset->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The second awake must replace the wind the first one registered; adding another would
        // give before + 2.
        asset->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(manager.GetGlobalWindCount(), before + 1);
        EXPECT_EQ(asset->GetWind().GetShaderTable()[0], 1.0f) << "registration gives the calm table";
        // Destroying the asset has to take its wind out of the manager, which would otherwise keep
        // an entry for an object that is gone.
        objects.Destroy(asset);
        EXPECT_EQ(manager.GetGlobalWindCount(), before);
    }
}
