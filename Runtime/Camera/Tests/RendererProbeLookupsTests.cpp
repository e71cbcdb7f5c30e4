// What one renderer gets of the scene's light probes: whether it is lit by them, its
// probe lighting at its anchor or bounds, and the ambient probe where the probes give
// nothing.
#include <gtest/gtest.h>
#include <array>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RendererProbeLookups.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Runtime/Testing/TestGameObjects.h"
#include "Tools/ProbeBaker/LightProbeBaker.h"

namespace
{
    // Writes the inherited lightmap indices and probe anchor straight into their fields, so a test
    // can put a renderer in such a state without lightmaps or a scene behind it.
    class TestRenderer : public LayerOnlyRenderer
    {
    public:
        void SetLightmapIndices(uint16_t baked, uint16_t realtime)
        {
            m_LightmapIndex[kStaticLightmap] = baked;
            m_LightmapIndex[kDynamicLightmap] = realtime;
        }
        void SetAnchor(Transform* anchor) { m_ProbeAnchor = anchor; }
    };

    // Probes at the corners of [-1, 1]^3 whose red constant term is their x coordinate + 2.
    class RendererProbeLookupsTest : public ::testing::Test
    {
    protected:
        // The coefficients are counted from the positions, so the layout comes first; the settings
        // get the asset last, once it is complete.
        void SetUp() override
        {
            m_Settings = LightTestScene::Produce<LightmapSettings>();
            m_Settings->Reset();
            SetManagerPtrInContext(kLightmapSettingsSlot, m_Settings);
            m_Probes = LightTestScene::Produce<LightProbes>();
            std::vector<Vector3f> positions;
            std::vector<std::array<int, 4> > cells;
            // Red is linear in x, and weighting the four corners of a tetrahedron reproduces a
            // linear function exactly. A point at x = 0.5 therefore reads 2.5 whichever cell holds
            // it, and the tests need not know how the box is cut up.
            MakeLightProbeBoxLayout(Vector3f(-1, -1, -1), Vector3f(1, 1, 1), positions, cells);
            LightProbes::LightProbeData data;
            ASSERT_TRUE(BakeLightProbeData(positions, cells, data));
            m_Probes->SetLightProbeData(data);
            std::vector<SphericalHarmonicsL2> baked(positions.size());
            for (size_t i = 0; i < baked.size(); ++i)
            {
                // With all other coefficients zero, a test can tell from sh[9], sh[4] or sh[5]
                // whether a value came from the probes or was left over from elsewhere.
                baked[i].SetZero();
                baked[i].sh[0] = positions[i].x + 2.0f;
            }
            m_Probes->SetBakedCoefficients(baked.data(), int(baked.size()));
            m_Settings->SetLightProbes(m_Probes);
        }
        void TearDown() override
        {
            // The slot is emptied first, so the context never holds a pointer to destroyed
            // settings.
            SetManagerPtrInContext(kLightmapSettingsSlot, nullptr);
            DestroySingleObject(m_Settings);
            DestroySingleObject(m_Probes);
        }

        LightmapSettings* m_Settings = nullptr;
        LightProbes* m_Probes = nullptr;
    };
}

TEST_F(RendererProbeLookupsTest, OnlyRenderersThatAskAndUseNoLightmapAreLitByProbes)
{
    // cells and probes are the caller's two answers: whether the asset has tetrahedra to
    // interpolate in, and whether it has baked probes. lit is the expected result.
    struct Case { int usage; uint16_t baked, realtime; bool cells, probes, lit; };
    // Usage 1 needs the cells, usage 2 needs only the probes, and usage 0 is not lit even with
    // both. Both 0xFFFF and 0xFFFE count as no lightmap, while a real index in either slot turns
    // the probes off: the row with baked index 3 fails although cells and probes are there.
    const Case kCases[] = {
        { 1, 0xFFFF, 0xFFFF, true, true, true },
        { 1, 3, 0xFFFF, true, true, false },
        { 1, 0xFFFE, 0xFFFE, true, true, true },
        { 1, 0xFFFF, 0, true, true, false },
        { 1, 0xFFFF, 0xFFFF, false, true, false },
        { 2, 0xFFFF, 0xFFFF, true, false, false },
        { 2, 0xFFFE, 0xFFFF, false, true, true },
        { 0, 0xFFFF, 0xFFFF, true, true, false },
    };
    for (const Case& c : kCases)
    {
        TestRenderer renderer;
        renderer.SetLightProbeUsage(c.usage);
        renderer.SetLightmapIndices(c.baked, c.realtime);
        EXPECT_EQ(IsUsingLightProbesForRendering(renderer, c.cells, c.probes), c.lit) << c.usage << " " << c.baked << " " << c.realtime;
    }
}

