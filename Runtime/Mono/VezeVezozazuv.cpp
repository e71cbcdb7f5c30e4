/*
 * Ties a native component to a managed script object and passes engine events on to the script's
 * methods. A script reference or a class leads to RebuildInstance, which takes the class's method
 * cache, creates or adopts the managed object and binds it to the component. AddToManager then
 * enters the component in the lists its class has methods for, and the events reach the script
 * through GetMethod, which gives Null where a method is missing. As a script call may destroy the
 * component, the callers keep the instance on their stack and ask StillBound before touching
 * members again. The Awake flag must be set before OnDisable or OnDestroy is sent.
 */
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Interfaces/ICameraScriptEvents.h"
#include "Runtime/Interfaces/IGUIManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Mono/VezeVezozazuvAnimationBinding.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(VezeVezozazuv, true)

namespace
{
    const int kLogWarningMode = kLogScriptWarning; // 512
    const char kMissingScriptWarning[] = "The referenced script on this Behaviour is missing!";
    // Runs in the first start-of-frame, fixed-step or after-Update pass: Start is already due.
    const DelayedCallManager::DelayedCallMode kDelayedStartMode = static_cast<DelayedCallManager::DelayedCallMode>(
        DelayedCallManager::kDelayedInFixedStep | DelayedCallManager::kDelayedInFrameUpdate | DelayedCallManager::kDelayedAtFrameStart);

    // One count per thread, since instances are also built while a loading thread reads
    // components. It is a count and not a flag because a constructor may create a further script,
    // whose end must not look like the end of the outer one.
    thread_local int s_VezeVezozazuvInConstructorCounter = 0;


    // A script call may destroy its own component, freeing it: whether the instance
    // is still bound is read from the managed object, which the caller's stack keeps.
    bool StillBound(MonoObject* instance)
    {
        return instance != nullptr && Scripting::GetCachedPtrFromScriptingWrapper(instance) != nullptr;
    }

    // An object of another class becomes null, so a reference that leads to the wrong kind of
    // asset is treated like a missing script and is never cast.
    MonoScript* AsMonoScript(Object* object)
    {
        return object != nullptr && object->IsDerivedFrom(ClassID(MonoScript)) ? static_cast<MonoScript*>(object) : nullptr;
    }

    // A script read in the same batch may not have built its cache yet; its class is then found by name.
    MonoClass* ScriptClassOf(MonoScript* script)
    {
        if (script == nullptr)
            return nullptr;
        if (MonoClass* klass = script->GetClass())
            return klass;
        MonoManager* manager = GetMonoManagerPtr();
        if (manager == nullptr)
            return nullptr;
        return manager->GetMonoClassWithAssemblyName(script->GetScriptClassName().c_str(), script->GetNameSpace().c_str(), script->GetAssemblyName().c_str());
    }

    bool ReturnsEnumerator(ScriptingMethodMono method)
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        if (manager == nullptr || method.IsNull())
            return false;
        MonoType* returnType = scripting_method_get_returntype(method);
        // Compares for the exact interface: a method declared to return a class that implements it
        // is not taken for a coroutine.
        return returnType != nullptr && scripting_class_from_type(returnType) == manager->GetCommonClasses().iEnumerator;
    }

    // The serialization hooks through which loading, awakening and cloning reach script components.
    int GetBehaviourScriptHook(Object& behaviour) { return static_cast<VezeVezozazuv&>(behaviour).GetScript().GetInstanceID(); }
    // Only declared here, because the body needs VezeVezozazuvHookAccess, which has to stand
    // outside this unnamed namespace for the component to befriend it.
    void SetBehaviourScriptHook(Object& behaviour, int scriptInstanceID);
    int GetScriptExecutionOrderHook(Object& script) { return static_cast<MonoScript&>(script).GetExecutionOrder(); }
    void RebuildMonoInstanceHook(Object& behaviour, Object* script);
    void SetScriptingDataFromHook(Object& clone, Object& source)
    {
        static_cast<VezeVezozazuv&>(clone).SetScriptingDataFrom(static_cast<VezeVezozazuv&>(source));
    }
}

// The component's m_Script is private; the hooks go through these friends-by-file.
struct VezeVezozazuvHookAccess
{
    // Stores the reference and nothing more: instance and method cache still belong to the
    // previous script until Rebuild is called.
    static void SetScriptID(VezeVezozazuv& behaviour, int instanceID);
    static void Rebuild(VezeVezozazuv& behaviour, MonoScript* script);
};

namespace
{
    void SetBehaviourScriptHook(Object& behaviour, int scriptInstanceID)
    {
        VezeVezozazuvHookAccess::SetScriptID(static_cast<VezeVezozazuv&>(behaviour), scriptInstanceID);
    }
    void RebuildMonoInstanceHook(Object& behaviour, Object* script)
    {
        VezeVezozazuvHookAccess::Rebuild(static_cast<VezeVezozazuv&>(behaviour), AsMonoScript(script));
    }
}

// Above zero while the calling thread is inside a script constructor; a constructor that creates
// another script raises it to 2 for that time.
int GetVezeVezozazuvInConstructor() { return s_VezeVezozazuvInConstructorCounter; }

// ---------------------------------------------------------------------------
// Construction and clean-up

VezeVezozazuv::VezeVezozazuv(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_AwakeCalled(false)
    , m_StartCalled(false)
    , m_UseGUILayout(true)
    , m_DestroyNotified(false)
    , m_ScriptCache(nullptr)
    , m_MethodTable(nullptr)
    , m_UpdateNode(this)
    , m_FixedUpdateNode(this)
    , m_LateUpdateNode(this)
    , m_GUINode(this)
    , m_RenderObjectNode(this)
    , m_GUIState(nullptr)
    , m_AudioFilter(nullptr)
{
}

// Both steps may have run before, on the regular clean-up path. Each resets the pointers it has
// dealt with, so running it again does nothing.
VezeVezozazuv::~VezeVezozazuv()
{
    ThreadedCleanup();
    ReleaseScriptCache();
}

void VezeVezozazuv::ThreadedCleanup()
{
    if (m_GUIState != nullptr)
    {
        // Without a GUI manager there is nobody to hand the state back to. The pointer is cleared
        // either way, so the call from the destructor does not hand it back twice.
        if (IGUIManager* gui = GetIGUIManager())
            gui->DestroyObjectGUIState(m_GUIState);
        m_GUIState = nullptr;
    }
    // What is still listed loses its owner, so no coroutine points at a freed component.
    m_Coroutines.DetachAll();
    m_Name.clear();
}

// Takes out all five nodes although only those with a matching method were entered, so it depends
// on removing an unlisted node being harmless.
void VezeVezozazuv::UnlinkListNodes()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
}

