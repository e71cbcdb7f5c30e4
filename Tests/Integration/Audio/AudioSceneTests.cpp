// A headless player over a generated data folder whose first scene holds a
// listener, audio sources and a script that starts one of them late; what they
// play is rendered through the kit's loopback output into memory.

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
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Integration/AudioDataFolder.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/SoundWriter/SoundWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace fs = std::filesystem;

namespace
{
const uint32_t kRate = 44100;
const unsigned int kBlock = 1024;

bool QuietConsole(LogType, const char*, va_list) { return false; }

AudioSource& AddSource(DataFolderWriter& writer, const char* name, const Vector3f& position, AudioClip& clip, bool playOnAwake)
{
    Orlim::GameObject& gameObject = writer.CreateGameObject(0, name);
    gameObject.QueryComponent<Transform>()->SetPosition(position);
    AudioSource& source = *static_cast<AudioSource*>(writer.AddComponent(0, gameObject, AudioSource::GetClassIDStatic()));
    source.SetAudioClip(&clip);
    source.SetPlayOnAwake(playOnAwake);
    source.SetLoop(true);
    source.SetPanLevel(1.0f);
    source.SetRolloffMode(kRolloffLogarithmic);
    source.SetMinDistance(1.0f);
    return source;
}

// The scene: the listener at the origin, a looping 1 kHz source 2 m ahead that
// plays on awake, the same source 1 m ahead that waits, and a source whose script
// (disabled until the test enables it) starts it late.
void WriteAudioDataFolder(const fs::path& data)
{
    CopyTestAssemblies(data);
    const std::vector<uint8_t> tone = SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(kRate, 1, kRate, 1000.0, 0.5), 1, kRate);
    // The sound sits inside a larger resource file, as a build keeps it.
    std::vector<uint8_t> resource(512 + tone.size(), 0);
    std::copy(tone.begin(), tone.end(), resource.begin() + 512);
    ASSERT_TRUE(SoundWriter::WriteFile((data / "sounds.resource").c_str(), resource));

    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    {
        DataFolderWriter writer(data.string());
        writer.AddScene("Assets/Audio.scene");
        AddScriptingAndAudioManagers(writer, kRate);
        AudioClip* clip = AddToneClip(writer, "sounds.resource", 512, tone.size(), kRate);

        writer.AddComponent(0, writer.CreateGameObject(0, "Ears"), AudioListener::GetClassIDStatic());
        AddSource(writer, "Far", Vector3f(0, 0, 2), *clip, true);
        AddSource(writer, "Near", Vector3f(0, 0, 1), *clip, false);
        AudioSource& late = AddSource(writer, "Late", Vector3f(0, 0, 1), *clip, false);
        ASSERT_NE(AddDisabledScript(writer, late.GetGameObject(), "DelayedAudioStart"), nullptr);
        ASSERT_TRUE(writer.Write());
    }
    // The built-in resources a built game carries beside its data.
    ASSERT_TRUE(WriteBuiltinResources((data.parent_path() / "Contents").string()));
    CleanupEngine();
    CleanupPersistentManager();
}

}

TEST(AudioScene, SourcesOfALoadedSceneAreHeardWhereAndWhenTheyPlay)
{
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("Audio-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path data = root / "Data";
    const std::string savedDirectory = File::GetCurrentDirectory();
    WriteAudioDataFolder(data);

    FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_LOOPBACK);
    // The player was not started from a bundle around this folder: name it as the audio files' home.
    SetAudioFileRoot(data.string());
    SetIsBatchmode(true);
    SetLogEntryHandler(&QuietConsole);
    ASSERT_TRUE(InitializeMonoFromMain({(data / "Managed").string()}, (root / "Contents/Data/Managed/etc").string(), 0, nullptr));
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data.string(), (root / "Contents").string()));
    ASSERT_TRUE(PlayerInitEngineGraphics(true));
    SwitchToBatchmode();
    PlayerLoadFirstScene();
    PlayerInitState();
    ASSERT_NE(GetAudioManagerPtr(), nullptr);
    ASSERT_NE(GetAudioManager().GetSoundManager(), nullptr) << "the kit runs on the loopback output";

    AudioSource* far = FindOnGameObject<AudioSource>("Far");
    AudioSource* near = FindOnGameObject<AudioSource>("Near");
    AudioSource* late = FindOnGameObject<AudioSource>("Late");
    VezeVezozazuv* script = FindOnGameObject<VezeVezozazuv>("Late");
    ASSERT_TRUE(far != nullptr && near != nullptr && late != nullptr && script != nullptr);
    ASSERT_TRUE(far->GetChannel().IsValid()) << "plays on awake";
    EXPECT_FALSE(near->GetChannel().IsValid());

    PlayerLoop(true);
    PlayerLoop(true);
    const double farLevel = Rms(RenderAtListener(kRate / 2));
    far->Stop(true);
    near->Play();
    PlayerLoop(true);
    const double nearLevel = Rms(RenderAtListener(kRate / 2));
    EXPECT_GT(nearLevel, 0.1);
    EXPECT_NEAR(farLevel / nearLevel, 0.5, 0.005) << "twice the distance, half the level";
    near->Stop(true);
    PlayerLoop(true);
    RenderAtListener(kBlock);

    // The script asks for its source half a second of DSP time from now.
    const uint64_t asked = GetAudioManager().GetRealDSPTime();
    script->SetEnabled(true);
    PlayerLoop(true);
    PlayerLoop(true);
    ASSERT_TRUE(late->GetChannel().IsValid());
    const std::vector<float> out = RenderAtListener(kRate);
    int first = -1;
    for (size_t i = 0; i < out.size() && first < 0; ++i)
        if (out[i] != 0.0f)
            first = static_cast<int>(i / 2);
    // Nothing was mixed since the call: the rendered frames count from it.
    ASSERT_GE(first, 0);
    EXPECT_EQ(GetAudioManager().GetRealDSPTime(), asked + kRate);
    EXPECT_NEAR(first, kRate / 2.0, kBlock);

    // The runtime's root domain goes at the program's end, once the results are reported.
    EXPECT_TRUE(PlayerCleanupBeforeExit(false));
    File::SetCurrentDirectory(savedDirectory);
    SetIsBatchmode(false);
    SetLogEntryHandler(nullptr);
    FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_AUTODETECT);
    SetAudioFileRoot(std::string());
    fs::remove_all(root);
}
