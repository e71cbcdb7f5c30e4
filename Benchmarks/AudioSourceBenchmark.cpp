// Two costs of audio sources, each next to its anchor from the same run:
// - 256 playing 3D sources that move every frame: microseconds per frame of their
//   parameter updates (position, velocity, cone, spatial blend, reverb send, spread
//   into their voices), next to setting the same values on the 256 kit channels
//   directly;
// - a script reading AudioSource.volume, in ns per call, next to the same script
//   reading Transform.position.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <vector>
#include "Benchmarks/ScriptBenchmarkRuntime.h"
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKitServices.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace
{
const int kSources = 256;
const int kFrames = 600;
const int kRuns = 7;
const int kCalls = 1000000;
const uint32_t kRate = 44100;

// Puts each source on its own circle, turning 0.01 radians per frame, with radii 2 to 17 and
// heights -1, 0 or 1. Source 17 at frame 0 has radius 3 and height 1. The place depends on the
// arguments alone, so both timed sides follow the same path and the check can work out where a
// voice should end.
Vector3f PlaceOf(int i, int frame)
{
    const double angle = 0.01 * frame + i * 0.37;
    const double radius = 2.0 + i % 16;
    return Vector3f(static_cast<float>(radius * std::cos(angle)), static_cast<float>(i % 3) - 1.0f, static_cast<float>(radius * std::sin(angle)));
}

// The engine's update of every source, µs per frame.
double SourceFrames(std::vector<AudioSource*>& sources)
{
    BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int frame = 0; frame < kFrames; ++frame)
    {
        for (int i = 0; i < kSources; ++i)
            sources[i]->QueryComponent<Transform>()->SetPosition(PlaceOf(i, frame));
        for (AudioSource* source : sources)
            source->DoUpdate();
    }
    return NanosecondsPer(start, BenchmarkClock::now(), kFrames) / 1000.0;
}

// The same values set straight on the kit channels, µs per frame.
double KitFrames(std::vector<AudioSource*>& sources)
{
    std::vector<FMOD::Channel*> channels;
    for (AudioSource* source : sources)
        channels.push_back(source->GetChannel()->GetFMODChannel());
    std::vector<Vector3f> last(kSources);
    BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int frame = 0; frame < kFrames; ++frame)
    {
        for (int i = 0; i < kSources; ++i)
            sources[i]->QueryComponent<Transform>()->SetPosition(PlaceOf(i, frame));
        for (int i = 0; i < kSources; ++i)
        {
            Transform& transform = *sources[i]->QueryComponent<Transform>();
            const Vector3f position = transform.GetPosition();
            // The factor 50 is one over the 0.02 s delta time that main sets, turning a step per
            // frame into a speed per second.
            const Vector3f velocity = (position - last[i]) * 50.0f;
            last[i] = position;
            FMOD_VECTOR pos = {position.x, position.y, position.z}, vel = {velocity.x, velocity.y, velocity.z}, cone = {0, 0, 1};
            FMOD_REVERB_CHANNELPROPERTIES reverb = {};
            channels[i]->set3DConeOrientation(&cone);
            channels[i]->set3DAttributes(&pos, &vel);
            channels[i]->set3DPanLevel(1.0f);
            // The reverb properties are read first so that only Room changes and the other fields
            // are written back as they were.
            channels[i]->getReverbProperties(&reverb);
            reverb.Room = 0;
            channels[i]->setReverbProperties(&reverb);
            channels[i]->set3DSpread(0.0f);
        }
    }
    return NanosecondsPer(start, BenchmarkClock::now(), kFrames) / 1000.0;
}

// Invokes a static script method that loops count times itself, so the cost of entering the script
// is spread over all the calls. Returns nanoseconds per call, or -1 if the script threw; in that
// case sum is 0, which fails the caller's check on it.
double ScriptLoop(MonoMethod* method, MonoObject* source, int count, float* sum = nullptr)
{
    // Mono takes a reference argument as the object pointer itself and a value type as a pointer
    // to its storage, hence the differing forms.
    void* arguments[] = {source, &count};
    MonoObject* exception = nullptr;
    BenchmarkClock::time_point start = BenchmarkClock::now();
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
    const double nanoseconds = NanosecondsPer(start, BenchmarkClock::now(), count);
    if (sum != nullptr)
        *sum = exception == nullptr && result != nullptr ? *static_cast<float*>(mono_object_unbox(result)) : 0.0f;
    return exception == nullptr ? nanoseconds : -1.0;
}

