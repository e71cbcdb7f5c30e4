/*
 * Checks the boundary between the native engine and the managed runtime: string and box
 * conversion, exception text, wrapper identity, class mapping, thread attachment and liveness
 * walks. The tests share one running runtime, reached through TestMonoManager and TestScriptClass,
 * so a test that produces native objects also destroys them. Native values go in through scripting
 * calls, and the results are compared with literals or with the pointers the engine side holds.
 * The thread tests depend on barriers and joins for their order, because the attach table they
 * fill belongs to the whole process.
 */
#include <gtest/gtest.h>
#include <barrier>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
    // Engine class ids given to ClassIDToScriptingClass. The first two have a managed class of the
    // same name, while 124 has none and must resolve to an ancestor.
    const int kColliderClassID = 56;
    const int kBoxColliderClassID = 65;
    const int kFlareLayerClassID = 124;

    std::u16string Repeat(char16_t unit, size_t count) { return std::u16string(count, unit); }

    // Native body bound to a managed method by the exception test. The text travels as an argument
    // of "%s" and not as the format itself, and its 6000 characters are more than the 5119 the
    // test expects to get back.
    void RaiseLong()
    {
        std::string text(6000, 'x');
        Scripting::RaiseArgumentException("%s", text.c_str());
    }
}

TEST(ScriptingStrings, ConvertAsciiAndOtherTextAlike)
{
    struct Case { std::u16string text; std::string utf8; };
    // Lengths 256 and 257 differ by one unit, so a conversion that changes its path at that size
    // is seen on both sides. The accented row splits its literal because b is a hex digit: written
    // in one piece, it would be read as part of the \xa9 escape.
    const Case kCases[] = {
        {Repeat(u'a', 256), std::string(256, 'a')},
        {Repeat(u'b', 257), std::string(257, 'b')},
        {u"a\u00e9b", "a\xc3\xa9" "b"},
        {u"", ""},
    };
    // On failure the byte count is printed, which tells the rows apart without dumping 257
    // characters.
    for (const Case& c : kCases)
        EXPECT_EQ(MonoStringToCpp(scripting_string_new(c.text.c_str())), c.utf8) << c.utf8.size();
    EXPECT_EQ(MonoStringToCpp(nullptr), "");
    // Neither 0xff nor 0xfe can occur in UTF-8. Such input must give an empty string and not null,
    // so the pointer is asserted before its length is read.
    MonoString* invalid = scripting_string_new("\xff\xfe");
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(mono_string_length(invalid), 0);
    // With an explicit length of 3 the zero in the middle is data; a conversion that looked for a
    // terminator would stop after the first character.
    EXPECT_EQ(MonoStringToCpp(scripting_string_new("a\0b", 3)), std::string("a\0b", 3));
}

// Conversion goes by the exact class of the box and never widens: a boxed int16 of 5 gives -1, and
// a boxed int32 of 9 is false as a bool although it is not zero. Null gives -1 too, so that result
// alone does not tell a caller what went wrong.
TEST(ScriptingStrings, BoxedValuesConvertOnlyFromTheirOwnType)
{
    int16_t shortValue = 5;
    int32_t intValue = 9;
    bool boolValue = true;
    EXPECT_EQ(MonoObjectToInt(scripting_value_box(mono_get_int16_class(), &shortValue)), -1);
    EXPECT_EQ(MonoObjectToInt(scripting_value_box(mono_get_int32_class(), &intValue)), 9);
    EXPECT_EQ(MonoObjectToInt(nullptr), -1);
    EXPECT_FALSE(MonoObjectToBool(scripting_value_box(mono_get_int32_class(), &intValue)));
    EXPECT_TRUE(MonoObjectToBool(scripting_value_box(mono_get_boolean_class(), &boolValue)));
}

TEST(ScriptingStackTraces, TheFirstLocationGivesFileAndLine)
{
    struct Case { const char* trace; int line; const char* path; bool result; };
    const Case kCases[] = {
        {"Foo:Bar () (at Assets/A.cs:12)\n", 12, "Assets/A.cs", false},
        {"Foo:Bar () (at Assets\\Sub\\B.cs:7)\n", 7, "Assets/Sub/B.cs", false},
        {"Foo:Bar ()\n", -1, "", false},
        {"Foo:Bar () (at Assets/A.cs:12)\nBaz:Qux () (at Assets/C.cs:40)\n", 12, "Assets/A.cs", false},
    };
    for (const Case& c : kCases)
    {
        // These starting values equal the expectation of the row without a location, which
        // therefore passes whether the function writes them or leaves them alone.
        int line = -1;
        std::string path;
        EXPECT_EQ(ExceptionToLineAndPath(c.trace, line, path), c.result) << c.trace;
        EXPECT_EQ(line, c.line) << c.trace;
        EXPECT_EQ(path, c.path) << c.trace;
    }
}

