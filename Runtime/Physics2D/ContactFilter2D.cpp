#include "Runtime/Physics2D/ContactFilter2D.h"
#include <box2d/box2d.h>
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

namespace
{
bool UsesColliderMask(const Collider2D* collider)
{
    const Effector2D* effector = collider->GetEffector();
    return collider->GetUsedByEffector() && effector != nullptr && effector->GetUseColliderMask();
}
}

bool ContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    // Two non-dynamic bodies only ever meet through a trigger, and never collide.
    if (fixtureA->GetBody()->GetType() != b2_dynamicBody && fixtureB->GetBody()->GetType() != b2_dynamicBody &&
        !fixtureA->IsSensor() && !fixtureB->IsSensor())
        return false;

    Collider2D* colliderA = Collider2D::FromFixture(fixtureA);
    Collider2D* colliderB = Collider2D::FromFixture(fixtureB);
    if (colliderA == nullptr || colliderB == nullptr)
        return true;
    if (!colliderA->GetEnabled() || !colliderB->GetEnabled())
        return false;
    // An effector's mask takes the place of the layer matrix for its colliders.
    if (UsesColliderMask(colliderA) || UsesColliderMask(colliderB))
    {
        if (!Effector2D::CheckEffectorColliderMask(colliderA, colliderB))
            return false;
    }
    else if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        if (!settings->GetLayersCollide(colliderA->GetLayer(), colliderB->GetLayer()))
            return false;
    // The pieces of one collider are never an ignored pair.
    if (colliderA == colliderB)
        return true;
    if (Physics2DManager* manager = GetPhysicsManager2D())
        if (manager->GetIgnoreCollision(colliderA, colliderB))
            return false;
    return true;
}
