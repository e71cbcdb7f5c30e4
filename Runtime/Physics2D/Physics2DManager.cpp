/*
 * Steps the Box2D world, copies the results to the transforms and smooths them between steps. One
 * global state owns the world, its ground body, the contact listener and the contact filter, and
 * points to the manager, which the player loop reaches through two hooks. In a fixed step
 * effectors act first, then poses are saved, the world is stepped, awake bodies are written back
 * parents first, and collisions are reported last. The per-frame update then blends or
 * extrapolates from the poses that step recorded. The ignore table keeps collider pairs under one
 * ordered key, so argument order does not matter.
 */
#include "Runtime/Physics2D/Physics2DManager.h"
#include <cmath>
#include <box2d/box2d.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DMath.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// Box2D keeps plain pointers to the listener and the filter, which are held here by value, so the
// state has to outlive the world. The manager is only referred to: CleanupModule_Physics2D deletes
// it.
struct Physics2DState
{
    Physics2DManager* manager = nullptr;
    b2World* world = nullptr;
    b2Body* groundBody = nullptr;
    CollisionListener2D listener;
    ContactFilter2D filter;
};

Physics2DState* gPhysics2DState = nullptr;

// Angular speeds up to this, in radians per second, count as no turn, which also keeps the
// division in ExtrapolatedTurn away from zero.
const float kAngularEpsilon = 1e-6f;

// The listener and filter are attached before the first body is made. A default b2BodyDef gives a
// static body at the origin, which serves as the ground body and is the one body an otherwise
// empty world holds.
void CreateWorld(Physics2DState& state, const b2Vec2& gravity)
{
    state.world = ORLIM_NEW(b2World, kMemPhysics)(gravity);
    state.world->SetContactListener(&state.listener);
    state.world->SetContactFilter(&state.filter);
    b2BodyDef ground;
    state.groundBody = state.world->CreateBody(&ground);
}

void DestroyWorld(Physics2DState& state)
{
    if (state.world == nullptr)
        return;
    // The ground body belongs to the world, so it must go first; its pointer is cleared because
    // nothing may use it once the world is deleted.
    state.world->DestroyBody(state.groundBody);
    state.groundBody = nullptr;
    ORLIM_DELETE(state.world, kMemPhysics);
}

void Physics2DFixedUpdateHook()
{
    // The hook is a plain function pointer in the player loop, so it looks up the manager on each
    // call and does nothing without one.
    if (gPhysics2DState != nullptr && gPhysics2DState->manager != nullptr)
        gPhysics2DState->manager->FixedUpdate();
}

void Physics2DUpdateHook()
{
    if (gPhysics2DState != nullptr && gPhysics2DState->manager != nullptr)
        gPhysics2DState->manager->DynamicUpdate();
}

// The turn made in the elapsed time at constant angular velocity, as a unit quaternion about Z.
// The sign comes from the velocity: -2 rad/s for 0.5 s gives speed 2 and half 0.5, so z is
// -sin(0.5), about -0.479, and w is about 0.878, a turn of -1 radian.
Quaternionf ExtrapolatedTurn(float angularVelocity, float elapsed)
{
    const float speed = std::fabs(angularVelocity);
    if (speed <= kAngularEpsilon || speed <= Vector3f::epsilon)
        return Quaternionf::identity();
    const float half = elapsed * speed * 0.5f;
    const float s = std::sin(half) / speed;
    Quaternionf turn(0.0f, 0.0f, angularVelocity * s, std::cos(half));
    const float length = Magnitude(turn);
    if (length < Vector3f::epsilon)
        return Quaternionf::identity();
    return turn / length;
}
}

// ---------------------------------------------------------------------------
// The state

void InitializePhysicsManager2D()
{
    // A second call keeps the existing world and its bodies.
    if (gPhysics2DState != nullptr)
        return;
    gPhysics2DState = ORLIM_NEW(Physics2DState, kMemPhysics)();
    // The cast is unchecked: the published interface must be a Physics2DManager, as
    // InitializeModule_Physics2D makes it, and must be set before this runs.
    gPhysics2DState->manager = static_cast<Physics2DManager*>(GetIPhysics2D());
    // The settings are not read here; their gravity arrives with RecreatePhysicsWorld2D.
    CreateWorld(*gPhysics2DState, b2Vec2(0.0f, -9.81f));
    gPlayerLoopCallbacks.Physics2DFixedUpdate = &Physics2DFixedUpdateHook;
    gPlayerLoopCallbacks.Physics2DUpdate = &Physics2DUpdateHook;
}

