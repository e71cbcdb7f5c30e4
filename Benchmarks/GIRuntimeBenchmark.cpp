// The realtime GI runtime's cost on the main thread: ms per frame of the GI hook with 100
// systems (8 x 8 texels in two 128 x 128 atlases) and one sun, unchanged and with the sun
// turning every frame, beside the same hook with realtime lightmaps off (same engine: the
// ratio is what realtime GI costs the frame). And the atlas upload in MB/s through
// Texture2D::Apply beside glTexSubImage2D of the same bytes (raw API).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include "Benchmarks/HeadlessWindowFrames.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIFastUpdates.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

namespace
{
    const int kSystems = 100;
    const int kAtlasSize = 128;
    const int kFrames = 200;

    // Stands in for rendering the objects: every texel is opaque mid grey, whatever the object
    // list holds. Each downsample step halves both sides, so 64 x 64 with downsample 1 fills 32 x
    // 32 = 1024 texels.
    bool GreyImage(int width, int height, const dynamic_array<AlbedoRendererObject>&, ColorRGBA32* output, int downsample, int, int, bool, const ChartMask*)
    {
        for (int i = 0; i < (width >> downsample) * (height >> downsample); ++i)
            output[i] = ColorRGBA32(128, 128, 128, 255);
        return true;
    }

    // Distinct indices give distinct hashes, and the + 1 keeps the first half from being zero for
    // index 0. The systems use 1 to 100 there and the atlases 1001 and 1002, so the two groups
    // never collide.
    Hash128 SystemHash(int i)
    {
        Hash128 hash;
        hash.hashData.u64[0] = uint64_t(i + 1);
        hash.hashData.u64[1] = 0x62656e6368;
        return hash;
    }

    // Times three rounds of kFrames calls and returns the mean per call of the fastest round. The
    // frame index starts at 0 again in each round, so the callback runs 600 times in all; the
    // update counts expected below rely on that.
    template<class Frame>
    double MillisecondsPerFrame(Frame frame)
    {
        double best = 1e30;
        for (int round = 0; round < 3; ++round)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int i = 0; i < kFrames; ++i)
                frame(i);
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), kFrames * 1e6));
        }
        return best;
    }
}

