// Per-call cost of internal calls as scripts make them: Transform.position read
// and written, and GetComponent<Transform>(), each 10^6 times from a managed loop,
// next to the same loop calling an empty managed method.
#include <cstdio>
#include "Benchmarks/ScriptBenchmarkRuntime.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
    const int kCalls = 1000000;

    // Runs the named loop of the test scripts once and gives its cost per call.
    double TimeLoop(MonoClass* cases, const char* name, MonoObject* target)
    {
        MonoMethod* method = mono_class_get_method_from_name(cases, name, 2);
        if (!RequireWork(method != nullptr, "the script loop %s is missing", name))
            return 0.0;
        int count = 1000;
        void* arguments[] = {target, &count};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(method, nullptr, arguments, &exception);
        count = kCalls;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        mono_runtime_invoke(method, nullptr, arguments, &exception);
        BenchmarkClock::time_point end = BenchmarkClock::now();
        RequireWork(exception == nullptr, "the script loop %s threw", name);
        return NanosecondsPer(start, end, kCalls);
    }
}

int main()
{
    ScriptBenchmarkRuntime runtime;
    if (!runtime.Start("/tmp/orlim-binding-benchmark-XXXXXX"))
        return 1;

    Orlim::GameObject& gameObject = CreateGameObject("Benchmark", "Transform", nullptr);
    MonoObject* gameObjectWrapper = Scripting::ScriptingWrapperFor(&gameObject);
    MonoObject* transformWrapper = Scripting::ScriptingWrapperFor(gameObject.QueryComponent<Transform>());
    MonoClass* cases = runtime.ScriptClass("BindingCases");
    if (cases == nullptr)
        return 1;

    const double empty = TimeLoop(cases, "EmptyCalls", transformWrapper);
    const double get = TimeLoop(cases, "GetPositions", transformWrapper);
    const double set = TimeLoop(cases, "SetPositions", transformWrapper);
    RequireWork(gameObject.QueryComponent<Transform>()->GetPosition() == Vector3f(1, 2, 3), "the script's Transform.position set did not move the object");
    const double component = TimeLoop(cases, "GetComponents", gameObjectWrapper);
    printf("script calls, %d per loop\n", kCalls);
    printf("empty managed method (floor): %.1f ns per call\n", empty);
    const struct { const char* name; double nanoseconds; } kRows[] = {
        {"Transform.position get", get}, {"Transform.position set", set}, {"GetComponent<Transform>()", component}};
    for (const auto& row : kRows)
        printf("%s: %.1f ns per call, time %.1f against the floor\n", row.name, row.nanoseconds, empty > 0.0 ? row.nanoseconds / empty : 0.0);

    DestroyObjectHighLevel(&gameObject);
    return runtime.Stop(BenchmarkExitStatus());
}