TEST(ScriptingExceptions, ARaisedMessageReachesTheScriptCutToTheBuffer)
{
    // The internal call has to be registered before the managed method first runs, since the
    // runtime looks the native body up by this class and method name.
    mono_add_internal_call("Raiser::RaiseLong", reinterpret_cast<const void*>(&RaiseLong));
    ScriptingInvocation invocation(TestScriptClass("Raiser"), "CatchLong");
    // The managed side catches the exception raised by RaiseLong and returns its message, so the
    // returned object can be read as a string. Of 6000 characters 5119 arrive, which with a
    // terminating zero makes 5120 bytes.
    const std::string message = MonoStringToCpp(reinterpret_cast<MonoString*>(invocation.Invoke()));
    EXPECT_EQ(message, std::string(5119, 'x'));
}

TEST(ScriptingWrappers, TheEngineFieldsComeFirstInTheWrapper)
{
    MonoClass* engineObject = TestMonoManager().GetCommonClasses().engineObject;
    // In a 64-bit process the object header takes 16 bytes, so the id is expected at 16 and the
    // pointer at 24: the int is padded to pointer size. Native code that overlays a struct on the
    // wrapper breaks if a managed field is put before these two.
    EXPECT_EQ(mono_field_get_offset(mono_class_get_field_from_name(engineObject, "m_InstanceID")), sizeof(MonoObject));
    EXPECT_EQ(mono_field_get_offset(mono_class_get_field_from_name(engineObject, "m_CachedPtr")), sizeof(MonoObject) + sizeof(void*));
}

TEST(ScriptingWrappers, AnObjectKeepsOneWrapperUntilItIsDestroyed)
{
    // Class id 1 produces a game object, as the class name of the wrapper confirms below.
    Object* gameObject = Object::Produce(1, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(gameObject);
    ASSERT_NE(wrapper, nullptr);
    // A second request must give the same pointer, or two references to one engine object would
    // compare as different in managed code.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(gameObject), wrapper);
    // The std::string on the right makes this a comparison of text and not of two char pointers.
    EXPECT_EQ(mono_class_get_name(mono_object_get_class(wrapper)), std::string("GameObject"));
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(wrapper), gameObject->GetInstanceID());
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(wrapper), gameObject);
    EXPECT_EQ(scripting_gchandle_get_target(gameObject->GetGCHandle()), wrapper);
    const ScriptingGCHandle handle = gameObject->GetGCHandle();

    // A strong handle keeps the wrapper through a full collection.
    scripting_gc_collect(scripting_gc_maxgeneration());
    EXPECT_EQ(scripting_gchandle_get_target(handle), wrapper);

    // Destruction cuts the link but not the managed object: the wrapper can still be read, and now
    // reports id 0 and a null pointer. A null wrapper reads as id 0 as well, so callers can treat
    // both alike.
    DestroySingleObject(gameObject);
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(wrapper), 0);
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(wrapper), nullptr);
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(nullptr), 0);
}

TEST(ScriptingClasses, EngineClassesMapToTheirOwnOrTheirNearestAncestorsManagedClass)
{
    ScriptingManager& manager = TestMonoManager();
    MonoClass* collider = manager.GetCommonClasses().collider;
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(manager.ClassIDToScriptingClass(kColliderClassID), collider);
    MonoClass* box = manager.ClassIDToScriptingClass(kBoxColliderClassID);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(mono_class_get_name(box), std::string("BoxCollider"));
    MonoClass* flareLayer = manager.ClassIDToScriptingClass(kFlareLayerClassID);
    ASSERT_NE(flareLayer, nullptr);
    EXPECT_EQ(mono_class_get_name(flareLayer), std::string("Behaviour")) << "no managed FlareLayer";
    EXPECT_EQ(manager.ClassIDForScriptingClass(collider), kColliderClassID);
    // This lookup is exact: a script class has no engine id of its own and gives -1.
    // GetClassIDFromScriptingClass, tested below, climbs to the nearest engine ancestor instead.
    EXPECT_EQ(manager.ClassIDForScriptingClass(TestScriptClass("GoodScript")), -1);

    // Both outputs start with values other than the expected ones, so the call has to write them
    // for the checks to pass.
    int classID = 0;
    bool isSealed = true;
    EXPECT_TRUE(scripting_get_orlimclassinformation_from_systemtypeinstance(scripting_class_get_object(collider), classID, isSealed));
    EXPECT_EQ(classID, kColliderClassID);
    EXPECT_FALSE(isSealed);
    EXPECT_FALSE(scripting_get_orlimclassinformation_from_systemtypeinstance(scripting_class_get_object(TestScriptClass("GoodScript")), classID, isSealed));

    struct Case { const char* name; int classID; };
    // Both script rows give 114, the id under which script components and ScriptableObjects are
    // produced. A class with no engine ancestor gives -1.
    const Case kCases[] = {{"DerivedCollider", kColliderClassID}, {"DerivedFromScript", 114}, {"MyScriptable", 114}, {"NotAScript", -1}};
    for (const Case& c : kCases)
        EXPECT_EQ(Scripting::GetClassIDFromScriptingClass(TestScriptClass(c.name)), c.classID) << c.name;
}

