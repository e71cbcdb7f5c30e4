/*
 * Drives script components through their life on a small test world and checks which script
 * callbacks run, and in what order. The fixture adds scripts to game objects and steps frames, and
 * the managed test classes write each callback to a journal. TakeJournal returns what was written
 * since the last call and empties it, so every check covers only the steps just before it. Tests
 * that provoke errors open a log capture and announce the message before the script runs. Ids are
 * copied before a destruction, because the component pointers are dead afterwards.
 */
#include "Runtime/Mono/Tests/ScriptComponentTest.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/TransferUtility.h"

// The fixture's name becomes the name of the test suite, so the alias lets these tests appear as
// ScriptLifecycle while sharing the common fixture.
typedef ScriptComponentTest ScriptLifecycle;

TEST_F(ScriptLifecycle, AnEnabledScriptGetsAwakeOnEnableThenStartBeforeItsFirstUpdate)
{
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& script = AddScript(gameObject, "LifecycleScript");
    EXPECT_EQ(TakeJournal(), "Awake,OnEnable");
    EXPECT_TRUE(script.IsInstanceValid());
    // AddToManager queued the start call when the script was enabled, so Start precedes even the
    // fixed step of the first frame. In the second frame m_StartCalled keeps it from running
    // again.
    Frame();
    EXPECT_EQ(TakeJournal(), "Start,FixedUpdate,Update,LateUpdate");
    Frame();
    EXPECT_EQ(TakeJournal(), "FixedUpdate,Update,LateUpdate");

    // Disabling unlinks the component from the update lists and sends OnDisable at once, which is
    // why the next frame leaves the journal empty.
    script.SetEnabled(false);
    EXPECT_EQ(TakeJournal(), "OnDisable");
    Frame();
    EXPECT_EQ(TakeJournal(), "");
    script.SetEnabled(true);
    EXPECT_EQ(TakeJournal(), "OnEnable") << "no second Awake";
    // OnDisable comes from the removal from the managers and OnDestroy from WillDestroyComponent;
    // the second is sent only because Awake has run.
    DestroyObjectHighLevel(&gameObject, true);
    EXPECT_EQ(TakeJournal(), "OnDisable,OnDestroy");
}

TEST_F(ScriptLifecycle, ADisabledScriptGetsAwakeOnlyUntilEnabled)
{
    Orlim::GameObject& gameObject = NewGameObject();
    // Added as disabled, the script never reaches AddToManager. AwakeFromLoad wakes it all the
    // same because its game object is active, but OnEnable and Start have to wait until it is
    // enabled.
    VezeVezozazuv& script = AddScript(gameObject, "LifecycleScript", false);
    EXPECT_EQ(TakeJournal(), "Awake");
    Frame();
    Frame();
    EXPECT_EQ(TakeJournal(), "");
    script.SetEnabled(true);
    EXPECT_EQ(TakeJournal(), "OnEnable");
    Frame();
    EXPECT_EQ(TakeJournal(), "Start,FixedUpdate,Update,LateUpdate");
}

TEST_F(ScriptLifecycle, ListsAndTheDelayedStartFollowWhatTheClassDefines)
{
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& updater = AddScript(gameObject, "UpdateOnly");
    VezeVezozazuv& starter = AddScript(gameObject, "StartCoroutineOnly");
    DelayedCallManager& calls = GetDelayedCallManager();
    // UpdateOnly defines no Start, so nothing is queued for it; the component with a Start
    // coroutine has exactly the call that AddToManager queued.
    EXPECT_FALSE(calls.HasDelayedCall(&updater, &VezeVezozazuv::DelayedStartCall, nullptr, nullptr));
    EXPECT_TRUE(calls.HasDelayedCall(&starter, &VezeVezozazuv::DelayedStartCall, nullptr, nullptr));
    Frame();
    // Start is a coroutine: its first step runs in the delayed start call, before Update.
    EXPECT_EQ(TakeJournal(), "Start,Update");
    EXPECT_TRUE(starter.IsStartCalled());
    // The call is used up by the frame and is not queued again while the component stays enabled.
    EXPECT_FALSE(calls.HasDelayedCall(&starter, &VezeVezozazuv::DelayedStartCall, nullptr, nullptr));
}

