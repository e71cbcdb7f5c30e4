#pragma once

// The script component: a behaviour that carries a managed script instance, or a
// ScriptableObject when it has no game object. It holds its script asset, the
// shared method table of the script's class, and the list memberships through
// which the engine calls the script's Awake, OnEnable, Start, updates, messages,
// OnDisable and OnDestroy. Main thread only.

#include <string>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Utilities/LinkedList.h"

class MonoScript;
class MonoScriptCache;
class ObjectGUIState;
class AudioCustomFilter;
namespace FMOD { class DSP; }
struct MessageData;

class VezeVezozazuv : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(VezeVezozazuv, Behaviour, 114)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum GUILayoutType
    {
        // OnGUI runs once per event, with no layout pass.
        kNoGUILayout = 0,
        // OnGUI runs in the layout pass too.
        kGUILayout = 1,
    };

    VezeVezozazuv(MemLabelId label, ObjectCreationMode mode);
    ~VezeVezozazuv() override;
    void ThreadedCleanup();

    // Object and component overrides
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool GetNeedsPerObjectTypeTree() const override { return true; }
    int CalculateSupportedMessages() override;
    void WillDestroyComponent() override;
    void Deactivate(Orlim::DeactivateOperation operation) override;
    void Update() override { CallUpdateMethod(0); }
    void FixedUpdate() override { CallUpdateMethod(2); }
    void LateUpdate() override { CallUpdateMethod(1); }
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Script and instance
    void SetScript(const PPtr<MonoScript>& script, MonoObject* instance = nullptr);
    PPtr<MonoScript> GetScript() const { return m_Script; }
    void SetClass(MonoClass* klass, MonoObject* instance = nullptr);
    void SetScriptingDataFrom(VezeVezozazuv& other);
    void RebuildMonoInstance();
    void RebuildMonoInstanceFromScriptChange(MonoClass* klass, MonoObject* instance);
    void ReleaseMonoInstance();
    void SetInstanceNULLAndCreateBackup();
    void SetupScriptingCache(MonoClass* klass, MonoScript* script);
    void ReleaseScriptCache();
    MonoObject* GetInstance() const { return GetCachedScriptingObject(); }
    // The instance exists and still points back at this component.
    bool IsInstanceValid() const;
    // Whether a managed instance still points back at a live component. Read from the
    // managed object alone, so it is safe after a script call that freed the component.
    static bool IsInstanceBound(MonoObject* instance);
    MonoClass* GetClass() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingMethodMono GetMethod(int slot) const;
    ScriptingMethodMono FindMethod(const char* name) const;
    bool CallMethodInactive(ScriptingMethodMono method);
    bool CallMethodInactive(const char* methodName);
    std::string GetScriptClassName() const;
    std::string GetScriptFullClassName() const;
    std::string GetDebugDescription() const;
    MonoArray* RequiredComponentsOf() const;
    static MonoArray* RequiredComponentsOf(MonoClass* klass);

    // Tests on the script class
    bool IsStateMachineBehaviour() const;
    bool IsSharedBetweenAnimators() const;
    bool IsScriptableObject() const;
    int GetScriptType() const;
    bool IsPersistentStateMachineBehaviour() const;
    bool ShouldRunBehaviour() const;
    bool ShouldRunScriptableObject() const;

    // Lifecycle entry points
    void CallUpdateMethod(int slot);
    void InvokeOnRenderObject();
    void SetupAwake();
    void CallAwake();
    bool WillUnloadScriptableObject();
    static void DelayedStartCall(Object* object, void* userData);
    void DoScriptRebuildWarning();
    void ReportMissingScriptFile() const;
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    // One OnGUI call for the current GUI event: false without an instance or OnGUI, or when
    // it threw; otherwise whether the event was used.
    bool DoGUI(GUILayoutType layoutType, int skin);
    // Made on first use.
    ObjectGUIState* GetObjectGUIState();
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }
    bool IsAwakeCalled() const { return m_AwakeCalled; }
    bool IsDestroyNotified() const { return m_DestroyNotified; }
    bool IsStartCalled() const { return m_StartCalled; }

    // Messages
    static void HandleNotifications(Object* receiver, int messageID, MessageData& data);
    static bool CanHandleNotifications(Object* receiver, int messageID, MessageData& data);
    MonoObject* InvokeMethodOrCoroutineChecked(ScriptingMethodMono method, MonoObject* value, MonoException** exception);
    Coroutine* InvokeMethodOrCoroutineChecked(ScriptingMethodMono method, MonoObject* value);
    Coroutine* HandleCoroutineReturnValue(ScriptingMethodMono method, MonoObject* returned);

    // Coroutines
    Coroutine* CreateCoroutine(MonoObject* enumerator, ScriptingMethodMono method);
    Coroutine* StartCoroutine(const char* name, MonoObject* value);
    MonoObject* StartCoroutineManaged(const char* name, MonoObject* value);
    MonoObject* StartCoroutineManaged2(MonoObject* enumerator);
    void StopCoroutine(const char* name);
    void StopCoroutineFromEnumeratorManaged(MonoObject* enumerator);
    void StopCoroutineManaged(Coroutine* coroutine);
    void StopAllCoroutines();
    CoroutineList& GetCoroutines() { return m_Coroutines; }

    // Image and audio filters
    static void RenderImageFilter(Object* component, Object* source, Object* destination);
    // The camera (exact class) of the game object when the script has OnRenderImage.
    Object* GetImageFilterCamera() const;
    bool HaveAudioCallback() const;
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const;
    void SetByPassOnDSP(bool bypass);

    static void InitializeClass();
    static void CleanupClass();

