/*
 * Prepares and clears the surroundings for tests that run script components: it fills empty
 * manager slots, makes game objects and scripts, and plays frames by hand. What the scripts do is
 * read from a managed journal that is emptied by each read. Both SetUp and TearDown empty it, so
 * entries of one test do not reach the next.
 */
#include "Runtime/Mono/Tests/ScriptComponentTest.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
    void EnsureManager(int slot, const char* className)
    {
        // A manager already in the slot is kept, so tests that follow in the same process share
        // the first one made.
        if (GetManagerFromContext(slot) != nullptr)
            return;
        Object* manager = Object::Produce(Object::StringToClassID(className), 0, kMemManager, kObjectCreateRegisterLocked);
        SetManagerPtrInContext(slot, manager);
    }
}

std::string TakeJournal()
{
    ScriptingInvocation take(TestScriptClass("Journal"), "Take");
    return MonoStringToCpp(reinterpret_cast<MonoString*>(take.Invoke()));
}

void ScriptComponentTest::SetUp()
{
    // The lifecycle scripts call Object.Destroy and Behaviour.enabled through the
    // bindings the runtime registered when it started.
    TestMonoManager();
    EnsureManager(kTimeManagerSlot, "TimeManager");
    EnsureManager(kDelayedCallManagerSlot, "DelayedCallManager");
    TakeJournal();
}

void ScriptComponentTest::TearDown()
{
    // IDs are kept instead of pointers because a test or a script may have destroyed the object
    // already; the lookup then gives null and the ID is skipped.
    for (int id : m_Objects)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectHighLevel(object, true);
    // Pending destructions of objects gone already go without running.
    GetDelayedCallManager().ClearAll();
    // Comes after the destruction, since scripts may write to the journal while they are being
    // destroyed.
    TakeJournal();
}

Orlim::GameObject& ScriptComponentTest::NewGameObject(const char* name)
{
    Orlim::GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    m_Objects.push_back(gameObject.GetInstanceID());
    return gameObject;
}

VezeVezozazuv& ScriptComponentTest::AddScript(Orlim::GameObject& gameObject, const char* className, bool enabled)
{
    VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(Object::Produce(114, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject.AddComponentInternal(behaviour);
    // The enabled flag and the class are set before AwakeFromLoad, so the script wakes in the
    // state the test asked for.
    behaviour->SetEnabled(enabled);
    behaviour->SetClass(TestScriptClass(className));
    behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
    return *behaviour;
}

void ScriptComponentTest::Frame()
{
    // The order of these calls decides the order of the journal: calls delayed to the frame start,
    // fixed updates, updates, calls delayed within the frame, then late updates.
    GetDelayedCallManager().Update(DelayedCallManager::kDelayedAtFrameStart);
    GetFixedBehaviourManager().Update();
    GetBehaviourManager().Update();
    GetDelayedCallManager().Update(DelayedCallManager::kDelayedInFrameUpdate);
    GetLateBehaviourManager().Update();
}
