/*
 * Checks the embedded Mono runtime from startup through class and method lookup to invocation and
 * the fallback for native libraries. The startup tests don't start the runtime themselves: they
 * read the console lines and log entries kept in the record of the one start, then ask the live
 * MonoManager about its state. The invocation tests build a ScriptingInvocation, add arguments in
 * parameter order, and run it with or without a check first. Those that provoke errors set up a
 * MonoLogCapture beforehand, so that it sees the messages.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoPathContainer.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"

namespace
{
    // Compares whole lines, so the expected text must include the trailing newline.
    bool HasLine(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Returns the first entry containing the text, or null. The pointer refers into the caller's
    // vector and is valid only as long as that vector is unchanged.
    const MonoLogRecord* FindEntry(const std::vector<MonoLogRecord>& entries, const std::string& text)
    {
        for (const MonoLogRecord& entry : entries)
            if (entry.text.find(text) != std::string::npos)
                return &entry;
        return nullptr;
    }
}

TEST(MonoStartup, PrintsTheAssemblyFoldersAndLoadsEachAssemblyIntoTheChildDomain)
{
    const MonoStartupRecord& record = GetMonoStartupRecord();
    ASSERT_TRUE(record.initialized);
    const std::string managed = record.dataFolder + "/Managed";
    EXPECT_TRUE(HasLine(record.consoleLines, "Mono path[0] = '" + managed + "'\n"));
    // The folder named is the one the runtime reads: without a configuration of its own
    // the game gets the system's.
    const std::string configLine = "Mono config path = '";
    std::string configFolder;
    // The line is the prefix, the folder, then a quote and a newline, which accounts for the 2
    // characters cut off. With the folder /etc the line has 20 + 4 + 2 = 26 characters and
    // substr(20, 4) gives "/etc". The size test passes only lines with a folder that isn't empty.
    for (const std::string& line : record.consoleLines)
        if (line.rfind(configLine, 0) == 0 && line.size() > configLine.size() + 2)
            configFolder = line.substr(configLine.size(), line.size() - configLine.size() - 2);
    struct stat config;
    // stat returns 0 only if the file can be found, so a printed folder without a configuration in
    // it fails here.
    EXPECT_EQ(stat((configFolder + "/mono/config").c_str(), &config), 0) << configFolder;
    EXPECT_TRUE(HasLine(record.consoleLines, "Loading " + managed + "/OrlimEngine.dll into Orlim Child Domain\n"));
    EXPECT_TRUE(HasLine(record.consoleLines, "Loading " + managed + "/Assembly-CSharp.dll into Orlim Child Domain\n"));
    // Compares the complete list: the managed folder must be the only search path.
    EXPECT_EQ(MonoPathContainer::GetMonoPaths(), std::vector<std::string>{managed});
}

TEST(MonoStartup, TheCoreLibraryComesFromTheSystemRuntime)
{
    const std::string corlib = mono_image_get_filename(mono_get_corlib());
    // Tests for a suffix: the first match has to begin exactly the suffix's length before the end
    // of the path.
    EXPECT_EQ(corlib.find("/mono/4.5/mscorlib.dll"), corlib.size() - strlen("/mono/4.5/mscorlib.dll")) << corlib;
    EXPECT_EQ(GetMonoStartupRecord().dataFolder.find("/tmp/"), 0u);
}

TEST(MonoStartup, ACorruptAssemblyIsReportedAndThePlayerGoesOnWithoutIt)
{
    const MonoStartupRecord& record = GetMonoStartupRecord();
    EXPECT_TRUE(HasLine(record.consoleLines, "Failed loading assembly Managed/Broken.dll\n"));
    const MonoLogRecord* error = FindEntry(record.logEntries, "Loading script assembly \"Managed/Broken.dll\" failed!");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->mode, 0x44);
    // The error names the manager as its source, since no script object is involved.
    EXPECT_EQ(error->identifier, TestMonoManager().GetInstanceID());

    MonoManager& manager = TestMonoManager();
    // The failed assembly leaves an empty name at its index, and the game's assembly keeps index
    // 2. Indices must not move, as other lookups return them.
    EXPECT_EQ(manager.GetAssemblyName(3), "");
    EXPECT_EQ(manager.GetAssemblyName(2), "Assembly-CSharp.dll");
    EXPECT_NE(TestScriptClass("Thrower"), nullptr);
    // Absent from the folder: its bit is clear and nothing is said about it.
    EXPECT_EQ(FindEntry(record.logEntries, "Missing.dll"), nullptr);
    EXPECT_FALSE(manager.GetAvailableDllAssemblyMask().test(4));
}

TEST(MonoStartup, FillsEveryCommonClassWithoutErrorsAndRunsTheClassLibraryInitializerOnce)
{
    // A class or method that could not be resolved at startup leaves one of these two texts in the
    // log, so their absence covers the entries not tested one by one below.
    for (const MonoLogRecord& entry : GetMonoStartupRecord().logEntries)
    {
        EXPECT_EQ(entry.text.find("Unable to find"), std::string::npos) << entry.text;
        EXPECT_EQ(entry.text.find("couldn't be found"), std::string::npos) << entry.text;
    }
    const CommonScriptingClasses& common = TestMonoManager().GetCommonClasses();
    EXPECT_NE(common.vezeVezozazuv, nullptr);
    EXPECT_NE(common.iEnumerator, nullptr);
    EXPECT_EQ(common.engineImage, TestMonoManager().GetEngineImage());
    EXPECT_NE(common.floatSingleArray, nullptr);
    EXPECT_FALSE(common.extractStringFromExceptionInternal.IsNull());
    // An optional method may stay null, and the loop above shows that this is not reported as an
    // error.
    EXPECT_TRUE(common.qNetStaticUpdate.IsNull()) << "no networking assembly in this build";

    MonoClass* initializer = TestMonoManager().GetMonoClass("ClassLibraryInitializer", "OrlimEngine");
    ASSERT_NE(initializer, nullptr);
    MonoClassField* count = mono_class_get_field_from_name(initializer, "initCount");
    int value = 0;
    // Static fields belong to a domain, so the value is read through the class's vtable in the
    // current one. The initializer counts its runs: 0 would mean it never ran, 2 that it ran
    // twice.
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), initializer), count, &value);
    EXPECT_EQ(value, 1);
}

TEST(MonoClassLookup, FindsClassesByAssemblyNamespaceAndName)
{
    MonoManager& manager = TestMonoManager();
    struct Case { const char* name; const char* nameSpace; const char* assembly; bool found; };
    // A class is found only in the assembly that defines it: Thrower exists, but not in the
    // engine's assembly. An assembly that failed to load or is unknown gives null like a missing
    // class.
    const Case kCases[] = {
        {"String", "System", "mscorlib.dll", true},
        {"Object", "OrlimEngine", "OrlimEngine.dll", true},
        {"Thrower", "", "Assembly-CSharp.dll", true},
        {"Thrower", "", "OrlimEngine.dll", false},
        {"Thrower", "", "Broken.dll", false},
        // Not among the build's assemblies, but loaded by the runtime.
        {"Int32", "System", "mscorlib", true},
        {"Nothing", "", "NoSuchAssembly.dll", false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(manager.GetMonoClassWithAssemblyName(c.name, c.nameSpace, c.assembly) != nullptr, c.found) << c.name << " in " << c.assembly;

    // Mono has one MonoClass for the string class, so comparing pointers is enough.
    EXPECT_EQ(manager.GetMonoClass("String", "System"), mono_get_string_class());
    EXPECT_EQ(manager.GetMonoClassCaseInsensitive("thrower", ""), TestScriptClass("Thrower"));
    // The long form takes the namespace first; an empty one stands for the global namespace, where
    // Calculator lives.
    EXPECT_NE(FindStaticMonoMethod("", "Calculator", "Add"), nullptr);
    EXPECT_EQ(FindStaticMonoMethod("Calculator", "Add"), nullptr) << "the short form searches the engine namespaces only";
    // The same index under which GetAssemblyName returns Assembly-CSharp.dll.
    EXPECT_EQ(manager.GetAssemblyIndexFromImage(mono_class_get_image(TestScriptClass("Thrower"))), 2);
}

TEST(MonoMethodLookup, FollowsArgumentCountsFiltersAndBaseClasses)
{
    MonoClass* overloads = TestScriptClass("Overloads");
    MonoClass* derived = TestScriptClass("OverloadsDerived");
    using namespace ScriptingMethodFiltering;
    struct Case { MonoClass* klass; const char* name; int arguments; int filter; int expectedParameters; };
    // An argument count of -1 accepts any number of parameters, while -1 in the last column means
    // that no method is found. M has overloads with one and two parameters: any count yields the
    // first, 3 yields nothing, and kWithoutParameters rejects both. OverloadsDerived reaches M
    // only through its base class, so kDontSearchBaseTypes hides it.
    const Case kCases[] = {
        {overloads, "M", -1, kAnyMethod, 1},
        {overloads, "M", 2, kAnyMethod, 2},
        {overloads, "M", 3, kAnyMethod, -1},
        {overloads, "G", -1, kAnyMethod, 0},      // the generic definition is passed over
        {overloads, "S", -1, kInstanceMethods, -1},
        {overloads, "S", -1, kStaticMethods, 0},
        {overloads, "M", -1, kWithoutParameters, -1},
        {derived, "M", 2, kAnyMethod, 2},
        {derived, "M", 2, kDontSearchBaseTypes, -1},
        {derived, "Own", 0, kDontSearchBaseTypes, 0},
    };
    for (const Case& c : kCases)
    {
        ScriptingMethodMono method = scripting_class_get_method_from_name_filter(c.klass, c.name, c.arguments, c.filter);
        // The parameter count is asked for only when there is a method; 0 is a valid count, hence
        // -1 for none.
        const int parameters = method.IsNull() ? -1 : scripting_method_get_argument_count(method);
        EXPECT_EQ(parameters, c.expectedParameters) << c.name << " " << c.arguments << " filter " << c.filter;
    }
    EXPECT_FALSE(scripting_class_get_method_from_name(overloads, "G", 0).isInstance == false);
}

TEST(MonoInvocation, PassesTypedArgumentsAndReturnsTheResult)
{
    // One argument of each kind. 9000000000 doesn't fit into 32 bits, so a truncated Int64 would
    // show in the text, and 1.5 is exact as a float and prints without rounding.
    ScriptingInvocation describe(TestScriptClass("Calculator"), "Describe");
    describe.Arguments().AddString("abc");
    describe.Arguments().AddInt(42);
    describe.Arguments().AddFloat(1.5f);
    describe.Arguments().AddBoolean(true);
    describe.Arguments().AddInt64(9000000000LL);
    ASSERT_TRUE(describe.Check());
    EXPECT_EQ(MonoStringToCpp(reinterpret_cast<MonoString*>(describe.Invoke())), "abc|42|1.5|True|9000000000");

    ScriptingInvocation add(TestScriptClass("Calculator"), "Add");
    add.Arguments().AddInt(2);
    add.Arguments().AddInt(3);
    // One argument too many for Add, so Check refuses the call. AdjustArgumentsToMatchMethod drops
    // the surplus from the end and returns the 2 that remain; 2 + 3 gives 5, without the 100.
    add.Arguments().AddInt(100);
    EXPECT_FALSE(add.Check());
    EXPECT_EQ(add.AdjustArgumentsToMatchMethod(), 2);
    EXPECT_EQ(MonoObjectToInt(add.InvokeChecked()), 5);

    ScriptingInvocation positive(TestScriptClass("Calculator"), "IsPositive");
    positive.Arguments().AddInt(4);
    EXPECT_TRUE(positive.Invoke<bool>());

    MonoObject* counter = scripting_object_new(TestScriptClass("Counter"));
    MonoException* exception = nullptr;
    // Allocating the object and constructing it are separate steps, so the constructor is run
    // explicitly before a method is invoked on the object.
    scripting_object_invoke_default_constructor(counter, &exception);
    EXPECT_EQ(exception, nullptr);
    ScriptingInvocation scale(counter, "Scale");
    scale.Arguments().AddInt(3);
    EXPECT_EQ(MonoObjectToInt(scale.InvokeChecked()), 21);
}

TEST(MonoInvocation, ChecksRefuseBadCallsWithTheirMessages)
{
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Failed to call function because it was null", 1);
    ExpectLogged provoked2(LogType_Error, "Failed to call instance function Scale because the no object was provided", 1);
    ExpectLogged provoked3(LogType_Error, "Failed to call static function Add because an object was provided", 1);
    // Three calls that can't be made: one without a method, an instance method without an object,
    // and a static method with one. InvokeChecked logs the reason and returns null.
    ScriptingInvocation none;
    EXPECT_EQ(none.InvokeChecked(), nullptr);
    ScriptingInvocation scale(TestScriptClass("Counter"), "Scale");
    // This ID is carried into the log entry, which is how a message leads back to the object
    // concerned; it is read back as 77 below.
    scale.objectInstanceIDContextForException = 77;
    scale.Arguments().AddInt(1);
    EXPECT_EQ(scale.InvokeChecked(), nullptr);
    MonoObject* counter = scripting_object_new(TestScriptClass("Counter"));
    ScriptingInvocation add(TestScriptClass("Calculator"), "Add");
    add.object = counter;
    // Check logs the refusal by itself; nothing has to be invoked.
    EXPECT_FALSE(add.Check());

    ASSERT_NE(log.Find("Failed to call function because it was null"), nullptr);
    const MonoLogRecord* instance = log.Find("Failed to call instance function Scale because the no object was provided");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->instanceID, 77);
    EXPECT_EQ(log.Count("Failed to call static function Add because an object was provided"), 1);
}

TEST(MonoInvocation, ObjectArgumentsMustDeriveFromTheParameterClass)
{
    MonoObject* thing = scripting_object_new(TestScriptClass("Thing"));
    MonoObject* derived = scripting_object_new(TestScriptClass("DerivedThing"));
    // Only the argument classes are compared with the parameters and no method runs, so the
    // objects need no constructor call. A Thing is refused for an interface it doesn't implement,
    // and a derived object is accepted for its base class.
    ScriptingArguments toInterface;
    toInterface.AddObject(thing);
    EXPECT_FALSE(toInterface.CheckArgumentsAgainstMethod(scripting_class_get_method_from_name(TestScriptClass("ThingTaker"), "TakeInterface", 1)));
    ScriptingArguments toBase;
    toBase.AddObject(derived);
    EXPECT_TRUE(toBase.CheckArgumentsAgainstMethod(scripting_class_get_method_from_name(TestScriptClass("ThingTaker"), "TakeBase", 1)));
    ScriptingArguments nullObject;
    // Null has no class that could conflict and is accepted for the same parameter that refused
    // the Thing.
    nullObject.AddObject(nullptr);
    EXPECT_TRUE(nullObject.CheckArgumentsAgainstMethod(scripting_class_get_method_from_name(TestScriptClass("ThingTaker"), "TakeInterface", 1)));
}

TEST(MonoInvocation, AThrownExceptionIsLoggedOnceWithItsStackTrace)
{
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: boom", 1);
    ExpectLogged provoked2(LogType_Exception, "ArgumentException: nope", 1);
    MonoObject* thrower = scripting_object_new(TestScriptClass("Thrower"));
    ScriptingInvocation invocation(thrower, "Throw");
    invocation.objectInstanceIDContextForException = 1234;
    EXPECT_EQ(invocation.Invoke(), nullptr);
    // Invoke also returns null after an exception; lastException is what tells that apart from a
    // method that returned null.
    EXPECT_NE(invocation.lastException, nullptr);
    // An ASSERT, because the next line reads the first entry and needs it to exist.
    ASSERT_EQ(log.Entries().size(), 1u);
    const MonoLogRecord& entry = log.Entries()[0];
    EXPECT_EQ(entry.mode, 0x20104);
    EXPECT_EQ(entry.instanceID, 1234);
    EXPECT_NE(entry.text.find("InvalidOperationException: boom"), std::string::npos) << entry.text;
    // Throw calls Inner, which throws. Both frames must be in the text before their positions can
    // be compared, since a missing one gives npos.
    const size_t inner = entry.text.find("Thrower:Inner ()");
    const size_t outer = entry.text.find("Thrower:Throw ()");
    ASSERT_NE(inner, std::string::npos) << entry.text;
    ASSERT_NE(outer, std::string::npos) << entry.text;
    EXPECT_LT(inner, outer) << "innermost frame first";

    ScriptingInvocation fails(TestScriptClass("Calculator"), "Fails");
    // A throwing call yields false, the same as a method that returns false; only the log entry or
    // lastException shows the difference.
    EXPECT_FALSE(fails.Invoke<bool>());
    EXPECT_EQ(log.Count("ArgumentException: nope"), 1);
}

TEST(NativeImports, TheLibraryFolderMayBeSetWhileImportsAreResolvedOnOtherThreads)
{
    // A script's import of a library nobody has: the runtime asks the fallback on the thread
    // the script runs on, which reads the native library folder.
    std::atomic<bool> resolving{true};
    std::vector<std::thread> importers;
    for (int t = 0; t < 3; ++t)
        importers.emplace_back([&resolving] {
            // Keeps asking until the flag is cleared, so that the lookups overlap with the changes
            // of folder made below. A null handle is the right answer each time, whichever folder
            // is set.
            while (resolving.load())
            {
                EXPECT_EQ(mono_fallback_dlopen("orlim-no-such-library", 0, nullptr, nullptr), nullptr);
                std::this_thread::yield();
            }
        });
    // Alternates between two paths of different length, so the stored text changes its size as
    // well as its content while other threads read it.
    for (int i = 0; i < 2000; ++i)
        SetNativeLibsDir(i % 2 == 0 ? "/nonexistent/orlim-native-a" : "/nonexistent/orlim-native-bb-longer-than-the-short-string-buffer");
    // Must come before the joins: the threads leave their loops only once the flag is false, and
    // join would wait forever.
    resolving = false;
    for (std::thread& importer : importers)
        importer.join();
    // The folder is a setting of the whole process. It is put back after all importers have ended,
    // so later tests don't look for libraries in a folder that doesn't exist.
    SetNativeLibsDir(GetApplicationNativeLibsPath());
}
