/*
 * Turns contacts between Box2D fixtures into enter, stay and exit messages for pairs of colliders.
 * Solid contacts arrive through the callbacks during the world step, while UpdateSensorContacts
 * works out trigger overlaps afterwards; both end in FixturesBegin and FixturesEnd, which count
 * touching fixture pairs in one m_Pairs record per collider pair. ReportCollisions advances the
 * records' modes, copies what is to be told into m_Reports and sends it from there. Callbacks may
 * destroy or rebuild colliders meanwhile, so the methods that void a collider or body treat both
 * the table and the copies.
 */
#include "Runtime/Physics2D/CollisionListener2D.h"
#include <cstring>
#include <vector>
#include <box2d/box2d.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// Tests the exact shapes at the bodies' current transforms, child against child, since a chain
// shape has one child per edge. Callers use it to confirm pairs that so far are known only to have
// overlapping boxes.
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

    // Returning true tells Box2D to go on with the query, so rejected fixtures do not end it.
    // Pairs with a dynamic body are left out because Box2D creates contacts for those itself.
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
        // A fixture can be reported several times, once per overlapping child; the pair set filled
        // from this list keeps it once.
        m_Found.push_back(fixture);
        return true;
    }

private:
    b2Fixture* m_Sensor;
    std::vector<b2Fixture*>& m_Found;
};

// FixturesEnd uses this to tell a real parting from fixtures that vanish because their collider
// was disabled or its object deactivated.
bool IsLiveInScene(const Collider2D* collider)
{
    const Orlim::GameObject* gameObject = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsActive() && collider->GetEnabled();
}

bool Names(const Collision2D& record, const Collider2D* collider)
{
    return record.m_ColliderA == collider || record.m_ColliderB == collider;
}

// The linear velocity plus the turning part, w cross r. A body at rest that spins at w = 2 moves
// the point at r = (1, 0) with (0, 2).
b2Vec2 PointVelocity(const b2Body& body, const b2Vec2& point)
{
    const b2Vec2 r = point - body.GetWorldCenter();
    const float w = body.GetAngularVelocity();
    return body.GetLinearVelocity() + b2Vec2(-w * r.y, w * r.x);
}

// Modes other than enter and exit give the stay message.
const MessageIdentifier& MessageFor(const Collision2D& record)
{
    if (record.m_IsTrigger)
        return record.m_ContactMode == Collision2D::kContactEnter ? kTriggerEnter2D : (record.m_ContactMode == Collision2D::kContactExit ? kTriggerExit2D : kTriggerStay2D);
    return record.m_ContactMode == Collision2D::kContactEnter ? kCollisionEnter2D : (record.m_ContactMode == Collision2D::kContactExit ? kCollisionExit2D : kCollisionStay2D);
}
}

size_t CollisionListener2D::ColliderPairHash::operator()(const ColliderPair& pair) const
{
    // Hashes the addresses in their given order, so (a, b) and (b, a) would land apart; MakeKey
    // has to settle the order first.
    const size_t a = reinterpret_cast<uintptr_t>(pair.first), b = reinterpret_cast<uintptr_t>(pair.second);
    return a * 0x9E3779B97F4A7C15ull ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
}

CollisionListener2D::CollisionListener2D()
    : m_Pairs(32)
    , m_Reports(kMemPhysics2D)
{
    // The table needs both reserved keys before its first insert and erase, and neither may occur
    // as a real key. MakeKey receives non-null colliders, and no object lives at the all-ones
    // address.
    m_Pairs.set_empty_key(ColliderPair(nullptr, nullptr));
    const Collider2D* deleted = reinterpret_cast<const Collider2D*>(~uintptr_t(0));
    m_Pairs.set_deleted_key(ColliderPair(deleted, deleted));
}