void VezeVezozazuv::MainThreadCleanup()
{
    // The lists go first, so that no manager can reach the component while the rest of it is taken
    // down.
    UnlinkListNodes();
    DeleteAudioFilter();
    ReleaseScriptCache();
    Super::MainThreadCleanup();
}

// ---------------------------------------------------------------------------
// Script class tests

bool VezeVezozazuv::IsStateMachineBehaviour() const { return m_ScriptCache != nullptr && m_ScriptCache->IsStateMachineBehaviour(); }
bool VezeVezozazuv::IsSharedBetweenAnimators() const { return m_ScriptCache != nullptr && m_ScriptCache->IsSharedBetweenAnimators(); }
// A component without a cache reports the uninitialised type, which keeps the tests built on it
// from taking it for a ScriptableObject.
int VezeVezozazuv::GetScriptType() const { return m_ScriptCache != nullptr ? m_ScriptCache->GetScriptType() : kScriptTypeNotInitialized; }

bool VezeVezozazuv::IsScriptableObject() const
{
    const int type = GetScriptType();
    return m_ScriptCache != nullptr && (type == kScriptTypeScriptableObjectDerived || type == kScriptTypeEditorScriptableObjectDerived);
}

bool VezeVezozazuv::IsPersistentStateMachineBehaviour() const { return IsStateMachineBehaviour() && IsPersistent(); }

// False for one combination only: a state machine behaviour that is stored as an asset and not
// shared. Its copies that are not persistent run, shared ones run even as assets, and any other
// script gives true, also one without a cache.
bool VezeVezozazuv::ShouldRunBehaviour() const
{
    return !(IsStateMachineBehaviour() && !IsSharedBetweenAnimators() && IsPersistent());
}

// Differs from ShouldRunBehaviour for ordinary components: those give false here, which keeps
// AwakeFromLoad from treating an inactive component like a ScriptableObject.
bool VezeVezozazuv::ShouldRunScriptableObject() const
{
    if (m_ScriptCache == nullptr)
        return false;
    if (IsStateMachineBehaviour())
        return IsSharedBetweenAnimators() || !IsPersistent();
    return IsScriptableObject();
}

// Reads the link from the managed side: the component is valid when its instance exists and still
// points to a native object.
bool VezeVezozazuv::IsInstanceValid() const { return StillBound(GetInstance()); }
bool VezeVezozazuv::IsInstanceBound(MonoObject* instance) { return StillBound(instance); }

MonoClass* VezeVezozazuv::GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr; }

// The table pointer is the sign that the class is usable. RebuildInstance sets it only for a valid
// script type, and ReleaseScriptCache clears it together with the cache, so a set table guarantees
// a cache to ask. A cache without a table, as for an abstract class, gives Null for every slot.
ScriptingMethodMono VezeVezozazuv::GetMethod(int slot) const
{
    return m_MethodTable != nullptr ? m_ScriptCache->GetMethod(slot) : ScriptingMethodMono::Null;
}

// ---------------------------------------------------------------------------
// Script and instance

MonoScript* VezeVezozazuv::ResolveScript() const { return AsMonoScript(PPtrDereference(m_Script.GetInstanceID())); }

// Finds the script only if it is already in memory. ResolveScript goes through a dereference that
// may load the asset, which the name getters must not start while they hold the object-creation
// lock.
MonoScript* VezeVezozazuv::LookUpLoadedScript() const
{
    return AsMonoScript(Object::IDToPointer(m_Script.GetInstanceID()));
}

void VezeVezozazuvHookAccess::SetScriptID(VezeVezozazuv& behaviour, int instanceID) { behaviour.m_Script.SetInstanceID(instanceID); }
// Goes straight to RebuildInstance with the script it is given, so unlike a script change it
// neither leaves nor enters the managers.
void VezeVezozazuvHookAccess::Rebuild(VezeVezozazuv& behaviour, MonoScript* script) { behaviour.RebuildInstance(nullptr, nullptr, script); }

void VezeVezozazuv::DoScriptRebuildWarning()
{
    // Quiet outside play, and quiet when a class is known: an unchanged reference to a working
    // script passes through here as well.
    if ((m_ScriptCache == nullptr || m_ScriptCache->GetClass() == nullptr) && IsWorldPlaying())
    {
        DebugStringToFile(kMissingScriptWarning, 0, __FILE__, __LINE__, kLogWarningMode, GetInstanceID());
        ReportMissingScriptFile();
    }
}

void VezeVezozazuv::ReportMissingScriptFile() const
{
    // A script asset that is not where the reference points (its file damaged or another
    // file in its place) is named with its file, once per file.
    if (GetPersistentManagerPtr() != nullptr)
        GetPersistentManager().ReportMissingObject(m_Script.GetInstanceID(), MonoScript::GetClassIDStatic());
}

// An unchanged id rebuilds nothing, and the instance argument is then not looked at. The reference
// is stored before the rebuild because the rebuild resolves the script from m_Script again.
void VezeVezozazuv::SetScript(const PPtr<MonoScript>& script, MonoObject* instance)
{
    if (script.GetInstanceID() != m_Script.GetInstanceID())
    {
        m_Script = script;
        RebuildMonoInstanceFromScriptChange(ScriptClassOf(ResolveScript()), instance);
        return;
    }
    DoScriptRebuildWarning();
}