void CleanupPhysicsManager2D()
{
    if (gPhysics2DState == nullptr)
        return;
    // The world goes before the state, since it still points to the listener and filter inside it.
    DestroyWorld(*gPhysics2DState);
    gPhysics2DState->manager = nullptr;
    // A hook is cleared only while it is still this file's own, so one that was installed over it
    // stays.
    if (gPlayerLoopCallbacks.Physics2DFixedUpdate == &Physics2DFixedUpdateHook)
        gPlayerLoopCallbacks.Physics2DFixedUpdate = nullptr;
    if (gPlayerLoopCallbacks.Physics2DUpdate == &Physics2DUpdateHook)
        gPlayerLoopCallbacks.Physics2DUpdate = nullptr;
    ORLIM_DELETE(gPhysics2DState, kMemPhysics);
}

void RecreatePhysicsWorld2D()
{
    Physics2DState* state = gPhysics2DState;
    if (state == nullptr || state->world == nullptr)
        return;
    // One body is the ground body itself, so a count above 1 means something else still lives in
    // the world. Replacing the world then would leave dangling body pointers, so the old world and
    // its gravity stay.
    const b2World& world = *state->world;
    if (world.GetBodyCount() > 1 || world.GetJointCount() != 0)
        return;
    if (state->groundBody->GetFixtureList() != nullptr || state->groundBody->GetJointList() != nullptr)
        return;
    b2Vec2 gravity(0.0f, -9.81f);
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        gravity.Set(settings->GetGravity().x, settings->GetGravity().y);
    // Both the world and the ground body get new addresses here, so a pointer taken earlier from
    // GetPhysicsWorld2D or GetPhysicsGroundBody2D is dead afterwards.
    DestroyWorld(*state);
    CreateWorld(*state, gravity);
}

Physics2DManager* GetPhysicsManager2D()
{
    return gPhysics2DState != nullptr ? gPhysics2DState->manager : nullptr;
}

b2World* GetPhysicsWorld2D()
{
    return gPhysics2DState != nullptr ? gPhysics2DState->world : nullptr;
}

b2Body* GetPhysicsGroundBody2D()
{
    return gPhysics2DState != nullptr ? gPhysics2DState->groundBody : nullptr;
}

CollisionListener2D* GetCollisionListener2D()
{
    return gPhysics2DState != nullptr ? &gPhysics2DState->listener : nullptr;
}

// ---------------------------------------------------------------------------
// The manager

size_t Physics2DManager::ColliderPairHash::operator()(const ColliderPair& pair) const
{
    const size_t a = reinterpret_cast<uintptr_t>(pair.first), b = reinterpret_cast<uintptr_t>(pair.second);
    // The two pointers are mixed differently, so swapping them changes the hash. That is fine
    // because each lookup goes through MakeOrderedPair first.
    return a * 0x9E3779B97F4A7C15ull ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
}

Physics2DManager::Physics2DManager()
    : m_IgnoreTable(32)
    , m_TransformMessageEnabled(true)
    , m_InterpolationListDirty(true)
{
    // dense_hash_map needs two keys that no entry ever uses, one for empty slots and one for
    // erased ones. The null pair qualifies because IgnoreCollision refuses null, the all-ones pair
    // because no collider has that address. The deleted key must be set before the first erase.
    m_IgnoreTable.set_empty_key(ColliderPair(nullptr, nullptr));
    const Collider2D* deleted = reinterpret_cast<const Collider2D*>(~uintptr_t(0));
    m_IgnoreTable.set_deleted_key(ColliderPair(deleted, deleted));
    // The collider class IDs are gathered once, for SetTransformChangedDelivery; a collider class
    // registered later would not be in the list.
    Object::FindAllDerivedClasses(Collider2D::GetClassIDStatic(), m_ColliderClassIDs, true);
}

// The nodes sit inside the bodies and effectors, which may outlive the manager, so they are
// unlinked before the list heads disappear.
Physics2DManager::~Physics2DManager()
{
    m_InterpolationList.clear();
    m_EffectorList.clear();
    for (List<Rigidbody2D>& bucket : m_DepthBuckets)
        bucket.clear();
}

void Physics2DManager::AddEffectorUpdates(Effector2D* effector)
{
    // Unlinking first makes a repeated registration harmless: the effector just moves to the end
    // of the list.
    effector->GetUpdateNode().RemoveFromList();
    m_EffectorList.push_back(effector->GetUpdateNode());
}

void Physics2DManager::RemoveEffectorUpdates(Effector2D* effector)
{
    effector->GetUpdateNode().RemoveFromList();
}

