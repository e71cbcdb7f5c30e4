#pragma once

// The 2D physics module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

struct Collision2D;
struct RaycastHit2D;
class Ray;
namespace Orlim { class GameObject; }
typedef struct _MonoObject MonoObject;

class IPhysics2D
{
public:
    virtual ~IPhysics2D() {}
    // One fixed step of the 2D world and the write-back of the moved bodies.
    virtual void FixedUpdate() = 0;
    // The per-frame blending of interpolated and extrapolated bodies.
    virtual void DynamicUpdate() = 0;
    // The script argument of a 2D collision message.
    virtual MonoObject* ConvertCollision2DToScripting(Collision2D* collision) = 0;
    // The closest hit of a 3D ray against 2D colliders.
    virtual bool Raycast(const Ray& ray, float distance, int layerMask, RaycastHit2D& hit) = 0;
    // The game object of the hit collider's body, else of the collider; null without one.
    virtual Orlim::GameObject* GetGameObjectForRaycastHit(const RaycastHit2D& hit) = 0;
};

IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* value);
