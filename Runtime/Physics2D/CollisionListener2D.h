#pragma once

// The 2D world's contact listener: which fixture pairs touch, the contacts an
// effector disabled, and the engine's own pass over triggers after each step.
//
// Box2D tests trigger overlaps before it moves the bodies and never pairs two
// non-dynamic bodies; after every step this listener tests the triggers again at
// the new poses, and pairs the triggers of kinematic and static bodies itself.

#include <set>
#include <utility>
#include <box2d/b2_world_callbacks.h>
#include "Runtime/BaseClasses/LabelledAllocator.h"

class b2Contact;
class b2Fixture;
class b2World;
class Collider2D;

class CollisionListener2D : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    // The contact stays disabled in every step until its shapes stop touching.
    void DisableContactByEffector(b2Contact* contact);
    bool IsContactDisabledByEffector(const b2Contact* contact) const;

    // Trigger overlaps at the poses the step produced, run after every step.
    void UpdateSensorContacts(b2World& world);

    bool IsTouching(const Collider2D* a, const Collider2D* b) const;
    bool IsTouchingLayers(const Collider2D* collider, int layerMask) const;
    // Forgets every pair of the fixture or collider without reporting anything.
    void ForgetFixture(const b2Fixture* fixture);
    void ForgetCollider(const Collider2D* collider);
    void Clear();

private:
    typedef std::pair<const b2Fixture*, const b2Fixture*> FixturePair;
    typedef std::set<FixturePair, std::less<FixturePair>, LabelledAllocator<FixturePair, kMemPhysicsId> > FixturePairSet;
    typedef std::set<const b2Contact*, std::less<const b2Contact*>, LabelledAllocator<const b2Contact*, kMemPhysicsId> > ContactSet;

    static FixturePair MakePair(const b2Fixture* a, const b2Fixture* b);
    void AddNonDynamicSensorPairs(b2World& world);

    FixturePairSet m_Touching;
    ContactSet m_EffectorDisabled;
};