TEST(ScriptingClasses, OnlyTheCoreLibrarysListIsTheGenericList)
{
    MonoClass* list = mono_class_from_name(mono_get_corlib(), "System.Collections.Generic", "List`1");
    ASSERT_NE(list, nullptr);
    // The test class further down has the same name, List`1, where the suffix is the runtime's
    // mark for one type parameter. Matching by name alone would accept it, and native code would
    // then look for an array field that class need not have.
    EXPECT_TRUE(Scripting::IsSystemCollectionsGenericList(list));
    EXPECT_EQ(std::string(mono_field_get_name(Scripting::BackingArrayFieldForListOfT(list))), "_items");
    MonoClass* own = TestScriptClass("List`1", "TestLists");
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(Scripting::IsSystemCollectionsGenericList(own));
    EXPECT_EQ(Scripting::BackingArrayFieldForListOfT(own), nullptr);
}

TEST(ScriptingThreads, NestedAttachesDetachOnceAndTheTableHoldsFour)
{
    const int kThreads = 5;
    // Both barriers count the five workers and the main thread, six in all, so each of them has to
    // arrive at both or the test hangs. The first lets the fifth thread try only once four slots
    // are taken; the second keeps those slots taken until it has tried.
    std::barrier attached(kThreads + 1);
    std::barrier release(kThreads + 1);
    std::vector<void*> handles(kThreads);
    // Each thread writes only its own element. The type is int because the elements of a vector of
    // bool share storage, and writing neighbours from several threads would be a data race.
    std::vector<int> nestedOk(kThreads, 0);
    std::vector<std::thread> threads;
    // Four threads take the four slots, each three times over; the fifth waits for them.
    for (int i = 0; i < kThreads - 1; ++i)
        threads.emplace_back([&, i] {
            // Only the handle of the first attach is kept; it serves for all three detaches, which
            // count the nesting down from three to zero.
            handles[i] = AttachScriptingThread(mono_get_root_domain());
            AttachScriptingThread(mono_get_root_domain());
            AttachScriptingThread(mono_get_root_domain());
            attached.arrive_and_wait();
            release.arrive_and_wait();
            // After the first detach two attaches are still open, so the thread must still be
            // known to the runtime. The chain stops at the first failure and leaves 0 in the
            // thread's element.
            nestedOk[i] = DetachScriptingThread(handles[i]) && scripting_thread_current() != nullptr &&
                          DetachScriptingThread(handles[i]) && DetachScriptingThread(handles[i]);
        });
    threads.emplace_back([&] {
        attached.arrive_and_wait();
        handles[kThreads - 1] = AttachScriptingThread(mono_get_root_domain());
        release.arrive_and_wait();
    });
    attached.arrive_and_wait();
    release.arrive_and_wait();
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads - 1; ++i)
    {
        EXPECT_NE(handles[i], nullptr);
        EXPECT_TRUE(nestedOk[i]);
    }
    EXPECT_EQ(handles[kThreads - 1], nullptr) << "a fifth thread finds the table full";
    // With the earlier threads joined their slots are free again. One attach allows one detach, so
    // the second detach with the same handle is refused.
    std::thread late([] {
        void* handle = AttachScriptingThread(mono_get_root_domain());
        EXPECT_NE(handle, nullptr);
        EXPECT_TRUE(DetachScriptingThread(handle));
        EXPECT_FALSE(DetachScriptingThread(handle));
    });
    late.join();
}