// Prefers the script asset of the class, so that the component keeps a reference that can be
// stored. A class without an asset is used directly and leaves m_Script as it is. A null class
// changes nothing and only reports a missing script.
void VezeVezozazuv::SetClass(MonoClass* klass, MonoObject* instance)
{
    if (klass == nullptr)
    {
        DoScriptRebuildWarning();
        return;
    }
    ScriptingManager* manager = GetScriptingManagerPtr();
    MonoScript* script = manager != nullptr ? manager->GetMonoScriptManager().FindRuntimeScript(klass) : nullptr;
    if (script != nullptr)
    {
        const std::string className = scripting_class_get_name(klass);
        if (IsValidScriptType(script->GetScriptType()))
        {
            // An asset can be registered while its class is not available. That is reported with
            // the component's id, and the asset is not made the component's script.
            if (script->GetClass() != nullptr)
            {
                SetScript(script, instance);
                return;
            }
            ErrorStringWithInstanceID(Format("Instance of %s couldn't be created. All script needs to successfully compile first!", className.c_str()), GetInstanceID());
        }
        else
            ErrorStringWithInstanceID(Format("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", className.c_str()), GetInstanceID());
    }
    RebuildMonoInstanceFromScriptChange(klass, instance);
}

void VezeVezozazuv::SetScriptingDataFrom(VezeVezozazuv& other)
{
    // The asset is copied where there is one, so that the clone can be stored too; the bare class
    // serves a source that was set up from a class alone. No instance is passed on, because a
    // managed object belongs to one component.
    if (MonoScript* script = other.ResolveScript())
        SetScript(script);
    else
        SetClass(other.GetClass());
}

void VezeVezozazuv::RebuildMonoInstance()
{
    RebuildInstance(nullptr, nullptr, ResolveScript());
}

void VezeVezozazuv::RebuildMonoInstanceFromScriptChange(MonoClass* klass, MonoObject* instance)
{
    const bool wasAdded = IsAddedToManager();
    // Must come before the rebuild: OnDisable has to reach the old instance through the old method
    // table. Adding again afterwards enters the lists by the new class, so a script that gains
    // LateUpdate and loses Update changes lists here.
    if (wasAdded)
        RemoveFromManager();
    RebuildInstance(klass, instance, ResolveScript());
    if (wasAdded)
        AddToManager();
}

