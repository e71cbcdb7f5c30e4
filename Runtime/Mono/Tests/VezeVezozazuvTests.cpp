#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingMessages.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
    // The two script API calls the lifecycle scripts make, as the bindings register them.
    void ObjectDestroy(MonoObject* object, float delay)
    {
        Scripting::DestroyObjectFromScripting(PPtr<Object>(Scripting::GetInstanceIDFromScriptingWrapper(object)), delay);
    }

    bool BehaviourGetEnabled(MonoObject* self)
    {
        Behaviour* behaviour = self != nullptr ? static_cast<Behaviour*>(Scripting::GetCachedPtrFromScriptingWrapper(self)) : nullptr;
        if (behaviour == nullptr)
        {
            Scripting::RaiseNullExceptionObject(self);
            return false;
        }
        return behaviour->GetEnabled();
    }

    std::string TakeJournal()
    {
        ScriptingInvocation take(TestScriptClass("Journal"), "Take");
        return MonoStringToCpp(reinterpret_cast<MonoString*>(take.Invoke()));
    }

    class ScriptLifecycle : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            TestMonoManager();
            mono_add_internal_call("OrlimEngine.Object::Destroy", reinterpret_cast<const void*>(&ObjectDestroy));
            mono_add_internal_call("OrlimEngine.Behaviour::get_enabled", reinterpret_cast<const void*>(&BehaviourGetEnabled));
            EnsureManager(kTimeManagerSlot, "TimeManager");
            EnsureManager(kDelayedCallManagerSlot, "DelayedCallManager");
            TakeJournal();
        }

        void TearDown() override
        {
            for (int id : m_Objects)
                if (Object* object = Object::IDToPointer(id))
                    DestroyObjectHighLevel(object, true);
            // Pending destructions of objects gone already go without running.
            GetDelayedCallManager().ClearAll();
            TakeJournal();
        }

        static void EnsureManager(int slot, const char* className)
        {
            if (GetManagerFromContext(slot) != nullptr)
                return;
            Object* manager = Object::Produce(Object::StringToClassID(className), 0, kMemManager, kObjectCreateRegisterLocked);
            SetManagerPtrInContext(slot, manager);
        }

        Orlim::GameObject& NewGameObject(const char* name = "Scripted")
        {
            Orlim::GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
            m_Objects.push_back(gameObject.GetInstanceID());
            return gameObject;
        }

        // As a scene load makes it: produced, added, its class set, then awoken.
        VezeVezozazuv& AddScript(Orlim::GameObject& gameObject, const char* className, bool enabled = true)
        {
            VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(Object::Produce(114, 0, kMemBaseObject, kObjectCreateRegisterLocked));
            gameObject.AddComponentInternal(behaviour);
            behaviour->SetEnabled(enabled);
            behaviour->SetClass(TestScriptClass(className));
            behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
            return *behaviour;
        }

        // The script passes of one frame, in the frame loop's order.
        static void Frame()
        {
            GetDelayedCallManager().Update(DelayedCallManager::kDelayedAtFrameStart);
            GetFixedBehaviourManager().Update();
            GetBehaviourManager().Update();
            GetDelayedCallManager().Update(DelayedCallManager::kDelayedInFrameUpdate);
            GetLateBehaviourManager().Update();
        }

        std::vector<int> m_Objects;
    };
}

TEST_F(ScriptLifecycle, AnEnabledScriptGetsAwakeOnEnableThenStartBeforeItsFirstUpdate)
{
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& script = AddScript(gameObject, "LifecycleScript");
    EXPECT_EQ(TakeJournal(), "Awake,OnEnable");
    EXPECT_TRUE(script.IsInstanceValid());
    Frame();
    EXPECT_EQ(TakeJournal(), "Start,FixedUpdate,Update,LateUpdate");
    Frame();
    EXPECT_EQ(TakeJournal(), "FixedUpdate,Update,LateUpdate");

    script.SetEnabled(false);
    EXPECT_EQ(TakeJournal(), "OnDisable");
    Frame();
    EXPECT_EQ(TakeJournal(), "");
    script.SetEnabled(true);
    EXPECT_EQ(TakeJournal(), "OnEnable") << "no second Awake";
    DestroyObjectHighLevel(&gameObject, true);
    EXPECT_EQ(TakeJournal(), "OnDisable,OnDestroy");
}

TEST_F(ScriptLifecycle, ADisabledScriptGetsAwakeOnlyUntilEnabled)
{
    Orlim::GameObject& gameObject = NewGameObject();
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
    EXPECT_FALSE(calls.HasDelayedCall(&updater, &VezeVezozazuv::DelayedStartCall, nullptr, nullptr));
    EXPECT_TRUE(calls.HasDelayedCall(&starter, &VezeVezozazuv::DelayedStartCall, nullptr, nullptr));
    Frame();
    // The coroutine's body runs when the coroutine runtime steps it; here Start itself was called.
    EXPECT_EQ(TakeJournal(), "Update");
    EXPECT_TRUE(starter.IsStartCalled());
    EXPECT_FALSE(calls.HasDelayedCall(&starter, &VezeVezozazuv::DelayedStartCall, nullptr, nullptr));
}

