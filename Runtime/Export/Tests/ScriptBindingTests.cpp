/*
 * Runs managed test cases by name inside the embedded Mono runtime and compares their results, the
 * captured log and the native objects with the expected behaviour. A fixture supplies a live game
 * object with one child, and the managed wrappers of a destroyed one, which many cases take as
 * arguments. Results come back as text or as boxed values, and native checks after the call show
 * what the engine really changed or left alone. Errors that a test provokes are announced with
 * their count through ExpectLogged, while BindingLogCapture keeps the entries for closer checks.
 * Some tests alter process-wide state, such as the resource container or environment variables,
 * and must put it back before they end.
 */
#include <gtest/gtest.h>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/File/ApplicationSpecificPersistentDataPath.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Terrain/PerlinNoise.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/LogAssert.h"

using Orlim::GameObject;

namespace
{
    // Tests compare against the starting state built here: the live object has one component, its
    // Transform, and one child. Adding to it in SetUp would break those counts.
    class ScriptBindings : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Live = &CreateGameObject("Live", "Transform", nullptr);
            GameObject& child = CreateGameObject("Child", "Transform", nullptr);
            child.QueryComponent<Transform>()->SetParent(m_Live->QueryComponent<Transform>());
            // The wrappers have to be fetched while the native object still exists. Destroying it
            // afterwards leaves managed objects with nothing native behind them, which is what the
            // "destroyed" cases need.
            GameObject& dead = CreateGameObject("Dead", "Transform", nullptr);
            m_DeadWrapper = Scripting::ScriptingWrapperFor(&dead);
            m_DeadTransformWrapper = Scripting::ScriptingWrapperFor(dead.QueryComponent<Transform>());
            // The wrappers are kept as raw pointers in native memory, where the collector can't be
            // relied on to see or update them. A pinned handle (the true argument) keeps each one
            // alive and at the same address until TearDown frees it.
            m_DeadHandle = mono_gchandle_new(m_DeadWrapper, true);
            m_DeadTransformHandle = mono_gchandle_new(m_DeadTransformWrapper, true);
            DestroyObjectHighLevel(&dead);
        }

        void TearDown() override
        {
            mono_gchandle_free(m_DeadHandle);
            mono_gchandle_free(m_DeadTransformHandle);
            // Calls that a case has queued, such as a delayed Destroy, run before the ids are
            // looked up. An object that goes away here is then skipped by the loop below instead
            // of being destroyed twice.
            RunDelayedCalls();
            // Ids are stored rather than pointers because a test may already have destroyed the
            // object; IDToPointer then gives null and the entry is passed over.
            for (int id : m_Extra)
                if (Object* object = Object::IDToPointer(id))
                    DestroyObjectHighLevel(object);
            // The child goes with its parent. The pointer is used unchecked, so a test must leave
            // the live object in existence.
            DestroyObjectHighLevel(m_Live);
        }

        MonoObject* Live() const { return Scripting::ScriptingWrapperFor(m_Live); }
        Transform& LiveTransform() const { return *m_Live->QueryComponent<Transform>(); }

        // The order is fixed by the managed method: case name, live object, destroyed object,
        // destroyed transform. The answer is "none" when nothing was thrown, otherwise the
        // exception type, a colon and the message, so "NullReferenceException:" stands for an
        // exception with an empty message.
        std::string RunCase(const char* name)
        {
            void* arguments[] = {TestString(name), Live(), m_DeadWrapper, m_DeadTransformWrapper};
            return InvokeBindingCaseString("Run", arguments, 4);
        }

        GameObject* m_Live = nullptr;
        MonoObject* m_DeadWrapper = nullptr;
        MonoObject* m_DeadTransformWrapper = nullptr;
        uint32_t m_DeadHandle = 0;
        uint32_t m_DeadTransformHandle = 0;
        // Instance ids of objects a test made itself. For a hierarchy the root is enough, as its
        // children are destroyed with it.
        std::vector<int> m_Extra;
    };

    // The built-in table registered, and the skin's entry loaded as an asset of the
    // test script "MyScriptable" rather than a GUISkin.
    class BuiltinSkinOfAnotherScript
    {
    public:
        BuiltinSkinOfAnotherScript()
        {
            // A persistent manager is made here if the process has none yet. The member stays null
            // when one was already there, and so tells the destructor whether it owns the manager.
            if (GetPersistentManagerPtr() == nullptr)
                m_Persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
            InitializeAllResources();
            // The table must be registered before it can give the skin's id. Producing the object
            // under that very id puts it in the place where a lookup of the skin will find it.
            const int skinID = GetBuiltinResourceManager().GetResourceInstanceID(VezeVezozazuv::GetClassIDStatic(), "GameSkin/GameSkin.guiskin");
            m_Skin = static_cast<VezeVezozazuv*>(Object::Produce(VezeVezozazuv::GetClassIDStatic(), skinID, kMemBaseObject, kObjectCreateRegisterLocked));
            // The class decides what script the asset counts as. With MyScriptable set, the object
            // sits in the skin's slot without being a skin.
            m_Skin->SetClass(GetMonoManager().GetMonoClassWithAssemblyName("MyScriptable", "", "Assembly-CSharp.dll"));
        }
        ~BuiltinSkinOfAnotherScript()
        {
            GetBuiltinResourceManager().DestroyAllResources();
            // The next test starts as a fresh runtime does, without the table: a table left
            // registered and empty names every later lookup (the text tests' font) as missing.
            BuiltinResourceManager::StaticDestroy(nullptr);
            // Destroying and initializing again leaves a manager that exists but has nothing
            // registered, so later calls to GetBuiltinResourceManager still have something to
            // return.
            BuiltinResourceManager::StaticInitialize(nullptr);
            if (m_Persistent != nullptr)
                ORLIM_DELETE(m_Persistent, kMemManager);
        }

    private:
        // Set if the constructor made the manager, and null if it found one; in the second case
        // the manager belongs to someone else and is left alone.
        PathNamePersistentManager* m_Persistent = nullptr;
        VezeVezozazuv* m_Skin = nullptr;
    };

    // The flag is in the implementation flags, which Mono writes through the second parameter. The
    // return value holds the ordinary method flags and is of no use here.
    bool IsInternalCall(MonoMethod* method)
    {
        uint32_t implFlags = 0;
        mono_method_get_flags(method, &implFlags);
        return (implFlags & MONO_METHOD_IMPL_ATTR_INTERNAL_CALL) != 0;
    }
}

