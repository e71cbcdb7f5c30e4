#include <gtest/gtest.h>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <signal.h>
#include <thread>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Export/WWW.h"
#include "Runtime/Misc/AssetBundleLoading.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/Tests/AssetBundles/AssetBundleTestFixture.h"
#include "Runtime/Testing/HttpTestServer.h"
#include "Runtime/Misc/Tests/TemporaryHome.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/HashFunctions.h"
#include "Runtime/Utilities/Word.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"

namespace
{
    const char kHeroSha1[] = "705c2e8fff2dba71a085e36beca7fdee8ff41f9e";

    std::string ReadCacheTestFile(const std::string& path)
    {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    void WriteCacheTestFile(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }

    TEST(BundleCacheNames, EntryFoldersHashTheFileNameAndVersionOnly)
    {
        const Hash128 version = StringToHash128("000102030405060708090a0b0c0d0e0f");
        struct Case { const char* url; Hash128 version; const char* folder; };
        const Case kCases[] = {
            { "http://a.example/bundles/hero.bundle", Hash128(), kHeroSha1 },
            { "https://b.example/other/hero.bundle?v=2/x", Hash128(), kHeroSha1 },
            { "hero.bundle", Hash128(), kHeroSha1 },
            { "http://a.example/hero.bundle", version, "62c80d4575e9e7dacd06ee6a1cff7b199a5f6358" },
        };
        for (const Case& c : kCases)
            EXPECT_EQ(Cache::URLToPath(c.url, c.version), c.folder) << c.url;
    }

    // A player killed while it restamps an entry leaves the entry as it was or as it was
    // going to be: never an empty or half-written "__info" that reads as not cached.
    // The old "Orlim/<company>_<product>" cache is kept where it exists; a new one is named
    // by the application's bundle identifier.
    TEST(BundleCacheNames, TheApplicationCacheIsTheCompanyProductFolderWhereItExistsElseTheBundleIdentifier)
    {
        TemporaryHome home;
        PlayerSettings* settings = static_cast<PlayerSettings*>(Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
        settings->companyName = "Maker";
        settings->productName = "Game";
        Object* previous = GetManagerFromContext(kPlayerSettingsSlot);
        SetManagerPtrInContext(kPlayerSettingsSlot, settings);
        const std::string previousIdentifier = ApplicationInfo::GetBundleIdentifier();

        struct Case { const char* identifier; bool oldFolder; const char* expected; };
        const Case kCases[] = {
            { "com.maker.game", false, "com.maker.game" },
            { "com.maker.game", true, "Orlim/Maker_Game" },
            // No identifier must not make the whole cache root the application's cache.
            { "", false, "Orlim/Maker_Game" },
        };
        for (const Case& c : kCases)
        {
            std::filesystem::remove_all(home.Path() + "/Library/Caches");
            if (c.oldFolder)
                std::filesystem::create_directories(home.Path() + "/Library/Caches/Orlim/Maker_Game");
            ApplicationInfo::SetBundleIdentifier(c.identifier);
            CleanupCachingManager();
            GetCachingManager().GetCurrentCache().WaitForIndex();
            EXPECT_EQ(GetCachingManager().GetCurrentCache().GetName(), c.expected) << c.identifier << " " << c.oldFolder;
            CleanupCachingManager();
        }

        ApplicationInfo::SetBundleIdentifier(previousIdentifier);
        SetManagerPtrInContext(kPlayerSettingsSlot, previous);
        DestroySingleObject(settings);
    }

    TEST(BundleCacheInfoFile, AKillWhileRewritingLeavesTheOldOrTheNewFileAndNoTemporaries)
    {
        char pattern[] = "/tmp/orlim-cache-kill-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string folder = pattern;
        std::vector<std::string> names;
        for (int i = 0; i < 3000; ++i)
            names.push_back(Format("CAB-%08d.resS", i));
        const std::vector<std::string> before(names.begin(), names.end() - 1);
        ASSERT_GT(CachingManager::WriteInfoFile(folder, before, 100), 0u);
        const std::string oldText = ReadCacheTestFile(folder + "/__info");
        CachingManager::WriteInfoFile(folder, names, 200);
        const std::string newText = ReadCacheTestFile(folder + "/__info");
        ASSERT_NE(oldText, newText);

        std::mt19937 random(1234);
        for (int kill = 0; kill < 20; ++kill)
        {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0)
            {
                for (int i = 0;; ++i)
                    CachingManager::WriteInfoFile(folder, (i & 1) ? names : before, (i & 1) ? 200 : 100);
            }
            usleep(useconds_t(1000 + random() % 20000));
            ::kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status));
            const std::string text = ReadCacheTestFile(folder + "/__info");
            EXPECT_TRUE(text == oldText || text == newText) << "kill " << kill << " left " << text.size() << " bytes";
            time_t stamp = 0;
            std::vector<std::string> read;
            EXPECT_TRUE(CachingManager::ReadInfoFile(folder, &stamp, &read)) << "kill " << kill;
        }
        // The next write takes away what the killed writers left.
        CachingManager::WriteInfoFile(folder, names, 300);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{ "__info" });
        std::filesystem::remove_all(folder);
    }

    class BundleCacheTest : public AssetBundleTest
    {
    protected:
        void SetUp() override
        {
            AssetBundleTest::SetUp();
            m_Root = m_Home.Path() + "/Library/Caches";
            GetCachingManager().GetCurrentCache().WaitForIndex();
        }
        void TearDown() override
        {
            GetPreloadManager().WaitForAllAsyncOperationsToComplete();
            CleanupCachingManager();
            m_Server.Stop();
            AssetBundleTest::TearDown();
        }
        Cache& CurrentCache() { return GetCachingManager().GetCurrentCache(); }
        std::string EntryFolder(const std::string& url) { return CurrentCache().GetFolder(Cache::URLToPath(url, Hash128()), false); }

        static std::vector<uint8_t> HeroStream()
        {
            AssetBundleContents contents;
            contents.bundleName = "heroes";
            contents.assets.push_back({ "assets/characters/hero.txt", "hero", "the hero's lines" });
            contents.resourceBytes.assign(20000, 5);
            return WriteWebStream(MakeAssetBundleFiles(contents));
        }

        // The hero's web stream on the test server; its URL.
        std::string ServeHero()
        {
            const std::vector<uint8_t> bytes = HeroStream();
            HttpTestServer::Response bundle;
            bundle.body.assign(bytes.begin(), bytes.end());
            m_Server.Serve("/bundles/hero.bundle", bundle);
            return m_Server.URL("/bundles/hero.bundle");
        }

        // The hero's web stream served at the path and downloaded once into the cache, its
        // bundle unloaded again; the URL, or empty when the download gave no bundle.
        std::string CacheHero(const std::string& path)
        {
            const std::vector<uint8_t> bytes = HeroStream();
            HttpTestServer::Response bundle;
            bundle.body.assign(bytes.begin(), bytes.end());
            m_Server.Serve(path, bundle);
            const std::string url = m_Server.URL(path);
            WWWCached* fill = ORLIM_NEW(WWWCached, kMemCurl)(url.c_str(), Hash128(), 0);
            AssetBundle* filled = ExtractAssetBundle(*fill);
            if (filled != nullptr)
                UnloadAssetBundle(filled, true);
            fill->Release();
            return filled != nullptr ? url : std::string();
        }

        static std::string HeroText(AssetBundle* bundle)
        {
            if (bundle == nullptr)
                return "<no bundle>";
            Object* hero = LoadNamedObjectFromAssetBundle(*bundle, "hero", [](Object& o) { return o.Is<TextAsset>(); });
            return hero != nullptr ? static_cast<TextAsset*>(hero)->GetScript() : "<no hero>";
        }

        TemporaryHome m_Home;
        std::string m_Root;
        HttpTestServer m_Server;
    };

    TEST_F(BundleCacheTest, InfoFilesReadOnlyWhenWholeAndTheirNamesStayInTheFolder)
    {
        const std::string folder = m_Root + "/entry";
        struct Case { const char* text; bool valid; std::vector<std::string> names; };
        const Case kCases[] = {
            { "-1\n1700000000\n2\nCAB-1\nCAB-1.resS\n", true, { "CAB-1", "CAB-1.resS" } },
            { "-7\n5\n1\nCAB-1\nextra\n", true, { "CAB-1" } },
            { "-1\n1700000000\n3\nCAB-1\nCAB-2\n", false, {} },
            { "1\n1700000000\n1\nCAB-1\n", false, {} },
            { "-1\n1700000000\n", false, {} },
            { "-1\n1\n2\n../../../escape\n/etc/passwd\n", true, { "escape", "etc/passwd" } },
        };
        for (const Case& c : kCases)
        {
            WriteCacheTestFile(folder + "/__info", c.text);
            std::vector<std::string> names;
            EXPECT_EQ(CachingManager::ReadInfoFile(folder, nullptr, &names), c.valid) << c.text;
            if (c.valid)
            {
                EXPECT_EQ(names, c.names) << c.text;
            }
        }
        time_t stamp = 0;
        WriteCacheTestFile(folder + "/__info", "-1\n1234\n9\n");
        EXPECT_TRUE(CachingManager::ReadInfoFile(folder, &stamp, nullptr)) << "three lines do without names";
        EXPECT_EQ(stamp, 1234);
        EXPECT_EQ(CachingManager::WriteInfoFile(folder, { "CAB-9", "CAB-9.resS" }, 77), std::string("-1\n77\n2\nCAB-9\nCAB-9.resS\n").size());
        EXPECT_EQ(ReadCacheTestFile(folder + "/__info"), "-1\n77\n2\nCAB-9\nCAB-9.resS\n");
    }

    TEST_F(BundleCacheTest, TheExpirationDelayIsClampedWithItsMessage)
    {
        ExpectLogged provoked1(LogType_Error, "Cache expiration may not be higher then");
        TestLogCapture log;
        CurrentCache().SetExpirationDelay(20000000);
        EXPECT_EQ(CurrentCache().GetExpirationDelay(), 12960000);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Cache expiration may not be higher then 12960000" });
        CurrentCache().SetExpirationDelay(60);
        EXPECT_EQ(CurrentCache().GetExpirationDelay(), 60);
    }

    TEST_F(BundleCacheTest, EvictionTakesTheOldestAndSkipsLoadedAndLockedFolders)
    {
        Cache& cache = CurrentCache();
        const time_t now = time(nullptr);
        std::vector<std::string> folders;
        for (int i = 0; i < 4; ++i)
        {
            const std::string folder = cache.GetFolder("entry" + std::to_string(i), true);
            WriteCacheTestFile(folder + "/data", std::string(100, 'x'));
            CachingManager::WriteInfoFile(folder, { "data" }, now - 100 + i);
            cache.AddToCache(folder, 100);
            folders.push_back(folder);
        }
        // An entry older than the delay never enters the index.
        const std::string expired = cache.GetFolder("expired", true);
        CachingManager::WriteInfoFile(expired, { "data" }, now - 2 * cache.GetExpirationDelay());
        cache.AddToCache(expired, 100);
        EXPECT_FALSE(std::filesystem::exists(expired));
        ASSERT_EQ(cache.GetEntries().size(), 4u);
        EXPECT_EQ(cache.GetUsedBytes(), 400);

        cache.AddLoadedFolder(folders[0]);
        const int held = open((folders[1] + "/__lock").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        cache.SetMaximumBytes(450);
        EXPECT_TRUE(cache.FreeSpace(150)) << "the oldest free entry goes";
        EXPECT_TRUE(std::filesystem::exists(folders[0]));
        EXPECT_TRUE(std::filesystem::exists(folders[1]));
        EXPECT_FALSE(std::filesystem::exists(folders[2]));
        EXPECT_EQ(cache.GetUsedBytes(), 300);

        EXPECT_FALSE(cache.FreeSpace(400)) << "loaded and locked folders stay, even short of room";
        EXPECT_TRUE(std::filesystem::exists(folders[0]));
        EXPECT_TRUE(std::filesystem::exists(folders[1]));
        EXPECT_FALSE(std::filesystem::exists(folders[3]));
        EXPECT_EQ(cache.GetUsedBytes(), 200);
        close(held);
    }

    TEST_F(BundleCacheTest, TheListOfCachesHoldsLiveCachesOnlyAndDeletesExpiredOnes)
    {
        const unsigned long long later = (unsigned long long)time(nullptr) + 1000;
        const std::string live = Format("%llu\n1\n0\n", later);
        WriteCacheTestFile(m_Root + "/Other/__info", live);
        WriteCacheTestFile(m_Root + "/Other/entry/data", std::string(300, 'x'));
        WriteCacheTestFile(m_Root + "/Orlim/Maker_Game/__info", live);
        WriteCacheTestFile(m_Root + "/Expired/__info", "1000\n1\n0\n");
        // The entries of a cache named "Orlim" itself sit beside the application caches.
        WriteCacheTestFile(m_Root + "/Orlim/0123abcd/data", "entry");
        CachingManager::WriteInfoFile(m_Root + "/Orlim/0123abcd", { "data" });
        WriteCacheTestFile(m_Root + "/NotACache/__info", Format("%llu\n0\n0\n", later));
        WriteCacheTestFile(m_Root + "/Temp/__info", live);
        struct Case { bool threaded; int64_t otherBytes; bool ready; };
        for (const Case& c : { Case{ false, 0, true }, Case{ true, 300, true } })
        {
            std::vector<Cache*> caches;
            GlobalCachingManager::ReadCacheIndices(caches, c.threaded);
            std::map<std::string, Cache*> byName;
            for (Cache* cache : caches)
            {
                cache->WaitForIndex();
                byName[cache->GetName()] = cache;
            }
            ASSERT_EQ(byName.count("Other"), 1u) << c.threaded;
            EXPECT_EQ(byName.count("Orlim/Maker_Game"), 1u) << "the application caches inside \"Orlim\"";
            EXPECT_EQ(byName.count("Expired") + byName.count("NotACache") + byName.count("Temp") + byName.count("Orlim/0123abcd"), 0u);
            EXPECT_EQ(byName["Other"]->GetUsedBytes(), c.otherBytes) << c.threaded;
            EXPECT_EQ(byName["Other"]->GetExpirationTime(), time_t(later));
            EXPECT_EQ(byName["Other"]->IsReady(), c.ready);
            GlobalCachingManager::DisposeCaches(caches);
            EXPECT_TRUE(caches.empty());
        }
        EXPECT_FALSE(std::filesystem::exists(m_Root + "/Expired")) << "an expired cache is deleted";
        EXPECT_TRUE(std::filesystem::exists(m_Root + "/NotACache")) << "a folder that is no cache is left alone";
        EXPECT_TRUE(std::filesystem::exists(m_Root + "/Orlim/0123abcd/data")) << "an entry is no expired cache";

        // The manager's list is read once; cleaning a cache drops it, so it is read again.
        const std::vector<Cache*>& first = GetGlobalCachingManager().GetCacheIndices();
        const size_t count = first.size();
        EXPECT_GE(count, 2u);
        EXPECT_EQ(&GetGlobalCachingManager().GetCacheIndices(), &first);
        EXPECT_TRUE(CachingManager::CleanCache("Other"));
        EXPECT_EQ(GetGlobalCachingManager().GetCacheIndices().size(), count - 1);
    }

    // The download thread reads the priority to start the stream while the main thread sets
    // it, once as the download starts and again when a script asks.
    TEST_F(BundleCacheTest, APrioritySetWhileACachedDownloadStartsIsTakenWithoutARace)
    {
        ASSERT_TRUE(m_Server.IsListening());
        const std::string url = ServeHero();
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(CurrentCache().CleanCache()) << i;
            WWWCached* download = ORLIM_NEW(WWWCached, kMemCurl)(url.c_str(), Hash128(), 0);
            download->SetThreadPriority(kLowPriority);
            AssetBundle* downloaded = ExtractAssetBundle(*download);
            EXPECT_EQ(download->GetError(), "") << i;
            EXPECT_EQ(HeroText(downloaded), "the hero's lines") << i;
            EXPECT_EQ(download->GetThreadPriority(), kLowPriority);
            UnloadAssetBundle(downloaded, true);
            download->Release();
        }
    }

    TEST_F(BundleCacheTest, ACachedDownloadLoadsFromTheCacheWithoutTheServerAndRestampsItsEntry)
    {
        ExpectLogged provoked1(LogType_Error, "WWWCached data can only be accessed using the assetBundle property!");
        ASSERT_TRUE(m_Server.IsListening());
        const std::string url = ServeHero();
        const std::string folder = EntryFolder(url);

        WWWCached* first = ORLIM_NEW(WWWCached, kMemCurl)(url.c_str(), Hash128(), 0);
        AssetBundle* downloaded = ExtractAssetBundle(*first);
        EXPECT_EQ(first->GetError(), "");
        EXPECT_EQ(HeroText(downloaded), "the hero's lines");
        EXPECT_EQ(m_Server.Requests().size(), 1u);
        EXPECT_TRUE(GetCachingManager().IsCached(url, Hash128()));
        EXPECT_TRUE(std::filesystem::exists(folder + "/__lock")) << "locked while its bundle is loaded";
        {
            TestLogCapture log;
            EXPECT_EQ(first->GetData(), nullptr);
            EXPECT_EQ(first->GetSize(), 0u);
            EXPECT_EQ(log.Messages(), std::vector<std::string>(2, "WWWCached data can only be accessed using the assetBundle property!"));
        }
        UnloadAssetBundle(downloaded, true);
        first->Release();
        EXPECT_FALSE(std::filesystem::exists(folder + "/__lock"));

        // The server is gone: the second request is served by the cache alone.
        m_Server.Stop();
        CachingManager::WriteInfoFile(folder, { "CAB-1a2b", "CAB-1a2b.resS" }, 1000);
        WWWCached* second = ORLIM_NEW(WWWCached, kMemCurl)(url.c_str(), Hash128(), 0);
        AssetBundle* cached = ExtractAssetBundle(*second);
        EXPECT_EQ(second->GetError(), "");
        EXPECT_EQ(HeroText(cached), "the hero's lines");
        time_t stamp = 0;
        ASSERT_TRUE(CachingManager::ReadInfoFile(folder, &stamp, nullptr));
        EXPECT_GE(stamp, time(nullptr) - 60) << "the time stamp was rewritten";
        UnloadAssetBundle(cached, true);
        second->Release();
    }

    TEST_F(BundleCacheTest, ACacheWithoutRoomStillGivesTheDownloadedBundleFromMemoryUncached)
    {
        const std::vector<uint8_t> bytes = HeroStream();
        HttpTestServer::Response bundle;
        bundle.body.assign(bytes.begin(), bytes.end());
        m_Server.Serve("/full/hero.bundle", bundle);
        const std::string url = m_Server.URL("/full/hero.bundle");
        // Smaller than the bundle, with nothing to evict.
        CurrentCache().SetMaximumBytes(1000);

        WWWCached* download = ORLIM_NEW(WWWCached, kMemCurl)(url.c_str(), Hash128(), 0);
        AssetBundle* downloaded = ExtractAssetBundle(*download);
        EXPECT_EQ(download->GetError(), "");
        EXPECT_EQ(HeroText(downloaded), "the hero's lines");
        EXPECT_EQ(m_Server.Requests().size(), 1u) << "the stream went on in memory: nothing is fetched again";
        EXPECT_FALSE(GetCachingManager().IsCached(url, Hash128()));
        EXPECT_FALSE(std::filesystem::exists(EntryFolder(url))) << "nothing was cached";
        if (downloaded != nullptr)
            UnloadAssetBundle(downloaded, true);
        download->Release();
    }

    TEST_F(BundleCacheTest, ACrcMismatchDeletesTheEntryAndTheDownloadThatFollowsFailsWithoutAServer)
    {
        const std::string url = CacheHero("/hero.bundle");
        ASSERT_FALSE(url.empty());
        const std::string folder = EntryFolder(url);
        ASSERT_TRUE(std::filesystem::exists(folder));

        AsyncCachedOrlimWebStream* load = GetCachingManager().LoadCached(url, Hash128(), 0x1234);
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        ASSERT_TRUE(load->IsDone());
        EXPECT_EQ(load->GetAssetBundleInstanceID(), 0);
        EXPECT_EQ(load->GetError().rfind("CRC Mismatch. Provided 1234, calculated ", 0), 0u) << load->GetError();
        EXPECT_NE(load->GetError().find(" from downloaded data. Will not load cached AssetBundle"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(folder));
        EXPECT_FALSE(GetCachingManager().IsCached(url, Hash128()));
        load->Release();
    }
}

