// Cached bundle load: a bundle with 64 MB of resource data is downloaded once from a
// loopback server into the disk cache, then loaded from the cache with the server
// gone (ms until its text asset is read), against loading the same bundle from a
// stored bundle file, in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Export/WWW.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Misc/AssetBundleExtraction.h"
#include "Runtime/Misc/AssetBundleLoading.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Testing/HttpTestServer.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"

namespace
{
    typedef std::chrono::steady_clock Clock;
    const int kRounds = 5;

    // The conversion goes to a double count of milliseconds, so fractions survive: 1,500
    // microseconds come out as 1.5.
    double Milliseconds(Clock::time_point start, Clock::time_point end)
    {
        return std::chrono::duration<double, std::milli>(end - start).count();
    }

    // The hero's text, or empty when the bundle or its asset is missing.
    std::string HeroTextOf(AssetBundle* bundle)
    {
        if (bundle == nullptr)
            return std::string();
        // The predicate accepts nothing but a TextAsset, which is what makes the static_cast below
        // valid.
        Object* hero = LoadNamedObjectFromAssetBundle(*bundle, "hero", [](Object& object) { return object.Is<TextAsset>(); });
        return hero != nullptr ? static_cast<TextAsset*>(hero)->GetScript() : std::string();
    }
}

int main()
{
    RuntimeInitialize();
    InitializeAsyncReadManager();
    StartObjectModel();
    InitializeStdConverters();
    InitPathNamePersistentManager();
    // A writable array rather than a pointer to a literal, because mkdtemp replaces the trailing X
    // characters in place.
    char home[] = "/tmp/orlim-bench-home-XXXXXX";
    if (mkdtemp(home) == nullptr)
        return 1;
    // Set before the caching manager is first asked for, so that code looking up HOME from here on
    // finds the fresh directory, which is removed at the end.
    setenv("HOME", home, 1);

    AssetBundleContents contents;
    contents.bundleName = "heroes";
    contents.assets.push_back({ "assets/characters/hero.txt", "hero", "the hero's lines" });
    contents.resourceBytes.resize(64 * 1024 * 1024);
    // The product is shifted before the cast, so each byte is bits 24 to 31 of it: i = 1 gives 158
    // and i = 2 gives 60. The data is therefore neither constant nor a simple count.
    for (size_t i = 0; i < contents.resourceBytes.size(); ++i)
        contents.resourceBytes[i] = uint8_t(i * 2654435761u >> 24);
    WebStreamWriterOptions stored;
    stored.compressed = false;
    // One byte vector is both written to the file and served, so the two loads compared below
    // start from identical uncompressed content.
    const std::vector<uint8_t> bundle = WriteWebStream(MakeAssetBundleFiles(contents), stored);
    const std::string file = std::string(home) + "/hero.bundle";
    if (!WriteBytesFile(file, bundle))
        return 1;

    HttpTestServer server;
    HttpTestServer::Response response;
    response.body.assign(bundle.begin(), bundle.end());
    server.Serve("/hero.bundle", response);
    const std::string url = server.URL("/hero.bundle");
    GetCachingManager().GetCurrentCache().WaitForIndex();
    {
        // The url, Hash128() and 0 must match those of the timed loads below, which look for the
        // entry stored here.
        WWWCached* download = ORLIM_NEW(WWWCached, kMemCurl)(url.c_str(), Hash128(), 0);
        AssetBundle* downloaded = ExtractAssetBundle(*download);
        if (HeroTextOf(downloaded).empty() || !GetCachingManager().IsCached(url, Hash128()))
        {
            RequireWork(false, "the first download did not cache the bundle: %s", download->GetError().c_str());
            return BenchmarkExitStatus();
        }
        UnloadAssetBundle(downloaded, true);
        download->Release();
    }
    // From here a load that misses the cache has no server to fall back on, so it fails the text
    // check instead of being timed as a cached load.
    server.Stop();

    double cachedBest = 1e9, fileBest = 1e9;
    for (int round = 0; round < kRounds; ++round)
    {
        // The time runs from making the request to holding a copy of the text. The check, the
        // unload and the release come after end is taken and are not counted.
        Clock::time_point start = Clock::now();
        WWWCached* cached = ORLIM_NEW(WWWCached, kMemCurl)(url.c_str(), Hash128(), 0);
        AssetBundle* fromCache = ExtractAssetBundle(*cached);
        const std::string cachedText = HeroTextOf(fromCache);
        Clock::time_point end = Clock::now();
        if (cachedText != "the hero's lines")
        {
            RequireWork(false, "the cached load failed: %s", cached->GetError().c_str());
            return BenchmarkExitStatus();
        }
        UnloadAssetBundle(fromCache, true);
        cached->Release();
        cachedBest = std::min(cachedBest, Milliseconds(start, end));

        // The file load is timed in the same round as the cached one, so a slow spell of the
        // machine tends to touch both.
        start = Clock::now();
        AssetBundle* fromFile = ExtractAssetBundle(file);
        const std::string fileText = HeroTextOf(fromFile);
        end = Clock::now();
        if (fileText != "the hero's lines")
        {
            RequireWork(false, "the file load failed");
            return BenchmarkExitStatus();
        }
        UnloadAssetBundle(fromFile, true);
        fileBest = std::min(fileBest, Milliseconds(start, end));
    }
    printf("cached load of a bundle with 64 MB of resources, server stopped: %.2f ms (best of %d)\n", cachedBest, kRounds);
    printf("anchor, the same bundle from a stored bundle file: %.2f ms\n", fileBest);
    // Above 1 the cache is the faster: 30 ms from the file against 20 ms cached prints 1.50.
    printf("ratio file / cached: %.2f\n", fileBest / cachedBest);
    GetPreloadManager().Stop();
    CleanupCachingManager();
    // The directory goes last, after the preload manager has stopped and the caching manager has
    // been cleaned up.
    std::filesystem::remove_all(home);
    return BenchmarkExitStatus();
}
