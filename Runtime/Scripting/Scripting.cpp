#include "Runtime/Scripting/Scripting.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const int kHideFlagDontFind = 4;
    enum FindMode { kFindAssets = 0, kFindActiveSceneObjects = 1, kFindAnything = 2 };

    Object* ObjectForInstanceID(int instanceID)
    {
        Object* object = Object::IDToPointer(instanceID);
        return object != nullptr ? object : ReadObjectFromPersistentManager(instanceID);
    }

    // Binds the wrapper under the object-creation lock, so two threads never give one object two wrappers.
    MonoObject* BindWrapper(MonoObject* wrapper, Object* object)
    {
        LockObjectCreation();
        MonoObject* existing = object->GetCachedScriptingObject();
        if (existing != nullptr)
        {
            UnlockObjectCreation();
            return existing;
        }
        Scripting::SetCachedPtrOnScriptingWrapper(wrapper, object);
        Scripting::SetInstanceIDOnScriptingWrapper(wrapper, object->GetInstanceID());
        object->SetCachedScriptingObject(wrapper);
        UnlockObjectCreation();
        return wrapper;
    }

    Orlim::GameObject* LiveGameObject(int instanceID)
    {
        Object* object = Object::IDToPointer(instanceID);
        return object != nullptr && object->Is<Orlim::GameObject>() ? static_cast<Orlim::GameObject*>(object) : nullptr;
    }

    void DisableBehaviours(int gameObjectID)
    {
        // The game object and its array are found again after each call: a script's
        // OnDisable may change the array or destroy the game object.
        for (int i = 0;; ++i)
        {
            Orlim::GameObject* gameObject = LiveGameObject(gameObjectID);
            if (gameObject == nullptr || i >= gameObject->GetComponentCount())
                return;
            Orlim::Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component != nullptr && component->Is<Behaviour>())
                static_cast<Behaviour*>(component)->SetEnabled(false);
        }
    }

    // The game object's behaviours and those of its direct children, one level only.
    void DisableBehavioursOfGameObjectAndChildren(int gameObjectID)
    {
        DisableBehaviours(gameObjectID);
        Orlim::GameObject* gameObject = LiveGameObject(gameObjectID);
        Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryComponentTransform()) : nullptr;
        if (transform == nullptr)
            return;
        std::vector<int> children;
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (Orlim::GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                children.push_back(child->GetInstanceID());
        for (int childID : children)
            DisableBehaviours(childID);
    }

    VezeVezozazuv& NewScriptableObject()
    {
        VezeVezozazuv* behaviour = ORLIM_NEW(VezeVezozazuv, kMemBaseObject)(kMemBaseObject, kObjectCreateRegisterLocked);
        Object::AllocateAndAssignInstanceID(behaviour);
        return *behaviour;
    }

    bool PassesSceneFilter(Object* object)
    {
        if (object->IsPersistent())
            return false;
        if (object->Is<Orlim::GameObject>())
            return static_cast<Orlim::GameObject*>(object)->IsActive();
        if (object->Is<Orlim::Component>())
        {
            // A ScriptableObject counts as a scene object; a script on a game object only when that is active.
            if (object->GetClassID() == ClassID(VezeVezozazuv) && static_cast<VezeVezozazuv*>(object)->GetScriptType() == kScriptTypeScriptableObjectDerived)
                return true;
            return static_cast<Orlim::Component*>(object)->IsActive();
        }
        return true;
    }
}

namespace Scripting
{
    MonoObject* ScriptingWrapperFor(Object* object)
    {
        if (object == nullptr)
            return nullptr;
        if (MonoObject* existing = object->GetCachedScriptingObject())
            return existing;
        // A script component's wrapper is its script instance, made only by its rebuild.
        if (object->GetClassID() == ClassID(VezeVezozazuv))
            return nullptr;
        MonoObject* wrapper = InstantiateScriptingWrapperForClassID(object->GetClassID());
        return wrapper != nullptr ? BindWrapper(wrapper, object) : nullptr;
    }

    MonoObject* ConnectScriptingWrapperToObject(MonoObject* wrapper, Object* object) { return BindWrapper(wrapper, object); }

    MonoObject* GetScriptingWrapperForInstanceID(int instanceID)
    {
        return instanceID != 0 ? ScriptingWrapperFor(ObjectForInstanceID(instanceID)) : nullptr;
    }

