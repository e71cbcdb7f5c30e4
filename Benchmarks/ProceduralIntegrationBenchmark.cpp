// One main-thread procedural update integrating 41 generated 512 x 512 RGBA 32-bit
// textures (the most one update takes) into a device that copies what it is given, next
// to memcpy of the same bytes. Prints milliseconds, MB/s and their ratio.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Tools/SubstanceWriter/SubstanceWriter.h"

namespace
{
    // Each texture is 1 << 9 = 512 texels on a side, so the byte counts in main follow from these
    // two constants.
    const int kMaterials = 41;
    const int kLog2Size = 9;
    // Both timings keep the best of these rounds, so a round slowed by other activity on the
    // machine does not count.
    const int kRounds = 15;

    // Copies every upload into storage of its own, as a driver takes the pixels.
    class CopyingDevice : public GfxDeviceRecording
    {
    public:
        // The first upload of an ID allocates its buffer. Later rounds bring the same size, so
        // resize leaves the buffer in place and the best round times the copy without an
        // allocation.
        void UploadTexture2D(TextureID texture, TextureDimension, const uint8_t* srcData, int srcSize, int, int, TextureFormat, int,
                             unsigned, TextureUsageMode, TextureColorSpace) override
        {
            std::vector<uint8_t>& storage = m_Storage[texture.m_ID];
            storage.resize(size_t(srcSize));
            std::memcpy(storage.data(), srcData, size_t(srcSize));
            uploadedBytes += size_t(srcSize);
        }
        // A running total that main clears just before each timed update.
        size_t uploadedBytes = 0;
        const std::map<int64_t, std::vector<uint8_t> >& Storage() const { return m_Storage; }

    private:
        std::map<int64_t, std::vector<uint8_t> > m_Storage;
    };

    // Spins without a time limit until the worker has taken its signal. Materials may only be
    // changed, stepped or destroyed from this thread after it returns.
    void WaitForIdleWorker(SubstanceSystem& system)
    {
        while (system.IsThreadSignalled())
            std::this_thread::yield();
    }
}

int main()
{
    StartObjectModel();
    gGraphicsCaps.maxTextureSize = 4096;
    CopyingDevice* device = new CopyingDevice();
    device->SetLogging(false);
    SetGfxDevice(device);
    // Both pointers name one device, which main owns: they are cleared again before it is deleted.
    SetRealGfxDevice(device);
    SubstanceSystem& system = GetSubstanceSystem();

    std::vector<ProceduralAssets> assets;
    for (int i = 0; i < kMaterials; ++i)
    {
        assets.push_back(CreateProceduralAssets(MakeColourFillMaterial("Bench" + std::to_string(i), kLog2Size, 1)));
        assets.back().material->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    // 512 * 512 * 4 = 1048576 bytes a texture, 42991616 bytes for all 41.
    const size_t textureBytes = size_t(1 << kLog2Size) * size_t(1 << kLog2Size) * 4;
    const size_t bytes = textureBytes * kMaterials;
    // Filling both sets writes to their pages before the clock runs, so the memcpy rounds do not
    // pay for first touches.
    std::vector<std::vector<uint8_t> > sources(kMaterials, std::vector<uint8_t>(textureBytes, 0x3C));
    std::vector<std::vector<uint8_t> > targets(kMaterials, std::vector<uint8_t>(textureBytes, 0));

    double bestUpdate = 1e30, bestCopy = 1e30;
    for (int round = 0; round < kRounds; ++round)
    {
        // The worker's steps, run here while it sleeps: every material computed once more.
        WaitForIdleWorker(system);
        for (ProceduralAssets& a : assets)
        {
            // Red steps through 0, 1/7 to 6/7 and back to 0, so two successive rounds never set
            // the same colour.
            a.material->SetSubstanceColor("colour", ColorRGBAf(float(round % 7) / 7.0f, 0.5f, 0.25f, 1.0f));
            a.material->RebuildTextures();
        }
        // That is 42 steps for 41 materials. Too few would show below as a short byte count.
        for (int step = 0; step <= kMaterials; ++step)
            system.UpdateThreaded();
        device->uploadedBytes = 0;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        system.Update(false);
        const double update = NanosecondsPer(start, BenchmarkClock::now(), 1.0);
        // An update that integrated only part of the textures would look faster than it is, so its
        // time is not used.
        if (device->uploadedBytes != bytes)
        {
            std::printf("round %d integrated %zu bytes, not %zu\n", round, device->uploadedBytes, bytes);
            return 1;
        }
        bestUpdate = std::min(bestUpdate, update);
        start = BenchmarkClock::now();
        for (int i = 0; i < kMaterials; ++i)
            std::memcpy(targets[size_t(i)].data(), sources[size_t(i)].data(), textureBytes);
        bestCopy = std::min(bestCopy, NanosecondsPer(start, BenchmarkClock::now(), 1.0));
    }
    // Every pixel of every texture holds the colour the last round gave its material.
    const ColorRGBA32 last(ColorRGBAf(float((kRounds - 1) % 7) / 7.0f, 0.5f, 0.25f, 1.0f));
    // Round 14 is the last and 14 % 7 = 0, so red is 0 here. Index i & 3 picks the channel of byte
    // i.
    const uint8_t expected[4] = { last.r, last.g, last.b, last.a };
    size_t coloured = 0;
    for (const auto& texture : device->Storage())
    {
        // A buffer of the wrong size fails before its bytes are compared. The tolerance of 1
        // allows for rounding of the colour to 8 bits.
        bool same = texture.second.size() == textureBytes;
        for (size_t i = 0; same && i < texture.second.size(); ++i)
            same = std::abs(int(texture.second[i]) - int(expected[i & 3])) <= 1;
        coloured += same ? 1 : 0;
    }
    RequireWork(coloured == size_t(kMaterials), "%zu of the %d uploaded textures hold the last round's colour", coloured, kMaterials);
    // Bytes per nanosecond times 1e3 gives MB/s: 42991616 bytes in 10 ms, or 1e7 ns, are about
    // 4299 MB/s.
    const double updateMBs = double(bytes) / bestUpdate * 1e3;
    const double copyMBs = double(bytes) / bestCopy * 1e3;
    std::printf("%d generated %dx%d RGBA32 textures, %zu bytes an update\n", kMaterials, 1 << kLog2Size, 1 << kLog2Size, bytes);
    std::printf("  integrating update: %.3f ms, %.0f MB/s   memcpy of the same bytes (anchor): %.3f ms, %.0f MB/s   ratio %.2f (target 0.5)\n",
                bestUpdate / 1e6, updateMBs, bestCopy / 1e6, copyMBs, updateMBs / copyMBs);

    // The worker must be idle before the objects it computes from are destroyed.
    WaitForIdleWorker(system);
    for (ProceduralAssets& a : assets)
    {
        DestroySingleObject(a.material);
        for (ProceduralTexture* texture : a.textures)
            DestroySingleObject(texture);
        DestroySingleObject(a.package);
    }
    SubstanceArchive::CleanupClass();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete device;
    return BenchmarkExitStatus();
}