TEST_F(RendererProbeLookupsTest, InterpolationUsesTheAnchorOrTheBoundsAndKeepsItsCell)
{
    TestRenderer renderer;
    renderer.SetLightProbeUsage(1);
    SphericalHarmonicsL2 probe;
    const AABB bounds(Vector3f(0.5f, 0, 0), Vector3f(0.1f, 0.1f, 0.1f));
    ASSERT_TRUE(GetLightProbeCoefficients(renderer, bounds, probe));
    EXPECT_NEAR(probe.sh[0], 2.5f, 1e-4f) << "the centre of the bounds";
    // The lookup writes the cell it found back into the renderer, where the next lookup can start
    // from it.
    EXPECT_GE(renderer.GetLightProbeIndex(), 0);

    Orlim::GameObject& anchorObject = NewGameObjectWithTransform();
    Transform* anchor = anchorObject.QueryComponent<Transform>();
    anchor->SetPosition(Vector3f(-0.5f, 0, 0));
    renderer.SetAnchor(anchor);
    ASSERT_TRUE(GetLightProbeCoefficients(renderer, bounds, probe));
    EXPECT_NEAR(probe.sh[0], 1.5f, 1e-4f) << "the anchor's position";

    // The anchor is not taken off the renderer, so the lookup itself has to notice that the
    // transform is gone and use the bounds again.
    DestroyGameObjectAndComponents(anchorObject);
    ASSERT_TRUE(GetLightProbeCoefficients(renderer, bounds, probe));
    EXPECT_NEAR(probe.sh[0], 2.5f, 1e-4f) << "a destroyed anchor falls back to the bounds";

    renderer.SetLightProbeUsage(2);
    // Under usage 2 the same stored index names a probe, not a cell. Probe 1 sits on a corner, so
    // its red is 1 or 3 and cannot be mistaken for the interpolated 2.5.
    renderer.SetLightProbeIndex(1);
    ASSERT_TRUE(GetLightProbeCoefficients(renderer, bounds, probe));
    EXPECT_NEAR(probe.sh[0], m_Probes->GetData().m_Positions[1].x + 2.0f, 1e-5f) << "one fixed probe";
}

TEST_F(RendererProbeLookupsTest, WithoutCellsOrAFixedIndexPastTheProbesTheLookupGivesNoLightAndWhenNotAskedTheObjectKeepsTheAmbient)
{
    TestRenderer renderer;
    VisibleNode node;
    node.renderer = &renderer;
    node.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    SphericalHarmonicsL2 ambient, result;
    ambient.SetZero();
    // No baked probe sets this coefficient, so a 0.75 in a result can only be the ambient.
    ambient.sh[9] = 0.75f;

    // A fixed index past the probes is a probe of no light: the object gets that, not the ambient.
    renderer.SetLightProbeUsage(2);
    renderer.SetLightProbeIndex(99);
    GetAmbientAndLightProbeSHConstants(node, ambient, true, result);
    EXPECT_EQ(result.sh[9], 0.0f) << "a fixed index past the probes";

    // An asset whose cells were dropped is not one a renderer is lit by probes from ...
    LightProbes::LightProbeData data = m_Probes->GetData();
    data.m_Tetrahedralization.Clear();
    m_Probes->SetLightProbeData(data);
    renderer.SetLightProbeUsage(1);
    EXPECT_FALSE(IsUsingLightProbesForRendering(renderer, m_Settings->HasLightProbeTetrahedra(), m_Settings->AreLightProbesBaked()));
    // ... but asked all the same, the lookup gives the probe of no light and forgets its cell.
    renderer.SetLightProbeIndex(3);
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    probe.sh[4] = 9.0f;
    // The result is true although there is no light to give: it tells that the probe was written,
    // not that anything lights the object. The 9 set above must be gone.
    EXPECT_TRUE(GetLightProbeCoefficients(renderer, node.worldAABB, probe));
    EXPECT_EQ(probe.sh[4], 0.0f);
    EXPECT_EQ(renderer.GetLightProbeIndex(), -1);
    GetAmbientAndLightProbeSHConstants(node, ambient, true, result);
    EXPECT_EQ(result.sh[9], 0.0f);
    EXPECT_EQ(result.sh[0], 0.0f);

    GetAmbientAndLightProbeSHConstants(node, ambient, false, result);
    EXPECT_EQ(result.sh[9], 0.75f) << "not asked for probes";
}

