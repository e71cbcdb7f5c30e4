#include "Tools/DataFolderWriter/PhysicsObjectsWriter.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

Rigidbody* AddFallingSphere(DataFolderWriter& writer, int sceneIndex, Orlim::GameObject& gameObject, const Vector3f& position,
                            float radius, float mass)
{
    gameObject.QueryComponent<Transform>()->SetLocalPosition(position);
    Rigidbody* body = static_cast<Rigidbody*>(writer.AddComponent(sceneIndex, gameObject, Rigidbody::kClassID));
    SphereCollider* sphere = static_cast<SphereCollider*>(writer.AddComponent(sceneIndex, gameObject, SphereCollider::kClassID));
    if (body == nullptr || sphere == nullptr)
        return nullptr;
    body->SetMass(mass);
    sphere->SetRadius(radius);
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