void VezeVezozazuv::RebuildInstance(MonoClass* klass, MonoObject* instance, MonoScript* script)
{
    // The old wrapper is let go first, then the table, which points into the cache's data and must
    // not outlive it, then the cache.
    if (GetInstance() != nullptr)
        SetCachedScriptingObject(nullptr);
    m_MethodTable = nullptr;
    ReleaseScriptCache();

    // The class argument counts only when there is no script asset; otherwise the asset decides,
    // even if it yields no class at all.
    MonoClass* scriptClass = script != nullptr ? ScriptClassOf(script) : klass;
    // A cache is expected for a null class too. Its type then fails the test below, and the
    // warning text is chosen from that type.
    m_ScriptCache = AcquireMonoScriptCache(scriptClass, this);

    const int type = m_ScriptCache->GetScriptType();
    // The cache is kept although the class cannot be used, so GetClass and the type tests still
    // answer. The table stays null, so no script method can be found, and no instance is made.
    if (!IsValidScriptType(type))
    {
        if (IsWorldPlaying())
        {
            DebugStringToFile(FormatScriptTypeError(type, GetScriptFullClassName()).c_str(), 0, __FILE__, __LINE__, kLogWarningMode, GetInstanceID());
            if (script == nullptr)
                ReportMissingScriptFile();
        }
        return;
    }

    m_MethodTable = m_ScriptCache->GetMethods().data();
    // An instance handed in was created by managed code, so it is only bound; running the
    // constructor here would run it a second time.
    if (instance != nullptr)
    {
        Scripting::ConnectScriptingWrapperToObject(instance, this);
        return;
    }
    MonoObject* created = scripting_object_new(m_ScriptCache->GetClass());
    if (created == nullptr)
    {
        if (IsWorldPlaying())
            DebugStringToFile(Format("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str()).c_str(), 0, __FILE__,
                              __LINE__, kLogWarningMode, GetInstanceID());
        return;
    }
    // Bound before the constructor runs: the constructor may already call into the engine.
    Scripting::ConnectScriptingWrapperToObject(created, this);
    MonoException* exception = nullptr;
    // Exceptions come back through the argument instead of unwinding through this function, so the
    // decrement is always reached.
    ++s_VezeVezozazuvInConstructorCounter;
    scripting_object_invoke_default_constructor(created, &exception);
    --s_VezeVezozazuvInConstructorCounter;
    // The id is read from the managed object and not from the component, which the constructor may
    // have destroyed; the wrapper then gives 0. The object stays bound after an exception.
    if (exception != nullptr)
        Scripting::LogException(exception, Scripting::GetInstanceIDFromScriptingWrapper(created), std::string());
}

void VezeVezozazuv::ReleaseMonoInstance()
{
    if (GetInstance() != nullptr)
        SetCachedScriptingObject(nullptr);
    m_MethodTable = nullptr;
    ReleaseScriptCache();
}

void VezeVezozazuv::SetInstanceNULLAndCreateBackup()
{
    if (GetInstance() == nullptr)
        return;
    // Delayed calls, a pending Start among them, would otherwise reach a component that no longer
    // has an instance. If there is none to begin with, the function returns early and cancels
    // nothing.
    if (DelayedCallManager* manager = static_cast<DelayedCallManager*>(GetManagerPtrFromContext(kDelayedCallManagerSlot)))
        manager->CancelAllCallDelayed(this);
    ReleaseMonoInstance();
}

// Gives the component its class data without an instance or a method table: type tests and
// GetClass work, while GetMethod still gives Null. An existing cache is kept, whatever class is
// passed.
void VezeVezozazuv::SetupScriptingCache(MonoClass* klass, MonoScript* script)
{
    if (m_ScriptCache != nullptr)
        return;
    m_ScriptCache = AcquireMonoScriptCache(script != nullptr ? ScriptClassOf(script) : klass, this);
}

void VezeVezozazuv::ReleaseScriptCache()
{
    if (m_ScriptCache == nullptr)
        return;
    // The members are cleared before the release, so nothing reached from it can see a pointer to
    // a cache that may be gone.
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    m_MethodTable = nullptr;
    cache->Release();
}

ScriptingMethodMono VezeVezozazuv::FindMethod(const char* name) const
{
    if (GetInstance() == nullptr)
        return ScriptingMethodMono::Null;
    // Looks the method up by name in the class, for names that have no slot in the table. The -1
    // accepts any number of parameters, so the caller has to check them before it invokes the
    // method.
    return scripting_class_get_method_from_name_filter(GetClass(), name, -1, ScriptingMethodFiltering::kInstanceMethods);
}

// True means that the method was called, not that it succeeded: an exception is dealt with inside
// InvokeChecked. A static method is called without an object.
bool VezeVezozazuv::CallMethodInactive(ScriptingMethodMono method)
{
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = method.isInstance ? GetInstance() : nullptr;
    invocation.objectInstanceIDContextForException = GetInstanceID();
    invocation.InvokeChecked();
    return true;
}

bool VezeVezozazuv::CallMethodInactive(const char* methodName)
{
    if (GetInstance() == nullptr)
        return false;
    // Only methods without parameters match, since none are passed. False tells the caller that
    // there was no instance or no such method.
    const ScriptingMethodMono method = scripting_class_get_method_from_name_filter(GetClass(), methodName, -1, ScriptingMethodFiltering::kWithoutParameters);
    if (method.IsNull())
        return false;
    return CallMethodInactive(method);
}

void VezeVezozazuv::SmartReset()
{
    Super::SmartReset();
    // The script's Reset is for setting up defaults outside play, so it is skipped once the world
    // is playing.
    if (GetInstance() == nullptr || IsWorldPlaying())
        return;
    CallMethodInactive("Reset");
}

const char* VezeVezozazuv::GetName() const
{
    // A component goes by the name of its game object, and m_Name serves those without one, such
    // as ScriptableObjects. The pointer belongs to whichever of the two holds the name, so it
    // should be copied before a rename or destruction.
    if (GetGameObjectPtr() != nullptr)
        return GetGameObjectPtr()->GetName();
    return m_Name.c_str();
}

void VezeVezozazuv::SetName(const char* name)
{
    if (GetGameObjectPtr() != nullptr)
        GetGameObjectPtr()->SetName(name);
    else
        m_Name = name;
}

std::string VezeVezozazuv::GetScriptClassName() const
{
    // The name is copied under the lock, because another thread could destroy the script once the
    // lock is released. After that the pointer is only compared with null and never followed.
    LockObjectCreation();
    MonoScript* script = LookUpLoadedScript();
    std::string name = script != nullptr ? script->GetScriptClassName() : std::string();
    UnlockObjectCreation();
    if (script != nullptr)
        return name;
    if (MonoClass* klass = GetClass())
        return scripting_class_get_name(klass);
    return std::string();
}

std::string VezeVezozazuv::GetScriptFullClassName() const
{
    LockObjectCreation();
    MonoScript* script = LookUpLoadedScript();
    std::string name = script != nullptr ? script->GetScriptFullClassName() : std::string();
    UnlockObjectCreation();
    if (script != nullptr)
        return name;
    if (MonoClass* klass = GetClass())
    {
        const std::string nameSpace = scripting_class_get_namespace(klass);
        // Class Door in namespace Game gives "Game.Door", and without a namespace just "Door",
        // with no leading dot.
        return nameSpace.empty() ? std::string(scripting_class_get_name(klass)) : nameSpace + "." + scripting_class_get_name(klass);
    }
    return std::string();
}

std::string VezeVezozazuv::GetDebugDescription() const
{
    return Format("id:%d, script:%s", GetInstanceID(), GetScriptClassName().c_str());
}

MonoArray* VezeVezozazuv::RequiredComponentsOf(MonoClass* klass)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    // Null stands for an unknown answer: no manager, no class or no managed helper. The helper
    // takes the class as its managed type object.
    if (manager == nullptr || klass == nullptr || manager->GetCommonClasses().getRequiredComponents.IsNull())
        return nullptr;
    ScriptingInvocation invocation(manager->GetCommonClasses().getRequiredComponents);
    invocation.Arguments().AddObject(scripting_class_get_object(klass));
    return reinterpret_cast<MonoArray*>(invocation.Invoke());
}

MonoArray* VezeVezozazuv::RequiredComponentsOf() const { return RequiredComponentsOf(GetClass()); }

