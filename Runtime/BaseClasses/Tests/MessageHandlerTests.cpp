/*
 * Checks message dispatch from three sides: the numbering of message identifiers, the per-class
 * callback tables built from them, and delivery to live components. Most tests read the shared
 * handler that the test environment fills at start-up, so the IDs and counts hold for the set of
 * classes and messages registered there. The forwarder test builds its own tables, and the
 * conflict test changes the global registry for a moment and restores it. Tests that make game
 * objects destroy them again, because other tests in this program count live objects.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/BaseClasses/Tests/TestComponents.h"

using Orlim::GameObject;

// IDs are positions in the sorted list of names, so adding or renaming a message shifts the ID of
// each name that sorts after it. A name sorts before its own extensions: OnCollisionEnter is 17
// and OnCollisionEnter2D is 18.
TEST(MessageIdentifiers, IDsFollowTheByteOrderOfTheNames)
{
    const MessageHandler& handler = GameObject::GetMessageHandler();
    struct Case { const char* name; int id; const MessageIdentifier* identifier; };
    const Case kCases[] = {
        {"ForceRecreateCollider", 0, &kForceRecreateCollider}, {"OnAnimatorIK", 1, &kAnimatorIK},
        {"OnCollisionEnter", 17, &kEnterContact}, {"OnCollisionEnter2D", 18, &kCollisionEnter2D},
        {"OnTriggerEnter", 58, &kEnterTrigger}, {"OnWillRenderObject", 64, &kOnWillRenderObject},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(handler.MessageNameToID(c.name), c.id) << c.name;
        EXPECT_EQ(c.identifier->messageID, c.id) << c.name;
        EXPECT_STREQ(handler.MessageIDToName(c.id), c.name);
    }
    // A registered message that is kept out of the table gets the same -1 as a name nobody
    // registered, so -1 alone does not tell the two apart.
    EXPECT_EQ(handler.MessageNameToID("OnDestroyedComponent"), -1);
    EXPECT_EQ(kDestroyedComponentNotification.messageID, -1);
    EXPECT_EQ(handler.MessageNameToID("OnNothing"), -1);
    EXPECT_EQ(handler.GetMessageCount(), 65);
    EXPECT_EQ(handler.GetClassCount(), 303);
    EXPECT_EQ(handler.MessageIDToParameter(kEnterTrigger.messageID), 56);
    EXPECT_STREQ(handler.MessageIDToMessageIdentifier(kServerInitialized.messageID).scriptParameterType, "NetworkPlayer");
    // The registry holds one more entry than the table: 65 numbered messages plus the one that
    // GetSortedMessages(true) returns make 66.
    EXPECT_EQ(MessageIdentifier::GetRegisteredMessages().size(), 66u);
    EXPECT_EQ(MessageIdentifier::GetSortedMessages(true).size(), 1u);
}

TEST(MessageIdentifiers, ConflictingDefinitionsAreReportedAndTheFirstStays)
{
    // This one differs from the registered definition in both parameter class (65 against 56) and
    // script type, so it provokes two errors. The next differs only in its options, 5 against 1,
    // and provokes one.
    MessageIdentifier otherParameter("OnTriggerEnter", MessageIdentifier::kSendToScripts, 65, "Collider");
    MessageIdentifier otherOptions("OnJointBreak", 5, kMessageParameterFloat);
    MessageIdentifier::RegisteredMessages& registered = MessageIdentifier::GetRegisteredMessages();
    // The registry stores addresses of these two locals. Both must be popped again before the test
    // returns, or later sorts would read dead stack objects.
    registered.push_back(&otherParameter);
    registered.push_back(&otherOptions);
    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "There are conflicting definitions of the message: OnTriggerEnter. The parameter of one message has t", 2);
    ExpectLogged provoked2(LogType_Error, "There are conflicting options of the message: OnJointBreak", 1);
    MessageIdentifier::SortedMessages sorted = MessageIdentifier::GetSortedMessages(false);
    registered.pop_back();
    registered.pop_back();

    EXPECT_EQ(log.Count("There are conflicting definitions of the message: OnTriggerEnter. The parameter of one message has to be the same across all definitions of that message."), 2)
        << "once for the parameter class, once for the script type";
    EXPECT_EQ(log.Count("There are conflicting options of the message: OnJointBreak"), 1);
    EXPECT_EQ(log.Entries().size(), 3u);
    // The engine's own entries come earlier in the registry, so their values survive: parameter
    // class 56 rather than 65, and options 1 rather than 5.
    EXPECT_EQ(sorted.at("OnTriggerEnter").parameterClassID, 56);
    EXPECT_EQ(sorted.at("OnJointBreak").options, 1);
}

TEST(MessageForwarder, OwnCallbacksWinOverInheritedOnesAndCatchAllTravelsWithItsPredicate)
{
    auto callbackA = [](Object*, int, MessageData&) {};
    auto callbackB = [](Object*, int, MessageData&) {};
    auto canHandle = [](Object*, int, MessageData&) { return true; };
    // ID 3 is registered in both forwarders, with different callbacks and parameters. ID 9 and the
    // catch-all exist only in the base.
    MessageForwarder base, derived;
    base.RegisterMessageCallback(3, callbackA, 2);
    base.RegisterMessageCallback(9, callbackA, 0);
    base.RegisterAllMessagesCallback(callbackB, canHandle);
    derived.RegisterMessageCallback(3, callbackB, 0);

    // An ID beyond anything registered reads as parameter 0 instead of running off the table.
    EXPECT_EQ(derived.GetExpectedParameter(40), 0);
    // Merging fills only the gaps. Slot 3 keeps callbackB together with its parameter 0, not the
    // base's 2, while the empty slot 9 takes callbackA.
    derived.AddBaseMessages(base);
    EXPECT_EQ(derived.GetCallback(3), static_cast<MessageCallback>(callbackB));
    EXPECT_EQ(derived.GetExpectedParameter(3), 0);
    EXPECT_EQ(derived.GetCallback(9), static_cast<MessageCallback>(callbackA));
    // GetCallback reports only callbacks registered for that ID. The inherited catch-all does not
    // show up here, so a caller has to ask for it separately.
    EXPECT_EQ(derived.GetCallback(5), nullptr);
    EXPECT_TRUE(derived.HasCatchAll());
    EXPECT_EQ(derived.GetCanHandleCallback(), static_cast<CanHandleMessageCallback>(canHandle));

    // Neither 20 nor 21 has a callback of its own, so the answer depends on the catch-all alone,
    // and that covers only messages with the kSendToScripts option.
    MessageIdentifier scriptMessage("OnSomething", MessageIdentifier::kSendToScripts);
    MessageIdentifier engineMessage("OnInternal", MessageIdentifier::kNoOptions);
    scriptMessage.messageID = 20;
    engineMessage.messageID = 21;
    EXPECT_TRUE(derived.HasMessageCallback(scriptMessage));
    EXPECT_FALSE(derived.HasMessageCallback(engineMessage));
}

// Each row asks the finished table whether a class handles a message. A derived class gets its
// base's callbacks, and a script class gets through its catch-all whatever has option bit 1:
// options 5 contain it, options 4 do not.
TEST(MessageHandler, SupportedBitsCoverInheritanceAndTheCatchAll)
{
    const MessageHandler& handler = GameObject::GetMessageHandler();
    struct Case { int classID; const MessageIdentifier* message; bool supported; };
    const Case kCases[] = {
        {kTestComponentClassID, &kDidAddComponent, true},
        {kTestComponentClassID, &kTransformChanged, false},
        {kTestDerivedComponentClassID, &kDidAddComponent, true}, // inherited
        {kTestDerivedComponentClassID, &kLayerChanged, true},
        {Orlim::Component::GetClassIDStatic(), &kDidAddComponent, false},
        {kTestScriptComponentClassID, &kEnterTrigger, true},      // options 1
        {kTestScriptComponentClassID, &kPreCull, true},           // options 5
        {kTestScriptComponentClassID, &kTransformChanged, false}, // options 0: never to scripts
        {kTestScriptComponentClassID, &kDidVelocityChange, false}, // options 4 without 1
        {kTestWrongParameterClassID, &kEnterTrigger, false},      // refused for its parameter
    };
    for (const Case& c : kCases)
        EXPECT_EQ(handler.HasMessageCallback(c.classID, c.message->messageID), c.supported) << c.classID << " " << c.message->messageName;
    // An ID of -1 and a class ID past the 303 known classes must both answer false, so callers may
    // pass a message that has no table slot.
    EXPECT_FALSE(handler.HasMessageCallback(kTestComponentClassID, -1));
    EXPECT_FALSE(handler.HasMessageCallback(5000, 0));
}

// The mismatch is logged while the environment builds the tables, before any test body runs, so
// the text is read from the start-up record and not from a new capture.
TEST(MessageHandler, ParameterMismatchIsReportedAtSetUp)
{
    const std::vector<std::string>& log = GetObjectModelStartupRecord().messageHandlerSetupLog;
    const std::string expected = "The message: OnTriggerEnter in the class with classID: 22 uses a parameter type that is different from the message's parameter type: 65 != 56.";
    int found = 0;
    for (const std::string& message : log)
        found += message.find(expected) != std::string::npos;
    EXPECT_EQ(found, 1);
}

// The class-wide bit says only that a script class may take the message. The predicate then asks
// the instance, so the answer for the same component changes once a method name is added, with no
// table rebuilt.
TEST(MessageHandler, ScriptCatchAllAnswersPerInstance)
{
    GameObject* gameObject = MakeGameObject("Scripted");
    TestScriptComponent* script = AddTestComponent<TestScriptComponent>(*gameObject);
    EXPECT_FALSE(gameObject->WillHandleMessage(kEnterTrigger)) << "the script has no such method";
    script->methods.push_back("OnTriggerEnter");
    EXPECT_TRUE(gameObject->WillHandleMessage(kEnterTrigger));
    EXPECT_FALSE(gameObject->WillHandleMessage(kTransformChanged));

    MessageData data;
    gameObject->SendMessageAny(kEnterTrigger, data);
    gameObject->SendMessageAny(kTransformChanged, data);
    gameObject->SendMessageAny(kDestroyedComponentNotification, data); // outside the table: never delivered
    // Three sends leave one record: kTransformChanged has no script option, and the last message
    // has ID -1.
    EXPECT_EQ(script->received, std::vector<std::string>{"OnTriggerEnter"});
    DestroyGameObjectAndComponents(gameObject);
}

TEST(MessageHandler, DirectDeliveryAndDataTypeCheck)
{
    GameObject* gameObject = MakeGameObject("Direct");
    TestComponent* component = AddTestComponent<TestComponent>(*gameObject);
    // Attaching the component can itself deliver a message, since this class handles
    // kDidAddComponent, so the record is emptied before the sends under test.
    component->received.clear();
    MessageData data;
    // A direct send to a receiver without a callback for the message is dropped quietly. Of the
    // three sends only the first reaches a handler.
    Orlim::SendMessageDirect(*component, kLayerChanged, data);
    Orlim::SendMessageDirect(*component, kTransformChanged, data);
    Orlim::SendMessageDirect(*gameObject, kLayerChanged, data); // game objects handle none
    EXPECT_EQ(component->received, std::vector<std::string>{"OnLayersChanged"});

    MessageData intData;
    intData.SetInt(-7);
    EXPECT_EQ(intData.GetInt(), -7);
    // The check compares the type stored in the data with the one the message declares: an int
    // passes for kTransformChanged but not for kJointBreak, which takes a float.
    EXPECT_TRUE(Orlim::CheckMessageDataType(kTransformChanged.messageID, intData));
    EXPECT_FALSE(Orlim::CheckMessageDataType(kJointBreak.messageID, intData));
    MessageData floatData;
    floatData.SetFloat(2.5f);
    EXPECT_EQ(floatData.GetFloat(), 2.5f);
    EXPECT_TRUE(Orlim::CheckMessageDataType(kJointBreak.messageID, floatData));
    DestroyGameObjectAndComponents(gameObject);
}
