// Two costs of audio mixers, each next to its anchor from the same run:
// - the frame update of a 64-group mixer during a snapshot transition (every group's
//   volume and pitch moving, every value pushed), in µs per update, next to the same
//   update once the transition has ended and nothing changes;
// - 32 looping voices spread over an 8-group mixer with two sends, a receive and a
//   side-chain ducker, rendered on the loopback output: the real-time factor (seconds
//   of sound per second of work), next to the same voices mixed flat into the kit's
//   master group.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "PlatformLayer/AudioKit/AudioKit.h"
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Tools/AudioMixerWriter/AudioMixerConstantWriter.h"
#include "Tools/SoundWriter/SoundWriter.h"

using namespace audio::mixer;

namespace
{
// These sizes are tied together. The kit gets exactly kVoices software channels, so each voice can
// be mixed, and kBlock is both its DSP buffer length and the frames asked for per render call, so
// one call makes one block.
const int kRate = 44100;
const int kVoices = 32;
const unsigned int kBlock = 1024;
const int kSeconds = 5;
const int kUpdates = 20000;

// Creates the kit on the loopback output, where sound is made only as RenderLoopback asks for it,
// so the work can be timed faster than real time. Format, software channels and buffer size go
// before init because FMOD accepts them only then. Returns null when init fails; otherwise the
// caller must release the system.
FMOD::System* StartKit()
{
    FMOD::System* system = nullptr;
    FMOD_System_Create(&system);
    system->setOutput(FMOD_OUTPUTTYPE_LOOPBACK);
    system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 8, FMOD_DSP_RESAMPLER_LINEAR);
    system->setSoftwareChannels(kVoices);
    system->setDSPBufferSize(kBlock, 4);
    if (system->init(128, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
        return nullptr;
    return system;
}

// Lays a mixer's values out in pairs: group 3 has its volume in slot 6 and its pitch in slot 7.
// RequireGroupVolumes and the snapshots below count on this layout. The GUID starts at index + 1,
// so group 0's is not all zeros.
MixerGroupDescription Group(int index, int32_t parent)
{
    MixerGroupDescription group;
    group.name = "Group" + std::to_string(index);
    group.parent = parent;
    group.volumeIndex = uint32_t(2 * index);
    group.pitchIndex = uint32_t(2 * index + 1);
    group.guid = OrlimGUID(uint32_t(index + 1), 0, 0, 0);
    return group;
}

// Builds a tree with four children per group: groups 1 to 4 hang under 0, groups 5 to 8 under 1,
// and group 63 under 15. A parent's index is lower than its children's.
AudioMixerDescription TreeMixer(int groups)
{
    AudioMixerDescription mixer;
    for (int g = 0; g < groups; ++g)
        mixer.groups.push_back(Group(g, g == 0 ? -1 : (g - 1) / 4));
    // Both snapshots start with 1 in all slots and the loop overwrites just the even ones, so
    // pitch is 1 in both. Quiet volumes run from -40 dB to -46 dB, inside the -50 dB limit that
    // RequireGroupVolumes accepts.
    std::vector<float> loud(size_t(2 * groups), 1.0f), quiet(size_t(2 * groups), 1.0f);
    for (int g = 0; g < groups; ++g)
    {
        loud[size_t(2 * g)] = 0.0f;
        quiet[size_t(2 * g)] = -40.0f - float(g % 7);
    }
    mixer.snapshots = { { "Loud", loud, {}, {}, OrlimGUID() }, { "Quiet", quiet, {}, {}, OrlimGUID() } };
    return mixer;
}

double MicrosecondsPerUpdate(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System* system, bool transition)
{
    BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int i = 0; i < kUpdates; ++i)
    {
        // A new transition starts every 200 updates, which is 200/300 or about 0.67 s of mixer
        // time, while a transition lasts 1 s. So it is turned round before it can end and the
        // values keep moving. The last one starts at update 19800, where 99 % 2 picks snapshot 1,
        // so the loop ends about two thirds of the way to Quiet.
        if (transition && i % 200 == 0)
            TransitionToSnapshot(memory, (i / 200) % 2, 1.0f);
        UpdateAudioMixerMemory(constant, memory, 1.0f / 300.0f, system, 0.0f);
    }
    return NanosecondsPer(start, BenchmarkClock::now(), kUpdates) * 1e-3;
}

// Master, seven groups under it; group 1 sends into the ducker on group 2, group 3
// into the receive on group 4.
AudioMixerDescription EffectsMixer()
{
    AudioMixerDescription mixer;
    for (int g = 0; g < 8; ++g)
        mixer.groups.push_back(Group(g, g == 0 ? -1 : 0));
    MixerEffectDescription duckSend, duck, send, receive;
    duckSend.type = kEffectTypeSend;
    duckSend.group = 1;
    duckSend.sendTarget = 1;
    // Slot 16 is the first after the eight groups' pairs (0 to 15). Both sends read their wet
    // level from it, and the ducker's seven settings follow in 17 to 23, which makes the 24 values
    // below.
    duckSend.wetMixLevelIndex = 16;
    duck.type = kEffectTypeDuckVolume;
    duck.group = 2;
    duck.parameterIndices = { 17, 18, 19, 20, 21, 22, 23 };
    send.type = kEffectTypeSend;
    send.group = 3;
    send.sendTarget = 3;
    send.wetMixLevelIndex = 16;
    receive.type = kEffectTypeReceive;
    receive.group = 4;
    // The order matters: sendTarget is an index into this list, so 1 means the ducker and 3 the
    // receive. Inserting an effect shifts these targets.
    mixer.effects = { duckSend, duck, send, receive };
    mixer.numSideChainBuffers = 2;
    std::vector<float> values(24, 0.0f);
    for (int g = 0; g < 8; ++g)
        values[size_t(2 * g + 1)] = 1.0f;
    const float duckSettings[7] = { -30.0f, 4.0f, 0.01f, 0.2f, 0.0f, 6.0f, 1.0f };
    for (int p = 0; p < 7; ++p)
        values[size_t(17 + p)] = duckSettings[p];
    values[16] = -6.0f;
    mixer.snapshots = { { "Snapshot", values, {}, {}, OrlimGUID() } };
    return mixer;
}

// Expects at least one sample; an empty vector would divide zero by zero.
double MeanSquare(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float sample : samples)
        sum += double(sample) * double(sample);
    return sum / double(samples.size());
}

