// Procedural materials in a data folder, written by our writers and played by the
// player's loader: the load waits for generation, and a material that keeps its outputs
// in the disk cache is read back from it when it is played again, without the kit.
#include <atomic>
#include <filesystem>
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Misc/Tests/TemporaryHome.h"
#include "Tests/Integration/SceneLoading/SceneLoadingFixture.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/SubstanceWriter/SubstanceWriter.h"

namespace
{
    // Atomic, so the count holds whichever thread the output callback runs on.
    std::atomic<int> gKitOutputs{0};

    // Counts an output and then passes it on to the system's own handler, so generation still ends
    // in the normal way.
    void CountingOutputCompleted(SubstanceHandle* handle, unsigned outputIndex, size_t jobUserData)
    {
        ++gKitOutputs;
        SubstanceSystem::OnOutputCompleted(handle, outputIndex, jobUserData);
    }

    // Gives the first four bytes of the baked data, or an empty vector when there are fewer, so a
    // texture without pixels fails the colour comparison instead of being read past its end.
    std::vector<uint8_t> FirstTexel(const ProceduralTexture& texture)
    {
        const std::vector<uint8_t>& pixels = texture.GetBakedData();
        return pixels.size() >= 4 ? std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4) : std::vector<uint8_t>();
    }

    TEST_F(SceneLoadingTest, ACachedProceduralMaterialIsGeneratedOnceThenReadFromTheCache)
    {
        TemporaryHome home;
        GetCachingManager().GetCurrentCache().WaitForIndex();
        ProceduralMaterialDescription description = MakeColourFillMaterial("Cached", 3, 2);
        description.loadingBehavior = kProceduralLoadingCache;
        description.flags = kProceduralFlagReadable;
        description.inputs[2].value.scalar[0] = 0.0f;
        // An input of 0.6 becomes the byte 153, since 0.6 * 255 = 153; it is the second byte of
        // the colour expected below, after the 0 of the first input.
        description.inputs[2].value.scalar[1] = 0.6f;
        const uint8_t hash[16] = {42, 1, 2, 3};
        description.hash = Hash128(hash, 16);
        {
            DataFolderWriter writer(m_Folder);
            writer.AddScene("Assets/Boot.scene");
            writer.CreateGameObject(0, "Boot");
            AddProceduralAssets(writer, 0, CreateProceduralAssets(description));
            ASSERT_TRUE(writer.Write());
        }
        SubstanceSystem& system = GetSubstanceSystem();
        system.SetOutputCallback(&CountingOutputCompleted);
        // Reset once, ahead of both plays: the count must be 2 after the first and still 2 after
        // the second, which shows that the second computed nothing.
        gKitOutputs = 0;
        const std::vector<uint8_t> colour = {0, 153, 255, 255};
        std::string folder;
        for (int play = 0; play < 2; ++play)
        {
            StartPlayer();
            // The cast gives null both for a missing asset and for one of another type, so a
            // single assertion covers the two cases.
            ProceduralTexture* texture = dynamic_cast<ProceduralTexture*>(FindAsset("Cached_0"));
            ASSERT_NE(texture, nullptr) << play;
            ProceduralMaterial* material = texture->GetOwner();
            ASSERT_NE(material, nullptr) << play;
            EXPECT_FALSE(material->IsFlagSet(kProceduralFlagBroken)) << play;
            EXPECT_TRUE(texture->HasBeenGenerated()) << play << ": the load waited for it";
            EXPECT_EQ(FirstTexel(*texture), colour) << play;
            EXPECT_EQ(gKitOutputs.load(), 2) << play << ": the kit computed the two outputs on the first play only";
            folder = material->GetCacheFolder();
            // The file holds 20 bytes and then 8 by 8 texels of four bytes, 276 in all. The second
            // play must leave it at that size.
            EXPECT_EQ(std::filesystem::file_size(folder + "/100.cache"), 20u + 8 * 8 * 4) << play;
            // What the player leaves between two runs: nothing loaded.
            ReleasePreloadManager();
            // Objects go only after the preload manager, the same order as in the fixture's
            // TearDown.
            CleanupAllObjects();
            // Drops the record of scene 0, so the second StartPlayer begins with no scene on
            // record.
            GetSceneLoading().ResetLoadScene(-1);
        }
        system.SetOutputCallback(nullptr);
    }
}
