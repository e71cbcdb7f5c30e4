#pragma once

// The object model of the VR tests, brought up once for the whole program.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Testing/TestGameObjects.h"

inline void StartVRTestObjectModel()
{
    static const bool s_Started = [] { StartObjectModel(); return true; }();
    (void)s_Started;
}

// A camera on a game object of its own, not activated: the devices only hold it.
inline Camera& NewTestCamera()
{
    StartVRTestObjectModel();
    Orlim::GameObject& gameObject = NewGameObjectWithTransform();
    Camera* camera = static_cast<Camera*>(Object::Produce(Camera::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    camera->Reset();
    gameObject.AddComponentInternal(camera);
    return *camera;
}
