// The realtime GI runtime over the kit: worker threads, loading and its errors, the
// frame update with the kit's solve, the atlases and the lightmap table, probe
// coefficients, fast albedo and emission updates, and the debug textures.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include "Runtime/GI/GIDebugOverlay.h"
#include "Runtime/GI/GIWorkerThreads.h"
#include "Runtime/GI/GIGpuTextures.h"
#include "Runtime/GI/LightConversion.h"
#include "Runtime/GI/Tests/GIRuntimeFixture.h"
#include "Runtime/GI/GIMaterials.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ThreadNames.h"
#include "Runtime/Testing/ExpectedLog.h"

using namespace GIRuntimeTesting;
using namespace TestThreads;

namespace
{
    int CountMessages(const TestLogCapture& log, const std::string& text)
    {
        const std::vector<std::string> messages = log.Messages();
        // Only whole messages count, so a text with a hash appended must be given in full.
        return int(std::count(messages.begin(), messages.end(), text));
    }

    bool HasConsoleLine(const TestLogCapture& log, const std::string& text)
    {
        const std::vector<std::string> lines = log.ConsoleLines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    // Adds the channels without weights, so a grey of value c reads as 3 * c; the expected values
    // in the tests carry the same factor of 3.
    float Luminance(const ColorRGBA32& rgbm)
    {
        // The kit's irradiance is RGBM with range 5.
        return (rgbm.r + rgbm.g + rgbm.b) / 255.0f * (rgbm.a / 255.0f) * 5.0f;
    }
}

TEST(GIWorkerThreads, TheCountFollowsTheUsageShareOfTheCores)
{
    struct Case { int usage, cores, expected; };
    // The share is cores * usage / 100, held between 1 and the number of cores: 150 percent of 8
    // would be 12 and gives 8, 25 percent of one core still gives 1, and so does a negative usage.
    const Case kCases[] = {{25, 8, 2}, {0, 8, 1}, {150, 8, 8}, {100, 8, 8}, {25, 1, 1}, {50, 6, 3}, {-10, 4, 1}};
    for (const Case& c : kCases)
        EXPECT_EQ(ComputeEnlightenWorkerThreadCount(c.usage, c.cores), c.expected) << c.usage << "% of " << c.cores;
}

TEST(GIWorkerThreads, RunReturnsOnceEveryWorkerRanOutOfWorkAndInitRestartsTheWorkers)
{
    TestLogCapture log;
    // Threads are started by Init, not by Create, so a group can be released without ever having
    // been shut down.
    HLRTThreadGroup* unused = HLRTThreadGroup::Create(3);
    unused->Release();
    EXPECT_EQ(CountThreadsNamed("EnlightenWorker"), 0) << "a group never started has no threads";

    // Eight cores at the default usage of 25 percent.
    HLRTThreadGroup* group = HLRTThreadGroup::Create(ComputeEnlightenWorkerThreadCount(25, 8));
    group->Init();
    group->Init();
    EXPECT_EQ(ThreadsNamedSoon("EnlightenWorker", 2), 2) << "the second Init stopped the first workers";
    EXPECT_TRUE(HasConsoleLine(log, "Setting up 2 worker threads for Enlighten.\n"));
    // Run with an empty work list: every worker signals done once.
    Enlighten::MultithreadCpuWorkerCommon worker;
    // One processor per worker, numbered 0 and 1. The null pointer is the empty work list.
    Enlighten::TaskProcessor processors[2] = {{&worker, nullptr, 0}, {&worker, nullptr, 1}};
    // Repeating the run shows that the done signals balance: one lost signal would leave Run
    // waiting for ever.
    for (int i = 0; i < 50; ++i)
        group->Run(processors, L"Enlighten Solvers");
    // Shutdown ends the threads; Release then gives up the group itself, so the thread count is
    // checked between the two.
    group->Shutdown();
    EXPECT_EQ(ThreadsNamedSoon("EnlightenWorker", 0), 0);
    group->Release();
}

TEST_F(GIRuntimeTest, TheKitTakesAQuarterOfTheCoresAndAUsageChangeRecreatesItWithEverythingReAdded)
{
    TestLogCapture log;
    AddSystem(1, 0);
    AddAtlas(1, 16);
    LoadScene();
    ASSERT_NE(Manager().GetUpdateManager(), nullptr);
    Frame();
    EXPECT_EQ(Manager().GetWorkerThreadCount(), 2);
    EXPECT_EQ(ThreadsNamedSoon("EnlightenWorker", 2), 2);
    ASSERT_EQ(Manager().GetSystems().size(), 1u);

    // The new share is picked up by the next frame. Of 8 cores, 0 percent still gives one worker
    // and 150 percent is held at 8, so both ends of the range cause a restart.
    m_Settings->SetRuntimeCPUUsage(0);
    Frame();
    EXPECT_EQ(Manager().GetWorkerThreadCount(), 1);
    EXPECT_EQ(ThreadsNamedSoon("EnlightenWorker", 1), 1);
    EXPECT_EQ(Manager().GetSystems().size(), 1u) << "re-added the same frame";
    // The loaded data outlives the recreated kit, which lets the system be added again without
    // another scene load.
    EXPECT_EQ(Manager().GetLoadedSystems().size(), 1u);
    m_Settings->SetRuntimeCPUUsage(150);
    Frame();
    EXPECT_EQ(Manager().GetWorkerThreadCount(), 8);
    EXPECT_EQ(Manager().GetSystems().size(), 1u);
}

TEST_F(GIRuntimeTest, ASolvedSystemLightsTheTexelsFacingTheSunAndFallsToItsEmissionWhenTheSunGoesOut)
{
    // Texels of the upper half face up, those of the lower half face down.
    GISystemDescription& system = AddSystem(1, 0, 8, 4);
    // The writer's points are replaced by six floats each, position and then normal, in the row
    // order of the 8 x 8 output. Rows 0 to 3 get a normal of +y and rows 4 to 7 one of -y.
    system.points.clear();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            system.points.insert(system.points.end(), {float(x), 0.0f, float(y), 0.0f, y < 4 ? 1.0f : -1.0f, 0.0f});
    AddAtlas(1, 32);
    Emission() = ColorRGBA32(20, 20, 20, 255);
    Light& sun = AddSun();
    LoadScene();
    for (int i = 0; i < 3; ++i)
        Frame();
    const Hash128 hash = HashOf(1);
    // The system sits at (8, 4), so its texels (2, 1) and (2, 6) are atlas texels (10, 5) and (10,
    // 10), one from each half.
    const float up = Luminance(AtlasTexel(hash, 0, 8 + 2, 4 + 1)), down = Luminance(AtlasTexel(hash, 0, 8 + 2, 4 + 6));
    EXPECT_GT(up, down + 1.0f) << up << " " << down;
    // Three channels of 20 / 255 add up to about 0.235; the tolerance leaves room for the rounding
    // of the RGBM encoding.
    EXPECT_NEAR(down, 3 * 20 / 255.0f, 0.05f) << "a texel facing away shows its emission alone";
    EXPECT_NEAR(Luminance(AtlasTexel(hash, 0, 0, 0)), 0.0f, 1e-6f) << "outside the system the atlas stays black";
    const Texture2D* atlas = Manager().GetSystemTexture(hash, 0);
    ASSERT_NE(atlas, nullptr);
    EXPECT_STREQ(atlas->GetName(), "Orlim GI SystemTex RGBM");
    EXPECT_EQ(atlas->GetDataWidth(), 32);
    EXPECT_GT(Manager().GetOutputTextureVersion(), 0);

    // Deactivating the game object takes the light away without destroying it. Both halves must
    // then show the same value, so no old bounce light may linger in the facing one.
    sun.GetGameObject().Deactivate(Orlim::kNormalDeactivate);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_NEAR(Luminance(AtlasTexel(hash, 0, 8 + 2, 4 + 1)), 3 * 20 / 255.0f, 0.05f);
    EXPECT_NEAR(Luminance(AtlasTexel(hash, 0, 8 + 2, 4 + 6)), 3 * 20 / 255.0f, 0.05f);
}

TEST_F(GIRuntimeTest, TheLightmapTableHasOneEntryPerAtlasAndTheDirectionalityCarriesTheNormals)
{
    AddSystem(1, 0, 0, 0);
    AddSystem(2, 0, 8, 0);
    AddAtlas(1, 16);
    LoadScene();
    Frame();
    ASSERT_EQ(Manager().GetAtlases().size(), 1u) << "two systems share one atlas";
    const DynamicOutputTextures& atlas = *Manager().GetAtlases().begin()->second;
    EXPECT_EQ(atlas.m_UseCount.load(), 4) << "two outputs of two systems";
    Manager().PatchLightmapsOnLightmapSettings();
    ASSERT_EQ(m_Settings->GetRealtimeLightmapTextureCount(), 1);
    // Texture 0 becomes the lightmap and texture 2 the normal entry. They are looked up through
    // different systems on purpose, since both systems must lead to the same atlas.
    EXPECT_EQ(m_Settings->GetRealtimeLightmapTexture(0).lightmap, Manager().GetSystemTexture(HashOf(1), 0)->GetTextureID());
    EXPECT_EQ(m_Settings->GetRealtimeLightmapTexture(0).normal, Manager().GetSystemTexture(HashOf(2), 2)->GetTextureID());
    EXPECT_STREQ(Manager().GetSystemTexture(HashOf(1), 2)->GetName(), "Orlim GI SystemTex Directionality");
    // The writer's normal texels are 0xFF8080FF, both systems' 8 x 8 blitted side by side.
    const ColorRGBA32 normal = AtlasTexel(HashOf(1), 2, 12, 7);
    // Column 12 belongs to the second system although the atlas is found through the first. The
    // lowest byte of the texel, 0xFF, is red and the next, 0x80, is green.
    EXPECT_EQ(normal.r, 0xFF);
    EXPECT_EQ(normal.g, 0x80);
    EXPECT_EQ(AtlasTexel(HashOf(1), 2, 3, 12).r, 0) << "below the systems";

    // One system leaves: the atlas stays for the other; both leave: it is swept.
    m_Descriptions.pop_back();
    // The description and the record are dropped together; the atlas record stays in the mapping,
    // so what happens to the atlas depends only on the systems using it.
    m_Systems.pop_back();
    LoadScene();
    Frame();
    ASSERT_EQ(Manager().GetAtlases().size(), 1u);
    m_Descriptions.clear();
    m_Systems.clear();
    LoadScene();
    Frame();
    EXPECT_EQ(Manager().GetAtlases().size(), 0u);
    EXPECT_EQ(m_Settings->GetRealtimeLightmapTextureCount(), 1) << "the mapping still names the atlas: black";
}

TEST_F(GIRuntimeTest, OutputPointersStartAtTheSystemsPlaceAndOtherKitOutputsLandInTextureZero)
{
    // Declared at the top although the message only comes from the ReleaseTextures call near the
    // end.
    ExpectLogged provoked1(LogType_Error, "Attempting to release atlas texture that is in use. Cannot release texture.");
    AddSystem(1, 0, 4, 2);
    AddSystem(2, 0, 0, 0);
    AddSystem(3, -1);
    AddAtlas(1, 16);
    // Without their data files the systems load as outputs only, and say what is missing.
    ExpectLogged missingFile(LogType_Error, "Failed opening GI file: ");
    ExpectLogged missingData(LogType_Error, "Failed loading system data for hash: ");
    // With no solvable systems the kit asks for no output, so the pointer requests the test makes
    // itself are the only ones that raise the use count.
    LoadScene({"iws", "vis", "rsc", "taw", "rnt", "ecm"});
    DynamicOutputTextures* atlas = nullptr;
    uint8_t* first = Manager().GetSystemTexturePointer(Hash128ToGuid(HashOf(2)), atlas, Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE, 8, 8);
    ASSERT_NE(atlas, nullptr);
    uint8_t* second = Manager().GetSystemTexturePointer(Hash128ToGuid(HashOf(1)), atlas, Enlighten::ENLIGHTEN_OUTPUT_ENV_VISIBILITY, 8, 8);
    // A row of the atlas is 16 texels of 4 bytes. System 1 at (4, 2) therefore starts 2 * 64 + 4 *
    // 4 = 144 bytes after system 2, which lies at the origin.
    EXPECT_EQ(second - first, 2 * 16 * 4 + 4 * 4);
    EXPECT_EQ(Manager().GetSystemTexturePitch(Hash128ToGuid(HashOf(1)), Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE), 64);
    // Two requests, two uses: the count goes up with each pointer handed out, even when both point
    // into the same texture.
    EXPECT_EQ(atlas->m_UseCount.load(), 2);
    EXPECT_EQ(atlas->m_TextureIDs[1], 0) << "type 4 wrote into texture 0";
    // System 3 has no atlas. The atlas argument still holds the previous result, so the null
    // checked next shows that a failed request clears it.
    EXPECT_EQ(Manager().GetSystemTexturePointer(Hash128ToGuid(HashOf(3)), atlas, Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE, 8, 8), nullptr);
    EXPECT_EQ(atlas, nullptr);
    EXPECT_EQ(Manager().GetSystemTexturePitch(Hash128ToGuid(HashOf(3)), Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE), 0);

    // Destroyed by someone else: made again at the next allocation.
    DynamicOutputTextures* shared = Manager().GetAtlases().begin()->second;
    const int lost = shared->m_TextureIDs[0];
    // The texture goes while the atlas still keeps its id, so the next request has to notice that
    // the id no longer resolves.
    DestroySingleObject(ResolveGITexture(lost));
    Manager().GetSystemTexturePointer(Hash128ToGuid(HashOf(2)), atlas, Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE, 8, 8);
    EXPECT_NE(shared->m_TextureIDs[0], lost);
    EXPECT_NE(ResolveGITexture(shared->m_TextureIDs[0]), nullptr);

    TestLogCapture log;
    // The count is above zero, so the release is refused with one error and the texture must still
    // resolve afterwards.
    shared->ReleaseTextures();
    EXPECT_EQ(CountMessages(log, "Attempting to release atlas texture that is in use. Cannot release texture."), 1);
    EXPECT_NE(ResolveGITexture(shared->m_TextureIDs[0]), nullptr);
    // Nothing gives back the uses the test requested itself, so the count is cleared by hand to
    // let the teardown release the textures without the error.
    shared->m_UseCount.store(0);
}

TEST_F(GIRuntimeTest, AFailedAddIsLoggedAtEveryReconciliationThatStillFindsItWanted)
{
    ExpectLogged provoked1(LogType_Error, "EnlightenRuntimeManager::RepairSystemState - Failed to update GI systems.");
    ExpectLogged provoked2(LogType_Error, "Error adding system: Environment resolution is not matching.");
    ExpectLogged provoked3(LogType_Error, "Failed loading system data for hash:");
    ExpectLogged provoked4(LogType_Error, "Failed opening GI file: '02/");
    TestLogCapture log;
    // This value does not match the environment resolution the kit is run with, so the data loads
    // but the kit refuses the system.
    AddSystem(1, 0).environmentResolution = 4;
    AddAtlas(1, 16);
    LoadScene();
    Frame();
    const std::string refused = "Error adding system: Environment resolution is not matching.";
    const std::string repair = "EnlightenRuntimeManager::RepairSystemState - Failed to update GI systems.";
    // Loading may already have tried to add the system, so the count so far is taken as the base
    // instead of assuming a number.
    const int refusedBefore = CountMessages(log, refused);
    EXPECT_GE(refusedBefore, 1);
    EXPECT_EQ(CountMessages(log, repair), refusedBefore) << "each failed add fails its repair";
    for (int i = 0; i < 4; ++i)
        Frame();
    // Four more frames bring exactly four more refusals: a failed add is neither remembered nor
    // given up while the mapping still wants the system.
    EXPECT_EQ(CountMessages(log, refused), refusedBefore + 4) << "retried and refused every frame";
    EXPECT_EQ(CountMessages(log, repair), refusedBefore + 4);
    EXPECT_TRUE(Manager().GetSystems().empty());

    // Another scene whose system has no data: the load's error once, and nothing wanted fails.
    m_Descriptions.clear();
    m_Systems.clear();
    AddSystem(2, 0);
    // Leaving out the rsc file makes the load itself fail, so this system does not even reach the
    // step that tries to add it.
    LoadScene({"rsc"});
    // Taken after the load, so that only the three frames that follow are judged.
    const int repairBefore = CountMessages(log, repair);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(CountMessages(log, "Failed loading system data for hash: 0x" + Hash128ToString(HashOf(2))), 1);
    EXPECT_EQ(CountMessages(log, repair), repairBefore);
    EXPECT_EQ(CountMessages(log, refused), refusedBefore + 4) << "the first scene's system is no longer wanted";
    EXPECT_TRUE(Manager().GetSystems().empty());
}

TEST_F(GIRuntimeTest, ProbesTakeTheSunsLightAsL1CoefficientsInTheirSetsPlace)
{
    AddSystem(1, 0);
    AddAtlas(1, 16);
    AddProbeSet(9, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)});
    AddSun(0.5f);
    LoadScene();
    // The asset holds a pointer to the manager's own array and not a copy, so later updates reach
    // it without another call.
    EXPECT_EQ(m_Probes->GetRealtimeCoefficients(), &Manager().GetProbeCoefficients());
    for (int i = 0; i < 3; ++i)
        Frame();
    ASSERT_EQ(Manager().GetProbeSets().size(), 1u);
    ASSERT_EQ(Manager().GetProbeCoefficients().size(), 3u);
    for (const SphericalHarmonicsL1& sh : Manager().GetProbeCoefficients())
        for (int channel = 0; channel < 3; ++channel)
        {
            // Each colour channel has four coefficients in a row: the constant term first and then
            // three directional ones. With the sun straight above, the first directional term is
            // zero and the second, the vertical one, is positive.
            EXPECT_GT(sh.sh[channel * 4 + 0], 0.0f);
            EXPECT_NEAR(sh.sh[channel * 4 + 1], 0.0f, 1e-5f);
            EXPECT_GT(sh.sh[channel * 4 + 2], 0.0f) << "the light comes from above";
        }
}