// Every internal call that the engine assembly declares has a native function.
TEST_F(ScriptBindings, EveryDeclaredInternalCallIsRegistered)
{
    MonoImage* image = GetMonoManager().GetEngineImage();
    ASSERT_NE(image, nullptr);
    int checked = 0;
    const int rows = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
    // Metadata rows count from 1, and the first one is the module's own pseudo type, which is
    // skipped. With four rows the loop runs from 1 to 3 and builds the tokens of rows 2, 3 and 4.
    for (int row = 1; row < rows; ++row)
    {
        MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | (row + 1));
        if (klass == nullptr)
            continue;
        // Mono keeps its position in this pointer, so it must start as null for each class. The
        // call returns null after the last method, which ends the loop.
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            const std::string name = std::string(mono_class_get_name(klass)) + "::" + mono_method_get_name(method);
            if (!IsInternalCall(method))
                continue;
            ++checked;
            // An expectation instead of an assertion lets one run name all the calls that lack a
            // function.
            EXPECT_NE(mono_lookup_internal_call(method), nullptr) << name;
        }
    }
    // Without this floor the test would pass if the loop found no internal calls at all, for
    // example because the flag was read wrongly.
    EXPECT_GT(checked, 200);
}

TEST_F(ScriptBindings, BadInputRaisesTheManagedExceptionsOrLogs)
{
    ExpectLogged provoked1(LogType_Error, "CallDelayed: the delay and the repeat rate must be numbers; the call is dropped.", 1);
    // The counts follow the table: two rows set a bad layer (32 and a negative one) and two a bad
    // time scale (NaN and 101), while the other messages come from one row each. A new row that
    // logs an error needs its count raised here.
    ExpectLogged provoked2(LogType_Error, "A game object can only be in one layer. The layer needs to be in the range [0...31]", 2);
    ExpectLogged provoked3(LogType_Error, "Time.timeScale is out of range. Needs to be between 0 and 100.", 2);
    ExpectLogged provoked4(LogType_Error, "SetKeys: Invalid input ColorKey array", 1);
    ExpectLogged provoked5(LogType_Error, "Max number of color keys is 8 (given 9)", 1);
    ExpectLogged provoked6(LogType_Error, "Profiler is not supported in this build", 1);
    // A null in the last field means that the log isn't looked at for that row; it doesn't claim
    // that nothing was logged.
    struct Case { const char* name; const char* result; const char* logged; };
    // Several rows stand on both sides of a limit. Key codes 0 and 569 pass, while 570 and a
    // negative one raise. Refusals come in two kinds: some raise an exception, while others, such
    // as a bad layer or time scale, return normally and leave a message, so their result is "none"
    // with text in the last field.
    const Case kCases[] = {
        {"destroyed.transform.position.get", "NullReferenceException:", nullptr},
        {"destroyed.transform.position.set", "NullReferenceException:", nullptr},
        {"destroyed.gameObject.name", "NullReferenceException:", nullptr},
        {"destroyed.gameObject.SetActive", "NullReferenceException:", nullptr},
        {"destroyed.gameObject.layer.set", "NullReferenceException:", nullptr},
        {"destroyed.gameObject.GetComponent", "NullReferenceException:", nullptr},
        {"destroyed.gameObject.GetComponentT", "NullReferenceException:", nullptr},
        {"destroyed.gameObject.AddComponent", "NullReferenceException:", nullptr},
        {"destroyed.gameObject.tag.get", "NullReferenceException:", nullptr},
        {"destroyed.Instantiate", "NullReferenceException:", nullptr},
        {"null.Instantiate", "NullReferenceException:", nullptr},
        {"GetBuiltinResource.emptyPath", "ArgumentException:Invalid path", nullptr},
        // The skin's slot holds another script's asset: asked as a skin, it is not one.
        {"GetBuiltinResource.skin.asOtherScript", "none", nullptr},
        {"GetBuiltinResource.skin.asBehaviour", "none", nullptr},
        {"GetBuiltinResource.skin.asItsScript", "none", nullptr},
        {"GetBuiltinResource.skin.asBaseScript", "none", nullptr},
        {"destroyed.transform.GetChild", "NullReferenceException:", nullptr},
        {"destroyed.transform.LookAt", "NullReferenceException:", nullptr},
        {"IsChildOf.null", "NullReferenceException:", nullptr},
        {"IsChildOf.destroyed", "NullReferenceException:", nullptr},
        {"GetChild.count", "OrlimException:Transform child out of bounds", nullptr},
        {"GetChild.negative", "OrlimException:Transform child out of bounds", nullptr},
        {"CompareTag.null", "NullReferenceException:Tag: tag name is null.", nullptr},
        {"CompareTag.unknown", "OrlimException:Tag: NoSuchTag is not defined.", nullptr},
        // The tag is resolved before the receiver is looked at.
        {"CompareTag.unknown.destroyed", "OrlimException:Tag: NoSuchTag is not defined.", nullptr},
        {"tag.set.unknown", "OrlimException:Tag: NoSuchTag is not defined.", nullptr},
        {"FindGameObjectWithTag.null", "NullReferenceException:Tag: tag name is null.", nullptr},
        {"Destroy.null", "none", nullptr},
        {"DestroyImmediate.null", "none", nullptr},
        {"DestroyImmediate.destroyed", "none", nullptr},
        {"Destroy.nan", "none", "CallDelayed"},
        {"SetParent.destroyed", "none", nullptr},
        {"layer.set.32", "none", "A game object can only be in one layer. The layer needs to be in the range [0...31]"},
        {"layer.set.negative", "none", "A game object can only be in one layer. The layer needs to be in the range [0...31]"},
        {"timeScale.set.nan", "none", "Time.timeScale is out of range. Needs to be between 0 and 100."},
        {"timeScale.set.101", "none", "Time.timeScale is out of range. Needs to be between 0 and 100."},
        {"position.set.nan", "none", nullptr},
        {"Gradient.colorKeys.null", "none", "SetKeys: Invalid input ColorKey array"},
        {"Gradient.colorKeys.nine", "none", "Max number of color keys is 8 (given 9)"},
        {"Profiler.enabled.set", "none", "Profiler is not supported in this build"},
        {"ToString.destroyed", "none", nullptr},
        {"AddComponent.null", "none", "AddComponent asking for invalid type"},
        {"GetKey.0", "none", nullptr},
        {"GetKey.569", "none", nullptr},
        {"GetKey.570", "ArgumentException:Invalid KeyCode enum.", nullptr},
        {"GetKey.negative", "ArgumentException:Invalid KeyCode enum.", nullptr},
        {"GetKey.unknownName", "ArgumentException:Input Key named: no such key is unknown", nullptr},
        {"GetMouseButton.7", "ArgumentException:Invalid mouse button index.", nullptr},
        {"GetMouseButton.negative", "ArgumentException:Invalid mouse button index.", nullptr},
        {"GetAccelerationEvent.0", "ArgumentException:Index out of bounds.", nullptr},
        {"GetTouch.negative", "ArgumentException:Index out of bounds.", nullptr},
        {"sensors.inert", "none", nullptr},
        {"AddComponent.notEngineType", "none", "AddComponent asking for \"String\" which is not a Orlim engine type."},
    };
    // Must be in place before the loop, since the GetBuiltinResource rows look the skin up. It is
    // torn down at the end of the test body, before the fixture's TearDown.
    BuiltinSkinOfAnotherScript builtinSkin;
    for (const Case& c : kCases)
    {
        // Made anew for each row, so a message from an earlier row can't satisfy a later one, such
        // as the second of the two layer rows.
        BindingLogCapture capture;
        EXPECT_EQ(RunCase(c.name), c.result) << c.name;
        if (c.logged != nullptr)
        {
            EXPECT_NE(capture.Find(c.logged), nullptr) << c.name;
        }
    }
    // The native state is read once after the whole table, so a refused value that got through in
    // one of the rows shows up here even though the call itself looked right.
    EXPECT_EQ(m_Live->GetLayer(), 0u) << "a refused layer leaves the layer";
    EXPECT_FLOAT_EQ(GetTimeManager().GetTimeScale(), 1.0f);
    EXPECT_EQ(LiveTransform().GetChildrenCount(), 1) << "a NaN delay destroys nothing";
}

