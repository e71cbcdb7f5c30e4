// Texture2D.SetPixels32 of a 1024 x 1024 RGBA texture as a script calls it, in MB/s of
// pixels written, next to memcpy of the same 4 MB in the same run.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Benchmarks/ScriptBenchmarkRuntime.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    const int kSide = 1024;
    // 1024 x 1024 pixels of 4 bytes are 4,194,304 bytes, the size of one write on both sides of
    // the comparison.
    const size_t kBytes = size_t(kSide) * kSide * sizeof(ColorRGBA32);
    const int kWrites = 40;
    const int kRuns = 7;

    // Both sides must do exactly kWrites writes between the two times, as the byte count is fixed
    // here: 40 writes of 4 MiB are 160 MiB, so 0.1 s gives 1600.
    double MegabytesPerSecond(BenchmarkClock::time_point start, BenchmarkClock::time_point end)
    {
        const double seconds = std::chrono::duration<double>(end - start).count();
        return double(kBytes) * kWrites / seconds / (1024.0 * 1024.0);
    }
}

int main()
{
    ScriptBenchmarkRuntime runtime;
    if (!runtime.Start("/tmp/orlim-texture-setpixels-benchmark-XXXXXX"))
        return 1;
    MonoClass* cases = runtime.ScriptClass("TextureBenchmarkCases");
    // The 3 is the parameter count Mono matches on, and has to agree with the entries in the
    // arguments array below.
    MonoMethod* loop = cases != nullptr ? mono_class_get_method_from_name(cases, "SetPixels32Loop", 3) : nullptr;
    if (loop == nullptr)
        return 1;

    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->Reset();
    if (!texture->InitTexture(kSide, kSide, kTexFormatRGBA32, 0))
        return 1;
    texture->SetIsReadable(true);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(texture);
    MonoArray* pixels = scripting_array_new(GetScriptingManager().GetCommonClasses().color32, sizeof(ColorRGBA32), size_t(kSide) * kSide);
    uint8_t* bytes = static_cast<uint8_t*>(scripting_array_element_ptr(pixels, 0, sizeof(ColorRGBA32)));
    // The multiplier is odd, so the low byte runs through all 256 values before it repeats; byte 9
    // is 279 - 256 = 23.
    for (size_t i = 0; i < kBytes; ++i)
        bytes[i] = uint8_t(i * 31);
    // Pinned handles keep the collector from moving or freeing either object while raw pointers to
    // them are held in native memory: bytes points into the array, and arguments holds both.
    const uint32_t handles[] = {mono_gchandle_new(wrapper, true), mono_gchandle_new(reinterpret_cast<MonoObject*>(pixels), true)};

    // A copy of its own, so that the changes made to source in the memcpy loop leave the script's
    // pixels as they were for the final comparison.
    std::vector<uint8_t> source(bytes, bytes + kBytes), destination(kBytes);
    double script = 0.0, copy = 0.0;
    int writes = kWrites;
    // mono_runtime_invoke takes reference types as the object pointer itself and value types by
    // address, hence &writes.
    void* arguments[] = {wrapper, pixels, &writes};
    // The two take turns so that other load on the machine slows both alike; each keeps its best.
    for (int run = 0; run < kRuns; ++run)
    {
        MonoObject* exception = nullptr;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        mono_runtime_invoke(loop, nullptr, arguments, &exception);
        BenchmarkClock::time_point end = BenchmarkClock::now();
        if (exception != nullptr)
            return 1;
        script = std::max(script, MegabytesPerSecond(start, end));

        start = BenchmarkClock::now();
        for (int i = 0; i < kWrites; ++i)
        {
            std::memcpy(destination.data(), source.data(), kBytes);
            // Feeds each copy's result into the next copy's input, so the compiler cannot drop the
            // repeated copies. In the first run, i = 0 turns source[0] from 0 into 225, the last
            // byte of the block.
            source[size_t(i)] ^= destination[kBytes - 1 - size_t(i)];
        }
        end = BenchmarkClock::now();
        copy = std::max(copy, MegabytesPerSecond(start, end));
    }
    // Every run sets the same pixels, so one comparison after the loop is enough; it reads through
    // bytes and so has to come before the handles are freed.
    const bool written = std::memcmp(texture->GetSharedTextureData()->GetData(), bytes, kBytes) == 0;
    RequireWork(written, "the texture does not hold the pixels the script set");
    printf("Texture2D.SetPixels32 of %d x %d RGBA32 from a script, %d writes per run, best of %d\n", kSide, kSide, kWrites, kRuns);
    printf("SetPixels32: %.0f MB/s%s\n", script, written ? "" : " (pixels not written!)");
    printf("anchor: memcpy of the same 4 MB: %.0f MB/s\n", copy);
    printf("ratio (SetPixels32 over memcpy): %.2f\n", script / copy);

    for (uint32_t handle : handles)
        mono_gchandle_free(handle);
    DestroySingleObject(texture);
    return runtime.Stop(BenchmarkExitStatus());
}
