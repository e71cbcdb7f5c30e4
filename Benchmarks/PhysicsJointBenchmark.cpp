// A hanging chain of bodies linked by hinge joints: fixed steps per second through the
// physics manager next to the same bodies and hinge constraints stepped in bare Bullet
// on the calling thread, in the same run. With a count, a chain of that many links;
// without, 10^3 and 10^4 in one run, with the cost per link beside each, so that a cost
// growing faster than the chain shows against the growth of Bullet's own. 10^5 only when
// asked: taking down that many joints scans every joint for each body, for minutes.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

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
// About 10^5 link steps at every size, and never fewer than five steps.
int StepsFor(int links) { return std::max(5, 100000 / links); }
const float kSpacing = 0.5f;

// Links laid out along x, each hinged about z to the one before; the first to the world.
double ManagerStepsPerSecond(int links)
{
    std::vector<Orlim::GameObject*> objects;
    Rigidbody* previous = nullptr;
    for (int i = 0; i < links; ++i)
    {
        Orlim::GameObject& link = CreateGameObject("Link", "Transform", nullptr);
        link.QueryComponent<Transform>()->SetPosition(Vector3f(i * kSpacing, 100, 0));
        Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(link, "Rigidbody"));
        Orlim::HingeJoint& hinge = *static_cast<Orlim::HingeJoint*>(AddComponent(link, "HingeJoint"));
        hinge.SetAxis(Vector3f(0, 0, 1));
        hinge.SetAnchor(Vector3f(-kSpacing * 0.5f, 0, 0));
        if (previous != nullptr)
            hinge.SetConnectedBody(PPtr<Rigidbody>(previous));
        previous = &body;
        objects.push_back(&link);
    }
    PhysicsManager& physics = GetPhysicsManager();
    const int steps = StepsFor(links);
    physics.FixedUpdate();
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int step = 0; step < steps; ++step)
        physics.FixedUpdate();
    const double seconds = NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-9;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        DestroyObjectHighLevel(*it, true);
    physics.RecreateScene();
    return steps / seconds;
}

double BareStepsPerSecond(int links)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = 4;
    btVector3 inertia(1, 1, 1);
    btEmptyShape empty;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;
    // The hinge frame: x along the hinge axis (z).
    const btQuaternion turn(btVector3(0, 1, 0), -SIMD_HALF_PI);
    for (int i = 0; i < links; ++i)
    {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &empty, inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(i * kSpacing, 100, 0));
        info.m_angularDamping = 0.05f;
        bodies.emplace_back(new btRigidBody(info));
        world.addRigidBody(bodies.back().get());
        btRigidBody& other = i > 0 ? *bodies[size_t(i - 1)] : btTypedConstraint::getFixedBody();
        const btTransform ownFrame(turn, btVector3(-kSpacing * 0.5f, 0, 0));
        const btTransform otherFrame(turn, i > 0 ? btVector3(kSpacing * 0.5f, 0, 0) : btVector3(-kSpacing * 0.5f, 100, 0));
        btGeneric6DofSpring2Constraint* hinge = new btGeneric6DofSpring2Constraint(*bodies.back(), other, ownFrame, otherFrame, RO_XYZ);
        for (int axis = 0; axis < 6; ++axis)
            hinge->setLimit(axis, 0, 0);
        hinge->setLimit(3, 1, -1);
        constraints.emplace_back(hinge);
        world.addConstraint(hinge, true);
    }
    const int steps = StepsFor(links);
    world.stepSimulation(kStep, 0);
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int step = 0; step < steps; ++step)
        world.stepSimulation(kStep, 0);
    const double seconds = NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-9;
    for (std::unique_ptr<btTypedConstraint>& constraint : constraints)
        world.removeConstraint(constraint.get());
    for (std::unique_ptr<btRigidBody>& body : bodies)
        world.removeRigidBody(body.get());
    return steps / seconds;
}
}

int main(int argc, char** argv)
{
    // A large chain takes minutes: each size's lines as soon as they are known.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    PhysicsBenchmarkWorld world(kStep);

    double firstBare = 0.0, firstManager = 0.0;
    for (int links : argc > 1 ? BenchmarkCounts(argc, argv, 2) : std::vector<int>{ 1000, 10000 })
    {
        const double bare = BareStepsPerSecond(links);
        const double manager = ManagerStepsPerSecond(links);
        // Nanoseconds per link and step, and how that grew from the first size.
        const double bareLink = 1e9 / (bare * links);
        const double managerLink = 1e9 / (manager * links);
        if (firstBare == 0.0)
        {
            firstBare = bareLink;
            firstManager = managerLink;
        }
        std::printf("A chain of %d hinged bodies, %d steps of %g s (higher is better)\n", links, StepsFor(links), kStep);
        std::printf("bare Bullet hinge constraints (anchor): %8.1f steps/s %8.1f ns per link, x%.2f of the first size\n", bare, bareLink, bareLink / firstBare);
        std::printf("physics manager, HingeJoint:            %8.1f steps/s %8.1f ns per link, x%.2f of the first size   ratio %.2f\n",
                    manager, managerLink, managerLink / firstManager, manager / bare);
    }
    return 0;
}
