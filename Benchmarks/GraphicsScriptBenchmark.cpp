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
#include "Runtime/Testing/GLSLTestPrograms.h"
#include "generated/tests/ConventionProbeBindings.h"

namespace
{
    const int kRuns = 7;

    struct Loop
    {
        const char* className;
        const char* name;
        MonoObject* target;
        int calls;
        MonoMethod* method;
        double best;
    };

    double RunLoop(const Loop& loop, int count)
    {
        void* arguments[] = {loop.target, &count};
        MonoObject* exception = nullptr;
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        mono_runtime_invoke(loop.method, nullptr, arguments, &exception);
        glFinish();
        const BenchmarkClock::time_point end = BenchmarkClock::now();
        return exception == nullptr ? NanosecondsPer(start, end, count) : -1.0;
    }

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
    ForgetDisplayForBenchmark();
    ScriptBenchmarkRuntime runtime;
    if (!runtime.Start("/tmp/orlim-graphics-script-benchmark-XXXXXX"))
        return 1;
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
    const std::string shader = std::string("Shader \"Benchmark/Solid\" { Properties { _Color (\"Color\", Color) = (0, 1, 0, 1) }\n"
                                           "SubShader { Pass { Cull Off Program \"vp\" { SubProgram \"opengl \" { \"") +
                               kUniformColorGLSLProgram + "\" } } } } }\n";
    void* materialArguments[] = {scripting_string_new(shader)};
    MonoObject* material = Invoke(loops, "MakeMaterial", materialArguments, 1);
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    mesh->Reset();
    const Vector3f positions[3] = {Vector3f(-0.1f, -0.1f, 0), Vector3f(0.1f, -0.1f, 0), Vector3f(0, 0.1f, 0)};
    mesh->SetVertices(positions, 3);
    const uint16_t indices[3] = {0, 1, 2};
    mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
    MonoObject* meshWrapper = Scripting::ScriptingWrapperFor(mesh);
    if (probe == nullptr || material == nullptr)
    {
        printf("could not make the probe or the material\n");
        return 1;
    }
    const uint32_t handles[3] = {mono_gchandle_new(probe, true), mono_gchandle_new(material, true), mono_gchandle_new(meshWrapper, true)};
    // The GL loop sets the material's pass up, which the immediate draws after it need.
    Loop timed[] = {
        {"ModuleBindingCases", "EmptyInternalCalls", probe, 1000000, nullptr, 0.0},
        {"GraphicsScriptLoops", "MaterialSetFloats", material, 1000000, nullptr, 0.0},
        {"GraphicsScriptLoops", "GLVertices", material, 1000000, nullptr, 0.0},
        {"GraphicsScriptLoops", "DrawMeshNows", meshWrapper, 20000, nullptr, 0.0},
    };
    for (Loop& loop : timed)
    {
        loop.method = mono_class_get_method_from_name(std::string(loop.className) == "ModuleBindingCases" ? probes : loops, loop.name, 2);
        if (loop.method == nullptr || RunLoop(loop, 100) < 0.0)
        {
            printf("script loop %s is missing or throws\n", loop.name);
            return 1;
        }
    }
    for (int run = 0; run < kRuns; ++run)
        for (Loop& loop : timed)
        {
            const double ns = RunLoop(loop, loop.calls);
            loop.best = run == 0 || ns < loop.best ? ns : loop.best;
        }
    const double empty = timed[0].best;
    printf("graphics script calls, best of %d runs\n", kRuns);
    printf("anchor: empty internal call: %.2f ns per call\n", empty);
    for (int i = 1; i < 4; ++i)
        printf("%s: %.2f ns per call, %.2f times the anchor\n", timed[i].name, timed[i].best, timed[i].best / empty);

    for (uint32_t handle : handles)
        mono_gchandle_free(handle);
    DestroySingleObject(mesh);
    return 0;
}
