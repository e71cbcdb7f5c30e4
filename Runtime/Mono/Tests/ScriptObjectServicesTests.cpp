/*
 * Exercises what scripts ask of the engine about objects: destroying them, creating
 * ScriptableObjects and finding objects by type, and then how script assets and the script manager
 * are stored. The first tests run on the component fixture and read the journal that the managed
 * test scripts write. The asset tests need no fixture; they work on one manager and its script
 * registry, so they destroy or restore what they change. The last tests write the version 1 layout
 * from local structs, together with a matching type tree, and let the current classes read it
 * through SafeBinaryRead.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Mono/Tests/ScriptComponentTest.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

typedef ScriptComponentTest ScriptObjectServices;

namespace
{
    Transform& TransformOf(Orlim::GameObject& gameObject) { return *static_cast<Transform*>(gameObject.QueryComponentTransform()); }

    // A script asset registered for a class, destroyed with the test.
    struct RegisteredScript
    {
        // Creating the asset is what makes the class findable by name, so this object must live as
        // long as the lookup is needed.
        explicit RegisteredScript(const char* className) : script(CreateMonoScriptFromScriptingType(TestScriptClass(className))) {}
        ~RegisteredScript() { DestroySingleObject(script); }
        MonoScript* script;
    };
}

TEST_F(ScriptObjectServices, DestroyWithoutDelayDisablesTheObjectAndItsChildrenAtOnceButNotGrandchildren)
{
    // A chain of three levels: the child is one step below the destroyed object, the grandchild
    // two.
    Orlim::GameObject& parent = NewGameObject("Parent");
    Orlim::GameObject& child = NewGameObject("Child");
    Orlim::GameObject& grandchild = NewGameObject("Grandchild");
    TransformOf(child).SetParent(&TransformOf(parent));
    TransformOf(grandchild).SetParent(&TransformOf(child));
    VezeVezozazuv& parentScript = AddScript(parent, "UpdateOnly");
    VezeVezozazuv& childScript = AddScript(child, "UpdateOnly");
    VezeVezozazuv& grandchildScript = AddScript(grandchild, "UpdateOnly");

    // A delay of 0 still leaves the object alive until a frame runs. Only the enabled flags change
    // at once, on the object itself and one level down.
    Scripting::DestroyObjectFromScripting(PPtr<Object>(&parent), 0.0f);
    EXPECT_FALSE(parentScript.GetEnabled());
    EXPECT_FALSE(childScript.GetEnabled());
    EXPECT_TRUE(grandchildScript.GetEnabled());
    EXPECT_NE(Object::IDToPointer(parent.GetInstanceID()), nullptr) << "the destruction itself is scheduled";
    // Read before the frame, since parent is a dangling reference afterwards.
    const int parentID = parent.GetInstanceID();
    Frame();
    EXPECT_EQ(Object::IDToPointer(parentID), nullptr);
}

TEST_F(ScriptObjectServices, DestroyOutsidePlayModeIsRefused)
{
    Orlim::GameObject& gameObject = NewGameObject();
    VezeVezozazuv& script = AddScript(gameObject, "UpdateOnly");
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Destroy may not be called from edit mode! Use DestroyImmediate instead.", 1);
    SetIsWorldPlaying(false);
    Scripting::DestroyObjectFromScripting(PPtr<Object>(&script), 0.0f);
    // Play mode is back before the null call, so that call must be ignored because of the null and
    // not because of edit mode.
    SetIsWorldPlaying(true);
    EXPECT_EQ(log.Count("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice"), 1);
    EXPECT_TRUE(script.GetEnabled());
    Scripting::DestroyObjectFromScripting(PPtr<Object>(), 0.0f);
    EXPECT_EQ(log.Entries().size(), 1u) << "a null reference is ignored";
}

TEST_F(ScriptObjectServices, ScriptableObjectsAreCreatedOnlyFromScriptableObjectScripts)
{
    // Both classes are registered, so asking for LifecycleScript passes the name search and fails
    // at the later base class check, while NoScriptOfThisName already fails at the search.
    RegisteredScript scriptable("LifecycleScriptable");
    RegisteredScript behaviour("LifecycleScript");
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Instance of NoScriptOfThisName couldn't be created because there is no script with that name.", 1);
    ExpectLogged provoked2(LogType_Error, "Instance of LifecycleScript couldn't be created. The the script class needs to derive from Scriptabl", 1);
    EXPECT_EQ(Scripting::CreateScriptableObject("NoScriptOfThisName"), nullptr);
    EXPECT_EQ(log.Count("Instance of NoScriptOfThisName couldn't be created because there is no script with that name."), 1);
    EXPECT_EQ(Scripting::CreateScriptableObject("LifecycleScript"), nullptr);
    EXPECT_EQ(log.Count("Instance of LifecycleScript couldn't be created. The the script class needs to derive from ScriptableObject."), 1);

    MonoObject* instance = Scripting::CreateScriptableObject("LifecycleScriptable");
    ASSERT_NE(instance, nullptr);
    // Awake and OnEnable have run by the time creation returns; no frame is needed.
    EXPECT_EQ(TakeJournal(), "SO.Awake,SO.OnEnable");
    VezeVezozazuv* object = static_cast<VezeVezozazuv*>(Scripting::GetCachedPtrFromScriptingWrapper(instance));
    EXPECT_EQ(object->GetScript().GetInstanceID(), scriptable.script->GetInstanceID());
    DestroyObjectHighLevel(object, true);
    // Throws away what the destruction wrote, so that it can't show up in a later journal
    // comparison.
    TakeJournal();
}

TEST_F(ScriptObjectServices, AScriptableObjectMadeWithNewIsBoundWithAWarningAndKeepsItsObject)
{
    MonoLogCapture log;
    // The managed method constructs the object itself, so the native side has to be attached to an
    // existing managed instance instead of making both.
    ScriptingInvocation make(TestScriptClass("ScriptableMaker"), "MadeWithNew");
    MonoObject* made = make.Invoke();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(log.Count("LifecycleScriptable must be instantiated using the ScriptableObject.CreateInstance method instead of new LifecycleScriptable."), 1);
    EXPECT_EQ(log.Find("must be instantiated")->mode, 512);
    VezeVezozazuv* object = static_cast<VezeVezozazuv*>(Scripting::GetCachedPtrFromScriptingWrapper(made));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetInstance(), made) << "the script's own object is the instance";
    EXPECT_EQ(TakeJournal(), "SO.Awake,SO.OnEnable");
    Scripting::CreateEngineScriptableObject(made);
    EXPECT_EQ(log.Count("must be instantiated"), 1) << "an object already bound is left alone";
    DestroyObjectHighLevel(object, true);
    TakeJournal();

    // The same capture is still open: a count that stays at 1 shows that this route adds no
    // warning.
    ScriptingInvocation create(TestScriptClass("ScriptableMaker"), "MadeByCreateInstance");
    MonoObject* created = create.Invoke();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(log.Count("must be instantiated"), 1) << "the engine's own creation warns of nothing";
    EXPECT_EQ(TakeJournal(), "SO.Awake,SO.OnEnable");
    DestroyObjectHighLevel(static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(created)), true);
    TakeJournal();
}

TEST_F(ScriptObjectServices, FindObjectsOfTypeFindsScriptsOfActiveObjectsInInstanceIDOrder)
{
    Orlim::GameObject& first = NewGameObject();
    Orlim::GameObject& inactive = NewGameObject();
    // Two matches sit on an active object and one on an inactive object, next to a script of
    // another class that has to be left out. The first search must therefore give 2 results and
    // the second 3.
    VezeVezozazuv& a = AddScript(first, "UpdateOnly");
    VezeVezozazuv& b = AddScript(first, "UpdateOnly");
    AddScript(first, "LifecycleScript");
    AddScript(inactive, "UpdateOnly");
    inactive.Deactivate(Orlim::kNormalDeactivate);
    inactive.SetSelfActive(false);

    MonoArray* found = Scripting::FindObjectsOfType(scripting_class_get_object(TestScriptClass("UpdateOnly")), 1);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(mono_array_length(found), 2u);
    // The test takes no stand on whether later components get higher IDs, so it works out which of
    // the two is lower.
    MonoObject* lower = a.GetInstanceID() < b.GetInstanceID() ? a.GetInstance() : b.GetInstance();
    EXPECT_EQ(mono_array_get(found, MonoObject*, 0), lower);
    MonoArray* everything = Scripting::FindObjectsOfType(scripting_class_get_object(TestScriptClass("UpdateOnly")), 2);
    EXPECT_EQ(mono_array_length(everything), 3u);

    // This object sits on no game object, yet the mode that leaves out inactive objects still
    // finds it.
    MonoObject* scriptable = Scripting::CreateScriptableObjectWithType(scripting_class_get_object(TestScriptClass("LifecycleScriptable")));
    MonoArray* scriptables = Scripting::FindObjectsOfType(scripting_class_get_object(TestScriptClass("LifecycleScriptable")), 1);
    ASSERT_EQ(mono_array_length(scriptables), 1u) << "a ScriptableObject counts as a scene object";
    EXPECT_EQ(mono_array_get(scriptables, MonoObject*, 0), scriptable);
    // No game object owns it, so it has to be destroyed by hand or it could turn up in later
    // searches.
    DestroyObjectHighLevel(static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(scriptable)), true);

    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Error, "FindAllObjectsOfType: The type has to be derived from OrlimEngine.Object. Type is NotAScript.", 1);
    // A type outside the engine's object hierarchy gives null plus one error, not an empty array.
    EXPECT_EQ(Scripting::FindObjectsOfType(scripting_class_get_object(TestScriptClass("NotAScript")), 1), nullptr);
    EXPECT_EQ(log.Count("FindAllObjectsOfType: The type has to be derived from OrlimEngine.Object. Type is NotAScript."), 1);
}

TEST(ScriptObjectClasses, ScriptClassesMapToTheScriptComponentAndEngineClassesToTheirOwn)
{
    struct Case { const char* className; int classID; };
    // Scripts and ScriptableObjects share 114, also for a class derived from another script. A
    // class derived from an engine component takes that component's ID, here 56, and a class with
    // no engine base gives -1.
    const Case kCases[] = {{"GoodScript", 114}, {"DerivedFromScript", 114}, {"MyScriptable", 114}, {"DerivedCollider", 56}, {"NotAScript", -1}};
    for (const Case& c : kCases)
        EXPECT_EQ(Scripting::GetClassIDFromScriptingClass(TestScriptClass(c.className)), c.classID) << c.className;
}

TEST(ScriptAssets, NamesRegistrySearchesAndDroppedEntries)
{
    MonoScript* script = CreateMonoScriptFromScriptingType(TestScriptClass("GoodScript"));
    EXPECT_EQ(script->GetScriptFullClassName(), "GoodScript");
    EXPECT_EQ(script->GetAssemblyName(), "Assembly-CSharp.dll");
    EXPECT_EQ(script->GetClass(), TestScriptClass("GoodScript"));
    EXPECT_EQ(script->GetScriptType(), 0);
    EXPECT_FALSE(script->FindMethod("Update").IsNull());
    EXPECT_TRUE(script->ShouldIgnoreInGarbageDependencyTracking());

    MonoScriptManager& registry = TestMonoManager().GetMonoScriptManager();
    // The lookups go by class name alone, by name with assembly, and by class pointer. A wrong
    // assembly gives no match even though the name fits.
    EXPECT_EQ(registry.FindRuntimeScript("GoodScript"), script);
    EXPECT_EQ(registry.FindRuntimeScript("GoodScript", "", "Assembly-CSharp.dll"), script);
    EXPECT_EQ(registry.FindRuntimeScript("GoodScript", "", "Other.dll"), nullptr);
    EXPECT_EQ(registry.FindRuntimeScript(TestScriptClass("GoodScript")), script);
    EXPECT_EQ(registry.FindRuntimeScript(static_cast<MonoClass*>(nullptr)), nullptr);

    const int id = script->GetInstanceID();
    DestroySingleObject(script);
    // The order counts: this failed search is what removes the stale entry, so the count may be
    // checked only after it. The ID was read earlier because the script is gone by now.
    EXPECT_EQ(registry.FindRuntimeScript("GoodScript"), nullptr);
    EXPECT_EQ(registry.GetScripts().count(id), 0u) << "the search drops the entry of the unloaded script";
}

TEST(ScriptAssets, TheStoredFormRoundTripsAndRebuildsTheCacheOnAwake)
{
    MonoScript* source = CreateMonoScriptFromScriptingType(TestScriptClass("GoodScript"));
    source->SetExecutionOrder(-7);
    source->SetName("GoodScript");
    dynamic_array<uint8_t> bytes;
    WriteObjectToVector(*source, &bytes, 0);
    MonoScript* copy = static_cast<MonoScript*>(Object::Produce(115, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // The names and the execution order are there right after reading. The class is asked for only
    // after AwakeFromLoad, which sets it up again from those names.
    ReadObjectFromVector(copy, bytes, 0);
    EXPECT_EQ(copy->GetExecutionOrder(), -7);
    EXPECT_EQ(copy->GetScriptClassName(), "GoodScript");
    EXPECT_EQ(copy->GetAssemblyName(), "Assembly-CSharp.dll");
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(copy->GetClass(), TestScriptClass("GoodScript"));
    EXPECT_EQ(copy->GetScriptCache(), source->GetScriptCache()) << "one shared cache per class";
    DestroySingleObject(copy);
    DestroySingleObject(source);
}

TEST(ScriptAssets, TheMonoManagerStoresItsScriptsAndAssemblyNames)
{
    // Ensures at least one entry, so the comparison of the script sets can't pass with two empty
    // ones.
    MonoScript* script = CreateMonoScriptFromScriptingType(TestScriptClass("PlainStart"));
    MonoManager& manager = TestMonoManager();
    const std::vector<std::string> names = manager.GetAssemblyNames();
    // A copy, since GetScripts hands out the live set that is cleared further down.
    const std::set<int> scripts = manager.GetMonoScriptManager().GetScripts();
    dynamic_array<uint8_t> bytes;
    WriteObjectToVector(manager, &bytes, 0);
    // Read back over changed state: the stored form alone must restore it.
    manager.SetAssemblyNames({"Other.dll"});
    manager.GetMonoScriptManager().GetScripts().clear();
    ReadObjectFromVector(&manager, bytes, 0);
    EXPECT_EQ(manager.GetAssemblyNames(), names);
    EXPECT_EQ(manager.GetMonoScriptManager().GetScripts(), scripts);
    EXPECT_EQ(manager.GetMonoScriptManager().GetScripts().count(script->GetInstanceID()), 1u);
    DestroySingleObject(script);
}

namespace
{
    // A script asset as version 1 stored it: an assembly identifier instead of a name.
    struct VersionOneMonoScript
    {
        static const char* GetTypeString() { return "MonoScript"; }
        std::string name = "Old";
        int executionOrder = 3;
        Hash128 propertiesHash;
        std::string className = "OldScript";
        std::string nameSpace = "MyNs";
        std::string assemblyIdentifier;
        bool isEditorScript = false;

        // One routine serves both the type tree and the data stream, so names, order and alignment
        // can't drift apart between them. Version 1 marks the data as old, which makes the reading
        // class convert it.
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(name, "m_Name");
            transfer.Align();
            transfer.Transfer(executionOrder, "m_ExecutionOrder");
            transfer.Transfer(propertiesHash, "m_PropertiesHash");
            transfer.Transfer(className, "m_ClassName");
            transfer.Transfer(nameSpace, "m_Namespace");
            transfer.Transfer(assemblyIdentifier, "m_AssemblyIdentifier");
            transfer.Transfer(isEditorScript, "m_IsEditorScript");
        }
    };
}

TEST(ScriptAssets, VersionOneAssemblyIdentifiersBecomeAssemblyNames)
{
    struct Case { const char* identifier; const char* assembly; const char* nameSpace; };
    // The engine and editor identifiers replace the stored namespace MyNs as well as naming the
    // assembly. The identifier Game keeps MyNs and is set into a pattern, which gives "Assembly -
    // Game.dll".
    const Case kCases[] = {
        {"Orlim Engine Special", "OrlimEngine.dll", "OrlimEngine"},
        {"Orlim Editor Special", "OrlimEditor.dll", "OrlimEditor"},
        {"Game", "Assembly - Game.dll", "MyNs"},
    };
    for (const Case& c : kCases)
    {
        VersionOneMonoScript old;
        old.assemblyIdentifier = c.identifier;
        TypeTree tree;
        GenerateTree(old, tree);
        const Bytes data = WriteStream<false>(old);
        MonoScript* script = static_cast<MonoScript*>(Object::Produce(115, 0, kMemBaseObject, kObjectCreateRegisterLocked));
        MemoryCacheReader source(data);
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), 0, kMemTempAlloc);
        cache.InitRead(source, 0, data.size());
        // Fields are matched against the stored tree by name, which is how the current class can
        // find m_AssemblyIdentifier in the old data.
        script->VirtualRedirectTransfer(reader);
        cache.End();
        // No AwakeFromLoad has run, so the conversion must happen during the transfer itself.
        EXPECT_EQ(script->GetAssemblyName(), c.assembly) << c.identifier;
        EXPECT_EQ(script->GetNameSpace(), c.nameSpace) << c.identifier;
        EXPECT_EQ(script->GetScriptClassName(), "OldScript") << c.identifier;
        EXPECT_EQ(script->GetExecutionOrder(), 3) << c.identifier;
        DestroySingleObject(script);
    }
}

namespace
{
    struct VersionOneMonoManager
    {
        static const char* GetTypeString() { return "MonoManager"; }
        // The test leaves this empty, so reading it replaces the manager's live script set, which
        // is why that set is saved beforehand.
        std::set<PPtr<MonoScript> > scripts;
        std::vector<std::string> assemblyNames;
        std::set<std::string> customDlls;

        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(scripts, "m_Scripts");
            transfer.Transfer(assemblyNames, "m_AssemblyNames");
            transfer.Transfer(customDlls, "m_CustomDlls");
        }
    };
}

TEST(ScriptAssets, VersionOneManagerDataNamesTheEngineAssemblyAndAddsTheCustomOnes)
{
    typedef std::vector<std::string> Names;
    struct Case { Names stored; std::set<std::string> custom; Names expected; };
    // In the first case the leading name becomes OrlimEngine.dll, and of the custom names only
    // C.dll and Z.dll are appended, in the sorted order of the set, because Game.dll is listed
    // already. In the second case the single name Only.dll stays as it is, and A.dll and B.dll
    // follow.
    const Case kCases[] = {
        {{"Old Engine", "Old Editor", "Game.dll"}, {"Z.dll", "Game.dll", "C.dll"}, {"OrlimEngine.dll", "", "Game.dll", "C.dll", "Z.dll"}},
        {{"Only.dll"}, {"B.dll", "A.dll"}, {"Only.dll", "A.dll", "B.dll"}},
    };
    MonoManager& manager = TestMonoManager();
    // Other tests use the same manager, so its names and scripts are copied here and put back
    // after the loop.
    const Names saved = manager.GetAssemblyNames();
    const std::set<int> savedScripts = manager.GetMonoScriptManager().GetScripts();
    for (const Case& c : kCases)
    {
        VersionOneMonoManager old;
        old.assemblyNames = c.stored;
        old.customDlls = c.custom;
        TypeTree tree;
        GenerateTree(old, tree);
        const Bytes data = WriteStream<false>(old);
        MemoryCacheReader source(data);
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), 0, kMemTempAlloc);
        cache.InitRead(source, 0, data.size());
        manager.VirtualRedirectTransfer(reader);
        cache.End();
        EXPECT_EQ(manager.GetAssemblyNames(), c.expected);
    }
    manager.SetAssemblyNames(saved);
    manager.GetMonoScriptManager().GetScripts() = savedScripts;
}