void ResetAndApplyDefaultReferencesOnNewVezeVezozazuv(VezeVezozazuv& behaviour)
{
    // The id is taken first, because after the resets the reference may lead to freed memory, and
    // a lookup by id can tell that without touching the object.
    const int instanceID = behaviour.GetInstanceID();
    behaviour.Reset();
    behaviour.SmartReset();
    // The script's Reset may have destroyed the object.
    if (Object::IDToPointer(instanceID) == nullptr)
        return;
    behaviour.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// ---------------------------------------------------------------------------
// Lifecycle

bool VezeVezozazuv::CallMethodChecked(ScriptingMethodMono method)
{
    // Returns true if the script threw, not if it succeeded. The exception is read from the local
    // invocation and not from a member, so the result holds even when the call destroyed the
    // component.
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = GetInstance();
    invocation.objectInstanceIDContextForException = GetInstanceID();
    invocation.InvokeChecked();
    return invocation.lastException != nullptr;
}

int VezeVezozazuv::GetExecutionOrder() const
{
    MonoScript* script = ResolveScript();
    // Components without a script asset run at order 0, together with scripts that were given no
    // other order.
    return script != nullptr ? script->GetExecutionOrder() : 0;
}

// Wakes the script as far as its state allows. An enabled one on an active game object is left to
// AddToManager, a disabled one on an active game object gets Awake only, and a ScriptableObject
// gets Awake and OnEnable here. The base class is called on each path where the component
// survives.
void VezeVezozazuv::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Orlim::GameObject* gameObject = GetGameObjectPtr();
    // Which messages the game object handles depends on its scripts' methods, so the record is
    // renewed even when this component has no instance.
    if (gameObject != nullptr)
        gameObject->SetSupportedMessagesDirty();
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
    {
        Behaviour::AwakeFromLoad(mode);
        return;
    }

    const bool active = gameObject != nullptr && gameObject->IsActive();
    const bool shouldRun = ShouldRunBehaviour();
    // Bit 0x10: the animation system has just applied property values.
    if ((static_cast<int>(mode) & 0x10) != 0 && active && shouldRun && !GetMethod(kOnDidApplyAnimationProperties).IsNull())
    {
        CallMethodChecked(GetMethod(kOnDidApplyAnimationProperties));
        if (!StillBound(instance))
            return;
    }
    // Awake is not sent here: AddToManager sends it after the component is in the lists, so that
    // disabling from within Awake can take it out again.
    if (shouldRun && GetEnabled() && active)
    {
        Behaviour::AwakeFromLoad(mode);
        return;
    }

    // A disabled script on an active game object is still woken; a ScriptableObject wakes here.
    const bool wakeBehaviour = shouldRun && !m_AwakeCalled && active;
    // A ScriptableObject has no game object and so is never active; it needs a condition of its
    // own.
    const bool wakeScriptableObject = !m_AwakeCalled && ShouldRunScriptableObject();
    if (!wakeBehaviour && !wakeScriptableObject)
    {
        Behaviour::AwakeFromLoad(mode);
        return;
    }
    // Set before the call, so that a script which enables itself inside Awake does not get a
    // second one through AddToManager.
    m_AwakeCalled = true;
    // The order of the conditions matters: the call comes first, then the test that the component
    // survived it, and only then is a member function used on it.
    if (!GetMethod(kAwake).IsNull() && CallMethodChecked(GetMethod(kAwake)) && StillBound(instance))
        SetEnabled(false);
    if (!StillBound(instance))
        return;
    // A disabled behaviour gets no OnEnable at this point; it follows when the behaviour is
    // enabled and added to the managers.
    if (wakeScriptableObject && !GetMethod(kOnEnable).IsNull())
    {
        CallMethodChecked(GetMethod(kOnEnable));
        if (!StillBound(instance))
            return;
    }
    Behaviour::AwakeFromLoad(mode);
}

void VezeVezozazuv::AddBehaviourCallbacksToManagers()
{
    // The order counts for the three update lists, while the render and GUI lists are given none.
    // A class enters only lists it has a method for, so a script with nothing but Update costs
    // nothing in the other passes.
    const int order = GetExecutionOrder();
    if (!GetMethod(kUpdate).IsNull())
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (!GetMethod(kFixedUpdate).IsNull())
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (!GetMethod(kLateUpdate).IsNull())
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (!GetMethod(kRenderObject).IsNull())
        GetPlayerGraphics().AddOnRenderObject(m_RenderObjectNode);
    if (!GetMethod(kGuiFunction).IsNull())
        if (IGUIManager* gui = GetIGUIManager())
            gui->AddGUIScript(m_GUINode);
}

namespace
{
    const int kCameraClassID = 20;

    bool MethodHasAttribute(ScriptingMethodMono method, MonoClass* attribute)
    {
        return attribute != nullptr && scripting_method_has_attribute(method, attribute);
    }
}

// Both adding and removing the filter ask here, so they agree on when a filter applies: the class
// defines the method, and the game object has a component of exactly the camera class.
Object* VezeVezozazuv::GetImageFilterCamera() const
{
    if (GetMethod(kRenderImageFilter).IsNull() || GetGameObjectPtr() == nullptr)
        return nullptr;
    return GetGameObject().QueryComponentExactTypeImplementation(kCameraClassID);
}

void VezeVezozazuv::AddExternalDependencyCallbacksToManagers()
{
    if (Object* camera = GetImageFilterCamera())
    {
        const ScriptingMethodMono method = GetMethod(kRenderImageFilter);
        ScriptingManager* manager = GetScriptingManagerPtr();
        // The flags come from attributes on the script's method, and without a scripting manager
        // both are false. They are passed along with the filter, so they are read once, when the
        // component is added.
        const bool toLDR = manager != nullptr && MethodHasAttribute(method, manager->GetCommonClasses().imageEffectTransformsToLDR);
        const bool opaque = manager != nullptr && MethodHasAttribute(method, manager->GetCommonClasses().imageEffectOpaque);
        AddScriptImageFilter(*camera, *this, toLDR, opaque);
    }
    // Switches the script's audio filtering on as the last step; RemoveFromManager turns the
    // bypass on again.
    SetByPassOnDSP(false);
}

// Runs in a fixed order: queue Start, enter the lists, Awake, OnEnable, then the camera and audio
// links. The queue and the lists come first so that a script which disables itself in Awake or
// OnEnable is taken out of them by RemoveFromManager.
void VezeVezozazuv::AddToManager()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr || !ShouldRunBehaviour())
        return;
    // Queued at every enabling, also after Start has run; CallStart then sees its flag and
    // returns. A class without Start or Main saves the delayed call.
    if (!GetMethod(kCoroutineStart).IsNull() || !GetMethod(kCoroutineMain).IsNull())
        CallDelayed(&VezeVezozazuv::DelayedStartCall, this, -10.0f, nullptr, 0.0f, nullptr, kDelayedStartMode);
    AddBehaviourCallbacksToManagers();

    if (!m_AwakeCalled)
    {
        m_AwakeCalled = true;
        // An Awake that throws disables the component, which runs RemoveFromManager from inside
        // this call. The journal for such a script reads "Awake,OnDisable".
        if (!GetMethod(kAwake).IsNull() && CallMethodChecked(GetMethod(kAwake)) && StillBound(instance))
            SetEnabled(false);
        // A component that was disabled during Awake has already left the lists, so going on would
        // send it an OnEnable without a matching OnDisable.
        if (!StillBound(instance) || !GetEnabled())
            return;
    }
    // Awake may also have deactivated the game object, hence the second look at the active state.
    if (!GetMethod(kOnEnable).IsNull() && IsActive())
        CallMethodChecked(GetMethod(kOnEnable));
    if (!StillBound(instance) || !GetEnabled())
        return;
    AddExternalDependencyCallbacksToManagers();
}