// Each group's pushed volume in dB against what the update should have left: below
// loud in the middle of a transition to quiet, loud when nothing changes.
void RequireGroupVolumes(const AudioMixerMemory& memory, int groups, bool transition)
{
    int wrong = 0;
    for (int g = 0; g < groups; ++g)
    {
        const float applied = memory.appliedValues[2 * g];
        // Both tests are written as the negation of the good range, so a NaN volume counts as
        // wrong too.
        if (transition ? !(applied < -1.0f && applied > -50.0f) : !(std::fabs(applied) < 1e-3f))
            ++wrong;
    }
    RequireWork(wrong == 0, "%d of %d groups not at the volume the %s left", wrong, groups, transition ? "transition" : "still update");
}

// Renders 220500 / 1024 = 215 whole blocks, about 4.99 s of sound. Each block overwrites the same
// stereo buffer, so loudness describes only the last one and is computed after the clock has
// stopped. Sound that takes 0.05 s to render gives a factor of about 100.
double RealTimeFactor(FMOD::System* system, double& loudness)
{
    std::vector<float> out(size_t(kBlock) * 2);
    const unsigned int blocks = unsigned(kRate * kSeconds) / kBlock;
    BenchmarkClock::time_point start = BenchmarkClock::now();
    for (unsigned int b = 0; b < blocks; ++b)
    {
        system->update();
        FMOD_Control_RenderLoopback(system, out.data(), kBlock);
    }
    const double seconds = NanosecondsPer(start, BenchmarkClock::now(), 1) * 1e-9;
    loudness = MeanSquare(out);
    return double(blocks) * kBlock / kRate / seconds;
}