// Moves every source's voice away, so that the frames after must place it again.
void ScatterChannels(std::vector<AudioSource*>& sources)
{
    for (AudioSource* source : sources)
    {
        // A thousand units on each axis is far outside the circles of PlaceOf, so a voice that was
        // not placed again cannot pass for one that was.
        FMOD_VECTOR far = {1000, 1000, 1000}, still = {0, 0, 0};
        source->GetChannel()->GetFMODChannel()->set3DAttributes(&far, &still);
    }
}

// Each voice is where its source's transform was in the last frame.
void RequireChannelsPlaced(std::vector<AudioSource*>& sources, const char* side)
{
    int wrong = 0;
    for (int i = 0; i < kSources; ++i)
    {
        FMOD_VECTOR position = {0, 0, 0}, velocity = {0, 0, 0};
        sources[size_t(i)]->GetChannel()->GetFMODChannel()->get3DAttributes(&position, &velocity);
        // The last frame run is kFrames - 1, so 599. The three axis errors are added up and may
        // reach 0.001 in total.
        const Vector3f expected = PlaceOf(i, kFrames - 1);
        if (std::fabs(position.x - expected.x) + std::fabs(position.y - expected.y) + std::fabs(position.z - expected.z) > 1e-3f)
            ++wrong;
    }
    RequireWork(wrong == 0, "%s: %d of %d voices are not where their sources are", side, wrong, kSources);
}

// Called by nftw for each entry; a nonzero result from remove ends the walk early.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}

