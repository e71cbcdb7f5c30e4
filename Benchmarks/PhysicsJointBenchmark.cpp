// A hanging chain of 10^3 bodies linked by hinge joints: fixed steps per second
// through the physics manager next to the same bodies and hinge constraints stepped
// in bare Bullet on the calling thread, in the same run.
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
const int kLinks = 1000;
const int kSteps = 100;
const float kSpacing = 0.5f;

// Links laid out along x, each hinged about z to the one before; the first to the world.
double ManagerStepsPerSecond()
{
    std::vector<Orlim::GameObject*> objects;
    Rigidbody* previous = nullptr;
    for (int i = 0; i < kLinks; ++i)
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
    physics.FixedUpdate();
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int step = 0; step < kSteps; ++step)
        physics.FixedUpdate();
    const double seconds = NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-9;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        DestroyObjectHighLevel(*it, true);
    physics.RecreateScene();
    return kSteps / seconds;
}

double BareStepsPerSecond()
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
    for (int i = 0; i < kLinks; ++i)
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
    world.stepSimulation(kStep, 0);
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int step = 0; step < kSteps; ++step)
        world.stepSimulation(kStep, 0);
    const double seconds = NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-9;
    for (std::unique_ptr<btTypedConstraint>& constraint : constraints)
        world.removeConstraint(constraint.get());
    for (std::unique_ptr<btRigidBody>& body : bodies)
        world.removeRigidBody(body.get());
    return kSteps / seconds;
}
}

int main()
{
    PhysicsBenchmarkWorld world(kStep);

    const double bare = BareStepsPerSecond();
    const double manager = ManagerStepsPerSecond();
    std::printf("A chain of %d hinged bodies, %d steps of %g s (higher is better)\n", kLinks, kSteps, kStep);
    std::printf("bare Bullet hinge constraints (anchor): %8.1f steps/s\n", bare);
    std::printf("physics manager, HingeJoint:            %8.1f steps/s   ratio %.2f\n", manager, manager / bare);
    return 0;
}