TEST_F(ScriptLifecycle, AnExceptionInAwakeIsLoggedOnceAndDisablesTheComponent)
{
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: awake failed", 1);
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& script = AddScript(gameObject, "ThrowInAwake");
    EXPECT_FALSE(script.GetEnabled());
    // The component enters the lists before Awake runs. The exception disables it, and
    // RemoveFromManager then sends OnDisable because m_AwakeCalled was already set; OnEnable is
    // never reached.
    EXPECT_EQ(TakeJournal(), "Awake,OnDisable") << "it had been added, so it is removed again";
    // Asserted, since the record found next is dereferenced.
    ASSERT_EQ(log.Count("InvalidOperationException: awake failed"), 1);
    const MonoLogRecord* entry = log.Find("awake failed");
    EXPECT_EQ(entry->mode, 0x20104);
    EXPECT_EQ(entry->instanceID, script.GetInstanceID());
    // The logged text must carry the managed stack with both frames: the method that threw and the
    // Awake that called it.
    EXPECT_NE(entry->text.find("ThrowInAwake:Fail ()"), std::string::npos) << entry->text;
    EXPECT_NE(entry->text.find("ThrowInAwake:Awake ()"), std::string::npos) << entry->text;
    Frame();
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(ScriptLifecycle, DestroyingItselfInAwakeGivesOnDisableAndOneOnDestroyButNoStart)
{
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& script = AddScript(gameObject, "DestroySelfInAwake");
    // The component is gone by the time the id is looked up, so the id is read while it still
    // exists.
    const int scriptID = script.GetInstanceID();
    // OnDisable arrives while Awake is still being handled, but OnDestroy only with the frames
    // that follow: the destruction itself is deferred.
    EXPECT_EQ(TakeJournal(), "Awake,OnDisable");
    Frame();
    Frame();
    EXPECT_EQ(TakeJournal(), "OnDestroy");
    EXPECT_EQ(Object::IDToPointer(scriptID), nullptr);
    EXPECT_EQ(gameObject.GetComponentCount(), 1);
}

TEST_F(ScriptLifecycle, AThrowingUpdateIsLoggedEachFrameAndTheFrameGoesOn)
{
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Exception, "ArgumentException: update 1", 1);
    ExpectLogged provoked2(LogType_Exception, "ArgumentException: update 2", 1);
    Orlim::GameObject& gameObject = NewGameObject();
    AddScript(gameObject, "ThrowInUpdate");
    AddScript(gameObject, "UpdateOnly");
    Frame();
    Frame();
    // Each frame runs the throwing script first and still reaches the second one. Unlike a failing
    // Awake, a failing Update does not disable the component, so it throws again in the second
    // frame.
    EXPECT_EQ(TakeJournal(), "Update1,Update,Update2,Update");
    EXPECT_EQ(log.Count("ArgumentException: update 1"), 1);
    EXPECT_EQ(log.Count("ArgumentException: update 2"), 1);
    EXPECT_NE(log.Find("update 2")->text.find("ThrowInUpdate:Update ()"), std::string::npos);
}

TEST_F(ScriptLifecycle, AnExceptionDeepInARecursionUnwindsToTheEngineEachFrame)
{
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: too deep", 2);
    Orlim::GameObject& gameObject = NewGameObject();
    AddScript(gameObject, "RecurseInUpdate");
    Frame();
    Frame();
    EXPECT_EQ(TakeJournal(), "Update,Update");
    // Two frames give two records, so the exception has to leave the recursion completely each
    // time for the next frame to run the script again.
    EXPECT_EQ(log.Count("InvalidOperationException: too deep"), 2);
    EXPECT_NE(log.Find("too deep")->text.find("RecurseInUpdate:Down (Int32)"), std::string::npos);
}

TEST_F(ScriptLifecycle, UsingADestroyedComponentRaisesNullReferenceInTheScript)
{
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Exception, "NullReferenceException", 1);
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& user = AddScript(gameObject, "UsesDestroyed");
    VezeVezozazuv& other = AddScript(gameObject, "UpdateOnly");
    // The managed object outlives its component. It is stored in the other script's field below,
    // so that script holds a wrapper whose engine object is gone.
    MonoObject* otherInstance = other.GetInstance();
    MonoClassField* field = mono_class_get_field_from_name(TestScriptClass("UsesDestroyed"), "other");
    // For a field of a reference type the runtime expects the object pointer itself and not the
    // address of a variable holding it.
    mono_field_set_value(user.GetInstance(), field, otherInstance);
    DestroyObjectHighLevel(&other, true);
    // Id 0 shows that the link was cut at the destruction, before the script makes use of the
    // reference.
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(otherInstance), 0);
    Frame();
    EXPECT_EQ(TakeJournal(), "Update");
    EXPECT_EQ(log.Count("NullReferenceException"), 1);
    EXPECT_NE(log.Find("NullReferenceException")->text.find("UsesDestroyed:Update ()"), std::string::npos);
}

