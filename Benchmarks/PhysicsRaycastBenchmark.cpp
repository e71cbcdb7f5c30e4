// Ray casts into 10^4 box colliders, one ray onto each box: casts per second through
// PhysicsManager::Raycast and through the script call Physics.Raycast, next to Bullet's
// own closest-hit rayTest over a bare world of the same 10^4 boxes, in the same run;
// and microseconds per CharacterController.Move of a controller walking on one box,
// next to the three bare capsule sweeps (up, sideways, down) such a move needs at least.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include <btBulletDynamicsCommon.h>
#include "Benchmarks/ScriptBenchmarkRuntime.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The grid has kSide boxes on each side, 100 * 100 = 10,000 in all. The same product is the number
// of rays per round and the numerator in CastsPerSecond, so the boxes, the rays and the rate
// change together.
const int kSide = 100;
// Spacing must stay above the bare boxes' width of 1. At 2 it leaves a gap of 1 between
// neighbours, so a ray down through one centre meets just that box.
const float kSpacing = 2.0f;
const int kRounds = 5;

// Hands back a raw pointer that main owns: it has to be deleted with delete_object_internal once
// its context slot is cleared. The cast is unchecked and relies on the class ID coming from the
// same T.
template<class T> T* ProduceManager()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
}

// Maps an index to a column and a row: i = 205 is column 5, row 2, which gives (10, 10, 4). The
// setup takes the box centres from the same x and z, so ray i falls onto box i.
Vector3f RayOrigin(int i)
{
    return Vector3f((i % kSide) * kSpacing, 10, (i / kSide) * kSpacing);
}

// The best of the rounds, in casts per second.
template<class Cast>
double CastsPerSecond(Cast cast, int& hits)
{
    double best = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        // The count is overwritten each round, so the caller sees the hits of the last round and
        // not a sum over the rounds.
        hits = cast();
        const double seconds = NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-9;
        // A round of 0.005 s gives 10,000 / 0.005 = 2,000,000 casts per second. Keeping the
        // highest rate drops rounds slowed by other work on the machine.
        best = std::max(best, kSide * kSide / seconds);
    }
    return best;
}
}