TEST_F(RendererProbeLookupsTest, TheScriptsLookupStartsFromTheRenderersCellAndLeavesItThere)
{
    TestRenderer renderer;
    const Vector3f point(0.5f, 0, 0);
    struct Case { int storedCell; const char* what; };
    // The stored cell is only a starting point for the search. All three starts must give 2.5, and
    // 999 must not be used as an index into the cells.
    const Case kCases[] = { {-1, "no cell yet"}, {0, "the first cell"}, {999, "a cell past the cells"} };
    for (const Case& c : kCases)
    {
        renderer.SetLightProbeIndex(c.storedCell);
        SphericalHarmonicsL2 probe;
        probe.SetZero();
        probe.sh[5] = 9.0f;
        m_Probes->GetInterpolatedLightProbe(point, &renderer, probe);
        EXPECT_NEAR(probe.sh[0], 2.5f, 1e-4f) << c.what;
        EXPECT_EQ(probe.sh[5], 0.0f) << c.what << ": the probe is cleared first";
        // Unlike GetLightProbeCoefficients, this lookup reads the renderer's cell without writing
        // back the one it ends in.
        EXPECT_EQ(renderer.GetLightProbeIndex(), c.storedCell) << c.what;
    }
    SphericalHarmonicsL2 probe;
    m_Probes->GetInterpolatedLightProbe(point, nullptr, probe);
    EXPECT_NEAR(probe.sh[0], 2.5f, 1e-4f) << "without a renderer";
}

TEST_F(RendererProbeLookupsTest, AForwardObjectLitByProbesGetsTheProbesInsteadOfTheAmbientAndNothingWhereTheyGiveNothing)
{
    TestRenderer renderer;
    renderer.SetLightProbeUsage(2);
    VisibleNode node;
    node.renderer = &renderer;
    node.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    node.localAABB = node.worldAABB;
    node.hasOffscreenLights = false;
    ActiveLights active;
    FindForwardLightsParams params;
    params.ambientSH.SetZero();
    // The ambient has red too, so a sum would show: a probe red of 1 or 3 would come out as 1.75
    // or 3.75.
    params.ambientSH.sh[0] = 0.75f;
    params.ambientSH.sh[9] = 0.5f;
    struct Case { int probeIndex; float red; const char* what; };
    const Case kCases[] = {
        { 1, m_Probes->GetData().m_Positions[1].x + 2.0f, "the fixed probe alone" },
        { 99, 0.0f, "a fixed index past the probes adds nothing" },
    };
    for (const Case& c : kCases)
    {
        renderer.SetLightProbeIndex(c.probeIndex);
        // A fresh buffer for each case leaves the block at its start, which is where the cast
        // below reads it.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        LightManager::FindForwardLightsForObject(bytes, nullptr, 0, active, node, params);
        const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(bytes.data());
        EXPECT_NEAR(block.sh.sh[0], c.red, 1e-5f) << c.what;
        EXPECT_EQ(block.sh.sh[9], 0.0f) << c.what;
    }
    renderer.SetLightProbeUsage(0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    LightManager::FindForwardLightsForObject(bytes, nullptr, 0, active, node, params);
    EXPECT_EQ(reinterpret_cast<const ForwardLightsBlock*>(bytes.data())->sh.sh[9], 0.5f) << "without probes, the ambient";
}
