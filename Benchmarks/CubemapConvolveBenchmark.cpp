// Cube map convolution of a 128x128 cube with its mip chain, its rows on the calling
// thread alone (the anchor) and on every worker of the job system, with the speed-up;
// and one recorded compute dispatch beside the device's own dispatch call alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Testing/GfxDeviceRecording.h"

namespace
{
    // The colour gradients rely on this size: x * 2 reaches 254 at the last column and face * 40
    // reaches 200, so no channel wraps around.
    const int kCubeSize = 128;

    // Fills only the top level of each face; the caller owns the cube and destroys it. The texels
    // depend on nothing but position and face, so two cubes made here are identical.
    Cubemap* MakeCube()
    {
        Cubemap* cube = static_cast<Cubemap*>(Object::Produce(Cubemap::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        cube->Reset();
        cube->InitTexture(kCubeSize, kCubeSize, kTexFormatRGBA32, kTextureInitMipMap);
        for (int face = 0; face < 6; ++face)
        {
            ImageReference image;
            cube->GetWriteImageReference(&image, face, 0);
            for (int y = 0; y < kCubeSize; ++y)
                for (int x = 0; x < kCubeSize; ++x)
                {
                    uint8_t* p = image.GetRowPtr(y) + x * 4;
                    p[0] = uint8_t(x * 2);
                    p[1] = uint8_t(y * 2);
                    p[2] = uint8_t(face * 40);
                    p[3] = 255;
                }
        }
        return cube;
    }

    // The texels of every face's levels below the top, which the convolution writes.
    std::vector<uint8_t> LowerLevels(Cubemap& cube)
    {
        std::vector<uint8_t> texels;
        for (int face = 0; face < 6; ++face)
            for (int level = 1; level < cube.CountMipmaps(); ++level)
            {
                ImageReference image;
                if (!cube.GetWriteImageReference(&image, face, level))
                    continue;
                // Copies row by row and only the width's bytes, so any padding between rows stays
                // out of the comparison. Faces and levels come in a fixed order, which lets two
                // results be compared byte by byte.
                for (int y = 0; y < image.GetHeight(); ++y)
                    texels.insert(texels.end(), image.GetRowPtr(y), image.GetRowPtr(y) + image.GetWidth() * 4);
            }
        return texels;
    }

    // Builds a fresh cube for each call, so the second run does not start from the first one's
    // output. Only Convolve itself is timed, and the result is copied out before the cube is
    // destroyed.
    double ConvolveMilliseconds(std::vector<uint8_t>& convolved)
    {
        Cubemap* cube = MakeCube();
        // The lower levels start cleared, so that what the convolution leaves there is its own.
        for (int face = 0; face < 6; ++face)
            for (int level = 1; level < cube->CountMipmaps(); ++level)
            {
                ImageReference image;
                if (cube->GetWriteImageReference(&image, face, level))
                    for (int y = 0; y < image.GetHeight(); ++y)
                        std::fill(image.GetRowPtr(y), image.GetRowPtr(y) + image.GetWidth() * 4, uint8_t(0));
            }
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        cube->Convolve(true, 1, 2, 8, 1.0f, 1.0f, nullptr, nullptr);
        const double ms = std::chrono::duration<double, std::milli>(BenchmarkClock::now() - start).count();
        convolved = LowerLevels(*cube);
        DestroySingleObject(cube);
        return ms;
    }

    ComputeShaderResource BenchmarkResource(const char* name, int bindPoint)
    {
        ComputeShaderResource resource;
        resource.name = Techne::FastPropertyName(name);
        resource.bindPoint = bindPoint;
        return resource;
    }

    // A kernel binding what a typical post effect binds: two buffers of constants, two
    // textures, a sampler, an input buffer and an output texture.
    ComputeShader* MakeComputeShader()
    {
        ComputeShaderVariant variant;
        // The renderer and level match what main sets on the device and in the capabilities.
        variant.targetRenderer = kGfxRendererOpenGLCore;
        variant.targetLevel = 10;
        variant.resourcesResolved = true;
        for (const char* name : {"Globals", "PerPass"})
        {
            ComputeShaderCB cb;
            cb.name = Techne::FastPropertyName(name);
            cb.byteSize = 64;
            ComputeShaderParam param;
            // The name is wrapped in a string because comparing two const char pointers would
            // compare addresses, not text. Globals gets _Scale, the value that the timed loop
            // sets, and PerPass gets _Offset.
            param.name = Techne::FastPropertyName(std::string(name) == "Globals" ? "_Scale" : "_Offset");
            cb.params.push_back(param);
            variant.constantBuffers.push_back(cb);
        }
        ComputeShaderKernel kernel;
        kernel.name = Techne::FastPropertyName("CSMain");
        // These refer to the variant's constant buffers by name, so the names must stay the same
        // as in the loop above.
        kernel.cbs = {BenchmarkResource("Globals", 0), BenchmarkResource("PerPass", 1)};
        kernel.textures = {BenchmarkResource("_Source", 0), BenchmarkResource("_Noise", 1)};
        kernel.builtinSamplers = {ComputeShaderBuiltinSampler{1, 0}};
        kernel.inBuffers = {BenchmarkResource("_Data", 2)};
        kernel.outBuffers = {BenchmarkResource("_Result", 3)};
        kernel.code = {1, 2, 3, 4};
        variant.kernels.push_back(kernel);
        ComputeShader* shader = static_cast<ComputeShader*>(Object::Produce(ComputeShader::GetClassIDStatic(), 0, kMemShader, kObjectCreateRegisterLocked));
        // The variant is copied in before AwakeFromLoad, so the shader already has its kernel when
        // it wakes.
        shader->GetVariants().push_back(variant);
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        return shader;
    }

    // Nanoseconds per call in the fastest of five rounds. The indirect call through std::function
    // is included, but it weighs on both measured dispatches alike.
    double BestNanoseconds(int count, const std::function<void()>& work)
    {
        double best = 1e30;
        for (int round = 0; round < 5; ++round)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int i = 0; i < count; ++i)
                work();
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), count));
        }
        return best;
    }
}

