#pragma once

// Puts 2D physics into the scenes of a data folder: game objects with rigid bodies
// and box or circle colliders, and the 2D settings manager of "mainData".
//
//     DataFolderWriter writer(folder);
//     writer.AddScene("Assets/Drop.scene");
//     Physics2DObjectsWriter physics(writer, 0);
//     physics.AddBox("Ground", Vector3f(0, 0, 0), Vector2f(10, 1), false);
//     physics.AddBox("Box", Vector3f(0, 10, 0), Vector2f(1, 1), true);
//     writer.Write();

#include <string>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class BoxCollider2D;
class CircleCollider2D;
class DataFolderWriter;
class Physics2DSettings;
class Rigidbody2D;
class Transform;
namespace Orlim { class GameObject; }

class Physics2DObjectsWriter
{
public:
    Physics2DObjectsWriter(DataFolderWriter& writer, int sceneIndex);

    // A game object at the position with a box collider of the size; with a body it is
    // dynamic, without one it lives on the ground body.
    Orlim::GameObject& AddBox(const std::string& name, const Vector3f& position, const Vector2f& size, bool withBody, Transform* parent = nullptr);
    Orlim::GameObject& AddCircle(const std::string& name, const Vector3f& position, float radius, bool withBody, Transform* parent = nullptr);

    Rigidbody2D& AddRigidbody(Orlim::GameObject& gameObject);
    BoxCollider2D& AddBoxCollider(Orlim::GameObject& gameObject, const Vector2f& size);
    CircleCollider2D& AddCircleCollider(Orlim::GameObject& gameObject, float radius);

    // The folder's 2D settings, given to the writer on first use (a default one is written otherwise).
    Physics2DSettings& GetSettings();

private:
    Orlim::GameObject& MakeObject(const std::string& name, const Vector3f& position, Transform* parent);

    DataFolderWriter& m_Writer;
    int m_SceneIndex;
    Physics2DSettings* m_Settings;
};
