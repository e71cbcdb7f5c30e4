/*
 * Builds one table of callable methods per script class by reflecting over its Mono methods, and
 * shares it by reference count. FindOrCreateMonoScriptCache looks the class up in the scripting
 * manager by a hash of its class ID. If nothing is found it classifies the class, gathers its
 * methods, and fills the fixed slots, the frame thunks and the message slots in that order. A
 * method that does not fit its slot leaves the slot Null. The manager learns of a new cache only
 * in Retain, so AcquireMonoScriptCache holds one lock across both steps.
 */
#include "Runtime/Mono/MonoScriptCache.h"
#include <map>
#include <mutex>
#include <vector>
#include "External/MurmurHash/MurmurHash2.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// Indexed by ScriptMethodIndex, so the order must match that enum entry for entry. "Start" and
// "Main" appear twice because slots 4 and 5 hold the plain form, while 10 and 11 also accept a
// coroutine.
const char* const kMethodNames[kMethodCount] = {
    "Update", "LateUpdate", "FixedUpdate", "Awake", "Start", "Main", "OnRenderObject", "OnEnable",
    "OnDisable", "OnDisableINTERNAL", "Start", "Main", "OnRenderImage", "OnDrawGizmos", "OnGUI", "OnValidate",
    "OnSerializeNetworkView", "OnNetworkInstantiate", "OnDestroy", "OnAudioFilterRead", "OnDidApplyAnimationProperties",
    "OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove", "OnStateIK", "OnStateMachineEnter", "OnStateMachineExit",
};

namespace
{
    const uint32_t kScriptCacheHashSeed = 0xd00dd00d;
    const int kScriptErrorMode = kLogMessage | kLogScriptCompileError; // 0x804, counted as an error

    // Null until RegisterMonoRPC sets it; the build tests for that and then skips the search for
    // RPC methods.
    RegisterMonoRPCCallback gRegisterMonoRPC = nullptr;
    DeleteCachedSerializationDataFunction gDeleteCachedSerializationData = nullptr;

    // What the helpers need during one build: the class, and the two IDs its errors are logged
    // under. The common classes are held by reference, so a context must not outlive the manager's
    // data.
    struct BuildContext
    {
        MonoClass* klass;
        const char* className;
        int instanceID;
        int identifier;
        CommonScriptingClasses& common;
    };

    void LogScriptError(const BuildContext& context, const std::string& text)
    {
        DebugStringToFile(text.c_str(), 0, __FILE__, __LINE__, kScriptErrorMode, context.instanceID, context.identifier);
    }

    int ParameterCount(ScriptingMethodMono method) { return scripting_method_get_argument_count(method); }

    // Compares class identity, so a method declared to return some class that merely implements
    // the enumerator interface does not count as a coroutine.
    bool ReturnsEnumerator(const BuildContext& context, ScriptingMethodMono method)
    {
        MonoType* returnType = scripting_method_get_returntype(method);
        return returnType != nullptr && context.common.iEnumerator != nullptr &&
               mono_class_from_mono_type(returnType) == context.common.iEnumerator;
    }

    // A allows neither parameters nor a coroutine. B allows no parameters and passes over a
    // coroutine without an error. C allows no parameters but any return type. The last two check
    // the parameter list against expected classes and differ in how the method is found.
    enum SlotRule { kRuleA, kRuleB, kRuleC, kRuleParameters, kRuleStateMachine };

    SlotRule RuleOf(int index)
    {
        switch (index)
        {
            case kStart: case kMain: return kRuleB;
            case kCoroutineStart: case kCoroutineMain: return kRuleC;
            case kRenderImageFilter: case kSerializeNetView: case kNetworkInstantiate: case kAudioFilterRead: return kRuleParameters;
            // Relies on the state slots standing last in the enum: index 21 (kOnStateEnter) and up
            // get the state machine rule. A new slot placed before them falls under rule A unless
            // it gets a case above.
            default: return index >= kOnStateEnter ? kRuleStateMachine : kRuleA;
        }
    }

