// Bundles and downloads as scripts make them.
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Misc/AssetBundleManifest.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Testing/HttpTestServer.h"
#include "Runtime/Misc/Tests/TemporaryHome.h"
#include "Runtime/Misc/WebStreams.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"

namespace
{
// The cast is unchecked, so use this only for script methods that return a string.
std::string AsText(MonoObject* result)
{
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}

// For cases with exactly one reference argument, which may be null. Cases with none or two go
// through InvokeScriptCase or TwoArgumentCase, because the argument count is part of the lookup.
std::string BundleCase(const char* name, void* argument)
{
    void* arguments[] = { argument };
    return AsText(InvokeScriptCase("BundleBindingCases", name, arguments, 1));
}

// Builds a bundle in memory with a single text asset. Its path, short name and text are what the
// tests below expect back from the scripts.
std::vector<uint8_t> HeroBundle(bool compressed)
{
    AssetBundleContents contents;
    contents.bundleName = "heroes";
    contents.assets.push_back({ "assets/characters/hero.txt", "hero", "the hero's lines" });
    WebStreamWriterOptions options;
    options.compressed = compressed;
    return WriteWebStream(MakeAssetBundleFiles(contents), options);
}

// The download a script started, once its stream or transfer has finished.
MonoObject* StartAndWait(const char* start, const std::string& url)
{
    void* arguments[] = { TestString(url.c_str()) };
    MonoObject* www = InvokeScriptCase("BundleBindingCases", start, arguments, 1);
    // Bounded by time, not by rounds: on a loaded machine the reading threads can lag far.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The downloads advance in these updates: the web streams first, then the preload queue, then
    // a pause that gives the reading threads time. If the deadline passes, the unfinished download
    // is returned all the same and the caller's own check fails.
    while (BundleCase("IsDone", www) != "True" && std::chrono::steady_clock::now() < deadline)
    {
        GetWebStreams().UpdateAll();
        GetPreloadManager().UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return www;
}

// Bundles are read through a persistent manager of their own over the file-system root.
class BundleBindings : public ::testing::Test
{
protected:
    // If a persistent manager already exists, the tests use it and m_Manager stays null. TearDown
    // takes that as the sign to leave both that manager and the async reader alone.
    void SetUp() override
    {
        if (GetPersistentManagerPtr() != nullptr)
            return;
        // The async reader starts before the manager, and TearDown ends it after the manager.
        InitializeAsyncReadManager();
        m_Manager = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
    }
    void TearDown() override
    {
        // The loading thread is attached to the managed runtime, which waits for it at shutdown.
        GetPreloadManager().Stop();
        // Runs for each test, whoever owns the persistent manager. The temporary home still exists
        // at this point, because the fixture's members are destroyed after TearDown.
        CleanupCachingManager();
        if (m_Manager == nullptr)
            return;
        ORLIM_DELETE(m_Manager, kMemManager);
        CleanupAsyncReadManager();
    }
    // Serves the compressed hero bundle at the given path. The bytes are copied by range, so zeros
    // inside the bundle do not cut it short.
    void ServeHero(const char* path)
    {
        const std::vector<uint8_t> bytes = HeroBundle(true);
        HttpTestServer::Response bundle;
        bundle.body.assign(bytes.begin(), bytes.end());
        m_Server.Serve(path, bundle);
    }
    PathNamePersistentManager* m_Manager = nullptr;
    TemporaryHome m_Home;
    HttpTestServer m_Server;
};
}

TEST_F(BundleBindings, AFileBundleAnswersByPathAndTypeAndIgnoresCase)
{
    const std::string path = m_Home.Path() + "/hero.bundle";
    const std::vector<uint8_t> bytes = HeroBundle(false);
    ASSERT_TRUE(WriteBytesFile(path, bytes));
    // The path in the answer is the one HeroBundle gave the asset, and the text is the asset's
    // content.
    EXPECT_EQ(BundleCase("FromFile", TestString(path.c_str())), "True True False the hero's lines True assets/characters/hero.txt True 0");
}

TEST_F(BundleBindings, AScriptDownloadsABundleAndLoadsItsText)
{
    ASSERT_TRUE(m_Server.IsListening());
    const std::vector<uint8_t> bytes = HeroBundle(true);
    HttpTestServer::Response bundle;
    bundle.body.assign(bytes.begin(), bytes.end());
    m_Server.Serve("/hero.bundle", bundle);
    // Created before the download starts, so whatever the script logs from then on is recorded.
    BindingLogCapture log;
    EXPECT_EQ(BundleCase("LoadHero", StartAndWait("Start", m_Server.URL("/hero.bundle"))), "the hero's lines");
    EXPECT_NE(log.Find("the hero's lines"), nullptr) << "the script logged it";
}

TEST_F(BundleBindings, HeadersGoInPairsAndADisposedDownloadRaises)
{
    HttpTestServer::Response ok;
    ok.body = "plain text";
    m_Server.Serve("/a.txt", ok);
    EXPECT_EQ(BundleCase("TextOf", StartAndWait("StartWithHeaders", m_Server.URL("/a.txt"))),
              "plain text||NullReferenceException:WWW class has already been disposed.");
    // Has to be an ASSERT, because the next line reads the first request.
    ASSERT_EQ(m_Server.Requests().size(), 1u);
    const std::string request = m_Server.Requests()[0];
    // The line breaks on both sides make this match a whole header line and not a part of another
    // one.
    EXPECT_NE(request.find("\r\nA: 1\r\n"), std::string::npos) << request;
    // Looks for any line that begins with B, so a header sent with an empty value would be found
    // too.
    EXPECT_EQ(request.find("\r\nB"), std::string::npos) << "the odd last name is left out";
}

TEST_F(BundleBindings, ACachedDownloadHandsOutOnlyItsBundleAndIsCachedAfterwards)
{
    const std::vector<uint8_t> bytes = HeroBundle(true);
    HttpTestServer::Response bundle;
    bundle.body.assign(bytes.begin(), bytes.end());
    m_Server.Serve("/cached/hero.bundle", bundle);
    const std::string url = m_Server.URL("/cached/hero.bundle");
    // Waits until the cache has read its index, so the first cached download does not race with
    // it.
    GetCachingManager().GetCurrentCache().WaitForIndex();
    BindingLogCapture log;
    // Declares the error as expected. The capture above only records and would not excuse it.
    ExpectLogged provoked1(LogType_Error, "WWWCached data can only be accessed using the assetBundle property!", 1);
    EXPECT_EQ(BundleCase("CachedBytes", StartAndWait("StartCached", url)), "True True") << "no bytes; done means cached";
    EXPECT_NE(log.Find("WWWCached data can only be accessed using the assetBundle property!"), nullptr);
    // Same URL again while the server is still up; only the load after Stop() shows that the cache
    // alone is enough.
    EXPECT_EQ(BundleCase("LoadHero", StartAndWait("StartCached", url)), "the hero's lines");
    m_Server.Stop();
    EXPECT_EQ(BundleCase("LoadHero", StartAndWait("StartCached", url)), "the hero's lines") << "from the cache, without the server";
}

namespace
{
// Copies native bytes into a new managed byte array. An empty input gives an empty array and skips
// the copy, since there is no element 0 whose address could be taken.
MonoArray* ScriptBytes(const std::vector<uint8_t>& bytes)
{
    MonoArray* array = scripting_array_new(mono_get_byte_class(), 1, bytes.size());
    if (!bytes.empty())
        memcpy(scripting_array_element_ptr(array, 0, 1), bytes.data(), bytes.size());
    return array;
}

// Like StartAndWait, but it advances only the preload queue and not the web streams. The condition
// is tested before each update, so nothing is updated if it already holds. After 20 seconds it
// returns without a report, and the caller's next check has to notice.
void UpdateLoadingUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline)
    {
        GetPreloadManager().UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
}

TEST_F(BundleBindings, ACreateRequestHandsOutItsBundleOnlyOnceIntegrated)
{
    void* bytes[] = { ScriptBytes(HeroBundle(true)) };
    MonoObject* request = InvokeScriptCase("BundleBindingCases", "CreateRequest", bytes, 1);
    ASSERT_NE(request, nullptr);
    // No update has run since the request was made, so the answer does not depend on how fast the
    // loading thread is.
    EXPECT_EQ(BundleCase("RequestState", request), "False <no bundle>") << "integrated only by the main thread's update";
    // Waits for any change and not for the right answer, so a wrong state fails on the next line
    // at once and does not use up the 20 seconds.
    UpdateLoadingUntil([&] { return BundleCase("RequestState", request) != "False <no bundle>"; });
    EXPECT_EQ(BundleCase("RequestState", request), "True bundle");
    EXPECT_EQ(BundleCase("HeroOfRequest", request), "the hero's lines");

    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "The AssetBundle is incomplete and error happens when parsing the AssetBundle header.", 1);
    // Forty equal bytes hold no bundle header, so the request is refused while it is being made.
    // No update is run before its state is read.
    void* junk[] = { ScriptBytes(std::vector<uint8_t>(40, 'x')) };
    MonoObject* refused = InvokeScriptCase("BundleBindingCases", "CreateRequest", junk, 1);
    EXPECT_EQ(BundleCase("RequestState", refused), "True <no bundle>") << "done at once";
    EXPECT_NE(log.Find("The AssetBundle is incomplete and error happens when parsing the AssetBundle header."), nullptr);
    EXPECT_EQ(AsText(InvokeScriptCase("BundleBindingCases", "CreateEmptyAndNull", nullptr, 0)), "True True True");
}

