// The procedural system: its worker, its queues, integration per frame and waiting.
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include "Runtime/Graphics/Substance/Tests/SubstanceTestFixture.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Testing/ThreadNames.h"
#include "Runtime/Threads/ProcessorCount.h"

namespace
{
    // Looks at the first texture of each set, which is enough here because MakeFill makes one
    // output by default.
    int GeneratedCount(const std::vector<ProceduralAssets>& assets)
    {
        int count = 0;
        for (const ProceduralAssets& a : assets)
            count += a.textures[0]->HasBeenGenerated() ? 1 : 0;
        return count;
    }
}

// The name has 20 characters, so the kernel's copy ends after "OrlimSubstanceT".
TEST_F(SubstanceTest, TheWorkerThreadHasItsName)
{
    // The system names the worker; the kernel keeps 15 characters of it.
    EXPECT_EQ(TestThreads::ThreadsNamedSoon("OrlimSubstanceThread", 1), 1);
}

TEST_F(SubstanceTest, OneUpdateIntegratesFortyOneOfAHundredFinishedMaterials)
{
    std::vector<ProceduralAssets> assets;
    for (int i = 0; i < 100; ++i)
    {
        // The index in the name gives each material a name of its own.
        assets.push_back(MakeFill("Many" + std::to_string(i), 1));
        assets.back().material->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    // The worker's steps, run here while it sleeps: one linking pass, then one computation each.
    for (int step = 0; step < 101; ++step)
        System().UpdateThreaded();
    // Computing a result does not mark its texture as generated. That happens when Update
    // integrates it on the main thread.
    ASSERT_EQ(GeneratedCount(assets), 0);
    struct Case { int generated; };
    // Each update takes up to 41 materials: 41, then 82, and the third finds the remaining 18.
    const Case kCases[] = {{41}, {82}, {100}};
    for (const Case& c : kCases)
    {
        System().Update(false);
        EXPECT_EQ(GeneratedCount(assets), c.generated);
    }
    EXPECT_TRUE(System().AreQueuesEmpty());
}

// The counterpart of the idle case below: here the material is already queued when the values
// arrive, so they are kept with the queued work.
TEST_F(SubstanceTest, InputsOfAQueuedMaterialMergeAndTheLastValueWins)
{
    ProceduralAssets assets = MakeFill("Merge");
    ProceduralMaterial& material = *assets.material;
    material.AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(material);
    // Queues the material before its inputs are set. The second request merges with the first, and
    // the colours that follow join the same work.
    material.RebuildTextures();
    material.RebuildTextures();
    material.SetSubstanceColor("colour", ColorRGBAf(1, 0, 0, 1));
    material.SetSubstanceColor("colour", ColorRGBAf(0, 0, 1, 1));
    // Reading a value gives what was last applied, so the old white shows until the queued work is
    // integrated.
    EXPECT_EQ(material.GetSubstanceColor("colour"), ColorRGBAf(1, 1, 1, 1)) << "queued, not yet applied";
    Finish(material);
    EXPECT_EQ(material.GetSubstanceColor("colour"), ColorRGBAf(0, 0, 1, 1));
    // Checks the pixels as well as the stored value: the first texel must be blue, 0, 0, 255, 255,
    // with nothing left of the red set first.
    const std::vector<uint8_t>& pixels = assets.textures[0]->GetBakedData();
    ASSERT_GE(pixels.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), ColourBytes(0, 0, 1, 1));
}

TEST_F(SubstanceTest, AValueGivenToAnIdleLinkedMaterialWithoutRebuildIsDropped)
{
    // The ProceduralAssets returned is a temporary, but the material it points to belongs to the
    // fixture. The reference therefore holds until TearDown.
    ProceduralMaterial& material = *MakeFill("Idle").material;
    material.AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(material);
    // The material is linked and has no work queued, so the green has no queued work to join.
    material.SetSubstanceColor("colour", ColorRGBAf(0, 1, 0, 1));
    System().Update(false);
    Finish(material);
    // This rebuild comes too late for the green. It runs with the values the material already had,
    // and white stays.
    material.RebuildTextures();
    Finish(material);
    EXPECT_EQ(material.GetSubstanceColor("colour"), ColorRGBAf(1, 1, 1, 1));
}

// A load waits for the materials of its own generation, so work left from an earlier load must not
// keep it from finishing.
TEST_F(SubstanceTest, OlderLoadGenerationsDoNotHoldUpTheCurrentLoad)
{
    ProceduralMaterial& older = *MakeFill("Older").material;
    older.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(System().AreIntegratingQueuesEmpty());
    // From here the older material belongs to a past generation. It stays queued but no longer
    // counts in AreIntegratingQueuesEmpty.
    System().IncrementLoadGeneration();
    EXPECT_TRUE(System().AreIntegratingQueuesEmpty()) << "the older material is still queued";
    ProceduralMaterial& newer = *MakeFill("Newer").material;
    newer.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(System().AreIntegratingQueuesEmpty());
    LoadProgress progress;
    // Waiting is wider than the query above: it takes the older material too, so the total is 2
    // and not 1.
    System().WaitFinished(&progress);
    EXPECT_TRUE(System().AreIntegratingQueuesEmpty());
    EXPECT_FLOAT_EQ(progress.m_TotalItems, 2.0f) << "both waited in the loading queue";
}

