/*
 * Drives engine messages into managed script methods and reads the results from the journal those
 * methods write. Messages go in by name through the Scripting calls, to one object, down the
 * hierarchy or up it, or by identifier with a MessageData payload. A true result says that a
 * receiver was found, not that its method ran. What setup wrote to the journal is discarded before
 * a send, so a comparison shows only what the send caused. The last test checks the method search
 * and its filters without components.
 */
#include <gtest/gtest.h>
#include <limits>
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/ScriptingMessages.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Mono/Tests/ScriptComponentTest.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"

typedef ScriptComponentTest ScriptMessages;

namespace
{
    MonoObject* BoxInt(int value) { return scripting_value_box(mono_get_int32_class(), &value); }
    MonoObject* BoxFloat(float value) { return scripting_value_box(mono_get_single_class(), &value); }
    MonoObject* BoxDouble(double value) { return scripting_value_box(mono_get_double_class(), &value); }
    MonoObject* BoxBool(bool value) { return scripting_value_box(mono_get_boolean_class(), &value); }
    MonoObject* BoxVector(float x)
    {
        // Boxing reads the value from this address, so the array must hold the three floats of the
        // managed vector in order.
        float v[3] = {x, 0.0f, 0.0f};
        return scripting_value_box(TestMonoManager().GetCommonClasses().vector3, v);
    }
    MonoObject* String(const char* text) { return reinterpret_cast<MonoObject*>(scripting_string_new(text)); }

    Transform& MessageTargetTransform(Orlim::GameObject& gameObject) { return *static_cast<Transform*>(gameObject.QueryComponentTransform()); }
}

TEST_F(ScriptMessages, SendMessageConvertsTheOneValueToTheParameter)
{
    Orlim::GameObject& gameObject = NewGameObject();
    AddScript(gameObject, "MessageReceiver");
    TakeJournal();
    struct Case { const char* method; MonoObject* value; const char* journal; };
    // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. The NoArgs case shows that
    // a value is dropped when the method takes none.
    const Case kCases[] = {
        {"NoArgs", BoxInt(4), "NoArgs"},
        {"TakeInt", BoxInt(4), "int:4"},
        {"TakeInt", BoxFloat(2.9f), "int:2"},
        {"TakeInt", BoxFloat(-2.9f), "int:-2"},
        // Numbers no int holds go to the nearest end; not a number gives 0.
        {"TakeInt", BoxDouble(2147483647.9), "int:2147483647"},
        {"TakeInt", BoxDouble(1e20), "int:2147483647"},
        {"TakeInt", BoxFloat(std::numeric_limits<float>::infinity()), "int:2147483647"},
        {"TakeInt", BoxDouble(-2147483648.9), "int:-2147483648"},
        {"TakeInt", BoxDouble(-1e20), "int:-2147483648"},
        {"TakeInt", BoxDouble(std::numeric_limits<double>::quiet_NaN()), "int:0"},
        {"TakeFloat", BoxInt(3), "float:3"},
        {"TakeDouble", BoxFloat(1.5f), "double:1.5"},
        {"TakeBool", BoxBool(true), "bool:True"},
        {"TakeString", String("hi"), "string:hi"},
        {"TakeObject", BoxInt(5), "object:5"},
        {"TakeVector", BoxVector(7.0f), "vector:7"},
    };
    for (const Case& c : kCases)
    {
        // A new capture per case, so that a log entry is charged to the case that caused it.
        MonoLogCapture log;
        EXPECT_TRUE(Scripting::SendScriptingMessage(gameObject, c.method, c.value)) << c.method;
        EXPECT_EQ(TakeJournal(), c.journal) << c.method;
        // The streamed part is evaluated only when the check fails, so Entries()[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(log.Entries().empty()) << c.method << ": " << log.Entries()[0].text;
    }
}

