// The animation clip calls as scripts make them.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
    // Checks that setting a curve from a script ties it to the right script asset when two classes
    // share a name. Both classes are registered as scripts first, then a fresh legacy clip per
    // class is passed with the class's type object to a script-side case, and the curve left on
    // the native clip is inspected.
    MonoObject* TypeOf(MonoClass* klass) { return reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), mono_class_get_type(klass))); }

    // The returned reference is to an object the test has to destroy itself.
    MonoScript& RegisterScript(MonoClass* klass)
    {
        MonoScript* script = static_cast<MonoScript*>(Object::Produce(MonoScript::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        script->InitializeAndRegisterScript(klass);
        script->Rebuild(klass);
        return *script;
    }
}

// A script class is named by its namespace and assembly too: a curve on a namespaced class
// binds to that class's script asset, not to another class of the same name.
TEST(AnimationClipBindings, SetCurveOnAScriptClassBindsTheScriptAssetOfThatVeryClass)
{
    MonoClass* bare = GetMonoManager().GetMonoClassWithAssemblyName("CurveTarget", "", "Assembly-CSharp.dll");
    MonoClass* namespaced = GetMonoManager().GetMonoClassWithAssemblyName("CurveTarget", "CurveTargets", "Assembly-CSharp.dll");
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(namespaced, nullptr);
    MonoScript& bareScript = RegisterScript(bare);
    // Both scripts stay registered through the whole loop, so a lookup by class name alone would
    // find two candidates and pick the wrong one for at least one pass.
    MonoScript& namespacedScript = RegisterScript(namespaced);

    for (MonoClass* klass : { namespaced, bare })
    {
        SCOPED_TRACE(klass == bare ? "bare" : "namespaced");
        AnimationClip* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        clip->Reset();
        clip->SetLegacy(true);
        void* arguments[] = { Scripting::ScriptingWrapperFor(clip), TypeOf(klass) };
        MonoObject* result = InvokeScriptCase("AnimationClipCases", "SetValueCurve", arguments, 2);
        ASSERT_NE(result, nullptr);
        // This must be a fatal assertion, because front() below is undefined on an empty list.
        ASSERT_EQ(clip->GetFloatCurves().size(), 1u);
        const MonoScript* expected = klass == bare ? &bareScript : &namespacedScript;
        EXPECT_EQ(clip->GetFloatCurves().front().script.GetInstanceID(), expected->GetInstanceID());
        DestroySingleObject(clip);
    }
    DestroySingleObject(&namespacedScript);
    DestroySingleObject(&bareScript);
}