Physics2DManager::ColliderPair Physics2DManager::MakeOrderedPair(const Collider2D* a, const Collider2D* b)
{
    // Ordering by instance ID gives both argument orders one key: colliders with IDs 40 and 12
    // become the pair (12, 40) either way. Both pointers must be non-null.
    return a->GetInstanceID() < b->GetInstanceID() ? ColliderPair(a, b) : ColliderPair(b, a);
}

// Files the body under its depth in the transform hierarchy, so that the write-back can go from
// parents to children. The bucket is chosen only here; a body whose depth changes has to be
// registered again to move.
void Physics2DManager::AddRigidbodyUpdates(Rigidbody2D* body)
{
    const Transform* transform = body->QueryComponent<Transform>();
    int depth = transform != nullptr ? GetTransformDepth(*transform) : 0;
    // The last bucket takes all deeper bodies: depth 70 lands in bucket 63. Within a bucket the
    // order is that of registration, not of depth.
    if (depth > kDepthBucketCount - 1)
        depth = kDepthBucketCount - 1;
    body->GetDepthNode().RemoveFromList();
    m_DepthBuckets[depth].push_back(body->GetDepthNode());
    m_InterpolationListDirty = true;
}

void Physics2DManager::RemoveRigidbodyUpdates(Rigidbody2D* body)
{
    body->GetDepthNode().RemoveFromList();
    // The interpolation node is unlinked at once and not left to the next rebuild, since
    // DynamicUpdate may run before the next fixed step and would meet the removed body.
    body->GetMovementState().m_InterpolationNode.RemoveFromList();
    m_InterpolationListDirty = true;
}

int Physics2DManager::FindDepthBucket(const Rigidbody2D* body)
{
    // A linear search over the registered bodies; it gives the bucket chosen at registration, not
    // the transform's present depth.
    for (int bucket = 0; bucket < kDepthBucketCount; ++bucket)
        for (Rigidbody2D& listed : m_DepthBuckets[bucket])
            if (&listed == body)
                return bucket;
    return -1;
}

std::vector<Rigidbody2D*> Physics2DManager::GetDepthBucket(int bucket)
{
    // The result is a copy, so bodies may be added or removed while the caller walks it. A bucket
    // outside 0 to 63 gives an empty vector.
    std::vector<Rigidbody2D*> bodies;
    if (bucket >= 0 && bucket < kDepthBucketCount)
        for (Rigidbody2D& listed : m_DepthBuckets[bucket])
            bodies.push_back(&listed);
    return bodies;
}

// Switches the transform-changed message per class, so it affects every collider in the scene and
// not one object. The manager turns it off around its own transform writes, which would otherwise
// come back to the colliders as outside moves. The flag at the end records the collider setting
// only.
void Physics2DManager::SetTransformChangedDelivery(bool enabled, bool includeRigidbody)
{
    MessageHandler& handler = Orlim::GameObject::GetMessageHandler();
    for (int classID : m_ColliderClassIDs)
        handler.SetMessageSupported(classID, kTransformChanged.messageID, enabled);
    if (includeRigidbody)
        handler.SetMessageSupported(Rigidbody2D::GetClassIDStatic(), kTransformChanged.messageID, enabled);
    m_TransformMessageEnabled = enabled;
}

void Physics2DManager::SetTransformMessageEnabled(bool enabled)
{
    SetTransformChangedDelivery(enabled, false);
}

