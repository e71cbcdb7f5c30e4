// World collision of 10^4 particles at high quality falling onto a floor of 100 box
// colliders: rays per millisecond through the collision module's step (one batch, the
// response included), and through the ray-cast service's batch alone, next to Bullet's
// own closest-hit rayTest of the same rays over a bare world of the same boxes, in the
// same run. Then a terrain height write: SetHeights of a 65 × 65 block on a 513 × 513
// heightmap whose height field exists, next to a full rebuild of that field.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include <btBulletDynamicsCommon.h>
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/PhysicsBenchmarkWorld.h"
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tools/DataFolderWriter/TerrainDataWriter.h"

namespace
{
const int kParticles = 10000;
const int kTiles = 10;
const float kTileSize = 10.0f;
const float kStep = 0.01f;
const int kRounds = 9;

// Particle i over the floor, 0.01 below its top after a step down at 10 units a second.
Vector3f ParticlePosition(int i)
{
    // Index 205 gives column 5 and row 2: x 5.45, z 2.48. The last particle stands at 98.51 in x
    // and z, so the 100 by 100 pattern stays over the floor of 100 by 100 units.
    return Vector3f(0.5f + float(i % 100) * 0.99f, -0.01f, 0.5f + float(i / 100) * 0.99f);
}

// The best round after one unmeasured round: the first query of a fresh scene pays for
// settling it.
template<class Work>
double BestMilliseconds(Work work)
{
    // The work runs ten times in all, so it has to restore its own input and restart its own
    // counters. The captured results that main checks afterwards are those of the last round.
    work();
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        work();
        best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-6);
    }
    return best;
}

// Puts back what a collision step changes: after a bounce the particles move upwards, and a second
// step from there would not cross the floor. It writes by index and does not grow the arrays, so
// the particles must have been added before.
void ResetParticles(ParticleSystemParticles& ps)
{
    for (int i = 0; i < kParticles; ++i)
    {
        ps.position[size_t(i)] = ParticlePosition(i);
        ps.velocity[size_t(i)] = Vector3f(0, -10, 0);
        ps.lifetime[size_t(i)] = 5.0f;
    }
}
}