int main()
{
    HeadlessRendering rendering;
    if (!rendering.Start(64, 64, "GIRuntimeBenchmark"))
        return 1;
    if (!EnlightenRuntimeManager::IsAvailable())
        EnlightenRuntimeManager::InitializeClass();
    // Must be undone before leaving, as the end of main does by passing null for both functions.
    SetGIImageRenderFunctions(&GreyImage, &GreyImage);
    LightmapSettings* settings = LightTestScene::Produce<LightmapSettings>();
    settings->Reset();
    SetManagerPtrInContext(kLightmapSettingsSlot, settings);

    std::vector<GISystemDescription> descriptions;
    dynamic_array<EnlightenSystemInformation> systems(kMemTempAlloc);
    for (int i = 0; i < kSystems; ++i)
    {
        GISystemDescription system;
        system.hash = SystemHash(i);
        descriptions.push_back(system);
        EnlightenSystemInformation record;
        // Even systems go to atlas 0 and odd ones to atlas 1, 16 tiles of 8 texels to a row.
        // System 37 lands in atlas 1 as tile 18, at x = 18 % 16 * 8 = 16 and y = 18 / 16 * 8 = 8.
        // The 50 tiles of an atlas fill four rows at most, 32 of its 128 texels in height.
        record.atlasIndex = i % 2;
        record.atlasOffsetX = (i / 2) % 16 * 8;
        record.atlasOffsetY = (i / 2) / 16 * 8;
        // The same hash goes into the description written to disk, which ties this record to its
        // data.
        record.inputSystemHash = record.radiositySystemHash = system.hash;
        systems.push_back(record);
    }
    const std::string folder = rendering.folder + "/GI/Bench";
    if (!WriteGIDataFolder(folder, descriptions, {}))
        return 1;
    dynamic_array<EnlightenSystemAtlasInformation> atlases(kMemTempAlloc);
    for (int a = 0; a < 2; ++a)
    {
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = kAtlasSize;
        atlas.atlasHash = SystemHash(1000 + a);
        // Because systems alternate between the atlases, system 0 is the first in atlas 0 and
        // system 1 the first in atlas 1.
        atlas.firstSystemId = a;
        atlases.push_back(atlas);
    }
    EnlightenSceneMapping mapping;
    mapping.SetSystems(systems);
    mapping.SetSystemAtlases(atlases);
    // Built only after both the systems and the atlases are set, and before the mapping is handed
    // to the settings.
    mapping.BuildRemapTables();
    settings->SetEnlightenSceneMapping(mapping);

    LightTestScene lights;
    Light& sun = lights.AddLight(kLightDirectional, Vector3f(0, 5, 0), 10.0f, AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.2f));
    EnlightenRuntimeManager& gi = *EnlightenRuntimeManager::Get();
    gi.LoadRuntimeData(folder);
    // A few untimed updates come first, so that loading stays out of the measured frames. The
    // check after them stops the benchmark if the scene is not complete, as the timings would then
    // cover fewer systems.
    for (int i = 0; i < 5; ++i)
        GISceneManager::Get()->Update();
    if (!RequireWork(gi.GetSystems().size() == size_t(kSystems), "only %d of %d systems loaded", int(gi.GetSystems().size()), kSystems))
        return BenchmarkExitStatus();

    // Every hook with realtime lightmaps on updates the kit once; with them off, never.
    const auto requireUpdates = [&](const char* what, uint64_t before, uint64_t expected) {
        RequireWork(gi.GetUpdateCount() - before == expected, "%s: %llu kit updates over %d frames, not %llu", what,
                    (unsigned long long)(gi.GetUpdateCount() - before), 3 * kFrames, (unsigned long long)expected);
    };
    // The counter runs on across the whole benchmark, so its value is taken afresh before each
    // measured loop and only the difference is checked.
    uint64_t updates = gi.GetUpdateCount();
    const double unchanged = MillisecondsPerFrame([](int) { GISceneManager::Get()->Update(); });
    requireUpdates("unchanged", updates, 3 * kFrames);
    updates = gi.GetUpdateCount();
    const int outputVersion = gi.GetOutputTextureVersion();
    const double turning = MillisecondsPerFrame([&](int i) {
        // The angle grows by 0.001 radians a frame, from 1.0 to 1.199, and jumps back at the next
        // round, so no two frames in a row share a rotation.
        sun.GetGameObject().QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.0f + 0.001f * float(i)));
        GISceneManager::Get()->Update();
    });
    requireUpdates("turning sun", updates, 3 * kFrames);
    RequireWork(gi.GetOutputTextureVersion() != outputVersion, "the turning sun left the lighting output as it was");
    // Only this setting changes; the scene and its loaded systems stay, so the difference in time
    // is that of realtime lightmaps.
    settings->GetGISettings().m_EnableRealtimeLightmaps = false;
    updates = gi.GetUpdateCount();
    const double without = MillisecondsPerFrame([](int) { GISceneManager::Get()->Update(); });
    requireUpdates("realtime GI off", updates, 0);
    settings->GetGISettings().m_EnableRealtimeLightmaps = true;
    printf("GI hook, %d systems, unchanged: %.3f ms/frame; turning sun: %.3f ms/frame; realtime GI off (same engine): %.4f ms/frame; "
           "ratio time %.1f and %.1f; %llu kit updates\n",
           kSystems, unchanged, turning, without, unchanged / without, turning / without, (unsigned long long)gi.GetUpdateCount());

    Texture2D* atlas = gi.GetSystemTexture(SystemHash(0), 0);
    if (!RequireWork(atlas != nullptr, "no atlas texture for the first system"))
        return BenchmarkExitStatus();
    // The texels the uploads must carry, and the texture's bytes as the GL holds them.
    const bool bytesPerTexel4 = atlas->GetTextureFormat() == kTexFormatRGBA32 && atlas->GetWritableImageData() != nullptr;
    // The pattern goes straight into the texture's memory copy, where Apply has to pick it up.
    // Values wrap at 256: byte 20 holds 260 - 256 = 4.
    if (bytesPerTexel4)
        for (int i = 0; i < kAtlasSize * kAtlasSize * 4; ++i)
            atlas->GetWritableImageData()[i] = uint8_t(i * 13);
    // Reads level 0 back as RGBA bytes and compares all 128 * 128 * 4 = 65536 of them. It leaves
    // the texture bound.
    const auto uploaded = [](GLuint texture, const uint8_t* expected) {
        std::vector<uint8_t> read(size_t(kAtlasSize) * kAtlasSize * 4);
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        return memcmp(read.data(), expected, read.size()) == 0;
    };
    const double bytes = double(kAtlasSize) * kAtlasSize * 4;
    const int uploads = 500;
    // Uploads come in bursts: every tenth of the 200 calls makes 25, so a round makes 20 * 25 =
    // 500. glFinish keeps the GL's share of the work inside the timing.
    const double applyMs = MillisecondsPerFrame([&](int i) {
        if (i % (kFrames / 20) == 0)
            for (int k = 0; k < uploads / 20; ++k)
                atlas->Apply(false, false);
        glFinish();
    });
    RequireWork(bytesPerTexel4, "the atlas is not of 4-byte texels kept in memory");
    // The format test comes first, so the read-back is skipped when the atlas has no 4-byte texels
    // in memory to compare with.
    RequireWork(!bytesPerTexel4 || uploaded(GLuint(TextureIdMap::QueryNativeTexture(atlas->GetTextureID())), atlas->GetWritableImageData()),
                "Apply did not upload the atlas's texels");
    std::vector<uint8_t> texels(size_t(bytes), 7);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Storage is allocated before the timing, so the loop measures only updates of an existing
    // texture. The texture stays bound, as glTexSubImage2D writes to the bound one.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasSize, kAtlasSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const double rawMs = MillisecondsPerFrame([&](int i) {
        if (i % (kFrames / 20) == 0)
            for (int k = 0; k < uploads / 20; ++k)
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kAtlasSize, kAtlasSize, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glFinish();
    });
    // The read-back buffer starts out as zeros, so a read that wrote nothing would match here and
    // be caught. After that the sevens are restored for the real comparison.
    std::fill(texels.begin(), texels.end(), uint8_t(0));
    RequireWork(!uploaded(name, texels.data()), "the plain texture reads back as zeros");
    std::fill(texels.begin(), texels.end(), uint8_t(7));
    RequireWork(uploaded(name, texels.data()), "glTexSubImage2D did not upload the texels");
    glDeleteTextures(1, &name);
    // Each measured loop ran `uploads` uploads over kFrames calls.
    const double applyRate = bytes * uploads / (applyMs * kFrames * 1e-3) / 1e6, rawRate = bytes * uploads / (rawMs * kFrames * 1e-3) / 1e6;
    // The rates count 10^6 bytes to a megabyte. A mean of 0.1 ms per call is 20 ms a round, and
    // 500 uploads of 65536 bytes in that time make about 1638 MB/s.
    printf("Atlas upload %dx%d: %.0f MB/s; glTexSubImage2D (raw API): %.0f MB/s; ratio %.2f\n", kAtlasSize, kAtlasSize, applyRate, rawRate,
           applyRate / rawRate);

    // The lights, the settings slot and the image functions are released before the GI manager is
    // cleaned up. The rendering object, declared first in main, is destroyed last.
    lights.Clear();
    SetManagerPtrInContext(kLightmapSettingsSlot, nullptr);
    SetGIImageRenderFunctions(nullptr, nullptr);
    EnlightenRuntimeManager::CleanupClass();
    return BenchmarkExitStatus();
}
