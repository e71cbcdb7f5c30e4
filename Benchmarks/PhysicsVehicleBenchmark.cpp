// 100 four-wheel cars driving on one floor under rear motor torque: milliseconds per
// fixed step through the physics manager (wheel colliders, the kit's vehicles) next to
// the same cars as Bullet's own ray-cast vehicles stepped bare, in the same run.
#include <cstdio>
#include <memory>
#include <vector>
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/PhysicsBenchmarkWorld.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
const float kStep = 0.02f;
const int kCars = 100;
const int kSteps = 200;
const float kTorque = 400;
// Wheel offsets are relative to the car's centre. Both simulations read these constants, so a
// change here keeps the two cars alike.
const float kWheelX = 0.9f, kWheelY = -0.3f, kWheelZ = 1.5f, kRadius = 0.4f, kTravel = 0.3f;

Vector3f CarPlace(int i)
{
    // Ten columns 6 apart and ten rows 12 apart, centred on the origin: i = 37 is column 7, row 3,
    // at (15, 1, -18). The wider gap lies along z, the driving direction.
    return Vector3f(static_cast<float>(i % 10) * 6 - 27, 1, static_cast<float>(i / 10) * 12 - 54);
}

// Returns the mean time of a step and passes the cars' mean forward speed out through speed. It
// needs the registered physics manager and leaves an empty scene behind.
double ManagerMillisecondsPerStep(float& speed)
{
    std::vector<Orlim::GameObject*> objects;
    Orlim::GameObject& floor = CreateGameObject("Floor", "Transform", nullptr);
    floor.QueryComponent<Transform>()->SetPosition(Vector3f(0, -0.5f, 0));
    static_cast<BoxCollider*>(AddComponent(floor, "BoxCollider"))->SetSize(Vector3f(200, 1, 400));
    objects.push_back(&floor);
    std::vector<WheelCollider*> rear;
    for (int i = 0; i < kCars; ++i)
    {
        Orlim::GameObject& car = CreateGameObject("Car", "Transform", nullptr);
        car.QueryComponent<Transform>()->SetPosition(CarPlace(i));
        static_cast<BoxCollider*>(AddComponent(car, "BoxCollider"))->SetSize(Vector3f(2, 0.5f, 4));
        static_cast<Rigidbody*>(AddComponent(car, "Rigidbody"))->SetMass(1000);
        objects.push_back(&car);
        for (int w = 0; w < 4; ++w)
        {
            Orlim::GameObject& wheelObject = CreateGameObject("Wheel", "Transform", nullptr);
            wheelObject.QueryComponent<Transform>()->SetParent(car.QueryComponent<Transform>());
            // Even wheels sit on the negative x side, and wheels 0 and 1 are in front: w = 3 lands
            // at (0.9, -0.3, -1.5). The bare cars use the same order.
            wheelObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(w % 2 == 0 ? -kWheelX : kWheelX, kWheelY, w < 2 ? kWheelZ : -kWheelZ));
            WheelCollider& wheel = *static_cast<WheelCollider*>(AddComponent(wheelObject, "WheelCollider"));
            wheel.SetRadius(kRadius);
            if (w >= 2)
                rear.push_back(&wheel);
        }
    }
    PhysicsManager& physics = GetPhysicsManager();
    // These 20 untimed steps, 0.4 s, let the cars drop onto their suspension before any torque
    // acts.
    for (int step = 0; step < 20; ++step)
        physics.FixedUpdate();
    for (WheelCollider* wheel : rear)
        wheel->SetMotorTorque(kTorque);
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int step = 0; step < kSteps; ++step)
        physics.FixedUpdate();
    const double milliseconds = NanosecondsPer(start, BenchmarkClock::now(), kSteps) * 1e-6;
    speed = 0;
    // Index 0 is the floor, so the cars are 1 to kCars; wheel objects are never put in this list.
    // Dividing each term by kCars makes the sum a mean.
    for (int i = 1; i <= kCars; ++i)
        speed += static_cast<Rigidbody*>(objects[i]->QueryComponent<Rigidbody>())->GetVelocity().z / kCars;
    // Walking backwards removes the cars before the floor they stand on.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        DestroyObjectHighLevel(*it, true);
    physics.RecreateScene();
    return milliseconds;
}

