#include <gtest/gtest.h>

#include <string>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    template<class T>
    T* Make()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    }

    // Writes an object the way a serialized file stores it and reads it back into another.
    template<class T>
    void RoundTrip(T& source, T& destination)
    {
        Bytes data(kMemTempAlloc);
        MemoryCacheWriter sink(data);
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
        cache.InitWrite(sink);
        source.VirtualRedirectTransfer(writer);
        cache.CompleteWriting();

        MemoryCacheReader input(data);
        StreamedBinaryRead<false> reader;
        CachedReader& readCache = reader.Init(0, kMemTempAlloc);
        readCache.InitRead(input, 0, data.size());
        destination.VirtualRedirectTransfer(reader);
        ASSERT_FALSE(readCache.IsOutOfBounds());
        EXPECT_EQ(readCache.End(), data.size());
    }

    // ---------------------------------------------------------------------------
    // Build settings

    class BuildSettingsTest : public ::testing::Test
    {
    protected:
        void SetUp() override { m_Settings = Make<BuildSettings>(); }
        void TearDown() override { DestroySingleObject(m_Settings); }
        BuildSettings* m_Settings = nullptr;
    };

    TEST_F(BuildSettingsTest, ScenesMapToTheirDataFilesAndBareNames)
    {
        m_Settings->scenes = {"Assets/Scenes/Menu.scene", "Assets/Scenes/Level1.scene", "Other/Level1.scene", "a/b.c.scene", "NoFolder"};
        m_Settings->AwakeFromLoad(kDefaultAwakeFromLoad);

        struct Case { const char* query; int index; };
        const Case kCases[] = {
            {"menu", 0}, {"LEVEL1", 1}, {"Level1.scene", -1}, {"Assets/Scenes/Level1", -1}, {"b.c", 3}, {"NoFolder", 4}, {"", -1},
        };
        for (const Case& c : kCases)
            EXPECT_EQ(m_Settings->GetSceneIndex(c.query), c.index) << c.query;

        EXPECT_EQ(m_Settings->GetScenePathName(0), "mainData");
        EXPECT_EQ(m_Settings->GetScenePathName(1), "level0");
        EXPECT_EQ(m_Settings->GetScenePathName(4), "level3");
        EXPECT_EQ(m_Settings->GetScenePathName("level1"), "level0");
        EXPECT_EQ(m_Settings->GetSceneName(1), "Level1");
        for (int outside : {-1, 5})
        {
            EXPECT_EQ(m_Settings->GetSceneName(outside), "");
            EXPECT_EQ(m_Settings->GetScenePathName(outside), "");
        }
    }

    TEST_F(BuildSettingsTest, AnEmptySceneListStillHasSceneZeroInMainData)
    {
        m_Settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(m_Settings->GetSceneCount(), 1);
        EXPECT_EQ(m_Settings->GetSceneName(0), "");
        EXPECT_EQ(m_Settings->GetScenePathName(0), "mainData");
        EXPECT_EQ(m_Settings->GetSceneIndex(""), 0);
    }

    TEST_F(BuildSettingsTest, CheckedLookupReportsAMissingScene)
    {
        ExpectLogged provoked1(LogType_Error, "Level Nowhere couldn't be found because it has not been added to the build settings.");
        m_Settings->scenes = {"Assets/Menu.scene"};
        m_Settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        TestLogCapture log;
        EXPECT_EQ(m_Settings->GetSceneIndexChecked("Menu"), 0);
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(m_Settings->GetSceneIndexChecked("Nowhere"), -1);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "Level Nowhere couldn't be found because it has not been added to the build settings.\n"
                                            "To add a level to the build settings use the menu File->Build Settings...");
    }

    Hash128 MakeHash(uint64_t low, uint64_t high)
    {
        Hash128 hash;
        hash.hashData.u64[0] = low;
        hash.hashData.u64[1] = high;
        return hash;
    }

    TEST_F(BuildSettingsTest, TypeHashesAreFoundOnlyForTheirExactKey)
    {
        m_Settings->runtimeClassHashes.insert({1, MakeHash(11, 0)});
        m_Settings->runtimeClassHashes.insert({4, MakeHash(44, 0)});
        m_Settings->runtimeClassHashes.insert({114, MakeHash(114, 0)});
        m_Settings->scriptHashes.insert({MakeHash(1, 2), MakeHash(7, 7)});
        m_Settings->scriptHashes.insert({MakeHash(2, 1), MakeHash(8, 8)});

        EXPECT_EQ(m_Settings->GetHashOfClass(4), MakeHash(44, 0));
        EXPECT_EQ(m_Settings->GetHashOfClass(5), Hash128());
        EXPECT_EQ(m_Settings->GetHashOfClass(200), Hash128());
        EXPECT_EQ(m_Settings->GetHashOfScript(MakeHash(2, 1)), MakeHash(8, 8));
        EXPECT_EQ(m_Settings->GetHashOfScript(MakeHash(1, 3)), Hash128());
    }

    TEST_F(BuildSettingsTest, StoredFieldsSurviveAStreamAndAwakeDerivesTheVersion)
    {
        m_Settings->scenes = {"A.scene", "B.scene"};
        m_Settings->preloadedPlugins = {"native"};
        m_Settings->usesOnMouseEvents = false;
        m_Settings->m_Version = "5.1.1f1";
        m_Settings->runtimeClassHashes.insert({4, MakeHash(3, 9)});
        m_Settings->scriptHashes.insert({MakeHash(1, 2), MakeHash(5, 6)});
        m_Settings->m_GraphicsAPIs = {17, 2};
        BuildSettings* read = Make<BuildSettings>();
        RoundTrip(*m_Settings, *read);
        read->AwakeFromLoad(kDefaultAwakeFromLoad);

        EXPECT_EQ(read->scenes, m_Settings->scenes);
        EXPECT_EQ(read->preloadedPlugins, m_Settings->preloadedPlugins);
        EXPECT_FALSE(read->usesOnMouseEvents);
        EXPECT_TRUE(read->isDebugBuild);
        EXPECT_EQ(read->GetHashOfClass(4), MakeHash(3, 9));
        EXPECT_EQ(read->GetHashOfScript(MakeHash(1, 2)), MakeHash(5, 6));
        EXPECT_EQ(read->m_GraphicsAPIs, m_Settings->m_GraphicsAPIs);
        EXPECT_EQ(read->GetNumericVersion(), GetNumericVersion("5.1.1f1"));
        EXPECT_EQ(read->GetScenePathName(1), "level0");
        DestroySingleObject(read);
    }

    // ---------------------------------------------------------------------------
    // Player settings

    class PlayerSettingsTest : public ::testing::Test
    {
    protected:
        void SetUp() override { m_Settings = Make<PlayerSettings>(); }
        void TearDown() override { DestroySingleObject(m_Settings); }
        PlayerSettings* m_Settings = nullptr;
    };

    TEST_F(PlayerSettingsTest, ResolutionsFollowTheFlagOfTheirAspectRatio)
    {
        struct Case { int width, height; bool others, r4_3, r5_4, r16_10, r16_9, supported; };
        const Case kCases[] = {
            {1280, 1024, false, false, true, false, false, true},
            {1280, 1024, true, true, false, true, true, false},
            {1366, 768, false, false, false, false, true, true},
            {1366, 768, true, true, true, true, false, false},
            {1440, 960, true, false, false, false, false, true},
            {1440, 960, false, true, true, true, true, false},
            {800, 0, true, false, false, false, false, true},
            {0, 600, false, true, true, true, true, false},
            {1024, 790, false, true, false, false, false, true}, // within 0.05 of both 4:3 and 5:4
            {1024, 790, false, false, true, false, false, true},
        };
        for (const Case& c : kCases)
        {
            PlayerSettings::AspectRatios& ratios = m_Settings->m_SupportedAspectRatios;
            ratios.m_Others = c.others;
            ratios.m_4_3 = c.r4_3;
            ratios.m_5_4 = c.r5_4;
            ratios.m_16_10 = c.r16_10;
            ratios.m_16_9 = c.r16_9;
            EXPECT_EQ(m_Settings->DoesSupportResolution(c.width, c.height), c.supported) << c.width << "x" << c.height;
        }
    }

    TEST_F(PlayerSettingsTest, AutoRotationKeepsPortraitWhenEverythingWouldBeOff)
    {
        ExpectLogged provoked1(LogType_Error, "all orientations are disabled for auto-rotation. Enabling Portrait");
        ExpectLogged provoked2(LogType_Error, "orientation out of range");
        ExpectLogged provoked3(LogType_Error, "orientation out of range, ignoring");
        TestLogCapture log;
        for (int orientation = 0; orientation < 4; ++orientation)
            m_Settings->SetAutoRotationAllowed(orientation, false);
        EXPECT_TRUE(m_Settings->GetAutoRotationAllowed(0));
        EXPECT_FALSE(m_Settings->GetAutoRotationAllowed(3));
        ASSERT_EQ(log.Messages(), std::vector<std::string>{"all orientations are disabled for auto-rotation. Enabling Portrait"});

        m_Settings->defaultScreenOrientation = 2;
        m_Settings->SetAutoRotationAllowed(0, false);
        EXPECT_FALSE(m_Settings->GetAutoRotationAllowed(0));

        EXPECT_FALSE(m_Settings->GetAutoRotationAllowed(4));
        m_Settings->SetAutoRotationAllowed(-1, true);
        EXPECT_EQ(log.Messages().back(), "orientation out of range, ignoring");
        EXPECT_EQ(log.Messages()[log.Messages().size() - 2], "orientation out of range");
    }

    TEST_F(PlayerSettingsTest, ConsistencyClampsRenderingPathAndColorSpace)
    {
        m_Settings->m_RenderingPath = 7;
        m_Settings->m_ActiveColorSpace = -3;
        m_Settings->CheckConsistency();
        EXPECT_EQ(m_Settings->GetRenderingPathRuntime(), kRenderPathDeferred);
        EXPECT_EQ(m_Settings->GetDesiredColorSpace(), kGammaColorSpace);
        m_Settings->m_RenderingPath = -1;
        m_Settings->CheckConsistency();
        EXPECT_EQ(m_Settings->GetRenderingPathRuntime(), kRenderPathVertex);
    }

    TEST_F(PlayerSettingsTest, LinearColorSpaceNeedsSRGBSupport)
    {
        m_Settings->SetDesiredColorSpace(kLinearColorSpace);
        EXPECT_EQ(m_Settings->GetValidatedColorSpace(), kGammaColorSpace);
        EXPECT_EQ(m_Settings->GetDesiredColorSpace(), kLinearColorSpace);
    }

    TEST_F(PlayerSettingsTest, StoredTargetResolutionsAreRenumberedOnRead)
    {
        struct Case { int stored; int read; };
        const Case kCases[] = { {1, 6}, {2, 0}, {0, 0}, {6, 6}, {3, 3} };
        for (const Case& c : kCases)
        {
            PlayerSettings* read = Make<PlayerSettings>();
            // The writer renumbers after storing; the stored value is the one before.
            m_Settings->targetResolution = c.stored;
            RoundTrip(*m_Settings, *read);
            EXPECT_EQ(read->targetResolution, c.read) << c.stored;
            DestroySingleObject(read);
        }
    }

    TEST_F(PlayerSettingsTest, StoredFieldsSurviveAStream)
    {
        m_Settings->companyName = "Company";
        m_Settings->productName = "Product";
        m_Settings->defaultScreenWidth = 1600;
        m_Settings->m_SupportedAspectRatios.m_5_4 = false;
        m_Settings->bundleIdentifier = "org.example.game";
        m_Settings->macFullscreenMode = 0;
        m_Settings->runInBackground = true;
        m_Settings->cloudEnabled = true;
        m_Settings->m_AutoRotationAllowed[2] = false;
        PlayerSettings* read = Make<PlayerSettings>();
        RoundTrip(*m_Settings, *read);
        EXPECT_EQ(read->companyName, "Company");
        EXPECT_EQ(read->productName, "Product");
        EXPECT_EQ(read->defaultScreenWidth, 1600);
        EXPECT_FALSE(read->m_SupportedAspectRatios.m_5_4);
        EXPECT_TRUE(read->m_SupportedAspectRatios.m_16_9);
        EXPECT_EQ(read->bundleIdentifier, "org.example.game");
        EXPECT_EQ(read->macFullscreenMode, 0);
        EXPECT_TRUE(read->runInBackground);
        EXPECT_TRUE(read->cloudEnabled);
        EXPECT_FALSE(read->GetAutoRotationAllowed(2));
        DestroySingleObject(read);
    }

    // An older layout of the same type, with the fields since renamed.
    struct OldPlayerSettings
    {
        int defaultWebScreenWidth = 1111;
        bool enableHWStatistics = false;

        static const char* GetTypeString() { return "PlayerSettings"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
            transfer.Transfer(enableHWStatistics, "enableHWStatistics");
            transfer.Align();
        }
    };

    TEST_F(PlayerSettingsTest, RenamedFieldsAreReadUnderTheirOldNames)
    {
        OldPlayerSettings old;
        TypeTree tree(kMemTypeTree);
        GenerateTree(old, tree);
        const Bytes data = WriteStream<false>(old);

        MemoryCacheReader source(data);
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), 0, kMemTempAlloc);
        cache.InitRead(source, 0, data.size());
        m_Settings->VirtualRedirectTransfer(reader);
        cache.End();

        EXPECT_EQ(m_Settings->defaultScreenWidthWeb, 1111);
        EXPECT_FALSE(m_Settings->GetSubmitAnalytics());
        EXPECT_EQ(m_Settings->defaultScreenWidth, 1024);
    }

    // ---------------------------------------------------------------------------
    // Start-up script methods

    TEST(RuntimeInitializeOnLoadManagerTest, TheMethodTableSurvivesAStream)
    {
        RuntimeInitializeOnLoadManager* manager = Make<RuntimeInitializeOnLoadManager>();
        manager->m_AssemblyNames = {"Game.dll", "Missing.dll"};
        manager->m_NamespaceNames = {"N"};
        manager->m_ClassInfos.resize(2);
        manager->m_ClassInfos[0].m_ClassName = "A";
        manager->m_ClassInfos[1].m_ClassName = "Gone";
        manager->m_ClassInfos[1].m_AssemblyNameIndex = 1;
        const char* const kMethods[] = {"Zero", "One", "Two", "Unlisted", "InMissingAssembly"};
        for (int i = 0; i < 5; ++i)
        {
            RuntimeInitializeOnLoadManager::ClassMethodInfo method;
            method.m_ClassIndex = i == 4 ? 1 : 0;
            method.m_MethodName = kMethods[i];
            method.m_OrderNumber = 10 - i;
            manager->m_ClassMethodInfos.push_back(method);
        }
        manager->m_OrlimMethodExecutionOrders = {2};
        manager->m_MethodExecutionOrders = {1, 4, 0, 1, 99};

        RuntimeInitializeOnLoadManager* read = Make<RuntimeInitializeOnLoadManager>();
        RoundTrip(*manager, *read);

        ASSERT_EQ(read->m_ClassMethodInfos.size(), 5u);
        EXPECT_EQ(read->m_ClassMethodInfos[4].m_MethodName, "InMissingAssembly");
        EXPECT_EQ(read->m_ClassMethodInfos[4].m_ClassIndex, 1);
        EXPECT_EQ(read->m_ClassMethodInfos[2].m_OrderNumber, 8);
        EXPECT_EQ(read->m_ClassInfos[1].m_ClassName, "Gone");
        EXPECT_EQ(read->m_ClassInfos[1].m_AssemblyNameIndex, 1);
        EXPECT_EQ(read->m_AssemblyNames, manager->m_AssemblyNames);
        EXPECT_EQ(read->m_OrlimMethodExecutionOrders, manager->m_OrlimMethodExecutionOrders);
        EXPECT_EQ(read->m_MethodExecutionOrders, manager->m_MethodExecutionOrders);
        DestroySingleObject(manager);
        DestroySingleObject(read);
    }

    // ---------------------------------------------------------------------------
    // Manager context

    TEST(ManagerContextTest, SlotsResolveTheirClassesAndManagersLeaveTheirSlotsWhenDestroyed)
    {
        ManagerContextInitializeClasses();
        const ManagerContext& context = GetManagerContext();
        EXPECT_EQ(context.m_ManagerClassIDs[kPlayerSettingsSlot], 129);
        EXPECT_EQ(context.m_ManagerClassIDs[kBuildSettingsSlot], 141);
        EXPECT_EQ(context.m_ManagerClassIDs[kRuntimeInitializeOnLoadManagerSlot], 300);
        EXPECT_EQ(context.m_ManagerClassIDs[kNavMeshSettingsSlot], 196);

        BuildSettings* settings = Make<BuildSettings>();
        SetManagerPtrInContext(kBuildSettingsSlot, settings);
        SetManagerPtrInContext(kQualitySettingsSlot, settings);
        EXPECT_EQ(GetBuildSettingsPtr(), settings);
        DestroySingleObject(settings);
        EXPECT_FALSE(IsManagerContextAvailable(kBuildSettingsSlot));
        EXPECT_FALSE(IsManagerContextAvailable(kQualitySettingsSlot));
    }
}