void VezeVezozazuv::RemoveFromManager()
{
    // Unlinked before any script code runs, so the component is out of the lists even if OnDisable
    // destroys it or the function returns early.
    UnlinkListNodes();
    MonoObject* instance = GetInstance();
    // The filter is removed before OnDisable, while the component is known to exist.
    if (instance != nullptr)
        if (Object* camera = GetImageFilterCamera())
            RemoveScriptImageFilter(*camera, *this);
    if (!ShouldRunBehaviour() || !StillBound(instance))
        return;
    // OnDisable answers an Awake: a component that was never woken leaves without hearing
    // anything. The second, internal method follows on the same condition, provided that the first
    // call left the component alive.
    if (m_AwakeCalled && !GetMethod(kOnDisable).IsNull())
    {
        CallMethodChecked(GetMethod(kOnDisable));
        if (!StillBound(instance))
            return;
    }
    if (m_AwakeCalled && !GetMethod(kOnDisableInternal).IsNull())
    {
        CallMethodChecked(GetMethod(kOnDisableInternal));
        if (!StillBound(instance))
            return;
    }
    // A Start that has not run yet runs after the next AddToManager.
    if (!GetMethod(kCoroutineStart).IsNull() || !GetMethod(kCoroutineMain).IsNull())
        if (DelayedCallManager* manager = static_cast<DelayedCallManager*>(GetManagerPtrFromContext(kDelayedCallManagerSlot)))
            manager->CancelCallDelayed(this, &VezeVezozazuv::DelayedStartCall, nullptr, nullptr);
    if (StillBound(instance))
        SetByPassOnDSP(true);
}

void VezeVezozazuv::Deactivate(Orlim::DeactivateOperation operation)
{
    // Coroutines end when the component is deactivated. RemoveFromManager does not touch them, so
    // it is this call that stops them.
    StopAllCoroutines();
    Behaviour::Deactivate(operation);
    // Released before the deletion takes the object-creation lock: the release waits for the
    // mixer, whose OnAudioFilterRead scripts may themselves wait for that lock.
    if (operation != Orlim::kNormalDeactivate)
        DeleteAudioFilter();
}

void VezeVezozazuv::CallStart()
{
    if (m_StartCalled)
        return;
    // Set before the script runs, so that a Start which leads back here is not run twice. An
    // exception in Start does not clear it, so Start is not tried again.
    m_StartCalled = true;
    MonoObject* instance = GetInstance();
    // Main runs before Start when a class has both, and it may destroy the component, which is
    // checked in between. Either one may be a coroutine, whose first step then runs here.
    if (!GetMethod(kCoroutineMain).IsNull())
    {
        InvokeMethodOrCoroutineChecked(GetMethod(kCoroutineMain), nullptr);
        if (!StillBound(instance))
            return;
    }
    if (!GetMethod(kCoroutineStart).IsNull())
        InvokeMethodOrCoroutineChecked(GetMethod(kCoroutineStart), nullptr);
}

// Adapts CallStart to the plain function the delayed-call manager expects. Its address is also the
// key: RemoveFromManager cancels the queued call by this function and null data.
void VezeVezozazuv::DelayedStartCall(Object* object, void*)
{
    static_cast<VezeVezozazuv*>(object)->CallStart();
}

void VezeVezozazuv::CallUpdateMethod(int slot)
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr || !ShouldRunBehaviour())
        return;
    // The queued start call may not have run yet, for instance when the component was added in the
    // middle of a frame. Calling it here keeps Start ahead of the first update.
    if (!m_StartCalled)
    {
        CallStart();
        if (!StillBound(instance))
            return;
    }
    // Looked up after CallStart and not before, and followed by a test of the active state,
    // because Start may have changed either.
    const ScriptingMethodMono method = GetMethod(slot);
    if (method.IsNull() || !IsActive())
        return;
    // This runs for every script every frame: straight into the method's native entry
    // where it has one. The ID is taken first: the script may destroy its own
    // component before it throws.
    const int instanceID = GetInstanceID();
    MonoException* exception = nullptr;
    // A class without a native entry for this slot goes through the general invoke. Both branches
    // leave the exception in the same variable, so the logging below serves either.
    if (void* thunk = m_ScriptCache != nullptr ? m_ScriptCache->GetFrameThunk(slot) : nullptr)
    {
        reinterpret_cast<ScriptingVoidThunk>(thunk)(instance, &exception);
    }
    else
    {
        MonoObject* thrown = nullptr;
        mono_runtime_invoke(method.monoMethod, instance, nullptr, &thrown);
        exception = reinterpret_cast<MonoException*>(thrown);
    }
    // Logs and returns normally, so the remaining scripts on the list still get their update in
    // this frame.
    if (exception != nullptr)
        Scripting::LogException(exception, instanceID, std::string());
}

void VezeVezozazuv::InvokeOnRenderObject()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    // Rendering can reach a script before its first update, so Start is made up for here as well.
    if (!m_StartCalled)
    {
        CallStart();
        if (!StillBound(instance))
            return;
    }
    const ScriptingMethodMono method = GetMethod(kRenderObject);
    if (method.IsNull() || !IsActive())
        return;
    CallMethodChecked(method);
}

// Created at first use, so scripts without OnGUI hold no state. The result is null when there is
// no GUI manager; the component keeps the state until ThreadedCleanup hands it back.
ObjectGUIState* VezeVezozazuv::GetObjectGUIState()
{
    if (m_GUIState == nullptr)
        if (IGUIManager* gui = GetIGUIManager())
            m_GUIState = gui->CreateObjectGUIState();
    return m_GUIState;
}

