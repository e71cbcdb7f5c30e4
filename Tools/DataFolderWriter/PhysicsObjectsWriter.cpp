#include "Tools/DataFolderWriter/PhysicsObjectsWriter.h"

#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    // A placed rigid body of the mass with one collider of the class; both or nothing.
    Rigidbody* AddSimulatedBody(DataFolderWriter& writer, int sceneIndex, Orlim::GameObject& gameObject, const Vector3f& position,
                                float mass, int colliderClassID, Collider*& collider)
    {
        gameObject.QueryComponent<Transform>()->SetLocalPosition(position);
        Rigidbody* body = static_cast<Rigidbody*>(writer.AddComponent(sceneIndex, gameObject, Rigidbody::kClassID));
        collider = static_cast<Collider*>(writer.AddComponent(sceneIndex, gameObject, colliderClassID));
        if (body == nullptr || collider == nullptr)
            return nullptr;
        body->SetMass(mass);
        return body;
    }
}

Rigidbody* AddFallingSphere(DataFolderWriter& writer, int sceneIndex, Orlim::GameObject& gameObject, const Vector3f& position,
                            float radius, float mass)
{
    Collider* collider = nullptr;
    Rigidbody* body = AddSimulatedBody(writer, sceneIndex, gameObject, position, mass, SphereCollider::kClassID, collider);
    if (body != nullptr)
        static_cast<SphereCollider*>(collider)->SetRadius(radius);
    return body;
}

BoxCollider* AddStaticBox(DataFolderWriter& writer, int sceneIndex, const std::string& name, const Vector3f& position, const Vector3f& size)
{
    Orlim::GameObject& gameObject = writer.CreateGameObject(sceneIndex, name);
    gameObject.QueryComponent<Transform>()->SetLocalPosition(position);
    BoxCollider* box = static_cast<BoxCollider*>(writer.AddComponent(sceneIndex, gameObject, BoxCollider::kClassID));
    if (box != nullptr)
        box->SetSize(size);
    return box;
}

BoxCollider* AddStaticBox(DataFolderWriter& writer, int sceneIndex, const std::string& name, const Vector3f& position, const Vector3f& size,
                          const Quaternionf& rotation)
{
    BoxCollider* box = AddStaticBox(writer, sceneIndex, name, position, size);
    if (box != nullptr)
        box->GetGameObject().QueryComponent<Transform>()->SetLocalRotation(rotation);
    return box;
}

MeshCollider* AddStaticMesh(DataFolderWriter& writer, int sceneIndex, const std::string& name, const Vector3f* vertices, size_t vertexCount,
                            const uint16_t* indices, size_t indexCount)
{
    Mesh* mesh = static_cast<Mesh*>(writer.Create(Mesh::kClassID));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName((name + " Mesh").c_str());
    mesh->SetVertices(vertices, vertexCount);
    mesh->SetIndices(indices, indexCount, 0, kPrimitiveTriangles);
    writer.AddSharedAsset(sceneIndex, *mesh);
    Orlim::GameObject& gameObject = writer.CreateGameObject(sceneIndex, name);
    MeshCollider* collider = static_cast<MeshCollider*>(writer.AddComponent(sceneIndex, gameObject, MeshCollider::kClassID));
    if (collider != nullptr)
        collider->SetSharedMesh(PPtr<Mesh>(mesh));
    return collider;
}

bool StoreCookedCollisionMesh(MeshCollider& collider, bool convex, size_t damage)
{
    Mesh* mesh = collider.GetSharedMesh();
    IPhysics* physics = GetIPhysics();
    if (mesh == nullptr || physics == nullptr)
        return false;
    dynamic_array<uint8_t> cooked(kMemTempAlloc);
    physics->BakeNxMeshStreamFromOrlimMesh(*mesh, convex, false, cooked);
    if (cooked.empty())
        return false;
    for (size_t i = cooked.size() / 2; i < cooked.size() && i < cooked.size() / 2 + damage; ++i)
        cooked[i] = uint8_t(~cooked[i]);
    mesh->GetCollisionMeshData().SetCookedBytesToWrite(convex, cooked.data(), cooked.size());
    return true;
}

bool StoreCookedCollisionBytes(MeshCollider& collider, bool storedConvex, bool cookedConvex, size_t keep, size_t countAt, uint32_t count)
{
    Mesh* mesh = collider.GetSharedMesh();
    IPhysics* physics = GetIPhysics();
    if (mesh == nullptr || physics == nullptr)
        return false;
    dynamic_array<uint8_t> cooked(kMemTempAlloc);
    physics->BakeNxMeshStreamFromOrlimMesh(*mesh, cookedConvex, false, cooked);
    if (cooked.empty())
        return false;
    if (keep < cooked.size())
        cooked.resize_uninitialized(keep);
    if (count != 0)
    {
        if (countAt + sizeof(count) > cooked.size())
            return false;
        memcpy(cooked.data() + countAt, &count, sizeof(count));
    }
    mesh->GetCollisionMeshData().SetCookedBytesToWrite(storedConvex, cooked.data(), cooked.size());
    return true;
}

CharacterController* AddCharacterController(DataFolderWriter& writer, int sceneIndex, Orlim::GameObject& gameObject, const Vector3f& position,
                                            float radius, float height)
{
    gameObject.QueryComponent<Transform>()->SetLocalPosition(position);
    CharacterController* controller = static_cast<CharacterController*>(writer.AddComponent(sceneIndex, gameObject, CharacterController::kClassID));
    if (controller == nullptr)
        return nullptr;
    controller->SetRadius(radius);
    controller->SetHeight(height);
    return controller;
}

Orlim::Component* AddFixedJoint(DataFolderWriter& writer, int sceneIndex, Orlim::GameObject& gameObject, float breakForce)
{
    Orlim::FixedJoint* joint = static_cast<Orlim::FixedJoint*>(writer.AddComponent(sceneIndex, gameObject, Orlim::FixedJoint::kClassID));
    if (joint != nullptr)
        joint->SetBreakForce(breakForce);
    return joint;
}

Rigidbody* AddFallingBox(DataFolderWriter& writer, int sceneIndex, Orlim::GameObject& gameObject, const Vector3f& position,
                         const Vector3f& size, float mass)
{
    Collider* collider = nullptr;
    Rigidbody* body = AddSimulatedBody(writer, sceneIndex, gameObject, position, mass, BoxCollider::kClassID, collider);
    if (body != nullptr)
        static_cast<BoxCollider*>(collider)->SetSize(size);
    return body;
}

WheelCollider* AddWheelCollider(DataFolderWriter& writer, int sceneIndex, Orlim::GameObject& body, const std::string& name,
                                const Vector3f& localPosition, float radius)
{
    Orlim::GameObject& gameObject = writer.CreateGameObject(sceneIndex, name, body.QueryComponent<Transform>());
    gameObject.QueryComponent<Transform>()->SetLocalPosition(localPosition);
    WheelCollider* wheel = static_cast<WheelCollider*>(writer.AddComponent(sceneIndex, gameObject, WheelCollider::kClassID));
    if (wheel != nullptr)
        wheel->SetRadius(radius);
    return wheel;
}