void Physics2DManager::FixedUpdate()
{
    b2World* world = GetPhysicsWorld2D();
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // A world implies a state, so the uses of gPhysics2DState below need no check of their own.
    if (world == nullptr)
        return;
    const float dt = GetTimeManager().GetFixedDeltaTime();

    // Effectors run before Step so that what they do to bodies counts in this very step; those
    // without contacts are skipped.
    for (Effector2D& effector : m_EffectorList)
        if (!effector.GetContacts().empty())
            effector.ContactUpdateCallback(dt);

    // This must come before Step, while the bodies still have their old poses. A body whose
    // interpolation was switched off is marked invalid, which makes DynamicUpdate pass over it.
    for (RigidbodyMovementState2D& record : m_InterpolationList)
    {
        if (!record.m_Rigidbody->IsSimulated())
            continue;
        if (record.m_Rigidbody->GetInterpolation() != kRigidbodyInterpolationNone)
            record.SetInterpolationState();
        else
            record.m_InterpolationValid = false;
    }

    world->Step(dt, settings != nullptr ? settings->GetVelocityIterations() : 8, settings != nullptr ? settings->GetPositionIterations() : 3);
    // Triggers see the poses this step produced, after continuous collision too.
    gPhysics2DState->listener.UpdateSensorContacts(*world);

    SetTransformChangedDelivery(false, false);
    // The list is rebuilt only after a body was added or removed. A new body enters it after this
    // step, so its first saved state comes with the next one.
    if (m_InterpolationListDirty)
        m_InterpolationList.clear();
    // Shallow buckets come first: moving a parent also moves its children, so a child's world pose
    // has to be written after the parent's.
    for (List<Rigidbody2D>& bucket : m_DepthBuckets)
    {
        for (Rigidbody2D& body : bucket)
        {
            if (!body.IsSimulated())
                continue;
            body.ResetLinearMoveState();
            body.ResetAngularMoveState();
            if (m_InterpolationListDirty && body.GetInterpolation() != kRigidbodyInterpolationNone)
                m_InterpolationList.push_back(body.GetMovementState().m_InterpolationNode);
            // A sleeping body has not moved, so its transform is left alone, although its move
            // state was still reset above.
            if (body.GetBody()->IsAwake())
                WriteBackBody(body);
        }
    }
    m_InterpolationListDirty = false;
    // Delivery is back on before the collision callbacks, so that transforms moved by scripts
    // there reach the colliders.
    SetTransformChangedDelivery(true, false);

    // Scripts that destroy objects in their callbacks must not free a collider a later record names.
    const bool disabled = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    gPhysics2DState->listener.ReportCollisions();
    // The former value is put back, not false, so a caller that had already disabled immediate
    // destruction keeps it so.
    SetDisableImmediateDestruction(disabled);
}

void Physics2DManager::WriteBackBody(Rigidbody2D& rigidbody)
{
    b2Body* body = rigidbody.GetBody();
    b2Vec2 position = body->GetPosition();
    float angle = body->GetAngle();
    // A pose that is not finite must not reach the transform, where it would spread to the
    // children; the body is corrected first and its pose read again.
    if (!IsFinite(position.x) || !IsFinite(position.y) || !IsFinite(angle))
    {
        rigidbody.CorrectBodyState();
        position = body->GetPosition();
        angle = body->GetAngle();
    }
    Transform& transform = *rigidbody.QueryComponent<Transform>();
    Vector3f current;
    Quaternionf rotation;
    transform.GetPositionAndRotation(current, rotation);
    // Only the angle about Z follows the body; a tilt about X or Y stays.
    const Vector3f newPosition(position.x, position.y, current.z);
    // Turning by the difference on the left changes exactly the angle that ZAngleOfRotation reads.
    // With the transform at 30 degrees and the body at 50, a turn of 20 degrees is put in front
    // and any tilt is kept.
    const Quaternionf newRotation = RotationAboutZ(angle - ZAngleOfRotation(rotation)) * rotation;

    RigidbodyMovementState2D& state = rigidbody.GetMovementState();
    // The flag marks the transform change as the manager's own, as rigid bodies still receive the
    // message during the fixed step. It has to enclose the write.
    state.m_IsWritingTransform = true;
    transform.SetPositionAndRotationSafe(newPosition, newRotation);
    // The pose is read back from the transform, so the record holds what the transform reports and
    // not the values computed above.
    transform.GetPositionAndRotation(state.m_CurrentPosition, state.m_CurrentRotation);
    state.m_WrittenPosition = state.m_CurrentPosition;
    state.m_WrittenRotation = state.m_CurrentRotation;
    state.m_IsWritingTransform = false;
}

