#include "Runtime/Physics2D/CollisionListener2D.h"
#include <box2d/box2d.h>
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ContactFilter2D.h"

namespace
{
bool IsSensorPair(const b2Fixture* a, const b2Fixture* b)
{
    return a->IsSensor() || b->IsSensor();
}

bool ChildrenOverlap(const b2Fixture* a, const b2Fixture* b)
{
    const b2Shape* shapeA = a->GetShape();
    const b2Shape* shapeB = b->GetShape();
    const b2Transform& transformA = a->GetBody()->GetTransform();
    const b2Transform& transformB = b->GetBody()->GetTransform();
    for (int32 childA = 0; childA < shapeA->GetChildCount(); ++childA)
        for (int32 childB = 0; childB < shapeB->GetChildCount(); ++childB)
            if (b2TestOverlap(shapeA, childA, shapeB, childB, transformA, transformB))
                return true;
    return false;
}

// Gathers the fixtures of non-dynamic bodies that a trigger of a non-dynamic body overlaps.
class NonDynamicSensorQuery : public b2QueryCallback
{
public:
    NonDynamicSensorQuery(b2Fixture* sensor, std::vector<b2Fixture*>& found) : m_Sensor(sensor), m_Found(found) {}

    bool ReportFixture(b2Fixture* fixture) override
    {
        const b2Body* own = m_Sensor->GetBody();
        const b2Body* other = fixture->GetBody();
        if (other == own || other->GetType() == b2_dynamicBody)
            return true;
        if (own->GetType() == b2_staticBody && other->GetType() == b2_staticBody)
            return true;
        // Two triggers meet once, from the fixture with the lower address.
        if (fixture->IsSensor() && fixture < m_Sensor)
            return true;
        m_Found.push_back(fixture);
        return true;
    }

private:
    b2Fixture* m_Sensor;
    std::vector<b2Fixture*>& m_Found;
};
}

CollisionListener2D::FixturePair CollisionListener2D::MakePair(const b2Fixture* a, const b2Fixture* b)
{
    return a < b ? FixturePair(a, b) : FixturePair(b, a);
}

void CollisionListener2D::BeginContact(b2Contact* contact)
{
    m_Touching.insert(MakePair(contact->GetFixtureA(), contact->GetFixtureB()));
}

void CollisionListener2D::EndContact(b2Contact* contact)
{
    m_Touching.erase(MakePair(contact->GetFixtureA(), contact->GetFixtureB()));
    if (m_EffectorDisabled.erase(contact) != 0)
        contact->SetEnabled(true);
}

void CollisionListener2D::PreSolve(b2Contact* contact, const b2Manifold*)
{
    // Box2D enables every contact again at each update; this keeps an effector's choice.
    if (m_EffectorDisabled.count(contact) != 0)
        contact->SetEnabled(false);
}

void CollisionListener2D::DisableContactByEffector(b2Contact* contact)
{
    if (contact == nullptr)
        return;
    m_EffectorDisabled.insert(contact);
    contact->SetEnabled(false);
}

bool CollisionListener2D::IsContactDisabledByEffector(const b2Contact* contact) const
{
    return m_EffectorDisabled.count(contact) != 0;
}

void CollisionListener2D::UpdateSensorContacts(b2World& world)
{
    // Every trigger pair is judged again here; pairs of contacts that went away go with them.
    for (FixturePairSet::iterator it = m_Touching.begin(); it != m_Touching.end();)
    {
        if (IsSensorPair(it->first, it->second))
            it = m_Touching.erase(it);
        else
            ++it;
    }
    for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext())
    {
        const b2Fixture* a = contact->GetFixtureA();
        const b2Fixture* b = contact->GetFixtureB();
        if (!IsSensorPair(a, b) || !contact->IsEnabled())
            continue;
        if (ChildrenOverlap(a, b))
            m_Touching.insert(MakePair(a, b));
    }
    AddNonDynamicSensorPairs(world);
}

void CollisionListener2D::AddNonDynamicSensorPairs(b2World& world)
{
    ContactFilter2D filter;
    std::vector<b2Fixture*> found;
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
    {
        if (body->GetType() == b2_dynamicBody || !body->IsEnabled())
            continue;
        for (b2Fixture* sensor = body->GetFixtureList(); sensor != nullptr; sensor = sensor->GetNext())
        {
            if (!sensor->IsSensor())
                continue;
            found.clear();
            NonDynamicSensorQuery query(sensor, found);
            for (int32 child = 0; child < sensor->GetShape()->GetChildCount(); ++child)
            {
                b2AABB box;
                sensor->GetShape()->ComputeAABB(&box, body->GetTransform(), child);
                world.QueryAABB(&query, box);
            }
            for (b2Fixture* other : found)
                if (other->GetBody()->IsEnabled() && filter.ShouldCollide(sensor, other) && ChildrenOverlap(sensor, other))
                    m_Touching.insert(MakePair(sensor, other));
        }
    }
}

bool CollisionListener2D::IsTouching(const Collider2D* a, const Collider2D* b) const
{
    for (const FixturePair& pair : m_Touching)
    {
        const Collider2D* first = Collider2D::FromFixture(pair.first);
        const Collider2D* second = Collider2D::FromFixture(pair.second);
        if ((first == a && second == b) || (first == b && second == a))
            return true;
    }
    return false;
}

bool CollisionListener2D::IsTouchingLayers(const Collider2D* collider, int layerMask) const
{
    for (const FixturePair& pair : m_Touching)
    {
        const Collider2D* first = Collider2D::FromFixture(pair.first);
        const Collider2D* second = Collider2D::FromFixture(pair.second);
        const Collider2D* other = first == collider ? second : (second == collider ? first : nullptr);
        if (other != nullptr && (static_cast<unsigned>(layerMask) & (1u << (other->GetLayer() & 31))) != 0)
            return true;
    }
    return false;
}

void CollisionListener2D::ForgetFixture(const b2Fixture* fixture)
{
    for (FixturePairSet::iterator it = m_Touching.begin(); it != m_Touching.end();)
    {
        if (it->first == fixture || it->second == fixture)
            it = m_Touching.erase(it);
        else
            ++it;
    }
}

void CollisionListener2D::ForgetCollider(const Collider2D* collider)
{
    for (FixturePairSet::iterator it = m_Touching.begin(); it != m_Touching.end();)
    {
        if (Collider2D::FromFixture(it->first) == collider || Collider2D::FromFixture(it->second) == collider)
            it = m_Touching.erase(it);
        else
            ++it;
    }
}

void CollisionListener2D::Clear()
{
    m_Touching.clear();
    m_EffectorDisabled.clear();
}