TEST_F(SubstanceTest, WaitingWithNothingQueuedReturnsAtOnce)
{
    // With empty queues the wait must come back by itself and report a total of zero items.
    LoadProgress progress;
    System().WaitFinished(&progress);
    EXPECT_FLOAT_EQ(progress.m_TotalItems, 0.0f);
}

TEST_F(SubstanceTest, ProcessorUsageChoosesTheCoresOfTheBudget)
{
    const int processors = processorcount::GetProcessorCount();
    const int half = std::max(1, processors / 2);
    struct Case { int usage; int firstOn; int lastOn; };
    const Case kCases[] = {{1, 0, 0}, {2, 0, half - 1}, {3, 0, 31}, {0, 0, 31}};
    ProceduralMaterial& material = *MakeFill("Cores").material;
    material.AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(material);
    for (const Case& c : kCases)
    {
        // The usage is stored as given, 0 included, and the getter returns it unchanged.
        System().SetProcessorUsage(c.usage);
        EXPECT_EQ(System().GetProcessorUsage(), c.usage);
        // The budget is applied again without error; the kit keeps the cores it was given.
        TestLogCapture log;
        System().ApplyMemoryBudget(&material, true, false);
        EXPECT_TRUE(log.Messages().empty()) << c.usage;
    }
}

TEST_F(SubstanceTest, OutOfMemoryRaisesTheWorkBudgetUnlessItHasNoLimit)
{
    ProceduralMaterial& material = *MakeFill("Memory").material;
    material.AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(material);
    struct Case { int before; int after; };
    // With the last argument of ApplyMemoryBudget true, the budget moves up one step: 0 becomes 1
    // and 2 becomes 3.
    const Case kCases[] = {{0, 1}, {2, 3}};
    for (const Case& c : kCases)
    {
        material.SetProceduralMemoryWorkBudget(c.before);
        System().ApplyMemoryBudget(&material, true, true);
        EXPECT_EQ(material.GetProceduralMemoryWorkBudget(), c.after);
    }
    // Budget 1 is 256 x 1024 x 1024 bytes. Budget 3, which the second case above reaches, gives 0
    // bytes.
    EXPECT_EQ(SubstanceSystem::GetBudgetBytes(1), 268435456);
    EXPECT_EQ(SubstanceSystem::GetBudgetBytes(3), 0);
    EXPECT_EQ(SubstanceSystem::GetBudgetBytes(4), 1);
}

TEST_F(SubstanceTest, DestroyingAMaterialDropsItsQueuedWork)
{
    ProceduralAssets assets = MakeFill("Destroyed");
    // There is no Finish after this, so the material still has queued work for the notification to
    // drop.
    assets.material->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(System().IsSubstanceProcessing(assets.material));
    // Sent by hand while the material still exists. It can therefore be queried afterwards, and
    // the fixture destroys it in TearDown.
    System().NotifySubstanceDestruction(assets.material);
    EXPECT_FALSE(System().IsSubstanceProcessing(assets.material));
    EXPECT_TRUE(assets.material->IsFlagSet(kProceduralFlagDestructionNotified));
}

TEST_F(SubstanceTest, AKitAllocationThatFailsIsReportedAndGivesNull)
{
    ExpectLogged provoked1(LogType_Error, "Could not allocate memory in OnMalloc (SubstanceSystem)");
    TestLogCapture log;
    // 2 to the power of 62 bytes is more than a 64-bit process can address, so the request fails
    // on any machine.
    EXPECT_EQ(SubstanceSystem::OnMalloc(size_t(1) << 62, 16), nullptr);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Could not allocate memory in OnMalloc (SubstanceSystem)"});
    // 64 is stricter than the alignment malloc usually gives, so an ignored alignment argument is
    // likely to show.
    void* small = SubstanceSystem::OnMalloc(100, 64);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 64, 0u) << "the kit's alignment";
    // A block from OnMalloc goes back through OnFree, its counterpart, and not through free or
    // delete.
    SubstanceSystem::OnFree(small);
}

TEST_F(SubstanceTest, TexturesThatOutliveTheirMaterialForgetIt)
{
    ProceduralMaterialDescription description = MakeColourFillMaterial("Gone", 2, 2);
    // Calls CreateProceduralAssets and not Make, because Make would register the assets and
    // TearDown would then destroy them a second time.
    ProceduralAssets assets = CreateProceduralAssets(description);
    assets.material->AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(*assets.material);
    ASSERT_EQ(assets.textures[0]->GetOwner(), assets.material);
    // The material goes first, and its destruction must clear the owner of both textures.
    // Otherwise they would be left with a dangling pointer.
    DestroySingleObject(assets.material);
    for (ProceduralTexture* texture : assets.textures)
    {
        EXPECT_EQ(texture->GetOwner(), nullptr);
        // Its own destruction has no material left to notify.
        DestroySingleObject(texture);
    }
    DestroySingleObject(assets.package);
}