TEST_F(ScriptLifecycle, ConstructorExceptionsAndUnusableClassesAreReported)
{
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Exception, "NotSupportedException: no construction", 1);
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& throwing = AddScript(gameObject, "ConstructorThrows");
    EXPECT_EQ(log.Count("NotSupportedException: no construction"), 1);
    // RebuildInstance binds the object before it runs the constructor and only logs what the
    // constructor throws, so the component keeps a bound instance.
    EXPECT_TRUE(throwing.IsInstanceValid()) << "the instance stays, as built";

    VezeVezozazuv& abstractScript = AddScript(gameObject, "AbstractScript");
    // An abstract class is turned down by its script type before any object is created, so there
    // is no instance to wake or update.
    EXPECT_EQ(abstractScript.GetInstance(), nullptr);
    EXPECT_EQ(log.Count("The class named 'AbstractScript' is abstract. The script class can't be abstract!"), 1);
    VezeVezozazuv& missing = AddScript(gameObject, "NoSuchScript");
    EXPECT_EQ(missing.GetInstance(), nullptr);
    EXPECT_EQ(log.Count("The referenced script on this Behaviour is missing!"), 1);
    // The frame has to pass with two components that have no instance; AddToManager turns such
    // components away, so no list holds them.
    Frame();
}

TEST_F(ScriptLifecycle, AScriptableObjectIsWokenAtCreationAndNotifiedWhenDestroyed)
{
    MonoObject* instance = Scripting::CreateScriptableObjectWithType(scripting_class_get_object(TestScriptClass("LifecycleScriptable")));
    ASSERT_NE(instance, nullptr);
    // There is no game object to wait for: AwakeFromLoad sends both callbacks at creation, without
    // a frame.
    EXPECT_EQ(TakeJournal(), "SO.Awake,SO.OnEnable");
    VezeVezozazuv* scriptable = static_cast<VezeVezozazuv*>(Scripting::GetCachedPtrFromScriptingWrapper(instance));
    ASSERT_NE(scriptable, nullptr);
    EXPECT_TRUE(scriptable->IsScriptableObject());
    DestroyObjectHighLevel(scriptable, true);
    EXPECT_EQ(TakeJournal(), "SO.OnDisable,SO.OnDestroy");
}