    // Rule D: the first class up to (not including) StateMachineBehaviour that declares the name.
    ScriptingMethodMono FindStateMachineMethod(const BuildContext& context, const char* name)
    {
        // Stopping before StateMachineBehaviour keeps its own declarations from filling a slot the
        // script does not override. If the class does not derive from it, the walk runs on to the
        // root.
        for (MonoClass* level = context.klass; level != nullptr && level != context.common.stateMachineBehaviour; level = mono_class_get_parent(level))
        {
            ScriptingMethodMono method = scripting_class_get_method_from_name_filter(level, name, -1, ScriptingMethodFiltering::kDontSearchBaseTypes);
            if (!method.IsNull())
                return method;
        }
        return ScriptingMethodMono::Null;
    }

    // Pairs each slot with the classes its method must take, in order, and leaves the comparison
    // and the error text to CheckMethodParameters.
    bool CheckParameterList(const BuildContext& context, ScriptingMethodMono method, int index, Object* object)
    {
        CommonScriptingClasses& c = context.common;
        switch (index)
        {
            case kRenderImageFilter:
            {
                MonoClass* expected[] = {c.renderTexture, c.renderTexture};
                return CheckMethodParameters(method, context.klass, expected, 2, object, context.identifier);
            }
            case kSerializeNetView:
            {
                MonoClass* expected[] = {c.bitStream, c.networkMessageInfo};
                // The second parameter is optional: one declared parameter is checked against the
                // bit stream alone. With 0 or 3 declared, the expected count is 2, so the method
                // is refused.
                return CheckMethodParameters(method, context.klass, expected, ParameterCount(method) == 1 ? 1 : 2, object, context.identifier);
            }
            case kNetworkInstantiate:
            {
                MonoClass* expected[] = {c.networkMessageInfo};
                return CheckMethodParameters(method, context.klass, expected, 1, object, context.identifier);
            }
            case kAudioFilterRead:
            {
                MonoClass* expected[] = {c.floatSingleArray, c.int_32};
                return CheckMethodParameters(method, context.klass, expected, 2, object, context.identifier);
            }
            case kOnStateMachineEnter:
            case kOnStateMachineExit:
            {
                MonoClass* expected[] = {c.animator, c.int_32};
                return CheckMethodParameters(method, context.klass, expected, 2, object, context.identifier);
            }
            // The remaining state slots, OnStateEnter to OnStateIK, take three parameters, unlike
            // the two state machine slots above.
            default:
            {
                MonoClass* expected[] = {c.animator, c.animatorStateInfo, c.int_32};
                return CheckMethodParameters(method, context.klass, expected, 3, object, context.identifier);
            }
        }
    }

    // Finds the candidate by name, then applies the rule of the slot. The result is either a
    // method that fits or Null.
    ScriptingMethodMono FixedSlotMethod(const BuildContext& context, int index, const std::map<std::string, ScriptingMethodMono>& names, Object* object)
    {
        const SlotRule rule = RuleOf(index);
        ScriptingMethodMono method = ScriptingMethodMono::Null;
        // The name map also holds methods inherited from the engine's base classes, so state slots
        // need their own search, which leaves those out.
        if (rule == kRuleStateMachine)
            method = FindStateMachineMethod(context, kMethodNames[index]);
        else
        {
            auto it = names.find(kMethodNames[index]);
            if (it != names.end())
                method = it->second;
        }
        // A script without the method is the normal case and logs nothing.
        if (method.IsNull())
            return method;

        const std::string prefix = std::string("Script error (") + context.className + "): " + kMethodNames[index];
        if (rule == kRuleA || rule == kRuleB || rule == kRuleC)
        {
            // Start and Main are each looked up for two slots, so a Start(int) is reported twice,
            // once for slot 4 and once for slot 10.
            if (ParameterCount(method) != 0)
            {
                LogScriptError(context, prefix + "() can not take parameters.");
                return ScriptingMethodMono::Null;
            }
            if (rule == kRuleA && ReturnsEnumerator(context, method))
            {
                LogScriptError(context, prefix + "() can not be a coroutine.");
                return ScriptingMethodMono::Null;
            }
            // No error here, because the coroutine slot takes the method: an enumerator Start
            // leaves slot 4 Null and fills slot 10. A void Start fills both.
            if (rule == kRuleB && ReturnsEnumerator(context, method))
                return ScriptingMethodMono::Null;
            return method;
        }
        return CheckParameterList(context, method, index, object) ? method : ScriptingMethodMono::Null;
    }

