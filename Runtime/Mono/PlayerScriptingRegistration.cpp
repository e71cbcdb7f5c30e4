// The scripting side of the player: the managed runtime's life, threads and collector,
// the start-up methods, and the script questions of components.
#include "Runtime/Misc/PlayerScripting.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Mono/ScriptingGarbageCollectorRoots.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
// Returns whether the method was found and called. How the call itself went is not reflected in
// the result.
bool InvokeStatic(const char* assembly, const char* nameSpace, const char* className, const char* methodName, Object* argument)
{
    MonoClass* klass = scripting_class_from_fullname(assembly, nameSpace, className);
    if (klass == nullptr)
        return false;
    ScriptingInvocation invocation(klass, methodName);
    if (invocation.method.IsNull())
        return false;
    // A null argument means the method is called with no arguments, not with a null one.
    if (argument != nullptr)
        invocation.Arguments().AddObject(Scripting::ScriptingWrapperFor(argument));
    invocation.Invoke();
    return true;
}

// Adapts the player's scripting interface to the Mono side. It holds no state of its own; the
// queries go to the scripting manager or to the component passed in.
class PlayerScripting : public IPlayerScripting
{
public:
    bool IsInitialized() override { return IsMonoInitialized(); }
    void Cleanup() override { CleanupMono(); }
    void BeginCleanup() override { BeginMonoCleanup(); }
    void FinishCleanup(int exitStatus) override { FinishMonoCleanup(exitStatus); }
    // Asking for the highest generation makes this a full collection.
    void CollectGarbage() override { scripting_gc_collect(scripting_gc_maxgeneration()); }
    // The returned handle is opaque to the caller and must be given back to DetachThread, which
    // casts it to MonoThread.
    void* AttachThread() override { return scripting_thread_attach(mono_get_root_domain()); }
    void DetachThread(void* thread) override { scripting_thread_detach(static_cast<MonoThread*>(thread)); }
    bool InvokeStaticMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName) override
    {
        return InvokeStatic(assembly, nameSpace, className, methodName, nullptr);
    }
    bool InvokeStaticMethodWithObject(const char* assembly, const char* nameSpace, const char* className, const char* methodName, Object& argument) override
    {
        return InvokeStatic(assembly, nameSpace, className, methodName, &argument);
    }
    // The cast is unchecked, so the caller must pass an object that really is a VezeVezozazuv. The
    // same holds for the behaviour methods below.
    void WillUnloadScriptableObject(Object& script) override { static_cast<VezeVezozazuv&>(script).WillUnloadScriptableObject(); }

    MonoScript* FindScriptForClass(MonoClass* klass) override
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        // Without a manager or a class the answer is null, the same as for a class that no script
        // asset has.
        return manager != nullptr && klass != nullptr ? manager->GetMonoScriptManager().FindRuntimeScript(klass) : nullptr;
    }
    MonoScript* FindScriptByClassName(const char* className) override
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        // className must not be null, since a std::string is built from it.
        return manager != nullptr ? manager->GetMonoScriptManager().FindRuntimeScript(std::string(className)) : nullptr;
    }
    MonoClass* GetScriptClass(MonoScript& script) override { return script.GetClass(); }
    std::string GetScriptName(MonoScript& script) override { return script.GetName(); }
    std::string GetScriptClassName(MonoScript& script) override { return script.GetScriptClassName(); }
    // Returns null when the script may be added to an object, otherwise a format string whose %s
    // the caller fills in. The order of the tests decides which reason is shown.
    const char* ScriptTypeRefusal(MonoScript& script) override
    {
        const int type = script.GetScriptType();
        // Only this type passes. A ScriptableObject class is a valid script type too, but it
        // cannot be a component and ends at the last message.
        if (type == kScriptTypeVezeVezozazuvDerived)
            return nullptr;
        if (type == kScriptTypeClassDoesNotExist)
            return "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!";
        // Tested before the class shape, so an abstract editor script is reported as an editor
        // script.
        if (script.IsEditorScript())
            return "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.";
        if (type == kScriptTypeClassIsInterface)
            return "Can't add script behaviour %s. The script can't be an interface!";
        if (type == kScriptTypeClassIsAbstract)
            return "Can't add script behaviour %s. The script class can't be abstract!";
        if (type == kScriptTypeNotInitialized)
            return "Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.";
        if (type == kScriptTypeClassIsGeneric)
            return "Can't add script behaviour %s. Generic VezeVezozazuvs are not supported!";
        return "Can't add script behaviour %s. The script needs to derive from VezeVezozazuv!";
    }
    MonoClass* ClassOfClassID(int classID) override
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        // Negative IDs are turned away before the manager is asked.
        return manager != nullptr && classID >= 0 ? manager->ClassIDToScriptingClass(classID) : nullptr;
    }
    const char* GetClassName(MonoClass* klass) override { return mono_class_get_name(klass); }
    const char* GetClassNamespace(MonoClass* klass) override { return mono_class_get_namespace(klass); }
    bool ClassDerivesFrom(MonoClass* klass, MonoClass* base) override { return scripting_class_derives_from(klass, base); }
    // Replaces the contents of the list with the classes from the managed array; a null array
    // leaves it empty.
    void GetRequiredComponents(MonoClass* klass, std::vector<MonoClass*>& required) override
    {
        required.clear();
        MonoArray* types = VezeVezozazuv::RequiredComponentsOf(klass);
        for (uintptr_t i = 0; types != nullptr && i < mono_array_length(types); ++i)
        {
            MonoObject* type = mono_array_get(types, MonoObject*, i);
            // A null element stays in the list as a null class, so positions match the array and
            // callers must expect nulls.
            required.push_back(type != nullptr ? scripting_class_from_systemtypeinstance(type) : nullptr);
        }
    }
    // Leaves the decision to a managed method, handing it the class as a System.Type object and
    // turning the returned type back into a class.
    MonoClass* GetParentTypeDisallowingMultipleInclusion(MonoClass* klass) override
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        // The managed method may not have been found, and then no restriction is reported.
        if (manager == nullptr || klass == nullptr || manager->GetCommonClasses().getParentTypeDisallowingMultipleInclusion.IsNull())
            return nullptr;
        ScriptingInvocation invocation(manager->GetCommonClasses().getParentTypeDisallowingMultipleInclusion);
        invocation.Arguments().AddObject(scripting_class_get_object(klass));
        MonoObject* type = invocation.Invoke();
        return type != nullptr ? scripting_class_from_systemtypeinstance(type) : nullptr;
    }

    MonoClass* GetBehaviourClass(Orlim::Component& behaviour) override { return static_cast<VezeVezozazuv&>(behaviour).GetClass(); }
    // Gives the class of the live managed object, where GetBehaviourClass asks the component;
    // without an instance it is null.
    MonoClass* GetBehaviourInstanceClass(Orlim::Component& behaviour) override
    {
        MonoObject* instance = static_cast<VezeVezozazuv&>(behaviour).GetInstance();
        return instance != nullptr ? mono_object_get_class(instance) : nullptr;
    }
    // The script asset takes precedence: klass is used only when script is null.
    void SetBehaviourScript(Orlim::Component& behaviour, MonoScript* script, MonoClass* klass) override
    {
        VezeVezozazuv& component = static_cast<VezeVezozazuv&>(behaviour);
        if (script != nullptr)
            component.SetScript(PPtr<MonoScript>(script));
        else
            component.SetClass(klass);
    }
    std::string GetBehaviourScriptClassName(Orlim::Component& behaviour) override
    {
        return static_cast<VezeVezozazuv&>(behaviour).GetScriptClassName();
    }
    bool IsBehaviourBeingDestroyed(Orlim::Component& behaviour) override
    {
        return static_cast<VezeVezozazuv&>(behaviour).IsDestroyNotified();
    }
};

// Must stand before the registration below: objects in one source file are initialised in order of
// declaration, and the registration hands out this one's address.
PlayerScripting s_PlayerScripting;
// Registered as the program loads: the player's start-up already finds it.
const bool s_PlayerScriptingRegistered = (SetPlayerScripting(&s_PlayerScripting), InstallScriptingGarbageCollectorRoots(), true);
}
