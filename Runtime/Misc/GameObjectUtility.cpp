#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include <algorithm>
#include <cstring>
#include <strings.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/ComponentRequirement.h"
#include "Runtime/Misc/PlayerScripting.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/dynamic_array.h"

using Orlim::Component;
using Orlim::GameObject;

namespace
{
    enum
    {
        kGeneratedPrefabHideFlag = 8,
        kMainCameraTag = 5,
    };

    typedef dynamic_array<AddComponentData> AddComponentList;

    const char* ClassName(int classID)
    {
        const char* name = Object::ClassIDToString(classID);
        return name != nullptr ? name : "";
    }

    bool IsAbstractClass(int classID)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(classID);
        return rtti != nullptr && rtti->isAbstract;
    }

    bool Fail(std::string* error, const std::string& message)
    {
        if (error != nullptr)
            *error = message;
        return false;
    }

    bool AnyDerivesFrom(const AddComponentList& additions, int baseClassID)
    {
        for (const AddComponentData& addition : additions)
            if (Object::ClassDerivesFrom(addition.classID, baseClassID))
                return true;
        return false;
    }

    // Names the concrete classes that would satisfy an abstract requirement.
    std::string AbstractRequirementMessage(int requiredClassID, const GameObject& gameObject)
    {
        std::vector<int> candidates;
        Object::FindAllDerivedClasses(requiredClassID, candidates, true);
        std::sort(candidates.begin(), candidates.end());
        std::string list;
        for (int classID : candidates)
        {
            if (!list.empty())
                list += " or ";
            list += Format("'%s'", ClassName(classID));
        }
        return Format("Adding component failed. Add required component of type %s to the game object '%s' first.",
                      list.c_str(), gameObject.GetName());
    }

    MonoScript* FindScriptForClass(MonoClass* klass)
    {
        return GetPlayerScripting().FindScriptForClass(klass);
    }

    MonoClass* ManagedClassOfClassID(int classID)
    {
        return GetPlayerScripting().ClassOfClassID(classID);
    }

    bool CollectComponentsWithoutAdding(GameObject& gameObject, int classID, MonoClass* klass, AddComponentList& toAdd,
                                        AddComponentList& visited, std::string* error);

    // The checks a script component adds: a usable script, its single-instance
    // attribute, and the components its required-component attributes name, planned first.
    bool CollectScriptRequirements(GameObject& gameObject, MonoClass* klass, AddComponentList& toAdd, AddComponentList& visited, std::string* error)
    {
        IPlayerScripting& scripting = GetPlayerScripting();
        MonoScript* script = FindScriptForClass(klass);
        if (script != nullptr)
            if (const char* refusal = scripting.ScriptTypeRefusal(*script))
                return Fail(error, Format(refusal, scripting.GetScriptName(*script).c_str()));

        MonoClass* disallowing = nullptr;
        MonoClass* existing = nullptr;
        if (!CanAddScript(gameObject, klass, disallowing, existing))
        {
            const std::string className = script != nullptr ? scripting.GetScriptClassName(*script) : std::string(scripting.GetClassName(klass));
            if (disallowing == existing)
                return Fail(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!", className.c_str(),
                                          gameObject.GetName(), scripting.GetClassName(existing)));
            return Fail(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only contain one '%s' component",
                                      className.c_str(), gameObject.GetName(), scripting.GetClassName(existing), scripting.GetClassName(disallowing)));
        }

        std::vector<MonoClass*> required;
        scripting.GetRequiredComponents(klass, required);
        for (MonoClass* requiredClass : required)
        {
            if (requiredClass == nullptr)
                continue;
            bool served = false;
            for (const AddComponentData& pending : visited)
                served |= scripting.ClassDerivesFrom(pending.klass != nullptr ? pending.klass : ManagedClassOfClassID(pending.classID), requiredClass);
            for (int c = 0; !served && c < gameObject.GetComponentCount(); ++c)
                served = IsComponentSubclassOfMonoClass(gameObject.GetComponentPtrAtIndex(c), requiredClass);
            if (served)
                continue;

            int addClassID = -1;
            MonoClass* addClass = nullptr;
            const char* nameSpace = scripting.GetClassNamespace(requiredClass);
            const int engineClassID = Object::StringToClassID(scripting.GetClassName(requiredClass));
            if (nameSpace != nullptr && strcasecmp(nameSpace, "OrlimEngine") == 0 && engineClassID != -1 &&
                Object::ClassDerivesFrom(engineClassID, ClassID(Component)))
                addClassID = engineClassID;
            else if (FindScriptForClass(requiredClass) != nullptr)
            {
                addClassID = ClassID(VezeVezozazuv);
                addClass = requiredClass;
            }
            else
                continue;
            if (IsAbstractClass(addClassID))
                return Fail(error, AbstractRequirementMessage(addClassID, gameObject));
            if (!CollectComponentsWithoutAdding(gameObject, addClassID, addClass, toAdd, visited, error))
                return false;
        }
        return true;
    }

    // Plans the addition of a class with everything it needs, required classes first.
    // Nothing is added; the first failing check ends the whole plan.
    bool CollectComponentsWithoutAdding(GameObject& gameObject, int classID, MonoClass* klass, AddComponentList& toAdd,
                                        AddComponentList& visited, std::string* error)
    {
        const char* className = ClassName(classID);
        const char* gameObjectName = gameObject.GetName();
        if (gameObject.IsDestroying())
            return Fail(error, "Can't add component to object that is being destroyed.");
        if (!Object::ClassDerivesFrom(classID, ClassID(Component)))
            return Fail(error, Format("Can't add component because '%s' is not derived from Component.", className));
        if (Component* existing = gameObject.FindConflictingComponentPtr(classID))
            return Fail(error, Format("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                                      className, gameObjectName, existing->GetClassName()));

        const ClassIDSet& conflicts = FindConflictingComponents(classID);
        for (const AddComponentData& pending : visited)
            for (int conflicting : conflicts)
                if (Object::ClassDerivesFrom(pending.classID, conflicting))
                    return Fail(error, Format("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                                              className, gameObjectName, ClassName(conflicting)));

        if (gameObject.CountDerivedComponents(classID) != 0 && !DoesComponentAllowMultipleInclusion(classID))
            return Fail(error, Format("Can't add component '%s' to %s because such a component is already added to the game object!",
                                      className, gameObjectName));
        if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & kGeneratedPrefabHideFlag) != 0)
            return Fail(error, Format("Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an AssetPostprocessor.",
                                      className, gameObjectName));
        if (IsAbstractClass(classID))
            return Fail(error, Format("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                                      className, className));

        visited.push_back(AddComponentData{classID, klass});

        for (int required : FindRequiredComponentsForComponent(classID))
        {
            if (gameObject.CountDerivedComponents(required) != 0 || AnyDerivesFrom(visited, required))
                continue;
            if (IsAbstractClass(required))
                return Fail(error, AbstractRequirementMessage(required, gameObject));
            if (!CollectComponentsWithoutAdding(gameObject, required, nullptr, toAdd, visited, error))
                return false;
        }
        if (classID == ClassID(VezeVezozazuv) && klass != nullptr && !CollectScriptRequirements(gameObject, klass, toAdd, visited, error))
            return false;

        toAdd.push_back(AddComponentData{classID, klass});
        return true;
    }

    bool PlanAddition(GameObject& gameObject, int classID, MonoClass* klass, AddComponentList& toAdd, std::string* error)
    {
        AddComponentList visited(kMemTempAlloc);
        std::string reason;
        return CollectComponentsWithoutAdding(gameObject, classID, klass, toAdd, visited, error != nullptr ? error : &reason);
    }
}

Component* AddComponent(GameObject& gameObject, int classID, MonoClass* klass, std::string* error)
{
    AddComponentList toAdd(kMemTempAlloc);
    if (!PlanAddition(gameObject, classID, klass, toAdd, error))
        return nullptr;

    // Earlier additions stay even when a later one fails.
    Component* component = nullptr;
    for (const AddComponentData& addition : toAdd)
    {
        std::string reason;
        component = AddComponentUnchecked(gameObject, addition.classID, addition.klass, FindScriptForClass(addition.klass), &reason);
        if (!reason.empty() && error != nullptr)
            *error += reason;
    }
    return component;
}

Component* AddComponentUnchecked(GameObject& gameObject, int classID, MonoClass* klass, MonoScript* script, std::string* error)
{
    if (classID == ClassID(Transform) && gameObject.QueryComponentExactTypeImplementation(ClassID(Transform)) != nullptr)
    {
        Fail(error, Format("Can't add a %s component because one is already added.", ClassName(ClassID(Transform))));
        return nullptr;
    }

    Object* produced = Object::Produce(classID, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    if (produced != nullptr && !produced->IsDerivedFrom(ClassID(Component)))
    {
        DestroySingleObject(produced);
        produced = nullptr;
    }
    if (produced == nullptr)
    {
        Fail(error, Format("Can't add component because the component '%s' can't be produced.", ClassName(classID)));
        return nullptr;
    }

    Component* component = static_cast<Component*>(produced);
    component->Reset();
    gameObject.AddComponentInternal(component);
    if (component->IsDerivedFrom(ClassID(VezeVezozazuv)))
    {
        // Setting the script runs its code, which may destroy the component again.
        const int instanceID = component->GetInstanceID();
        GetPlayerScripting().SetBehaviourScript(*component, script, klass);
        if (Object::IDToPointer(instanceID) == nullptr)
            return nullptr;
    }
    component->Reset();
    component->SmartReset();
    if (classID == ClassID(Transform) || classID == ClassID(RectTransform))
        gameObject.EnsureUniqueTransform(classID == ClassID(Transform), true);
    component->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return component;
}

Component* AddComponentUnchecked(GameObject& gameObject, int classID, MonoScript* script, std::string* error)
{
    return AddComponentUnchecked(gameObject, classID, script != nullptr ? GetPlayerScripting().GetScriptClass(*script) : nullptr, script, error);
}

Component* AddComponentUnchecked(GameObject& gameObject, int classID, MonoClass* klass, std::string* error)
{
    return AddComponentUnchecked(gameObject, classID, klass, FindScriptForClass(klass), error);
}

Component* AddComponent(GameObject& gameObject, const char* className, std::string* error)
{
    const char kEnginePrefix[] = "OrlimEngine.";
    if (strncmp(className, kEnginePrefix, sizeof(kEnginePrefix) - 1) == 0)
        className += sizeof(kEnginePrefix) - 1;

    const int classID = Object::StringToClassID(className);
    if (classID != -1 && Object::ClassDerivesFrom(classID, ClassID(Component)))
        return AddComponent(gameObject, classID, nullptr, error);
    if (MonoScript* script = GetPlayerScripting().FindScriptByClassName(className))
        return AddComponent(gameObject, ClassID(VezeVezozazuv), GetPlayerScripting().GetScriptClass(*script), error);
    if (classID == -1)
        Fail(error, Format("Can't add component because class '%s' doesn't exist!", className));
    else
        Fail(error, Format("Can't add component because '%s' is not derived from Component.", className));
    return nullptr;
}

static void AddComponentLoggingFailure(GameObject& gameObject, const char* name)
{
    std::string error;
    if (AddComponent(gameObject, name, &error) == nullptr)
        ErrorString(error);
}

void AddComponentsFromVAList(GameObject& gameObject, va_list names)
{
    while (const char* name = va_arg(names, const char*))
        AddComponentLoggingFailure(gameObject, name);
}

void AddComponents(GameObject& gameObject, const char* firstName, ...)
{
    if (firstName == nullptr)
        return;
    AddComponentLoggingFailure(gameObject, firstName);
    va_list names;
    va_start(names, firstName);
    AddComponentsFromVAList(gameObject, names);
    va_end(names);
}

MonoClass* GetParentTypeDisallowingMultipleInclusion(MonoClass* klass)
{
    return GetPlayerScripting().GetParentTypeDisallowingMultipleInclusion(klass);
}

bool CanAddScript(GameObject& gameObject, MonoClass* klass, MonoClass*& disallowingType, MonoClass*& existingClass)
{
    disallowingType = GetParentTypeDisallowingMultipleInclusion(klass);
    existingClass = nullptr;
    if (disallowingType == nullptr)
        return true;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!Object::ClassDerivesFrom(gameObject.GetComponentClassIDAtIndex(i), ClassID(VezeVezozazuv)))
            continue;
        MonoClass* existing = GetPlayerScripting().GetBehaviourClass(*gameObject.GetComponentPtrAtIndex(i));
        if (GetPlayerScripting().ClassDerivesFrom(existing, disallowingType))
        {
            existingClass = existing;
            return false;
        }
    }
    return true;
}

bool IsComponentSubclassOfMonoClass(Component* component, MonoClass* klass)
{
    if (component == nullptr || klass == nullptr)
        return false;
    IPlayerScripting& scripting = GetPlayerScripting();
    MonoClass* own = Object::ClassDerivesFrom(component->GetClassID(), ClassID(VezeVezozazuv)) ? scripting.GetBehaviourClass(*component)
                                                                                              : ManagedClassOfClassID(component->GetClassID());
    return scripting.ClassDerivesFrom(own, klass);
}

bool CanAddComponent(GameObject& gameObject, int classID)
{
    if (gameObject.CountDerivedComponents(classID) != 0 && !DoesComponentAllowMultipleInclusion(classID))
        return false;
    return gameObject.FindConflictingComponentPtr(classID) == nullptr;
}

bool WillAddComponentChangeTransform(GameObject& gameObject, int classID, MonoClass* klass)
{
    AddComponentList toAdd(kMemTempAlloc);
    std::string reason;
    if (!PlanAddition(gameObject, classID, klass, toAdd, &reason))
        return false;
    for (const AddComponentData& addition : toAdd)
        if (addition.classID == ClassID(Transform) || addition.classID == ClassID(RectTransform))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Removing

namespace
{
    // Whether a script component Q still needs P through its required-component
    // attributes: some type it requires is served by P and by no other component.
    bool ScriptDependsOn(GameObject& gameObject, Component& dependant, MonoClass* dependantClass, Component& component, int replacementClassID)
    {
        IPlayerScripting& scripting = GetPlayerScripting();
        std::vector<MonoClass*> required;
        scripting.GetRequiredComponents(dependantClass, required);
        MonoClass* replacement = replacementClassID != -1 ? ManagedClassOfClassID(replacementClassID) : nullptr;
        for (MonoClass* requiredClass : required)
        {
            if (requiredClass == nullptr || !IsComponentSubclassOfMonoClass(&component, requiredClass))
                continue;
            if (scripting.ClassDerivesFrom(replacement, requiredClass))
                continue;
            bool servedElsewhere = false;
            for (int c = 0; c < gameObject.GetComponentCount() && !servedElsewhere; ++c)
            {
                Component* other = gameObject.GetComponentPtrAtIndex(c);
                servedElsewhere = other != &component && other != &dependant && IsComponentSubclassOfMonoClass(other, requiredClass);
            }
            if (!servedElsewhere)
                return true;
        }
        return false;
    }
}

bool CanReplaceComponent(Component& component, int replacementClassID, std::string* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    const int classID = component.GetClassID();
    if (classID == ClassID(Transform))
        return Fail(error, Format("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                                  gameObject->GetName()));

    std::string dependants;
    int duplicates = 0;
    IPlayerScripting& scripting = GetPlayerScripting();
    MonoClass* scriptClass = Object::ClassDerivesFrom(classID, ClassID(VezeVezozazuv)) ? scripting.GetBehaviourClass(component) : nullptr;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        const int storedClassID = gameObject->GetComponentClassIDAtIndex(i);
        if (FindRequiredComponentsForComponent(storedClassID).count(classID) != 0)
        {
            if (!dependants.empty())
                dependants += ", ";
            dependants += ClassName(storedClassID);
        }
        if (storedClassID == ClassID(VezeVezozazuv))
        {
            Component& script = *gameObject->GetComponentPtrAtIndex(i);
            MonoClass* ownClass = scripting.GetBehaviourClass(script);
            if (ownClass == nullptr)
                continue;
            if (ScriptDependsOn(*gameObject, script, ownClass, component, replacementClassID))
            {
                if (!dependants.empty())
                    dependants += ", ";
                dependants += std::string(scripting.GetClassName(ownClass)) + " (Script)";
            }
            // Scripts of different classes are no duplicates of each other.
            if (ownClass == scriptClass)
                ++duplicates;
        }
        else if (storedClassID == classID)
            ++duplicates;
    }

    // A second component of the same class keeps serving the dependants.
    if (dependants.empty() || duplicates >= 2)
    {
        if (error != nullptr)
            error->clear();
        return true;
    }
    return Fail(error, Format("Can't remove %s because %s depends on it", GetComponentOrScriptName(component).c_str(), dependants.c_str()));
}

bool CanRemoveComponent(Component& component, std::string* error)
{
    return CanReplaceComponent(component, -1, error);
}

// ---------------------------------------------------------------------------
// Destroying

namespace
{
    const char kDestroyedMultipleTimes[] = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";

    bool IsAlive(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }

    // The components whose own OnDisable or OnDestroy is running for a destroy of them
    // alone, innermost first. Their script may destroy the whole game object meanwhile:
    // the hierarchy then lets go of them instead of freeing them under that call, and
    // the destroy under way frees them when it gets back. Main thread only.
    struct DestroyingAlone
    {
        int instanceID;
        DestroyingAlone* outer;
    };
    DestroyingAlone* s_DestroyingAlone = nullptr;

    class DestroyingAloneScope
    {
    public:
        explicit DestroyingAloneScope(int instanceID) : m_Entry{instanceID, s_DestroyingAlone} { s_DestroyingAlone = &m_Entry; }
        ~DestroyingAloneScope() { s_DestroyingAlone = m_Entry.outer; }
        DestroyingAloneScope(const DestroyingAloneScope&) = delete;
        DestroyingAloneScope& operator=(const DestroyingAloneScope&) = delete;

    private:
        DestroyingAlone m_Entry;
    };

    bool IsDestroyingAlone(const Component& component)
    {
        const int instanceID = component.GetInstanceID();
        for (const DestroyingAlone* entry = s_DestroyingAlone; entry != nullptr; entry = entry->outer)
            if (entry->instanceID == instanceID)
                return true;
        return false;
    }

    void DestroyComponentHighLevel(Component& component, bool forceDestroy)
    {
        // Destroyed again from its own OnDestroy: the destroy under way finishes once that
        // call returns, and the script goes on with a live component meanwhile.
        if (component.IsDerivedFrom(ClassID(VezeVezozazuv)) && GetPlayerScripting().IsBehaviourBeingDestroyed(component))
        {
            ErrorString(kDestroyedMultipleTimes);
            return;
        }
        const int instanceID = component.GetInstanceID();
        GameObject* gameObject = component.GetGameObjectPtr();
        if (gameObject == nullptr)
        {
            component.WillDestroyComponent();
            if (!IsAlive(instanceID))
                return;
            // A damaged file's transform of no game object may still hang in a hierarchy:
            // its parent and its children must not go on pointing at it.
            if (component.IsDerivedFrom(ClassID(Transform)))
            {
                Transform& transform = static_cast<Transform&>(component);
                transform.SetParentInternal(nullptr);
                transform.ClearChildrenParentPointer();
            }
            DestroySingleObject(&component);
            return;
        }
        if (GetDisableImmediateDestruction())
        {
            ErrorStringWithInstanceID("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", instanceID);
            return;
        }
        if (gameObject->IsDestroying())
        {
            ErrorString(kDestroyedMultipleTimes);
            return;
        }
        if (gameObject->IsActivating())
        {
            ErrorStringWithInstanceID("Cannot destroy Component while GameObject is being activated or deactivated.", gameObject->GetInstanceID());
            return;
        }
        if (!forceDestroy)
        {
            std::string error;
            if (!CanRemoveComponent(component, &error))
            {
                if (!error.empty())
                    ErrorStringWithInstanceID(error, instanceID);
                return;
            }
        }
        if (component.GetClassID() == ClassID(RectTransform))
        {
            ErrorStringWithInstanceID(Format("Can't destroy RectTransform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the RectTransform component is not allowed.",
                                             gameObject->GetName()), instanceID);
            return;
        }

        // Its own callbacks may destroy the component first, or its whole game object:
        // then the component was let go and is freed here, once they have returned.
        {
            DestroyingAloneScope scope(instanceID);
            if (gameObject->IsActive())
            {
                component.Deactivate(Orlim::kWillDestroySingleComponentDeactivate);
                if (!IsAlive(instanceID))
                    return;
                if (component.GetGameObjectPtr() == nullptr)
                {
                    DestroySingleObject(&component);
                    return;
                }
            }
            component.WillDestroyComponent();
            if (!IsAlive(instanceID))
                return;
            if (component.GetGameObjectPtr() == nullptr)
            {
                DestroySingleObject(&component);
                return;
            }
        }

        // A transform is freed without touching its links, so the hierarchy lets go
        // of it first: it leaves its parent and its children's hierarchies go with it.
        if (component.IsDerivedFrom(ClassID(Transform)))
        {
            Transform& transform = static_cast<Transform&>(component);
            DestroyTransformComponentAndChildHierarchy(transform);
            if (!IsAlive(instanceID))
                return;
            // Children spared in the middle of an activation change stay, as roots.
            transform.ClearChildrenParentPointer();
        }

        const int index = gameObject->GetComponentIndex(&component);
        if (index < 0)
            ErrorString("Component Removing internal failure");
        else
            gameObject->RemoveComponentAtIndex(index);
        DestroySingleObject(&component);
    }

    const char kDestroyWhileActivating[] = "Cannot destroy GameObject while it is being activated or deactivated.";

    Transform* GetTransform(const GameObject& gameObject)
    {
        return static_cast<Transform*>(gameObject.QueryComponentTransform());
    }

    void DestroyGameObjectHighLevel(GameObject& gameObject)
    {
        if (GetDisableImmediateDestruction())
        {
            ErrorStringWithInstanceID("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", gameObject.GetInstanceID());
            return;
        }
        if (gameObject.IsDestroying())
        {
            ErrorString(kDestroyedMultipleTimes);
            return;
        }
        const Transform* transform = GetTransform(gameObject);
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        const GameObject* parentObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
        if (gameObject.IsActivating() || (parentObject != nullptr && parentObject->IsActivating()))
        {
            ErrorStringWithInstanceID(kDestroyWhileActivating, gameObject.GetInstanceID());
            return;
        }
        DestroyGameObjectHierarchy(gameObject);
    }

    // Pre-order: a game object hears of its destruction before its children do. The
    // subtree of a game object in the middle of an activation change is spared.
    void AnnounceHierarchyDestruction(GameObject& gameObject, size_t& objectCount)
    {
        if (gameObject.IsActivating())
        {
            ErrorStringWithInstanceID(kDestroyWhileActivating, gameObject.GetInstanceID());
            return;
        }
        GameObject::InvokeDestroyedCallback(&gameObject);
        gameObject.WillDestroyGameObject();
        objectCount += gameObject.GetComponentCount() + 1;
        Transform* transform = GetTransform(gameObject);
        if (transform == nullptr)
            return;
        // The callbacks run scripts, which may detach, reorder or destroy the children: the
        // list is taken first, and each child is found again and announced only while it
        // still hangs below this transform. A child transform that lost its game object to
        // a damaged file has nothing to announce.
        std::vector<int> children;
        children.reserve(transform->GetChildren().size());
        for (Transform* childTransform : transform->GetChildren())
            if (GameObject* child = childTransform != nullptr ? childTransform->GetGameObjectPtr() : nullptr)
                children.push_back(child->GetInstanceID());
        for (int childID : children)
        {
            Object* object = Object::IDToPointer(childID);
            GameObject* child = object != nullptr && object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr;
            Transform* childTransform = child != nullptr ? GetTransform(*child) : nullptr;
            if (childTransform != nullptr && childTransform->GetParent() == transform)
                AnnounceHierarchyDestruction(*child, objectCount);
        }
    }

    void AddToBatch(BatchDelete& batch, Object* object)
    {
        if (object == nullptr)
            return;
        if (object->IsPersistent())
            if (PersistentObjectStore* store = GetPersistentObjectStore())
                store->MakeObjectUnpersistent(object->GetInstanceID(), kDestroyFromFile);
        AddObjectToBatchDelete(batch, object);
    }

    // A child transform without a game object (a damaged file's) is cut loose rather
    // than left pointing at a parent about to be freed.
    void GameObjectsOfChildren(Transform& transform, std::vector<GameObject*>& children)
    {
        std::vector<Transform*> orphans;
        for (Transform* child : transform.GetChildren())
        {
            if (child == nullptr)
                continue;
            if (GameObject* gameObject = child->GetGameObjectPtr())
                children.push_back(gameObject);
            else
                orphans.push_back(child);
        }
        for (Transform* orphan : orphans)
            orphan->SetParentInternal(nullptr);
    }

    // Post-order: children go before their game object. A game object that was
    // spared by the announcement stays alive, cut loose from its doomed parent.
    void FreeHierarchy(GameObject& gameObject, BatchDelete& batch)
    {
        Transform* transform = GetTransform(gameObject);
        if (gameObject.IsActivating())
        {
            if (transform != nullptr)
                transform->SetParentInternal(nullptr);
            ErrorStringWithInstanceID(kDestroyWhileActivating, gameObject.GetInstanceID());
            return;
        }
        if (transform != nullptr)
        {
            // Taken first: a spared child leaves the list.
            std::vector<GameObject*> children;
            GameObjectsOfChildren(*transform, children);
            for (GameObject* child : children)
                FreeHierarchy(*child, batch);
        }
        for (int i = 0; i < gameObject.GetComponentCount();)
        {
            Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component != nullptr && IsDestroyingAlone(*component))
            {
                GameObject::RemoveComponentFromGameObjectInternal(*component);
                continue;
            }
            AddToBatch(batch, component);
            ++i;
        }
        AddToBatch(batch, &gameObject);
    }

    void FreeHierarchyInBatches(GameObject* const* roots, size_t rootCount, size_t objectCount)
    {
        if (objectCount == 0)
            return;
        BatchDelete batch;
        CreateBatchDelete(batch, objectCount);
        for (size_t i = 0; i < rootCount; ++i)
            FreeHierarchy(*roots[i], batch);
        CommitBatchDelete(batch);
    }

}

void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    gameObject.Deactivate(Orlim::kWillDestroyGameObjectDeactivate);
    size_t objectCount = 0;
    AnnounceHierarchyDestruction(gameObject, objectCount);
    if (Transform* transform = GetTransform(gameObject))
        transform->RemoveFromParent(true);
    GameObject* root = &gameObject;
    FreeHierarchyInBatches(&root, 1, objectCount);
}

void DestroyTransformComponentAndChildHierarchy(Transform& transform)
{
    std::vector<GameObject*> children;
    GameObjectsOfChildren(transform, children);
    size_t objectCount = 0;
    for (GameObject* child : children)
    {
        child->Deactivate(Orlim::kWillDestroyGameObjectDeactivate);
        AnnounceHierarchyDestruction(*child, objectCount);
    }
    transform.RemoveFromParent(true);
    // The kept transform must not go on listing children that are freed.
    for (GameObject* child : children)
        if (Transform* childTransform = GetTransform(*child))
            if (!child->IsActivating())
                childTransform->RemoveFromParent(true);
    FreeHierarchyInBatches(children.data(), children.size(), objectCount);
}

void DestroyObjectHighLevel(Object* object, bool forceDestroy)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(ClassID(Component)))
    {
        DestroyComponentHighLevel(*static_cast<Component*>(object), forceDestroy);
        return;
    }
    if (object->IsDerivedFrom(GameObject::GetClassIDStatic()))
    {
        DestroyGameObjectHighLevel(*static_cast<GameObject*>(object));
        return;
    }
    if (object->IsDerivedFrom(ClassID(AssetBundle)))
    {
        ErrorStringWithInstanceID("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.", object->GetInstanceID());
        return;
    }
    DestroySingleObject(object);
}

