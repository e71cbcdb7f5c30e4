#pragma once

// Game objects that test scenes make and take apart themselves, without the managers'
// scene clean-up.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"

// A reset game object holding only its reset transform; not activated yet.
inline Orlim::GameObject& NewGameObjectWithTransform()
{
    Orlim::GameObject* gameObject = static_cast<Orlim::GameObject*>(
        Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject->Reset();
    Transform* transform = static_cast<Transform*>(Object::Produce(Transform::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    transform->Reset();
    gameObject->AddComponentInternal(transform);
    return *gameObject;
}

// Components go first, so none is left pointing at a destroyed game object.
inline void DestroyGameObjectAndComponents(Orlim::GameObject& gameObject)
{
    while (gameObject.GetComponentCount() != 0)
    {
        Orlim::Component* component = gameObject.GetComponentPtrAtIndex(0);
        Orlim::GameObject::RemoveComponentFromGameObjectInternal(*component);
        DestroySingleObject(component);
    }
    DestroySingleObject(&gameObject);
}
