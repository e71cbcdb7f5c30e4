/*
 * Finds what particles hit during a step, then bounces, ages or kills them. Update fills a
 * CollisionRecord per particle, either from the planes AllocateAndCache put into the state or from
 * rays against the world, and ResponsePass turns the records into positions, velocities, events
 * and deaths. Below high quality, only a window of particles casts rays, and the others look up
 * planes that earlier rays left in m_ColliderCache. A particle's position is taken as the end of
 * its step, so its start is found by going back along the total velocity. The ray window and
 * budget live in the state and carry over between calls.
 */
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

namespace
{
const float kNoCollision = std::numeric_limits<float>::max();
// How far a world contact is lifted off the surface, so the next step's ray starts outside.
const float kWorldCollisionOffset = 0.00001f;
// The least cell size of the plane cache.
const float kMinVoxelSize = 0.0001f;

// Settings in the form the passes use them. Bounce and dampen are stored as one minus their value,
// and a null planeCache means that every particle casts its own ray.
struct ParticleSystemCollisionParameters
{
    float inverseBounce;
    float energyLoss;
    float minKillSpeedSqr;
    float particleRadius;
    float inverseDampen;
    PlaneColliderCache_dense_hashmap* planeCache;
    IRaycast* raycast;
    size_t rayBudget;
    size_t rayRangeStart;
    float voxelSize;
};

// The plane a particle may have hit, as a normal and a distance with Dot(normal, point) + distance
// = 0 on the surface. A distance of kNoCollision means no hit, and the normal is then unset and
// must not be read.
struct CollisionRecord
{
    Vector3f normal;
    float distance;
    // True when the ray covered just this step's motion, so a hit is known to lie within it.
    // Cached planes and longer rays leave it false, and ResponsePass then tests the crossing
    // itself.
    bool exact;
    int colliderInstanceID;
    int rigidBodyOrColliderInstanceID;