int main()
{
    PhysicsBenchmarkWorld world(0.02f);
    InitializeModule_Physics();
    InitializeModule_ParticleSystem();
    IRaycast* raycast = GetRaycastInterface();
    if (raycast == nullptr)
    {
        std::printf("no ray-cast service\n");
        return 1;
    }

    // The bare world keeps pointers to these three, so they are declared before it and destroyed
    // after it.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld bare(&dispatcher, &broadphase, &configuration);
    // Bullet takes half extents, 5 by 0.5 by 5, where the BoxCollider below is given the full
    // size, 10 by 1 by 10. This one shape serves all the bare objects.
    btBoxShape tileShape(btVector3(kTileSize * 0.5f, 0.5f, kTileSize * 0.5f));
    std::vector<btCollisionObject*> bareObjects;
    for (int i = 0; i < kTiles * kTiles; ++i)
    {
        // Tile 23 is centred at x 35, z 25. A centre at y -0.5 with a height of 1 puts the tops at
        // y 0, the level the rays cross.
        const Vector3f centre((float(i % kTiles) + 0.5f) * kTileSize, -0.5f, (float(i / kTiles) + 0.5f) * kTileSize);
        Orlim::GameObject& tile = CreateGameObject("Tile", "Transform", nullptr);
        tile.QueryComponent<Transform>()->SetPosition(centre);
        static_cast<BoxCollider*>(AddComponent(tile, "BoxCollider"))->SetSize(Vector3f(kTileSize, 1, kTileSize));
        btCollisionObject* object = new btCollisionObject();
        object->setCollisionShape(&tileShape);
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(centre.x, centre.y, centre.z)));
        bare.addCollisionObject(object, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
        bareObjects.push_back(object);
    }
    for (int step = 0; step < 5; ++step)
    {
        GetPhysicsManager().FixedUpdate();
        bare.performDiscreteCollisionDetection();
    }

    Orlim::GameObject& emitter = CreateGameObject("Fountain", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *emitter.QueryComponent<ParticleSystem>();
    system.SetSimulationSpace(kSimWorld);
    system.SetMaxNumParticles(kParticles);
    CollisionModule& collision = system.GetCollisionModule();
    collision.SetEnabled(true);
    collision.SetType(kCollisionTypeWorld);
    collision.SetQuality(kCollisionQualityHigh);
    ParticleSystemParticles& ps = system.GetParticles();
    for (int i = 0; i < kParticles; ++i)
    {
        ParticleSystemParticle p = {};
        p.size = 1.0f;
        p.startLifetime = 5.0f;
        ps.AddParticle(p);
    }

    dynamic_array<BatchedRaycast> rays(kMemTempAlloc);
    for (int i = 0; i < kParticles; ++i)
    {
        const Vector3f x = ParticlePosition(i);
        // The ray covers one step of travel: 10 units a second for 0.01 s is 0.1, so it goes from
        // y 0.09 down to -0.01 and passes the floor's top at 0.
        rays.push_back(BatchedRaycast{i, x - Vector3f(0, -10, 0) * kStep, x});
    }
    int batchHits = 0;
    const double batchMs = BestMilliseconds([&]() {
        // The result array is built anew in each round, so its allocation is timed. It starts
        // uninitialised, and just the returned count is used.
        dynamic_array<BatchedRaycastResult> hits(kMemTempAlloc);
        hits.resize_uninitialized(rays.size());
        batchHits = raycast->BatchIntersect(rays, hits, 0xFFFFFFFFu, false);
    });

    size_t bounced = 0;
    const double moduleMs = BestMilliseconds([&]() {
        // The reset and the count of bounced particles are timed with the step. Particles start at
        // -10 in y, so a positive velocity shows that the response turned them.
        ResetParticles(ps);
        system.GetState().rayBudget = kParticles;
        collision.Update(system.GetReadOnlyState(), system.GetState(), ps, 0, kStep);
        bounced = 0;
        for (int i = 0; i < kParticles; ++i)
            bounced += ps.velocity[size_t(i)].y > 0.0f ? 1 : 0;
    });

    int bareHits = 0;
    const double bareMs = BestMilliseconds([&]() {
        bareHits = 0;
        for (const BatchedRaycast& ray : rays)
        {
            const btVector3 from(ray.from.x, ray.from.y, ray.from.z), to(ray.to.x, ray.to.y, ray.to.z);
            // Each ray needs a fresh callback: it keeps the closest fraction found so far, and a
            // reused one would turn down farther hits of later rays.
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            bare.rayTest(from, to, callback);
            bareHits += callback.hasHit() ? 1 : 0;
        }
    });

    // Every ray crosses the top of the floor, which lies under every particle.
    RequireWork(bareHits == kParticles, "Bullet's rays hit the floor %d times of %d", bareHits, kParticles);
    RequireWork(batchHits == kParticles, "the ray-cast service's batch hit the floor %d times of %d", batchHits, kParticles);
    RequireWork(bounced == size_t(kParticles), "the collision module bounced %zu particles of %d", bounced, kParticles);

    const double moduleRate = kParticles / moduleMs, batchRate = kParticles / batchMs, bareRate = kParticles / bareMs;
    std::printf("%d particles at high quality over %d box colliders, one ray each (higher is better)\n", kParticles, kTiles * kTiles);
    std::printf("bare Bullet rayTest (anchor):   %9.0f rays/ms (%d hits)\n", bareRate, bareHits);
    std::printf("collision module step:          %9.0f rays/ms (%zu bounced)   ratio %.2f\n", moduleRate, bounced, moduleRate / bareRate);
    std::printf("ray-cast service batch alone:   %9.0f rays/ms (%d hits)   ratio %.2f\n", batchRate, batchHits, batchRate / bareRate);

    // Terrain: a 513 × 513 heightmap with its field.
    TerrainDataDescription hills;
    hills.resolution = 513;
    hills.size = Vector3f(1000, 100, 1000);
    TerrainData* data = CreateTerrainDataFromDescription(hills);
    Heightmap& map = data->GetHeightmap();
    if (map.GetPxHeightField() == nullptr)
    {
        std::printf("no height field\n");
        return 1;
    }
    std::vector<float> block(65 * 65);
    float level = 0.0f;
    const double writeMs = BestMilliseconds([&]() {
        // The level rises by 0.01 with each call, so each round writes heights that differ from
        // those already there. After the ten calls it is about 0.1.
        level += 0.01f;
        std::fill(block.begin(), block.end(), level);
        map.SetHeights(200, 300, 65, 65, block.data(), false);
    });
    // The last level, scaled and rounded to the nearest integer, is what the field should hold.
    // The sample read is the middle of the block, 32 in from its start at 200 and 300.
    const int16_t written = int16_t(std::floor(level * Heightmap::kMaxHeight + 0.5f));
    RequireWork(map.GetPxHeightField()->getSample(232, 332).height == written, "the height field does not hold the block SetHeights wrote");
    const double rebuildMs = BestMilliseconds([&]() { map.UpdatePhysics(); });
    RequireWork(map.GetPxHeightField() != nullptr && map.GetPxHeightField()->getSample(232, 332).height == written,
                "the rebuilt height field does not hold the heightmap's heights");
    std::printf("SetHeights of a 65 x 65 block on 513 x 513, field in place: %8.3f ms\n", writeMs);
    // This ratio is the other way up from the particle ones: 20 ms against 0.5 ms would read 40,
    // and a higher figure means the block write saves more.
    std::printf("full rebuild of the 513 x 513 field (anchor):               %8.3f ms   ratio %.2f (rebuild / write)\n", rebuildMs,
                rebuildMs / writeMs);

    DestroySingleObject(data);
    // The bare world does not own its objects but still lists them, so each is taken out before it
    // is deleted. The world's destructor at the end of main then finds none left.
    for (btCollisionObject* object : bareObjects)
    {
        bare.removeCollisionObject(object);
        delete object;
    }
    return BenchmarkExitStatus();
}