namespace
{
    // An entry whose first listed file holds no asset bundle object (its info lists the
    // resource file first) is refused because it holds no bundle, not because a bundle
    // object could not be read; the files it opened are closed again, so the entry loads
    // once its info lists the serialized file first.
    TEST_F(BundleCacheTest, ACachedEntryWithoutABundleObjectIsRefusedAsHoldingNoBundle)
    {
        const std::string url = CacheHero("/nobundle/hero.bundle");
        ASSERT_FALSE(url.empty());

        const std::string folder = EntryFolder(url);
        ASSERT_GT(CachingManager::WriteInfoFile(folder, { "CAB-1a2b.resS", "CAB-1a2b" }, 0), 0u);
        AsyncCachedOrlimWebStream* load = GetCachingManager().LoadCached(url, Hash128(), 0);
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        ASSERT_TRUE(load->IsDone());
        EXPECT_EQ(load->GetError(), "Cannot load cached AssetBundle. Cached file does not contain AssetBundle data.");
        EXPECT_EQ(load->GetAssetBundleInstanceID(), 0);
        load->Release();

        ASSERT_GT(CachingManager::WriteInfoFile(folder, { "CAB-1a2b", "CAB-1a2b.resS" }, 0), 0u);
        AsyncCachedOrlimWebStream* again = GetCachingManager().LoadCached(url, Hash128(), 0);
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        EXPECT_EQ(again->GetError(), "");
        Object* object = PPtrDereference(again->GetAssetBundleInstanceID());
        AssetBundle* cached = object != nullptr && object->Is<AssetBundle>() ? static_cast<AssetBundle*>(object) : nullptr;
        EXPECT_EQ(HeroText(cached), "the hero's lines");
        if (cached != nullptr)
            UnloadAssetBundle(cached, true);
        again->Release();
    }
}

