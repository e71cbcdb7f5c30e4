// The frame after a shader no material uses is destroyed, behind the render thread: every
// material's kept pass list is dropped with it, so that frame records each pass again.
// Many materials of one shader set their pass once a frame, in turns of
// - a steady frame, every pass called from its kept list;
// - the frame right after an unrelated shader was made and destroyed;
// the median main-thread milliseconds of each, and their ratio.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/GLDeviceFrames.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/GLSLTestPrograms.h"

namespace
{
    const int kMaterials = 2000;
    const int kRuns = 15;

    // The measured shader and the unrelated one both come from this text and differ in name alone,
    // so they have the same pass and program source.
    std::string SolidShader(const char* name)
    {
        return std::string("Shader \"") + name + "\" {\n"
                                                 "Properties { _Color (\"Color\", Color) = (0, 1, 0, 1) }\n"
                                                 "SubShader { Pass { Cull Off ZTest Always\n"
                                                 "Program \"vp\" { SubProgram \"opengl \" { \"" +
               kUniformColorGLSLProgram + "\" } }\n} } }\n";
    }
}

int main()
{
    // Both display variables are cleared before any window or context is made, so a run started
    // from a desktop session still takes the headless context.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    RuntimeInitialize();
    StartObjectModel();
    SetGLDeviceFactories(&CreateGLGfxDevice, nullptr);
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientThreaded));
    if (client == nullptr)
    {
        RequireWork(false, "no threaded device client on the headless context");
        return BenchmarkExitStatus();
    }
    SetGfxDevice(client);
    // A GL context is current on one thread at a time: this thread takes the device over to attach
    // the window's context, and gives it back before the first frame.
    client->AcquireThreadOwnership();
    platform::PlatformWindow* window = platform::CreatePlatformWindow("", 0, 0, 64, 64, platform::WindowStyle(), false);
    AttachLegacyWindowContext(*client, window, 64, 64);
    client->ReleaseThreadOwnership();

    Orlim::Material* first = Orlim::Material::CreateMaterialFromString(SolidShader("Bench/Solid").c_str(), 0);
    Shader* shader = first->GetShader();
    // The first material counts towards the total, so the loop starts at 1 and adds 1999 more to
    // make 2000.
    std::vector<Orlim::Material*> materials(1, first);
    for (int i = 1; i < kMaterials; ++i)
        materials.push_back(Orlim::Material::CreateMaterial(*shader, 0));
    Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
    // Adding up the results and printing the lowest bit uses every SetPass return value.
    uintptr_t sink = 0;

    auto frame = [&] {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (Orlim::Material* material : materials)
            sink += uintptr_t(material->SetPass(0, passContext, 0));
        // Dividing nanoseconds by 1e6 gives milliseconds: 3,000,000 ns become 3.0. The clock is
        // read before FinishRendering, so only the main thread's SetPass calls are timed.
        const double ms = NanosecondsPer(start, BenchmarkClock::now(), 1e6);
        client->FinishRendering();
        return ms;
    };
    auto destroyUnrelated = [&] {
        Orlim::Material* other = Orlim::Material::CreateMaterialFromString(SolidShader("Bench/Unrelated").c_str(), 0);
        // The shader is fetched while its material still exists, since the material is destroyed
        // first and cannot be asked afterwards.
        Shader* otherShader = other->GetShader();
        DestroySingleObject(other);
        DestroySingleObject(otherShader);
        // Finishing here keeps the work of making and destroying the shader out of the next timed
        // frame.
        client->FinishRendering();
    };
    // Recorded and kept, then called once from the lists.
    frame();
    frame();
    std::vector<double> steady, after;
    for (int run = 0; run < kRuns; ++run)
    {
        // The order matters: the frame after a destroy has already set every pass again, so the
        // next run's steady frame starts from kept lists. The two frames before the loop do this
        // for the first run.
        steady.push_back(frame());
        destroyUnrelated();
        after.push_back(frame());
    }
    RequireWork(client->GetRecordDepth() == 0, "a recording was left open");
    const double steadyMs = MedianOf(steady);
    const double afterMs = MedianOf(after);
    printf("%d materials of one shader, their pass set once a frame, threaded legacy GL device, %d runs\n", kMaterials, kRuns);
    printf("steady frame, passes called from kept lists: %.3f ms\n", steadyMs);
    printf("frame after an unrelated shader was destroyed: %.3f ms\n", afterMs);
    printf("ratio after destroy / steady: %.2f\n", afterMs / steadyMs);
    printf("(checksum %lu)\n", static_cast<unsigned long>(sink & 1));

    // The list includes the first material, so it needs no destroy of its own. The shader they
    // share goes after all of them.
    for (Orlim::Material* material : materials)
        DestroySingleObject(material);
    DestroySingleObject(shader);
    Shader::HandleShadersWithErrors();
    client->FinishRendering();
    // Ownership is taken back before the context is destroyed and is not released again, as the
    // client itself is deleted below.
    client->AcquireThreadOwnership();
    DestroyMainContextGL();
    platform::DestroyPlatformWindow(window);
    SetGfxDevice(nullptr);
    ORLIM_DELETE(client, kMemGfxDevice);
    CleanupMasterContext();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
