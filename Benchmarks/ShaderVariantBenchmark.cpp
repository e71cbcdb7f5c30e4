// Keyword variants of one program with 64 variants (every combination of six
// keywords), on the legacy GL device over the headless context:
// - a variant lookup for a keyword set that changes every call (the remembered
//   choice), against scoring all 64 candidates for the same sets, as the anchor;
// - first-use compilation per variant (a GLSL program of vertex and fragment), against
//   creating the same program text directly on the device, as the anchor.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
    const int kKeywords = 6;
    const int kVariants = 1 << kKeywords;
    const int kLookups = 4000000;
    const int kRounds = 5;

    std::string VariantSource(int variant)
    {
        // Each variant a different text, so the driver compiles every one.
        return std::string("!!GLSL\n#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
                           "#ifdef FRAGMENT\nuniform vec4 _Color;\nvoid main() { gl_FragColor = _Color * ") +
               std::to_string(variant + 1) + ".0; }\n#endif\n";
    }
}

int main()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    RuntimeInitialize();
    GfxDevice* device = CreateGLGfxDevice();
    if (device == nullptr)
    {
        printf("no headless OpenGL context\n");
        return 1;
    }
    SetGfxDevice(device);
    platform::PlatformWindow* window = platform::CreatePlatformWindow("", 0, 0, 64, 64, platform::WindowStyle(), false);
    int samples = 0;
    GraphicsContextGL* context = MakeNewContext(kGfxLevelLegacyGL, 64, 64, 0, true, false, static_cast<DepthBufferFormat>(2), samples, false);
    platform::SetGLContextWindow(context->context, window);
    ActivateGraphicsContext(context, false, 0);
    SetMainGraphicsContext(context);

    int keywordIndex[kKeywords];
    for (int k = 0; k < kKeywords; ++k)
        keywordIndex[k] = keywords::Create(("BENCH_KEYWORD_" + std::to_string(k)).c_str());
    ShaderKeywordSet sets[kVariants];
    for (int v = 0; v < kVariants; ++v)
        for (int k = 0; k < kKeywords; ++k)
            if (v & (1 << k))
                sets[v].Enable(keywordIndex[k]);

    // First use of every variant (choice, device compile and reflection) in turns with
    // creating program texts of the same shape on the device; every round's texts are new
    // to the driver.
    Techne::Program* program = nullptr;
    ShaderKeywordSet matched;
    Techne::ShaderSnippetResult result;
    std::vector<double> firstUses, directCompiles;
    int compiled = 0, fewestCompiled = kVariants, directMade = 0;
    PrintLoad("before");
    for (int round = 0; round < kRounds; ++round)
    {
        const int firstText = round * 2 * kVariants;
        if (program != nullptr)
            program->Release();
        program = ORLIM_NEW(Techne::Program, kMemShader)(kVariants, kShaderVertex);
        for (int v = 0; v < kVariants; ++v)
        {
            Techne::SubProgram* sub = ORLIM_NEW(Techne::SubProgram, kMemShader)(VariantSource(firstText + v), nullptr);
            sub->SetKeywords(sets[v]);
            program->AddSubProgram(sub);
        }
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int v = 0; v < kVariants; ++v)
            program->GetMatchingSubProgram(sets[v], matched, result);
        firstUses.push_back(NanosecondsPer(start, BenchmarkClock::now(), kVariants) / 1000.0);
        compiled = 0;
        for (int v = 0; v < program->GetSubProgramCount(); ++v)
            compiled += program->GetSubProgram(v)->GetGpuProgram() != nullptr ? 1 : 0;
        fewestCompiled = std::min(fewestCompiled, compiled);

        start = BenchmarkClock::now();
        for (int v = 0; v < kVariants; ++v)
        {
            CreateGpuProgramOutput output;
            GpuProgram* direct = device->CreateGpuProgram(VariantSource(firstText + kVariants + v), output);
            directMade += direct != nullptr ? 1 : 0;
            device->DestroyGpuProgram(direct);
        }
        directCompiles.push_back(NanosecondsPer(start, BenchmarkClock::now(), kVariants) / 1000.0);
    }
    PrintLoad("after");
    const double firstUse = MedianOf(firstUses), directCompile = MedianOf(directCompiles);

    // Lookups with a keyword set that changes every call.
    uintptr_t sink = 0;
    BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int i = 0; i < kLookups; ++i)
        sink += uintptr_t(program->GetMatchingSubProgram(sets[(i * 37) & (kVariants - 1)], matched, result));
    const double lookup = NanosecondsPer(start, BenchmarkClock::now(), kLookups);
    start = BenchmarkClock::now();
    for (int i = 0; i < kLookups; ++i)
        sink += uintptr_t(Techne::FindBestMatchingShaderKeywordSet(sets[(i * 37) & (kVariants - 1)], program->GetKeywordSets(),
                                                                  &program->GetUnsupportedVariants()));
    const double scoring = NanosecondsPer(start, BenchmarkClock::now(), kLookups);

    // Every variant compiles on its first use and on the device; every keyword set finds
    // the variant made for it, through the remembered choice and by scoring.
    int found = 0;
    for (int v = 0; v < kVariants; ++v)
        found += program->GetMatchingSubProgram(sets[v], matched, result) == program->GetSubProgram(v) &&
                         Techne::FindBestMatchingShaderKeywordSet(sets[v], program->GetKeywordSets(), &program->GetUnsupportedVariants()) == v
                     ? 1
                     : 0;
    RequireWork(fewestCompiled == kVariants && directMade == kRounds * kVariants, "%d of %d variants compiled on first use, %d of %d on the device",
                fewestCompiled, kVariants, directMade, kRounds * kVariants);
    RequireWork(found == kVariants, "%d of %d keyword sets found the variant made for them", found, kVariants);
    printf("program: %d variants of %d keywords, %d compiled on first use\n", kVariants, kKeywords, compiled);
    printf("variant lookup, changing keyword set: %.1f ns per lookup\n", lookup);
    printf("anchor, scoring all %d candidates for the same sets: %.1f ns per lookup\n", kVariants, scoring);
    printf("ratio lookup / anchor: %.3f\n", lookup / scoring);
    printf("first use per variant (choice + compile): %.1f us (median of %d rounds alternating with the anchor)\n", firstUse, kRounds);
    printf("anchor, creating the same program text on the device: %.1f us\n", directCompile);
    printf("ratio first use / anchor: %.3f\n", firstUse / directCompile);
    printf("(checksum %lu)\n", static_cast<unsigned long>(sink & 1));

    program->Release();
    DestroyMainContextGL();
    SetGfxDevice(nullptr);
    ORLIM_DELETE(device, kMemGfxDevice);
    platform::DestroyPlatformWindow(window);
    CleanupMasterContext();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
