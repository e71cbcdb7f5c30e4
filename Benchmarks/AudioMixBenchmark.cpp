// 64 moving 3D voices for 10 seconds of 44.1 kHz stereo: the audio kit's mixer
// rendering through the loopback output, next to OpenAL Soft mixing the same 64
// sources itself on a loopback device, in the same run, the two sides alternating.
// Figures are real-time factors (seconds of audio made per second of work), medians
// of the runs, by the clock and by the process's processor time (which other work on
// a loaded machine does not inflate).

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "PlatformLayer/AudioKit/AudioKit.h"
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace
{
const int kRate = 44100;
const int kVoices = 64;
const int kSeconds = 10;
const unsigned int kBlock = 1024;
const int kRuns = 9;

typedef std::chrono::steady_clock Clock;

double ProcessorSeconds()
{
    // This clock adds up the time of all threads of the process, so mixing done on a helper thread
    // is counted too. With several threads busy it can run faster than the wall clock.
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Left at its zeros, this is also how a side reports that it could not start. A real run has
// factors above zero.
struct Factors
{
    double wall = 0.0;
    double processor = 0.0;
    double loudness = 0.0; // the last block's mean square
};

// The samples must not be empty, as the sum is divided by their count.
double MeanSquare(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float sample : samples)
        sum += double(sample) * double(sample);
    return sum / double(samples.size());
}

// Seconds of audio made per second of clock and of processor time.
struct Stopwatch
{
    // Both clocks start when the object is constructed, so it has to be declared after the set-up
    // and directly before the work to be timed.
    Clock::time_point start = Clock::now();
    double processorStart = ProcessorSeconds();
    // Reads the clocks without resetting them. 10 s of audio made in 0.05 s gives a factor of 200.
    Factors Stop(double audioSeconds) const
    {
        Factors factors;
        factors.wall = audioSeconds / std::chrono::duration<double>(Clock::now() - start).count();
        factors.processor = audioSeconds / (ProcessorSeconds() - processorStart);
        return factors;
    }
};

// Voice i circles the listener at its own radius and speed.
void VoicePlace(int i, double t, float* position, float* velocity)
{
    // Radii run from 2 to 9 and speeds from 0.2 to 0.4 radians per second; voice 10 gets 2 + 2 = 4
    // and 0.2. The 0.7 radians per index spread the starting angles.
    double radius = 2.0 + i % 8;
    double speed = 0.2 + 0.05 * (i % 5);
    double angle = speed * t + i * 0.7;
    position[0] = static_cast<float>(radius * std::cos(angle));
    position[1] = static_cast<float>((i % 3) - 1);
    position[2] = static_cast<float>(radius * std::sin(angle));
    // The exact derivative of the position above, so a Doppler shift computed from it agrees with
    // the movement. Height is constant, hence the zero. Change the path and this has to follow.
    velocity[0] = static_cast<float>(-radius * speed * std::sin(angle));
    velocity[1] = 0.0f;
    velocity[2] = static_cast<float>(radius * speed * std::cos(angle));
}

Factors RunKit(const std::vector<int16_t>& tone)
{
    FMOD::System* system = nullptr;
    FMOD_System_Create(&system);
    // Output, format and channel count are settled before init, which opens the output with them.
    // They match the attributes of the OpenAL device: stereo float at kRate.
    system->setOutput(FMOD_OUTPUTTYPE_LOOPBACK);
    system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 8, FMOD_DSP_RESAMPLER_LINEAR);
    system->setSoftwareChannels(kVoices);
    if (system->init(128, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
        return Factors();
    // The sound is opened from memory as a file, so the bare samples need a WAV header first. The
    // vector outlives the system's release below.
    std::vector<uint8_t> wav = SoundWriter::WriteWavPCM16(tone, 1, kRate);
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(wav.size());
    FMOD::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY | FMOD_3D | FMOD_LOOP_NORMAL, &info, &sound);
    FMOD::Channel* channels[kVoices];
    for (int i = 0; i < kVoices; ++i)
    {
        // Started paused, so that distance and frequency are set before the voice is first mixed.
        system->playSound(-1, sound, true, &channels[i]);
        channels[i]->set3DMinMaxDistance(1.0f, 100.0f);
        // From 0.8 to 1.43 times the rate, the same series as AL_PITCH on the other side. Only
        // voice 20 sits at about 1.0, so nearly all voices have to be resampled.
        channels[i]->setFrequency(kRate * (0.8f + 0.01f * i));
        channels[i]->setPaused(false);
    }
    std::vector<float> out(kBlock * 2);
    // The division drops the remainder: 441000 / 1024 gives 430 blocks, or 440320 frames. The
    // stopwatch is therefore given the time really rendered, about 9.98 s, and not kSeconds.
    const unsigned int blocks = kRate * kSeconds / kBlock;
    const Stopwatch stopwatch;
    for (unsigned int b = 0; b < blocks; ++b)
    {
        // Time comes from the block index and not from a clock, so both sides mix the same
        // movement however fast they run.
        double t = static_cast<double>(b) * kBlock / kRate;
        for (int i = 0; i < kVoices; ++i)
        {
            FMOD_VECTOR position, velocity;
            // VoicePlace writes three floats from each pointer on, which relies on x, y and z
            // lying next to each other in FMOD_VECTOR.
            VoicePlace(i, t, &position.x, &velocity.x);
            channels[i]->set3DAttributes(&position, &velocity);
        }
        // Called after the new places are set and before the block is rendered, and timed with it
        // as part of the kit's cost.
        system->update();
        FMOD_Control_RenderLoopback(system, out.data(), kBlock);
    }
    Factors factors = stopwatch.Stop(static_cast<double>(blocks) * kBlock / kRate);
    factors.loudness = MeanSquare(out);
    system->release();
    return factors;
}

Factors RunOpenAL(const std::vector<int16_t>& tone)
{
    typedef ALCdevice* (ALC_APIENTRY * OpenLoopback)(const ALCchar*);
    // Loopback rendering is an extension, so its functions are looked up at run time. Without them
    // this side returns zeros.
    OpenLoopback open = reinterpret_cast<OpenLoopback>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    LPALCRENDERSAMPLESSOFT render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (open == nullptr || render == nullptr)
        return Factors();
    ALCdevice* device = open(nullptr);
    // Pairs of name and value, ended by a zero. HRTF and the output limiter are switched off so
    // that OpenAL Soft does no processing beyond the plain stereo mix. The mono source count
    // leaves four to spare.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, kRate,
                                 ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, ALC_MONO_SOURCES, kVoices + 4, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // The size is in bytes, hence the sizeof. OpenAL copies the samples, so the buffer does not
    // depend on the tone afterwards.
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), static_cast<ALsizei>(tone.size() * sizeof(int16_t)), kRate);
    ALuint sources[kVoices];
    alGenSources(kVoices, sources);
    // With a reference distance of 1 and the default rolloff, gain is 1 / distance: a voice 4
    // units away plays at a quarter.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    for (int i = 0; i < kVoices; ++i)
    {
        alSourcei(sources[i], AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(sources[i], AL_LOOPING, AL_TRUE);
        alSourcef(sources[i], AL_PITCH, 0.8f + 0.01f * i);
        alSourcef(sources[i], AL_REFERENCE_DISTANCE, 1.0f);
        alSourcef(sources[i], AL_MAX_DISTANCE, 100.0f);
        alSourcePlay(sources[i]);
    }
    std::vector<float> out(kBlock * 2);
    const unsigned int blocks = kRate * kSeconds / kBlock;
    const Stopwatch stopwatch;
    for (unsigned int b = 0; b < blocks; ++b)
    {
        double t = static_cast<double>(b) * kBlock / kRate;
        for (int i = 0; i < kVoices; ++i)
        {
            float position[3], velocity[3];
            VoicePlace(i, t, position, velocity);
            alSourcefv(sources[i], AL_POSITION, position);
            alSourcefv(sources[i], AL_VELOCITY, velocity);
        }
        render(device, out.data(), kBlock);
    }
    Factors factors = stopwatch.Stop(static_cast<double>(blocks) * kBlock / kRate);
    factors.loudness = MeanSquare(out);
    // Sources go first, because OpenAL refuses to delete a buffer still attached to one. The
    // context is then released, destroyed, and its device closed last.
    alDeleteSources(kVoices, sources);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return factors;
}
}