    void Reset(bool isExact, int noID)
    {
        distance = kNoCollision;
        exact = isExact;
        colliderInstanceID = rigidBodyOrColliderInstanceID = noID;
    }
};

// The counters tell Update whether the records hold anything to respond to. Lookups are counted
// whether or not they find a plane.
struct CollisionInfo
{
    size_t numRaysCast = 0;
    size_t numCacheLookups = 0;
    size_t numPlaneHits = 0;
    dynamic_array<CollisionRecord> records = dynamic_array<CollisionRecord>(kMemTempAlloc);
};

Vector3f TotalVelocity(const ParticleSystemParticles& ps, size_t i) { return ps.velocity[i] + ps.animatedVelocity[i]; }

void PlanePass(const ParticleSystemState& state, const ParticleSystemParticles& ps, size_t fromIndex, const ParticleSystemCollisionParameters& params,
               CollisionInfo& info)
{
    const size_t count = ps.array_size();
    for (size_t i = fromIndex; i < count; ++i)
    {
        CollisionRecord& record = info.records[i];
        // The zero ID keeps ResponsePass from raising collision events for planes.
        record.Reset(false, 0);
        // One plane per particle and step: the first in slot order it is near enough to.
        for (const Plane& plane : state.collisionPlanes)
        {
            if (plane.GetDistanceToPoint(ps.position[i]) > params.particleRadius)
                continue;
            record.normal = plane.normal;
            record.distance = plane.distance;
            ++info.numPlaneHits;
            break;
        }
    }
}

// Fills the records from the world in two parts: first the particles in the ray window, whose hits
// also feed the cache, then the remaining ones from that cache. Without a cache the window is
// every particle from fromIndex on, whatever the budget.
void WorldPass(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, const ParticleSystemParticles& ps, size_t fromIndex,
               float dt, uint32_t layerMask, const ParticleSystemCollisionParameters& params, CollisionInfo& info)
{
    const size_t count = ps.array_size();
    const bool local = roState.moveWithTransform;
    const bool cached = params.planeCache != nullptr;
    const size_t rangeStart = cached ? params.rayRangeStart : fromIndex;
    // The window may end before it begins to hold anything, or be cut by the particle count: start
    // 90, budget 30 and 100 particles give 90 to 100.
    const size_t rangeEnd = cached ? std::min(count, params.rayRangeStart + params.rayBudget) : count;
    // Cached rays reach four cells ahead, so that their planes serve the particles that follow.
    const float cachedRayLength = std::max(4.0f * params.voxelSize, params.voxelSize);

    dynamic_array<BatchedRaycast> rays(kMemTempAlloc);
    rays.reserve(rangeEnd > rangeStart ? rangeEnd - rangeStart : 0);
    for (size_t i = rangeStart; i < rangeEnd; ++i)
    {
        const Vector3f x = ps.position[i];
        const Vector3f q = x - TotalVelocity(ps, i) * dt;
        Vector3f end = x;
        if (cached)
        {
            const Vector3f motion = x - q;
            const float length = Magnitude(motion);
            // Stretches the motion to the cached length from the same start: with cells of 0.5 the
            // ray is 2 long even if the particle moved 0.1. A particle at rest gets a ray of no
            // length, which avoids a division by zero.
            end = length > 0.0f ? q + motion * (cachedRayLength / length) : q;
        }
        // Reset before the batch runs, because a ray that hits nothing brings no result to write
        // here.
        info.records[i].Reset(!cached, -1);
        // Numbered by place in the batch, which is also the place of each result's ray.
        BatchedRaycast ray;
        ray.index = int(rays.size());
        // Rays are cast in world space, so a system simulated in local space converts both ends.
        ray.from = local ? state.localToWorld.MultiplyPoint3(q) : q;
        ray.to = local ? state.localToWorld.MultiplyPoint3(end) : end;
        rays.push_back(ray);
    }
    info.numRaysCast = rays.size();

    if (!rays.empty())
    {
        dynamic_array<BatchedRaycastResult> hits(kMemTempAlloc);
        hits.resize_uninitialized(rays.size());
        const int hitCount = params.raycast->BatchIntersect(rays, hits, layerMask, cached);
        // Only the first hitCount entries are read, as the array starts uninitialized.
        for (int h = 0; h < hitCount; ++h)
        {
            const BatchedRaycastResult& hit = hits[h];
            const BatchedRaycast& ray = rays[size_t(hit.index)];
            const Vector3f point = local ? state.worldToLocal.MultiplyPoint3(hit.point) : hit.point;
            const Vector3f normal = local ? state.worldToLocal.MultiplyVector3(hit.normal) : hit.normal;
            // The hit's index counts from the window's start: with a start of 40, index 3 belongs
            // to particle 43.
            CollisionRecord& record = info.records[rangeStart + size_t(hit.index)];
            record.normal = normal;
            record.distance = -Dot(normal, point);
            record.colliderInstanceID = hit.collider;
            record.rigidBodyOrColliderInstanceID = hit.body;
            // Stored under the world-space ray, the same kind of key that the lookup below builds
            // from a particle's motion.
            if (cached)
                params.planeCache->Replace(ray.from, ray.to - ray.from, Plane(normal, record.distance), hit.collider, hit.body, params.voxelSize);
        }
    }

    if (!cached)
        return;
    // The particles that cast no ray this step ask the cache.
    for (size_t i = fromIndex; i < count; ++i)
    {
        // Jumps over the window so that its fresh records are not reset. An empty window skips
        // nothing, and the particle at its start is looked up like the others.
        if (i == rangeStart)
        {
            i = std::max(rangeEnd, rangeStart);
            if (i >= count)
                break;
        }
        CollisionRecord& record = info.records[i];
        record.Reset(false, -1);
        Vector3f x = ps.position[i];
        Vector3f q = x - TotalVelocity(ps, i) * dt;
        if (local)
        {
            x = state.localToWorld.MultiplyPoint3(x);
            q = state.localToWorld.MultiplyPoint3(q);
        }
        Plane plane;
        int collider = -1, body = -1;
        ++info.numCacheLookups;
        if (params.planeCache->Find(q, x - q, plane, collider, body, params.voxelSize))
        {
            record.normal = plane.normal;
            record.distance = plane.distance;
            record.colliderInstanceID = collider;
            record.rigidBodyOrColliderInstanceID = body;
        }
    }
}

// Reflects the particle about the plane through the contact, keeping (1 - dampen) of the
// motion and bounce of its normal part.
void CollisionResponse(ParticleSystemParticles& ps, size_t i, const Vector3f& contact, const Vector3f& normal,
                       const ParticleSystemCollisionParameters& params)
{
    // The overshoot past the contact is mirrored and scaled just as the velocity is, so the
    // particle ends where the bounce would have taken it.
    const Vector3f e = ps.position[i] - contact;
    const Vector3f reflectedOffset = (e - normal * (2.0f * Dot(normal, e))) * params.inverseDampen;
    ps.position[i] = contact + reflectedOffset - normal * (params.inverseBounce * Dot(normal, reflectedOffset));

    const Vector3f v = TotalVelocity(ps, i);
    const Vector3f reflected = (v - normal * (2.0f * Dot(normal, v))) * params.inverseDampen;
    // With normal (0, 1, 0), velocity (3, -4, 0), dampen 0 and bounce 0.5, the mirror gives (3, 4,
    // 0) and removing half of the normal part leaves (3, 2, 0). The animated velocity is
    // subtracted because the total was reflected and only this part is stored.
    ps.velocity[i] = reflected - normal * (params.inverseBounce * Dot(normal, reflected)) - ps.animatedVelocity[i];
}

// Places the contact for each recorded plane, applies the bounce and its consequences, and removes
// dead particles while walking. The index advances only when the particle at it survives or is
// skipped.
void ResponsePass(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, ParticleSystemParticles& ps, size_t fromIndex, float dt,
                  bool worldType, const ParticleSystemCollisionParameters& params, CollisionInfo& info)
{
    const float offset = worldType ? kWorldCollisionOffset : params.particleRadius;
    const dynamic_array<ParticleSystemSubEmitterData>& collisionEmitters = state.subEmitterData[kParticleSystemSubTypeCollision];
    size_t count = ps.array_size();
    for (size_t i = fromIndex; i < count;)
    {
        const CollisionRecord& record = info.records[i];
        if (record.distance == kNoCollision)
        {
            ++i;
            continue;
        }
        const Vector3f n = record.normal;
        const float d = record.distance;
        const Vector3f x = ps.position[i];
        const Vector3f v = TotalVelocity(ps, i);
        Vector3f contact;
        if (worldType)
        {
            const Vector3f delta = v * dt;
            const float h = Dot(n, delta);
            // An exact hit needs no direction test, but along the surface there is no crossing to place.
            if ((!record.exact && h >= 0.0f) || h == 0.0f)
            {
                ++i;
                continue;
            }
            // The fraction of the step at which the particle crosses the plane. Going from height
            // 1 to -1 over a plane at 0, h is -2 and f is 0.5. Outside 0 to 1 the crossing belongs
            // to another step, which happens with cached planes and with rays longer than the
            // motion.
            const float f = -(d + Dot(n, x - delta)) / h;
            if (!record.exact && (f < 0.0f || f > 1.0f))
            {
                ++i;
                continue;
            }
            contact = (x - delta) + delta * f + n * offset;
        }
        else
        {
            const float s = Dot(n, x) + d;
            const float g = Dot(n, v);
            if (s > offset || g == 0.0f)
            {
                ++i;
                continue;
            }
            // Slides the particle along its velocity to where its centre is one radius from the
            // plane. With radius 0.5, distance 0.1 and normal speed -2 the factor is -0.2, which
            // moves it back to 0.5.
            contact = x + v * (-(s - offset) / g);
        }

        CollisionResponse(ps, i, contact, n, params);
        for (size_t e = 0; e < collisionEmitters.size(); ++e)
        {
            ParticleSystemEmissionState emission;
            RecordEmit(emission, collisionEmitters[e], roState, state, ps, kParticleSystemSubTypeCollision, 0.0f, 0.0001f, 1.0f, int(e), i);
        }
        // The loss is a share of the starting lifetime, not of what remains: 0.25 of a 4 second
        // life costs 1 second at each collision.
        ps.lifetime[i] -= params.energyLoss * ps.startLifetime[i];
        if (ps.GetUsesCollisionEvents() && record.colliderInstanceID != 0)
        {
            ParticleCollisionEvent event;
            const bool local = roState.moveWithTransform;
            // Events are reported in world space, with the velocity from before the bounce.
            event.intersection = local ? state.localToWorld.MultiplyPoint3(contact) : contact;
            event.normal = local ? state.localToWorld.MultiplyVector3(n) : n;
            event.velocity = local ? state.localToWorld.MultiplyVector3(v) : v;
            event.colliderInstanceID = record.colliderInstanceID;
            event.rigidBodyOrColliderInstanceID = record.rigidBodyOrColliderInstanceID;
            ps.collisionEvents.AddEvent(event);
        }

        // Tests the speed after the bounce. The comparison is strict, so a minimum kill speed of 0
        // kills nothing by speed.
        if (ps.lifetime[i] < 0.0f || SqrMagnitude(TotalVelocity(ps, i)) < params.minKillSpeedSqr)
        {
            // The last particle comes into this place with its record.
            info.records[i] = info.records[count - 1];
            KillParticle(roState, state, ps, i, count);
            continue;
        }
        ++i;
    }
    // Cuts off the places freed by the kills above.
    ps.array_resize(count);
}
}