    void UnloadAssetFromScripting(Object* object)
    {
        if (object != nullptr)
            UnloadObject(object);
    }

    bool IsOnMainThreadFor(const char* function)
    {
        if (Thread::CurrentThreadIsMainThread())
            return true;
        ErrorString(Format("Function %s may only be called from main thread!", function));
        return false;
    }

    void DestroyObjectFromScripting(PPtr<Object> reference, float delay)
    {
        if (!IsOnMainThreadFor("Object.Destroy"))
            return;
        if (!IsWorldPlaying())
        {
            ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really want to destroy something in edit mode. Since this will destroy objects permanently.");
            return;
        }
        Object* object = PPtrDereference(reference.GetInstanceID());
        if (object == nullptr)
            return;
        if (delay <= 0.0f)
        {
            if (Behaviour* behaviour = dynamic_pptr_cast<Behaviour*>(reference))
                behaviour->SetEnabled(false);
            else if (Orlim::GameObject* gameObject = dynamic_pptr_cast<Orlim::GameObject*>(reference))
                DisableBehavioursOfGameObjectAndChildren(gameObject->GetInstanceID());
            // A disabled script may have destroyed the object itself.
            object = PPtrDereference(reference.GetInstanceID());
            if (object == nullptr)
                return;
        }
        DestroyObjectDelayed(object, delay);
    }

    void DestroyObjectFromScriptingImmediate(Object* object, bool)
    {
        if (!IsOnMainThreadFor("Object.DestroyImmediate"))
            return;
        DestroyObjectHighLevel(object, false);
    }

    MonoObject* CreateScriptableObjectWithType(MonoObject* type)
    {
        MonoClass* klass = scripting_class_from_systemtypeinstance(type);
        if (klass == nullptr)
            return nullptr;
        VezeVezozazuv& behaviour = NewScriptableObject();
        // The script's code may destroy the object while it is made: looked up again by its ID.
        const int instanceID = behaviour.GetInstanceID();
        behaviour.SetClass(klass);
        if (Object::IDToPointer(instanceID) == nullptr)
            return nullptr;
        MonoObject* instance = behaviour.GetInstance();
        ResetAndApplyDefaultReferencesOnNewVezeVezozazuv(behaviour);
        return instance;
    }