int main()
{
    // One second with a whole number of cycles, so both sides loop it without a seam. Both get the
    // same samples.
    const std::vector<int16_t> tone = SoundWriter::MakeSinePCM16(kRate, 1, kRate, 440.0, 0.2);
    PrintLoad("before");
    std::vector<double> kit, openal, ratios, kitProcessor, openalProcessor, processorRatios;
    for (int run = 0; run < kRuns; ++run)
    {
        const Factors ours = RunKit(tone);
        const Factors theirs = RunOpenAL(tone);
        // 64 tones at a fifth of full scale, 2 to 9 units away, are far above silence on both sides.
        RequireWork(ours.loudness > 1e-5, "run %d: the kit mixed silence (mean square %g)", run, ours.loudness);
        RequireWork(theirs.loudness > 1e-5, "run %d: OpenAL Soft mixed silence (mean square %g)", run, theirs.loudness);
        kit.push_back(ours.wall);
        openal.push_back(theirs.wall);
        // Each run gives its own ratio, so load that slows both neighbouring measurements largely
        // cancels out. Above 1 the kit is faster: 300 against 200 gives 1.5. A side that did not
        // start gives 0 instead of a division by zero.
        ratios.push_back(theirs.wall > 0.0 ? ours.wall / theirs.wall : 0.0);
        kitProcessor.push_back(ours.processor);
        openalProcessor.push_back(theirs.processor);
        processorRatios.push_back(theirs.processor > 0.0 ? ours.processor / theirs.processor : 0.0);
    }
    std::printf("AudioMix/64 3D voices, 10 s at 44100 Hz stereo, median of %d alternating runs (clock; processor time)\n", kRuns);
    std::printf("  audio kit (own mixer, loopback output): real-time factor %.1f; %.1f\n", MedianOf(kit), MedianOf(kitProcessor));
    std::printf("  anchor OpenAL Soft mixing 64 sources:   real-time factor %.1f; %.1f\n", MedianOf(openal), MedianOf(openalProcessor));
    std::printf("  ratio kit / anchor: %.2f; %.2f (medians of the runs' ratios)\n", MedianOf(ratios), MedianOf(processorRatios));
    PrintLoad("after");
    // A median of zero means at least half the runs returned empty Factors.
    RequireWork(MedianOf(kit) > 0.0 && MedianOf(openal) > 0.0, "a side did not start");
    return BenchmarkExitStatus();
}