CollisionModule::CollisionModule()
    : ParticleSystemModule(false)
    , m_Type(kCollisionTypePlanes)
    , m_Dampen(0.0f)
    , m_Bounce(1.0f)
    , m_EnergyLossOnCollision(0.0f)
    , m_MinKillSpeed(0.0f)
    , m_ParticleRadius(0.01f)
    , m_CollidesWith(0xFFFFFFFFu)
    , m_Quality(kCollisionQualityHigh)
    , m_VoxelSize(0.5f)
    , m_CollisionMessages(false)
    , m_ColliderCache(nullptr)
{
}

CollisionModule::~CollisionModule()
{
    // The cache belongs to the module and exists only once Update has needed it.
    if (m_ColliderCache != nullptr)
        ORLIM_DELETE(m_ColliderCache, kMemParticles);
}

void CollisionModule::CheckConsistency()
{
    m_Dampen = std::clamp(m_Dampen, 0.0f, 1.0f);
    // Bounce may go up to 2, which doubles the normal part of the motion on impact.
    m_Bounce = std::clamp(m_Bounce, 0.0f, 2.0f);
    m_EnergyLossOnCollision = std::clamp(m_EnergyLossOnCollision, 0.0f, 1.0f);
    m_ParticleRadius = std::max(m_ParticleRadius, 0.01f);
}

