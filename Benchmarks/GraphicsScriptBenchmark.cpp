// Per-call cost of the script drawing calls on the headless legacy device:
// Material.SetFloat, GL.Vertex3 and Graphics.DrawMeshNow of a one-triangle mesh, each
// from a managed loop, next to the same loop calling an empty internal call, the loops
// taking turns in one run.
#include <cstdio>
#include <string>
#include "Benchmarks/HeadlessWindowFrames.h"
#include "Benchmarks/ScriptBenchmarkRuntime.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/GLSLTestPrograms.h"
#include "generated/tests/ConventionProbeBindings.h"

namespace
{
    const int kRuns = 7;

    // One managed loop to time. The class name selects which of the two script classes main
    // searches, the method is filled in before the first timing, and best keeps the lowest
    // nanoseconds per call.
    struct Loop
    {
        const char* className;
        const char* name;
        MonoObject* target;
        int calls;
        MonoMethod* method;
        double best;
    };

    // Runs a static method taking the target and a count. Mono expects an object argument as the
    // pointer itself and an int as the address of its value, hence the two forms in the array.
    double RunLoop(const Loop& loop, int count)
    {
        void* arguments[] = {loop.target, &count};
        MonoObject* exception = nullptr;
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        mono_runtime_invoke(loop.method, nullptr, arguments, &exception);
        // Inside the timed span, so the drawing that the calls queued is paid for and not just the
        // queueing.
        glFinish();
        const BenchmarkClock::time_point end = BenchmarkClock::now();
        // A negative result marks a script exception, since a measured time cannot be below zero;
        // callers test for >= 0.
        return exception == nullptr ? NanosecondsPer(start, end, count) : -1.0;
    }

    // The window's pixels in the material's green.
    int GreenPixels()
    {
        // The size must match the 64x64 window main opens.
        GLubyte pixels[64 * 64 * 4];
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        int green = 0;
        // The limits leave room for rounding: (0, 255, 0) counts, while the black background fails
        // on its green channel.
        for (int i = 0; i < 64 * 64 * 4; i += 4)
            green += pixels[i] < 50 && pixels[i + 1] > 200 && pixels[i + 2] < 50;
        return green;
    }

    // Calls a static method. A missing method, an exception and a null return all come back as
    // null, so the caller needs one test for the three.
    MonoObject* Invoke(MonoClass* cases, const char* name, void** arguments, int count)
    {
        MonoMethod* method = mono_class_get_method_from_name(cases, name, count);
        MonoObject* exception = nullptr;
        MonoObject* result = method != nullptr ? mono_runtime_invoke(method, nullptr, arguments, &exception) : nullptr;
        return exception == nullptr ? result : nullptr;
    }
}

