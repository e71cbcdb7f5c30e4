#pragma once

// The terrain physics module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class Collider;
class Object;
class TerrainCollider;
namespace Orlim { class GameObject; }

class ITerrainPhysics
{
public:
    virtual ~ITerrainPhysics() {}
    // Adds a terrain collider to the game object, colliding with the terrain data.
    virtual void AttachTerrainCollider(Orlim::GameObject& /*gameObject*/, Object* /*terrainData*/) {}
    // The terrain data of a terrain collider (class TerrainCollider), or null.
    virtual Object* GetTerrainColliderData(const Collider& /*collider*/) { return nullptr; }
    // Makes the collider's shape again on its heightmap's current field (it relinks itself).
    virtual void RecreateTerrainCollider(TerrainCollider& /*collider*/) {}
};

ITerrainPhysics* GetITerrainPhysics();
void SetITerrainPhysics(ITerrainPhysics* value);
