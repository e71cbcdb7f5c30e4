/*
 * Plays arbitrary bytes as an Ogg movie, either handed over whole or arriving as a download, with
 * or without sound, and builds seed movies for those cases. Each run resets a shared fake clock,
 * puts its audio manager in the context, sets up the texture and an optional voice, and steps time
 * forward by hand. A download is played twice, first with part of the data and then with all of
 * it. Teardown runs from the voice to the texture to the clip, and then the previous audio manager
 * returns to its slot.
 */
#include "Fuzz/MovieReadFuzzTarget.h"

#include <cstring>
#include "Fuzz/FuzzAudioManager.h"
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/SerializedFileFuzzTarget.h"
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Testing/ChosenDownload.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tools/MovieWriter/MovieWriter.h"

namespace
{
double gMovieFuzzNow = 0.0;

// Frames the codec would need gigabytes for are outside what this target looks at: the
// decoder's allocation failing is libtheora's to report.
bool DeclaresHugeFrame(const uint8_t* bytes, size_t size)
{
    static const uint8_t kMagic[7] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
    // The identification header sits somewhere inside an Ogg page, so every offset is tried. The
    // bound keeps bytes[i + 13] inside the input, and fewer than 14 bytes never enter the loop.
    for (size_t i = 0; i + 14 <= size; ++i)
        if (std::memcmp(bytes + i, kMagic, sizeof(kMagic)) == 0)
        {
            const uint32_t macroblocksWide = uint32_t(bytes[i + 10]) << 8 | bytes[i + 11];
            const uint32_t macroblocksHigh = uint32_t(bytes[i + 12]) << 8 | bytes[i + 13];
            // A Theora macroblock is 16x16 pixels, so the limit equals a 2048x2048 frame: 128 *
            // 128 = 16384 still passes, while 129 * 128 = 16512 is skipped.
            if (uint64_t(macroblocksWide) * macroblocksHigh > 16384)
                return true;
        }
    return false;
}

// The engine's object model, a time manager on a clock the runs move, and one audio
// manager on the loopback output, put in the context only while a run plays sound.
TimeManager& Time()
{
    // The setup runs on the first call only; later calls return the same manager, whose time
    // source reads gMovieFuzzNow.
    static TimeManager* s_Time = []() {
        StartSerializedFileFuzzEngine();
        StartFuzzBatchDelete();
        TimeManager* time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
        time->SetTimeSource([] { return gMovieFuzzNow; });
        time->m_RealZeroTime = 0.0;
        // Another target's manager in the slot goes: nothing but the context holds it.
        if (Object* previous = GetManagerPtrFromContext(kTimeManagerSlot))
            DestroySingleObject(previous);
        SetManagerPtrInContext(kTimeManagerSlot, time);
        return time;
    }();
    return *s_Time;
}

AudioManager* Audio()
{
    static AudioManager* s_Manager = CreateLoopbackFuzzAudioManager();
    return s_Manager;
}

// What an audio source does for a movie's clip: a fresh stream of the clip and a voice
// on it that the movie follows.
void StartSound(MovieTexture& texture, AudioClip& clip, SoundChannel& voice)
{
    texture.SetMovieAudioClip(&clip);
    // With no sound the voice stays unset, and the movie plays on without one to follow.
    SoundHandle sound = clip.CreateSound();
    if (sound.IsNull())
        return;
    voice = sound.CreateChannel(false);
    texture.GetMoviePlayback().SetAudioChannel(voice);
}

void PlayFor(MovieTexture& texture, AudioManager* audio, int steps)
{
    static float out[1024 * 2];
    for (int i = 0; i < steps; ++i)
    {
        // Each step is 50 ms, so 30 steps cover 1.5 s, well past the 0.3 s of the sound-only seed.
        // The clock moves first, so the movie and then the mixer work at the new time.
        gMovieFuzzNow += 0.05;
        Time().SetTime(gMovieFuzzNow);
        if (texture.IsPlaying())
            texture.Update();
        if (audio != nullptr)
        {
            audio->GetSoundManager()->Update();
            FMOD_Control_RenderLoopback(audio->GetFMODSystem(), out, 1024);
        }
    }
}

// ReadyToPlay's answer is ignored, so movies that are not ready go through the same calls. The
// second start covers playing after a stop, and the rewind comes before any second round.
void Play(MovieTexture& texture, AudioManager* audio)
{
    texture.ReadyToPlay();
    texture.GetMoviePlayback().GetMovieBitrate();
    texture.Play();
    PlayFor(texture, audio, 30);
    texture.Stop();
    texture.UploadToGfxDevice();
    texture.Play();
    PlayFor(texture, audio, 5);
    texture.Pause();
    texture.Rewind();
}
}