CollisionListener2D::ColliderPair CollisionListener2D::MakeKey(const Collider2D* a, const Collider2D* b)
{
    // Orders by instance ID, so IDs 40 and 12 give the same key as 12 and 40. Both pointers are
    // dereferenced and must not be null. The key's order says nothing about the record's
    // m_ColliderA and m_ColliderB, which follow the contact.
    return a->GetInstanceID() < b->GetInstanceID() ? ColliderPair(a, b) : ColliderPair(b, a);
}

// Orders by address, so a pair found from either side is one entry in the sets.
CollisionListener2D::FixturePair CollisionListener2D::MakeFixturePair(b2Fixture* a, b2Fixture* b)
{
    return a < b ? FixturePair(a, b) : FixturePair(b, a);
}

CollisionListener2D::PairTable::iterator CollisionListener2D::FindRecord(const b2Fixture* fixtureA, const b2Fixture* fixtureB)
{
    // Gives end() both for an unknown pair and for a fixture without a collider, so callers need a
    // single check.
    const Collider2D* colliderA = Collider2D::FromFixture(fixtureA);
    const Collider2D* colliderB = Collider2D::FromFixture(fixtureB);
    if (colliderA == nullptr || colliderB == nullptr)
        return m_Pairs.end();
    return m_Pairs.find(MakeKey(colliderA, colliderB));
}

// ---------------------------------------------------------------------------
// Box2D's callbacks

void CollisionListener2D::BeginContact(b2Contact* contact)
{
    // Effectors are told about trigger contacts too, so this call comes before the sensor test.
    Effector2D::BeginContact(contact);
    // Trigger pairs come from the pass after the step.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        return;
    FixturesBegin(contact->GetFixtureA(), contact->GetFixtureB(), contact->IsEnabled());
}

void CollisionListener2D::EndContact(b2Contact* contact)
{
    Effector2D::EndContact(contact);
    // The pointer has to leave the set here: Box2D may free the contact afterwards and reuse its
    // address, and PreSolve would then disable an unrelated contact.
    if (m_EffectorDisabled.erase(contact) != 0)
        contact->SetEnabled(true);
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        return;
    FixturesEnd(contact->GetFixtureA(), contact->GetFixtureB());
}

void CollisionListener2D::PreSolve(b2Contact* contact, const b2Manifold*)
{
    // Box2D enables every contact again at each update; this keeps an effector's choice.
    if (m_EffectorDisabled.count(contact) != 0)
        contact->SetEnabled(false);
    else
        Effector2D::PreSolveContact(contact);

    // Runs after the effector had its say, so that m_Enabled holds the final state for this step.
    PairTable::iterator it = FindRecord(contact->GetFixtureA(), contact->GetFixtureB());
    if (it == m_Pairs.end())
        return;
    Collision2D& record = it->second;
    record.m_Enabled = contact->IsEnabled();
    if (record.m_ContactMode != Collision2D::kContactEnter && record.m_ContactMode != Collision2D::kContactStay &&
        record.m_ContactMode != Collision2D::kContactRecreating)
        return;
    // Two colliders can touch through several contacts. Each one overwrites the points and
    // velocity, so the record keeps those of the last contact solved.
    record.m_PointCount = contact->GetManifold()->pointCount;
    contact->GetWorldManifold(&record.m_WorldManifold);
    // A collider without a rigidbody has its fixtures on the ground body, which therefore stands
    // in for the missing one.
    b2Body* ground = GetPhysicsGroundBody2D();
    const b2Body* bodyA = record.m_RigidbodyA != nullptr ? record.m_RigidbodyA->GetBody() : ground;
    const b2Body* bodyB = record.m_RigidbodyB != nullptr ? record.m_RigidbodyB->GetBody() : ground;
    if (bodyA == nullptr || bodyB == nullptr)
        return;
    // Box2D calls PreSolve for touching contacts only, so the first point exists. The result is
    // B's velocity at that point less A's; the script side flips it for A.
    const b2Vec2& p = record.m_WorldManifold.points[0];
    const b2Vec2 relative = PointVelocity(*bodyB, p) - PointVelocity(*bodyA, p);
    record.m_RelativeVelocity = Vector2f(relative.x, relative.y);
}

