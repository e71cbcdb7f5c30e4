/*
 * Checks how script classes become shared caches: the type a class gets, which of its methods land
 * in which slot, what is logged for a method of the wrong shape, and how references are counted.
 * Several tests wrap a cache in BuiltCache, which captures the log around the build and releases
 * the cache when the scope ends. The classes come from the script assembly that the test
 * environment loads, so the runtime must be up before a test body runs. The last test lets several
 * threads acquire and release the same few caches at once.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    // Builds the cache of a class with the log captured; the caller releases it.
    struct BuiltCache
    {
        MonoLogCapture log; // first, so that it sees the build
        MonoScriptCache* cache;
        // Members are initialised in declaration order, so log is already capturing when this call
        // runs. The destructor body likewise runs before log is destroyed, so the release is
        // captured too.
        explicit BuiltCache(MonoClass* klass) : cache(FindOrCreateMonoScriptCache(klass, nullptr)) {}
        ~BuiltCache() { cache->Release(); }
    };

    // Message slots come after the fixed ones: a message with ID 3 would sit at kMethodCount + 3.
    // The ID is read when a test calls this, not while static objects are being set up.
    int TriggerSlot() { return kMethodCount + kEnterTrigger.messageID; }
}

TEST(MonoScriptCache, ScriptTypesFollowTheClass)
{
    struct Case { const char* name; int type; };
    // GenericScript`1 is spelled as the runtime's metadata names a generic class: a backquote,
    // then the number of type parameters.
    const Case kCases[] = {
        {"GoodScript", kScriptTypeVezeVezozazuvDerived},
        {"MyScriptable", kScriptTypeScriptableObjectDerived},
        {"NotAScript", kScriptTypeClassNotDerivedFromVezeVezozazuv},
        {"AbstractScript", kScriptTypeClassIsAbstract},
        {"GenericScript`1", kScriptTypeClassIsGeneric},
    };
    for (const Case& c : kCases)
    {
        BuiltCache built(TestScriptClass(c.name));
        EXPECT_EQ(built.cache->GetScriptType(), c.type) << c.name;
        // Both sides must agree: a type that IsValidScriptType accepts comes with methods, and a
        // type it refuses has none.
        EXPECT_EQ(built.cache->GetMethods().size() != 0, IsValidScriptType(c.type)) << c.name;
        EXPECT_TRUE(built.log.Entries().empty()) << c.name;
    }
}

TEST(MonoScriptCache, MissingClassesShareTheCacheOfClassNotFound)
{
    MonoScriptCache* first = FindOrCreateMonoScriptCache(nullptr, nullptr);
    // The lookup adds no reference for its caller. After two lookups and this one Retain the count
    // below is 2: one for the registry, one for this test.
    first->Retain();
    EXPECT_EQ(first->GetScriptType(), kScriptTypeScriptMissing);
    EXPECT_EQ(first->GetHash(), GenerateMonoScriptCacheHash("ClassNotFound"));
    EXPECT_EQ(FindOrCreateMonoScriptCache(nullptr, nullptr), first);
    EXPECT_EQ(first->RefCount(), 2);
    // The user's release leaves only the registry's reference, which the registry then drops.
    first->Release();
    // This is a plain lookup that creates nothing, so null shows that the entry is gone. The
    // pointer in first must not be used after the release above.
    EXPECT_EQ(TestMonoManager().GetMonoScriptCache(GenerateMonoScriptCacheHash("ClassNotFound")), nullptr);
}

TEST(MonoScriptCache, FixedSlotsTakeTheMethodsOfTheRightShape)
{
    BuiltCache good(TestScriptClass("GoodScript"));
    EXPECT_FALSE(good.cache->GetMethod(kUpdate).IsNull());
    EXPECT_TRUE(good.cache->GetMethod(kStart).IsNull()) << "a coroutine Start leaves the plain slot empty";
    EXPECT_FALSE(good.cache->GetMethod(kCoroutineStart).IsNull());
    // Read before the next BuiltCache is made, because a newer capture takes the log over from
    // this one.
    EXPECT_TRUE(good.log.Entries().empty());

    BuiltCache plain(TestScriptClass("PlainStart"));
    EXPECT_FALSE(plain.cache->GetMethod(kStart).IsNull());
    // A Start that is no coroutine fills both slots with the same method, while the coroutine of
    // GoodScript fills only kCoroutineStart.
    EXPECT_EQ(plain.cache->GetMethod(kStart), plain.cache->GetMethod(kCoroutineStart));

    BuiltCache derived(TestScriptClass("DerivedUpdater"));
    // The slot must hold the Update that DerivedUpdater declares itself, not one inherited from a
    // base class.
    EXPECT_EQ(scripting_method_get_class(derived.cache->GetMethod(kUpdate)), TestScriptClass("DerivedUpdater"));
}

TEST(MonoScriptCache, MethodsOfTheWrongShapeAreReportedOnceAndLeftOut)
{
    ExpectLogged provoked1(LogType_Error, "Script error (UpdateWithParameter): Update() can not take parameters.", 1);
    ExpectLogged provoked2(LogType_Error, "Script error (UpdateCoroutine): Update() can not be a coroutine.", 1);
    // Only the first line of this message is given here; the table below compares the whole text.
    ExpectLogged provoked3(LogType_Error, "Script error (OneTextureImageFilter): OnRenderImage.", 1);
    struct Case { const char* className; int slot; const char* message; };
    const Case kCases[] = {
        {"UpdateWithParameter", kUpdate, "Script error (UpdateWithParameter): Update() can not take parameters."},
        {"UpdateCoroutine", kUpdate, "Script error (UpdateCoroutine): Update() can not be a coroutine."},
        {"OneTextureImageFilter", kRenderImageFilter,
         "Script error (OneTextureImageFilter): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be ignored."},
    };
    for (const Case& c : kCases)
    {
        BuiltCache built(TestScriptClass(c.className));
        EXPECT_TRUE(built.cache->GetMethod(c.slot).IsNull()) << c.className;
        // This has to be an ASSERT: the next lines read entry 0, which does not exist when nothing
        // was logged.
        ASSERT_EQ(built.log.Entries().size(), 1u) << c.className;
        EXPECT_EQ(built.log.Entries()[0].text, c.message);
        EXPECT_EQ(built.log.Entries()[0].mode, 0x804);
        EXPECT_EQ(built.log.Entries()[0].identifier, TestMonoManager().GetInstanceID());
    }
}

TEST(MonoScriptCache, MessageParametersMustMatchTheMessage)
{
    // Unlike the errors for the fixed slots, this one names the message but not the script class.
    ExpectLogged provoked1(LogType_Error, "Script error: OnTriggerEnter", 1);
    BuiltCache good(TestScriptClass("GoodScript"));
    EXPECT_FALSE(good.cache->GetMethod(TriggerSlot()).IsNull()) << "OnTriggerEnter(Collider)";
    EXPECT_FALSE(good.cache->GetMethod(kMethodCount + kEnterContact.messageID).IsNull()) << "a System.Object parameter takes anything";

    BuiltCache wrong(TestScriptClass("WrongTrigger"));
    EXPECT_TRUE(wrong.cache->GetMethod(TriggerSlot()).IsNull());
    ASSERT_EQ(wrong.log.Entries().size(), 1u);
    EXPECT_EQ(wrong.log.Entries()[0].text,
              "Script error: OnTriggerEnter\nThis message parameter has to be of type: Collider\nThe message will be ignored.");
}

TEST(MonoScriptCache, ScriptClassIDsSplitIntoTheirParts)
{
    EXPECT_EQ(BuildScriptClassId(TestScriptClass("GoodScript")), "Assembly-CSharp::GoodScript");
    struct Case { const char* id; const char* assembly; const char* nameSpace; const char* className; };
    // With two colons the namespace stands in the middle: OrlimEngine:OrlimEngine:Object gives
    // assembly OrlimEngine, namespace OrlimEngine and class Object. With a single colon, as in
    // Lib:Name, the second part must come out as the class.
    const Case kCases[] = {
        {"Assembly-CSharp::GoodScript", "Assembly-CSharp", "", "GoodScript"},
        {"OrlimEngine:OrlimEngine:Object", "OrlimEngine", "OrlimEngine", "Object"},
        {"Lib:Name", "Lib", "", "Name"},
    };
    for (const Case& c : kCases)
    {
        std::string assembly, nameSpace, className;
        GetScriptClassIdComponents(c.id, assembly, nameSpace, className);
        EXPECT_EQ(assembly, c.assembly) << c.id;
        EXPECT_EQ(nameSpace, c.nameSpace) << c.id;
        EXPECT_EQ(className, c.className) << c.id;
    }
    EXPECT_EQ(GetClassFromScriptClassId("Assembly-CSharp::GoodScript"), TestScriptClass("GoodScript"));
    EXPECT_EQ(GetClassFromScriptClassId(""), nullptr);
}

TEST(MonoScriptCache, TypeErrorsNameTheClass)
{
    // The text for a missing script has no place for a class name, so the X passed in does not
    // show up.
    EXPECT_EQ(FormatScriptTypeError(kScriptTypeScriptMissing, "X"), "The referenced script on this Behaviour is missing!");
    EXPECT_EQ(FormatScriptTypeError(kScriptTypeClassIsAbstract, ""), "The class named 'Unknown' is abstract. The script class can't be abstract!");
    EXPECT_EQ(FormatScriptTypeError(kScriptTypeClassIsGeneric, "G"), "The class named 'G' is generic. Generic VezeVezozazuvs are not supported!");
    EXPECT_EQ(FormatScriptTypeError(5, "X"), "");
}

TEST(MonoScriptCache, CachesAreSharedAndFreedSafelyAcrossThreads)
{
    // The loading thread builds and retains caches while the main thread releases them:
    // each round makes a class's cache, shares it and lets it die again.
    const char* kClasses[] = {"GoodScript", "PlainStart", "UpdateOnly", "EmptyUpdate"};
    // The classes are looked up before any worker starts, so the threads only read this vector.
    std::vector<MonoClass*> classes;
    for (const char* name : kClasses)
        classes.push_back(TestScriptClass(name));
    const int kThreads = 3;
    const int kRounds = 3000;
    std::atomic<int> wrong(0);
    auto work = [&](int seed) {
        for (int i = 0; i < kRounds; ++i)
        {
            // The seed shifts the starting class: with seed 1 the first five rounds take classes
            // 1, 2, 3, 0, 1. The threads thus start apart but keep meeting on the same four
            // classes.
            MonoClass* klass = classes[(i + seed) % classes.size()];
            MonoScriptCache* cache = AcquireMonoScriptCache(klass, nullptr);
            // While this thread holds its reference the count cannot be below 2, its own and the
            // registry's; other threads can only add to that. A lower count or another class would
            // mean the cache died between being found and being retained.
            if (cache->GetClass() != klass || cache->RefCount() < 2)
                ++wrong;
            cache->Release();
        }
    };
    std::vector<std::thread> threads;
    // The index is captured by value, since the loop variable changes and is gone while the
    // threads still run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // A native thread has to be attached to the runtime before it works with managed
            // classes, and detached before it ends.
            void* handle = AttachScriptingThread(mono_get_root_domain());
            work(t);
            DetachScriptingThread(handle);
        });
    // The main thread joins in with seed 3, which makes four threads on four classes.
    work(kThreads);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    for (MonoClass* klass : classes)
    {
        MonoScriptCache* left = TestMonoManager().GetMonoScriptCache(BuildScriptClassId(klass));
        EXPECT_TRUE(left == nullptr || left->RefCount() >= 2) << "a registered cache is held by a user besides the registry";
    }
}