void FuzzMovieReadOnce(const uint8_t* bytes, size_t size)
{
    if (size < 2 || DeclaresHugeFrame(bytes, size))
        return;
    // Starts the engine on the first run, so it has to come before the context and object calls
    // below.
    Time();
    const bool sound = (bytes[0] & 1) != 0;
    const bool loop = (bytes[0] & 2) != 0;
    const bool download = (bytes[0] & 4) != 0;
    AudioManager* audio = sound ? Audio() : nullptr;
    if (audio != nullptr && audio->GetFMODSystem() == nullptr)
        audio = nullptr;
    Object* previousAudio = GetManagerPtrFromContext(kAudioManagerSlot);
    // Silent runs put null in the slot. A return added between here and the restore at the end
    // would leave this run's manager behind.
    SetManagerPtrInContext(kAudioManagerSlot, audio);
    gMovieFuzzNow = 0.0;
    Time().SetTime(0.0);

    std::vector<uint8_t> data(bytes + 2, bytes + size);
    // 255 stands for a finished download, since 255 / 256 would fall short of the whole. With 160,
    // progress is 0.625 and 625 of 1000 bytes have arrived.
    const float progress = bytes[1] == 255 ? 1.0f : float(bytes[1]) / 256.0f;
    // Declared before the texture is made, so the download outlives the texture that streams from
    // it.
    ChosenDownload source("http://host/movie.ogv", data, progress);
    source.Arrive(bytes[1] == 255 ? data.size() : data.size() * bytes[1] / 256, progress);

    MovieTexture* texture = static_cast<MovieTexture*>(Object::Produce(MovieTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->Reset();
    AudioClip* clip = nullptr;
    if (download)
    {
        texture->InitStream(&source);
        clip = texture->GetMovieAudioClip();
    }
    else
    {
        texture->SetMovieData(data.data(), data.size());
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    texture->SetLoop(loop);
    SoundChannel voice;
    if (audio != nullptr)
    {
        // A download may already have brought its own clip; otherwise one is made here. Either way
        // this run destroys it at the end.
        if (clip == nullptr)
            clip = static_cast<AudioClip*>(Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        if (texture->ReadyToPlay() || texture->IsLoaded())
            StartSound(*texture, *clip, voice);
    }
    Play(*texture, audio);
    if (download)
    {
        // The rest arrives on the same texture, so playback goes from partial to complete data
        // without a fresh load.
        source.Arrive(data.size(), 1.0f);
        Play(*texture, audio);
    }
    // The voice and its stream go before the clip their reads name.
    if (voice.IsValid())
        voice->Stop();
    voice = SoundChannel();
    if (audio != nullptr)
        audio->GetSoundManager()->Update();
    DestroySingleObject(texture);
    if (clip != nullptr)
        DestroySingleObject(clip);
    SetManagerPtrInContext(kAudioManagerSlot, previousAudio);
}

std::vector<std::vector<uint8_t> > MovieReadFuzzSeeds()
{
    using MovieWriter::MovieDescription;
    MovieDescription picture;
    picture.frames = 6;
    picture.quality = 20;
    picture.luma = [](int frame, int x, int y) { return uint8_t(16 + ((x + y + frame * 9) & 0x7F)); };
    MovieDescription both = picture;
    both.audioChannels = 2;
    both.audioRate = 22050;
    both.audioQuality = 0.0f;
    MovieDescription soundOnly;
    soundOnly.video = false;
    soundOnly.audioChannels = 1;
    soundOnly.audioSeconds = 0.3;
    soundOnly.vorbisComments = {"DURATION=0.3"};
    MovieDescription cropped = picture;
    // Theora codes whole 16x16 macroblocks, so a 37x21 picture at an offset covers only part of
    // the coded frame.
    cropped.width = 37;
    cropped.height = 21;
    cropped.offsetX = 4;
    cropped.offsetY = 6;
    cropped.theoraComments = {"DURATION=0.24"};
    const std::vector<uint8_t> movies[4] = {MovieWriter::WriteOggMovie(picture), MovieWriter::WriteOggMovie(both), MovieWriter::WriteOggMovie(soundOnly),
                                            MovieWriter::WriteOggMovie(cropped)};
    // Flags: 1 sound on a voice, 2 loop, 4 from a download; the second byte how much arrived.
    struct Seed { uint8_t flags; uint8_t arrived; int movie; };
    // The last number indexes movies: {5, 160, 1} is the movie with picture and sound, played with
    // a voice from a download that starts at 62.5 percent.
    const Seed kSeeds[] = {{0, 255, 0}, {2, 255, 3}, {1, 255, 1}, {3, 255, 1}, {1, 255, 2}, {4, 255, 0}, {5, 160, 1}, {7, 255, 3}};
    std::vector<std::vector<uint8_t> > seeds;
    for (const Seed& seed : kSeeds)
    {
        std::vector<uint8_t> bytes = {seed.flags, seed.arrived};
        bytes.insert(bytes.end(), movies[seed.movie].begin(), movies[seed.movie].end());
        seeds.push_back(bytes);
    }
    return seeds;
}

bool WriteMovieReadFuzzSeeds(const std::string& folder)
{
    return WriteSeedFiles(folder, MovieReadFuzzSeeds());
}
