// Boxes falling into a pile: fixed steps per second through the physics manager
// (the step handed to the job workers, then the depth-ordered write-back into the
// transforms) next to the same scene stepped in bare Bullet on the calling thread,
// in the same run. The target is 0.9 of the bare figure or better.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>
#include <btBulletDynamicsCommon.h>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
// Both worlds step by this amount; main also gives it to the time manager.
const float kStep = 0.02f;
// Unit boxes at this spacing start with gaps of 0.2 between neighbours and between layers.
const float kSpacing = 1.2f;
// Only the bare world is given this count; the ratio compares like with like as long as the
// manager's own count is the same.
const int kIterations = 6;

// A square grid of width by width boxes per layer, filled along x, then z, then upwards. Both
// worlds take their start positions and floor size from it, so they begin alike.
struct Layout
{
    int width;
    Vector3f Position(int i) const
    {
        // With a width of 10, box 237 gets x = 7, z = 3 and y = 2, the third layer.
        const int x = i % width, z = (i / width) % width, y = i / (width * width);
        // A small deterministic offset per layer so the pile does not stay a perfect stack.
        const float shift = 0.05f * static_cast<float>(y % 3);
        // Box 237 from above has a shift of 0.1 and lands at (2.5, 3.4, -2.5). The lowest layer
        // has its centres at 1.0, so its undersides hang 0.5 above the floor's top at 0.
        return Vector3f((x - width * 0.5f) * kSpacing + shift, 1.0f + y * kSpacing, (z - width * 0.5f) * kSpacing - shift);
    }
    // Leaves a wide margin for boxes that slide outwards: at a width of 10 the floor reaches 12
    // each way, while the box centres start within about 6 of the middle.
    float FloorHalfSize() const { return width * kSpacing; }
};

Layout MakeLayout(int boxes)
{
    // Aims at about ten layers: 1000 boxes give a width of 10, and 10000 give 31.6, rounded up to
    // 32, with the tenth layer partly filled. The minimum of 1 keeps Position from dividing by
    // zero.
    return Layout { std::max(1, static_cast<int>(std::ceil(std::sqrt(boxes / 10.0)))) };
}

template<class T> T* ProduceManager()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
}

// The boxes' mean height, where they start and where they end.
struct Fall
{
    float start = 0, end = 0;
};

// Computed from the layout rather than from either world, so both falls share one starting figure.
// For 1000 boxes it is 1 + 4.5 * 1.2 = 6.4. The count must not be 0.
float StartHeight(const Layout& layout, int boxes)
{
    double sum = 0;
    for (int i = 0; i < boxes; ++i)
        sum += layout.Position(i).y;
    return float(sum / boxes);
}

double ManagerStepsPerSecond(int boxes, int steps, Fall& fall)
{
    const Layout layout = MakeLayout(boxes);
    std::vector<Orlim::GameObject*> objects;
    Orlim::GameObject& floor = CreateGameObject("Floor", "Transform", nullptr);
    // The floor is 1 thick, so a centre at -0.5 puts its top at 0. It gets no Rigidbody, unlike
    // the boxes.
    floor.QueryComponent<Transform>()->SetPosition(Vector3f(0, -0.5f, 0));
    static_cast<BoxCollider*>(AddComponent(floor, "BoxCollider"))->SetSize(Vector3f(layout.FloorHalfSize() * 2, 1, layout.FloorHalfSize() * 2));
    objects.push_back(&floor);
    for (int i = 0; i < boxes; ++i)
    {
        Orlim::GameObject& box = CreateGameObject("Box", "Transform", nullptr);
        box.QueryComponent<Transform>()->SetPosition(layout.Position(i));
        AddComponent(box, "Rigidbody");
        AddComponent(box, "BoxCollider");
        objects.push_back(&box);
    }
    PhysicsManager& physics = GetPhysicsManager();
    // No step runs before the clock starts, here or in the bare world, so the cost of the first
    // step counts in both.
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int step = 0; step < steps; ++step)
        physics.FixedUpdate();
    const double seconds = NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-9;
    double sum = 0;
    // Starts at 1 because the floor is object 0. Heights come from the transforms, so the check
    // also covers the write-back.
    for (size_t i = 1; i < objects.size(); ++i)
        sum += objects[i]->QueryComponent<Transform>()->GetPosition().y;
    fall = Fall { StartHeight(layout, boxes), float(sum / boxes) };
    // The next case fills the same space, so this one's floor and boxes must be gone before it.
    for (Orlim::GameObject* object : objects)
        DestroyObjectHighLevel(object, true);
    physics.RecreateScene();
    return steps / seconds;
}

