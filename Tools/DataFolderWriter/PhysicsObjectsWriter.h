#pragma once

// Physics objects for data folders made with DataFolderWriter: simulated spheres and
// static boxes, with the stored values a scene file gives them.

#include <string>
#include "Runtime/Math/Vector3.h"

class DataFolderWriter;
class Rigidbody;
class BoxCollider;
namespace Orlim { class GameObject; }

// Gives the game object a rigid body of the mass and a sphere collider of the radius,
// and places it at the position.
Rigidbody* AddFallingSphere(DataFolderWriter& writer, int sceneIndex, Orlim::GameObject& gameObject, const Vector3f& position,
                            float radius, float mass = 1.0f);
// A new game object with a box collider of the size, its centre at the position.
BoxCollider* AddStaticBox(DataFolderWriter& writer, int sceneIndex, const std::string& name, const Vector3f& position, const Vector3f& size);