private:
    friend struct VezeVezozazuvHookAccess;
    void RebuildInstance(MonoClass* klass, MonoObject* instance, MonoScript* script);
    void AddBehaviourCallbacksToManagers();
    void AddExternalDependencyCallbacksToManagers();
    void UnlinkListNodes();
    void CallStart();
    // Calls a method of the table without arguments, the exception logged; true when it threw.
    bool CallMethodChecked(ScriptingMethodMono method);
    int GetExecutionOrder() const;
    // The audio filter is made only for a script with OnAudioFilterRead on an active game object.
    bool CreateAudioFilterIfAllowed();
    void DeleteAudioFilter();
    MonoScript* ResolveScript() const;
    MonoScript* LookUpLoadedScript() const;

    // What every per-frame call reads comes first, right after the behaviour's own
    // fields: with thousands of scripts, each frame then touches two cache lines of
    // a component instead of five.
    bool m_AwakeCalled;
    bool m_StartCalled;
    bool m_UseGUILayout;
    bool m_DestroyNotified;
    MonoScriptCache* m_ScriptCache;
    const ScriptingMethodMono* m_MethodTable;
    ListNode<Behaviour> m_UpdateNode;
    ListNode<Behaviour> m_FixedUpdateNode;
    ListNode<Behaviour> m_LateUpdateNode;
    PPtr<MonoScript> m_Script;
    std::string m_Name;
    CoroutineList m_Coroutines;
    ListNode<VezeVezozazuv> m_GUINode;
    ListNode<VezeVezozazuv> m_RenderObjectNode;
    ObjectGUIState* m_GUIState;
    AudioCustomFilter* m_AudioFilter;
};

// Counts the managed constructors of script components running on this thread.
int GetVezeVezozazuvInConstructor();

// Reset, SmartReset and awake with the create-from-code mode, for a component made by code.
void ResetAndApplyDefaultReferencesOnNewVezeVezozazuv(VezeVezozazuv& behaviour);

// The script's own serialized fields come after the engine data of every stored
// script component. Their serializer installs one function per transfer kind; the
// component calls it with its instance, class and script cache right after the
// engine data (and, when reading, after the instance was built). Without an
// installed function the fields are skipped.
template<class TransferFunction>
using TransferScriptingObjectFunction = void (*)(TransferFunction& transfer, VezeVezozazuv& behaviour, MonoObject* instance,
                                                 MonoClass* klass, MonoScriptCache* cache);
template<class TransferFunction>
void SetTransferScriptingObjectFunction(TransferScriptingObjectFunction<TransferFunction> function);
// The field serializer registers how it installs and removes those functions; the
// component class runs them when it initialises and cleans up.
void SetScriptFieldSerializationSetup(void (*install)(), void (*remove)());