// Runs between fixed steps and moves only transforms, never the bodies, so the simulation does not
// depend on the frame rate.
void Physics2DManager::DynamicUpdate()
{
    if (m_InterpolationList.empty())
        return;
    SetTransformChangedDelivery(false, true);

    const TimeManager& time = GetTimeManager();
    // The difference is taken in double: two large times rounded to float first lose the fraction of a step.
    const float elapsed = static_cast<float>(time.GetCurTime() - time.GetFixedTime());
    // With a fixed step of 0.02 s and 0.015 s since the last one, the ratio is 0.75. The blend is
    // clamped to 0 to 1, so an interpolated pose never passes the current one.
    const float ratio = elapsed / time.GetFixedDeltaTime();
    const float blend = ratio < 0.0f ? 0.0f : (ratio < 1.0f ? ratio : 1.0f);

    for (RigidbodyMovementState2D& record : m_InterpolationList)
    {
        Rigidbody2D& rigidbody = *record.m_Rigidbody;
        const RigidbodyInterpolation2D mode = rigidbody.GetInterpolation();
        if (!rigidbody.IsSimulated() || !record.m_InterpolationValid || mode == kRigidbodyInterpolationNone || !rigidbody.GetBody()->IsAwake())
            continue;
        Vector3f position;
        Quaternionf rotation;
        if (mode == kRigidbodyInterpolationInterpolate)
        {
            // Interpolation shows a pose between the last two steps, so it trails the simulation:
            // at blend 0.75 it takes a quarter of the previous position and three quarters of the
            // current one.
            position = record.m_PreviousPosition * (1.0f - blend) + record.m_CurrentPosition * blend;
            rotation = Slerp(record.m_PreviousRotation, record.m_CurrentRotation, blend);
        }
        else
        {
            // Extrapolation uses the unclamped elapsed time and runs ahead of the last step: at 4
            // units per second and 0.015 s the body is drawn 0.06 further on. Z has no velocity
            // and stays.
            const Vector2f velocity = rigidbody.GetVelocity();
            position = Vector3f(record.m_CurrentPosition.x + velocity.x * elapsed, record.m_CurrentPosition.y + velocity.y * elapsed, record.m_CurrentPosition.z);
            rotation = ExtrapolatedTurn(rigidbody.GetBody()->GetAngularVelocity(), elapsed) * record.m_CurrentRotation;
        }
        record.m_IsWritingTransform = true;
        Transform& transform = *rigidbody.QueryComponent<Transform>();
        transform.SetPositionAndRotationSafe(position, rotation);
        // Only the written pose is updated. The current pose stays that of the last step, so the
        // next frame starts from it again and errors do not add up.
        transform.GetPositionAndRotation(record.m_WrittenPosition, record.m_WrittenRotation);
        record.m_IsWritingTransform = false;
    }
    SetTransformChangedDelivery(true, true);
}

// ---------------------------------------------------------------------------
// Ignored pairs and contacts

void Physics2DManager::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    const ColliderPair pair = MakeOrderedPair(a, b);
    if (ignore)
        m_IgnoreTable[pair] = 1;
    else
    {
        // Ending an ignore that was never set changes nothing, so the contacts are not
        // recalculated either.
        IgnoreTable::iterator it = m_IgnoreTable.find(pair);
        if (it == m_IgnoreTable.end())
            return;
        m_IgnoreTable.erase(it);
    }
    // Contacts that already exist were judged under the old rule, so both colliders recalculate
    // theirs. The cast is valid because the caller passed both as non-const.
    const_cast<Collider2D*>(pair.first)->RecalculateContacts();
    const_cast<Collider2D*>(pair.second)->RecalculateContacts();
}

bool Physics2DManager::GetIgnoreCollision(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    return m_IgnoreTable.find(MakeOrderedPair(a, b)) != m_IgnoreTable.end();
}

void Physics2DManager::DestroyColliderIgnoreCollisions(const Collider2D* collider)
{
    // The whole table is walked because a collider can be in many pairs. Erasing inside the loop
    // is allowed: dense_hash_map only marks the slot deleted and keeps its iterators valid. A pair
    // left behind would hold a dead pointer.
    for (IgnoreTable::iterator it = m_IgnoreTable.begin(); it != m_IgnoreTable.end(); ++it)
        if (it->first.first == collider || it->first.second == collider)
            m_IgnoreTable.erase(it);
}

bool Physics2DManager::IsTouching(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b || gPhysics2DState == nullptr)
        return false;
    return gPhysics2DState->listener.IsTouching(a, b);
}

bool Physics2DManager::IsTouchingLayers(const Collider2D* collider, int layerMask) const
{
    if (collider == nullptr || gPhysics2DState == nullptr)
        return false;
    return gPhysics2DState->listener.IsTouchingLayers(collider, layerMask);
}

void Physics2DManager::SetColliderCollisions(const Collider2D* collider, int mode)
{
    if (gPhysics2DState != nullptr)
        gPhysics2DState->listener.SetColliderCollisions(collider, static_cast<Collision2D::ContactMode>(mode));
}

void Physics2DManager::DestroyColliderCollisions(const Collider2D* collider)
{
    if (gPhysics2DState != nullptr)
        gPhysics2DState->listener.DestroyColliderCollisions(collider);
}

void Physics2DManager::DestroyRigidbodyCollisions(const Rigidbody2D* rigidbody)
{
    if (gPhysics2DState != nullptr)
        gPhysics2DState->listener.DestroyRigidbodyCollisions(rigidbody);
}

MonoObject* Physics2DManager::ConvertCollision2DToScripting(Collision2D* collision)
{
    return CollisionListener2D::ConvertCollision2DToScripting(collision);
}