TEST_F(BundleBindings, AnAsyncLoadHandsOutItsAssetAndTheOldCallsAnswerNothing)
{
    const std::string path = m_Home.Path() + "/hero.bundle";
    ASSERT_TRUE(WriteBytesFile(path, HeroBundle(false)));
    void* pathArgument[] = { TestString(path.c_str()) };
    // The bundle object is kept and handed to two cases: first the load, then the calls that end
    // with a destroyed bundle.
    MonoObject* bundle = InvokeScriptCase("BundleBindingCases", "OpenFile", pathArgument, 1);
    ASSERT_NE(bundle, nullptr);
    void* bundleArgument[] = { bundle };
    MonoObject* request = InvokeScriptCase("BundleBindingCases", "LoadHeroAsync", bundleArgument, 1);
    ASSERT_NE(request, nullptr);
    UpdateLoadingUntil([&] { return BundleCase("AsyncRequestState", request) == "True"; });
    EXPECT_EQ(BundleCase("AsyncHero", request), "the hero's lines 1");
    EXPECT_EQ(BundleCase("OldCallsAndAMissingPath", bundle), "True True True True 0 True NullReferenceException:")
        << "a path without entries is done at once; a destroyed bundle's Load raises nothing, its Contains does";
}

TEST_F(BundleBindings, AManifestAnswersByNameAndGivesTheZeroHashForAnUnknownOne)
{
    AssetBundleManifest* manifest = static_cast<AssetBundleManifest*>(Object::Produce(AssetBundleManifest::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    const char* names[] = { "b", "a", "c" };
    // Entries are tied together by index: 0 is "b", 1 is "a" and 2 is "c". The names are out of
    // alphabetical order so that sorting shows in the answers.
    for (int i = 0; i < 3; ++i)
        manifest->AssetBundleNames[i] = ConstantString(names[i]);
    manifest->AssetBundleInfos[0].AssetBundleDependencies = { 1 };
    // Entry 1 ("a") depends on "c" and "b", while entry 0 ("b") depends on "a". The two form a
    // cycle, so a walk over all dependencies has to stop at names it has already met.
    manifest->AssetBundleInfos[1].AssetBundleDependencies = { 2, 0 };
    // Sets the first and the last of the hash's four words, so a hash that is cut short or has its
    // words reordered on the way to the script and back would not compare equal.
    manifest->AssetBundleInfos[1].AssetBundleHash.hashData.u32[0] = 0x1234;
    manifest->AssetBundleInfos[1].AssetBundleHash.hashData.u32[3] = 0xabcd;
    manifest->AssetBundlesWithVariant = { 2 };
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(manifest);
    ASSERT_NE(wrapper, nullptr);
    // The names come back sorted. The dependencies of "a", stored as { 2, 0 } and so "c" and "b",
    // read "b,c". The fourth list, "b,a,c", is in index order 0, 1, 2.
    EXPECT_EQ(BundleCase("ManifestAnswers", wrapper), "a,b,c|c|b,c|b,a,c|0");
    struct Case { const char* name; Hash128 hash; };
    Hash128 known;
    known.hashData.u32[0] = 0x1234;
    known.hashData.u32[3] = 0xabcd;
    for (const Case& c : { Case{ "a", known }, Case{ "unknown", Hash128() } })
    {
        void* arguments[] = { wrapper, TestString(c.name) };
        MonoObject* boxed = InvokeScriptCase("BundleBindingCases", "ManifestHash", arguments, 2);
        ASSERT_NE(boxed, nullptr);
        // Unboxing gives a pointer to the struct inside the managed object, so the script's hash
        // must have the same memory layout as Hash128.
        EXPECT_EQ(*static_cast<Hash128*>(mono_object_unbox(boxed)), c.hash) << c.name;
    }
    DestroySingleObject(manifest);
}

namespace
{
// Encodes an image of one colour. Its four channel values all differ, so a test that reads a pixel
// back can tell the channels apart.
std::string SolidPng(int width, int height)
{
    Image image(width, height, kTexFormatRGBA32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Four bytes per pixel in RGBA32. The row's start comes from the image, so no row
            // length is assumed.
            uint8_t* pixel = image.GetRowPtr(y) + x * 4;
            pixel[0] = 10;
            pixel[1] = 200;
            pixel[2] = 30;
            pixel[3] = 255;
        }
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ConvertImageToPNGBuffer(image, png);
    // Copied by range, because PNG data contains zero bytes that would end a C string.
    return std::string(png.begin(), png.end());
}

// Goes from the script wrapper to its instance ID and from there to the native object. A null
// wrapper, or an object that is not a Texture2D, gives null.
Texture2D* NativeTexture(MonoObject* wrapper)
{
    return wrapper != nullptr ? dynamic_cast<Texture2D*>(Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper))) : nullptr;
}

std::string TwoArgumentCase(const char* name, void* first, void* second)
{
    void* arguments[] = { first, second };
    return AsText(InvokeScriptCase("BundleBindingCases", name, arguments, 2));
}
}