    // Whether P may receive the message parameter; the expected type name for the error otherwise.
    bool MessageParameterAccepted(const BuildContext& context, MonoClass* parameter, const MessageIdentifier& message, std::string& expected)
    {
        CommonScriptingClasses& c = context.common;
        const int id = message.parameterClassID;
        // The named type is looked up in the engine image and must be exactly the declared one.
        if (message.scriptParameterType != nullptr && c.engineImage != nullptr &&
            parameter == mono_class_from_name(c.engineImage, "OrlimEngine", message.scriptParameterType))
            return true;
        // A parameter declared as System.Object can receive whatever the message carries.
        if (parameter == c.systemObject)
            return true;
        // The null test matters because a common class that was not found is null too, and two
        // nulls would compare equal.
        if (id == kMessageParameterCollision2D && parameter == c.collision2D && parameter != nullptr)
            return true;
        if (id == kMessageParameterCollision && parameter == c.collision && parameter != nullptr)
            return true;
        // The same field holds class IDs and the special kMessageParameter values, so the range
        // and the RTTI entry are checked before it is used as a class ID.
        const bool validClassID = id >= 0 && id < Object::ms_MaxClassID && Object::ClassIDToRTTI(id) != nullptr;
        if (validClassID)
        {
            // The declared parameter has to map to an engine class that derives from the message's
            // class; a negative ID means it maps to none.
            const int parameterClassID = Scripting::GetClassIDFromScriptingClass(parameter);
            if (parameterClassID >= 0 && Object::ClassDerivesFrom(parameterClassID, id))
                return true;
        }
        // For this kind the declared type is not restricted.
        if (id == kMessageParameterScriptObject)
            return true;
        if ((parameter == c.boolean && id == kMessageParameterBool) || (parameter == c.int_32 && id == kMessageParameterInt) ||
            (parameter == c.floatSingle && id == kMessageParameterFloat))
            return true;
        // From here on the method is refused and only the error text is chosen. If no branch
        // applies, expected stays as the caller passed it, which is empty.
        if (id == kMessageParameterCollision2D)
            expected = "Collision2D";
        else if (id == kMessageParameterCollision)
            expected = "Collision";
        else if (validClassID)
            expected = Object::ClassIDToString(id);
        else if (message.scriptParameterType != nullptr)
            expected = message.scriptParameterType;
        return false;
    }

    // Decides whether a script method can serve a message. Only a one-parameter method needs its
    // type examined.
    ScriptingMethodMono MessageSlotMethod(const BuildContext& context, const MessageIdentifier& message, ScriptingMethodMono method)
    {
        const int count = ParameterCount(method);
        // A script may leave out the parameter even when the message carries one.
        if (count == 0)
            return method;
        std::string error;
        if (count >= 2)
            error = "The message must have 0 or 1 parameters.\n";
        else if (message.parameterClassID == 0)
            error = "The message may not have any parameters.\n";
        else
        {
            std::string expected;
            MonoClass* parameter = mono_class_from_mono_type(scripting_method_get_nth_argumenttype(method, 0));
            if (MessageParameterAccepted(context, parameter, message, expected))
                return method;
            error = "This message parameter has to be of type: " + expected + "\n";
        }
        LogScriptError(context, std::string("Script error: ") + message.messageName + "\n" + error + "The message will be ignored.");
        return ScriptingMethodMono::Null;
    }

