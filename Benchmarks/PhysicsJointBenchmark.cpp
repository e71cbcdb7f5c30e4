// A hanging chain of bodies linked by hinge joints: fixed steps per second through
// the physics manager next to the same bodies and Bullet's hinge constraints (its
// cheapest for a hinge) stepped in bare Bullet on the calling thread with the same
// solver iterations, in the same run. At 10^3 and 10^4 links (or the count given as
// the first argument: bare Bullet alone takes minutes a step at 10^5), with the time per
// link per step, so that a cost growing faster than the chain shows. Each run prints where the last link ended in
// both, so that a chain that fell apart in one of them shows too.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>
#include <btBulletDynamicsCommon.h>

#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/PhysicsBenchmarkWorld.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
const float kStep = 0.02f;
const float kSpacing = 0.5f;

// Enough steps for a tenth of a second or so of work at every size.
int StepsFor(int links) { return std::max(4, 200000 / links); }

struct Run
{
    double stepsPerSecond;
    Vector3f chainEnd;
};

// Links laid out along x, each hinged about z to the one before; the first to the world.
// The connected body comes before the anchor and axis: an active hinge keeps its frames
// when its connected body changes, and the anchor and axis set them up again.
Run ManagerStepsPerSecond(int links, int steps)
{
    std::vector<Orlim::GameObject*> objects;
    Rigidbody* previous = nullptr;
    for (int i = 0; i < links; ++i)
    {
        Orlim::GameObject& link = CreateGameObject("Link", "Transform", nullptr);
        link.QueryComponent<Transform>()->SetPosition(Vector3f(i * kSpacing, 100, 0));
        Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(link, "Rigidbody"));
        Orlim::HingeJoint& hinge = *static_cast<Orlim::HingeJoint*>(AddComponent(link, "HingeJoint"));
        if (previous != nullptr)
            hinge.SetConnectedBody(PPtr<Rigidbody>(previous));
        hinge.SetAxis(Vector3f(0, 0, 1));
        hinge.SetAnchor(Vector3f(-kSpacing * 0.5f, 0, 0));
        previous = &body;
        objects.push_back(&link);
    }
    PhysicsManager& physics = GetPhysicsManager();
    physics.FixedUpdate();
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int step = 0; step < steps; ++step)
        physics.FixedUpdate();
    const double seconds = NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-9;
    const Vector3f end = objects.back()->QueryComponent<Transform>()->GetPosition();
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        DestroyObjectHighLevel(*it, true);
    physics.RecreateScene();
    return Run { steps / seconds, end };
}

Run BareStepsPerSecond(int links, int steps)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = GetPhysicsManager().GetSolverIterationCount();
    btVector3 inertia(1, 1, 1);
    btEmptyShape empty;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;
    const btVector3 axis(0, 0, 1);
    for (int i = 0; i < links; ++i)
    {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &empty, inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(i * kSpacing, 100, 0));
        info.m_angularDamping = 0.05f;
        bodies.emplace_back(new btRigidBody(info));
        world.addRigidBody(bodies.back().get());
        btRigidBody& other = i > 0 ? *bodies[size_t(i - 1)] : btTypedConstraint::getFixedBody();
        const btVector3 otherPivot = i > 0 ? btVector3(kSpacing * 0.5f, 0, 0) : btVector3(-kSpacing * 0.5f, 100, 0);
        btHingeConstraint* hinge = new btHingeConstraint(*bodies.back(), other, btVector3(-kSpacing * 0.5f, 0, 0), otherPivot, axis, axis);
        constraints.emplace_back(hinge);
        world.addConstraint(hinge, true);
    }
    world.stepSimulation(kStep, 0);
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int step = 0; step < steps; ++step)
        world.stepSimulation(kStep, 0);
    const double seconds = NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-9;
    const btVector3& end = bodies.back()->getWorldTransform().getOrigin();
    const Run run { steps / seconds, Vector3f(end.x(), end.y(), end.z()) };
    for (std::unique_ptr<btTypedConstraint>& constraint : constraints)
        world.removeConstraint(constraint.get());
    for (std::unique_ptr<btRigidBody>& body : bodies)
        world.removeRigidBody(body.get());
    return run;
}
}

int main(int argc, char** argv)
{
    PhysicsBenchmarkWorld world(kStep);

    std::printf("A chain of hinged bodies, %g s steps (higher is better; ns per link per step in brackets)\n", kStep);
    const std::vector<int> counts = argc > 1 ? BenchmarkCounts(argc, argv, 2) : std::vector<int>{1000, 10000};
    for (int links : counts)
    {
        const int steps = StepsFor(links);
        const Run bare = BareStepsPerSecond(links, steps);
        const Run manager = ManagerStepsPerSecond(links, steps);
        std::printf("%6d links, %3d steps: physics manager, HingeJoint %8.1f steps/s (%6.0f ns)   bare Bullet hinge constraints (anchor) %8.1f steps/s (%6.0f ns)   ratio %.2f\n",
                    links, steps, manager.stepsPerSecond, 1e9 / manager.stepsPerSecond / links, bare.stepsPerSecond, 1e9 / bare.stepsPerSecond / links,
                    manager.stepsPerSecond / bare.stepsPerSecond);
        std::printf("               last link at (%.3f, %.3f, %.3f) through the manager, (%.3f, %.3f, %.3f) in bare Bullet\n", manager.chainEnd.x, manager.chainEnd.y,
                    manager.chainEnd.z, bare.chainEnd.x, bare.chainEnd.y, bare.chainEnd.z);
        // The far end first falls nearly freely, then swings down on the chain: it dropped by a
        // good part of a free fall or of the chain's length, and both worlds took it to the same place.
        const float time = float(steps + 1) * kStep, drop = 100.0f - bare.chainEnd.y;
        RequireWork(drop > 0.25f * std::min(0.5f * 9.81f * time * time, float(links) * kSpacing), "the last of %d links dropped %.3f in %.2f s of steps", links, drop, time);
        // Over minutes a short chain's swing is chaotic and the two solvers part.
        RequireWork(time > 100.0f || Magnitude(manager.chainEnd - bare.chainEnd) < 0.05f * drop + 0.01f, "the last of %d links ended %.3f from bare Bullet's", links,
                    Magnitude(manager.chainEnd - bare.chainEnd));
    }
    return BenchmarkExitStatus();
}
