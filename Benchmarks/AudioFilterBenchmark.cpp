// Two costs of audio filters, each next to its anchor from the same run:
// - 64 looping voices, each source with the six built-in filters (low-pass,
//   high-pass, echo, chorus, distortion, reverb) on its chain, rendered on the
//   loopback output: the real-time factor (seconds of sound per second of work),
//   next to the same 64 voices without filters;
// - one 1024-frame stereo block through a script filter (copy in, OnAudioFilterRead,
//   copy out), in µs per block, next to a kit unit that passes the block through.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <vector>
#include "Benchmarks/ScriptBenchmarkRuntime.h"
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitServices.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace
{
const int kVoices = 64;
// Two seconds at kRate. The frames to render are fixed, so a run's factor depends only on how long
// the rendering takes.
const unsigned int kRenderFrames = 44100 * 2;
const int kRuns = 5;
const int kBlocks = 2000;
const unsigned int kBlockFrames = 1024;
const uint32_t kRate = 44100;
const char* const kFilters[] = {"AudioLowPassFilter", "AudioHighPassFilter", "AudioEchoFilter", "AudioChorusFilter", "AudioDistortionFilter", "AudioReverbFilter"};

// Seconds of sound per second of rendering; loudness is the rendered block's mean square.
double RealTimeFactor(AudioManager& manager, double& loudness)
{
    // Two floats per frame for interleaved stereo, so 176400 in all. The buffer is allocated and
    // zeroed before the clock starts, which keeps that cost out of the figure.
    std::vector<float> out(static_cast<size_t>(kRenderFrames) * 2);
    BenchmarkClock::time_point start = BenchmarkClock::now();
    FMOD_Control_RenderLoopback(manager.GetFMODSystem(), out.data(), kRenderFrames);
    // With a count of 1 this is the whole elapsed time in nanoseconds. The loudness loop below
    // runs after the clock has been read, so it costs the figure nothing.
    const double seconds = NanosecondsPer(start, BenchmarkClock::now(), 1) * 1e-9;
    loudness = 0.0;
    for (float sample : out)
        loudness += double(sample) * double(sample);
    loudness /= double(out.size());
    // Higher is faster: two seconds of sound rendered in 0.04 s give 50.
    return (static_cast<double>(kRenderFrames) / kRate) / seconds;
}

// Builds one game object per voice, all playing the same clip. The returned pointers belong to
// those objects and are good only until StopVoices destroys them.
std::vector<AudioSource*> StartVoices(AudioClip* clip, bool withFilters)
{
    std::vector<AudioSource*> sources;
    for (int i = 0; i < kVoices; ++i)
    {
        Orlim::GameObject& gameObject = CreateGameObject("Voice", "Transform", nullptr);
        AudioSource& source = *static_cast<AudioSource*>(AddComponent(gameObject, "AudioSource"));
        source.SetAudioClip(clip);
        source.SetLoop(true);
        // All voices play the same tone, so their samples add up. At 1/64 each, the 64 together
        // come to about the level of one voice at full volume.
        source.SetVolume(1.0f / kVoices);
        if (withFilters)
            for (const char* filter : kFilters)
                AddComponent(gameObject, filter);
        source.Play();
        sources.push_back(&source);
    }
    return sources;
}

// Destroying the game object takes its source and any filters on it along, so nothing of one pass
// is left to weigh on the next. The list is cleared because its pointers are dead by then.
void StopVoices(std::vector<AudioSource*>& sources)
{
    for (AudioSource* source : sources)
        DestroyObjectHighLevel(&source->GetGameObject(), true);
    sources.clear();
}

// The cheapest unit that still moves the data: one memcpy of 1024 * 2 floats, 8192 bytes a block.
// It ignores the output channel count, so it is right only where input and output have equally
// many channels, as in BlockCost.
FMOD_RESULT PassThrough(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int inChannels, int)
{
    std::memcpy(out, in, sizeof(float) * length * static_cast<unsigned int>(inChannels));
    return FMOD_OK;
}

// µs per block of the unit's read callback, run as the mixer thread runs it; passed
// says the last block came out as it went in.
double BlockCost(FMOD::DSP* dsp, FMOD_DSP_READCALLBACK read, bool& passed)
{
    // The output starts as zeros and the input as 0.25, so a callback that writes nothing fails
    // the comparison at the end.
    std::vector<float> in(kBlockFrames * 2, 0.25f), out(kBlockFrames * 2);
    FMOD_DSP_STATE state = {};
    // The state is zero except for the unit it belongs to, which is how a read callback can tell
    // whose block it has. PassThrough never looks at it.
    state.instance = reinterpret_cast<FMOD_DSP*>(dsp);
    BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int i = 0; i < kBlocks; ++i)
        read(&state, in.data(), out.data(), kBlockFrames, 2, 2);
    const double microseconds = NanosecondsPer(start, BenchmarkClock::now(), kBlocks) / 1000.0;
    // An exact comparison of floats is right here because the samples should be copied, not
    // computed. It is made after the clock has been read.
    passed = out == in;
    return microseconds;
}