// Unloading skips deactivation and announcements: nothing may run on the way out.
void UnloadGameObjectAndComponents(GameObject& gameObject)
{
    LockObjectCreation();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        delete_object_internal(gameObject.GetComponentPtrAtIndex(i));
    delete_object_internal(&gameObject);
    UnlockObjectCreation();
}

void UnloadGameObjectHierarchy(GameObject& gameObject)
{
    if (Transform* transform = GetTransform(gameObject))
    {
        std::vector<GameObject*> children;
        GameObjectsOfChildren(*transform, children);
        for (GameObject* child : children)
            UnloadGameObjectHierarchy(*child);
    }
    UnloadGameObjectAndComponents(gameObject);
}

// ---------------------------------------------------------------------------
// Finding and sending

GameObject* FindGameObjectWithTag(unsigned int tag)
{
    if (tag == 0)
        return nullptr;
    for (GameObject& gameObject : Orlim::GetGameObjectManager().m_TaggedNodes)
        if (gameObject.GetTag() == tag)
            return &gameObject;
    return nullptr;
}

void FindGameObjectsWithTag(unsigned int tag, std::vector<GameObject*>& gameObjects)
{
    for (GameObject& gameObject : Orlim::GetGameObjectManager().m_TaggedNodes)
        if (gameObject.GetTag() == tag)
            gameObjects.push_back(&gameObject);
}

