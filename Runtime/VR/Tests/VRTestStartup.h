#pragma once

// The object model of the VR tests, brought up once for the whole program.

#include <gtest/gtest.h>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Testing/TestGameObjects.h"

inline void StartVRTestObjectModel()
{
    static const bool s_Started = [] { StartObjectModel(); return true; }();
    (void)s_Started;
}

// The classes' clean-up at the program's end ends the threads they started: none is left
// running at exit. Nothing to do when no test brought the object model up.
class VRTestObjectModelEnd : public ::testing::Environment
{
public:
    void TearDown() override { Object::CleanupAllClasses(); }
};
inline ::testing::Environment* const g_VRTestObjectModelEnd = ::testing::AddGlobalTestEnvironment(new VRTestObjectModelEnd);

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