double BareMillisecondsPerStep(float& speed)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = 6;
    // Half extents again: this equals the 200 by 1 by 400 floor of the manager's scene, and its
    // centre at -0.5 also puts the top at y = 0.
    btBoxShape floorShape(btVector3(100, 0.5f, 200));
    // Mass 0 makes the body static in Bullet, so it needs no inertia.
    btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &floorShape));
    floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    world.addRigidBody(&floor);
    btBoxShape carShape(btVector3(1, 0.25f, 2));
    btVector3 inertia;
    // Bullet treats zero inertia as a body that cannot rotate, so the cars' inertia has to be
    // computed from mass and shape before they are built.
    carShape.calculateLocalInertia(1000, inertia);
    btDefaultVehicleRaycaster raycaster(&world);
    btRaycastVehicle::btVehicleTuning tuning;
    // The divisions give a stiffness of 140 and, below, 18 for both dampings: m_suspensionDamping
    // acts on rebound, m_suspensionCompression on compression.
    tuning.m_suspensionStiffness = 35000.0f / 250.0f;
    tuning.m_suspensionDamping = 4500.0f / 250.0f;
    tuning.m_suspensionCompression = 4500.0f / 250.0f;
    // Bullet wants this one in centimetres, so 0.3 becomes 30.
    tuning.m_maxSuspensionTravelCm = kTravel * 100;
    tuning.m_frictionSlip = 1;
    // The vectors own bodies and vehicles, while the world only points to them. Vehicles are
    // declared last and so destroyed first, while the bodies they refer to still exist.
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
    for (int i = 0; i < kCars; ++i)
    {
        btRigidBody::btRigidBodyConstructionInfo info(1000, nullptr, &carShape, inertia);
        const Vector3f place = CarPlace(i);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(place.x, place.y, place.z));
        bodies.emplace_back(new btRigidBody(info));
        // Keeps a car from falling asleep, which would take its work out of the measured steps.
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
        vehicles.emplace_back(new btRaycastVehicle(tuning, bodies.back().get(), &raycaster));
        btRaycastVehicle& vehicle = *vehicles.back();
        // The indices name the right, up and forward axes: x, y and z. Forward is therefore the z
        // that the speed is read from.
        vehicle.setCoordinateSystem(0, 1, 2);
        for (int w = 0; w < 4; ++w)
        {
            const btVector3 point(w % 2 == 0 ? -kWheelX : kWheelX, kWheelY, w < 2 ? kWheelZ : -kWheelZ);
            // The suspension ray points down, the axle along negative x, and the rest length is
            // half the travel, 0.15. The last argument marks wheels 0 and 1 as front wheels.
            vehicle.addWheel(point, btVector3(0, -1, 0), btVector3(-1, 0, 0), kTravel * 0.5f, kRadius, tuning, w < 2);
        }
        // As an action, the vehicle is updated by the world within each step; without this its
        // suspension and engine forces would never be applied.
        world.addAction(&vehicle);
    }
    // With zero substeps Bullet advances by exactly the time given in a single step, so each call
    // matches one FixedUpdate.
    for (int step = 0; step < 20; ++step)
        world.stepSimulation(kStep, 0);
    for (std::unique_ptr<btRaycastVehicle>& vehicle : vehicles)
    {
        // Bullet takes a force at the wheel where the WheelCollider takes a torque: 400 / 0.4 =
        // 1000 for each of the rear wheels, 2 and 3.
        vehicle->applyEngineForce(kTorque / kRadius, 2);
        vehicle->applyEngineForce(kTorque / kRadius, 3);
    }
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int step = 0; step < kSteps; ++step)
        world.stepSimulation(kStep, 0);
    const double milliseconds = NanosecondsPer(start, BenchmarkClock::now(), kSteps) * 1e-6;
    speed = 0;
    for (const std::unique_ptr<btRigidBody>& body : bodies)
        speed += body->getLinearVelocity().z() / kCars;
    // Vehicles, bodies and floor all leave the world before they are destroyed, because the world
    // outlives them in this scope and would keep dangling pointers.
    for (std::unique_ptr<btRaycastVehicle>& vehicle : vehicles)
        world.removeAction(vehicle.get());
    for (std::unique_ptr<btRigidBody>& body : bodies)
        world.removeRigidBody(body.get());
    world.removeRigidBody(&floor);
    return milliseconds;
}
}

int main()
{
    // The engine's world gets the same kStep that the bare run passes to stepSimulation, so both
    // cover equal simulated time.
    PhysicsBenchmarkWorld world(kStep);

    float bareSpeed = 0, managerSpeed = 0;
    const double bare = BareMillisecondsPerStep(bareSpeed);
    const double manager = ManagerMillisecondsPerStep(managerSpeed);
    std::printf("%d four-wheel cars under rear motor torque, %d steps of %g s (lower is better)\n", kCars, kSteps, kStep);
    std::printf("bare Bullet ray-cast vehicles (anchor): %8.3f ms/step\n", bare);
    std::printf("physics manager, WheelCollider:         %8.3f ms/step   ratio %.2f\n", manager, manager / bare);
    std::printf("mean forward speed after the run: %.2f m/s bare, %.2f m/s through the manager\n", bareSpeed, managerSpeed);
    // The rear wheels' pull alone would take a car to 8 m/s over the run; rolling and slip
    // take some of it, the two tyre models not alike, but each car is well under way.
    const float pulled = 2.0f * kTorque / kRadius / 1000.0f * kSteps * kStep;
    RequireWork(bareSpeed > 0.25f * pulled && managerSpeed > 0.25f * pulled, "the cars reached %.2f m/s bare, %.2f m/s through the manager, of %.2f",
                bareSpeed, managerSpeed, pulled);
    return BenchmarkExitStatus();
}