int main()
{
    ScriptBenchmarkRuntime runtime;
    if (!runtime.Start("/tmp/orlim-physics-raycast-benchmark-XXXXXX"))
        return 1;
    CreateJobSystem();
    TimeManager* time = ProduceManager<TimeManager>();
    SetManagerPtrInContext(kTimeManagerSlot, time);
    PhysicsManager* physics = ProduceManager<PhysicsManager>();
    SetManagerPtrInContext(kPhysicsManagerSlot, physics);
    physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    MonoClass* loops = runtime.ScriptClass("RaycastLoops");
    // The 2 is the parameter count Mono matches on, here side and spacing. A missing class skips
    // the lookup, so the one null check below covers both cases.
    MonoMethod* castGrid = loops != nullptr ? mono_class_get_method_from_name(loops, "CastGrid", 2) : nullptr;
    if (castGrid == nullptr)
    {
        std::printf("the benchmark scripts are missing\n");
        return 1;
    }

    // The engine's scene and a bare Bullet world of the same boxes.
    std::vector<Orlim::GameObject*> objects;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    // The world keeps pointers to the dispatcher, broad phase and configuration, so they are
    // declared before it and destroyed after it.
    btCollisionWorld bare(&dispatcher, &broadphase, &configuration);
    // Bullet takes half extents, so this is a unit cube whose top lies at y = 0.5 once centred at
    // y = 0. All bare objects share this one shape, which must outlive them.
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<btCollisionObject*> bareObjects;
    for (int i = 0; i < kSide * kSide; ++i)
    {
        const Vector3f position(RayOrigin(i).x, 0, RayOrigin(i).z);
        Orlim::GameObject& box = CreateGameObject("Box", "Transform", nullptr);
        box.QueryComponent<Transform>()->SetPosition(position);
        AddComponent(box, "BoxCollider");
        objects.push_back(&box);
        // Bullet does not take ownership of collision objects; bareObjects keeps them for the
        // removal and deletion at the end.
        btCollisionObject* object = new btCollisionObject();
        object->setCollisionShape(&boxShape);
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(position.x, position.y, position.z)));
        bare.addCollisionObject(object, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
        bareObjects.push_back(object);
    }
    // A few steps of each, as a running game's broad phase has had them.
    for (int step = 0; step < 10; ++step)
    {
        physics->FixedUpdate();
        bare.performDiscreteCollisionDetection();
    }

    int bareHits = 0, managerHits = 0, scriptHits = 0;
    const double bareRate = CastsPerSecond([&]() {
        int hits = 0;
        for (int i = 0; i < kSide * kSide; ++i)
        {
            const Vector3f o = RayOrigin(i);
            // The ray runs from y = 10 to y = -10, the same 20 units the manager's cast gets as
            // its distance, and meets the box top after 9.5.
            const btVector3 from(o.x, o.y, o.z), to(o.x, o.y - 20, o.z);
            // A callback remembers the closest hit so far, so each ray needs a fresh one; a reused
            // one would still report the previous ray's hit.
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            bare.rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
        return hits;
    }, bareHits);
    const double managerRate = CastsPerSecond([&]() {
        int hits = 0;
        RaycastHit hit;
        for (int i = 0; i < kSide * kSide; ++i)
            hits += physics->Raycast(Ray(RayOrigin(i), Vector3f(0, -1, 0)), 20, hit, -1) ? 1 : 0;
        return hits;
    }, managerHits);
    const double scriptRate = CastsPerSecond([&]() {
        int side = kSide;
        float spacing = kSpacing;
        // Mono takes value-type arguments by address, so side and spacing must stay alive until
        // the invoke returns.
        void* arguments[] = { &side, &spacing };
        MonoObject* exception = nullptr;
        // One invoke stands for the whole grid, so the cost of entering managed code is spread
        // over all its casts. A null result counts as 0 hits and fails the hit check below.
        MonoObject* result = mono_runtime_invoke(castGrid, nullptr, arguments, &exception);
        return result != nullptr ? *static_cast<int*>(mono_object_unbox(result)) : 0;
    }, scriptHits);

    std::printf("%d ray casts into %d box colliders, one onto each box (higher is better)\n", kSide * kSide, kSide * kSide);
    std::printf("bare Bullet rayTest (anchor): %10.0f casts/s (%d hits)\n", bareRate, bareHits);
    std::printf("PhysicsManager::Raycast:      %10.0f casts/s (%d hits)   ratio %.2f\n", managerRate, managerHits, managerRate / bareRate);
    std::printf("script Physics.Raycast:       %10.0f casts/s (%d hits)   ratio %.2f\n", scriptRate, scriptHits, scriptRate / bareRate);

    // Every ray falls onto the top of its own box.
    RequireWork(bareHits == kSide * kSide && managerHits == kSide * kSide && scriptHits == kSide * kSide,
                "rays onto %d boxes hit %d times in bare Bullet, %d through the manager, %d from the script", kSide * kSide, bareHits, managerHits, scriptHits);

    // A controller walking small circles on the first box's top.
    const int kMoves = 10000;
    time->SetDeltaTimeHack(0.02f);
    Orlim::GameObject& walker = CreateGameObject("Walker", "Transform", nullptr);
    walker.QueryComponent<Transform>()->SetPosition(Vector3f(0, 1.6f, 0));
    CharacterController& controller = *static_cast<CharacterController*>(AddComponent(walker, "CharacterController"));
    controller.SetRadius(0.3f);
    // This untimed move brings the walker down to the box, so the timed moves begin in contact
    // with it.
    controller.Move(Vector3f(0, -1, 0));
    double bestMove = 1e30, bestSweeps = 1e30;
    int grounded = 0, sweepHits = 0;
    // Bullet's capsule height leaves out the caps: 1.4 + 2 * 0.36 makes 2.12 overall, with the
    // lowest point 1.06 below the centre.
    btCapsuleShape capsule(0.3f + 0.06f, 1.4f);
    for (int round = 0; round < kRounds; ++round)
    {
        // This restarts every round and is compared with kMoves, while sweepHits grows across the
        // rounds and is compared with kRounds.
        grounded = 0;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kMoves; ++i)
        {
            // Steps of 0.01 that turn by 0.1 radian trace a circle of radius about 0.1, closing
            // after some 63 moves.
            const float angle = i * 0.1f;
            // The small downward part presses the controller onto the box in each move, so that
            // the returned flags can include kCollidedBelow; a purely level move would have
            // nothing to push against.
            grounded += (controller.Move(Vector3f(std::cos(angle) * 0.01f, -0.002f, std::sin(angle) * 0.01f)) & CharacterController::kCollidedBelow) != 0 ? 1 : 0;
        }
        bestMove = std::min(bestMove, NanosecondsPer(start, BenchmarkClock::now(), kMoves) * 1e-3);
        const btVector3 centre(0, 1.5f, 0);
        // Each pass starts where the one before it ends: up from 1.5 to 1.8, sideways by 0.01,
        // then down to 1.48, slightly lower than the start.
        const btVector3 ends[3][2] = { { centre, centre + btVector3(0, 0.3f, 0) },
                                       { centre + btVector3(0, 0.3f, 0), centre + btVector3(0.01f, 0.3f, 0) },
                                       { centre + btVector3(0.01f, 0.3f, 0), centre + btVector3(0.01f, -0.02f, 0) } };
        start = BenchmarkClock::now();
        for (int i = 0; i < kMoves; ++i)
        {
            for (const auto& pass : ends)
            {
                btCollisionWorld::ClosestConvexResultCallback callback(pass[0], pass[1]);
                bare.convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), pass[0]), btTransform(btQuaternion::getIdentity(), pass[1]), callback);
            }
        }
        bestSweeps = std::min(bestSweeps, NanosecondsPer(start, BenchmarkClock::now(), kMoves) * 1e-3);
        // The downward pass is repeated outside the timing to prove that it hits. The capsule's
        // lowest point travels from 0.74 to 0.42 and so crosses the box top at 0.5.
        btCollisionWorld::ClosestConvexResultCallback down(ends[2][0], ends[2][1]);
        bare.convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), ends[2][0]), btTransform(btQuaternion::getIdentity(), ends[2][1]), down);
        sweepHits += down.hasHit() ? 1 : 0;
    }
    std::printf("%d controller moves on a box among %d (lower is better)\n", kMoves, kSide * kSide);
    std::printf("bare Bullet, three capsule sweeps (anchor): %6.2f us\n", bestSweeps);
    std::printf("CharacterController.Move:                   %6.2f us (%d of %d grounded)   ratio %.2f\n", bestMove, grounded, kMoves, bestMove / bestSweeps);
    // Each move ends on the box; the sweep down meets it too.
    RequireWork(grounded == kMoves, "%d of %d controller moves ended grounded", grounded, kMoves);
    RequireWork(sweepHits == kRounds, "the bare capsule's sweep down met the box in %d of %d rounds", sweepHits, kRounds);
    DestroyObjectHighLevel(&walker, true);

    for (btCollisionObject* object : bareObjects)
    {
        // The world holds raw pointers, so each object leaves it before being deleted.
        bare.removeCollisionObject(object);
        delete object;
    }
    for (Orlim::GameObject* object : objects)
        DestroyObjectHighLevel(object, true);
    physics->RecreateScene();
    // The slot is emptied before the manager is deleted, so the context never holds a dangling
    // pointer. Physics goes before time, the reverse of their creation.
    SetManagerPtrInContext(kPhysicsManagerSlot, nullptr);
    delete_object_internal(physics);
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    delete_object_internal(time);
    DestroyJobSystem();
    return runtime.Stop(BenchmarkExitStatus());
}