TEST_F(BundleBindings, HashesReadAndWriteAsHexadecimalText)
{
    // Sixteen bytes print as 32 lowercase digits, two for each byte with leading zeros kept: byte
    // 10 is "0a".
    EXPECT_EQ(AsText(InvokeScriptCase("BundleBindingCases", "HashText", nullptr, 0)),
              "000102030405060708090a0b0c0d0e0f ab000000000000000000000000000000 00000000000000000000000000000000");
}

TEST_F(BundleBindings, ADownloadedImageFillsANewTextureOrAGivenOne)
{
    HttpTestServer::Response png;
    // Width and height differ, so swapping them would be noticed.
    png.body = SolidPng(4, 3);
    m_Server.Serve("/picture.png", png);
    MonoObject* www = StartAndWait("Start", m_Server.URL("/picture.png"));
    struct Case { const char* call; bool readable; };
    for (const Case& c : { Case{ "TextureOf", true }, Case{ "NonReadableTextureOf", false } })
    {
        // The address of www serves as an argument array with one element.
        Texture2D* texture = NativeTexture(InvokeScriptCase("BundleBindingCases", c.call, reinterpret_cast<void**>(&www), 1));
        ASSERT_NE(texture, nullptr) << c.call;
        EXPECT_EQ(texture->GetDataWidth(), 4) << c.call;
        EXPECT_EQ(texture->GetDataHeight(), 3) << c.call;
        EXPECT_EQ(texture->GetIsReadable(), c.readable) << c.call;
        // Only the readable texture has its pixels examined.
        if (c.readable)
        {
            const uint8_t* pixel = texture->GetWritableImageData();
            ASSERT_NE(pixel, nullptr);
            ASSERT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
            // ARGB32 stores alpha first, so the source pixel 10, 200, 30, 255 is found as 255, 10,
            // 200, 30.
            EXPECT_EQ((std::vector<int>{ pixel[0], pixel[1], pixel[2], pixel[3] }), (std::vector<int>{ 255, 10, 200, 30 }));
        }
        // Each call made a new texture, which the test destroys itself.
        DestroySingleObject(texture);
    }

    Texture2D* target = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemTexture, kObjectCreateRegisterLocked));
    target->Reset();
    // Starts at 2 x 2, so the 4 x 3 found afterwards proves that loading resized the given
    // texture.
    ASSERT_TRUE(target->InitTexture(2, 2, kTexFormatRGBA32, 0));
    EXPECT_EQ(TwoArgumentCase("LoadInto", www, Scripting::ScriptingWrapperFor(target)), "loaded");
    EXPECT_EQ(target->GetDataWidth(), 4);
    EXPECT_EQ(target->GetDataHeight(), 3);
    DestroySingleObject(target);
    // The exception arrives as text because the script catches it. One that escaped would be
    // reported by InvokeScriptCase as a failure.
    EXPECT_EQ(TwoArgumentCase("LoadInto", www, nullptr), "NullReferenceException:");
}

