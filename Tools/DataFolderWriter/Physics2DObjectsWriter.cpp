#include "Tools/DataFolderWriter/Physics2DObjectsWriter.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

Physics2DObjectsWriter::Physics2DObjectsWriter(DataFolderWriter& writer, int sceneIndex)
    : m_Writer(writer)
    , m_SceneIndex(sceneIndex)
    , m_Settings(nullptr)
{
}

Orlim::GameObject& Physics2DObjectsWriter::MakeObject(const std::string& name, const Vector3f& position, Transform* parent)
{
    Orlim::GameObject& gameObject = m_Writer.CreateGameObject(m_SceneIndex, name, parent);
    gameObject.QueryComponent<Transform>()->SetPosition(position);
    return gameObject;
}

Orlim::GameObject& Physics2DObjectsWriter::AddBox(const std::string& name, const Vector3f& position, const Vector2f& size, bool withBody, Transform* parent)
{
    Orlim::GameObject& gameObject = MakeObject(name, position, parent);
    if (withBody)
        AddRigidbody(gameObject);
    AddBoxCollider(gameObject, size);
    return gameObject;
}

Orlim::GameObject& Physics2DObjectsWriter::AddCircle(const std::string& name, const Vector3f& position, float radius, bool withBody, Transform* parent)
{
    Orlim::GameObject& gameObject = MakeObject(name, position, parent);
    if (withBody)
        AddRigidbody(gameObject);
    AddCircleCollider(gameObject, radius);
    return gameObject;
}

Rigidbody2D& Physics2DObjectsWriter::AddRigidbody(Orlim::GameObject& gameObject)
{
    return *static_cast<Rigidbody2D*>(m_Writer.AddComponent(m_SceneIndex, gameObject, Rigidbody2D::GetClassIDStatic()));
}

BoxCollider2D& Physics2DObjectsWriter::AddBoxCollider(Orlim::GameObject& gameObject, const Vector2f& size)
{
    BoxCollider2D& box = *static_cast<BoxCollider2D*>(m_Writer.AddComponent(m_SceneIndex, gameObject, BoxCollider2D::GetClassIDStatic()));
    box.SetSize(size);
    return box;
}

CircleCollider2D& Physics2DObjectsWriter::AddCircleCollider(Orlim::GameObject& gameObject, float radius)
{
    CircleCollider2D& circle = *static_cast<CircleCollider2D*>(m_Writer.AddComponent(m_SceneIndex, gameObject, CircleCollider2D::GetClassIDStatic()));
    circle.SetRadius(radius);
    return circle;
}

Physics2DSettings& Physics2DObjectsWriter::GetSettings()
{
    if (m_Settings == nullptr)
    {
        m_Settings = static_cast<Physics2DSettings*>(m_Writer.Create(Physics2DSettings::GetClassIDStatic()));
        m_Writer.AddGlobalManager(*m_Settings);
    }
    return *m_Settings;
}
