#pragma once

// The 2D world's contact listener. It folds the fixture contacts of each pair of
// colliders into one record, and after each fixed step turns the records into the
// six collision and trigger messages of scripts.
//
// Box2D tests trigger overlaps before it moves the bodies and never pairs two
// non-dynamic bodies; so triggers are judged here instead, after every step at the
// new poses, with the triggers of kinematic and static bodies paired by the engine.

#include <cstdint>
#include <set>
#include <utility>
#include <box2d/b2_collision.h>
#include <box2d/b2_world_callbacks.h>
#include <sparsehash/dense_hash_map>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class b2Contact;
class b2Fixture;
class b2World;
class Collider2D;
class Rigidbody2D;
typedef struct _MonoObject MonoObject;

// What is known of one touching collider pair; also the argument of collision messages.
struct Collision2D
{
    enum ContactMode
    {
        kContactNone = 0,
        kContactEnter = 1,
        kContactExit = 2,
        kContactStay = 3,
        kContactRecreating = 4,
    };

    Rigidbody2D* m_RigidbodyA;
    Rigidbody2D* m_RigidbodyB;
    Collider2D* m_ColliderA;
    Collider2D* m_ColliderB;
    int32_t m_PointCount;
    int32_t m_TouchCount;
    b2WorldManifold m_WorldManifold;
    Vector2f m_RelativeVelocity;
    int32_t m_ContactMode;
    bool m_ToA;
    bool m_IsTrigger;
    bool m_Reported;
    bool m_Enabled;
};

class CollisionListener2D : public b2ContactListener
{
public:
    CollisionListener2D();

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    // After the write-back of each fixed step: the table becomes messages.
    void ReportCollisions();

    void SetColliderCollisions(const Collider2D* collider, Collision2D::ContactMode mode);
    void DestroyColliderCollisions(const Collider2D* collider);
    void DestroyRigidbodyCollisions(const Rigidbody2D* rigidbody);
    bool IsTouching(const Collider2D* a, const Collider2D* b) const;
    bool IsTouchingLayers(const Collider2D* collider, int layerMask) const;
    // The script object of a record, seen from the side its to-A flag names.
    static MonoObject* ConvertCollision2DToScripting(const Collision2D* collision);

    // The contact stays disabled in every step until its shapes stop touching.
    void DisableContactByEffector(b2Contact* contact);
    bool IsContactDisabledByEffector(const b2Contact* contact) const;

    // Trigger overlaps at the poses the step produced, run after every step.
    void UpdateSensorContacts(b2World& world);
    // A fixture about to be destroyed ends its trigger pairs as Box2D ends its contacts.
    void ForgetFixture(const b2Fixture* fixture);
    void Clear();

    size_t GetPairCount() const { return m_Pairs.size(); }
    // The record of a pair, or null.
    const Collision2D* FindPair(const Collider2D* a, const Collider2D* b) const;

private:
    typedef std::pair<const Collider2D*, const Collider2D*> ColliderPair;
    struct ColliderPairHash
    {
        size_t operator()(const ColliderPair& pair) const;
    };
    typedef google::dense_hash_map<ColliderPair, Collision2D, ColliderPairHash, std::equal_to<ColliderPair>,
                                   LabelledAllocator<std::pair<const ColliderPair, Collision2D>, kMemPhysics2DId> > PairTable;
    typedef std::pair<b2Fixture*, b2Fixture*> FixturePair;
    typedef std::set<FixturePair, std::less<FixturePair>, LabelledAllocator<FixturePair, kMemPhysics2DId> > FixturePairSet;
    typedef std::set<const b2Contact*, std::less<const b2Contact*>, LabelledAllocator<const b2Contact*, kMemPhysics2DId> > ContactSet;

    static ColliderPair MakeKey(const Collider2D* a, const Collider2D* b);
    // The record of the fixtures' colliders, or the table's end.
    PairTable::iterator FindRecord(const b2Fixture* fixtureA, const b2Fixture* fixtureB);
    static FixturePair MakeFixturePair(b2Fixture* a, b2Fixture* b);
    void FixturesBegin(b2Fixture* fixtureA, b2Fixture* fixtureB, bool enabled);
    void FixturesEnd(b2Fixture* fixtureA, b2Fixture* fixtureB);
    void CollectNonDynamicSensorPairs(b2World& world, FixturePairSet& touching);
    void SendRecordMessages(Collision2D& record, bool changeStopsCallbacks);

    PairTable m_Pairs;
    dynamic_array<Collision2D> m_Reports;
    FixturePairSet m_SensorPairs;
    ContactSet m_EffectorDisabled;
};