TEST(ScriptingThreads, StaticCallsFromAnUnattachedThreadAreRefused)
{
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Thread is not attached to scripting runtime", 1);
    // Starts as a non-null marker, so that only the return value of the refused call can make it
    // null.
    MonoObject* result = reinterpret_cast<MonoObject*>(1);
    std::thread foreign([&] {
        int a = 1, b = 2;
        // The runtime takes value-type arguments as pointers to the values, hence the addresses of
        // the two ints.
        void* arguments[] = {&a, &b};
        result = CallStaticMonoMethod(TestScriptClass("Calculator"), "Add", arguments);
    });
    foreign.join();
    EXPECT_EQ(result, nullptr);
    const MonoLogRecord* entry = log.Find("Thread is not attached to scripting runtime");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mode, 0x40001);
}

TEST(ScriptingWrappers, AWeakHandleRevertsToAStrongOneWhileTheWrapperLives)
{
    Object* gameObject = Object::Produce(1, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(gameObject);
    ASSERT_NE(wrapper, nullptr);
    // The object gives up its cached reference, yet the handle still finds the wrapper because
    // nothing has collected it. Reverting succeeds only while that target is alive.
    gameObject->SetupWeakHandle();
    EXPECT_EQ(gameObject->GetCachedScriptingObject(), nullptr);
    EXPECT_EQ(scripting_gchandle_get_target(gameObject->GetGCHandle()), wrapper);
    EXPECT_TRUE(gameObject->RevertWeakHandle());
    EXPECT_EQ(gameObject->GetCachedScriptingObject(), wrapper);
    // Read after the revert, since the handle to follow through the teardown is the strong one.
    const ScriptingGCHandle strong = gameObject->GetGCHandle();
    DestroySingleObject(gameObject);
    EXPECT_EQ(scripting_gchandle_get_target(strong), nullptr) << "teardown frees the strong handle";
}

TEST(ScriptingLiveness, ReportsTheReachableInstancesOfTheFilterClass)
{
    MonoClass* engineObject = TestMonoManager().GetCommonClasses().engineObject;
    Object* a = Object::Produce(1, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    Object* b = Object::Produce(1, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    // The array holds a, b and a again: three entries for two objects, which the walk must report
    // once each.
    MonoObject* wrappers[] = {Scripting::ScriptingWrapperFor(a), Scripting::ScriptingWrapperFor(b), Scripting::ScriptingWrapperFor(a)};
    MonoArray* root = Scripting::CreateScriptingArrayFromScriptingObjects(wrappers, 3, mono_get_object_class());

    std::vector<MonoObject*> reported;
    // A lambda without captures converts to a plain function pointer, so the vector has to travel
    // through the user argument.
    auto collect = [](MonoObject** objects, unsigned int count, void* user) {
        auto& list = *static_cast<std::vector<MonoObject*>*>(user);
        list.insert(list.end(), objects, objects + count);
    };
    // A batch size of 1 makes every report its own callback.
    LivenessState* state = scripting_liveness_calculation_begin(engineObject, 1, collect, &reported);
    scripting_liveness_calculation_from_root(reinterpret_cast<MonoObject*>(root), state);
    scripting_liveness_calculation_end(state);
    ASSERT_EQ(reported.size(), 2u) << "each object once, the array itself filtered out";
    EXPECT_EQ(reported[0], wrappers[0]);
    EXPECT_EQ(reported[1], wrappers[1]);
    DestroySingleObject(a);
    DestroySingleObject(b);
}

// Every unused-asset clean-up walks the managed statics: a long session walks them many
// thousands of times, and the runtime's collections and calls go on working after.
TEST(ScriptingLiveness, WalkingTheStaticsAtEveryCleanUpOfALongSessionLeavesTheRuntimeWorking)
{
    MonoClass* engineObject = TestMonoManager().GetCommonClasses().engineObject;
    auto ignore = [](MonoObject**, unsigned int, void*) {};
    for (int i = 0; i < 20000; ++i)
    {
        // Each round opens and ends its own state, so anything a pair left behind would add up
        // 20000 times before the checks that follow.
        LivenessState* state = scripting_liveness_calculation_begin(engineObject, 64, ignore, nullptr);
        scripting_liveness_calculation_from_statics(state);
        scripting_liveness_calculation_end(state);
    }
    scripting_gc_collect(scripting_gc_maxgeneration());
    int a = 2, b = 3;
    void* arguments[] = {&a, &b};
    // A managed call that returns a boxed 2 + 3 = 5 shows that the runtime still executes and
    // allocates after the walks.
    MonoObject* sum = CallStaticMonoMethod(TestScriptClass("Calculator"), "Add", arguments);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(sum)), 5);
}