TEST_F(ScriptBindings, LocationDataWithTheServiceStoppedIsReportedOnTheConsole)
{
    BindingLogCapture capture;
    // The call returns without an exception, so the message is the sole sign that the location
    // wasn't available.
    EXPECT_EQ(RunCase("location.lastData"), "none");
    bool reported = false;
    // The text is looked for among the console lines, not the log entries. Finding it at position
    // 0 makes this a prefix test, so a line may carry more text after the message.
    for (const std::string& line : capture.consoleLines)
        reported |= line.rfind("Location service updates are not enabled. Check LocationService.status before querying last location.", 0) == 0;
    EXPECT_TRUE(reported);
}

TEST_F(ScriptBindings, AddComponentRefusalIsAPlainLogEntry)
{
    BindingLogCapture capture;
    EXPECT_EQ(RunCase("AddComponent.secondTransform"), "none");
    // The assertion guards the access to the first entry and also shows that the refusal is logged
    // once, with nothing beside it.
    ASSERT_EQ(capture.entries.size(), 1u);
    // The mode is compared whole, so an added error bit would fail the test. This is also why no
    // ExpectLogged is needed for the refusal.
    EXPECT_EQ(capture.entries[0].mode, kLogMessage);
    EXPECT_EQ(m_Live->GetComponentCount(), 1);
}

// Scripts that free their own object inside the call that makes it: the engine reads
// nothing of the object afterwards (the sanitizer build sees a stray read).
TEST_F(ScriptBindings, ObjectsThatDestroyThemselvesWhileMadeComeBackDestroyed)
{
    // The script object belongs to no game object, so TearDown wouldn't reach it; it is freed at
    // the end, after the last case that uses the class.
    MonoScript* script = CreateMonoScriptFromScriptingType(GetMonoManager().GetMonoClassWithAssemblyName("ScriptableDestroysItselfInAwake", "", "Assembly-CSharp.dll"));
    const char* kCases[] = {
        "AddComponent.destroysItselfInAwake",
        "AddComponent.destroysItselfInOnEnable",
        "CreateInstance.destroysItselfInAwake",
        "CreateInstance.byName.destroysItselfInAwake",
    };
    for (const char* name : kCases)
        EXPECT_EQ(RunCase(name), "none") << name;
    // Two of the cases add a component that destroys itself, in Awake or in OnEnable. The
    // Transform alone is left, so neither a dead nor a half-made component stays in the list.
    EXPECT_EQ(m_Live->GetComponentCount(), 1);
    DestroySingleObject(script);
}