int main()
{
    // This program does not go through StartDrawingBenchmarkRuntime, which does this elsewhere, so
    // it is done here before any window or context is made.
    ForgetDisplayForBenchmark();
    ScriptBenchmarkRuntime runtime;
    if (!RequireWork(runtime.Start("/tmp/orlim-graphics-script-benchmark-XXXXXX"), "the script runtime did not start"))
        return BenchmarkExitStatus();
    ExportConventionProbeBindings();
    platform::PlatformWindow* window = nullptr;
    GfxDevice* device = StartHeadlessGLDevice(window, 64, 64);
    if (device == nullptr)
        return 1;

    MonoClass* probes = runtime.ScriptClass("ModuleBindingCases");
    MonoClass* loops = runtime.ScriptClass("GraphicsScriptLoops");
    if (probes == nullptr || loops == nullptr)
        return 1;
    MonoString* probeName = scripting_string_new("Benchmark");
    void* probeArguments[] = {probeName};
    MonoObject* probe = Invoke(probes, "MakeProbe", probeArguments, 1);
    // The default _Color is the pure green that GreenPixels looks for, and Cull Off keeps the
    // triangles visible whichever way they are wound.
    const std::string shader = std::string("Shader \"Benchmark/Solid\" { Properties { _Color (\"Color\", Color) = (0, 1, 0, 1) }\n"
                                           "SubShader { Pass { Cull Off Program \"vp\" { SubProgram \"opengl \" { \"") +
                               kUniformColorGLSLProgram + "\" } } } } }\n";
    void* materialArguments[] = {scripting_string_new(shader)};
    MonoObject* material = Invoke(loops, "MakeMaterial", materialArguments, 1);
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    mesh->Reset();
    // A small triangle about the origin: the fewer pixels it fills, the more the measured time is
    // that of the call.
    const Vector3f positions[3] = {Vector3f(-0.1f, -0.1f, 0), Vector3f(0.1f, -0.1f, 0), Vector3f(0, 0.1f, 0)};
    mesh->SetVertices(positions, 3);
    const uint16_t indices[3] = {0, 1, 2};
    mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
    MonoObject* meshWrapper = Scripting::ScriptingWrapperFor(mesh);
    if (!RequireWork(probe != nullptr && material != nullptr, "could not make the probe or the material"))
        return BenchmarkExitStatus();
    // The table below holds raw object pointers through all the runs. Pinned handles keep the
    // three objects alive and at the same address until they are freed at the end.
    const uint32_t handles[3] = {mono_gchandle_new(probe, true), mono_gchandle_new(material, true), mono_gchandle_new(meshWrapper, true)};
    // The GL loop sets the material's pass up, which the immediate draws after it need.
    Loop timed[] = {
        {"ModuleBindingCases", "EmptyInternalCalls", probe, 1000000, nullptr, 0.0},
        {"GraphicsScriptLoops", "MaterialSetFloats", material, 1000000, nullptr, 0.0},
        {"GraphicsScriptLoops", "GLVertices", material, 1000000, nullptr, 0.0},
        {"GraphicsScriptLoops", "DrawMeshNows", meshWrapper, 20000, nullptr, 0.0},
    };
    // The device draws only inside a frame, as the player's loop draws.
    device->BeginFrame();
    // The 100 untimed calls let Mono compile each method before the measured runs, and show early
    // whether it throws.
    for (Loop& loop : timed)
    {
        // The conversion to std::string makes this compare the text and not the addresses. The 2
        // is the number of parameters, target and count.
        loop.method = mono_class_get_method_from_name(std::string(loop.className) == "ModuleBindingCases" ? probes : loops, loop.name, 2);
        if (!RequireWork(loop.method != nullptr && RunLoop(loop, 100) >= 0.0, "script loop %s is missing or throws", loop.name))
            return BenchmarkExitStatus();
    }
    // The native material behind the managed one, from which _Value is read after the runs. The
    // expected 999999 is below 2^24, so a float holds it exactly and the comparison can be for
    // equality.
    Orlim::Material* native = static_cast<Orlim::Material*>(Scripting::GetCachedPtrFromScriptingWrapper(material));
    int undrawn = 0;
    // The runs are the outer loop, so a passing slowdown of the machine falls on neighbouring runs
    // of all four loops and not on every run of one.
    for (int run = 0; run < kRuns; ++run)
        for (Loop& loop : timed)
        {
            // The drawing loops draw green on a black window: what is green after is theirs.
            const bool draws = std::string(loop.name) == "GLVertices" || std::string(loop.name) == "DrawMeshNows";
            // Cleared before each drawing run and outside its timing. Otherwise green left by an
            // earlier run would hide one that drew nothing.
            if (draws)
            {
                glClearColor(0, 0, 0, 1);
                glClearDepth(1.0);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            }
            const double ns = RunLoop(loop, loop.calls);
            // The first run replaces the initial 0.0, which no later time could beat. Times of 12,
            // 10 and 11 leave 10.
            loop.best = run == 0 || ns < loop.best ? ns : loop.best;
            RequireWork(ns >= 0.0, "script loop %s threw", loop.name);
            // Adds one for a drawing run that left no green, and nothing for the loops that do not
            // draw.
            undrawn += draws && GreenPixels() == 0;
        }
    RequireWork(undrawn == 0, "%d runs of the drawing loops left no green on the window", undrawn);
    // The last SetFloat of the loop is the material's value.
    RequireWork(native != nullptr && native->GetFloat(Techne::FastPropertyName("_Value")) == float(timed[1].calls - 1), "the material's _Value is not %d",
                timed[1].calls - 1);
    // The empty loop must stay first in the table, since index 0 is the divisor here and the
    // printing starts at index 1.
    const double empty = timed[0].best;
    printf("graphics script calls, best of %d runs\n", kRuns);
    printf("anchor: empty internal call: %.2f ns per call\n", empty);
    for (int i = 1; i < 4; ++i)
        printf("%s: %.2f ns per call, %.2f times the anchor\n", timed[i].name, timed[i].best, timed[i].best / empty);

    device->EndFrame();
    // Freed only now that no script loop will run again, as the table's pointers rely on these
    // handles.
    for (uint32_t handle : handles)
        mono_gchandle_free(handle);
    DestroySingleObject(mesh);
    return BenchmarkExitStatus();
}