// ---------------------------------------------------------------------------
// The pair table

void CollisionListener2D::FixturesBegin(b2Fixture* fixtureA, b2Fixture* fixtureB, bool enabled)
{
    // Opens or extends the record of the two colliders. A missing or finished record starts as an
    // enter, a running one only gains a count, and one waiting for a rebuild resumes as a stay, so
    // scripts see no second enter.
    Collider2D* colliderA = Collider2D::FromFixture(fixtureA);
    Collider2D* colliderB = Collider2D::FromFixture(fixtureB);
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    const ColliderPair key = MakeKey(colliderA, colliderB);
    PairTable::iterator it = m_Pairs.find(key);
    bool recreated = false;
    if (it != m_Pairs.end())
    {
        Collision2D& record = it->second;
        // Counts fixture pairs, not colliders: if two shapes of one collider touch another, the
        // count goes from 1 to 2, and the first to part brings it back to 1 without an exit.
        if (record.m_ContactMode == Collision2D::kContactEnter || record.m_ContactMode == Collision2D::kContactStay)
        {
            record.m_Enabled = enabled;
            ++record.m_TouchCount;
            return;
        }
        recreated = record.m_ContactMode == Collision2D::kContactRecreating;
    }
    else
    {
        Collision2D empty;
        // All zero, the manifold too: Box2D's vectors leave themselves unset.
        std::memset(static_cast<void*>(&empty), 0, sizeof(empty));
        // Inserting may move the whole table, so the iterator is taken from the result and earlier
        // references into the table no longer hold.
        it = m_Pairs.insert(std::make_pair(key, empty)).first;
    }
    Collision2D& record = it->second;
    // Read again at every fresh start, because a rebuilt collider may have moved to another body.
    record.m_RigidbodyA = colliderA->GetRigidbody();
    record.m_RigidbodyB = colliderB->GetRigidbody();
    if (!recreated)
        record.m_Reported = false;
    record.m_Enabled = enabled;
    record.m_TouchCount = 1;
    record.m_ColliderA = colliderA;
    record.m_ColliderB = colliderB;
    record.m_ToA = false;
    record.m_ContactMode = recreated ? Collision2D::kContactStay : Collision2D::kContactEnter;
    record.m_IsTrigger = fixtureA->IsSensor() || fixtureB->IsSensor();
    // Solid pairs get their points and velocity from PreSolve; trigger pairs have no manifold and
    // stay at zero.
    record.m_PointCount = 0;
    record.m_RelativeVelocity = Vector2f::zero;
}

void CollisionListener2D::FixturesEnd(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    // Without a record there is nothing to end, which happens when the collider or body was
    // removed from the table before its fixtures parted.
    PairTable::iterator it = FindRecord(fixtureA, fixtureB);
    if (it == m_Pairs.end())
        return;
    Collision2D& record = it->second;
    if (--record.m_TouchCount > 0)
        return;
    // A collider that is disabled or inactive gets no exit: the record is voided and
    // ReportCollisions drops it silently.
    if (!IsLiveInScene(record.m_ColliderA) || !IsLiveInScene(record.m_ColliderB))
    {
        record.m_ContactMode = Collision2D::kContactNone;
        return;
    }
    // A voided record stays void, and one in rebuild keeps its mode so that FixturesBegin can
    // recognise it when the new fixtures touch.
    if (record.m_ContactMode == Collision2D::kContactNone || record.m_ContactMode == Collision2D::kContactRecreating)
        return;
    // Touched and parted between two reports: no message at all.
    if (!record.m_Reported)
        m_Pairs.erase(it);
    else
        record.m_ContactMode = Collision2D::kContactExit;
}