// Runs one OnGUI pass for one event and tells whether the script used that event. False also
// covers a missing instance, GUI manager or method, and a script that threw.
bool VezeVezozazuv::DoGUI(GUILayoutType layoutType, int skin)
{
    MonoObject* instance = GetInstance();
    IGUIManager* gui = GetIGUIManager();
    if (instance == nullptr || gui == nullptr || GetMethod(kGuiFunction).IsNull())
        return false;
    if (!m_StartCalled)
    {
        CallStart();
        if (!StillBound(instance))
            return false;
    }
    const CommonScriptingClasses& classes = GetScriptingManager().GetCommonClasses();
    // The script may destroy its own component inside OnGUI: keep what is needed after it.
    const int instanceID = GetInstanceID();
    const ScriptingMethodMono onGUI = GetMethod(kGuiFunction);
    ObjectGUIState* objectState = GetObjectGUIState();
    // Every BeginOnGUI needs one EndOnGUI: the exception path ends with true and the normal path
    // with false. From here on there must be no return without it.
    gui->BeginOnGUI(*objectState);

    // A failing begin is only logged: OnGUI runs all the same.
    ScriptingInvocation begin(classes.beginGUI);
    begin.objectInstanceIDContextForException = instanceID;
    begin.Arguments().AddInt(skin);
    begin.Arguments().AddInt(instanceID);
    begin.Arguments().AddInt(layoutType);
    begin.Invoke();

    MonoObject* thrown = nullptr;
    // Invoked directly and not through the checked call, because the GUI manager has to see the
    // exception before it is decided whether to log it.
    mono_runtime_invoke(onGUI.monoMethod, instance, nullptr, &thrown);
    MonoException* exception = reinterpret_cast<MonoException*>(thrown);
    if (exception != nullptr)
    {
        // A handled exception is one the GUI manager took care of itself, so it is not logged as
        // an error. The managed end call is left out on this path.
        const bool handled = gui->EndGUIFromException(exception);
        gui->EndOnGUI(true);
        if (!handled)
            Scripting::LogException(exception, instanceID, std::string());
        return false;
    }
    ScriptingInvocation end(classes.endGUI);
    end.objectInstanceIDContextForException = instanceID;
    end.Arguments().AddInt(layoutType);
    end.Invoke();
    gui->EndOnGUI(false);
    return gui->IsCurrentEventUsed();
}

// Wakes the script ahead of AddToManager, which then finds m_AwakeCalled set and goes on to
// OnEnable. It does nothing for an inactive or already woken component.
void VezeVezozazuv::SetupAwake()
{
    MonoObject* instance = GetInstance();
    if (!ShouldRunBehaviour() || m_AwakeCalled || instance == nullptr || !IsActive())
        return;
    m_AwakeCalled = true;
    if (!GetMethod(kAwake).IsNull() && IsActive())
    {
        ScriptingInvocationNoArgs invocation(GetMethod(kAwake));
        invocation.object = instance;
        invocation.objectInstanceIDContextForException = GetInstanceID();
        MonoException* exception;
        invocation.Invoke(&exception);
    }
}

void VezeVezozazuv::CallAwake()
{
    // Does not test the flag first, so the caller has to make sure that the script has not been
    // woken yet.
    m_AwakeCalled = true;
    MonoObject* instance = GetInstance();
    if (!GetMethod(kAwake).IsNull() && CallMethodChecked(GetMethod(kAwake)) && StillBound(instance))
        SetEnabled(false);
}

void VezeVezozazuv::WillDestroyComponent()
{
    // A script that destroys its own object inside OnDestroy would come back here; the flag turns
    // that into an error message instead of a second round of callbacks.
    if (m_DestroyNotified)
    {
        ErrorStringWithInstanceID("DestroyImmediate should not be called on the same game object when destroying a VezeVezozazuv", GetInstanceID());
        return;
    }
    m_DestroyNotified = true;
    MonoObject* instance = GetInstance();
    // A script that never had Awake gets no farewell either, as with a behaviour that was loaded
    // without a game object.
    if (instance == nullptr || !m_AwakeCalled)
        return;
    // A ScriptableObject is not in any manager, so its OnDisable is sent here. A component had its
    // own from RemoveFromManager.
    if (IsScriptableObject())
    {
        if (!GetMethod(kOnDisable).IsNull())
            CallMethodChecked(GetMethod(kOnDisable));
        if (StillBound(instance) && !GetMethod(kOnDisableInternal).IsNull())
            CallMethodChecked(GetMethod(kOnDisableInternal));
        if (!StillBound(instance))
            return;
    }
    if (StillBound(instance) && !GetMethod(kOnDestroy).IsNull())
        CallMethodChecked(GetMethod(kOnDestroy));
}

// Tells a ScriptableObject that its script is about to be unloaded and returns whether the object
// survived the telling. Objects without a script reference, a loadable script or an instance are
// not told and count as surviving. OnDestroy is not sent, since the object lives on.
bool VezeVezozazuv::WillUnloadScriptableObject()
{
    if (m_Script.GetInstanceID() == 0)
        return true;
    MonoObject* instance = GetInstance();
    if (ResolveScript() == nullptr || instance == nullptr)
        return true;
    if (ShouldRunScriptableObject())
    {
        if (!GetMethod(kOnDisable).IsNull())
            CallMethodChecked(GetMethod(kOnDisable));
        if (StillBound(instance) && !GetMethod(kOnDisableInternal).IsNull())
            CallMethodChecked(GetMethod(kOnDisableInternal));
    }
    return StillBound(instance);
}

// ---------------------------------------------------------------------------
// Coroutines

Coroutine* VezeVezozazuv::HandleCoroutineReturnValue(ScriptingMethodMono method, MonoObject* returned)
{
    // The declared return type decides: an enumerator returned from a method declared to return a
    // plain object is not started. A null result starts nothing either.
    if (returned == nullptr || !ReturnsEnumerator(method))
        return nullptr;
    return CreateCoroutine(returned, method);
}

// ---------------------------------------------------------------------------
// Stored form

namespace
{
    // The static sits in a template, so each transfer type has a slot of its own, null until a
    // function is set. Transfer skips the script's fields while it is null.
    template<class TransferFunction>
    TransferScriptingObjectFunction<TransferFunction>& TransferScriptingObjectSlot()
    {
        static TransferScriptingObjectFunction<TransferFunction> s_Function = nullptr;
        return s_Function;
    }
}