TEST_F(BundleBindings, ACachedDownloadRefusesItsDataToEveryOtherCall)
{
    ServeHero("/refusing/hero.bundle");
    GetCachingManager().GetCurrentCache().WaitForIndex();
    MonoObject* www = StartAndWait("StartCached", m_Server.URL("/refusing/hero.bundle"));
    // Created after the download has finished, so only the messages of the calls below are
    // counted.
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "WWWCached data can only be accessed using the assetBundle property!", 4);
    EXPECT_EQ(BundleCase("CachedDataCalls", www), "True True True 0");
    int refusals = 0;
    // The comparison adds 1 for each entry that contains the message and 0 for the others.
    for (const BindingLogEntry& entry : log.entries)
        refusals += entry.text.find("WWWCached data can only be accessed using the assetBundle property!") != std::string::npos;
    EXPECT_GE(refusals, 3) << "texture, byte count and image load; the clip too when there is an audio module";
}

TEST_F(BundleBindings, GetURLReadsAFileWholeAndDoesNotWaitForTheNetwork)
{
    const std::string path = m_Home.Path() + "/greeting.txt";
    ASSERT_TRUE(WriteBytesFile(path, { 'h', 'e', 'l', 'l', 'o' }));
    // The far answer never completes, so the call cannot find it done however the machine is loaded.
    HttpTestServer::Response ok;
    ok.body = "far away";
    ok.stall = true;
    m_Server.Serve("/far.txt", ok);
    BindingLogCapture log;
    // One error is declared for two calls: the file is read without a complaint, and only the
    // stalled download logs it.
    ExpectLogged provoked1(LogType_Error, "You are trying to load data from a www stream which has not completed the download yet.", 1);
    EXPECT_EQ(BundleCase("GetURL", TestString(("file://" + path).c_str())), "[hello]");
    // The same script call gives empty brackets here, so unfinished data comes back as empty text
    // and not as null or an exception.
    EXPECT_EQ(BundleCase("GetURL", TestString(m_Server.URL("/far.txt").c_str())), "[]");
    EXPECT_NE(log.Find("You are trying to load data from a www stream which has not completed the download yet."), nullptr);
}