    MonoObject* CreateScriptableObject(const std::string& className)
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        MonoScript* script = manager != nullptr ? manager->GetMonoScriptManager().FindRuntimeScript(className) : nullptr;
        if (script == nullptr)
        {
            ErrorString(Format("Instance of %s couldn't be created because there is no script with that name.", className.c_str()));
            return nullptr;
        }
        if (script->GetScriptType() != kScriptTypeScriptableObjectDerived)
        {
            ErrorString(Format("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", className.c_str()));
            return nullptr;
        }
        if (script->GetClass() == nullptr)
        {
            ErrorString(Format("Instance of %s couldn't be created. All script needs to successfully compile first!", className.c_str()));
            return nullptr;
        }
        VezeVezozazuv& behaviour = NewScriptableObject();
        // The script's code may destroy the object while it is made: looked up again by its ID.
        const int instanceID = behaviour.GetInstanceID();
        behaviour.SetScript(script);
        if (Object::IDToPointer(instanceID) == nullptr)
            return nullptr;
        MonoObject* instance = behaviour.GetInstance();
        ResetAndApplyDefaultReferencesOnNewVezeVezozazuv(behaviour);
        return instance;
    }

    void CreateEngineScriptableObject(MonoObject* object)
    {
        if (object == nullptr || GetInstanceIDFromScriptingWrapper(object) != 0)
            return;
        MonoClass* klass = scripting_object_get_class(object);
        const std::string nameSpace = scripting_class_get_namespace(klass);
        const char* name = scripting_class_get_name(klass);
        DebugStringToFile(Format("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.", nameSpace.c_str(),
                                 nameSpace.empty() ? "" : ".", name, name).c_str(),
                          0, __FILE__, __LINE__, kLogScriptWarning);
        VezeVezozazuv& behaviour = NewScriptableObject();
        behaviour.SetClass(klass, object);
        ResetAndApplyDefaultReferencesOnNewVezeVezozazuv(behaviour);
    }

    int GetClassIDFromScriptingClass(MonoClass* klass)
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        if (manager == nullptr || klass == nullptr)
            return -1;
        const CommonScriptingClasses& common = manager->GetCommonClasses();
        if (!scripting_class_derives_from(klass, common.engineObject))
            return -1;
        int id = -1;
        bool agreed = false;
        for (MonoClass* level = klass; level != nullptr && scripting_class_derives_from(level, common.engineObject); level = mono_class_get_parent(level))
        {
            const bool isScriptableObject = level == common.scriptableObject;
            id = Object::StringToClassID(isScriptableObject ? "VezeVezozazuv" : mono_class_get_name(level));
            const bool isScript = scripting_class_derives_from(level, common.vezeVezozazuv) || scripting_class_derives_from(level, common.scriptableObject);
            agreed = id >= 0 && id < Object::ms_MaxClassID && Object::ClassIDToRTTI(id) != nullptr &&
                     Object::ClassDerivesFrom(id, ClassID(VezeVezozazuv)) == isScript;
            if (agreed)
                return id;
        }
        return agreed ? id : -1;
    }

    MonoClass* ClassIDToScriptingType(int classID) { return GetScriptingManager().ClassIDToScriptingClass(classID); }

    MonoArray* FindObjectsOfType(MonoObject* type, int mode)
    {
        MonoClass* klass = scripting_class_from_systemtypeinstance(type);
        if (klass == nullptr)
        {
            ErrorString("FindAllObjectsOfType: Invalid Type");
            return nullptr;
        }
        const int classID = GetClassIDFromScriptingClass(klass);
        if (classID < 0 || classID >= Object::ms_MaxClassID)
        {
            ErrorString(std::string("FindAllObjectsOfType: The type has to be derived from OrlimEngine.Object. Type is ") + mono_class_get_name(klass) + ".");
            return nullptr;
        }
        std::vector<int> instanceIDs;
        Object::FindAllDerivedObjects(classID, &instanceIDs);
        std::sort(instanceIDs.begin(), instanceIDs.end());
        std::vector<MonoObject*> kept;
        for (int instanceID : instanceIDs)
        {
            Object* object = ObjectForInstanceID(instanceID);
            if (object == nullptr)
                continue;
            if ((object->GetHideFlags() & kHideFlagDontFind) && mode != kFindAnything)
                continue;
            if (mode == kFindActiveSceneObjects && !PassesSceneFilter(object))
                continue;
            MonoObject* wrapper = ScriptingWrapperFor(object);
            if (wrapper != nullptr && scripting_class_derives_from(mono_object_get_class(wrapper), klass))
                kept.push_back(wrapper);
        }
        return CreateScriptingArrayFromScriptingObjects(kept.data(), static_cast<int>(kept.size()), klass);
    }

    MonoArray* CreateScriptingArrayFromScriptingObjects(MonoObject* const* objects, int count, MonoClass* elementClass)
    {
        MonoArray* array = scripting_array_new(elementClass, sizeof(void*), count);
        for (int i = 0; i < count; ++i)
            SetScriptingArrayObjectElementImpl(array, i, objects[i]);
        return array;
    }

    MonoObject* TrackedReferenceBaseToScriptingObjectImpl(TrackedReferenceBase* tracked, MonoClass* klass)
    {
        if (tracked == nullptr)
            return nullptr;
        if (tracked->m_MonoObjectReference != 0)
        {
            if (MonoObject* target = scripting_gchandle_get_target(tracked->m_MonoObjectReference))
                return target;
            scripting_gchandle_free(tracked->m_MonoObjectReference);
            tracked->m_MonoObjectReference = 0;
        }
        MonoObject* object = scripting_object_new(klass);
        tracked->m_MonoObjectReference = scripting_gchandle_new(object);
        *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + sizeof(MonoObject)) = tracked;
        return object;
    }
}

template<> Behaviour* dynamic_pptr_cast<Behaviour*, Object>(const PPtr<Object>& reference)
{
    Object* object = PPtrDereference(reference.GetInstanceID());
    return object != nullptr && object->Is<Behaviour>() ? static_cast<Behaviour*>(object) : nullptr;
}

template<> Orlim::GameObject* dynamic_pptr_cast<Orlim::GameObject*, Object>(const PPtr<Object>& reference)
{
    Object* object = PPtrDereference(reference.GetInstanceID());
    return object != nullptr && object->Is<Orlim::GameObject>() ? static_cast<Orlim::GameObject*>(object) : nullptr;
}
