// Contact reports: 10^3 spheres resting on a box, each with a script that handles
// OnCollisionStay, stepped through the physics manager; the report and delivery
// time per step is the difference to the same scene whose scripts handle nothing,
// in the same run. Then the per-call cost of Rigidbody.velocity read and written
// from a managed loop, next to Transform.position.
#include <algorithm>
#include <cstdio>
#include <vector>
#include "Benchmarks/ScriptBenchmarkRuntime.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const int kSpheres = 1000;
// At 0.02 s a step this is 1.2 s of simulated time. These steps are not timed, but the stays they
// cause are still counted by the scripts.
const int kSettleSteps = 60;
const int kMeasuredSteps = 200;
const int kCalls = 1000000;

template<class T> T* ProduceManager()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
}

// Takes its copy by value, so sorting leaves the caller's order alone. The list must not be empty.
// For an even count it returns the upper of the two middle values: with 200 samples, the 101st
// smallest.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Microseconds per fixed step of spheres resting apart on one box; each sphere's
// script is of the given class, or none.
double MicrosecondsPerStep(MonoClass* script)
{
    std::vector<Orlim::GameObject*> objects;
    Orlim::GameObject& floor = CreateGameObject("Floor", "Transform", nullptr);
    // With a height of 1, the centre at -0.5 puts the floor's top at y = 0. It reaches from -40 to
    // 40 along x and z.
    floor.QueryComponent<Transform>()->SetPosition(Vector3f(0, -0.5f, 0));
    static_cast<BoxCollider*>(AddComponent(floor, "BoxCollider"))->SetSize(Vector3f(80, 1, 80));
    objects.push_back(&floor);
    for (int i = 0; i < kSpheres; ++i)
    {
        Orlim::GameObject& ball = CreateGameObject("Ball", "Transform", nullptr);
        // Rows of 32, two units apart: i = 999 is column 7, row 31, at (-18, 0.5, 30). The largest
        // coordinate is 30, well inside the floor's edge.
        ball.QueryComponent<Transform>()->SetPosition(Vector3f((i % 32) * 2.0f - 32, 0.5f, (i / 32) * 2.0f - 32));
        AddComponent(ball, "Rigidbody");
        AddComponent(ball, "SphereCollider");
        if (script != nullptr)
        {
            // The MonoClass is known only from the parameter, so the component is produced,
            // attached, given its class and only then awakened.
            VezeVezozazuv* component = static_cast<VezeVezozazuv*>(Object::Produce(VezeVezozazuv::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            ball.AddComponentInternal(component);
            component->SetClass(script);
            component->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
        objects.push_back(&ball);
    }
    PhysicsManager& physics = GetPhysicsManager();
    for (int step = 0; step < kSettleSteps; ++step)
        physics.FixedUpdate();
    // Resting bodies fall asleep and stop their pairs; the measured steps keep them awake.
    std::vector<double> times;
    for (int step = 0; step < kMeasuredSteps; ++step)
    {
        // Waking happens before the clock starts, so its cost stays out of the sample. It is
        // repeated each step because bodies at rest could fall asleep again.
        physics.WakeUpScene();
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        physics.FixedUpdate();
        // Dividing by 1000 turns nanoseconds into microseconds: a step of 250,000 ns is stored as
        // 250.
        times.push_back(NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
    }
    for (Orlim::GameObject* object : objects)
        DestroyObjectHighLevel(object, true);
    physics.RecreateScene();
    return Median(times);
}

// Returns nanoseconds per call of a static script method taking a target and a count. A missing
// method is reported through RequireWork and yields 0. The short first run lets Mono compile the
// loop before the timed one.
double TimeLoop(MonoClass* loops, const char* name, MonoObject* target)
{
    MonoMethod* method = mono_class_get_method_from_name(loops, name, 2);
    if (!RequireWork(method != nullptr, "the script loop %s is missing", name))
        return 0.0;
    int count = 1000;
    // The target is passed as the object itself and the count by address. That is why changing
    // count to kCalls below reaches the second invoke without refilling the array.
    void* arguments[] = { target, &count };
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, nullptr, arguments, &exception);
    count = kCalls;
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    mono_runtime_invoke(method, nullptr, arguments, &exception);
    const double ns = NanosecondsPer(start, BenchmarkClock::now(), kCalls);
    RequireWork(exception == nullptr, "the script loop %s threw", name);
    return ns;
}

// Static fields belong to a class within a domain, hence the vtable of the current domain. The
// value is copied straight into an int, so the script's field must be a 32-bit integer. It is a
// running total, from which main takes differences.
int ReadStays(MonoClass* counter)
{
    MonoClassField* field = mono_class_get_field_from_name(counter, "stays");
    MonoVTable* vtable = mono_class_vtable(mono_domain_get(), counter);
    int value = 0;
    mono_field_static_get_value(vtable, field, &value);
    return value;
}
}

int main()
{
    ScriptBenchmarkRuntime runtime;
    if (!runtime.Start("/tmp/orlim-physics-report-benchmark-XXXXXX"))
        return 1;
    CreateJobSystem();
    TimeManager* time = ProduceManager<TimeManager>();
    time->SetFixedDeltaTime(0.02f);
    SetManagerPtrInContext(kTimeManagerSlot, time);
    PhysicsManager* physics = ProduceManager<PhysicsManager>();
    SetManagerPtrInContext(kPhysicsManagerSlot, physics);
    physics->AwakeFromLoad(kDefaultAwakeFromLoad);

    MonoClass* counter = runtime.ScriptClass("CollisionStayCounter");
    MonoClass* loops = runtime.ScriptClass("RigidbodyCallLoops");
    MonoClass* bindingCases = runtime.ScriptClass("BindingCases");
    if (counter == nullptr || loops == nullptr || bindingCases == nullptr)
    {
        std::printf("the benchmark scripts are missing\n");
        return 1;
    }

    // Each scene twice, alternating, so neither profits from a warmer start; the faster run counts.
    const int before = ReadStays(counter);
    double bare = MicrosecondsPerStep(nullptr);
    double reported = MicrosecondsPerStep(counter);
    bare = std::min(bare, MicrosecondsPerStep(nullptr));
    reported = std::min(reported, MicrosecondsPerStep(counter));
    // Two of the four runs use the counter, so halving gives the messages of one run. The settling
    // steps are included: contact throughout would give 1000 * 260 = 260,000, while the check
    // below asks for 200,000.
    const int delivered = (ReadStays(counter) - before) / 2;
    // Every resting sphere touches the box in every measured step, each step reporting its stay.
    RequireWork(delivered >= kSpheres * kMeasuredSteps, "%d OnCollisionStay messages reached the scripts of %d spheres over %d steps", delivered,
                kSpheres, kSettleSteps + kMeasuredSteps);
    // Extra microseconds per step, times 1000 and times the 260 steps, give the extra nanoseconds
    // of a run, shared among its messages. 500 us more per step with 260,000 messages comes to 500
    // ns each. With no messages the result is 0 instead of a division by zero.
    const double perStay = delivered > 0 ? (reported - bare) * 1000.0 * (kSettleSteps + kMeasuredSteps) / delivered : 0.0;
    std::printf("%d spheres resting, each with an OnCollisionStay script (lower is better)\n", kSpheres);
    std::printf("step without handlers (anchor): %8.1f us   step with reports: %8.1f us   reports and delivery: %8.1f us per step   ratio %.2f\n",
                bare, reported, reported - bare, reported / bare);
    std::printf("messages delivered: %d (%.1f per step), %.0f ns each\n", delivered, double(delivered) / (kSettleSteps + kMeasuredSteps), perStay);

    Orlim::GameObject& body = CreateGameObject("Body", "Transform", nullptr);
    Rigidbody* rigidbody = static_cast<Rigidbody*>(AddComponent(body, "Rigidbody"));
    // With gravity off, and no physics step run from here on, the velocity checked below is the
    // one last set by a call.
    rigidbody->SetUseGravity(false);
    MonoObject* bodyWrapper = Scripting::ScriptingWrapperFor(rigidbody);
    MonoObject* transformWrapper = Scripting::ScriptingWrapperFor(body.QueryComponent<Transform>());
    const double position = TimeLoop(bindingCases, "GetPositions", transformWrapper);
    const double positionSet = TimeLoop(bindingCases, "SetPositions", transformWrapper);
    // Reading the position back natively proves that the timed setter loop reached the real
    // Transform.
    RequireWork(body.QueryComponent<Transform>()->GetPosition() == Vector3f(1, 2, 3), "the script's Transform.position set did not move the body");
    const double velocity = TimeLoop(loops, "GetVelocities", bodyWrapper);
    // Starting from a nonzero velocity gives the check after the loop its meaning: a zero can then
    // only come from the script's writes.
    rigidbody->SetVelocity(Vector3f(5, 0, 0));
    const double velocitySet = TimeLoop(loops, "SetVelocities", bodyWrapper);
    RequireWork(rigidbody->GetVelocity() == Vector3f::zero, "the script's Rigidbody.velocity set did not stop the body");
    std::printf("script calls, %d per loop (lower is better)\n", kCalls);
    std::printf("Rigidbody.velocity get: %6.1f ns   Transform.position get (anchor): %6.1f ns   ratio %.2f\n", velocity, position, velocity / position);
    std::printf("Rigidbody.velocity set: %6.1f ns   Transform.position set (anchor): %6.1f ns   ratio %.2f\n", velocitySet, positionSet, velocitySet / positionSet);
    DestroyObjectHighLevel(&body, true);

    // Teardown reverses the setup: physics before time, each slot emptied before its object is
    // deleted, and the job system last.
    SetManagerPtrInContext(kPhysicsManagerSlot, nullptr);
    delete_object_internal(physics);
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    delete_object_internal(time);
    DestroyJobSystem();
    return runtime.Stop(BenchmarkExitStatus());
}