TEST_F(ScriptLifecycle, AnExceptionInAwakeIsLoggedOnceAndDisablesTheComponent)
{
    MonoLogCapture log;
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& script = AddScript(gameObject, "ThrowInAwake");
    EXPECT_FALSE(script.GetEnabled());
    EXPECT_EQ(TakeJournal(), "Awake,OnDisable") << "it had been added, so it is removed again";
    ASSERT_EQ(log.Count("InvalidOperationException: awake failed"), 1);
    const MonoLogRecord* entry = log.Find("awake failed");
    EXPECT_EQ(entry->mode, 0x20104);
    EXPECT_EQ(entry->instanceID, script.GetInstanceID());
    EXPECT_NE(entry->text.find("ThrowInAwake:Fail ()"), std::string::npos) << entry->text;
    EXPECT_NE(entry->text.find("ThrowInAwake:Awake ()"), std::string::npos) << entry->text;
    Frame();
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(ScriptLifecycle, DestroyingItselfInAwakeGivesOnDisableAndOneOnDestroyButNoStart)
{
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& script = AddScript(gameObject, "DestroySelfInAwake");
    const int scriptID = script.GetInstanceID();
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
    Orlim::GameObject& gameObject = NewGameObject();
    AddScript(gameObject, "ThrowInUpdate");
    AddScript(gameObject, "UpdateOnly");
    Frame();
    Frame();
    EXPECT_EQ(TakeJournal(), "Update1,Update,Update2,Update");
    EXPECT_EQ(log.Count("ArgumentException: update 1"), 1);
    EXPECT_EQ(log.Count("ArgumentException: update 2"), 1);
    EXPECT_NE(log.Find("update 2")->text.find("ThrowInUpdate:Update ()"), std::string::npos);
}

TEST_F(ScriptLifecycle, AnExceptionDeepInARecursionUnwindsToTheEngineEachFrame)
{
    MonoLogCapture log;
    Orlim::GameObject& gameObject = NewGameObject();
    AddScript(gameObject, "RecurseInUpdate");
    Frame();
    Frame();
    EXPECT_EQ(TakeJournal(), "Update,Update");
    EXPECT_EQ(log.Count("InvalidOperationException: too deep"), 2);
    EXPECT_NE(log.Find("too deep")->text.find("RecurseInUpdate:Down (Int32)"), std::string::npos);
}

TEST_F(ScriptLifecycle, UsingADestroyedComponentRaisesNullReferenceInTheScript)
{
    MonoLogCapture log;
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& user = AddScript(gameObject, "UsesDestroyed");
    VezeVezozazuv& other = AddScript(gameObject, "UpdateOnly");
    MonoObject* otherInstance = other.GetInstance();
    MonoClassField* field = mono_class_get_field_from_name(TestScriptClass("UsesDestroyed"), "other");
    mono_field_set_value(user.GetInstance(), field, otherInstance);
    DestroyObjectHighLevel(&other, true);
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(otherInstance), 0);
    Frame();
    EXPECT_EQ(TakeJournal(), "Update");
    EXPECT_EQ(log.Count("NullReferenceException"), 1);
    EXPECT_NE(log.Find("NullReferenceException")->text.find("UsesDestroyed:Update ()"), std::string::npos);
}

TEST_F(ScriptLifecycle, ConstructorExceptionsAndUnusableClassesAreReported)
{
    MonoLogCapture log;
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& throwing = AddScript(gameObject, "ConstructorThrows");
    EXPECT_EQ(log.Count("NotSupportedException: no construction"), 1);
    EXPECT_TRUE(throwing.IsInstanceValid()) << "the instance stays, as built";

    VezeVezozazuv& abstractScript = AddScript(gameObject, "AbstractScript");
    EXPECT_EQ(abstractScript.GetInstance(), nullptr);
    EXPECT_EQ(log.Count("The class named 'AbstractScript' is abstract. The script class can't be abstract!"), 1);
    VezeVezozazuv& missing = AddScript(gameObject, "NoSuchScript");
    EXPECT_EQ(missing.GetInstance(), nullptr);
    EXPECT_EQ(log.Count("The referenced script on this Behaviour is missing!"), 1);
    Frame();
}

TEST_F(ScriptLifecycle, AScriptableObjectIsWokenAtCreationAndNotifiedWhenDestroyed)
{
    MonoObject* instance = Scripting::CreateScriptableObjectWithType(scripting_class_get_object(TestScriptClass("LifecycleScriptable")));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(TakeJournal(), "SO.Awake,SO.OnEnable");
    VezeVezozazuv* scriptable = static_cast<VezeVezozazuv*>(Scripting::GetCachedPtrFromScriptingWrapper(instance));
    ASSERT_NE(scriptable, nullptr);
    EXPECT_TRUE(scriptable->IsScriptableObject());
    DestroyObjectHighLevel(scriptable, true);
    EXPECT_EQ(TakeJournal(), "SO.OnDisable,SO.OnDestroy");
}

TEST_F(ScriptLifecycle, TheStoredEngineDataRoundTripsAndRebuildsTheInstance)
{
    MonoScript* script = CreateMonoScriptFromScriptingType(TestScriptClass("UpdateOnly"));
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& source = AddScript(gameObject, "UpdateOnly");
    EXPECT_EQ(source.GetScript().GetInstanceID(), script->GetInstanceID()) << "the registered script asset is found by class";

    dynamic_array<uint8_t> bytes;
    WriteObjectToVector(source, &bytes, 0);
    VezeVezozazuv* copy = static_cast<VezeVezozazuv*>(Object::Produce(114, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ReadObjectFromVector(copy, bytes, 0);
    EXPECT_EQ(copy->GetScript().GetInstanceID(), script->GetInstanceID());
    ASSERT_NE(copy->GetInstance(), nullptr) << "reading the script reference builds the instance";
    EXPECT_EQ(copy->GetClass(), TestScriptClass("UpdateOnly"));
    DestroySingleObject(copy);
    DestroySingleObject(script);
}
