// A low-pass filter stored in a scene beside an audio source cuts that source's high tone at
// the listener, from the cutoff the file holds, while a low tone through the same filter and
// the high tone from a source without one are heard at full level.

#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tests/Integration/AudioDataFolder.h"
#include "Tests/Integration/AudioLoopbackPlayer.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace fs = std::filesystem;

namespace
{
const uint32_t kRate = 44100;

AudioSource& AddSource(DataFolderWriter& writer, const char* name, AudioClip& clip, bool lowPass)
{
    Orlim::GameObject& gameObject = writer.CreateGameObject(0, name);
    gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 1));
    AudioSource& source = *static_cast<AudioSource*>(writer.AddComponent(0, gameObject, AudioSource::GetClassIDStatic()));
    source.SetAudioClip(&clip);
    source.SetPlayOnAwake(false);
    source.SetLoop(true);
    if (lowPass)
    {
        AudioLowPassFilter* filter = static_cast<AudioLowPassFilter*>(writer.AddComponent(0, gameObject, AudioLowPassFilter::GetClassIDStatic()));
        EXPECT_NE(filter, nullptr);
        if (filter != nullptr)
            filter->SetCutoffFrequency(500);
    }
    return source;
}

// The listener at the origin; 1 m ahead, an 8 kHz tone through a low-pass filter of cutoff
// 500 Hz, the same tone without a filter, and a 100 Hz tone through the same kind of filter.
void WriteLowPassDataFolder(const fs::path& data)
{
    CopyTestAssemblies(data);
    const std::vector<uint8_t> high = SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(kRate, 1, kRate, 8000.0, 0.5), 1, kRate);
    const std::vector<uint8_t> low = SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(kRate, 1, kRate, 100.0, 0.5), 1, kRate);
    std::vector<uint8_t> resource(high);
    resource.insert(resource.end(), low.begin(), low.end());
    ASSERT_TRUE(SoundWriter::WriteFile((data / "sounds.resource").c_str(), resource));

    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    {
        DataFolderWriter writer(data.string());
        writer.AddScene("Assets/LowPass.scene");
        AddScriptingAndAudioManagers(writer, kRate);
        AudioClip* highClip = AddToneClip(writer, "sounds.resource", 0, high.size(), kRate);
        AudioClip* lowClip = AddToneClip(writer, "sounds.resource", high.size(), low.size(), kRate);
        writer.AddComponent(0, writer.CreateGameObject(0, "Ears"), AudioListener::GetClassIDStatic());
        AddSource(writer, "High Filtered", *highClip, true);
        AddSource(writer, "High Plain", *highClip, false);
        AddSource(writer, "Low Filtered", *lowClip, true);
        ASSERT_TRUE(writer.Write());
    }
    ASSERT_TRUE(WriteBuiltinResources((data.parent_path() / "Contents").string()));
    CleanupEngine();
    CleanupPersistentManager();
}

// The level the listener hears of the source alone, after it has settled.
double LevelOf(AudioSource& source)
{
    source.Play();
    PlayerLoop(true);
    PlayerLoop(true);
    RenderLoopback(kRate / 10);
    const double level = Rms(RenderLoopback(kRate / 2));
    source.Stop(true);
    PlayerLoop(true);
    RenderLoopback(1024);
    return level;
}
}

TEST(StoredLowPassFilter, CutsItsSourcesHighToneAtTheListener)
{
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("LowPass-" + std::to_string(getpid()));
    fs::remove_all(root);
    WriteLowPassDataFolder(root / "Data");
    std::string savedDirectory;
    ASSERT_TRUE(StartLoopbackPlayer(root, savedDirectory)) << "the kit runs on the loopback output";

    AudioSource* highFiltered = FindComponentOn<AudioSource>("High Filtered");
    AudioSource* highPlain = FindComponentOn<AudioSource>("High Plain");
    AudioSource* lowFiltered = FindComponentOn<AudioSource>("Low Filtered");
    ASSERT_TRUE(highFiltered != nullptr && highPlain != nullptr && lowFiltered != nullptr);

    const double plain = LevelOf(*highPlain);
    const double filtered = LevelOf(*highFiltered);
    const double low = LevelOf(*lowFiltered);
    EXPECT_GT(plain, 0.1);
    // Four octaves above the cutoff a resonant low-pass leaves a few percent of the tone.
    EXPECT_LT(filtered, 0.1 * plain) << filtered << " of " << plain;
    // Far below the cutoff the filter passes the tone.
    EXPECT_GT(low, 0.8 * plain) << low << " of " << plain;

    StopLoopbackPlayer(savedDirectory);
    fs::remove_all(root);
}
