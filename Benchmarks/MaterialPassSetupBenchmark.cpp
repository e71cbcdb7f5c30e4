// Pass set-up of one material on the legacy GL device over the headless context,
// 10^4 draws a round:
// - the material's pass set-up alone;
// - the same with a property-block value changed (and rehashed and handed to the
//   device) between draws;
// - as the anchor, the shader's own pass applied with the material's sheet, which is
//   what the material does beneath its keyword union, hashes and cache.
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <string>
#include "Benchmarks/BenchmarkSupport.h"
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/GLSLTestPrograms.h"

namespace
{
    const int kDraws = 10000;
    const int kRounds = 20;

    std::string SolidShader()
    {
        return std::string("Shader \"Bench/Solid\" {\n"
                           "Properties { _Color (\"Color\", Color) = (0, 1, 0, 1) }\n"
                           "SubShader { Pass { Cull Off ZTest Always\n"
                           "Program \"vp\" { SubProgram \"opengl \" { \"") +
               kUniformColorGLSLProgram + "\" } }\n} } }\n";
    }

    // The colour the bound program draws with, as GL holds it.
    Vector4f BoundColor()
    {
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        float value[4] = {-1, -1, -1, -1};
        const GLint location = program != 0 ? glGetUniformLocationARB(GLhandleARB(program), "_Color") : -1;
        if (location >= 0)
            glGetUniformfvARB(GLhandleARB(program), location, value);
        return Vector4f(value[0], value[1], value[2], value[3]);
    }

    void RequireColor(const char* what, const Vector4f& expected)
    {
        const Vector4f bound = BoundColor();
        RequireWork(std::fabs(bound.x - expected.x) < 1e-3f && std::fabs(bound.y - expected.y) < 1e-3f && std::fabs(bound.z - expected.z) < 1e-3f,
                    "%s: the bound program draws with %g, %g, %g, not %g, %g, %g", what, bound.x, bound.y, bound.z, expected.x, expected.y, expected.z);
    }

    template<class Draw> double NanosecondsPerSetUp(Draw draw)
    {
        draw(0);
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int round = 0; round < kRounds; ++round)
            for (int i = 0; i < kDraws; ++i)
                draw(i);
        return NanosecondsPer(start, BenchmarkClock::now(), double(kRounds) * kDraws);
    }
}

int main()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    RuntimeInitialize();
    StartObjectModel();
    GfxDevice* device = CreateGLGfxDevice();
    if (device == nullptr)
    {
        RequireWork(false, "no headless OpenGL context");
        return BenchmarkExitStatus();
    }
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    platform::PlatformWindow* window = platform::CreatePlatformWindow("", 0, 0, 64, 64, platform::WindowStyle(), false);
    int samples = 0;
    GraphicsContextGL* context = MakeNewContext(kGfxLevelLegacyGL, 64, 64, 0, true, false, static_cast<DepthBufferFormat>(2), samples, false);
    platform::SetGLContextWindow(context->context, window);
    ActivateGraphicsContext(context, false, 0);
    SetMainGraphicsContext(context);

    Orlim::Material* material = Orlim::Material::CreateMaterialFromString(SolidShader().c_str(), 0);
    Shader* shader = material->GetShader();
    Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
    const Techne::FastPropertyName color("_Color");
    MaterialPropertyBlock block;
    uintptr_t sink = 0;

    const double alone = NanosecondsPerSetUp([&](int) { sink += uintptr_t(material->SetPass(0, passContext, 0)); });
    // Each set-up applied the pass: its program, with the material's colour.
    RequireColor("material pass set-up", Vector4f(0, 1, 0, 1));
    const double withBlock = NanosecondsPerSetUp([&](int i) {
        block.ReplacePropertyVector(color, Vector4f(float(i & 255) / 255.0f, 1.0f, 0.0f, 1.0f));
        block.ComputeHash();
        device->SetMaterialProperties(block);
        sink += uintptr_t(material->SetPass(0, passContext, 0));
    });
    // Each pass set-up after the block put the material's colour back; the block holds the
    // loop's last colour, which the device gives the program when handed it once more.
    RequireColor("with a property block change, after its pass", Vector4f(0, 1, 0, 1));
    device->SetMaterialProperties(block);
    RequireColor("the property block handed to the device", Vector4f(float((kDraws - 1) & 255) / 255.0f, 1, 0, 1));
    const Techne::PropertySheet* sheet = &material->GetProperties();
    const uint32_t stateKey = material->GetStateKeyHash();
    glUseProgramObjectARB(0);
    device->InvalidateState();
    const double anchor = NanosecondsPerSetUp([&](int) { sink += uintptr_t(shader->SetPass(0, 0, stateKey, sheet, passContext)); });
    GLint anchorProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &anchorProgram);
    RequireWork(anchorProgram != 0, "the shader's pass bound no program");

    // The legacy GL device records no display lists: every set-up applies the pass.
    printf("material pass set-up, %d draws x %d rounds\n", kDraws, kRounds);
    printf("material pass set-up: %.1f ns per set-up\n", alone);
    printf("with a property block change between draws: %.1f ns per set-up\n", withBlock);
    printf("anchor, the shader's pass applied with the material's sheet: %.1f ns per set-up\n", anchor);
    printf("ratio set-up / anchor: %.3f\n", alone / anchor);
    printf("ratio set-up with block change / anchor: %.3f\n", withBlock / anchor);
    printf("(checksum %lu)\n", static_cast<unsigned long>(sink & 1));

    DestroySingleObject(material);
    DestroySingleObject(shader);
    Shader::HandleShadersWithErrors();
    DestroyMainContextGL();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    ORLIM_DELETE(device, kMemGfxDevice);
    platform::DestroyPlatformWindow(window);
    CleanupMasterContext();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