TEST_F(GIRuntimeTest, LightingHasConvergedOnlyOnceTheProbesSettleAsWellAsTheSystems)
{
    // The system's points lie around (4, 0, 4); the probes 100 units away, where only a
    // point lamp of range 5 reaches.
    AddSystem(1, 0);
    AddAtlas(1, 16);
    AddProbeSet(9, {Vector3f(100, 0, 0), Vector3f(101, 0, 0)});
    // The sun reaches the system and the probes alike; only the lamp treats them differently.
    AddSun(0.5f);
    Light& lamp = m_Lights.AddLight(kLightPoint, Vector3f(100, 1, 0), 5.0f);
    LoadScene();
    // Returns the 1-based number of the frame that settled, or 0 when none did within the limit,
    // so a check for more than 0 means that it converged.
    const auto framesUntilConverged = [&](int most) {
        for (int frame = 1; frame <= most; ++frame)
        {
            Frame();
            if (Manager().IsConverged())
                return frame;
        }
        return 0;
    };
    EXPECT_GT(framesUntilConverged(10), 0) << "a still scene settles";
    ASSERT_EQ(Manager().GetProbeSets().size(), 1u);

    // A lamp that changes every frame keeps the probes, not the system, changing.
    for (int frame = 0; frame < 6; ++frame)
    {
        // The intensity climbs from 1.0 to 2.25 in steps of 0.25, so no two frames in a row see
        // the same lamp.
        lamp.SetIntensity(1.0f + 0.25f * float(frame));
        Frame();
        // The first two frames are not judged, because a change needs some frames to get through
        // the solve and show in the probes.
        if (frame >= 2)
        {
            EXPECT_FALSE(Manager().IsConverged()) << "frame " << frame;
        }
        // The lamp is far out of the system's reach, so its lighting must count as static
        // throughout; the missing convergence can then come only from the probes.
        for (const EnlightenRuntimeManager::SystemMap::value_type& entry : Manager().GetSystems())
            EXPECT_TRUE(static_cast<const AtlasedSystem*>(entry.second)->IsLightingBufferStatic()) << "frame " << frame;
    }
    EXPECT_GT(framesUntilConverged(10), 0) << "and settles once the lamp is still";
}