double BareStepsPerSecond(int boxes, int steps, Fall& fall)
{
    const Layout layout = MakeLayout(boxes);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = kIterations;
    // Bullet then refreshes bounds only for active objects, so the resting floor and sleeping
    // boxes cost nothing there.
    world.setForceUpdateAllAabbs(false);

    btBoxShape floorShape(btVector3(layout.FloorHalfSize(), 0.5f, layout.FloorHalfSize()));
    btCollisionObject floor;
    floor.setCollisionShape(&floorShape);
    // Has to be set before the floor is added, since adding it computes its bounds from this
    // transform.
    floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    floor.setFriction(0.6f);
    world.addCollisionObject(&floor, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);

    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 inertia;
    // For a unit cube of mass 1 this gives 1/6 about each axis. All bodies share the one shape,
    // which must outlive them.
    boxShape.calculateLocalInertia(1.0f, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < boxes; ++i)
    {
        const Vector3f p = layout.Position(i);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
        info.m_friction = 0.6f;
        info.m_angularDamping = 0.05f;
        // Well below Bullet's defaults of 0.8 and 1.0, so boxes must be nearly still before they
        // may sleep.
        info.m_linearSleepingThreshold = info.m_angularSleepingThreshold = 0.1f;
        bodies.emplace_back(new btRigidBody(info));
        world.addRigidBody(bodies.back().get());
    }
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    // With a maximum of 0 substeps Bullet makes exactly one step of kStep per call, without
    // accumulating or interpolating time.
    for (int step = 0; step < steps; ++step)
        world.stepSimulation(kStep, 0);
    const double seconds = NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-9;
    double sum = 0;
    for (const std::unique_ptr<btRigidBody>& body : bodies)
        sum += body->getWorldTransform().getOrigin().y();
    fall = Fall { StartHeight(layout, boxes), float(sum / boxes) };
    // The bodies and the floor are declared after the world and so destroyed before it; they must
    // leave it first, or its destructor would walk over dead objects.
    for (std::unique_ptr<btRigidBody>& body : bodies)
        world.removeRigidBody(body.get());
    world.removeCollisionObject(&floor);
    return steps / seconds;
}
}

int main()
{
    InitializeBatchDelete();
    CreateJobSystem();
    StartObjectModel();
    TimeManager* time = ProduceManager<TimeManager>();
    time->SetFixedDeltaTime(kStep);
    SetManagerPtrInContext(kTimeManagerSlot, time);
    PhysicsManager* physics = ProduceManager<PhysicsManager>();
    SetManagerPtrInContext(kPhysicsManagerSlot, physics);
    physics->AwakeFromLoad(kDefaultAwakeFromLoad);

    struct Case { int boxes; int steps; };
    // The steps cover 3 s and 0.8 s. Even 0.8 s of free fall is about 3.1 units, more than the 2.3
    // the top layer needs to close all gaps beneath it.
    const Case kCases[] = { {1000, 150}, {10000, 40} };
    std::printf("Boxes falling into a pile, %g s steps from release (higher is better)\n", kStep);
    for (const Case& c : kCases)
    {
        Fall bareFall, managerFall;
        const double bare = BareStepsPerSecond(c.boxes, c.steps, bareFall);
        const double manager = ManagerStepsPerSecond(c.boxes, c.steps, managerFall);
        std::printf("%6d boxes: physics manager %8.1f steps/s   bare Bullet (anchor) %8.1f steps/s   ratio %.2f (target >= 0.90)\n",
                    c.boxes, manager, bare, manager / bare);
        // The columns settle onto the floor, closing the half unit under them and the gaps
        // between the layers: about 1.4 down on average, the same in both worlds.
        RequireWork(bareFall.start - bareFall.end > 1.0f && managerFall.start - managerFall.end > 1.0f &&
                        std::fabs(managerFall.end - bareFall.end) < 0.1f,
                    "%d boxes' mean height went from %.3f to %.3f through the manager, to %.3f in bare Bullet", c.boxes, managerFall.start,
                    managerFall.end, bareFall.end);
    }

    // Each slot is cleared before its manager is deleted, so the context never holds a pointer to
    // a dead object. The teardown runs in the reverse order of the setup.
    SetManagerPtrInContext(kPhysicsManagerSlot, nullptr);
    delete_object_internal(physics);
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    delete_object_internal(time);
    Object::CleanupAllClasses();
    DestroyJobSystem();
    CleanupBatchDelete();
    return BenchmarkExitStatus();
}
