// A headless player over a generated data folder whose scene plays a looping tone
// into the "SFX" group of a stored mixer; a script moves the mixer to its silent
// snapshot over one second, and the mix is rendered through the kit's loopback
// output into memory.

#include <gtest/gtest.h>
#include <cmath>
#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKitServices.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Integration/ScriptedBatchPlayer.h"
#include "Tests/Integration/AudioDataFolder.h"
#include "Tools/AudioMixerWriter/AudioMixerAssetWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace fs = std::filesystem;

namespace
{
const uint32_t kRate = 44100;
const double kFrameStep = 0.1;
double s_Clock = 0.0;
double FixedClock() { return s_Clock; }
void NoSleep(double) {}
bool Quiet(LogType, const char*, va_list) { return false; }

// Master → "SFX"; "Loud" leaves both at 0 dB, "Silent" takes SFX to -80 dB.
AudioMixerDescription MasterAndSFX()
{
    AudioMixerDescription mixer;
    mixer.groups = {{"Master", -1, 0, 1, false, false, false, OrlimGUID(7, 1, 0, 0)}, {"SFX", 0, 2, 3, false, false, false, OrlimGUID(7, 2, 0, 0)}};
    mixer.snapshots = {{"Loud", {0.0f, 1.0f, 0.0f, 1.0f}, {}, {}, OrlimGUID(7, 9, 0, 0)},
                       {"Silent", {0.0f, 1.0f, -80.0f, 1.0f}, {}, {}, OrlimGUID(7, 10, 0, 0)}};
    return mixer;
}

// The listener, and a looping 2D tone that plays on awake into "SFX" with the
// transition script (disabled until the test enables it) beside it.
void WriteMixerDataFolder(const fs::path& data)
{
    CopyTestAssemblies(data);
    const std::vector<uint8_t> tone = SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(kRate, 1, kRate, 441.0, 0.5), 1, kRate);
    ASSERT_TRUE(SoundWriter::WriteFile((data / "tone.resource").c_str(), tone));

    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    {
        DataFolderWriter writer(data.string());
        writer.AddScene("Assets/Mixer.scene");
        AddScriptingAndAudioManagers(writer, kRate);
        AudioClip* clip = AddToneClip(writer, "tone.resource", 0, tone.size(), kRate);

        const AudioMixerAssets mixer = CreateAudioMixerAssets("Mixer", MasterAndSFX(), [&writer](int classID) { return writer.Create(classID); });
        ASSERT_TRUE(mixer.constantAccepted);
        writer.AddSharedAsset(0, *mixer.mixer);
        for (AudioMixerGroup* group : mixer.groups)
            writer.AddSharedAsset(0, *group);
        for (AudioMixerSnapshot* snapshot : mixer.snapshots)
            writer.AddSharedAsset(0, *snapshot);

        writer.AddComponent(0, writer.CreateGameObject(0, "Ears"), AudioListener::GetClassIDStatic());
        Orlim::GameObject& speaker = writer.CreateGameObject(0, "Speaker");
        AudioSource& source = *static_cast<AudioSource*>(writer.AddComponent(0, speaker, AudioSource::GetClassIDStatic()));
        source.SetAudioClip(clip);
        source.SetPlayOnAwake(true);
        source.SetLoop(true);
        source.SetPanLevel(0.0f);
        source.SetOutputAudioMixerGroup(mixer.groups[1]);
        ASSERT_NE(AddDisabledScript(writer, speaker, "MixerSnapshotTransition"), nullptr);
        ASSERT_TRUE(writer.Write());
    }
    // The built-in resources a built game carries beside its data.
    ASSERT_TRUE(WriteBuiltinResources((data.parent_path() / "Contents").string()));
    CleanupEngine();
    CleanupPersistentManager();
}

template<class T>
T* FindOne()
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(T::GetClassIDStatic(), &found);
    return found.size() == 1 ? static_cast<T*>(found[0]) : nullptr;
}

// The level of what the mix gives after the fader's ramp of the first blocks.
double SettledLevel()
{
    const unsigned int kSettle = 2048, kMeasured = 8192;
    std::vector<float> out(static_cast<size_t>(kSettle + kMeasured) * 2, 0.0f);
    EXPECT_TRUE(FMOD_Control_RenderLoopback(GetAudioManager().GetFMODSystem(), out.data(), kSettle + kMeasured));
    double sum = 0.0;
    for (size_t i = static_cast<size_t>(kSettle) * 2; i < out.size(); ++i)
        sum += double(out[i]) * out[i];
    return std::sqrt(sum / (static_cast<double>(kMeasured) * 2));
}

void PlayFrames(int count)
{
    for (int frame = 0; frame < count; ++frame)
    {
        s_Clock += kFrameStep;
        PlayerLoop(true);
    }
}
}

TEST(AudioMixerScene, AScriptedSnapshotTransitionFadesTheGroupItsSourcePlaysInto)
{
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("AudioMixer-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path data = root / "Data";
    const std::string savedDirectory = File::GetCurrentDirectory();
    WriteMixerDataFolder(data);

    FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_LOOPBACK);
    SetAudioFileRoot(data.string());
    SetLogEntryHandler(&Quiet);
    s_Clock = 0.0;
    ASSERT_TRUE(StartScriptedBatchPlayer(root, data, &FixedClock, &NoSleep));
    ASSERT_NE(GetAudioManager().GetSoundManager(), nullptr) << "the kit runs on the loopback output";

    AudioSource* source = FindOne<AudioSource>();
    AudioMixer* mixer = FindOne<AudioMixer>();
    VezeVezozazuv* script = FindOne<VezeVezozazuv>();
    ASSERT_TRUE(source != nullptr && mixer != nullptr && script != nullptr);
    ASSERT_TRUE(source->GetChannel().IsValid()) << "plays on awake";
    PlayFrames(2);
    ASSERT_NE(mixer->GetRuntime(), nullptr);
    const audio::mixer::AudioMixerMemory& runtime = *mixer->GetRuntime();
    EXPECT_EQ(runtime.currentSnapshot, 0);
    const double loud = SettledLevel();
    ASSERT_GT(loud, 0.1) << "the tone reaches the output through the mixer";

    // The script starts in the first of these frames, and the audio update of that
    // frame already moves the transition along by its time step.
    script->SetEnabled(true);
    PlayFrames(5);
    EXPECT_NEAR(runtime.transitionProgress, 0.5f, 1e-4f);
    EXPECT_EQ(runtime.currentSnapshot, 1) << "the script moved the mixer to its silent snapshot";
    EXPECT_NEAR(runtime.transitionDuration, 1.0f, 1e-6f);
    // Halfway in decibels: -40 dB.
    EXPECT_NEAR(SettledLevel() / loud, 0.01, 0.01 * 0.02);

    PlayFrames(5);
    EXPECT_EQ(runtime.transitionProgress, 1.0f);
    EXPECT_EQ(SettledLevel(), 0.0) << "silence at the end";

    // The runtime's root domain goes at the program's end, once the results are reported.
    EXPECT_TRUE(PlayerCleanupBeforeExit(false));
    File::SetCurrentDirectory(savedDirectory);
    SetIsBatchmode(false);
    SetLogEntryHandler(nullptr);
    FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_AUTODETECT);
    SetAudioFileRoot(std::string());
    fs::remove_all(root);
}