TEST_F(ScriptLifecycle, ASceneUnloadDestroysABehaviourOfNoGameObjectAndKeepsScriptableObjects)
{
    // A behaviour whose game object link a damaged scene broke, woken as the loader wakes it.
    VezeVezozazuv* orphan = static_cast<VezeVezozazuv*>(Object::Produce(114, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    orphan->SetClass(TestScriptClass("LifecycleScript"));
    // Without a game object the orphan is not active, and its class is not a ScriptableObject, so
    // it gets no Awake. That is why its destruction leaves nothing in the journal below.
    orphan->AwakeFromLoad(kDefaultAwakeFromLoad);
    const int orphanID = orphan->GetInstanceID();
    MonoObject* instance = Scripting::CreateScriptableObjectWithType(scripting_class_get_object(TestScriptClass("LifecycleScriptable")));
    ASSERT_NE(instance, nullptr);
    const int scriptableID = static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(instance))->GetInstanceID();
    // Neither class nor instance: no ScriptableObject is made so, a damaged scene's behaviour is.
    const int classlessID = Object::Produce(114, 0, kMemBaseObject, kObjectCreateRegisterLocked)->GetInstanceID();
    Orlim::GameObject& gameObject = NewGameObject();
    AddScript(gameObject, "LifecycleScript");
    const int gameObjectID = gameObject.GetInstanceID();
    // Drops the callbacks of the set-up, so that the check after the unload sees only what the
    // unload caused.
    TakeJournal();

    UnloadGameScene();
    EXPECT_EQ(Object::IDToPointer(gameObjectID), nullptr);
    EXPECT_EQ(Object::IDToPointer(orphanID), nullptr);
    EXPECT_NE(Object::IDToPointer(scriptableID), nullptr);
    EXPECT_EQ(Object::IDToPointer(classlessID), nullptr);
    EXPECT_EQ(TakeJournal(), "OnDisable,OnDestroy") << "only the scene's live behaviour hears of it";
    Frame();
    EXPECT_EQ(TakeJournal(), "");
    // The unload keeps ScriptableObjects, so the test has to destroy its own.
    DestroyObjectHighLevel(Object::IDToPointer(scriptableID), true);
}

TEST_F(ScriptLifecycle, TheStoredEngineDataRoundTripsAndRebuildsTheInstance)
{
    // The asset must exist before the script is added: SetClass looks for an asset of the class
    // and stores a reference only if it finds one. Without it there would be no reference to
    // write.
    MonoScript* script = CreateMonoScriptFromScriptingType(TestScriptClass("UpdateOnly"));
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& source = AddScript(gameObject, "UpdateOnly");
    EXPECT_EQ(source.GetScript().GetInstanceID(), script->GetInstanceID()) << "the registered script asset is found by class";

    dynamic_array<uint8_t> bytes;
    WriteObjectToVector(source, &bytes, 0);
    VezeVezozazuv* copy = static_cast<VezeVezozazuv*>(Object::Produce(114, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Reading alone has to produce the instance, since AwakeFromLoad is never called on the copy:
    // the stored reference differs from the empty one and starts a rebuild.
    ReadObjectFromVector(copy, bytes, 0);
    EXPECT_EQ(copy->GetScript().GetInstanceID(), script->GetInstanceID());
    ASSERT_NE(copy->GetInstance(), nullptr) << "reading the script reference builds the instance";
    EXPECT_EQ(copy->GetClass(), TestScriptClass("UpdateOnly"));
    DestroySingleObject(copy);
    DestroySingleObject(script);
}

TEST_F(ScriptLifecycle, BeforeAReloadScriptsLeaveTheirManagersAndScriptableObjectsHearTheyUnload)
{
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& script = AddScript(gameObject, "LifecycleScript");
    // Only a ScriptableObject with a script asset is told.
    MonoScript* asset = CreateMonoScriptFromScriptingType(TestScriptClass("LifecycleScriptable"));
    // Created after the asset, so that it refers to it; WillUnloadScriptableObject returns before
    // any callback when the script reference is empty.
    MonoObject* scriptable = Scripting::CreateScriptableObjectWithType(scripting_class_get_object(TestScriptClass("LifecycleScriptable")));
    VezeVezozazuv* scriptableObject = static_cast<VezeVezozazuv*>(Scripting::GetCachedPtrFromScriptingWrapper(scriptable));
    TakeJournal();
    // The last id, 0, belongs to no object and has to be passed over. OnDestroy is missing from
    // the journal because both objects live on.
    TestMonoManager().RemoveBehavioursFromManager({script.GetInstanceID(), scriptableObject->GetInstanceID(), 0});
    EXPECT_EQ(TakeJournal(), "OnDisable,SO.OnDisable");
    Frame();
    EXPECT_EQ(TakeJournal(), "") << "no longer on the update lists";
    DestroyObjectHighLevel(scriptableObject, true);
    DestroySingleObject(asset);
}

TEST_F(ScriptLifecycle, APersistentStateMachineBehaviourRunsOnlyWhenSharedBetweenAnimators)
{
    struct Case { const char* className; bool runs; const char* journal; };
    const Case kCases[] = {{"PrivateState", false, ""}, {"SharedState", true, "Shared.Awake,Shared.OnEnable"}};
    for (const Case& c : kCases)
    {
        VezeVezozazuv* asset = static_cast<VezeVezozazuv*>(Object::Produce(114, 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Set before the class and the awakening, because ShouldRunBehaviour reads it. A
        // persistent state that is not shared gives false and gets no callback; a persistent
        // shared one gives true and wakes like a ScriptableObject.
        asset->SetIsPersistent(true);
        asset->SetClass(TestScriptClass(c.className));
        EXPECT_TRUE(asset->IsStateMachineBehaviour()) << c.className;
        EXPECT_EQ(asset->ShouldRunBehaviour(), c.runs) << c.className;
        asset->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(TakeJournal(), c.journal) << c.className;
        asset->SetIsPersistent(false);
        DestroySingleObject(asset);
        // Discards what the teardown wrote, so that the next row starts with an empty journal.
        TakeJournal();
    }
}