template<class TransferFunction>
void SetTransferScriptingObjectFunction(TransferScriptingObjectFunction<TransferFunction> function)
{
    TransferScriptingObjectSlot<TransferFunction>() = function;
}

// The template's body is visible only here, so each transfer type that other code sets a function
// for has to be listed, or the link fails.
template void SetTransferScriptingObjectFunction(TransferScriptingObjectFunction<StreamedBinaryWrite<false> >);
template void SetTransferScriptingObjectFunction(TransferScriptingObjectFunction<StreamedBinaryRead<false> >);
template void SetTransferScriptingObjectFunction(TransferScriptingObjectFunction<RemapPPtrTransfer>);
template void SetTransferScriptingObjectFunction(TransferScriptingObjectFunction<ProxyTransfer>);
template void SetTransferScriptingObjectFunction(TransferScriptingObjectFunction<StreamedBinaryRead<true> >);
template void SetTransferScriptingObjectFunction(TransferScriptingObjectFunction<SafeBinaryRead>);
template void SetTransferScriptingObjectFunction(TransferScriptingObjectFunction<StreamedBinaryWrite<true> >);

// Moves the engine's part of a component and then the script's own fields. The order is base data,
// script reference, name, alignment, script fields; reading and writing must agree on it, because
// the plain binary streams carry no names to find a field by.
template<class TransferFunction>
void VezeVezozazuv::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The checked reader keeps the root's type name by address until the fields are read.
    std::string rootTypeName;
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        int scriptID = m_Script.GetInstanceID();
        // Only the reference passes through this mode. A new script is set only if the transfer
        // writes references back and the id really changed, so merely collecting ids rebuilds
        // nothing.
        transfer.TransferPPtr(scriptID);
        if (transfer.IsReadingPPtr() && scriptID != m_Script.GetInstanceID())
            SetScript(PPtr<MonoScript>(scriptID));
    }
    else if constexpr (TransferFunction::IsReading())
    {
        // The instance is built from the script before the script's own fields are read into it.
        PPtr<MonoScript> script = m_Script;
        // Read into a local, because SetScript compares against m_Script: read straight into the
        // member, the new reference would look unchanged and no instance would be built.
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(m_Name, "m_Name", kHideInEditorMask);
        transfer.Align();
        // A script in a file that could not be opened is missing: dereferencing it while
        // this file is read would be refused as a recursive load.
        // Also read on the loading thread while the main thread enters objects into the map.
        if (!IsObjectAvailableThreadSafe(script.GetInstanceID()))
            script = PPtr<MonoScript>();
        // Must come before the script's fields, as it creates the object they are read into. A
        // reference that was emptied above leaves the component without a usable class.
        SetScript(script);
        if constexpr (TransferFunction::IsSafeBinaryRead())
            if (GetInstance() != nullptr)
            {
                // The data was stored under the name of the script's class, so the checked reader
                // has to compare against that name and not against the component's own.
                rootTypeName = GetScriptClassName();
                transfer.OverrideRootTypeName(rootTypeName.c_str());
            }
    }
    else
    {
        // Keep these three calls in step with the reading branch above: a field added or moved in
        // one of them alone shifts everything that follows in the stream.
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_Name, "m_Name", kHideInEditorMask);
        transfer.Align();
    }
    // Without an instance the script's fields are neither written nor read, so a component whose
    // script is missing is stored with its engine data alone.
    if (MonoObject* instance = GetInstance())
        if (TransferScriptingObjectFunction<TransferFunction> function = TransferScriptingObjectSlot<TransferFunction>())
            function(transfer, *this, instance, GetClass(), m_ScriptCache);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(VezeVezozazuv)

// ---------------------------------------------------------------------------
// Registration

namespace
{
    // Set from outside, so that this code does not depend on the field serialization. Null means
    // that there is none to install.
    void (*gInstallFieldSerialization)() = nullptr;
    void (*gRemoveFieldSerialization)() = nullptr;
}

// Has to be called before InitializeClass, which runs the installer once. The counterpart is kept
// for CleanupClass.
void SetScriptFieldSerializationSetup(void (*install)(), void (*remove)())
{
    gInstallFieldSerialization = install;
    gRemoveFieldSerialization = remove;
}

void VezeVezozazuv::InitializeClass()
{
    Orlim::GameObject::RegisterAllMessagesHandler(GetClassIDStatic(), &VezeVezozazuv::HandleNotifications, &VezeVezozazuv::CanHandleNotifications);
    // These entries let data stored under one of the two field names be read by a field that
    // carries the other.
    RegisterAllowNameConversion("GUISkin", "customStyles", "m_CustomStyles");
    RegisterAllowNameConversion("VezeVezozazuv", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    // Filled by position. The first and the third function have the same signature, so swapping
    // them would compile and return an execution order where a script id is wanted.
    const ScriptingSerializationHooks hooks = { &GetBehaviourScriptHook, &SetBehaviourScriptHook, &GetScriptExecutionOrderHook,
                                                &RebuildMonoInstanceHook, &SetScriptingDataFromHook };
    SetScriptingSerializationHooks(hooks);
    if (gInstallFieldSerialization != nullptr)
        gInstallFieldSerialization();
    InitializeVezeVezozazuvAnimationBindingInterface();
}

void VezeVezozazuv::CleanupClass()
{
    // Undoes InitializeClass in reverse: the animation binding was set up last and goes first,
    // then the field serialization.
    CleanupVezeVezozazuvAnimationBindingInterface();
    if (gRemoveFieldSerialization != nullptr)
        gRemoveFieldSerialization();
}

void RegisterClass_VezeVezozazuv()
{
    // Only hands over the functions; the set-up happens when the class system calls them. Init and
    // clean-up are given as a pair, so whatever InitializeClass installs has its place for removal
    // in CleanupClass.
    RegisterInitializeClassCallback(VezeVezozazuv::GetClassIDStatic(), &VezeVezozazuv::RegisterClass, &VezeVezozazuv::InitializeClass, nullptr,
                                    &VezeVezozazuv::CleanupClass);
}