// Works in two passes. The first settles the modes and copies records; only the second runs
// callbacks, which may then change m_Pairs without disturbing an iteration over it.
void CollisionListener2D::ReportCollisions()
{
    for (PairTable::iterator it = m_Pairs.begin(); it != m_Pairs.end(); ++it)
    {
        Collision2D& record = it->second;
        switch (record.m_ContactMode)
        {
            case Collision2D::kContactNone:
                // Erasing only marks the slot with the deleted key, so the iterator can still step
                // on to the next record.
                m_Pairs.erase(it);
                break;
            case Collision2D::kContactRecreating:
                // The rebuilt collider found no new contact.
                record.m_ContactMode = Collision2D::kContactExit;
                m_Reports.push_back(record);
                m_Pairs.erase(it);
                break;
            case Collision2D::kContactExit:
                m_Reports.push_back(record);
                m_Pairs.erase(it);
                break;
            default:
            {
                record.m_Reported = true;
                // Stay messages pause only when both sides have a rigidbody and both sleep. An
                // enter goes out even then.
                const bool asleep = record.m_RigidbodyA != nullptr && record.m_RigidbodyB != nullptr &&
                                    record.m_RigidbodyA->IsSleeping() && record.m_RigidbodyB->IsSleeping();
                if (record.m_ContactMode != Collision2D::kContactStay || !asleep)
                    m_Reports.push_back(record);
                // Has to follow the copy: the report still says enter, while the table already
                // holds stay for the next round.
                record.m_ContactMode = Collision2D::kContactStay;
                break;
            }
        }
    }

    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const bool changeStopsCallbacks = settings != nullptr && settings->GetChangeStopsCallbacks();
    // Callbacks may mark records but never add any, so the elements stay where they are.
    for (size_t i = 0; i < m_Reports.size(); ++i)
        SendRecordMessages(m_Reports[i], changeStopsCallbacks);
    m_Reports.clear();
    m_Reports.shrink_to_fit();
}

// Sends one record to up to four targets, the rigidbody and the collider of each side, with every
// target receiving the opposite side as its argument.
void CollisionListener2D::SendRecordMessages(Collision2D& record, bool changeStopsCallbacks)
{
    Orlim::Component* targets[4];
    bool toA[4];
    int count = 0;
    const Collider2D* colliders[2] = { record.m_ColliderA, record.m_ColliderB };
    Rigidbody2D* bodies[2] = { record.m_RigidbodyA, record.m_RigidbodyB };
    for (int side = 0; side < 2; ++side)
    {
        Collider2D* collider = const_cast<Collider2D*>(colliders[side]);
        Rigidbody2D* body = bodies[side];
        targets[count] = body;
        toA[count++] = side == 0;
        // The collider gets its own slot only if its body is absent or sits on another game
        // object. With both on one object, just the body is listed and the object is not told
        // twice; a collider on a child object is listed beside its body.
        targets[count] = body == nullptr || body->GetGameObjectPtr() != collider->GetGameObjectPtr() ? collider : nullptr;
        toA[count++] = side == 0;
    }

    // Chosen once, before any callback can change the record's mode, so all targets get the same
    // message.
    const MessageIdentifier& message = MessageFor(record);
    for (int i = 0; i < count; ++i)
    {
        if (targets[i] == nullptr)
            continue;
        MessageData data;
        if (record.m_IsTrigger)
            data.SetData(toA[i] ? record.m_ColliderB : record.m_ColliderA, Collider2D::GetClassIDStatic());
        else
        {
            // The message carries a pointer to the record, not a copy, so the direction must be
            // set again before each send.
            record.m_ToA = toA[i];
            data.SetData(&record, kMessageParameterCollision2D);
        }
        targets[i]->SendMessageAny(message, data);
        // Only a send can end the record: one voided by an earlier record still makes its first.
        if (changeStopsCallbacks && (record.m_ContactMode == Collision2D::kContactNone || record.m_ContactMode == Collision2D::kContactRecreating))
            return;
    }
}