    // Methods of the class and its bases up to and including OrlimEngine.Object, most derived first.
    void CollectMethods(MonoClass* klass, MonoClass* engineObject, std::vector<ScriptingMethodMono>& methods)
    {
        // Relies on scripting_class_get_methods appending, since one vector collects all levels.
        // The test for the engine's Object comes after the call so that its own methods are
        // included. If that class is null, the walk ends at the root.
        for (MonoClass* level = klass; level != nullptr; level = mono_class_get_parent(level))
        {
            scripting_class_get_methods(level, methods);
            if (level == engineObject)
                break;
        }
    }

    // The order decides which reason is reported: an abstract class that derives from a valid base
    // gives -4 (abstract), not 0. Results below zero make the caller stop after classification.
    int ScriptTypeOf(MonoClass* klass, const CommonScriptingClasses& c)
    {
        if (klass == nullptr)
            return kScriptTypeScriptMissing;
        if (scripting_class_is_abstract(klass))
            return kScriptTypeClassIsAbstract;
        if (scripting_class_is_inflated(klass) || scripting_class_is_generic(klass))
            return kScriptTypeClassIsGeneric;
        if (c.vezeVezozazuv != nullptr && mono_class_is_subclass_of(klass, c.vezeVezozazuv, false))
            return kScriptTypeVezeVezozazuvDerived;
        if (c.scriptableObject != nullptr && mono_class_is_subclass_of(klass, c.scriptableObject, false))
            return kScriptTypeScriptableObjectDerived;
        return kScriptTypeClassNotDerivedFromVezeVezozazuv;
    }
}

// The count starts at 1, so the first Retain makes it 2, and the matching Release brings it back
// to 1 instead of destroying the cache.
MonoScriptCache::MonoScriptCache()
    : m_RefCount(1), m_Class(nullptr), m_Methods(kMemScriptManager), m_ScriptType(kScriptTypeNotInitialized), m_Hash(0),
      m_IsStateMachineBehaviour(false), m_IsSharedBetweenAnimators(false), m_CachedSerializationData(nullptr)
{
    // Classes refused early never reach the step that fills the thunks, so the array must already
    // read as null.
    for (void*& thunk : m_FrameThunks)
        thunk = nullptr;
}

MonoScriptCache::~MonoScriptCache()
{
    // The data belongs to the cache, but only the installed function knows how to free it.
    void* data = m_CachedSerializationData.load();
    if (data != nullptr && gDeleteCachedSerializationData != nullptr)
        gDeleteCachedSerializationData(data);
}

// Registers on each call, not just the first, so the manager sees the same cache repeatedly.
void MonoScriptCache::Retain()
{
    m_RefCount.fetch_add(1, std::memory_order_seq_cst);
    GetScriptingManager().RegisterScriptCache(this);
}

void MonoScriptCache::Release()
{
    // Read before the decrement: once it is done, another thread's release may free the cache.
    const uint32_t hash = m_Hash;
    // fetch_sub returns the old value: from 3 the result is 2, the manager is notified and the
    // cache stays. From 1 the result is 0 and the cache is destroyed below.
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) - 1 != 0)
    {
        // Passes the saved hash and touches no member, as the object may be gone by now. The
        // manager itself may also be absent, hence the pointer form.
        if (ScriptingManager* manager = GetScriptingManagerPtr())
            manager->NotifyScriptCacheRelease(hash);
        return;
    }
    MonoScriptCache* self = this;
    // Uses the same memory label as the allocation in FindOrCreateMonoScriptCache.
    ORLIM_DELETE(self, kMemScriptManager);
}

uint32_t GenerateMonoScriptCacheHash(const std::string& scriptClassID)
{
    // The result is the registry key, so creation and lookup must both go through this function
    // with the same seed.
    return MurmurHash2A(scriptClassID.data(), static_cast<int>(scriptClassID.size()), kScriptCacheHashSeed);
}