Component* FindMainCamera()
{
    for (GameObject& gameObject : Orlim::GetGameObjectManager().m_TaggedNodes)
    {
        if (gameObject.GetTag() != kMainCameraTag)
            continue;
        Component* camera = gameObject.QueryComponentExactTypeImplementation(ClassID(Camera));
        if (camera != nullptr && static_cast<Behaviour*>(camera)->GetEnabled())
            return camera;
    }
    return nullptr;
}

void SendMessageToEveryone(const MessageIdentifier& message, MessageData data)
{
    // The receivers are fixed first: game objects activated by a receiver get nothing.
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(GameObject::GetClassIDStatic(), &gameObjects);
    std::vector<int> instanceIDs;
    for (Object* object : gameObjects)
        if (static_cast<GameObject*>(object)->IsActive())
            instanceIDs.push_back(object->GetInstanceID());
    std::sort(instanceIDs.begin(), instanceIDs.end());
    instanceIDs.erase(std::unique(instanceIDs.begin(), instanceIDs.end()), instanceIDs.end());

    for (int instanceID : instanceIDs)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(instanceID));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessageAny(message, data);
    }
}

namespace
{
    void AppendComponents(const GameObject& gameObject, int classID, bool exactType, std::vector<Component*>& components)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            const int stored = gameObject.GetComponentClassIDAtIndex(i);
            if (exactType ? stored == classID : Object::ClassDerivesFrom(stored, classID))
                components.push_back(gameObject.GetComponentPtrAtIndex(i));
        }
    }

    template<class Visit>
    void ForEachChildGameObject(const GameObject& gameObject, Visit visit)
    {
        if (Transform* transform = GetTransform(gameObject))
            for (int i = 0; i < transform->GetChildrenCount(); ++i)
                visit(transform->GetChild(i).GetGameObject());
    }

    Component* FindAncestorComponent(GameObject& gameObject, int classID, bool exactType)
    {
        for (GameObject* current = &gameObject; current != nullptr;)
        {
            Component* found = exactType ? current->QueryComponentExactTypeImplementation(classID) : current->QueryComponentImplementation(classID);
            if (found != nullptr)
                return found;
            const Transform* transform = GetTransform(*current);
            const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
            current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
        }
        return nullptr;
    }
}