// Puts the collider's records that are not yet void into the given mode. With kContactRecreating,
// the next touch resumes a pair as a stay, and ReportCollisions sends an exit if none comes. The
// table is keyed by pair, so finding one collider means walking all of it.
void CollisionListener2D::SetColliderCollisions(const Collider2D* collider, Collision2D::ContactMode mode)
{
    for (PairTable::iterator it = m_Pairs.begin(); it != m_Pairs.end(); ++it)
        if (it->second.m_ContactMode != Collision2D::kContactNone && Names(it->second, collider))
            it->second.m_ContactMode = mode;
    // Copies waiting to be sent are voided whatever the mode. They are not erased, because
    // ReportCollisions may be walking this array by index.
    for (Collision2D& record : m_Reports)
        if (Names(record, collider))
            record.m_ContactMode = Collision2D::kContactNone;
}

// Removes the collider's records outright, with no exit message, since they hold raw pointers to
// it.
void CollisionListener2D::DestroyColliderCollisions(const Collider2D* collider)
{
    for (PairTable::iterator it = m_Pairs.begin(); it != m_Pairs.end(); ++it)
        if (Names(it->second, collider))
            m_Pairs.erase(it);
    for (Collision2D& record : m_Reports)
        if (Names(record, collider))
            record.m_ContactMode = Collision2D::kContactNone;
    for (FixturePairSet::iterator it = m_SensorPairs.begin(); it != m_SensorPairs.end();)
    {
        // Reads the collider through the fixtures, so this must run while they still exist. Pairs
        // left behind would later be handed to FixturesEnd with dead fixtures.
        if (Collider2D::FromFixture(it->first) == collider || Collider2D::FromFixture(it->second) == collider)
            it = m_SensorPairs.erase(it);
        else
            ++it;
    }
}

// Matches the body pointers cached when the pair began, not the colliders' present bodies. The
// sensor pairs name fixtures rather than rigidbodies and are left alone.
void CollisionListener2D::DestroyRigidbodyCollisions(const Rigidbody2D* rigidbody)
{
    for (PairTable::iterator it = m_Pairs.begin(); it != m_Pairs.end(); ++it)
        if (it->second.m_RigidbodyA == rigidbody || it->second.m_RigidbodyB == rigidbody)
            m_Pairs.erase(it);
    for (Collision2D& record : m_Reports)
        if (record.m_RigidbodyA == rigidbody || record.m_RigidbodyB == rigidbody)
            record.m_ContactMode = Collision2D::kContactNone;
}

// The order of the arguments does not matter, and a collider never pairs with itself. The pointer
// leads into the table and lasts only until that record is erased or an insert moves the table.
const Collision2D* CollisionListener2D::FindPair(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b)
        return nullptr;
    PairTable::const_iterator it = m_Pairs.find(MakeKey(a, b));
    return it != m_Pairs.end() ? &it->second : nullptr;
}

bool CollisionListener2D::IsTouching(const Collider2D* a, const Collider2D* b) const
{
    // A pair whose collider was switched off or rebuilt away is gone already, though
    // its record waits for the next report.
    const Collision2D* record = FindPair(a, b);
    return record != nullptr && record->m_Enabled && record->m_ContactMode != Collision2D::kContactNone;
}

