#pragma once

// Building and tearing down scenes: adding components with their requirement and
// conflict checks (required components first), checking removals, destroying
// objects and whole hierarchies, finding game objects by tag, broadcasting
// messages, and the texts used for objects in messages. Main thread only.

#include <cstdarg>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"

typedef struct _MonoClass MonoClass; // the managed runtime's class handle
class MonoScript;
class Transform;

// One planned addition: an engine class, or a script component with its managed class.
struct AddComponentData
{
    int classID;
    MonoClass* klass;
};

// Adding. A given error text receives the reason of a failure.
Orlim::Component* AddComponent(Orlim::GameObject& gameObject, int classID, MonoClass* klass = nullptr, std::string* error = nullptr);
Orlim::Component* AddComponent(Orlim::GameObject& gameObject, const char* className, std::string* error = nullptr);
// Class names ending with a null; failures are logged and the next name is tried.
// The first name is a named parameter: the argument list cannot start after a reference.
void AddComponents(Orlim::GameObject& gameObject, const char* firstName, ...);
void AddComponentsFromVAList(Orlim::GameObject& gameObject, va_list names);
Orlim::Component* AddComponentUnchecked(Orlim::GameObject& gameObject, int classID, MonoClass* klass, MonoScript* script, std::string* error);
Orlim::Component* AddComponentUnchecked(Orlim::GameObject& gameObject, int classID, MonoScript* script, std::string* error);
Orlim::Component* AddComponentUnchecked(Orlim::GameObject& gameObject, int classID, MonoClass* klass, std::string* error);
bool CanAddComponent(Orlim::GameObject& gameObject, int classID);
// A script class's single-instance rule: the class (or base) that carries it, and the
// class of a component already on the game object that it rules out.
bool CanAddScript(Orlim::GameObject& gameObject, MonoClass* klass, MonoClass*& disallowingType, MonoClass*& existingClass);
MonoClass* GetParentTypeDisallowingMultipleInclusion(MonoClass* klass);
bool IsComponentSubclassOfMonoClass(Orlim::Component* component, MonoClass* klass);
bool WillAddComponentChangeTransform(Orlim::GameObject& gameObject, int classID, MonoClass* klass);

// Removing and destroying.
bool CanRemoveComponent(Orlim::Component& component, std::string* error);
bool CanReplaceComponent(Orlim::Component& component, int replacementClassID, std::string* error);
void DestroyObjectHighLevel(Object* object, bool forceDestroy = false);
void DestroyGameObjectHierarchy(Orlim::GameObject& gameObject);
void DestroyTransformComponentAndChildHierarchy(Transform& transform);
void UnloadGameObjectAndComponents(Orlim::GameObject& gameObject);
void UnloadGameObjectHierarchy(Orlim::GameObject& gameObject);

// Finding and sending.
Orlim::GameObject* FindGameObjectWithTag(unsigned int tag);
void FindGameObjectsWithTag(unsigned int tag, std::vector<Orlim::GameObject*>& gameObjects);
Orlim::Component* FindMainCamera();
void SendMessageToEveryone(const MessageIdentifier& message, MessageData data);
Orlim::Component* GetComponentWithScript(Orlim::GameObject& gameObject, int classID, MonoScript* script);
void GetComponentsInChildren(Orlim::GameObject& gameObject, bool includeInactive, int classID, std::vector<Orlim::Component*>& components);
template<bool kExactType>
void GetComponentsInChildrenImpl(Orlim::GameObject& gameObject, int classID, std::vector<Orlim::Component*>& components);
Orlim::Component* FindAncestorComponentExactTypeImpl(Orlim::GameObject& gameObject, int classID);
Orlim::Component* FindAncestorComponentImpl(Orlim::GameObject& gameObject, int classID);

// Texts.
std::string OrlimObjectToString(Object* object);
std::string GetSceneHierarchyPath(Object* object);
std::string GetSceneHierarchyPathDescriptive(Object* object);
std::string GetComponentOrScriptName(Orlim::Component& component);
