/*
 * Builds game objects from code in a fixed order: allocate and give an instance ID, reset, name
 * and awake, activate if wanted, then add components by class name. The creators share these steps
 * and differ in whether hide flags are set and activation is optional. A component that cannot be
 * added is logged, and the game object is still returned.
 */
#include "Runtime/Misc/GOCreation.h"
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"

using Orlim::GameObject;

namespace
{
    GameObject& MakeGameObject(int hideFlags, bool setHideFlags)
    {
        GameObject* gameObject = ORLIM_NEW(GameObject, kMemBaseObject)(kMemBaseObject, kObjectCreateRegisterLocked);
        Object::AllocateAndAssignInstanceID(gameObject);
        if (setHideFlags)
            gameObject->SetHideFlags(hideFlags);
        return *gameObject;
    }

    void AddNamedComponent(GameObject& gameObject, const char* componentName)
    {
        std::string error;
        if (AddComponent(gameObject, componentName, &error) == nullptr)
            ErrorString(error);
    }

    // The components go onto a game object that is already active.
    void AddNamedComponents(GameObject& gameObject, const char* componentName, va_list componentNames)
    {
        // A null first name is itself the end of the list, so the variable arguments must not be
        // read after it.
        if (componentName == nullptr)
            return;
        AddNamedComponent(gameObject, componentName);
        AddComponentsFromVAList(gameObject, componentNames);
    }
}

// The name is set after Reset, so the reset cannot overwrite it, and before AwakeFromLoad, which
// already finds it in place.
void SetNameAndResetGameObject(GameObject& gameObject, const char* name)
{
    gameObject.Reset();
    gameObject.SetName(name);
    gameObject.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

void ActivateGameObject(GameObject& gameObject, const char* name)
{
    SetNameAndResetGameObject(gameObject, name);
    gameObject.Activate();
}

// The argument list is used up here but not ended: the caller that started it must still call
// va_end and must not read from it again.
GameObject& CreateGameObjectWithVAList(const char* name, const char* componentName, va_list componentNames)
{
    GameObject& gameObject = MakeGameObject(0, false);
    ActivateGameObject(gameObject, name);
    AddNamedComponents(gameObject, componentName, componentNames);
    return gameObject;
}

GameObject& CreateGameObject(const char* name, const char* componentName, ...)
{
    va_list componentNames;
    va_start(componentNames, componentName);
    GameObject& gameObject = CreateGameObjectWithVAList(name, componentName, componentNames);
    va_end(componentNames);
    return gameObject;
}

GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags, const char* componentName, ...)
{
    GameObject& gameObject = MakeGameObject(hideFlags, true);
    SetNameAndResetGameObject(gameObject, name);
    // Without activation the components are added to a game object that this function has not
    // activated, and activating it is left to the caller.
    if (activate)
        gameObject.Activate();
    va_list componentNames;
    va_start(componentNames, componentName);
    AddNamedComponents(gameObject, componentName, componentNames);
    va_end(componentNames);
    return gameObject;
}

void SmartResetObject(Object& object)
{
    object.Reset();
    object.SmartReset();
    // Comes last so that it runs on the values left by both resets.
    object.AwakeFromLoad(kDefaultAwakeFromLoad);
}