bool CollisionListener2D::IsTouchingLayers(const Collider2D* collider, int layerMask) const
{
    for (PairTable::const_iterator it = m_Pairs.begin(); it != m_Pairs.end(); ++it)
    {
        const Collision2D& record = it->second;
        if (!record.m_Enabled || record.m_ContactMode == Collision2D::kContactNone || !Names(record, collider))
            continue;
        const Collider2D* other = record.m_ColliderA == collider ? record.m_ColliderB : record.m_ColliderA;
        const int layer = other->GetLayer();
        // The range test keeps the shift defined. A mask of 5 has bits 0 and 2 set, so layer 2
        // matches through 1 << 2 = 4 and layer 1 does not.
        if (layer >= 0 && layer < 32 && (static_cast<uint32_t>(layerMask) & (1u << layer)) != 0)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Effectors and triggers

void CollisionListener2D::DisableContactByEffector(b2Contact* contact)
{
    if (contact == nullptr)
        return;
    // The set makes the choice last, as PreSolve repeats it at each update until EndContact; the
    // call below applies it to the current one.
    m_EffectorDisabled.insert(contact);
    contact->SetEnabled(false);
}

bool CollisionListener2D::IsContactDisabledByEffector(const b2Contact* contact) const
{
    return m_EffectorDisabled.count(contact) != 0;
}

// Rebuilds the set of overlapping trigger pairs from the bodies' positions after the step and
// compares it with m_SensorPairs, the set of the previous pass. Only the differences reach the
// pair table.
void CollisionListener2D::UpdateSensorContacts(b2World& world)
{
    FixturePairSet touching;
    for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext())
    {
        b2Fixture* a = contact->GetFixtureA();
        b2Fixture* b = contact->GetFixtureB();
        // Box2D lists a contact as soon as the enlarged boxes overlap, so an entry here does not
        // yet mean that the shapes touch.
        if ((!a->IsSensor() && !b->IsSensor()) || !contact->IsEnabled())
            continue;
        if (!a->GetBody()->IsEnabled() || !b->GetBody()->IsEnabled())
            continue;
        // Tested anew because Box2D updates its own touching state before it moves the bodies in a
        // step.
        if (ChildrenOverlap(a, b))
            touching.insert(MakeFixturePair(a, b));
    }
    // Adds kinematic and static pairs, for which Box2D makes no contacts.
    CollectNonDynamicSensorPairs(world, touching);

    // Ends first: a pair that both ends and begins keeps its record through the count.
    for (FixturePairSet::iterator it = m_SensorPairs.begin(); it != m_SensorPairs.end(); ++it)
        if (touching.count(*it) == 0)
            FixturesEnd(it->first, it->second);
    for (FixturePairSet::iterator it = touching.begin(); it != touching.end(); ++it)
        if (m_SensorPairs.count(*it) == 0)
            FixturesBegin(it->first, it->second, true);
    // The new set becomes the baseline of the next pass.
    m_SensorPairs.swap(touching);
}

// Starts from every trigger on an enabled static or kinematic body and asks the world what lies in
// its boxes. Pairs seen from both sides merge in the ordered set.
void CollisionListener2D::CollectNonDynamicSensorPairs(b2World& world, FixturePairSet& touching)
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
                // One box per child keeps the search tight for shapes with several children.
                sensor->GetShape()->ComputeAABB(&box, body->GetTransform(), child);
                world.QueryAABB(&query, box);
            }
            // The box query knows nothing of collision filtering or exact shapes, so both are
            // checked here, along with whether the other body is enabled.
            for (b2Fixture* other : found)
                if (other->GetBody()->IsEnabled() && filter.ShouldCollide(sensor, other) && ChildrenOverlap(sensor, other))
                    touching.insert(MakeFixturePair(sensor, other));
        }
    }
}

// To be called while the fixture still exists, since FixturesEnd reads the collider from it.
// EndContact passes over triggers, so their count has to be lowered here when a fixture goes.
void CollisionListener2D::ForgetFixture(const b2Fixture* fixture)
{
    for (FixturePairSet::iterator it = m_SensorPairs.begin(); it != m_SensorPairs.end();)
    {
        if (it->first == fixture || it->second == fixture)
        {
            FixturesEnd(it->first, it->second);
            it = m_SensorPairs.erase(it);
        }
        else
            ++it;
    }
}

// Drops all state without sending exits and without reading any stored pointer, so the Box2D
// objects may already be gone.
void CollisionListener2D::Clear()
{
    m_Pairs.clear();
    m_Reports.clear();
    m_Reports.shrink_to_fit();
    m_SensorPairs.clear();
    m_EffectorDisabled.clear();
}
