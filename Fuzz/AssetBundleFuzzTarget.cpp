/*
 * Feeds one input to the asset bundle readers and builds the seed inputs for them. The low two
 * bits of the first byte choose between extraction from memory, extraction from a stored file and
 * the cache info reader, and the rest is the payload. Both extraction ways end in the same
 * routine, which loads what the bundle names and unloads it. The engine parts are started on first
 * use, by runs and by seed making alike, and the files a run needs go into one folder shared by
 * the whole process.
 */
#include "Fuzz/AssetBundleFuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/AssetBundleExtraction.h"
#include "Runtime/Misc/AssetBundleLoading.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"

namespace
{
    // These are the values of the low two bits. The value 3 has no name and takes the info file
    // way too, through the default case.
    enum BundleFuzzWay
    {
        kBundleFromMemory = 0,
        kBundleFromFile = 1,
        kBundleInfoFile = 2,
    };
    // Above the way: the compatibility checks of a memory bundle are left out.
    const uint8_t kBundleSkipChecks = 4;

    // One folder per process: the stored bundle file and the info file live there.
    const std::string& BundleFuzzFolder()
    {
        // A plain buffer: the clean-up at exit runs after static strings are gone.
        static char s_Made[] = "/tmp/orlim-bundle-fuzz-XXXXXX";
        // The initialiser runs once. mkdtemp writes the real name into s_Made in place, so the
        // exit handler can read it without capturing anything. When mkdtemp fails, the function
        // returns before registering the handler, so the shared /tmp is never the folder that gets
        // removed.
        static const std::string folder = [] {
            if (mkdtemp(s_Made) == nullptr)
                return std::string("/tmp");
            // Gone with the process, whatever the runs left in it.
            atexit([] { std::error_code ignored; std::filesystem::remove_all(s_Made, ignored); });
            return std::string(s_Made);
        }();
        return folder;
    }

    void StartAssetBundleFuzzEngine()
    {
        static bool started = false;
        if (started)
            return;
        started = true;
        StartSerializedFileFuzzEngine();
        if (!FileSystemIsMounted())
            FileSystem::Start();
        // The read manager and the persistent manager come after the file system has been mounted.
        // The two guards around this call leave a file system or manager alone if one is already
        // there.
        InitializeAsyncReadManager();
        if (GetPersistentManagerPtr() == nullptr)
            InitPathNamePersistentManager();
    }

    bool AnyAsset(Object&) { return true; }

    // Returns how many names gave an object by the plain load. A null bundle means the extraction
    // refused the bytes, and counts as 0.
    int LoadEverythingAndUnload(AssetBundle* bundle)
    {
        if (bundle == nullptr)
            return 0;
        int loaded = 0;
        std::vector<std::string> names;
        GetAllAssetNamesFromAssetBundle(*bundle, names);
        std::vector<std::string> scenes;
        GetAllScenePathsFromAssetBundle(*bundle, scenes);
        std::vector<std::string> members;
        GetAssetBundleMemberNames(*bundle, members);
        for (const std::string& name : names)
        {
            // The comparison adds 1 for an object and 0 for null, so two names of which one loads
            // give 1.
            loaded += LoadNamedObjectFromAssetBundle(*bundle, name, &AnyAsset) != nullptr;
            // Declared inside the loop so that each name starts with an empty list. The sub-asset
            // load does not add to the count.
            std::vector<Object*> withSubAssets;
            LoadAssetWithSubAssetFromAssetBundle(*bundle, name, &AnyAsset, withSubAssets);
        }
        // This load and the main asset load are made for the reading they cause, and their results
        // are dropped.
        LoadNamedObjectFromAssetBundle(*bundle, "", &AnyAsset);
        LoadMainObjectFromAssetBundle(*bundle);
        // Must stay last: the bundle pointer is not to be used after this call, which is why the
        // count is kept in a local.
        UnloadAssetBundle(bundle, true);
        return loaded;
    }