TEST_F(ScriptMessages, ArgumentMismatchesAreLoggedAndTheMethodIsNotCalled)
{
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& receiver = AddScript(gameObject, "MessageReceiver");
    TakeJournal();
    MonoLogCapture log;
    // Three sends, three entries: the first passes one value where two are needed, the second
    // passes none, and the third passes a string where an int is needed.
    ExpectLogged provoked1(LogType_Error, "Failed to call function TakeTwo of class MessageReceiver", 1);
    ExpectLogged provoked2(LogType_Error, "Failed to call function TakeInt of class MessageReceiver", 1);
    ExpectLogged provoked3(LogType_Exception, "MissingMethodException: Method 'MessageReceiver.TakeInt' not found.", 1);
    // True although TakeTwo never runs: the receiver was found, and the mismatch is reported
    // through the log with the component's instance ID.
    EXPECT_TRUE(Scripting::SendScriptingMessage(gameObject, "TakeTwo", BoxInt(1)));
    EXPECT_EQ(log.Count("Failed to call function TakeTwo of class MessageReceiver\nCalling function TakeTwo with 1 parameter but the function requires 2."), 1);
    EXPECT_EQ(log.Find("TakeTwo")->instanceID, receiver.GetInstanceID());
    EXPECT_TRUE(Scripting::SendScriptingMessage(gameObject, "TakeInt", nullptr));
    EXPECT_EQ(log.Count("Calling function TakeInt with no parameters but the function requires 1."), 1);
    // No conversion of the engine's own: reflection is asked, and refuses.
    EXPECT_TRUE(Scripting::SendScriptingMessage(gameObject, "TakeInt", String("42")));
    EXPECT_EQ(log.Count("MissingMethodException"), 1);
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(ScriptMessages, EveryReceiverInComponentOrderGetsItAndAnExceptionStopsOnlyItsOwn)
{
    Orlim::GameObject& gameObject = NewGameObject();
    AddScript(gameObject, "MessageReceiver");
    AddScript(gameObject, "SecondReceiver");
    TakeJournal();
    EXPECT_TRUE(Scripting::SendScriptingMessage(gameObject, "NoArgs", nullptr));
    EXPECT_EQ(TakeJournal(), "NoArgs,second");

    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: message failed", 2);
    // Now a MessageReceiver sits both before and after SecondReceiver. Two Throws entries mean
    // that the first exception did not keep the message from the later component.
    AddScript(gameObject, "MessageReceiver");
    TakeJournal();
    EXPECT_TRUE(Scripting::SendScriptingMessage(gameObject, "Throws", nullptr));
    EXPECT_EQ(TakeJournal(), "Throws,Throws");
    EXPECT_EQ(log.Count("InvalidOperationException: message failed"), 2);
    // The logged text also holds the managed stack, which names the throwing method.
    EXPECT_NE(log.Find("message failed")->text.find("MessageReceiver:Throws ()"), std::string::npos);

    EXPECT_FALSE(Scripting::SendScriptingMessage(gameObject, "NobodyHasThis", nullptr));
    EXPECT_EQ(log.Entries().size(), 2u) << "a message without receiver is dropped silently";
}

TEST_F(ScriptMessages, AnInactiveGameObjectReceivesNothing)
{
    Orlim::GameObject& gameObject = NewGameObject();
    AddScript(gameObject, "MessageReceiver");
    gameObject.Deactivate(Orlim::kNormalDeactivate);
    gameObject.SetSelfActive(false);
    // Deactivation can write to the journal too, so the journal is drained after it, right before
    // the send.
    TakeJournal();
    EXPECT_FALSE(Scripting::SendScriptingMessage(gameObject, "NoArgs", nullptr));
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(ScriptMessages, BroadcastGoesDownAndUpwardsGoesUpTheHierarchy)
{
    Orlim::GameObject& parent = NewGameObject("Parent");
    Orlim::GameObject& child = NewGameObject("Child");
    MessageTargetTransform(child).SetParent(&MessageTargetTransform(parent));
    AddScript(parent, "MessageReceiver");
    AddScript(child, "SecondReceiver");
    TakeJournal();
    // The start object takes part in both directions and comes first: parent then child going
    // down, child then parent going up.
    EXPECT_TRUE(Scripting::BroadcastScriptingMessage(parent, "NoArgs", nullptr));
    EXPECT_EQ(TakeJournal(), "NoArgs,second");
    EXPECT_TRUE(Scripting::SendScriptingMessageUpwards(child, "NoArgs", nullptr));
    EXPECT_EQ(TakeJournal(), "second,NoArgs");
    EXPECT_FALSE(Scripting::SendScriptingMessageUpwards(parent, "TakeNothing", nullptr));
}

TEST_F(ScriptMessages, EngineMessagesReachDisabledScriptsUnlessTheMessageSaysOtherwise)
{
    Orlim::GameObject& gameObject = NewGameObject();
    // Disabled from the start, so the two sends differ only in the message and its payload.
    AddScript(gameObject, "MessageReceiver", false);
    TakeJournal();
    MessageData paused;
    // The payload reaches the script method as its bool argument, hence True in the journal.
    paused.SetBool(true);
    gameObject.SendMessageAny(kPlayerPause, paused);
    EXPECT_EQ(TakeJournal(), "pause:True");
    MessageData none;
    gameObject.SendMessageAny(kPreRender, none);
    EXPECT_EQ(TakeJournal(), "") << "OnPreRender is not sent to disabled behaviours";
}

TEST_F(ScriptMessages, TheSupportedMessageMaskFollowsTheScriptsMethods)
{
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& receiver = AddScript(gameObject, "MessageReceiver");
    VezeVezozazuv& plain = AddScript(gameObject, "LifecycleScript");
    VezeVezozazuv& missing = AddScript(gameObject, "NoSuchScript");
    // The mask comes from the methods a class has, so LifecycleScript gives 0, and so does the
    // component added as NoSuchScript.
    EXPECT_EQ(receiver.CalculateSupportedMessages(), 0x200);
    EXPECT_EQ(plain.CalculateSupportedMessages(), 0);
    EXPECT_EQ(missing.CalculateSupportedMessages(), 0);
}

TEST(ScriptMethodSearch, FiltersAndBaseClasses)
{
    MonoClass* derived = TestScriptClass("OverloadsDerived");
    struct Case { const char* name; int filter; bool found; };
    // M comes from a base class: the same name is no longer found once base types are excluded. S
    // is static and so fails the instance filter, and M has parameters, which rules it out under
    // kWithoutParameters.
    const Case kCases[] = {
        {"Own", ScriptingMethodFiltering::kInstanceMethods, true},
        {"M", ScriptingMethodFiltering::kInstanceMethods, true},
        {"M", ScriptingMethodFiltering::kInstanceMethods | ScriptingMethodFiltering::kDontSearchBaseTypes, false},
        {"S", ScriptingMethodFiltering::kInstanceMethods, false},
        {"S", ScriptingMethodFiltering::kStaticMethods, true},
        {"M", ScriptingMethodFiltering::kWithoutParameters, false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(!Scripting::GetMethodWithSearchOptions(derived, c.name, c.filter).IsNull(), c.found) << c.name << " " << c.filter;
    // A null class is allowed and gives a null method.
    EXPECT_TRUE(Scripting::GetMethodWithSearchOptions(nullptr, "M", 0).IsNull());

    struct FilterCase { int filter; bool isInstance; int arguments; bool matches; };
    // Filter 0 lets an instance method with 3 arguments through. Bit 1 refuses static methods, 2
    // refuses instance methods and 4 refuses methods with arguments, so an instance method with 1
    // argument fails under 4 while a static one with 0 passes.
    const FilterCase kFilters[] = {
        {0, true, 3, true}, {1, false, 0, false}, {2, true, 0, false}, {4, true, 1, false}, {4, false, 0, true}, {1, true, 2, true},
    };
    for (const FilterCase& c : kFilters)
        EXPECT_EQ(ScriptingMethodFiltering::MethodDescriptionMatchesSearchFilter(c.filter, c.isInstance, c.arguments), c.matches) << c.filter;
    // Bit 4 depends on the argument count, so a search using it has to look at the signature; 8
    // alone does not.
    EXPECT_FALSE(ScriptingMethodFiltering::FilterOnSignature(8));
    EXPECT_TRUE(ScriptingMethodFiltering::FilterOnSignature(4));
}