TEST_F(BundleBindings, DownloadsKeepTheirPriorityAndTheCacheAnswersItsFixedQueries)
{
    HttpTestServer::Response ok;
    ok.body = "text";
    m_Server.Serve("/a.txt", ok);
    EXPECT_EQ(BundleCase("PriorityAndPolicy", StartAndWait("Start", m_Server.URL("/a.txt"))), "Normal High False");
    EXPECT_EQ(BundleCase("CachingAnswers", TestString(m_Server.URL("/a.txt").c_str())), "False -1 1000 1000 True True");

    BindingLogCapture log;
    EXPECT_EQ(AsText(InvokeScriptCase("BundleBindingCases", "LogWriterAndEventQueue", nullptr, 0)), "True");
    bool written = false;
    // The text may arrive on either channel, so both the console lines and the recorded entries
    // are searched. Used as a format, "%d" would have been replaced and not found.
    for (const std::string& line : log.consoleLines)
        written |= line.find("written as is %d") != std::string::npos;
    EXPECT_TRUE(written || log.Find("written as is %d") != nullptr) << "printed as it is, not as a format";
}

TEST_F(BundleBindings, TheCacheIndexListsTheCachesOfTheMachine)
{
    ServeHero("/indexed/hero.bundle");
    GetCachingManager().GetCurrentCache().WaitForIndex();
    const std::string cacheName = GetCachingManager().GetCurrentCache().GetName();
    // Puts an entry into the cache, so the listing below has something to count.
    EXPECT_EQ(BundleCase("LoadHero", StartAndWait("StartCached", m_Server.URL("/indexed/hero.bundle"))), "the hero's lines");
    // Lets pending operations finish before the caching manager they may use is taken down.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // A cache folder made by this run gets its cache "__info" when the player starts again.
    CleanupCachingManager();
    // The cache was taken down just above, so its index has to be read again before it is queried.
    GetCachingManager().GetCurrentCache().WaitForIndex();
    const std::string names = AsText(InvokeScriptCase("BundleBindingCases", "CacheNames", nullptr, 0));
    const size_t at = names.find(cacheName + ":");
    ASSERT_NE(at, std::string::npos) << names;
    // Cuts one cache's part out of the list, up to the next ';'. For the last part find returns
    // npos and substr stops at the end of the string: in "A:0:True;B:5:True", B starts at 9 and
    // yields "B:5:True". The test only rules out a size of 0, since the exact byte count is not
    // fixed here.
    EXPECT_NE(names.substr(at, names.find(';', at) - at), cacheName + ":0:True") << "its entry's bytes count";
    EXPECT_TRUE(GetCachingManager().IsCached(m_Server.URL("/indexed/hero.bundle"), Hash128())) << "listing deletes no entry";
    EXPECT_EQ(BundleCase("CleanNamed", TestString(cacheName.c_str())), "True");
    // Listing the caches again shows that the cleaned one is gone from the list and not merely
    // empty.
    EXPECT_EQ(AsText(InvokeScriptCase("BundleBindingCases", "CacheNames", nullptr, 0)).find(cacheName + ":"), std::string::npos);
}