    // The reader takes a folder and not bytes, so the input is first stored there as "__info". The
    // abort below turns an escaping name into a crash the fuzzer can record: "a/../b" is caught by
    // the search, "a/.." by its last three characters, while "a/..b" is an ordinary name and
    // passes.
    int ReadInfoFileOf(const uint8_t* bytes, size_t size)
    {
        const std::string folder = BundleFuzzFolder();
        if (!WriteSeedFile(folder + "/__info", bytes, size))
            return 0;
        time_t timestamp = 0;
        std::vector<std::string> names;
        if (!CachingManager::ReadInfoFile(folder, &timestamp, &names))
            return 0;
        // Every name read back must stay inside the entry folder.
        for (const std::string& name : names)
            if (name.empty() || name[0] == '/' || name == ".." || name.compare(0, 3, "../") == 0 || name.find("/../") != std::string::npos
                || (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0))
                abort();
        return int(names.size());
    }
}

int FuzzAssetBundleOnce(const uint8_t* bytes, size_t size)
{
    StartAssetBundleFuzzEngine();
    // The way byte has to exist before it is read. An input of exactly one byte is allowed and
    // gives the chosen reader an empty payload.
    if (size < 1)
        return 0;
    const uint8_t way = bytes[0];
    // A copy the stream may keep: the fuzzer's bytes are only lent for the call.
    const std::vector<uint8_t> data(bytes + 1, bytes + size);
    // Way 4 is memory without the checks, way 0 is memory with them. In way 5 the low bits give 1,
    // the stored file, and the skip bit has no effect.
    switch (way & 3)
    {
        case kBundleFromMemory:
            return LoadEverythingAndUnload(ExtractAssetBundle(data.data(), uint32_t(data.size()), (way & kBundleSkipChecks) == 0));
        case kBundleFromFile:
        {
            const std::string path = BundleFuzzFolder() + "/fuzz.bundle";
            return WriteSeedFile(path, data.data(), data.size()) ? LoadEverythingAndUnload(ExtractAssetBundle(path)) : 0;
        }
        default:
            return ReadInfoFileOf(data.data(), data.size());
    }
}

std::vector<std::vector<uint8_t> > AssetBundleFuzzSeeds()
{
    // The writer makes its objects through the object model.
    StartAssetBundleFuzzEngine();
    AssetBundleContents contents;
    contents.bundleName = "heroes";
    contents.assets.push_back({ "assets/characters/hero.txt", "hero", "the hero's lines" });
    contents.assets.push_back({ "assets/characters/villain.txt", "villain", "the villain's lines" });
    contents.resourceBytes.assign(300, 7);
    const std::vector<WebStreamFile> files = MakeAssetBundleFiles(contents);
    WebStreamWriterOptions stored;
    stored.compressed = false;
    // The order must match the ways array below. The stored stream appears twice because one copy
    // goes in from memory and the other from a file.
    std::vector<std::vector<uint8_t> > seeds = {
        WriteWebStream(files),
        WriteWebStream(files, stored),
        WriteWebStream(files, stored),
        { '-', '1', '\n', '1', '7', '0', '0', '0', '0', '0', '0', '0', '0', '\n', '2', '\n' },
    };
    // Two names, agreeing with the 2 on the last line of the fourth seed, to which they are
    // appended.
    const std::string info = "CAB-1a2b\nCAB-1a2b.resS\n";
    seeds[3].insert(seeds[3].end(), info.begin(), info.end());
    const uint8_t ways[] = { kBundleFromMemory, kBundleFromMemory | kBundleSkipChecks, kBundleFromFile, kBundleInfoFile };
    // Runs while there are exactly four seeds, one for each entry of ways. The fifth is added
    // afterwards, as ways has no entry for it.
    for (size_t i = 0; i < seeds.size(); ++i)
        seeds[i].insert(seeds[i].begin(), ways[i]);
    // Copied after the way byte was put in front, so replacing element 0 changes the way and
    // leaves the compressed stream as it was.
    std::vector<uint8_t> compressedSkippingChecks = seeds[0];
    compressedSkippingChecks[0] = kBundleFromMemory | kBundleSkipChecks;
    seeds.push_back(compressedSkippingChecks);
    return seeds;
}

bool WriteAssetBundleFuzzSeeds(const std::string& folder)
{
    return WriteSeedFiles(folder, AssetBundleFuzzSeeds());
}