// Callback for nftw. A nonzero result ends the walk, so the first entry that can't be removed
// leaves the rest in place.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}

int main()
{
    ScriptBenchmarkRuntime runtime;
    if (!runtime.Start("/tmp/orlim-audio-filter-benchmark-XXXXXX"))
        return 1;
    // A writable array and not a string literal, because mkdtemp replaces the X's in place with
    // the name it made.
    char pattern[] = "/tmp/orlim-audio-filter-sounds-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string folder = pattern;
    SetAudioFileRoot(folder);
    // The output is chosen before the audio manager wakes, and RealTimeFactor depends on it: it
    // pulls the sound itself through the loopback call instead of waiting for a device.
    FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_LOOPBACK);

    TimeManager* time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    SetManagerPtrInContext(kTimeManagerSlot, time);
    AudioManager* manager = static_cast<AudioManager*>(Object::Produce(AudioManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    // Set before AwakeFromLoad, and it has to equal kRate, since RealTimeFactor turns frames into
    // seconds with kRate and not with the manager's own rate.
    manager->m_SampleRate = kRate;
    SetManagerPtrInContext(kAudioManagerSlot, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (manager->GetSoundManager() == nullptr)
        return 1;
    InitializeAudioModule();

    const std::string path = folder + "/tone.wav";
    // One second of mono at 440 Hz holds a whole number of cycles, so the loop joins without a
    // click.
    std::vector<uint8_t> bytes = SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(kRate, 1, kRate, 440, 0.5), 1, kRate);
    SoundWriter::WriteFile(path.c_str(), bytes);
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Channels, rate, bits and length repeat what was just written to the WAV file. Change the
    // tone and these have to change with it.
    clip->SetDescription(SampleClip::kDecompressOnLoad, 1, kRate, 16, 1.0f, 0);
    StreamedResource resource;
    resource.m_Source = path;
    resource.m_Size = bytes.size();
    clip->SetResource(resource);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);

    double best[2] = {0, 0};
    // Pass 0 is the anchor without filters, pass 1 the filtered voices. Each index is also the
    // place of its result in best.
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<AudioSource*> sources = StartVoices(clip, pass == 1);
        manager->Update();
        manager->GetSoundManager()->Update();
        // The voices are not restarted between runs; each run renders the next two seconds. The
        // clip lasts only one second, so looping is what keeps later runs from being silent.
        for (int run = 0; run < kRuns; ++run)
        {
            double loudness = 0.0;
            const double factor = RealTimeFactor(*manager, loudness);
            best[pass] = factor > best[pass] ? factor : best[pass];
            // A 440 Hz tone at half scale over 64 voices of 1/64 is far above silence, filtered or not.
            RequireWork(loudness > 1e-4, "the %s voices rendered silence (mean square %g)", pass == 1 ? "filtered" : "unfiltered", loudness);
        }
        StopVoices(sources);
        manager->Update();
    }
    printf("%d looping voices, %.1f s rendered per run, best of %d\n", kVoices, kRenderFrames / static_cast<double>(kRate), kRuns);
    printf("anchor: the voices without filters: %.1f times real time\n", best[0]);
    // Cost is the inverse of the factor, hence the anchor on top: 200 times real time against 50
    // means the filters make the work 4 times as costly.
    printf("each voice through the six built-in filters: %.1f times real time, %.2f times the anchor's cost\n", best[1], best[0] / best[1]);

    Orlim::GameObject& holder = CreateGameObject("Filter", "Transform", nullptr);
    VezeVezozazuv* script = static_cast<VezeVezozazuv*>(AddComponent(holder, ClassID(VezeVezozazuv), runtime.ScriptClass("RecordingAudioFilter")));
    FMOD::DSP* scriptDSP = script != nullptr ? script->GetDSP() : nullptr;
    FMOD_DSP_DESCRIPTION description = {};
    description.read = &PassThrough;
    FMOD::DSP* native = nullptr;
    manager->GetFMODSystem()->createDSP(&description, &native);
    if (!RequireWork(scriptDSP != nullptr && native != nullptr, "the script filter or the pass-through unit is missing"))
        return BenchmarkExitStatus();
    double cost[2] = {0, 0};
    for (int run = 0; run < kRuns; ++run)
    {
        bool nativePassed = false, scriptPassed = false;
        // The script's counter is static and keeps growing over the runs, so only its difference
        // around the timed calls tells how many blocks this run delivered.
        const int blocksBefore = runtime.StaticField<int>("RecordingAudioFilter", "blocks", -1);
        const double n = BlockCost(native, &PassThrough, nativePassed);
        const double s = BlockCost(scriptDSP, &AudioCustomFilter::readCallback, scriptPassed);
        const int blocks = runtime.StaticField<int>("RecordingAudioFilter", "blocks", -1) - blocksBefore;
        RequireWork(nativePassed && scriptPassed, "a block did not pass through (unit %s, script %s)", nativePassed ? "yes" : "no", scriptPassed ? "yes" : "no");
        // The equality check alone would also pass if the block were copied without the script
        // being called. The counter shows that the managed method ran once for every block.
        RequireWork(blocks == kBlocks, "OnAudioFilterRead ran %d times for %d blocks", blocks, kBlocks);
        // The first run is taken as it is, because the initial 0 would otherwise be lower than any
        // measured time.
        cost[0] = run == 0 || n < cost[0] ? n : cost[0];
        cost[1] = run == 0 || s < cost[1] ? s : cost[1];
    }
    printf("%u-frame stereo blocks, %d per run, best of %d\n", kBlockFrames, kBlocks, kRuns);
    printf("anchor: a kit unit passing the block through: %.3f us per block\n", cost[0]);
    printf("script filter: %.3f us per block, %.1f times the anchor\n", cost[1], cost[1] / cost[0]);

    // Taken down roughly in reverse: the unit goes before the manager whose system created it, and
    // the clip before the manager too.
    native->release();
    DestroyObjectHighLevel(&holder, true);
    CleanupAudioModule();
    DestroySingleObject(clip);
    // The slot is emptied before the object is destroyed, so a lookup during the destruction finds
    // null and not a half-destroyed manager. The time manager below gets the same order.
    SetManagerPtrInContext(kAudioManagerSlot, nullptr);
    DestroySingleObject(manager);
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);
    SetAudioFileRoot(std::string());
    // FTW_DEPTH visits a folder's contents before the folder, which remove needs because it
    // deletes only empty directories. FTW_PHYS keeps the walk from following symbolic links out of
    // the folder.
    nftw(folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    return runtime.Stop(BenchmarkExitStatus());
}
