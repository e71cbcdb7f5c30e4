#include "Fuzz/DownloadClipFuzzTarget.h"

#include "Fuzz/FuzzAudioManager.h"
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/SerializedFileFuzzTarget.h"
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Testing/ChosenDownload.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace
{
struct Selection
{
    const char* url;
    int type;
};

// Types from the URL and given ones, the tracker and unsupported ones among them.
const Selection kSelections[8] = {
    {"http://host/a.wav", 0}, {"http://host/a.ogg", 0}, {"http://host/a.mod", 0}, {"http://host/a", AudioClip::kTypeWAV},
    {"http://host/a", AudioClip::kTypeOggVorbis}, {"http://host/a.xm", 0}, {"http://host/a.it", AudioClip::kTypeS3M}, {"http://host/a.mp3", 0},
};

// One audio manager on the loopback output for every run, put in the context only
// while a run needs it. Clips that are not streamed are decoded whole at its rate when
// made (tracker modules rendered whole took two thirds of each run at 44.1 kHz).
AudioManager* Audio()
{
    static AudioManager* s_Manager = []() -> AudioManager* {
        StartSerializedFileFuzzEngine();
        StartFuzzBatchDelete();
        return CreateLoopbackFuzzAudioManager(8000);
    }();
    return s_Manager;
}

// Scripts read the samples of a clip that is neither streamed nor kept compressed: the
// others refuse by how they were made, whatever the bytes.
void Hear(AudioClip& clip, AudioManager& manager, bool samplesReadable)
{
    float samples[256];
    if (samplesReadable)
        clip.GetData(samples, 128, 0);
    SoundChannel voice = clip.AllocateChannel(false, 0);
    if (!voice.IsValid())
        return;
    static float out[2048 * 2];
    FMOD_Control_RenderLoopback(manager.GetFMODSystem(), out, 2048);
    voice->Stop();
}
}

void FuzzDownloadClipOnce(const uint8_t* bytes, size_t size)
{
    if (size < 2)
        return;
    AudioManager* manager = Audio();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    Object* previous = GetManagerPtrFromContext(kAudioManagerSlot);
    SetManagerPtrInContext(kAudioManagerSlot, manager);

    const Selection& selection = kSelections[bytes[0] & 7];
    const bool stream = (bytes[0] & 8) != 0;
    const bool compressed = (bytes[0] & 16) != 0;
    std::vector<uint8_t> data(bytes + 2, bytes + size);
    const size_t arrived = bytes[1] == 255 ? data.size() : data.size() * bytes[1] / 256;
    const float progress = bytes[1] == 255 ? 1.0f : static_cast<float>(bytes[1]) / 256.0f;
    ChosenDownload download(selection.url, std::move(data), progress);
    download.Arrive(arrived, progress);

    AudioModule module;
    if (AudioClip* clip = module.CreateAudioClipFromWWW(download, stream, compressed, selection.type))
    {
        if (clip->ReadyToPlay())
            Hear(*clip, *manager, !stream && !compressed);
        download.Arrive(size - 2, 1.0f);
        if (clip->ReadyToPlay())
            Hear(*clip, *manager, !stream && !compressed);
        DestroySingleObject(clip);
    }
    manager->GetSoundManager()->Update();
    SetManagerPtrInContext(kAudioManagerSlot, previous);
}

std::vector<std::vector<uint8_t> > DownloadClipFuzzSeeds()
{
    const std::vector<uint8_t> wav = SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(2205, 1, 44100, 440.0, 0.5), 1, 44100);
    const std::vector<uint8_t> ogg = SoundWriter::EncodeOggVorbis(SoundWriter::MakeSineFloat(4410, 2, 44100, 440.0, 0.5), 2, 44100, 0.2f);
    const std::vector<uint8_t> module = SoundWriter::WriteTrackerModule();
    struct Seed { uint8_t selection; uint8_t arrived; const std::vector<uint8_t>* bytes; };
    const Seed kSeeds[] = {
        {0, 255, &wav}, {0 | 8, 128, &wav}, {3 | 16, 255, &wav}, {1, 255, &ogg}, {4 | 8, 64, &ogg}, {1 | 16, 200, &ogg}, {2, 255, &module}, {2 | 8, 255, &module},
    };
    std::vector<std::vector<uint8_t> > seeds;
    for (const Seed& seed : kSeeds)
    {
        std::vector<uint8_t> bytes = {seed.selection, seed.arrived};
        bytes.insert(bytes.end(), seed.bytes->begin(), seed.bytes->end());
        seeds.push_back(bytes);
    }
    return seeds;
}

bool WriteDownloadClipFuzzSeeds(const std::string& folder)
{
    return WriteSeedFiles(folder, DownloadClipFuzzSeeds());
}