int main()
{
    ScriptBenchmarkRuntime runtime;
    if (!runtime.Start("/tmp/orlim-audio-source-benchmark-XXXXXX"))
        return 1;
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // is copied to folder only afterwards.
    char pattern[] = "/tmp/orlim-audio-source-sounds-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string folder = pattern;
    SetAudioFileRoot(folder);
    // The output is chosen before the audio manager wakes up below.
    FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_LOOPBACK);

    TimeManager* time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    SetManagerPtrInContext(kTimeManagerSlot, time);
    // KitFrames scales its velocities by 50 to match this step, so change the two together.
    time->SetDeltaTimeHack(0.02f);
    AudioManager* manager = static_cast<AudioManager*>(Object::Produce(AudioManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    // The rate and voice count are set before AwakeFromLoad, and 1024 voices leave ample room for
    // the 256 sources.
    manager->m_SampleRate = kRate;
    manager->m_VirtualVoiceCount = 1024;
    SetManagerPtrInContext(kAudioManagerSlot, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (manager->GetSoundManager() == nullptr)
        return 1;

    const std::string path = folder + "/tone.wav";
    std::vector<uint8_t> bytes = SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(kRate, 1, kRate, 440, 0.25), 1, kRate);
    SoundWriter::WriteFile(path.c_str(), bytes);
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // The channel count, rate and 16 bits repeat how the file was written just above; a change to
    // one needs the same change to the other.
    clip->SetDescription(SampleClip::kDecompressOnLoad, 1, kRate, 16, 1.0f, 0);
    StreamedResource resource;
    resource.m_Source = path;
    resource.m_Size = bytes.size();
    clip->SetResource(resource);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);

    Orlim::GameObject& ears = CreateGameObject("Listener", "Transform", nullptr);
    AddComponent(ears, "AudioListener");
    std::vector<AudioSource*> sources;
    for (int i = 0; i < kSources; ++i)
    {
        Orlim::GameObject& gameObject = CreateGameObject("Source", "Transform", nullptr);
        AudioSource& source = *static_cast<AudioSource*>(AddComponent(gameObject, "AudioSource"));
        source.SetAudioClip(clip);
        // Fully 3D, the same value KitFrames passes to set3DPanLevel. Looping keeps the voices
        // playing through all the runs.
        source.SetPanLevel(1.0f);
        source.SetLoop(true);
        source.Play();
        sources.push_back(&source);
    }
    manager->Update();
    // The timed loops and checks use these channels without testing them, so a source without one
    // ends the benchmark here.
    for (AudioSource* source : sources)
        if (!RequireWork(source->GetChannel().IsValid() && source->GetChannel()->GetFMODChannel() != nullptr, "a source got no kit channel"))
            return BenchmarkExitStatus();

    // Slot 0 holds the anchor and slot 1 the engine. The fastest run is kept because other load on
    // the machine can only add time; the test for run 0 replaces the starting zero.
    double best[2] = {0, 0};
    for (int run = 0; run < kRuns; ++run)
    {
        ScatterChannels(sources);
        const double kit = KitFrames(sources);
        RequireChannelsPlaced(sources, "kit channels");
        // Scattered again because the kit side has just left the voices at the very places the
        // check looks for, and the engine side would pass without doing anything.
        ScatterChannels(sources);
        const double engine = SourceFrames(sources);
        RequireChannelsPlaced(sources, "audio sources");
        best[0] = run == 0 || kit < best[0] ? kit : best[0];
        best[1] = run == 0 || engine < best[1] ? engine : best[1];
    }
    printf("%d moving 3D sources, %d frames per run, best of %d\n", kSources, kFrames, kRuns);
    printf("anchor: the same values set on the kit channels directly: %.1f us per frame\n", best[0]);
    printf("audio source parameter updates: %.1f us per frame, %.2f times the anchor\n", best[1], best[1] / best[0]);

    MonoClass* cases = runtime.ScriptClass("AudioBindingCases");
    MonoMethod* volume = cases != nullptr ? mono_class_get_method_from_name(cases, "VolumeGetters", 2) : nullptr;
    MonoMethod* position = cases != nullptr ? mono_class_get_method_from_name(cases, "PositionGetters", 2) : nullptr;
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(sources[0]);
    // The short loops of 1000 calls let Mono compile the methods before the timed loops and show
    // early whether either one throws.
    if (volume == nullptr || position == nullptr || ScriptLoop(volume, wrapper, 1000) < 0.0 || ScriptLoop(position, wrapper, 1000) < 0.0)
    {
        RequireWork(false, "script loops are missing or throw");
        return BenchmarkExitStatus();
    }
    double calls[2] = {0, 0};
    for (int run = 0; run < kRuns; ++run)
    {
        float positions = 0.0f, volumes = 0.0f;
        const double p = ScriptLoop(position, wrapper, kCalls, &positions);
        const double v = ScriptLoop(volume, wrapper, kCalls, &volumes);
        // Every call read the value: a million reads of volume 1 and of the first source's x.
        const float x = sources[0]->QueryComponent<Transform>()->GetPosition().x;
        // A float holds whole numbers exactly up to 16777216, so a million additions of 1 lose
        // nothing and a tolerance below 1 is enough.
        RequireWork(std::fabs(volumes - float(kCalls)) < 1.0f, "the volume reads sum to %g, not %d", volumes, kCalls);
        // Adding a fraction a million times in a float gathers rounding error, so this sum may be
        // up to 10% off. The first source rests at frame 599, where x is 2 * cos(5.99), about
        // 1.91, giving a sum near 1.9 million.
        RequireWork(std::fabs(positions - float(kCalls) * x) < 0.1f * std::fabs(float(kCalls) * x), "the position reads sum to %g, not about %g", positions,
                    float(kCalls) * x);
        calls[0] = run == 0 || p < calls[0] ? p : calls[0];
        calls[1] = run == 0 || v < calls[1] ? v : calls[1];
    }
    printf("script calls, %d per loop, best of %d\n", kCalls, kRuns);
    printf("anchor: Transform.position: %.2f ns per call\n", calls[0]);
    printf("AudioSource.volume: %.2f ns per call, %.2f times the anchor\n", calls[1], calls[1] / calls[0]);

    // Sources go before the listener, the clip and the managers. Each manager's slot is cleared
    // before the object is destroyed, so a lookup cannot return a dead one.
    for (AudioSource* source : sources)
        DestroyObjectHighLevel(&source->GetGameObject(), true);
    DestroyObjectHighLevel(&ears, true);
    DestroySingleObject(clip);
    SetManagerPtrInContext(kAudioManagerSlot, nullptr);
    DestroySingleObject(manager);
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);
    SetAudioFileRoot(std::string());
    // FTW_DEPTH visits the contents before the folder, as remove deletes only empty directories,
    // and FTW_PHYS keeps the walk from following symbolic links.
    nftw(folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    return runtime.Stop(BenchmarkExitStatus());
}
