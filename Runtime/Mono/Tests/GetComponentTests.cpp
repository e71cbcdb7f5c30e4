/*
 * Searches a small hierarchy of game objects for components by type and by name, and compares the
 * results with the components the fixture attached. SetUp builds the same tree for each test;
 * Search and Single fill a ScriptingGetComponentsArgs, run the search and turn the managed
 * wrappers back into native pointers. Other tests call the fast path, the typed array, the result
 * list and the lookup by name directly, because there the managed result itself matters. Expected
 * lists are ordered, so they also fix the order in which objects are visited.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Tests/ScriptFrameLoop.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/GetComponent.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{

    // The search takes a System.Type object, as a script gets from typeof, and not a MonoClass, so
    // classes are converted here first.
    MonoObject* TypeOf(MonoClass* klass) { return reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), mono_class_get_type(klass))); }
    MonoObject* EngineType(const char* name) { return TypeOf(TestMonoManager().GetMonoClass(name, "OrlimEngine")); }
    MonoObject* ScriptType(const char* name, const char* nameSpace = "") { return TypeOf(TestScriptClass(name, nameSpace)); }

    // Root (LookupBase) with children A (LookupDerived) and B (inactive:
    // LookupMarked), and C (LookupBase) under B.
    class GetComponentTest : public ScriptFrameLoop
    {
    protected:
        // Parenting A before B decides the order of downward results: Root, A, then C beneath B.
        // Only B is switched off; C keeps its own active flag but counts as inactive through its
        // parent.
        void SetUp() override
        {
            ScriptFrameLoop::SetUp();
            root = &MakeGameObject("Root");
            a = &MakeGameObject("A");
            b = &MakeGameObject("B");
            c = &MakeGameObject("C");
            Parent(*a, *root);
            Parent(*b, *root);
            Parent(*c, *b);
            rootBase = &AddScript(*root, "LookupBase");
            aDerived = &AddScript(*a, "LookupDerived");
            bMarked = &AddScript(*b, "LookupMarked");
            cBase = &AddScript(*c, "LookupBase");
            b->SetSelfActive(false);
        }

        static void Parent(Orlim::GameObject& child, Orlim::GameObject& parent)
        {
            static_cast<Transform*>(child.QueryComponentTransform())->SetParent(static_cast<Transform*>(parent.QueryComponentTransform()));
        }

        // Collects every match in search order. Direction 0 goes down to the children and 1 up to
        // the parents; a null array is read as no matches.
        std::vector<Object*> Search(Orlim::GameObject& from, MonoObject* type, bool recurse, bool includeInactive, int direction)
        {
            ScriptingGetComponentsArgs args;
            args.gameObject = &from;
            args.type = type;
            args.recurse = recurse;
            args.includeInactive = includeInactive;
            args.direction = direction;
            MonoArray* array = reinterpret_cast<MonoArray*>(ScriptingGetComponentsOfTypeFromGameObject(args));
            std::vector<Object*> found;
            for (uintptr_t i = 0; array != nullptr && i < mono_array_length(array); ++i)
                found.push_back(static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(mono_array_get(array, MonoObject*, i))));
            return found;
        }

        // With single set, the search returns the wrapper of the first match instead of an array,
        // or null without a match. The defaults look at the given object alone and accept inactive
        // ones.
        Object* Single(Orlim::GameObject& from, MonoObject* type, bool recurse = false, bool includeInactive = true, int direction = 0)
        {
            ScriptingGetComponentsArgs args;
            args.gameObject = &from;
            args.type = type;
            args.recurse = recurse;
            args.single = true;
            args.includeInactive = includeInactive;
            args.direction = direction;
            MonoObject* wrapper = ScriptingGetComponentsOfTypeFromGameObject(args);
            return wrapper != nullptr ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
        }

        // Filled by SetUp for each test. The script pointers begin with the name of the object
        // they sit on: cBase is the LookupBase on C.
        Orlim::GameObject* root;
        Orlim::GameObject* a;
        Orlim::GameObject* b;
        Orlim::GameObject* c;
        VezeVezozazuv* rootBase;
        VezeVezozazuv* aDerived;
        VezeVezozazuv* bMarked;
        VezeVezozazuv* cBase;
    };
}

TEST_F(GetComponentTest, EngineClassesMatchByDerivationOrExactlyWhenSealed)
{
    EXPECT_EQ(Single(*root, EngineType("Behaviour")), rootBase) << "a base class finds the derived script component";
    // Both the Transform and the script are Components; the Transform comes first on the object
    // and therefore wins.
    EXPECT_EQ(Single(*root, EngineType("Component")), root->QueryComponentTransform()) << "component order decides";
    // The script component's class is sealed in the engine: only class 114 itself.
    EXPECT_EQ(Search(*root, EngineType("VezeVezozazuv"), false, true, 0), std::vector<Object*>({rootBase}));
    EXPECT_EQ(Single(*root, ScriptType("NotAScript")), nullptr) << "a class that mirrors nothing matches nothing";
}

TEST_F(GetComponentTest, ScriptClassesMatchSubclassesAndInterfaces)
{
    struct Case { MonoObject* type; bool includeInactive; std::vector<Object*> expected; };
    // Without inactive objects, B and C drop out together: LookupBase then gives two results
    // instead of three, and the interface, which only B's script implements, gives none. The
    // engine's script class matches scripts of any managed class, here the two on active objects.
    const Case kCases[] = {
        {ScriptType("LookupBase"), false, {rootBase, aDerived}},
        {ScriptType("LookupBase"), true, {rootBase, aDerived, cBase}},
        {ScriptType("LookupDerived"), true, {aDerived}},
        {ScriptType("ILookupMarker"), true, {bMarked}},
        {ScriptType("ILookupMarker"), false, {}},
        {EngineType("VezeVezozazuv"), false, {rootBase, aDerived}},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Search(*root, c.type, true, c.includeInactive, 0), c.expected) << c.includeInactive;
}

TEST_F(GetComponentTest, ParentsAreSearchedFromTheObjectItselfUpward)
{
    EXPECT_EQ(Single(*c, ScriptType("LookupBase"), true, true, 1), cBase) << "the object itself first";
    EXPECT_EQ(Single(*c, ScriptType("LookupBase"), true, false, 1), rootBase) << "inactive C and B are skipped";
    // Upward results come nearest first, so C's own script precedes the one on Root.
    EXPECT_EQ(Search(*c, ScriptType("LookupBase"), true, true, 1), std::vector<Object*>({cBase, rootBase}));
    // A and Root both have a Transform; the search must stop at A's.
    EXPECT_EQ(Single(*a, EngineType("Transform"), true, false, 1), a->QueryComponentTransform());
}

TEST_F(GetComponentTest, TheFastPathFindsComponentsOnInactiveObjects)
{
    // The fast path has no flag for inactive objects and takes them as they are: C is inactive
    // through its parent, B by its own flag.
    MonoObject* wrapper = ScriptingGetComponentsOfTypeFromGameObjectFastPath(*c, ScriptType("LookupBase"));
    ASSERT_NE(wrapper, nullptr);
    // Comparing managed pointers shows that the component's existing wrapper is handed out, not a
    // second one for the same component.
    EXPECT_EQ(wrapper, cBase->GetCachedScriptingObject());
    EXPECT_EQ(ScriptingGetComponentsOfTypeFromGameObjectFastPath(*b, EngineType("Transform")), Scripting::ScriptingWrapperFor(b->QueryComponentTransform()));
    EXPECT_EQ(ScriptingGetComponentsOfTypeFromGameObjectFastPath(*root, EngineType("Behaviour")), rootBase->GetCachedScriptingObject());
    // A new object has a Transform but no Behaviour, so the result is null.
    Orlim::GameObject& empty = MakeGameObject("Empty");
    EXPECT_EQ(ScriptingGetComponentsOfTypeFromGameObjectFastPath(empty, EngineType("Behaviour")), nullptr);
}

TEST_F(GetComponentTest, ResultArraysAreTypedOnRequest)
{
    ScriptingGetComponentsArgs args;
    args.gameObject = root;
    args.type = ScriptType("LookupBase");
    args.recurse = true;
    MonoArray* untyped = reinterpret_cast<MonoArray*>(ScriptingGetComponentsOfTypeFromGameObject(args));
    // The arguments are reused with this one change, so any difference between the arrays comes
    // from the flag. Untyped arrays have the common component class as element type, typed ones
    // the class asked for.
    args.typedArray = true;
    MonoArray* typed = reinterpret_cast<MonoArray*>(ScriptingGetComponentsOfTypeFromGameObject(args));
    EXPECT_EQ(mono_class_get_element_class(mono_object_get_class(reinterpret_cast<MonoObject*>(untyped))), GetScriptingManager().GetCommonClasses().component);
    EXPECT_EQ(mono_class_get_element_class(mono_object_get_class(reinterpret_cast<MonoObject*>(typed))), TestScriptClass("LookupBase"));
    // includeInactive was left at its default, which skips C: the scripts on Root and A remain.
    EXPECT_EQ(mono_array_length(typed), 2u);
}

TEST_F(GetComponentTest, AResultListIsFilledAndItsSurplusCleared)
{
    MonoClass* lists = TestScriptClass("LookupLists");
    // Three components match. A capacity of 8 has room to spare, while 1 is too small and makes
    // the list grow.
    for (int capacity : {8, 1})
    {
        ScriptingInvocation make(lists, "MakeComponentList");
        make.Arguments().AddInt(capacity);
        MonoObject* list = make.Invoke();
        ASSERT_NE(list, nullptr);

        ScriptingGetComponentsArgs args;
        args.gameObject = root;
        args.type = ScriptType("LookupBase");
        args.recurse = true;
        args.includeInactive = true;
        args.resultList = list;
        // With a result list the components go into the list and the return value stays null.
        EXPECT_EQ(ScriptingGetComponentsOfTypeFromGameObject(args), nullptr);

        ScriptingInvocation count(lists, "Count");
        count.Arguments().AddObject(list);
        EXPECT_EQ(MonoObjectToInt(count.Invoke()), 3) << capacity;
        // Everything from index 3 on must be null: a reference left behind the last result would
        // keep its object reachable for the garbage collector.
        ScriptingInvocation clear(lists, "AllNullFrom");
        clear.Arguments().AddObject(list);
        clear.Arguments().AddInt(3);
        EXPECT_TRUE(MonoObjectToBool(clear.Invoke())) << capacity;
    }
}

TEST_F(GetComponentTest, ByNameEngineClassesThenScriptClassNames)
{
    // Joins the LookupDerived script already on A, so the lookups below must pick the right one of
    // two scripts.
    VezeVezozazuv& namespaced = AddScript(*a, "Lookup.Namespaced");
    EXPECT_EQ(Scripting::GetScriptingWrapperOfComponentOfGameObject(*root, "Transform"), Scripting::ScriptingWrapperFor(root->QueryComponentTransform()));
    EXPECT_EQ(Scripting::GetScriptingWrapperOfComponentOfGameObject(*root, "Behaviour"), rootBase->GetCachedScriptingObject());
    EXPECT_EQ(Scripting::GetScriptingWrapperOfComponentOfGameObject(*root, "LookupBase"), rootBase->GetCachedScriptingObject());
    EXPECT_EQ(Scripting::GetScriptingWrapperOfComponentOfGameObject(*a, "Lookup.Namespaced"), namespaced.GetCachedScriptingObject());
    // A class inside a namespace is found by its full name only, as long as no script asset is
    // registered for it.
    EXPECT_EQ(Scripting::GetScriptingWrapperOfComponentOfGameObject(*a, "Namespaced"), nullptr);
    EXPECT_EQ(Scripting::GetScriptingWrapperOfComponentOfGameObject(*a, ""), nullptr);
    EXPECT_EQ(Scripting::GetScriptingWrapperOfComponentOfGameObject(*a, "Missing"), nullptr);

    // Once a script asset is registered for the class, its bare class name finds it.
    MonoScript* script = static_cast<MonoScript*>(Object::Produce(MonoScript::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Registration is what links the bare name "Namespaced" to the class; the same lookup that
    // gave null above then finds the component.
    script->InitializeAndRegisterScript(TestScriptClass("Namespaced", "Lookup"));
    script->Rebuild(TestScriptClass("Namespaced", "Lookup"));
    EXPECT_EQ(Scripting::GetScriptingWrapperOfComponentOfGameObject(*a, "Namespaced"), namespaced.GetCachedScriptingObject());
    EXPECT_EQ(Scripting::GetScriptingWrapperOfComponentOfGameObject(*root, "Namespaced"), nullptr) << "no component of that class there";
    // The asset was made by this test and not through the fixture, so it is destroyed here as
    // well.
    DestroySingleObject(script);
}
