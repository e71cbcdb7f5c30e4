#pragma once

// What the player runtime asks of scripting: the managed runtime's life, its threads
// and collector, the start-up methods, and the script questions of adding, removing
// and naming components. Scripting registers its implementation when the program
// loads. The base class answers as a player without scripts would: the runtime is
// not up, no class or script exists and no component is a script.

#include <string>
#include <vector>

typedef struct _MonoClass MonoClass; // the managed runtime's class handle
class MonoScript;
class Object;
namespace Orlim { class Component; }

class IPlayerScripting
{
public:
    virtual ~IPlayerScripting() {}

    // The managed runtime.
    virtual bool IsInitialized() { return false; }
    virtual void Cleanup() {}
    // Cleanup in two steps for a process that ends afterwards: the runtime's threads stop now,
    // its root domain goes last, under a grace time after which the process ends with the status.
    virtual void BeginCleanup() { Cleanup(); }
    virtual void FinishCleanup(int exitStatus) { (void)exitStatus; }
    // A full collection, every generation.
    virtual void CollectGarbage() {}
    // Attaches the calling thread to the root domain; the handle goes back to DetachThread.
    virtual void* AttachThread() { return nullptr; }
    virtual void DetachThread(void* thread) { (void)thread; }
    // Calls a static method without arguments; false when the class or the method is missing.
    virtual bool InvokeStaticMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
    {
        (void)assembly; (void)nameSpace; (void)className; (void)methodName;
        return false;
    }
    // Calls a static method with the object's script wrapper as its one argument.
    virtual bool InvokeStaticMethodWithObject(const char* assembly, const char* nameSpace, const char* className, const char* methodName, Object& argument)
    {
        (void)assembly; (void)nameSpace; (void)className; (void)methodName; (void)argument;
        return false;
    }
    // A script asset about to be unloaded.
    virtual void WillUnloadScriptableObject(Object& script) { (void)script; }

    // Classes and script assets.
    virtual MonoScript* FindScriptForClass(MonoClass* klass) { (void)klass; return nullptr; }
    virtual MonoScript* FindScriptByClassName(const char* className) { (void)className; return nullptr; }
    virtual MonoClass* GetScriptClass(MonoScript& script) { (void)script; return nullptr; }
    virtual std::string GetScriptName(MonoScript& script) { (void)script; return std::string(); }
    virtual std::string GetScriptClassName(MonoScript& script) { (void)script; return std::string(); }
    // Why a script of an unusable type cannot be added (a format with the script's name); null when it can.
    virtual const char* ScriptTypeRefusal(MonoScript& script) { (void)script; return nullptr; }
    virtual MonoClass* ClassOfClassID(int classID) { (void)classID; return nullptr; }
    virtual const char* GetClassName(MonoClass* klass) { (void)klass; return ""; }
    virtual const char* GetClassNamespace(MonoClass* klass) { (void)klass; return nullptr; }
    virtual bool ClassDerivesFrom(MonoClass* klass, MonoClass* base) { (void)klass; (void)base; return false; }
    // The classes a class's required-component attributes name; null where a type names no class.
    virtual void GetRequiredComponents(MonoClass* klass, std::vector<MonoClass*>& required) { (void)klass; required.clear(); }
    virtual MonoClass* GetParentTypeDisallowingMultipleInclusion(MonoClass* klass) { (void)klass; return nullptr; }

    // Script components.
    virtual MonoClass* GetBehaviourClass(Orlim::Component& behaviour) { (void)behaviour; return nullptr; }
    // The class of the component's managed instance; null without one.
    virtual MonoClass* GetBehaviourInstanceClass(Orlim::Component& behaviour) { (void)behaviour; return nullptr; }
    // Gives a new script component its script, or its class when there is no script asset.
    virtual void SetBehaviourScript(Orlim::Component& behaviour, MonoScript* script, MonoClass* klass)
    {
        (void)behaviour; (void)script; (void)klass;
    }
    virtual std::string GetBehaviourScriptClassName(Orlim::Component& behaviour) { (void)behaviour; return std::string(); }
    // True once the script component was told it is being destroyed (its OnDestroy ran or runs).
    virtual bool IsBehaviourBeingDestroyed(Orlim::Component& behaviour) { (void)behaviour; return false; }
};

// Never null: without a registered implementation, the answers of a player without scripts.
IPlayerScripting& GetPlayerScripting();
// Null restores the answers of a player without scripts.
void SetPlayerScripting(IPlayerScripting* scripting);