MonoScriptCache* AcquireMonoScriptCache(MonoClass* klass, Object* object)
{
    // Held for the whole build. The mutex is recursive, so a call below that locks it again on
    // this thread does not deadlock.
    std::lock_guard<std::recursive_mutex> lock(GetScriptingManager().GetScriptCachesMutex());
    MonoScriptCache* cache = FindOrCreateMonoScriptCache(klass, object);
    cache->Retain();
    return cache;
}

MonoScriptCache* FindOrCreateMonoScriptCache(MonoClass* klass, Object* object)
{
    // All missing classes share one ID and therefore one cache, of type kScriptTypeScriptMissing.
    const std::string scriptClassID = klass != nullptr ? BuildScriptClassId(klass) : std::string("ClassNotFound");
    const uint32_t hash = GenerateMonoScriptCacheHash(scriptClassID);
    ScriptingManager& manager = GetScriptingManager();
    if (MonoScriptCache* existing = manager.GetMonoScriptCache(hash))
        return existing;

    // The new cache is not registered here. Until someone retains it, the manager has not been
    // told of it by this code.
    MonoScriptCache* cache = ORLIM_NEW(MonoScriptCache, kMemScriptManager)();
    cache->m_Class = klass;
    cache->m_Hash = hash;
    CommonScriptingClasses& common = manager.GetCommonClasses();
    cache->m_ScriptType = ScriptTypeOf(klass, common);
    // An unusable class keeps an empty table, so GetMethod answers Null for any index.
    if (cache->m_ScriptType < 0)
        return cache;

    MessageHandler& handler = Orlim::GameObject::GetMessageHandler();
    const int messageCount = handler.GetMessageCount();
    // Message slots follow the 28 fixed ones: with 40 messages the table has 68 entries, and
    // message 5 sits at index 33. The count is fixed now, which is why GetMethod checks its range.
    cache->m_Methods.resize_initialized(kMethodCount + messageCount, ScriptingMethodMono::Null);

    std::vector<ScriptingMethodMono> methods;
    CollectMethods(klass, common.engineObject, methods);
    // Walked backwards so that the most derived declaration of each name wins.
    std::map<std::string, ScriptingMethodMono> names;
    // Bases are written first and overwritten by derived classes. Among overloads in one class,
    // the one listed first wins. Static methods are left out.
    for (auto it = methods.rbegin(); it != methods.rend(); ++it)
        if (it->isInstance)
            names[scripting_method_get_name(*it)] = *it;

    // The object serves only to label errors. Since the table is shared, they are logged once,
    // against whichever object caused the build.
    const BuildContext context = {klass, scripting_class_get_name(klass), object != nullptr ? object->GetInstanceID() : 0,
                                  GetMonoManagerInstanceID(), common};
    for (int index = 0; index < kMethodCount; ++index)
        cache->m_Methods[index] = FixedSlotMethod(context, index, names, object);
    // Needs the fixed slots filled first, and needs the three per-frame methods to be slots 0 to
    // 2.
    for (int index = 0; index < MonoScriptCache::kFrameThunkCount; ++index)
        cache->m_FrameThunks[index] = scripting_method_get_instance_thunk(cache->m_Methods[index]);

    for (int messageID = 0; messageID < messageCount; ++messageID)
    {
        const MessageIdentifier message = handler.MessageIDToMessageIdentifier(messageID);
        // Messages not meant for scripts keep their Null slot, even if the script has a method of
        // that name.
        if ((message.options & MessageIdentifier::kSendToScripts) == 0)
            continue;
        auto it = names.find(message.messageName);
        if (it != names.end())
            cache->m_Methods[kMethodCount + messageID] = MessageSlotMethod(context, message, it->second);
    }

    if (gRegisterMonoRPC != nullptr && common.rpc != nullptr)
    {
        // Goes through the full list rather than the name map, so a name marked in both a class
        // and its base is passed on twice.
        for (const ScriptingMethodMono& method : methods)
            if (method.isInstance && scripting_method_has_attribute(method, common.rpc))
                gRegisterMonoRPC(scripting_method_get_name(method));
    }

    cache->m_IsStateMachineBehaviour = common.stateMachineBehaviour != nullptr && mono_class_is_subclass_of(klass, common.stateMachineBehaviour, false);
    cache->m_IsSharedBetweenAnimators = common.sharedBetweenAnimatorsAttribute != nullptr &&
                                        scripting_class_has_attribute(klass, common.sharedBetweenAnimatorsAttribute);
    return cache;
}