TEST_F(GIRuntimeTest, FramesWithoutSystemsOrProbeSetsHandTheKitsWorkersNothing)
{
    // A scene without realtime GI still has the kit and its workers, ready for a later load:
    // its frames hand them nothing.
    AddSun(0.5f);
    LoadScene();
    for (int i = 0; i < 20; ++i)
        Frame();
    HLRTManager* kit = Manager().GetUpdateManager();
    ASSERT_NE(kit, nullptr);
    // Commands to the kit are queued, so they are flushed first; otherwise the count could be read
    // before a solve that was already asked for.
    kit->FlushCommands();
    EXPECT_EQ(kit->GetSolveCount(), 0);
    EXPECT_EQ(ThreadsNamedSoon("EnlightenWorker", 2), 2);
}

TEST_F(GIRuntimeTest, ProbeSetsWithoutAnySystemAreSolvedEveryFrame)
{
    AddSun(0.5f);
    AddProbeSet(9, {Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
    LoadScene();
    for (int i = 0; i < 4; ++i)
        Frame();
    HLRTManager* kit = Manager().GetUpdateManager();
    ASSERT_NE(kit, nullptr);
    kit->FlushCommands();
    // At least 3 of the 4 frames must have solved, which leaves one frame for the probe set to be
    // taken up.
    EXPECT_GE(kit->GetSolveCount(), 3);
    ASSERT_EQ(Manager().GetProbeCoefficients().size(), 2u);
    for (const SphericalHarmonicsL1& sh : Manager().GetProbeCoefficients())
        EXPECT_GT(sh.sh[0], 0.0f) << "the sun reaches the probes";
}

TEST_F(GIRuntimeTest, SynchronousModeUpdatesUntilSettledAndABoundEndsASystemThatNeverSettles)
{
    TestLogCapture log;
    // The mode belongs to the manager and not to a scene, so it stays on through both loads below.
    Manager().SetSynchronousMode(true);
    Frame();
    EXPECT_EQ(Manager().GetUpdateCount(), 1u) << "no systems: one update";

    AddSystem(1, 0);
    AddAtlas(1, 16);
    AddSun();
    LoadScene();
    const uint64_t before = Manager().GetUpdateCount();
    Frame();
    // A single Frame may run several kit updates in this mode; a system that settles needs at most
    // three of them.
    EXPECT_LE(Manager().GetUpdateCount() - before, 3u);
    EXPECT_EQ(CountMessages(log, "EnlightenRuntimeManager: synchronous update stopped after 64 kit updates with systems still pending."), 0);

    // A system without an atlas cannot be solved: its counter never runs down.
    m_Descriptions.clear();
    m_Systems.clear();
    AddSystem(2, -1);
    LoadScene();
    // The first frame takes up the new scene and may itself run into the bound, so updates and
    // messages are counted from after it.
    Frame();
    const uint64_t start = Manager().GetUpdateCount();
    const std::string bound = "EnlightenRuntimeManager: synchronous update stopped after 64 kit updates with systems still pending.";
    const int boundsBefore = CountMessages(log, bound);
    Frame();
    // One frame uses up the whole bound of 64 updates and then returns with a message instead of
    // hanging.
    EXPECT_EQ(Manager().GetUpdateCount() - start, uint64_t(EnlightenRuntimeManager::kMaxSynchronousUpdates));
    EXPECT_EQ(CountMessages(log, bound), boundsBefore + 1);
}

namespace
{
    bool FailEmission(int, int, const dynamic_array<AlbedoRendererObject>&, ColorRGBA32*, int, int, int, bool, const ChartMask*)
    {
        // Leaves the output untouched, so the texels found afterwards are not the work of this
        // function.
        return false;
    }
}

TEST_F(GIRuntimeTest, AFailedEmissionRenderKeepsTheAlbedoAlreadyReplacedAndTheOldEmission)
{
    AddSystem(1, 0);
    AddAtlas(1, 16);
    Emission() = ColorRGBA32(30, 40, 50, 255);
    LoadScene();
    Frame();
    const Geo::GeoGuid guid = Hash128ToGuid(HashOf(1));
    SystemCoreData* data = Manager().GetRadiosityDataManager().GetSystemData(HashOf(1));
    ASSERT_NE(data, nullptr);
    // The values of the first load are checked in the runtime's CPU copy, so that the later
    // changes have a known start.
    ASSERT_EQ(data->GetAlbedoTextureData()[0], 128);
    ASSERT_EQ(data->GetEmissiveTextureData()[1], 40);

    Albedo() = ColorRGBA32(200, 200, 200, 255);
    SetGIImageRenderFunctions(&FillAlbedo, &FailEmission);
    // Albedo is rendered and stored before emission is tried, and the failure does not undo it. A
    // false result therefore does not mean that nothing changed.
    EXPECT_FALSE(UpdateAlbedo(guid, true, false));
    EXPECT_EQ(data->GetAlbedoTextureData()[0], 200) << "the albedo rendered before the emission failed stays";
    EXPECT_EQ(data->GetEmissiveTextureData()[1], 40) << "the emission keeps its old texels";
    Albedo() = ColorRGBA32(210, 210, 210, 255);
    // The failing function is still installed, so the true result proves that it was not called.
    EXPECT_TRUE(UpdateAlbedo(guid, false, false)) << "without emission the emission render is not asked for";
    EXPECT_EQ(data->GetAlbedoTextureData()[0], 210);
    EXPECT_EQ(data->GetEmissiveTextureData()[1], 0) << "and the emission is cleared";
}

TEST_F(GIRuntimeTest, SchedulingARendererTwiceRendersItsSystemOnceAndUploadsItNextFrame)
{
    AddSystem(1, 0);
    AddAtlas(1, 16);
    LoadScene();
    Frame();
    dynamic_array<EnlightenRendererInformation> renderers(kMemTempAlloc);
    EnlightenRendererInformation record;
    // The id need not belong to an existing object: scheduling only has to find it among the
    // mapping's records.
    record.renderer = PPtr<Object>(4242);
    record.systemId = 0;
    record.instanceHash = HashOf(77);
    renderers.push_back(record);
    // This is a copy, so the edited mapping has to be set on the settings again. The tables are
    // rebuilt first, because they are what leads from a renderer to its system.
    EnlightenSceneMapping mapping = m_Settings->GetEnlightenSceneMapping();
    mapping.SetRenderers(renderers);
    mapping.BuildRemapTables();
    m_Settings->SetEnlightenSceneMapping(mapping);

    EXPECT_TRUE(Manager().ScheduleMaterialUpdate(4242));
    // A repeat is accepted but adds nothing, since the pending work is kept by system. An id that
    // is not in the mapping is refused.
    EXPECT_TRUE(Manager().ScheduleMaterialUpdate(4242));
    EXPECT_FALSE(Manager().ScheduleMaterialUpdate(4343));
    EXPECT_EQ(Manager().GetScheduledMaterialUpdates().size(), 1u);
    const int version = Manager().GetInputTextureVersion();
    Frame();
    EXPECT_TRUE(Manager().GetScheduledMaterialUpdates().empty());
    EXPECT_TRUE(Manager().GetPendingAlbedoUploads().empty());
    // The version rises by one for one upload, which shows that the two requests were merged and
    // not rendered twice.
    EXPECT_EQ(Manager().GetInputTextureVersion(), version + 1);
    EXPECT_FALSE(Manager().FastUpdateEmissive(nullptr, ColorRGBAf(1, 0, 0, 1)));
}

TEST_F(GIRuntimeTest, AFastEmissionChangeWritesTheInstancesTexelsInLinearColour)
{
    GISystemDescription& system = AddSystem(1, 0, 0, 0, 2);
    // The four texels of the 2 x 2 system alternate between the two instances, so instance 77 owns
    // texels 0 and 2.
    system.texelInstances = {HashOf(77), HashOf(78), HashOf(77), HashOf(78)};
    AddAtlas(1, 16);
    LoadScene();
    Frame();
    SystemCoreData* data = Manager().GetRadiosityDataManager().GetSystemData(HashOf(1));
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(FastUpdateEmissive(Hash128ToGuid(HashOf(77)), data, ColorRGBAf(1, 0.5f, 0, 1)));
    const uint8_t* emission = data->GetEmissiveTextureData();
    EXPECT_EQ(emission[0], 255);
    // Green 0.5 is about 0.214 in linear colour; times 255 plus 0.5 that is 55.08, stored as 55.
    EXPECT_EQ(emission[1], uint8_t(int(GammaToLinearGI(0.5f) * 255.0f + 0.5f)));
    // At four bytes a texel, byte 4 begins texel 1, owned by instance 78, and byte 8 begins texel
    // 2, owned by instance 77 again.
    EXPECT_EQ(emission[4 + 0], 0) << "another instance's texel";
    EXPECT_EQ(emission[8 + 0], 255);
    // An instance without texels in the system reports false, as does missing system data.
    EXPECT_FALSE(FastUpdateEmissive(Hash128ToGuid(HashOf(79)), data, ColorRGBAf(1, 1, 1, 1)));
    EXPECT_FALSE(FastUpdateEmissive(Hash128ToGuid(HashOf(77)), nullptr, ColorRGBAf(1, 1, 1, 1)));
}

TEST_F(GIRuntimeTest, TenLitPointsMakeAThreeByFourTextureWhoseLastTwoTexelsAreBlack)
{
    AddSystem(1, 0, 0, 0, 8);
    GISystemDescription& ten = AddSystem(2, 0, 8, 0, 8);
    // A 5 x 2 output gives ten points. The reference is used before any other system is added.
    ten.outputWidth = 5;
    ten.outputHeight = 2;
    AddAtlas(1, 16);
    AddSun();
    LoadScene();
    for (int i = 0; i < 3; ++i)
        Frame();
    const Hash128 hash = HashOf(2);
    EXPECT_EQ(Manager().GetNumLitDusterPoints(hash), 10);
    int width = 0, height = 0;
    // Three columns need four rows for ten points, which makes twelve texels and leaves two
    // without a point.
    ASSERT_TRUE(Manager().GetRuntimeTextureSize(hash, 7, width, height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 4);
    Texture2D* texture = Manager().CreateRuntimeTexture(hash, 7);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Orlim GI textype:7 (3x4)");
    std::vector<ColorRGBA32> texels(12);
    ASSERT_TRUE(texture->GetPixels(0, 0, 3, 4, 0, texels.data()));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(texels[i].a, 255) << i;
    EXPECT_GT(texels[0].r, 100) << "the sun lights every point";
    // The unused texels are zero in alpha as well, so they can be told from a black but lit point.
    for (int i = 10; i < 12; ++i)
        EXPECT_EQ(texels[i].r + texels[i].g + texels[i].b + texels[i].a, 0) << i;
    // The caller owns the texture it asked to have created and must destroy it.
    DestroySingleObject(texture);

    // The lighting output is read back from the atlas at the system's place.
    Texture2D* lighting = Manager().CreateRuntimeTexture(hash, 3);
    ASSERT_NE(lighting, nullptr);
    EXPECT_STREQ(lighting->GetName(), "Orlim GI textype:3 (5x2)");
    DestroySingleObject(lighting);
    // These types have no texture to show, so the call gives null even though the system exists.
    for (int type : {0, 5, 6, 8})
        EXPECT_EQ(Manager().CreateRuntimeTexture(hash, type), nullptr) << type;
    EXPECT_EQ(Manager().CreateRuntimeTexture(HashOf(99), 1), nullptr);
    EXPECT_EQ(Manager().GetNumLitDusterPoints(HashOf(99)), -1);

    // The hash follows the output version for outputs and the input version for inputs.
    const Hash128 output = Manager().GetRuntimeTextureHash(hash, 3), input = Manager().GetRuntimeTextureHash(hash, 1);
    Frame();
    // A frame renews the lighting output but leaves the albedo input alone, so only the hash of
    // type 3 changes.
    EXPECT_NE(Manager().GetRuntimeTextureHash(hash, 3), output);
    EXPECT_EQ(Manager().GetRuntimeTextureHash(hash, 1), input);
}

TEST_F(GIRuntimeTest, ATerrainOfTwoByTwoChunkSystemsShowsItsLightingWithSharedBordersAndItsAlbedoSideBySide)
{
    // Chunk k of the grid lies at column k % 2, row k / 2; in the atlas the chunks share borders.
    const int kTerrainID = 4321;
    for (int k = 0; k < 4; ++k)
    {
        // Chunks are 5 texels wide but placed 4 apart, at (0, 0), (4, 0), (0, 4) and (4, 4), so
        // neighbours share one row or column.
        AddSystem(10 + uint64_t(k), 0, (k % 2) * 4, (k / 2) * 4, 5);
        // Each system names its single renderer record by index, so record k must be pushed in the
        // same pass as system k.
        m_Systems.back().rendererIndex = unsigned(k);
        m_Systems.back().rendererSize = 1;
        EnlightenRendererInformation record;
        record.renderer = PPtr<Object>(kTerrainID);
        record.systemId = k;
        m_Renderers.push_back(record);
    }
    // The chunk systems start at index 0 and form a grid 2 wide and 2 high.
    m_TerrainChunks.push_back({0, 2, 2});
    AddAtlas(1, 16);
    AddSun();
    LoadScene();
    for (int i = 0; i < 3; ++i)
        Frame();
    // Each chunk's albedo its own colour.
    for (int k = 0; k < 4; ++k)
    {
        // The CPU copy is overwritten after the frames have run, so that no render puts the
        // uniform grey back before it is read.
        SystemCoreData* data = Manager().GetRadiosityDataManager().GetSystemData(HashOf(10 + uint64_t(k)));
        ASSERT_NE(data, nullptr);
        ASSERT_NE(data->GetAlbedoTextureData(), nullptr);
        for (int i = 0; i < 25; ++i)
            reinterpret_cast<ColorRGBA32*>(data->GetAlbedoTextureData())[i] = ColorRGBA32(uint8_t(40 * (k + 1)), uint8_t(k), 0, 255);
    }

    // Asked for through the first chunk's hash, the texture covers the whole terrain: two chunks
    // of 5 sharing a border make 4 + 5 = 9 texels a side.
    Texture2D* lighting = Manager().CreateRuntimeTexture(HashOf(10), 3);
    ASSERT_NE(lighting, nullptr);
    EXPECT_STREQ(lighting->GetName(), "Orlim GI textype:3 (9x9)");
    DestroySingleObject(lighting);
    // Albedo is kept for each chunk by itself, so nothing is shared and two chunks give 5 + 5 = 10
    // texels a side.
    Texture2D* albedo = Manager().CreateRuntimeTexture(HashOf(10), 1);
    ASSERT_NE(albedo, nullptr);
    EXPECT_STREQ(albedo->GetName(), "Orlim GI textype:1 (10x10)");
    std::vector<ColorRGBA32> texels(100);
    ASSERT_TRUE(albedo->GetPixels(0, 0, 10, 10, 0, texels.data()));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
        {
            // Texel (7, 3) has column 7 / 5 = 1 and row 3 / 5 = 0, so it belongs to chunk 1 and
            // must be red 80, green 1.
            const int k = (y / 5) * 2 + x / 5;
            EXPECT_EQ(texels[size_t(y * 10 + x)].r, 40 * (k + 1)) << x << ", " << y;
            EXPECT_EQ(texels[size_t(y * 10 + x)].g, k) << x << ", " << y;
        }
    DestroySingleObject(albedo);
    // Another chunk is a system of its own size, not the terrain's.
    Texture2D* chunk = Manager().CreateRuntimeTexture(HashOf(11), 1);
    ASSERT_NE(chunk, nullptr);
    EXPECT_STREQ(chunk->GetName(), "Orlim GI textype:1 (5x5)");
    DestroySingleObject(chunk);
}

namespace
{
    // The render hook is a plain function pointer and cannot carry state, so what it receives is
    // collected in this shared list.
    std::vector<AlbedoRendererObject>& CapturedObjects()
    {
        static std::vector<AlbedoRendererObject> objects;
        return objects;
    }
    bool CaptureAlbedo(int width, int height, const dynamic_array<AlbedoRendererObject>& objects, ColorRGBA32* output, int downsample, int dilation,
                       int type, bool postprocess, const ChartMask* mask)
    {
        // Entries pile up over all the renders, so a test empties the list before it installs this
        // hook.
        CapturedObjects().insert(CapturedObjects().end(), objects.begin(), objects.end());
        return FillAlbedo(width, height, objects, output, downsample, dilation, type, postprocess, mask);
    }
}

TEST_F(GIRuntimeTest, EachChunkSystemOfATerrainDrawsItsPartOfTheBaseMapAtTheChunksPlaceAndTheOverlayListsTheTerrainOnce)
{
    ExpectLogged provoked1(LogType_Error, "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in");
    // The module is started only when no other code has done so, and the same flag decides at the
    // end whether to shut it down.
    const bool startedTerrain = GetITerrainManager() == nullptr;
    if (startedTerrain)
        InitializeModule_Terrain();
    // Declared outside the block because only the log capture should end with it; the terrain is
    // needed to the end of the test.
    Orlim::GameObject* gameObject = nullptr;
    Terrain* terrain = nullptr;
    {
        // No splat shaders here: the terrain says so and draws with none.
        TestLogCapture log;
        gameObject = &CreateGameObject("Terrain", "Transform", nullptr);
        terrain = static_cast<Terrain*>(AddComponent(*gameObject, Terrain::GetClassIDStatic()));
    }
    ASSERT_NE(terrain, nullptr);
    const int id = terrain->GetInstanceID();
    // Only the terrain component's own id finds the terrain; the id of its game object does not,
    // and a terrain is not found as a renderer either.
    EXPECT_EQ(GetTerrainFromInstanceId(id), terrain);
    EXPECT_EQ(GetTerrainFromInstanceId(gameObject->GetInstanceID()), nullptr);
    EXPECT_EQ(GetRendererFromInstanceId(id), nullptr);
    // The second vector is the dynamic one: scale (0.5, 1) and offset (0.25, 0), composed below
    // with the place given in each record.
    terrain->SetDynamicUVST(Vector4f(1, 1, 0, 0), Vector4f(0.5f, 1, 0.25f, 0));

    // Two chunk systems side by side, the terrain in the first half of each one's UV square.
    for (int k = 0; k < 2; ++k)
    {
        AddSystem(20 + uint64_t(k), 0, 8 * k, 0, 8);
        m_Systems.back().rendererIndex = unsigned(k);
        m_Systems.back().rendererSize = 1;
        EnlightenRendererInformation record;
        record.renderer = PPtr<Object>(id);
        record.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.5f, 0.25f, 0.25f);
        record.systemId = k;
        m_Renderers.push_back(record);
    }
    // Two columns and one row, starting at system 0.
    m_TerrainChunks.push_back({0, 2, 1});
    AddAtlas(1, 16);
    CapturedObjects().clear();
    SetGIImageRenderFunctions(&CaptureAlbedo, &FillEmission);
    AddSun();
    LoadScene();
    for (int i = 0; i < 3; ++i)
        Frame();

    // The chunk's part of the base map; the record's place composed with the chunk's own.
    struct Case { float textureOffsetX; };
    const Case kCases[] = {{0.0f}, {0.5f}};
    for (const Case& c : kCases)
    {
        // The list holds an entry for each render, so the chunk is picked out by the terrain's id
        // and by the half of the base map at which it starts.
        const auto found = std::find_if(CapturedObjects().begin(), CapturedObjects().end(),
                                        [&](const AlbedoRendererObject& o) { return o.instanceID == id && o.textureOffset[0] == c.textureOffsetX; });
        ASSERT_NE(found, CapturedObjects().end()) << c.textureOffsetX;
        EXPECT_FLOAT_EQ(found->textureScale[0], 0.5f);
        EXPECT_FLOAT_EQ(found->textureScale[1], 1.0f);
        EXPECT_FLOAT_EQ(found->textureOffset[1], 0.0f);
        // The scales multiply, 0.5 * 0.5 and 0.5 * 1, and the chunk's offset is scaled before it
        // is added: 0.25 + 0.25 * 0.5 = 0.375 in x and 0.25 + 0 in y.
        const float expected[4] = {0.25f, 0.5f, 0.25f + 0.25f * 0.5f, 0.25f};
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(found->uvScaleOffset[k], expected[k]) << c.textureOffsetX << " " << k;
    }

    OverlayManager overlay;
    dynamic_array<OverlayManager::LightmapInstance> instances(kMemTempAlloc);
    overlay.GetLightmapInstances(instances);
    ASSERT_EQ(instances.size(), 1u) << "a terrain in two systems is listed once";
    EXPECT_EQ(instances[0].object, terrain);
    // The entry names the first chunk's system, the same one that stands for the whole terrain in
    // the debug textures.
    EXPECT_EQ(instances[0].systemHash, HashOf(20));

    // Without splat materials the terrain gives GI no material.
    dynamic_array<Orlim::Material*> materials(kMemTempAlloc);
    EXPECT_EQ(gi::GetMaterials(static_cast<Object*>(terrain), materials), 0);
    EXPECT_TRUE(materials.empty());
    gameObject->Deactivate(Orlim::kNormalDeactivate);
    DestroyGameObjectAndComponents(*gameObject);
    if (startedTerrain)
        CleanupModule_Terrain();
}

TEST_F(GIRuntimeTest, KitWorkersSolveWhileTheMainThreadUploadsAndReadsTheAtlases)
{
    // Many systems in two atlases, every frame with a changed light: the kit's threads
    // solve while the main thread uploads and reads the CPU copies.
    for (int i = 0; i < 8; ++i)
        AddSystem(uint64_t(i + 1), i % 2, (i / 2) * 8, 0);
    AddAtlas(1, 32);
    // The last argument is the index of the atlas's first system. Odd systems go to the second
    // atlas, so its first one is system 1. Each atlas gets four systems, side by side across its
    // 32 texels.
    AddAtlas(2, 32, 1);
    // All of 4 cores gives four workers, so that several solves can run at once while the main
    // thread reads.
    m_Settings->SetRuntimeCPUUsage(100);
    Manager().SetProcessorCount(4);
    Light& sun = AddSun();
    LoadScene();
    std::vector<ColorRGBA32> texels(32 * 32);
    for (int frame = 0; frame < 60; ++frame)
    {
        // A new intensity each frame keeps the systems from settling, so there is work for the
        // threads during the reads.
        sun.SetIntensity(0.5f + 0.01f * float(frame));
        Frame();
        for (const EnlightenRuntimeManager::AtlasMap::value_type& entry : Manager().GetAtlases())
            if (Texture2D* texture = ResolveGITexture(entry.second->m_TextureIDs[0]))
            {
                // The whole atlas is read, including the places of systems that may be in the
                // middle of a solve.
                ASSERT_TRUE(texture->GetPixels(0, 0, 32, 32, 0, texels.data()));
            }
    }
    EXPECT_EQ(Manager().GetWorkerThreadCount(), 4);
    EXPECT_GT(Luminance(AtlasTexel(HashOf(1), 0, 1, 1)), 0.5f);
}

TEST(GIDebugOverlay, AWideTextureFillsTheWindowLessItsMarginsInAFrameOnePixelWider)
{
    struct Case { int w, h; Rectf window; float scale; RectT<int> image; RectT<int> frame; bool pixelPerfect; };
    // Five pixels of margin a side leave 1024 x 768. A 256 x 128 texture grows by 4 to the full
    // width, while 128 x 256 is limited by the height and becomes 384 x 768.
    const Case kCases[] = {
        {256, 128, Rectf(0, 0, 1034, 778), 1.0f, RectT<int>(5, 5, 1024, 512), RectT<int>(4, 4, 1026, 514), false},
        {128, 256, Rectf(0, 0, 1034, 778), 1.0f, RectT<int>(5, 5, 384, 768), RectT<int>(4, 4, 386, 770), false},
        {64, 64, Rectf(100, 0, 210, 410), 0.5f, RectT<int>(105, 5, 100, 100), RectT<int>(104, 4, 102, 102), false},
        {40, 30, Rectf(0, 0, 1034, 778), 0.0f, RectT<int>(5, 5, 40, 30), RectT<int>(4, 4, 42, 32), true},
    };
    for (const Case& c : kCases)
    {
        const UVOverlayLayout layout = ComputeUVOverlayLayout(c.w, c.h, c.window, c.scale);
        // The window's own offset is kept, as in the third case: the width left is 200, half of it
        // 100, and the image starts at 100 + 5. A scale of 0 shows the texture at its own size.
        EXPECT_EQ(layout.image, c.image) << c.w << "x" << c.h << " at " << c.scale;
        EXPECT_EQ(layout.frame, c.frame) << c.w << "x" << c.h << " at " << c.scale;
        EXPECT_EQ(layout.frameColour.g, c.pixelPerfect ? kPixelPerfectBoxColor.g : kBoxColor.g);
    }
}

TEST_F(GIRuntimeTest, StepsThroughTheLightmapInstancesWrappingAtBothEnds)
{
    AddSystem(1, 0);
    AddAtlas(1, 16);
    LoadScene();
    dynamic_array<EnlightenRendererInformation> renderers(kMemTempAlloc);
    for (int i = 0; i < 5; ++i)
    {
        EnlightenRendererInformation record;
        // Only the system index is set. The records name no object, which matters for the
        // selection check further down.
        record.systemId = 0;
        renderers.push_back(record);
    }
    EnlightenSceneMapping mapping = m_Settings->GetEnlightenSceneMapping();
    mapping.SetRenderers(renderers);
    m_Settings->SetEnlightenSceneMapping(mapping);
    OverlayManager overlay;
    struct Case { int start, step, expected; };
    // Steps wrap over the five records: 4 + 7 = 11 leaves 1, and 3 - 8 = -5 comes out as 0, not as
    // a negative remainder.
    const Case kCases[] = {{0, -1, 4}, {4, 7, 1}, {2, 0, 2}, {3, -8, 0}};
    for (const Case& c : kCases)
    {
        overlay.m_CycleIndex = c.start;
        overlay.DoCycleSkipInstances(c.step);
        EXPECT_EQ(overlay.m_CycleIndex, c.expected) << c.start << " " << c.step;
    }
    // Every instance lies in the selected system: stepping by system changes nothing.
    overlay.m_SystemHash = HashOf(1);
    overlay.m_CycleIndex = 2;
    // No record of another system exists, so the walk has to stop once it has come round and must
    // leave the index where it was.
    overlay.DoCycleSkipSystems(1);
    EXPECT_EQ(overlay.m_CycleIndex, 2);
    EXPECT_EQ(overlay.m_InstanceID, 0) << "records without objects leave the selection";

    // A selection kept from a scene with more instances: the walk ends instead of circling.
    for (int kept : {5, 40, -3})
    {
        overlay.m_CycleIndex = kept;
        overlay.DoCycleSkipSystems(kept < 0 ? -2 : 3);
        EXPECT_GE(overlay.m_CycleIndex, 0) << kept;
        EXPECT_LT(overlay.m_CycleIndex, 5) << kept;
    }
}

namespace
{
    // Holds just the values that differ between the checks; those that stay the same are written
    // into the comparison below.
    struct ExpectedWorkerProperties
    {
        float indirect, bounce, threshold, sixth;
        bool flags[6];
    };

    // Values are compared exactly, since they are passed on and not computed. The label tells
    // which of the copies was wrong.
    void ExpectWorkerProperties(const Enlighten::UpdateManagerWorkerProperties& p, const ExpectedWorkerProperties& e, const char* where)
    {
        EXPECT_EQ(p.m_UnreadInt0, 1) << where;
        EXPECT_EQ(p.m_IndirectOutputScale, e.indirect) << where;
        EXPECT_EQ(p.m_BounceScale, e.bounce) << where;
        EXPECT_EQ(p.m_UnreadFloat0, 0.75f) << where;
        EXPECT_EQ(p.m_TemporalCoherenceThreshold, e.threshold) << where;
        EXPECT_EQ(p.m_UnreadFloat1, e.sixth) << where;
        EXPECT_EQ(p.m_UnreadFloat2, 1.0f) << where;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(p.m_UnreadFlags[i], e.flags[i]) << where << ", flag " << i;
    }
}

TEST_F(GIRuntimeTest, WorkerPropertiesSentToTheKitCarryTheScenesGISettingsAndGoBackToTheirFirstValuesOnClear)
{
    // This is a reference into the settings, so the bounce scale changed later is seen by the
    // manager without being set again.
    GISettings& gi = m_Settings->GetGISettings();
    gi.m_IndirectOutputScale = 1.5f;
    gi.m_BounceScale = 2.0f;
    gi.m_TemporalCoherenceThreshold = 0.25f;
    AddSystem(1, 0);
    AddAtlas(1, 16);
    LoadScene();
    HLRTManager* kit = Manager().GetUpdateManager();
    ASSERT_NE(kit, nullptr);
    // The properties travel as a command, so the kit's copy may only be read after a flush; the
    // manager's own copy needs none.
    kit->FlushCommands();
    const ExpectedWorkerProperties sent = {1.5f, 2.0f, 0.25f, 0.2f, {false, false, true, true, true, false}};
    ExpectWorkerProperties(Manager().GetWorkerProperties(), sent, "kept by the manager");
    ExpectWorkerProperties(kit->GetWorkerProperties(), sent, "received by the kit");

    gi.m_BounceScale = 3.0f;
    // Sends the edited settings without a new scene load. Only the bounce scale may differ from
    // what was sent before.
    EXPECT_TRUE(Manager().SetWorkerProperties(false));
    kit->FlushCommands();
    ExpectWorkerProperties(kit->GetWorkerProperties(), {1.5f, 3.0f, 0.25f, 0.2f, {false, false, true, true, true, false}}, "after a change");

    Manager().Clear();
    // Clear drops the scene's values, and the sixth one returns from 0.2 to 0.0625 although no
    // setting in this test touched it.
    ExpectWorkerProperties(Manager().GetWorkerProperties(), {1.0f, 0.9f, 1.0f, 0.0625f, {false, false, true, true, true, false}}, "after Clear");
}

// A light-probe asset of an earlier scene that is still alive keeps the coefficients it was
// given: when the runtime goes, it lets go of them as the current scene's asset does.
TEST_F(GIRuntimeTest, TheRuntimeGoingAwayDetachesItsProbeCoefficientsFromEveryProbeAssetStillHoldingThem)
{
    AddProbeSet(9, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)});
    LoadScene();
    LightProbes* earlier = m_Probes;
    ASSERT_EQ(earlier->GetRealtimeCoefficients(), &Manager().GetProbeCoefficients());
    // The old set's description is removed, so the second scene is written with the new set alone.
    // The earlier asset stays alive through its own pointer.
    m_ProbeSetDescriptions.clear();
    AddProbeSet(10, {Vector3f(0, 1, 0), Vector3f(1, 1, 0)});
    LoadScene();
    ASSERT_EQ(m_Probes->GetRealtimeCoefficients(), &Manager().GetProbeCoefficients());
    // The runtime goes while both assets exist. A pointer left in either of them would refer to an
    // array that is gone.
    EnlightenRuntimeManager::CleanupClass();
    EXPECT_EQ(m_Probes->GetRealtimeCoefficients(), nullptr);
    EXPECT_EQ(earlier->GetRealtimeCoefficients(), nullptr);
    // TearDown destroys only the asset in m_Probes, so the earlier one has to be destroyed here.
    DestroySingleObject(earlier);
    // TearDown cleans the class up once more, so the manager is created again to leave the state
    // it expects.
    EnlightenRuntimeManager::InitializeClass();
}
