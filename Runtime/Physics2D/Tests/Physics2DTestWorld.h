#pragma once

// The 2D world of the tests: the object model and the 2D module brought up once for
// the program as the engine brings them up, and a fixture that makes game objects,
// steps the world and destroys what it made.

#include <functional>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics2D/CollisionListener2D.h"

class b2World;
class Physics2DManager;
class Physics2DSettings;
class Transform;
class TimeManager;

// One collision or trigger message as a rigid body or a collider of the tests received it.
struct Received2DMessage
{
    int receiverID;
    int messageID;
    int otherColliderID;      // triggers: the collider passed
    Collision2D collision;    // collisions: the record as it was passed
};

// Every 2D message since the last clear; the hook runs inside each delivery.
std::vector<Received2DMessage>& Received2DMessages();
extern std::function<void(const Received2DMessage&)> gOnReceived2DMessage;

class Physics2DTestWorld
{
public:
    Physics2DTestWorld();
    ~Physics2DTestWorld();

    // An active game object with a transform at the position, under the parent when given.
    Orlim::GameObject& MakeObject(const Vector3f& position = Vector3f::zero, Transform* parent = nullptr);
    template<class T> T& Add(Orlim::GameObject& gameObject) { return *static_cast<T*>(AddComponentOfClass(gameObject, T::GetClassIDStatic())); }
    Orlim::Component* AddComponentOfClass(Orlim::GameObject& gameObject, int classID);
    static Transform& TransformOf(Orlim::GameObject& gameObject);

    // Runs the manager's fixed step this many times at the fixed time step.
    void Step(int steps = 1);

    Physics2DManager& Manager();
    Physics2DSettings& Settings();
    TimeManager& Time();
    b2World& World();

private:
    std::vector<int> m_Made;
};