Component* GetComponentWithScript(GameObject& gameObject, int classID, MonoScript* script)
{
    if (classID != ClassID(VezeVezozazuv))
        return gameObject.QueryComponentImplementation(classID);
    // A script component is matched by its instance's class: the script's class or one derived from it.
    IPlayerScripting& scripting = GetPlayerScripting();
    MonoClass* klass = script != nullptr ? scripting.GetScriptClass(*script) : nullptr;
    if (klass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != ClassID(VezeVezozazuv))
            continue;
        MonoClass* instanceClass = scripting.GetBehaviourInstanceClass(*gameObject.GetComponentPtrAtIndex(i));
        if (instanceClass != nullptr && scripting.ClassDerivesFrom(instanceClass, klass))
            return gameObject.GetComponentPtrAtIndex(i);
    }
    return nullptr;
}

void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, int classID, std::vector<Component*>& components)
{
    if (includeInactive || gameObject.IsActive())
        AppendComponents(gameObject, classID, false, components);
    ForEachChildGameObject(gameObject, [&](GameObject& child) { GetComponentsInChildren(child, includeInactive, classID, components); });
}

template<bool kExactType>
void GetComponentsInChildrenImpl(GameObject& gameObject, int classID, std::vector<Component*>& components)
{
    AppendComponents(gameObject, classID, kExactType, components);
    ForEachChildGameObject(gameObject, [&](GameObject& child) { GetComponentsInChildrenImpl<kExactType>(child, classID, components); });
}
template void GetComponentsInChildrenImpl<false>(GameObject&, int, std::vector<Component*>&);
template void GetComponentsInChildrenImpl<true>(GameObject&, int, std::vector<Component*>&);