TEST_F(ScriptBindings, AnUpdateThatDestroysItsComponentAndThrowsIsLoggedWithItsID)
{
    void* arguments[] = {Live()};
    MonoObject* made = InvokeBindingCase("AddDestroyingUpdater", arguments, 1);
    VezeVezozazuv* script = static_cast<VezeVezozazuv*>(Scripting::GetCachedPtrFromScriptingWrapper(made));
    ASSERT_NE(script, nullptr);
    // The id has to be read before Update, which frees the script while it runs. After that call
    // the script pointer must not be used, and the checks go by the id.
    const int scriptID = script->GetInstanceID();
    BindingLogCapture capture;
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: thrown after destroying itself", 1);
    script->Update();
    EXPECT_EQ(Object::IDToPointer(scriptID), nullptr);
    const BindingLogEntry* entry = capture.Find("thrown after destroying itself");
    ASSERT_NE(entry, nullptr);
    // The exception is logged after its component has gone, yet the entry names it. The id must
    // therefore be known before the managed method is entered.
    EXPECT_EQ(entry->instanceID, scriptID);
}

// A script on another thread may compute and log, but not make, destroy, activate or
// re-parent objects, nor load: each such call is refused with its message, and nothing changes.
TEST_F(ScriptBindings, CallsThatChangeTheWorldAreRefusedOffTheMainThreadAndSafeOnesRun)
{
    std::vector<Object*> before;
    Object::FindObjectsOfType(GameObject::GetClassIDStatic(), &before);
    // The reference and the id are both taken before the thread starts, so the checks at the end
    // can tell the same child from a new one.
    Transform& child = LiveTransform().GetChild(0);
    const int childID = child.GetGameObject().GetInstanceID();
    BindingLogCapture capture;
    ExpectLogged provoked1(LogType_Error, "Function GameObject.AddComponent may only be called from main thread!", 1);
    ExpectLogged provoked2(LogType_Error, "Function GameObject.Internal_CreateGameObject may only be called from main thread!", 1);
    ExpectLogged provoked3(LogType_Error, "Function GameObject.CreatePrimitive may only be called from main thread!", 1);
    // Two calls share this name, the plain Instantiate and the one with a position, so the message
    // is expected twice.
    ExpectLogged provoked4(LogType_Error, "Function Object.Instantiate may only be called from main thread!", 2);
    ExpectLogged provoked5(LogType_Error, "Function GameObject.SetActive may only be called from main thread!", 1);
    ExpectLogged provoked6(LogType_Error, "Function GameObject.SetActiveRecursively may only be called from main thread!", 1);
    ExpectLogged provoked7(LogType_Error, "Function Transform.set_parent may only be called from main thread!", 1);
    ExpectLogged provoked8(LogType_Error, "Function Transform.SetParent may only be called from main thread!", 1);
    ExpectLogged provoked9(LogType_Error, "Function Transform.DetachChildren may only be called from main thread!", 1);
    ExpectLogged provoked10(LogType_Error, "Function Transform.SetAsFirstSibling may only be called from main thread!", 1);
    ExpectLogged provoked11(LogType_Error, "Function Transform.SetAsLastSibling may only be called from main thread!", 1);
    ExpectLogged provoked12(LogType_Error, "Function Transform.SetSiblingIndex may only be called from main thread!", 1);
    // LoadLevel is refused under the name of LoadLevelAsync as well, which gives two messages from
    // two different script calls.
    ExpectLogged provoked13(LogType_Error, "Function Application.LoadLevelAsync may only be called from main thread!", 2);
    ExpectLogged provoked14(LogType_Error, "Function Resources.Load may only be called from main thread!", 1);
    ExpectLogged provoked15(LogType_Error, "Function Resources.LoadAsync may only be called from main thread!", 1);
    ExpectLogged provoked16(LogType_Error, "Function Resources.LoadAll may only be called from main thread!", 1);
    ExpectLogged provoked17(LogType_Error, "Function Resources.UnloadUnusedAssets may only be called from main thread!", 1);
    ExpectLogged provoked18(LogType_Error, "Function Object.Destroy may only be called from main thread!", 1);
    ExpectLogged provoked19(LogType_Error, "Function Object.DestroyImmediate may only be called from main thread!", 1);
    // Attached to the runtime as the mixer thread attaches for a filter script.
    std::string result;
    // The wrapper and the domain are fetched on the main thread. A new thread has no current
    // domain until it is attached, so it couldn't ask for one itself.
    MonoObject* live = Live();
    MonoDomain* domain = mono_domain_get();
    // The lambda captures by reference, so the locals must stay alive and unread until the join.
    // The thread is attached before its first managed call and detached after the result has been
    // copied into a native string.
    std::thread other([&] {
        void* attached = AttachScriptingThread(domain);
        void* arguments[] = {live};
        result = InvokeBindingCaseString("CallOffTheMainThread", arguments, 1);
        DetachScriptingThread(attached);
    });
    other.join();
    // A refused call that returns an object gives null, and one that returns nothing reports
    // "done", so a refusal raises no exception in the script. The last three entries, two
    // calculations and a log call, are permitted and do their work.
    EXPECT_EQ(result,
              "AddComponent=null;new GameObject=null;CreatePrimitive=null;Instantiate=null;Instantiate.at=null;SetActive=done;"
              "SetActiveRecursively=done;parent=done;SetParent=done;DetachChildren=done;SetAsFirstSibling=done;SetAsLastSibling=done;"
              "SetSiblingIndex=done;LoadLevel=done;LoadLevelAsync=null;Resources.Load=null;Resources.LoadAsync=null;Resources.LoadAll=null;"
              "Resources.UnloadUnusedAssets=null;Destroy=done;DestroyImmediate=done;Mathf=4;Vector3=5;Debug.Log=done;");
    // LoadLevel is missing from this list because its refusal carries the name of LoadLevelAsync.
    const char* const kRefused[] = {
        "GameObject.AddComponent", "GameObject.Internal_CreateGameObject", "GameObject.CreatePrimitive", "Object.Instantiate",
        "GameObject.SetActive", "GameObject.SetActiveRecursively", "Transform.set_parent", "Transform.SetParent",
        "Transform.DetachChildren", "Transform.SetAsFirstSibling", "Transform.SetAsLastSibling", "Transform.SetSiblingIndex",
        "Application.LoadLevelAsync", "Resources.Load", "Resources.LoadAsync", "Resources.LoadAll", "Resources.UnloadUnusedAssets",
        "Object.Destroy", "Object.DestroyImmediate",
    };
    for (const char* function : kRefused)
    {
        const BindingLogEntry* entry = capture.Find(std::string("Function ") + function + " may only be called from main thread!");
        EXPECT_NE(entry, nullptr) << function;
        if (entry != nullptr)
        {
            // The error bit is tested by mask, since the entry may have other mode bits set beside
            // it.
            EXPECT_EQ(entry->mode & kLogError, kLogError) << function;
        }
    }
    EXPECT_NE(capture.Find("logged off the main thread"), nullptr);
    // Had LoadLevel passed the thread check, it would have gone on to look for the scene and
    // logged this failure, so its absence shows that the call stopped earlier.
    EXPECT_EQ(capture.Find("couldn't be loaded"), nullptr) << "no scene load was asked for";

    std::vector<Object*> after;
    Object::FindObjectsOfType(GameObject::GetClassIDStatic(), &after);
    // Equal numbers don't exclude one object made and another destroyed, so the child is looked up
    // by its id as well.
    EXPECT_EQ(after.size(), before.size()) << "no object was made";
    EXPECT_EQ(m_Live->GetComponentCount(), 1);
    EXPECT_TRUE(m_Live->IsSelfActive());
    ASSERT_EQ(Object::IDToPointer(childID), &child.GetGameObject());
    EXPECT_EQ(child.GetParent(), &LiveTransform());
    EXPECT_EQ(LiveTransform().GetChildrenCount(), 1);
}