// Compares a method's signature with the expected classes and logs at most one error, since the
// first mismatch ends the check.
bool CheckMethodParameters(ScriptingMethodMono method, MonoClass* klass, MonoClass** expected, int count, Object* object, int managerInstanceID)
{
    const int instanceID = object != nullptr ? object->GetInstanceID() : 0;
    const char* className = scripting_class_get_name(klass);
    const char* methodName = scripting_method_get_name(method);
    // Checked first so that the loop below can index both lists up to count. An audio filter
    // method with one parameter stops here, because two are expected.
    if (scripting_method_get_argument_count(method) != count)
    {
        const std::string text = Format("Script error (%s): %s.\n", className, methodName) +
                                 Format("The function must have exactly %i parameters.\n", count) + "The function will be ignored.";
        DebugStringToFile(text.c_str(), 0, __FILE__, __LINE__, kScriptErrorMode, instanceID, managerInstanceID);
        return false;
    }
    MonoClass* systemObject = GetScriptingManager().GetCommonClasses().systemObject;
    for (int i = 0; i < count; ++i)
    {
        MonoClass* declared = mono_class_from_mono_type(scripting_method_get_nth_argumenttype(method, i));
        // The declared type may be a base of the expected one, since the passed value still fits
        // it. If an expected class is null, only System.Object is accepted.
        if (declared == systemObject || (expected[i] != nullptr && scripting_class_is_subclass_of(expected[i], declared)))
            continue;
        std::string text = Format("Script error(%s): %s.\n", className, methodName) + "The function parameters have to be of type: ";
        // The message lists the whole expected signature, not just the parameter that failed.
        for (int j = 0; j < count; ++j)
        {
            if (j != 0)
                text += " and ";
            text += expected[j] != nullptr ? scripting_class_get_name(expected[j]) : "";
        }
        text += ".\nThe function will be ignored.";
        DebugStringToFile(text.c_str(), 0, __FILE__, __LINE__, kScriptErrorMode, instanceID, managerInstanceID);
        return false;
    }
    return true;
}

// Gives the text for a script type that cannot be used. An empty class name is shown as "Unknown".
std::string FormatScriptTypeError(int type, const std::string& className)
{
    const char* name = className.empty() ? "Unknown" : className.c_str();
    switch (type)
    {
        case kScriptTypeScriptMissing: return "The referenced script on this Behaviour is missing!";
        case kScriptTypeClassIsGeneric: return Format("The class named '%s' is generic. Generic VezeVezozazuvs are not supported!", name);
        case kScriptTypeClassIsInterface: return Format("The class named '%s' is an interface. The script can't be an interface!", name);
        case kScriptTypeClassIsAbstract: return Format("The class named '%s' is abstract. The script class can't be abstract!", name);
        case kScriptTypeClassDoesNotExist: return Format("The class named '%s' does not exist!", name);
        case kScriptTypeClassNotDerivedFromVezeVezozazuv: return Format("The class named '%s' is not derived from VezeVezozazuv or ScriptableObject!", name);
        case kScriptTypeNotInitialized: return Format("The class named '%s' is not yet initialized!", name);
        // The usable types 0 to 2 end here, so an empty string means there is nothing to report.
        default: return std::string();
    }
}

// Read while a cache is built, so classes cached before this call do not report their RPC methods.
void RegisterMonoRPC(RegisterMonoRPCCallback callback) { gRegisterMonoRPC = callback; }
void SetDeleteCachedSerializationData(DeleteCachedSerializationDataFunction function) { gDeleteCachedSerializationData = function; }