Component* FindAncestorComponentExactTypeImpl(GameObject& gameObject, int classID)
{
    return FindAncestorComponent(gameObject, classID, true);
}

Component* FindAncestorComponentImpl(GameObject& gameObject, int classID)
{
    return FindAncestorComponent(gameObject, classID, false);
}

// ---------------------------------------------------------------------------
// Texts

std::string OrlimObjectToString(Object* object)
{
    if (object == nullptr)
        return "null";
    return Format("%s (OrlimEngine.%s)", object->GetName(), object->GetClassName());
}

std::string GetSceneHierarchyPath(Object* object)
{
    GameObject* gameObject = nullptr;
    if (object != nullptr && object->IsDerivedFrom(GameObject::GetClassIDStatic()))
        gameObject = static_cast<GameObject*>(object);
    else if (object != nullptr && object->IsDerivedFrom(ClassID(Component)))
        gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
    if (gameObject == nullptr)
        return std::string();
    const Transform* transform = GetTransform(*gameObject);
    if (transform == nullptr)
        return std::string();

    std::vector<const char*> names;
    for (; transform != nullptr; transform = transform->GetParent())
    {
        const GameObject* owner = transform->GetGameObjectPtr();
        names.push_back(owner != nullptr ? owner->GetName() : "");
    }
    std::string path;
    for (size_t i = names.size(); i-- > 0;)
    {
        path += names[i];
        if (i != 0)
            path += '/';
    }
    return path;
}

std::string GetSceneHierarchyPathDescriptive(Object* object)
{
    const std::string path = GetSceneHierarchyPath(object);
    return path.empty() ? path : "Scene hierarchy path \"" + path + "\"";
}

std::string GetComponentOrScriptName(Component& component)
{
    if (component.IsDerivedFrom(ClassID(VezeVezozazuv)))
        return GetPlayerScripting().GetBehaviourScriptClassName(component) + " (Script)";
    return component.GetClassName();
}