int main()
{
    StartObjectModel();
    GfxDeviceRecording device;
    device.SetRenderer(kGfxRendererOpenGLCore);
    // Five rounds of 200000 calls make a million dispatches in each measurement; logging them
    // would add its own cost to both figures.
    device.SetLogging(false);
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    // Set before the shader is made and dispatched, since the capabilities describe the device for
    // the whole run.
    gGraphicsCaps.hasComputeShaders = true;
    gGraphicsCaps.gles.featureLevel = 10;

    // Without a job system the rows run on the calling thread.
    std::vector<uint8_t> alone, spread;
    // Must come before CreateJobSystem: this order is what makes the first convolution
    // single-threaded and the second one spread over the workers.
    const double single = ConvolveMilliseconds(alone);
    CreateJobSystem();
    const unsigned workers = GetJobQueueThreadCount();
    const double parallel = ConvolveMilliseconds(spread);
    // Both ways filled every lower level (the picture's alpha is never 0), with the same texels.
    long unwritten = 0;
    // Starts at 3 and steps by 4 to look at alpha only. The levels were cleared to 0 and the
    // picture's alpha is 255, so a zero here marks a texel that the convolution did not write.
    for (size_t i = 3; i < alone.size(); i += 4)
        unwritten += alone[i] == 0;
    // The speed-up means something only if both runs did the whole work and agree. The faces'
    // lower levels hold 64 * 64 + 32 * 32 + ... + 1 = 5461 texels each, 32766 for the six.
    RequireWork(!alone.empty() && unwritten == 0 && alone == spread, "the convolution left %ld of %zu texels unwritten, the workers' %s the calling thread's",
                unwritten, alone.size() / 4, alone == spread ? "the same as" : "differing from");
    printf("Cubemap::Convolve 128x128 with mips, 1 thread (anchor) %9.2f ms   %u workers + caller %9.2f ms   speed-up %.2f\n", single,
           workers, parallel, single / parallel);

    ComputeShader* shader = MakeComputeShader();
    const float scale = 1.5f;
    const int kDispatches = 200000;
    // Sets the value before each dispatch, so the figure covers both the parameter write and the
    // dispatch, while the anchor below is the device call and nothing else.
    const double dispatch = BestNanoseconds(kDispatches, [&] {
        shader->SetValueParam(Techne::FastPropertyName("_Scale"), 4, &scale);
        shader->DispatchComputeShader(0, 8, 8, 1);
    });
    ComputeProgramHandle program;
    const double bare = BestNanoseconds(kDispatches, [&] { device.DispatchComputeProgram(program, 8, 8, 1); });
    // The same call once more with the log on: it reaches the device.
    device.SetLogging(true);
    // Emptied first, so that a dispatch found in the log can only come from the shader's call on
    // the next line.
    device.ClearLog();
    shader->DispatchComputeShader(0, 8, 8, 1);
    RequireWork(!device.GetCallsStartingWith({"DispatchComputeProgram"}).empty(), "the shader's dispatch did not reach the device");
    device.SetLogging(false);
    // The anchor's time is divided by the shader's: 50 ns against 200 ns gives 0.250, and a value
    // nearer 1 means less overhead above the device.
    printf("recorded dispatch with a value set %9.1f ns   the device's dispatch call alone (anchor) %9.1f ns   ratio %.3f\n", dispatch, bare,
           bare / dispatch);
    // The shader goes while the device is still set. The device is a local of main, so both global
    // pointers to it are cleared before it goes out of scope.
    DestroySingleObject(shader);
    DestroyJobSystem();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    return BenchmarkExitStatus();
}
