/*
 * Checks how the collision module moves, kills and reports particles, using a fake physics world
 * that is one flat floor. Many tests place a particle where it stands at the end of a step and
 * call the module directly through Step; the module works out the path from velocity and step
 * length, and the test reads the particle arrays back. Two tests run whole frames instead, to
 * follow a hit on to a sub-emitter and to message handlers. The fixture installs the floor as the
 * global raycast interface before a test and removes it afterwards.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <mutex>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestWorld.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

namespace
{
// A world of one horizontal floor: segments that cross its height hit it. Each batch is
// kept, so tests see what the module asked; systems collide in parallel jobs, so the
// record is kept under a lock.
class FloorRaycast : public IRaycast
{
public:
    float height = 0.0f;
    // Reported as it stands and not used to find the hit, so a test can pair a floor crossing with
    // a normal of another direction.
    Vector3f normal = Vector3f(0, 1, 0);
    int collider = 7;
    int body = 7;
    // Counts calls, not rays; the fields below are overwritten by each call and describe the
    // latest one.
    int batches = 0;
    bool lastStaticOnly = false;
    uint32_t lastMask = 0;
    std::vector<BatchedRaycast> lastRays;
    mutable std::mutex recordLock;

    // Returns the number of hits and packs them at the front of results. The array is written by
    // index and not grown, so the caller must size it for as many hits as there are rays.
    int BatchIntersect(const dynamic_array<BatchedRaycast>& rays, dynamic_array<BatchedRaycastResult>& results, uint32_t layerMask,
                       bool staticOnly) const override
    {
        {
            // Covers the record alone. The hit test below reads settings that tests change between
            // steps, not during them.
            std::lock_guard<std::mutex> guard(recordLock);
            FloorRaycast& self = const_cast<FloorRaycast&>(*this);
            ++self.batches;
            self.lastStaticOnly = staticOnly;
            self.lastMask = layerMask;
            self.lastRays.assign(rays.begin(), rays.end());
        }
        int n = 0;
        for (size_t i = 0; i < rays.size(); ++i)
        {
            // Heights of the two ends above the floor. A hit needs a start on or above it and an
            // end on or below it, so a ray coming up from below misses, and so does one that runs
            // along the floor. An empty layer mask hits nothing.
            const float a = rays[i].from.y - height, b = rays[i].to.y - height;
            if (layerMask == 0 || a < 0.0f || b > 0.0f || a == b)
                continue;
            // From 0.05 above to 0.05 below this is 0.05 / 0.1 = 0.5, halfway along the ray.
            const float t = a / (a - b);
            BatchedRaycastResult& r = results[n++];
            // Misses leave no entry, so the index is what ties a result to its ray.
            r.index = int(i);
            r.point = rays[i].from + (rays[i].to - rays[i].from) * t;
            r.normal = normal;
            r.collider = collider;
            r.body = body;
        }
        return n;
    }
    // The single-ray queries report nothing; hits in these tests come from BatchIntersect.
    bool Raycast(const Ray&, float, int, RaycastHit&) const override { return false; }
    void RaycastAll(const Ray&, float, int, dynamic_array<RaycastHit, 8>&) const override {}
    Orlim::GameObject* GetGameObjectForRaycastHit(const RaycastHit&) const override { return nullptr; }
};

// Hears OnParticleCollision on its game object, as a script would, and can switch its own
// game object off while hearing it.
class CollisionHearer : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(CollisionHearer, Orlim::Component, 10)
public:
    CollisionHearer(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    static void InitializeClass();
    bool leaveWhenHit = false;
    int heard = 0;
};
ORLIM_IMPLEMENT_OBJECT_CLASS(CollisionHearer, false)

void HearCollision(Object* receiver, int, MessageData&)
{
    // The cast holds because this handler is registered for CollisionHearer's class ID alone.
    CollisionHearer& hearer = *static_cast<CollisionHearer*>(receiver);
    // Counted before the game object goes inactive, so the message that switches it off is
    // included.
    ++hearer.heard;
    if (hearer.leaveWhenHit)
        hearer.GetGameObject().Deactivate(Orlim::kNormalDeactivate);
}

void CollisionHearer::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kParticleCollisionEvent, &HearCollision, Orlim::GameObject::GetClassIDStatic());
}

// Its constructor runs during static initialisation, so the class is registered before main starts
// and can be created by its ID like a built-in component.
struct CollisionHearerRegistration
{
    CollisionHearerRegistration()
    {
        RegisterInitializeClassCallback(CollisionHearer::kClassID, &CollisionHearer::RegisterClass, &CollisionHearer::InitializeClass, nullptr, nullptr);
    }
} gCollisionHearerRegistration;

class ParticleCollisionTest : public ::testing::Test
{
protected:
    void SetUp() override { SetRaycastInterface(&m_Floor); }
    void TearDown() override
    {
        // The global pointer must not outlive m_Floor, which is destroyed with the fixture right
        // after this.
        SetRaycastInterface(nullptr);
        ParticleSystem::SyncJobs();
    }

    // A world-space system whose collision module is on, with no particles yet.
    ParticleSystem& System(int type = kCollisionTypeWorld)
    {
        // Each call makes another system in the same world, so a test that loops over cases starts
        // every case with fresh particles and settings.
        ParticleSystem& system = m_World.MakeSystem();
        system.SetSimulationSpace(kSimWorld);
        system.GetCollisionModule().SetEnabled(true);
        system.GetCollisionModule().SetType(type);
        return system;
    }
    static void Add(ParticleSystem& system, const Vector3f& position, const Vector3f& velocity, float lifetime = 5.0f)
    {
        ParticleSystemParticle p = {};
        p.position = position;
        p.velocity = velocity;
        p.size = 1.0f;
        p.lifetime = lifetime;
        // Stays 5 whatever lifetime is passed, because the lifetime lost at a collision is a
        // fraction of this value and not of the time left.
        p.startLifetime = 5.0f;
        p.color = ColorRGBA32(255, 255, 255, 255);
        system.GetParticles().AddParticle(p);
    }
    static void Step(ParticleSystem& system, float dt, size_t budget = 0)
    {
        // Set anew for each step, as the module uses the budget up. Exact casts work with the
        // default of 0; the tests of cached planes pass 1.
        system.GetState().rayBudget = budget;
        // Nothing moves the particles before this call. The position given to Add is already the
        // end of the step, and its start lies velocity * dt behind it.
        system.GetCollisionModule().Update(system.GetReadOnlyState(), system.GetState(), system.GetParticles(), 0, dt);
    }

    // Declared before m_World, so it is destroyed after it and outlives the systems that cast rays
    // against it.
    FloorRaycast m_Floor;
    ParticleSystemTestWorld m_World;
};
}

// A particle 0.05 below the floor after a step of 0.01 s at (3, -10, 0) crossed it halfway.
TEST_F(ParticleCollisionTest, AWorldHitReflectsDampsAndBouncesTheParticle)
{
    // The normal part of the velocity is turned round and multiplied by bounce, then the whole is
    // multiplied by 1 - dampen. Bounce 1 with dampen 0.5 turns (3, -10, 0) into (3, 10, 0) and
    // then (1.5, 5, 0).
    struct Case { float bounce, dampen; Vector3f velocity; };
    const Case kCases[] = {
        {1.0f, 0.0f, Vector3f(3, 10, 0)},   // a mirror
        {0.5f, 0.0f, Vector3f(3, 5, 0)},
        {2.0f, 0.0f, Vector3f(3, 20, 0)},   // bounce 2 doubles the normal part
        {0.0f, 0.0f, Vector3f(3, 0, 0)},    // slides
        {1.0f, 0.5f, Vector3f(1.5f, 5, 0)},
        {1.0f, 1.0f, Vector3f(0, 0, 0)},    // stops at the contact
    };
    for (const Case& c : kCases)
    {
        ParticleSystem& system = System();
        system.GetCollisionModule().SetBounce(c.bounce);
        system.GetCollisionModule().SetDampen(c.dampen);
        Add(system, Vector3f(0.03f, -0.05f, 0), Vector3f(3, -10, 0));
        Step(system, 0.01f, 1);
        // The default kill speed and lifetime loss must leave the particle alive, or the reads
        // below would have no element.
        ASSERT_EQ(system.GetParticles().array_size(), 1u) << c.bounce << " " << c.dampen;
        const Vector3f v = system.GetParticles().velocity[0];
        EXPECT_NEAR(v.x, c.velocity.x, 1e-4f) << c.bounce << " " << c.dampen;
        EXPECT_NEAR(v.y, c.velocity.y, 1e-4f) << c.bounce << " " << c.dampen;
        // The contact is 0.00001 above the floor; the rest of the step is reflected.
        const float expectedY = 0.00001f + c.bounce * (1.0f - c.dampen) * (0.05f + 0.00001f);
        // With bounce 0.5 and no dampening this is 0.00001 + 0.5 * 0.05001 = 0.025015.
        EXPECT_NEAR(system.GetParticles().position[0].y, expectedY, 1e-5f) << c.bounce << " " << c.dampen;
        // Ending below the floor would let the particle fall on, since a ray that starts under the
        // floor misses it.
        EXPECT_GE(system.GetParticles().position[0].y, 0.0f);
    }
    // The floor is shared by the systems of the loop, so the count runs over the six cases.
    EXPECT_EQ(m_Floor.batches, 6) << "one batch per step";
    EXPECT_FALSE(m_Floor.lastStaticOnly) << "high quality casts against every collider";
}

TEST_F(ParticleCollisionTest, KillSpeedAndLifetimeLossDecideWhoDiesAtTheCollision)
{
    // With bounce 0.5 the particle arrives at speed 10 and leaves at 5, which is what the kill
    // speed is compared with. The loss is a share of the start lifetime 5: 0.5 takes 2.5, so 2
    // drops below 0 and 3 keeps 0.5.
    struct Case { float killSpeed, lifetimeLoss, lifetime; bool survives; };
    const Case kCases[] = {
        {0.0f, 0.0f, 5.0f, true},    // kill speed 0 never kills, even a stopped particle
        {6.0f, 0.0f, 5.0f, false},   // leaves at 5
        {4.0f, 0.0f, 5.0f, true},
        {0.0f, 0.5f, 2.0f, false},   // 2 - 0.5 * 5 is below 0
        {0.0f, 0.5f, 3.0f, true},
    };
    for (const Case& c : kCases)
    {
        ParticleSystem& system = System();
        system.GetCollisionModule().SetBounce(0.5f);
        system.GetCollisionModule().SetMinKillSpeed(c.killSpeed);
        system.GetCollisionModule().SetEnergyLossOnCollision(c.lifetimeLoss);
        // Brings the particle to a full stop in the first case, the one speed that a kill speed of
        // 0 could catch if the comparison included equality.
        if (c.killSpeed == 0.0f && c.lifetimeLoss == 0.0f)
            system.GetCollisionModule().SetDampen(1.0f);
        Add(system, Vector3f(0, -0.05f, 0), Vector3f(0, -10, 0), c.lifetime);
        Add(system, Vector3f(0, 5, 0), Vector3f(0, -10, 0), c.lifetime);   // far above: untouched
        Step(system, 0.01f, 2);
        const ParticleSystemParticles& ps = system.GetParticles();
        ASSERT_EQ(ps.array_size(), c.survives ? 2u : 1u) << c.killSpeed << " " << c.lifetimeLoss;
        // Removal moves the last particle into the gap, so after a death the untouched one is
        // found at index 0.
        EXPECT_FLOAT_EQ(ps.position[c.survives ? 1 : 0].y, 5.0f) << "the last particle took the dead one's place";
    }
}

TEST_F(ParticleCollisionTest, EventsAreRecordedPerHitSortedByBodyAndNeverForPlanes)
{
    ParticleSystem& system = System();
    system.GetCollisionModule().SetUsesCollisionMessages(true);
    // Equal IDs are how the floor reports a collider that has no body.
    m_Floor.collider = m_Floor.body = 31;
    Add(system, Vector3f(0, -0.05f, 0), Vector3f(0, -10, 0));
    Step(system, 0.01f);
    m_Floor.collider = 12;
    m_Floor.body = 9;
    // The first particle has bounced and no longer falls, so the second step adds one event, from
    // this new particle.
    Add(system, Vector3f(1, -0.05f, 0), Vector3f(0, -10, 0));
    Step(system, 0.01f);
    const CollisionEvents::EventArray& events = system.GetParticles().collisionEvents.GetCollisionEventThreadArray();
    ASSERT_EQ(events.size(), 2u);
    // The event for body 31 was recorded first, so finding 9 in front proves the sorting and not
    // just the order of arrival.
    EXPECT_EQ(events[0].rigidBodyOrColliderInstanceID, 9) << "sorted by body";
    EXPECT_EQ(events[0].colliderInstanceID, 12);
    EXPECT_EQ(events[1].colliderInstanceID, 31) << "a collider without a body names itself twice";
    EXPECT_EQ(events[1].rigidBodyOrColliderInstanceID, 31);
    EXPECT_NEAR(events[0].intersection.y, 0.00001f, 1e-6f);
    // The response has already reversed the particle by now, so the event must have copied the
    // velocity before that.
    EXPECT_EQ(events[0].velocity, Vector3f(0, -10, 0)) << "the velocity before the response";

    ParticleSystem& planes = System(kCollisionTypePlanes);
    planes.GetCollisionModule().SetUsesCollisionMessages(true);
    Orlim::GameObject& ground = m_World.MakeObject(Vector3f(0, 0, 0));
    planes.GetCollisionModule().SetPlane(0, PPtr<Transform>(ground.QueryComponent<Transform>()));
    // Update reads the planes from the state, not from the slots, so the cache has to be filled
    // after SetPlane. FreeCache below releases it.
    planes.GetCollisionModule().AllocateAndCache(planes.GetReadOnlyState(), planes.GetState());
    Add(planes, Vector3f(0, 0.005f, 0), Vector3f(0, -1, 0));
    Step(planes, 0.01f);
    EXPECT_GT(planes.GetParticles().velocity[0].y, 0.0f) << "the plane was hit";
    EXPECT_TRUE(planes.GetParticles().collisionEvents.GetCollisionEventThreadArray().empty());
    CollisionModule::FreeCache(planes.GetState());
}

TEST_F(ParticleCollisionTest, PlanesCollideInSlotOrderWithinTheRadiusAndSpareParallelParticles)
{
    ParticleSystem& system = System(kCollisionTypePlanes);
    CollisionModule& collision = system.GetCollisionModule();
    collision.SetParticleRadius(0.1f);
    // Caching with empty slots gives an empty plane list, the state that the first step checks.
    collision.AllocateAndCache(system.GetReadOnlyState(), system.GetState());
    Add(system, Vector3f(0, 0.05f, 0), Vector3f(0, -1, 0));
    Step(system, 0.01f);
    EXPECT_EQ(system.GetParticles().velocity[0], Vector3f(0, -1, 0)) << "no plane slots: nothing happens";

    // A floor at y = 0 and a wall facing +x at x = 0; slot 3 and slot 1, so the wall comes first.
    Orlim::GameObject& floor = m_World.MakeObject(Vector3f(0, 0, 0));
    Orlim::GameObject& wall = m_World.MakeObject(Vector3f(0, 0, 0));
    // A plane faces along its transform's up axis. A quarter turn of -90 degrees about z carries
    // (0, 1, 0) to (1, 0, 0), which makes the wall face +x.
    wall.QueryComponent<Transform>()->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), -float(M_PI) * 0.5f));
    collision.SetPlane(3, PPtr<Transform>(floor.QueryComponent<Transform>()));
    collision.SetPlane(1, PPtr<Transform>(wall.QueryComponent<Transform>()));
    collision.SetPlane(4, PPtr<Transform>(floor.GetInstanceID()));   // a game object, not a transform
    // Filled a second time because the slots have changed since the first call.
    collision.AllocateAndCache(system.GetReadOnlyState(), system.GetState());
    ASSERT_EQ(system.GetState().collisionPlanes.size(), 2u) << "slots naming no transform are skipped";

    // Drops the particle of the first step so that the indices below start at 0 again.
    system.GetParticles().array_resize(0);
    Add(system, Vector3f(0.05f, 0.05f, 0), Vector3f(-1, -1, 0));  // near both: the wall wins
    Add(system, Vector3f(5, 0.05f, 0), Vector3f(0, -1, 0));       // near the floor only
    Add(system, Vector3f(5, 0.05f, 0), Vector3f(1, 0, 0));        // on the floor, moving along it
    Step(system, 0.01f);
    const ParticleSystemParticles& ps = system.GetParticles();
    EXPECT_NEAR(ps.velocity[0].x, 1.0f, 1e-5f);
    EXPECT_NEAR(ps.velocity[0].y, -1.0f, 1e-5f) << "one plane per particle per step";
    // The particle stands at 0.05, which is 0.05 inside the radius of 0.1, so it is put as far
    // outside: 0.1 + 0.05 = 0.15.
    EXPECT_NEAR(ps.position[0].x, 0.15f, 1e-5f) << "reflected about the point one radius off the wall";
    EXPECT_NEAR(ps.velocity[1].y, 1.0f, 1e-5f);
    EXPECT_NEAR(ps.position[1].y, 0.15f, 1e-5f);
    // Its height is inside the radius too, so closeness alone must not count as a hit; the
    // velocity has to point into the plane.
    EXPECT_EQ(ps.velocity[2], Vector3f(1, 0, 0)) << "a particle moving parallel is not pushed";
    EXPECT_EQ(ps.position[2], Vector3f(5, 0.05f, 0));
    EXPECT_EQ(m_Floor.batches, 0) << "planes cast no rays";
    CollisionModule::FreeCache(system.GetState());
}

TEST_F(ParticleCollisionTest, TheCacheAnswersForParticlesBeyondTheBudgetInTheSameCellAndDirection)
{
    ParticleSystem& system = System();
    CollisionModule& collision = system.GetCollisionModule();
    collision.SetQuality(kCollisionQualityMedium);
    collision.SetVoxelSize(1.0f);
    // An uncommon mask, so the check on lastMask shows that the setting reached the raycast
    // unchanged.
    collision.SetCollidesWith(0x5u);
    // All in the cell (0, 0, 0), falling. The first casts a ray four cells long.
    Add(system, Vector3f(0.2f, 3.5f, 0.2f), Vector3f(0, -1, 0));
    // At a step of 0.02 it came from y = 0.015, so it crossed the floor. It gets no ray of its own
    // and depends on the plane the first particle stored.
    Add(system, Vector3f(0.7f, -0.005f, 0.6f), Vector3f(0.1f, -1, 0));  // crossed within the step
    Add(system, Vector3f(0.4f, 0.5f, 0.4f), Vector3f(0, -1, 0));        // does not reach the plane this step
    Add(system, Vector3f(0.4f, 0.01f, 0.4f), Vector3f(0, 0.5f, 0));     // moving away: another face, no entry
    Step(system, 0.02f, 1);
    ASSERT_EQ(m_Floor.lastRays.size(), 1u) << "the budget allows one ray";
    EXPECT_TRUE(m_Floor.lastStaticOnly) << "cached planes come from static colliders";
    EXPECT_EQ(m_Floor.lastMask, 0x5u);
    // Far longer than the 0.02 the particle moves in the step. From about y = 3.5 it ends near
    // -0.5, past the floor, and so finds the plane early.
    EXPECT_NEAR(Magnitude(m_Floor.lastRays[0].to - m_Floor.lastRays[0].from), 4.0f, 1e-5f);
    EXPECT_EQ(system.GetState().rayBudget, 0u);
    // The index after the last traced particle is kept in the state, so that a small budget works
    // its way through the particles over several steps.
    EXPECT_EQ(system.GetState().nextParticleToTrace, 1u);

    const ParticleSystemParticles& ps = system.GetParticles();
    EXPECT_EQ(ps.velocity[0], Vector3f(0, -1, 0)) << "a cached ray reaches ahead; the particle is far above the floor yet";
    EXPECT_NEAR(ps.velocity[1].y, 1.0f, 1e-5f) << "the second particle found the first one's plane";
    // Just the part along the normal is reversed, from -1 to 1; the sideways 0.1 stays.
    EXPECT_NEAR(ps.velocity[1].x, 0.1f, 1e-5f);
    EXPECT_EQ(ps.velocity[2], Vector3f(0, -1, 0)) << "the plane is not crossed within the step";
    EXPECT_EQ(ps.velocity[3], Vector3f(0, 0.5f, 0));

    // The next step's ray starts at the next particle.
    Step(system, 0.02f, 1);
    EXPECT_EQ(m_Floor.lastRays.size(), 1u);
    // Moves from 1 to 2 even though the first particle is still falling, so tracing goes on from
    // where it stopped and does not start over.
    EXPECT_EQ(system.GetState().nextParticleToTrace, 2u);
}

TEST_F(ParticleCollisionTest, AVoxelSizeOfZeroOrLessIsASmallPositiveCell)
{
    // NaN is in the list because comparisons with it are false, so it can slip through a clamp
    // that merely asks whether the size is too small.
    for (float size : {0.0f, -1.0f, std::nanf("")})
    {
        ParticleSystem& system = System();
        system.GetCollisionModule().SetQuality(kCollisionQualityLow);
        system.GetCollisionModule().SetVoxelSize(size);
        EXPECT_GT(system.GetCollisionModule().GetUsableVoxelSize(), 0.0f) << size;
        // The distances are tiny so that both particles still share a cell when the cell is tiny
        // too. This one moves 0.0001 in the step and stays above the floor; the next one goes from
        // 0.00005 to -0.00005 and crosses it.
        Add(system, Vector3f(0, 0.0002f, 0), Vector3f(0, -0.01f, 0));
        Add(system, Vector3f(0, -0.00005f, 0), Vector3f(0, -0.01f, 0));
        Step(system, 0.01f, 1);
        const ParticleSystemParticles& ps = system.GetParticles();
        ASSERT_EQ(ps.array_size(), 2u);
        // Dividing a position by a cell size of 0 would give infinity or NaN, which this would
        // reveal.
        EXPECT_TRUE(std::isfinite(ps.position[0].y) && std::isfinite(ps.position[1].y)) << size;
        EXPECT_GT(ps.velocity[1].y, 0.0f) << "the second particle found the first one's plane in the same small cell: " << size;
    }
}

TEST_F(ParticleCollisionTest, AnExactHitAlongTheSurfaceLeavesTheParticleAlone)
{
    ParticleSystem& system = System();
    // The velocity (0, -10, 0) has no part along this normal, so there is nothing to reflect
    // although the ray reports a hit.
    m_Floor.normal = Vector3f(1, 0, 0);   // a wall the ray meets edge-on
    Add(system, Vector3f(0, -0.05f, 0), Vector3f(0, -10, 0));
    Step(system, 0.01f);
    // Compared exactly, so even the small offset from the contact point must not be applied.
    EXPECT_EQ(system.GetParticles().position[0], Vector3f(0, -0.05f, 0));
    EXPECT_EQ(system.GetParticles().velocity[0], Vector3f(0, -10, 0));
}

TEST_F(ParticleCollisionTest, WithoutPhysicsAWorldSystemCollidesWithNothing)
{
    // Takes away the floor that SetUp installed. The particle below is one that would have hit it.
    SetRaycastInterface(nullptr);
    ParticleSystem& system = System();
    Add(system, Vector3f(0, -0.05f, 0), Vector3f(0, -10, 0));
    Step(system, 0.01f, 1);
    EXPECT_EQ(system.GetParticles().velocity[0], Vector3f(0, -10, 0));
}

TEST_F(ParticleCollisionTest, ACollisionSubEmitterBurstsWhereTheParticleHit)
{
    ParticleSystem& sub = m_World.MakeSystem();
    // World space makes the sub-emitter's particle positions directly comparable with the point of
    // the hit.
    sub.SetSimulationSpace(kSimWorld);
    // With no shape, no steady emission and no start speed, particles can come from the burst
    // alone and begin at the emission point.
    sub.GetShapeModule().SetEnabled(false);
    sub.SetEmissionRate(0.0f);
    sub.SetStartSpeed(0.0f);
    ParticleSystemEmissionData& emission = sub.GetEmissionModule().GetEmissionData();
    emission.burstCount = 1;
    emission.burstTime[0] = 0.0f;
    emission.burstParticleCount[0] = 10;

    ParticleSystem& system = System();
    system.GetShapeModule().SetEnabled(false);
    system.SetEmissionRate(0.0f);
    system.GetSubModule().SetEnabled(true);
    system.GetSubModule().SetSubEmitter(2, PPtr<ParticleSystem>(&sub));
    system.Play();
    // Frame moves the particle itself, unlike Step, so it starts above the floor: 0.05 - 10 * 0.02
    // = -0.15 carries it through.
    Add(system, Vector3f(2, 0.05f, 0), Vector3f(0, -10, 0));
    m_World.Frame(0.02f);
    // Exactly ten means that one hit set off one burst.
    ASSERT_EQ(sub.GetParticleCount(), 10);
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_NEAR(sub.GetParticles().position[i].x, 2.0f, 1e-4f);
        EXPECT_NEAR(sub.GetParticles().position[i].y, 0.0f, 0.2f);
    }
    system.Stop();
    system.Clear();
    sub.Stop();
    sub.Clear();
}

TEST_F(ParticleCollisionTest, TheStoredRecordRoundTripsAndIsClampedOnRead)
{
    ParticleSystem& system = m_World.MakeSystem();
    Orlim::GameObject& plane = m_World.MakeObject();
    CollisionModule& collision = system.GetCollisionModule();
    collision.SetEnabled(true);
    collision.SetType(kCollisionTypeWorld);
    collision.SetPlane(4, PPtr<Transform>(plane.QueryComponent<Transform>()));
    // This and several values below lie outside their ranges on purpose, to tell the fields that
    // reading clamps from those it leaves alone.
    collision.SetDampen(1.5f);
    collision.SetBounce(-1.0f);
    collision.SetEnergyLossOnCollision(0.25f);
    collision.SetMinKillSpeed(-3.0f);
    collision.SetParticleRadius(0.0f);
    collision.SetCollidesWith(0x00F0F00Fu);
    collision.SetQuality(kCollisionQualityLow);
    collision.SetVoxelSize(-2.0f);
    collision.SetUsesCollisionMessages(true);
    // Written and read with the same flag, since the record goes into a system that belongs to a
    // different game object.
    const Bytes data = WriteStream<false>(system, kIgnoreGameObjectComponentLinks);

    ParticleSystem& copy = m_World.MakeSystem();
    ASSERT_TRUE(ReadStream<false>(copy, data, kIgnoreGameObjectComponentLinks));
    const CollisionModule& read = copy.GetCollisionModule();
    EXPECT_TRUE(read.GetEnabled());
    EXPECT_EQ(read.GetType(), kCollisionTypeWorld);
    // The reference is compared by instance ID, and slot 0, which was not set, must read back as
    // 0.
    EXPECT_EQ(read.GetPlane(4).GetInstanceID(), plane.QueryComponent<Transform>()->GetInstanceID());
    EXPECT_EQ(read.GetPlane(0).GetInstanceID(), 0);
    EXPECT_EQ(read.GetDampen(), 1.0f);
    EXPECT_EQ(read.GetBounce(), 0.0f);
    EXPECT_EQ(read.GetEnergyLossOnCollision(), 0.25f);
    EXPECT_EQ(read.GetMinKillSpeed(), -3.0f) << "the kill speed has no clamp";
    EXPECT_EQ(read.GetParticleRadius(), 0.01f);
    EXPECT_EQ(read.GetCollidesWith(), 0x00F0F00Fu);
    EXPECT_EQ(read.GetQuality(), kCollisionQualityLow);
    EXPECT_EQ(read.GetVoxelSize(), -2.0f) << "stored as it was; the cell size is clamped where it is used";
    EXPECT_TRUE(read.GetUsesCollisionMessages());
}

// Three systems hit the floor in one frame; the first one's game object goes inactive while
// it hears its message, which takes it out of the list of playing systems: the others still
// hear theirs that frame.
TEST_F(ParticleCollisionTest, ASystemLeavingThePlayingListInItsMessageCostsNoOtherSystemItsMessage)
{
    Orlim::GameObject& floor = m_World.MakeObject();
    // Uses the ID of an existing object, where the tests above make up numbers, because this hit
    // is followed as far as the message.
    m_Floor.collider = m_Floor.body = floor.QueryComponent<Transform>()->GetInstanceID();
    std::vector<CollisionHearer*> hearers;
    std::vector<int> objects;
    for (int n = 0; n < 3; ++n)
    {
        ParticleSystem& system = System();
        system.GetCollisionModule().SetUsesCollisionMessages(true);
        std::string error;
        auto* hearer = static_cast<CollisionHearer*>(AddComponent(system.GetGameObject(), CollisionHearer::GetClassIDStatic(), nullptr, &error));
        ASSERT_NE(hearer, nullptr) << error;
        // The first system leaves, so two others are still waiting for their messages when the
        // list changes.
        hearer->leaveWhenHit = n == 0;
        hearers.push_back(hearer);
        objects.push_back(system.GetGameObject().GetInstanceID());
        system.Play();
        // Falls from 0.05 to -0.05 in the frame of 0.01 s, so the three systems hit in the same
        // frame.
        Add(system, Vector3f(float(n), 0.05f, 0), Vector3f(0, -10, 0));
    }
    m_World.Frame(0.01f);
    EXPECT_EQ(hearers[0]->heard, 1);
    // Proves that the list really changed during the messages; without it the checks on the other
    // two would show nothing.
    EXPECT_FALSE(hearers[0]->GetGameObject().IsActive());
    EXPECT_EQ(hearers[1]->heard, 1);
    // When the leaver's place is filled from the end of the list, a loop that simply goes on to
    // the next index passes over the system that was moved there.
    EXPECT_EQ(hearers[2]->heard, 1) << "the system moved into the leaver's place";
}