namespace
{
    // A cached entry read on the loading thread is not evicted before its bundle is integrated
    // on the main thread, however often room is asked for meanwhile; once the bundle is
    // unloaded the entry may go.
    TEST_F(BundleCacheTest, AnEntryBeingLoadedIsNotEvictedBetweenTheLoadingThreadAndItsIntegration)
    {
        const std::string url = CacheHero("/pinned/hero.bundle");
        ASSERT_FALSE(url.empty());
        const std::string folder = EntryFolder(url);
        for (int round = 0; round < 8; ++round)
        {
            SCOPED_TRACE(round);
            ASSERT_TRUE(std::filesystem::exists(folder));
            ASSERT_GT(CurrentCache().GetUsedBytes(), 0);
            CurrentCache().SetMaximumBytes(CurrentCache().GetUsedBytes());
            AsyncCachedOrlimWebStream* load = ORLIM_NEW(AsyncCachedOrlimWebStream, kMemFile)(url, Hash128(), 0);
            std::atomic<bool> done(false);
            std::thread loader([&] { load->Perform(); done.store(true); });
            int asked = 0;
            while (!done.load())
            {
                CurrentCache().FreeSpace(1);
                ++asked;
            }
            loader.join();
            EXPECT_FALSE(CurrentCache().FreeSpace(1)) << "read but not yet integrated: nothing to evict";
            EXPECT_TRUE(std::filesystem::exists(folder)) << asked;
            load->IntegrateMainThread();
            EXPECT_EQ(load->GetError(), "");
            Object* object = PPtrDereference(load->GetAssetBundleInstanceID());
            AssetBundle* cached = object != nullptr && object->Is<AssetBundle>() ? static_cast<AssetBundle*>(object) : nullptr;
            EXPECT_EQ(HeroText(cached), "the hero's lines");
            EXPECT_FALSE(CurrentCache().FreeSpace(1)) << "loaded";
            if (cached != nullptr)
                UnloadAssetBundle(cached, true);
            load->Release();
            if (round == 7)
            {
                EXPECT_TRUE(CurrentCache().FreeSpace(1)) << "unloaded: the entry may go";
                EXPECT_FALSE(std::filesystem::exists(folder));
            }
            CurrentCache().SetMaximumBytes(int64_t(1) << 40);
        }
    }

    // A load that fails on the loading thread leaves its entry evictable.
    TEST_F(BundleCacheTest, AnEntryWhoseLoadFailedMayBeEvicted)
    {
        const std::string url = CacheHero("/failed/hero.bundle");
        ASSERT_FALSE(url.empty());
        const std::string folder = EntryFolder(url);
        CurrentCache().SetMaximumBytes(CurrentCache().GetUsedBytes());
        AsyncCachedOrlimWebStream* load = ORLIM_NEW(AsyncCachedOrlimWebStream, kMemFile)(url, Hash128(), 0);
        ASSERT_GT(CachingManager::WriteInfoFile(folder, { "CAB-1a2b.resS", "CAB-1a2b" }, 0), 0u);
        std::thread loader([&] { load->Perform(); });
        loader.join();
        EXPECT_EQ(load->GetError(), "Cannot load cached AssetBundle. Cached file does not contain AssetBundle data.");
        load->IntegrateMainThread();
        load->Release();
        EXPECT_TRUE(CurrentCache().FreeSpace(1));
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
}