// Zero, negative and NaN sizes fail the comparison and give the minimum, so the cache does not get
// a cell size of zero.
float CollisionModule::GetUsableVoxelSize() const
{
    return m_VoxelSize > kMinVoxelSize ? m_VoxelSize : kMinVoxelSize;
}

// Rebuilds the planes from the referenced transforms, in the space the particles are simulated in.
// It has to run before Update for plane collisions to see the transforms' current places. Empty
// slots are closed up, but the slot order stays, which decides the plane PlanePass picks.
void CollisionModule::AllocateAndCache(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state)
{
    state.collisionPlanes.clear();
    Transform* transforms[kMaxNumPrimitives];
    size_t found = 0;
    // A stored reference may name an object of another class: that slot has no plane.
    for (int i = 0; i < kMaxNumPrimitives; ++i)
    {
        Object* object = PPtrDereference(m_Primitives[i].GetInstanceID());
        if (object != nullptr && object->Is<Transform>())
            transforms[found++] = static_cast<Transform*>(object);
    }
    state.collisionPlanes.reserve(found);
    for (size_t i = 0; i < found; ++i)
    {
        // A plane faces along its transform's up axis.
        Vector3f normal = RotateVectorByQuat(transforms[i]->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        Vector3f point = transforms[i]->GetPosition();
        if (roState.moveWithTransform)
        {
            normal = state.worldToLocal.MultiplyVector3(normal);
            point = state.worldToLocal.MultiplyPoint3(point);
        }
        float distance = -Dot(normal, point);
        float inverseLength = 1.0f;
        normal = NormalizeRobust(normal, inverseLength);
        // Scaling in worldToLocal can change the normal's length, so the distance is scaled by the
        // same factor. Normal (0, 2, 0) through height 3 gives distance -6, and halving both gives
        // (0, 1, 0) and -3, the same plane.
        distance *= inverseLength;
        state.collisionPlanes.push_back(Plane(normal, distance));
    }
}

void CollisionModule::FreeCache(ParticleSystemState& state)
{
    // The swap hands the old planes to a local that is destroyed on return.
    dynamic_array<Plane> empty(kMemTempAlloc);
    state.collisionPlanes.swap(empty);
}

void CollisionModule::Update(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, ParticleSystemParticles& ps, size_t fromIndex,
                             float dt)
{
    const size_t count = ps.array_size();
    if (fromIndex >= count)
        return;
    ps.SetUsesCollisionEvents(m_CollisionMessages);
    // Continues the ray window where the last call left it. A place past the end wraps to
    // fromIndex, and one before fromIndex is raised to it.
    const size_t rangeStart = state.nextParticleToTrace < count ? std::max(size_t(state.nextParticleToTrace), fromIndex) : fromIndex;

    const bool worldType = m_Type != kCollisionTypePlanes;
    ParticleSystemCollisionParameters params;
    params.inverseBounce = 1.0f - m_Bounce;
    params.energyLoss = m_EnergyLossOnCollision;
    params.minKillSpeedSqr = m_MinKillSpeed * m_MinKillSpeed;
    params.particleRadius = m_ParticleRadius;
    params.inverseDampen = 1.0f - m_Dampen;
    params.raycast = GetRaycastInterface();
    params.planeCache = nullptr;
    if (worldType && m_Quality != kCollisionQualityHigh)
    {
        // Created on first use, so plane collisions and high quality never allocate it.
        if (m_ColliderCache == nullptr)
            m_ColliderCache = ORLIM_NEW(PlaneColliderCache_dense_hashmap, kMemParticles)();
        params.planeCache = m_ColliderCache;
    }
    params.rayBudget = state.rayBudget;
    params.rayRangeStart = rangeStart;
    params.voxelSize = GetUsableVoxelSize();

    CollisionInfo info;
    // The records start uninitialized. The passes reset those from fromIndex on, and ResponsePass
    // reads no earlier ones.
    info.records.resize_uninitialized(count);
    if (!worldType)
        PlanePass(state, ps, fromIndex, params, info);
    else if (params.raycast != nullptr)
        WorldPass(roState, state, ps, fromIndex, dt, m_CollidesWith, params, info);

    // Uses the budget before this step's rays are taken off it, so the order of these two lines
    // matters. With 100 particles, fromIndex 0 and a budget of 30 at each call, windows start at
    // 0, 30, 60 and 90, and then at 0 again.
    state.nextParticleToTrace = state.rayBudget + rangeStart;
    // High quality can cast more rays than the budget holds, and the unsigned result must not wrap
    // below zero.
    state.rayBudget = info.numRaysCast < state.rayBudget ? state.rayBudget - info.numRaysCast : 0;

    // Besides saving work, this return keeps ResponsePass away from records that were never reset
    // when there is no raycast interface.
    if (info.numRaysCast == 0 && info.numCacheLookups == 0 && info.numPlaneHits == 0)
        return;
    ResponsePass(roState, state, ps, fromIndex, dt, worldType, params, info);
    // Sorted once, after the last event of the step has been added.
    if (ps.GetUsesCollisionEvents())
        ps.collisionEvents.SortCollisionEventThreadArray();
}