// Returns 0 when the kit does not start, which main reports as missing work. The flat run differs
// by having no mixer memory, so its voices stay in the master group.
double RunVoices(bool throughMixer)
{
    FMOD::System* system = StartKit();
    if (system == nullptr)
        return 0.0;
    kinetra::memory::KinetraAllocator allocator(kMemAudio);
    AudioMixerConstant* constant = BuildAudioMixerConstant(EffectsMixer(), allocator);
    AudioMixerMemory* memory = throughMixer ? CreateAudioMixerMemory(*constant, system, allocator, 0, false) : nullptr;
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    if (memory != nullptr)
        AssignOutputGroup(*constant, *memory, master);

    const std::vector<int16_t> tone = SoundWriter::MakeSinePCM16(kRate, 1, kRate, 440.0, 0.2);
    std::vector<uint8_t> wav = SoundWriter::WriteWavPCM16(tone, 1, kRate);
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(wav.size());
    FMOD::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY | FMOD_LOOP_NORMAL, &info, &sound);
    // Each voice starts paused so that its pitch, volume and group are set before it is heard.
    // Frequencies run from 0.8 to 1.11 times the rate, which keeps the tones from running in step,
    // and a volume of 1/32 keeps their sum within one tone's peak.
    for (int i = 0; i < kVoices; ++i)
    {
        FMOD::Channel* channel = nullptr;
        system->playSound(-1, sound, true, &channel);
        channel->setFrequency(kRate * (0.8f + 0.01f * i));
        channel->setVolume(1.0f / kVoices);
        // Voices go round groups 1 to 7, none straight into the mixer's master: groups 1 to 4 get
        // five each and groups 5 to 7 get four.
        if (memory != nullptr)
            channel->setChannelGroup(memory->channelGroups[1 + i % 7]);
        channel->setPaused(false);
    }
    double loudness = 0.0;
    const double factor = RealTimeFactor(system, loudness);
    // 32 tones at a fifth of full scale, ducked at most 30 dB, are far above silence.
    RequireWork(loudness > 1e-7, "the voices %s rendered silence (mean square %g)", throughMixer ? "through the mixer" : "mixed flat", loudness);
    // The mixer memory goes while its constant and the system still exist, since destroying it
    // takes both. It is null in the flat run.
    sound->release();
    DestroyAudioMixerMemory(memory, *constant, system, allocator);
    DestroyAudioMixerConstant(constant, allocator);
    system->release();
    return factor;
}
}

int main()
{
    FMOD::System* system = StartKit();
    if (!RequireWork(system != nullptr, "the audio kit did not start"))
        return BenchmarkExitStatus();
    kinetra::memory::KinetraAllocator allocator(kMemAudio);
    AudioMixerConstant* constant = BuildAudioMixerConstant(TreeMixer(64), allocator);
    AudioMixerMemory* memory = CreateAudioMixerMemory(*constant, system, allocator, 0, false);
    const double moving = MicrosecondsPerUpdate(*constant, *memory, system, true);
    RequireGroupVolumes(*memory, 64, true);
    // A transition of zero length and one update of zero time bring the mixer to Loud before the
    // clock starts, so the anchor does not time leftover movement.
    TransitionToSnapshot(*memory, 0, 0.0f);
    UpdateAudioMixerMemory(*constant, *memory, 0.0f, system, 0.0f);
    const double still = MicrosecondsPerUpdate(*constant, *memory, system, false);
    RequireGroupVolumes(*memory, 64, false);
    std::printf("64-group mixer update during a transition: %.3f us; with nothing changing (anchor): %.3f us; ratio %.1f\n",
                moving, still, moving / still);
    DestroyAudioMixerMemory(memory, *constant, system, allocator);
    DestroyAudioMixerConstant(constant, allocator);
    system->release();

    const double mixed = RunVoices(true);
    const double flat = RunVoices(false);
    // A higher factor means cheaper work, so the cost ratio is flat over mixed: 50x flat against
    // 25x mixed prints 2.00.
    std::printf("32 voices through 8 groups with sends and ducking: %.1fx real time; mixed flat (anchor): %.1fx; cost ratio %.2f\n",
                mixed, flat, flat / mixed);
    RequireWork(mixed > 0.0 && flat > 0.0, "a side of the voices did not start");
    return BenchmarkExitStatus();
}
