#pragma once

// Physics objects for data folders made with DataFolderWriter: simulated spheres and
// boxes, static boxes and meshes, character controllers, joints and wheels, with the stored values a scene
// file gives them.

#include <cstddef>
#include <cstdint>
#include <string>
#include "Runtime/Math/Vector3.h"

class DataFolderWriter;
class Rigidbody;
class BoxCollider;
class MeshCollider;
class CharacterController;
class WheelCollider;
class Quaternionf;
namespace Orlim { class GameObject; class Component; }

// Gives the game object a rigid body of the mass and a sphere collider of the radius,
// and places it at the position.
Rigidbody* AddFallingSphere(DataFolderWriter& writer, int sceneIndex, Orlim::GameObject& gameObject, const Vector3f& position,
                            float radius, float mass = 1.0f);
// A new game object with a box collider of the size, its centre at the position.
BoxCollider* AddStaticBox(DataFolderWriter& writer, int sceneIndex, const std::string& name, const Vector3f& position, const Vector3f& size);
// A static box turned by the rotation.
BoxCollider* AddStaticBox(DataFolderWriter& writer, int sceneIndex, const std::string& name, const Vector3f& position, const Vector3f& size,
                          const Quaternionf& rotation);
// A new game object with a mesh collider on a new shared mesh of the triangles.
MeshCollider* AddStaticMesh(DataFolderWriter& writer, int sceneIndex, const std::string& name, const Vector3f* vertices, size_t vertexCount,
                            const uint16_t* indices, size_t indexCount);
// Stores with the collider's mesh its collision mesh as the physics kit cooks it, convex
// or triangles, with damage bytes of it flipped from the middle on; false when the kit
// cooks nothing.
bool StoreCookedCollisionMesh(MeshCollider& collider, bool convex, size_t damage = 0);
// Stores with the collider's mesh, as its cooked mesh of the stored kind, the bytes the kit
// cooks for the cooked kind (another format when the kinds differ), cut to at most keep
// bytes, with the 32-bit word at byte countAt set to count when count is not 0.
bool StoreCookedCollisionBytes(MeshCollider& collider, bool storedConvex, bool cookedConvex, size_t keep, size_t countAt = 0, uint32_t count = 0);
// Gives the game object a character controller of the radius and height, placed at the position.
CharacterController* AddCharacterController(DataFolderWriter& writer, int sceneIndex, Orlim::GameObject& gameObject, const Vector3f& position,
                                            float radius, float height);
// Gives the game object a fixed joint to the world that breaks at the force.
Orlim::Component* AddFixedJoint(DataFolderWriter& writer, int sceneIndex, Orlim::GameObject& gameObject, float breakForce);
// Gives the game object a rigid body of the mass and a box collider of the size, and
// places it at the position.
Rigidbody* AddFallingBox(DataFolderWriter& writer, int sceneIndex, Orlim::GameObject& gameObject, const Vector3f& position,
                         const Vector3f& size, float mass);
// A new child game object of the body's game object at the local position, with a
// wheel collider of the radius; the wheel joins the body's vehicle when loaded.
WheelCollider* AddWheelCollider(DataFolderWriter& writer, int sceneIndex, Orlim::GameObject& body, const std::string& name,
                                const Vector3f& localPosition, float radius);