TEST_F(ScriptBindings, TransformResultsAreExact)
{
    void* arguments[] = {Live()};
    MonoObject* boxed = InvokeBindingCase("PositionAfterMoves", arguments, 1);
    // The vector is copied out of the box at once, so the value no longer depends on a managed
    // object that may be collected.
    const Vector3f position = *static_cast<Vector3f*>(mono_object_unbox(boxed));
    EXPECT_EQ(position, Vector3f(2.0f, 2.0f, 3.0f));
    EXPECT_EQ(LiveTransform().GetPosition(), position);

    // A unit rotation goes in and comes back bit for bit.
    Quaternionf rotation(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    // 0.70710677 is the sine and the cosine of 45 degrees, so this is a turn of 90 degrees about
    // the y axis with length 1.
    void* rotationArguments[] = {Live(), &rotation};
    const Quaternionf back = *static_cast<Quaternionf*>(mono_object_unbox(InvokeBindingCase("RotationRoundTrip", rotationArguments, 2)));
    // What the script reads equals the native rotation exactly. Against the value passed in, y is
    // compared within 1e-6.
    EXPECT_EQ(back, LiveTransform().GetRotation());
    EXPECT_NEAR(back.y, rotation.y, 1e-6f);
}

TEST_F(ScriptBindings, HierarchyCallsFollowTheSiblingAndParentRules)
{
    GameObject& a = CreateGameObject("A", "Transform", nullptr);
    GameObject& b = CreateGameObject("B", "Transform", nullptr);
    GameObject& c = CreateGameObject("C", "Transform", nullptr);
    // The root alone is registered, since the other two end up below it and go with it; the last
    // check confirms this for C.
    m_Extra = {a.GetInstanceID()};
    b.QueryComponent<Transform>()->SetLocalPosition(Vector3f(1, 0, 0));
    void* arguments[] = {Scripting::ScriptingWrapperFor(&a), Scripting::ScriptingWrapperFor(&b), Scripting::ScriptingWrapperFor(&c)};
    EXPECT_EQ(InvokeBindingCaseString("Hierarchy", arguments, 3), "2,0,1,0,True,True,True,True");
    EXPECT_EQ(c.QueryComponent<Transform>()->GetParent(), a.QueryComponent<Transform>());
}

TEST_F(ScriptBindings, TransformEdgeCasesOfSiblingsRotationAndPaths)
{
    GameObject& a = CreateGameObject("A", "Transform", nullptr);
    GameObject& b = CreateGameObject("B", "Transform", nullptr);
    GameObject& c = CreateGameObject("C", "Transform", nullptr);
    // Registering A is enough provided that the managed case leaves B and C under it. A case that
    // detached them would have to list them here too.
    m_Extra = {a.GetInstanceID()};
    void* arguments[] = {Scripting::ScriptingWrapperFor(&a), Scripting::ScriptingWrapperFor(&b), Scripting::ScriptingWrapperFor(&c)};
    // Negative and too large sibling indices both mean the last place.
    EXPECT_EQ(InvokeBindingCaseString("TransformEdgeCases", arguments, 3), "2,2,2,True,True,True,True,True");
}

TEST_F(ScriptBindings, TextAssetTextEndsAtAZeroByteAndBytesKeepAll)
{
    TextAsset* asset = static_cast<TextAsset*>(Object::Produce(TextAsset::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // The length is given because a string built from the bare literal would end at the zero byte
    // and hold two characters instead of five.
    asset->SetScriptDontDirty(std::string("ab\0cd", 5));
    m_Extra = {asset->GetInstanceID()};
    void* arguments[] = {Scripting::ScriptingWrapperFor(asset)};
    // The text stops in front of the zero byte and gives "ab", while the byte count is the full 5,
    // so the same asset shows a different length through its two properties.
    EXPECT_EQ(InvokeBindingCaseString("TextAssetContents", arguments, 1), "ab|5");
}

TEST_F(ScriptBindings, InstantiateClonesTheHierarchy)
{
    void* arguments[] = {Live()};
    MonoObject* clone = InvokeBindingCase("Clone", arguments, 1);
    ASSERT_NE(clone, nullptr);
    GameObject* copy = static_cast<GameObject*>(Scripting::GetCachedPtrFromScriptingWrapper(clone));
    ASSERT_NE(copy, nullptr);
    // Registered before the checks below, so the clone is still cleaned up when the assertion on
    // its children ends the test early.
    m_Extra = {copy->GetInstanceID()};
    EXPECT_NE(copy, m_Live);
    EXPECT_STREQ(copy->GetName(), "Live(Clone)");
    Transform& transform = *copy->QueryComponent<Transform>();
    EXPECT_EQ(transform.GetPosition(), Vector3f(5, 6, 7));
    ASSERT_EQ(transform.GetChildrenCount(), 1);
    // The "(Clone)" suffix goes to the root alone; the copied child keeps its plain name.
    EXPECT_STREQ(transform.GetChild(0).GetGameObject().GetName(), "Child");
}

TEST_F(ScriptBindings, ComponentLookupRules)
{
    void* arguments[] = {Live()};
    EXPECT_EQ(InvokeBindingCaseString("Components", arguments, 1), "True,True,True,1,1,1,True,True");
}

TEST_F(ScriptBindings, ScriptComponentsAreAddedFoundAndReceiveMessages)
{
    Transform& child = LiveTransform().GetChild(0);
    void* arguments[] = {Live(), Scripting::ScriptingWrapperFor(child.GetGameObjectPtr())};
    EXPECT_EQ(InvokeBindingCaseString("ScriptComponents", arguments, 2), "True,True,True,True,2,True,spbpbcucup,Live (BindingProbe),True");
    // The Transform and one script component remain, so whatever else the managed case added is
    // gone by the time it returns.
    EXPECT_EQ(m_Live->GetComponentCount(), 2);
    // The cloning has to come after the first call, which leaves a script on the live object;
    // otherwise there would be no script to copy.
    void* cloneArguments[] = {Live()};
    EXPECT_EQ(InvokeBindingCaseString("CloneWithScripts", cloneArguments, 1), "True,True,2,Live(Clone)");
}

TEST_F(ScriptBindings, TagsAndLayers)
{
    void* arguments[] = {Live()};
    EXPECT_EQ(InvokeBindingCaseString("Tags", arguments, 1), "Player,True,True,1,4,Water,-1");
}

TEST_F(ScriptBindings, NewGameObjectGetsATransformAndTheDefaultName)
{
    // The null goes to the managed method in place of a name, and the object ends up with the
    // default one.
    void* arguments[] = {nullptr};
    MonoObject* made = InvokeBindingCase("MakeGameObject", arguments, 1);
    GameObject* gameObject = static_cast<GameObject*>(Scripting::GetCachedPtrFromScriptingWrapper(made));
    ASSERT_NE(gameObject, nullptr);
    m_Extra = {gameObject->GetInstanceID()};
    EXPECT_STREQ(gameObject->GetName(), "New Game Object");
    EXPECT_NE(gameObject->QueryComponent<Transform>(), nullptr);
    // The native object must adopt the managed object whose constructor is running. If it made a
    // second wrapper, scripts would hold two managed objects for one game object, and comparing
    // them by reference would fail.
    EXPECT_EQ(gameObject->GetCachedScriptingObject(), made) << "the managed object under construction is the wrapper";
}

TEST_F(ScriptBindings, DebugLogModesAndContext)
{
    ExpectLogged provoked1(LogType_Error, "from script", 1);
    ExpectLogged provoked2(LogType_Assert, "from script", 1);
    struct Case { int level; int mode; };
    // The modes share the bit 0x4000, and the level decides the second one: 0 adds 0x400, 1 adds
    // 0x200, 2 adds 0x100 and 7 adds 0x200000. The comparison is exact, so an extra bit fails the
    // row.
    const Case kCases[] = {{0, 0x4400}, {1, 0x4200}, {2, 0x4100}, {7, 0x204000}};
    for (const Case& c : kCases)
    {
        BindingLogCapture capture;
        // Copied into a local because the argument array needs a plain void pointer, which the
        // address of a field in a const row doesn't convert to.
        int level = c.level;
        void* arguments[] = {TestString("from script"), &level, Live()};
        InvokeBindingCase("Log", arguments, 3);
        ASSERT_EQ(capture.entries.size(), 1u) << c.level;
        EXPECT_EQ(capture.entries[0].text, "from script");
        EXPECT_EQ(capture.entries[0].mode, c.mode) << c.level;
        // The id comes from the live object passed as the third argument, so the context has made
        // the whole way from the script to the log entry.
        EXPECT_EQ(capture.entries[0].instanceID, m_Live->GetInstanceID());
    }
}

TEST_F(ScriptBindings, TheLogCallbackReachesScriptsUntilRemoved)
{
    BindingLogCapture capture;
    ExpectLogged provoked1(LogType_Error, "failed", 1);
    EXPECT_EQ(InvokeBindingCaseString("LogCallback", nullptr, 0), "warned||2;failed||0;");
    // The capture holds three entries, but the callback's text lists two, so one message was
    // logged while no callback was set.
    EXPECT_EQ(capture.entries.size(), 3u);
}

TEST_F(ScriptBindings, AThreadSafeLogCallbackHearsThreadsTheRuntimeDoesNotKnow)
{
    struct Case { bool threadSafe; const char* expected; };
    const Case kCases[] = { { true, "on main;on a native thread;" }, { false, "on main;" } };
    for (const Case& c : kCases)
    {
        BindingLogCapture capture;
        // Mono reads a bool argument through its address as a one-byte MonoBoolean, so the flag is
        // converted first and the address of that copy is passed.
        MonoBoolean threadSafe = c.threadSafe;
        void* arguments[] = {&threadSafe};
        InvokeBindingCase("StartLogRecording", arguments, 1);
        LogString("on main");
        // This thread isn't attached to the runtime. With the thread-safe callback its message
        // still reaches the script; with the ordinary one it is left out. The join comes before
        // recording stops, so the message can't arrive too late.
        std::thread native([] { LogString("on a native thread"); });
        native.join();
        EXPECT_EQ(InvokeBindingCaseString("StopLogRecording", nullptr, 0), c.expected) << c.threadSafe;
    }
}

TEST_F(ScriptBindings, LoggedExceptionsCarryTheirContext)
{
    BindingLogCapture capture;
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: bad state", 1);
    void* arguments[] = {Live()};
    InvokeBindingCase("LogException", arguments, 1);
    const BindingLogEntry* entry = capture.Find("InvalidOperationException: bad state");
    ASSERT_NE(entry, nullptr);
    // The comparison is exact: an exception logged by a script has these three bits and no others.
    EXPECT_EQ(entry->mode, kLogMessage | kLogScriptError | kLogScriptException);
    EXPECT_EQ(entry->instanceID, m_Live->GetInstanceID());
}

TEST_F(ScriptBindings, TimeFollowsTheTimeManager)
{
    TimeManager& time = GetTimeManager();
    // The fields are written directly, without running a frame. The chosen numbers are exact in a
    // float, so the comparisons below can do without a tolerance.
    time.m_FrameCount = 42;
    time.m_ActiveTime.m_DeltaTime = 0.25f;
    time.m_ActiveTime.m_CurFrameTime = 3.5;
    MonoArray* values = reinterpret_cast<MonoArray*>(InvokeBindingCase("TimeValues", nullptr, 0));
    // The pointer leads straight into the managed array. Nothing between here and the last read
    // calls into the runtime through a script, and the array's own pointer stays on the stack. The
    // order is delta time, frame count, time, time scale, fixed step and maximum step.
    const float* v = static_cast<const float*>(static_cast<void*>(mono_array_addr_with_size(values, sizeof(float), 0)));
    EXPECT_EQ(v[0], 0.25f);
    EXPECT_EQ(v[1], 42.0f);
    EXPECT_EQ(v[2], 3.5f);
    EXPECT_EQ(v[3], time.GetTimeScale());
    EXPECT_EQ(v[4], time.GetFixedDeltaTime());
    EXPECT_EQ(v[5], time.GetMaximumDeltaTime());
}

TEST_F(ScriptBindings, ApplicationPathsAndUserAuthorization)
{
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/orlim-application-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const char* home = getenv("HOME");
    const char* tmp = getenv("TMPDIR");
    // The values are copied before setenv is called, because changing the environment may
    // invalidate what getenv returned. Afterwards the TMPDIR pointer serves purely as a sign that
    // the variable was set.
    const std::string savedHome = home != nullptr ? home : "", savedTmp = tmp != nullptr ? tmp : "";
    setenv("HOME", folder.c_str(), 1);
    setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
    // Preferences read under the real home folder may still be cached, so they are dropped after
    // the switch and before the paths are asked for.
    AppPreferences::DiscardCachedValues();

    const std::string persistent = GetPersistentDataPathApplicationSpecific();
    const std::string cache = GetTemporaryCachePathApplicationSpecific();
    // A search that may match at position 0 alone is a prefix test; the rest of the path isn't
    // fixed here and is printed on failure.
    EXPECT_EQ(persistent.rfind(folder + "/Library/Application Support", 0), 0u) << persistent;
    EXPECT_EQ(cache.rfind(folder + "/tmp", 0), 0u) << cache;
    BindingLogCapture capture;
    // A default install grants the microphone: the request is done at once, and nothing was refused.
    EXPECT_EQ(InvokeBindingCaseString("ApplicationServices", nullptr, 0), "True,True,True," + persistent + "," + cache);
    EXPECT_EQ(capture.Find("refused"), nullptr);

    // The preferences are dropped a second time so that values cached under the temporary home
    // don't reach later tests.
    AppPreferences::DiscardCachedValues();
    setenv("HOME", savedHome.c_str(), 1);
    // An unset TMPDIR and an empty one aren't the same to a program that reads it, so a variable
    // that was missing is removed again.
    if (tmp != nullptr)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    std::system(("rm -rf '" + folder + "'").c_str());
}

TEST_F(ScriptBindings, RandomPreferencesAndMath)
{
    EXPECT_EQ(InvokeBindingCaseString("RandomValues", nullptr, 0), "0,5,True");
    EXPECT_EQ(InvokeBindingCaseString("Prefs", nullptr, 0), "7,3,hello,1.5,True,dflt");
    // The capture starts before the maths case because one of its calls logs the zero viewing
    // vector. That call gives a message and no exception, so the remaining values still come back.
    BindingLogCapture capture;
    EXPECT_EQ(InvokeBindingCaseString("MathValues", nullptr, 0), "4,4,0,True,-1,4,False,0,1,True,2,1,True");
    EXPECT_NE(capture.Find("Look rotation viewing vector is zero"), nullptr);
    MonoObject* alpha = InvokeBindingCase("GradientColorKeyAlpha", nullptr, 0);
    EXPECT_EQ(*static_cast<float*>(mono_object_unbox(alpha)), 255.0f);
}

TEST_F(ScriptBindings, PerlinNoiseIsTheEngineNoiseMovedIntoZeroToOne)
{
    // The list holds x and y in turn, so its ten numbers make five points. The first two points
    // are whole numbers and are checked apart from the others.
    const float kPoints[] = {1, 2, 0, 0, 0.5f, 0.25f, 3.7f, -1.2f, 10.1f, 7.9f};
    const int count = int(sizeof(kPoints) / sizeof(kPoints[0]));
    MonoArray* points = mono_array_new(mono_domain_get(), mono_get_single_class(), count);
    for (int i = 0; i < count; ++i)
        mono_array_set(points, float, i, kPoints[i]);
    void* arguments[] = {points};
    // The managed method takes the flat list and returns one value for each pair, hence half the
    // length of the input.
    MonoArray* values = reinterpret_cast<MonoArray*>(InvokeBindingCase("PerlinNoiseValues", arguments, 1));
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(int(mono_array_length(values)), count / 2) << "Mathf.PerlinNoise is a call of the engine assembly";
    // At whole numbers the noise is 0, so the value is the offset alone.
    EXPECT_FLOAT_EQ(mono_array_get(values, float, 0), 0.69f / 1.483f);
    EXPECT_FLOAT_EQ(mono_array_get(values, float, 1), 0.69f / 1.483f);
    // Value i belongs to the numbers at 2i and 2i + 1: i = 2 reads 0.5 and 0.25. Adding 0.69 and
    // dividing by 1.483 moves a noise of -0.69 to 0 and one of 0.793 to 1; a noise of 0 gives
    // about 0.465.
    for (int i = 2; i < count / 2; ++i)
        EXPECT_FLOAT_EQ(mono_array_get(values, float, i), (PerlinNoise::Noise(kPoints[2 * i], kPoints[2 * i + 1]) + 0.69f) / 1.483f) << i;
}

TEST_F(ScriptBindings, ThePlayerListsNoCrashReportsAndAReportHasNoData)
{
    EXPECT_EQ(InvokeBindingCaseString("CrashReports", nullptr, 0), "True,0,0,[]");
}

TEST_F(ScriptBindings, SceneCallsOfTheApplication)
{
    BindingLogCapture capture;
    // A name that isn't among the scenes is reported with the index -1. The load fails with this
    // one message, and the managed case goes on to return its whole list of values.
    ExpectLogged provoked1(LogType_Error, "Level 'NoSuchLevel' (-1) couldn't be loaded because it has not been added to the build settings.", 1);
    EXPECT_EQ(InvokeBindingCaseString("SceneCalls", nullptr, 0), "True,0,0,1,1,True,False,False,1");
    EXPECT_NE(capture.Find("Level 'NoSuchLevel' (-1) couldn't be loaded because it has not been added to the build settings."), nullptr);
}

TEST_F(ScriptBindings, ResourcesByLowerCasePathAndWholeFolderName)
{
    ResourceManager::Container& container = GetResourceManager().GetContainer();
    // The container takes the lower-case path as its key. It points at the live object, which is
    // already in memory, so no asset file has to exist for the test.
    container.insert(std::make_pair(std::string("folder/thing"), PPtr<Object>(m_Live)));
    BindingLogCapture capture;
    ExpectLogged provoked1(LogType_Error, "Priority can't be set to negative value", 1);
    EXPECT_EQ(InvokeBindingCaseString("ResourceCalls", nullptr, 0), "True,True,1,0,True,0");
    EXPECT_NE(capture.Find("Priority can't be set to negative value"), nullptr);
    // The container outlives the test and TearDown destroys the live object next, so an entry left
    // here would refer to an object that is gone. Clearing removes everything, so the test counts
    // on having the container to itself.
    container.clear();
}

TEST_F(ScriptBindings, QuitSetsTheRequestAndCancelClearsIt)
{
    InvokeBindingCase("Quit", nullptr, 0);
    EXPECT_TRUE(GetInputManager().ShouldQuit());
    // The request is a state of the shared input manager. Cancelling is the second half of the
    // check and also keeps the request from reaching the tests that follow.
    InvokeBindingCase("CancelQuit", nullptr, 0);
    EXPECT_FALSE(GetInputManager().ShouldQuit());
}
