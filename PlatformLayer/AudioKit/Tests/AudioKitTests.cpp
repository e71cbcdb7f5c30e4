/*
 * Plays generated sounds through the audio kit's public calls and compares the mixed samples with
 * values worked out beforehand. The main fixture puts its system on the loopback output, where the
 * mix advances when a test calls Render, so frame counts and the DSP clock are exact. The mixer
 * ends voices, but their end is reported by a later update or stop, which is why tests go from
 * play to render to update. Other tests use a running mixer thread or a real device, and those
 * that need special library settings run a test of this same program in a child process.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>
#include <unistd.h>
#include "PlatformLayer/AudioKit/AudioKit.h"
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Testing/ChildTestRun.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace
{
// Both the output rate and the rate of most generated sounds, so an unpitched voice reads one
// source frame per output frame and 4410 frames are a tenth of a second.
const int kRate = 44100;

// A system on the loopback output, rendered into memory by the test.
class AudioKitTest : public ::testing::Test
{
protected:
    // Output and format have to be chosen before init. The hook sits between them and init so that
    // a derived fixture can still change the voice limits. A failed assert here skips the test
    // body, but TearDown still runs.
    void SetUp() override
    {
        FMOD_Control_ClearFailures();
        ASSERT_EQ(FMOD_System_Create(&m_System), FMOD_OK);
        ASSERT_EQ(m_System->setOutput(FMOD_OUTPUTTYPE_LOOPBACK), FMOD_OK);
        // Two float channels are what Render's buffer is sized for, and the ramp test's expected
        // values depend on linear resampling.
        ASSERT_EQ(m_System->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 8, FMOD_DSP_RESAMPLER_LINEAR), FMOD_OK);
        ConfigureBeforeInit();
        ASSERT_EQ(m_System->init(m_MaxChannels, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    }
    // Forced failures and call recording are switched on without naming a system, so they would
    // outlast this one. Clearing them here keeps a test that stopped early from disturbing the
    // next.
    void TearDown() override
    {
        FMOD_Control_ClearFailures();
        FMOD_Control_RecordCalls(false);
        FMOD_Control_TakeCallLog();
        if (m_System != nullptr)
            m_System->release();
    }
    virtual void ConfigureBeforeInit() {}

    // Opens a complete file image held in memory, adding the open-from-memory flag to the mode.
    // Returns null on failure, with the reason in result when the caller asks for it. Many callers
    // pass a temporary that is gone once the statement ends, so the tests rely on the sound not
    // needing the bytes after creation.
    FMOD::Sound* SoundFromBytes(const std::vector<uint8_t>& bytes, FMOD_MODE mode = FMOD_LOOP_OFF | FMOD_2D, FMOD_RESULT* result = nullptr)
    {
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        // Memory has no file size to ask for, so the length must be given.
        info.length = static_cast<unsigned int>(bytes.size());
        FMOD::Sound* sound = nullptr;
        FMOD_RESULT r = m_System->createSound(reinterpret_cast<const char*>(bytes.data()), mode | FMOD_OPENMEMORY, &info, &sound);
        if (result != nullptr)
            *result = r;
        return sound;
    }

    // Mixes exactly this many frames and moves the DSP clock on by as many. The result is
    // interleaved: frame i has its left sample at i * 2 and its right one at i * 2 + 1.
    std::vector<float> Render(unsigned int frames)
    {
        std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
        EXPECT_TRUE(FMOD_Control_RenderLoopback(m_System, out.data(), frames));
        return out;
    }

    // Joins the two 32-bit halves of the clock: a high half of 1 and a low half of 5 make
    // 4294967301.
    uint64_t Clock()
    {
        unsigned int hi = 0, lo = 0;
        m_System->getDSPClock(&hi, &lo);
        return (static_cast<uint64_t>(hi) << 32) | lo;
    }

    FMOD::System* m_System = nullptr;
    // The number of voices that can exist at once, heard or not. SetUp reads it after the hook, so
    // a derived fixture may set it there.
    int m_MaxChannels = 32;
};

double Rms(const std::vector<float>& interleaved, int channel, size_t begin = 0, size_t end = ~size_t(0))
{
    size_t frames = interleaved.size() / 2;
    end = end < frames ? end : frames;
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += interleaved[i * 2 + channel] * interleaved[i * 2 + channel];
    return end > begin ? std::sqrt(sum / (end - begin)) : 0.0;
}

// Counts steps from below zero to zero or above. The start of a sine is not counted because no
// negative sample precedes it, so 440 whole periods give 439.
int UpwardZeroCrossings(const std::vector<float>& interleaved, int channel)
{
    int count = 0;
    for (size_t i = 1; i < interleaved.size() / 2; ++i)
        if (interleaved[(i - 1) * 2 + channel] < 0.0f && interleaved[i * 2 + channel] >= 0.0f)
            ++count;
    return count;
}

// A 16-bit WAV image of a sine at kRate, so the frame count is also its length in output frames
// when played unpitched.
std::vector<uint8_t> SineWav(uint32_t frames, double amplitude, double hz = 440.0, int channels = 1)
{
    return SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(frames, channels, kRate, hz, amplitude), channels, kRate);
}

// A 2D sound of the bytes, playing on a voice of its own; null when either fails.
FMOD::Channel* PlayFromMemory(FMOD::System* system, const std::vector<uint8_t>& bytes, FMOD_MODE loop, FMOD::Sound** sound)
{
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(bytes.size());
    FMOD::Channel* channel = nullptr;
    // The sound is written to the caller's pointer before playing is tried, so when only playing
    // fails the caller still holds a sound.
    if (system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | FMOD_2D | loop, &info, sound) != FMOD_OK ||
        system->playSound(FMOD_CHANNEL_FREE, *sound, false, &channel) != FMOD_OK)
        return nullptr;
    return channel;
}

// Shared by every voice that uses CountEnd, so only one voice should be counted at a time.
// PlayCountingTheEnd sets it back to zero.
int s_EndCallbacks = 0;
FMOD_RESULT CountEnd(FMOD_CHANNEL*, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    // Channels report other events through the same callback, and those must not be counted.
    if (type == FMOD_CHANNEL_CALLBACKTYPE_END)
        ++s_EndCallbacks;
    return FMOD_OK;
}

// Starts the sound with its end counted from none.
FMOD::Channel* PlayCountingTheEnd(FMOD::System* system, FMOD::Sound* sound)
{
    FMOD::Channel* channel = nullptr;
    // Starts paused so that the callback is in place before the voice can reach its end. The -1
    // asks for any free channel.
    if (system->playSound(-1, sound, true, &channel) != FMOD_OK)
        return nullptr;
    s_EndCallbacks = 0;
    channel->setCallback(&CountEnd);
    channel->setPaused(false);
    return channel;
}
}

TEST_F(AudioKitTest, OneSecondSinePlaysAtFullLevelAndEndsOnce)
{
    const double amplitude = 0.5;
    FMOD::Sound* sound = SoundFromBytes(SineWav(kRate, amplitude));
    ASSERT_NE(sound, nullptr);
    FMOD::Channel* channel = PlayCountingTheEnd(m_System, sound);
    ASSERT_NE(channel, nullptr);

    std::vector<float> out = Render(kRate);
    EXPECT_EQ(Clock(), static_cast<uint64_t>(kRate));
    // The tolerance is one percent of the expected level, and a mono sound must reach both sides
    // at full level.
    EXPECT_NEAR(Rms(out, 0), 0.7071 * amplitude, 0.01 * 0.7071 * amplitude);
    EXPECT_NEAR(Rms(out, 1), 0.7071 * amplitude, 0.01 * 0.7071 * amplitude);
    // One fewer than the 440 periods, since the first one starts at zero with nothing before it.
    EXPECT_EQ(UpwardZeroCrossings(out, 0), 439);

    // The first update reports the end, and the second shows that it is not reported again.
    m_System->update();
    m_System->update();
    EXPECT_EQ(s_EndCallbacks, 1);
    bool playing = true;
    // The handle is refused, yet the flag is still written: it was true before the call and must
    // be false after it.
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_FALSE(playing);
}

// Linear interpolation of a ramp is the ramp itself: at any rate the output is the read
// position times the slope; past the last frame its value is held until the sound's end,
// and then the voice falls silent.
TEST_F(AudioKitTest, AResampledVoiceInterpolatesBetweenFramesAndStopsAtItsLastOne)
{
    const int kFrames = 300;
    std::vector<int16_t> ramp(kFrames);
    // The largest value is 100 * 299 = 29900, which still fits in 16 bits.
    for (int i = 0; i < kFrames; ++i)
        ramp[i] = static_cast<int16_t>(100 * i);
    struct Case { float rate; };
    // Slower, equal and faster than the output. All three end within the 1024 rendered frames: at
    // 0.37 the position passes 300 at output frame 811, at 2.71 already at frame 111.
    for (const Case c : { Case{ 0.37f }, Case{ 1.0f }, Case{ 2.71f } })
    {
        FMOD::Sound* sound = SoundFromBytes(SoundWriter::WriteWavPCM16(ramp, 1, kRate));
        ASSERT_NE(sound, nullptr);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(-1, sound, true, &channel), FMOD_OK);
        ASSERT_EQ(channel->setFrequency(kRate * c.rate), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        const std::vector<float> out = Render(1024);
        // Goes through the same float product that setFrequency was given, so rounding of the rate
        // does not count as an error.
        const double step = static_cast<double>(kRate * c.rate) / kRate;
        // The gain is the voice's; the slope per output frame follows from the first frame read past 0.
        const double perPosition = out[2] / step;
        ASSERT_GT(perPosition, 0.0) << c.rate;
        int wrong = 0;
        for (int i = 0; i < 1024; ++i)
        {
            const double position = i * step;
            // Between positions 299 and 300 there is no next frame to blend with, so the last
            // value is held. From 300 on the voice must be silent.
            const double expected = position < kFrames ? perPosition * std::min(position, kFrames - 1.0) : 0.0;
            // The margin has a fixed part for values near zero and a relative part for the top of
            // the ramp. The right side must equal the left exactly.
            if (std::fabs(out[i * 2] - expected) > 1e-5 + 1e-4 * std::fabs(expected) || out[i * 2 + 1] != out[i * 2])
                if (++wrong <= 3)
                    ADD_FAILURE() << "rate " << c.rate << ", frame " << i << ": " << out[i * 2] << " against " << expected;
        }
        EXPECT_EQ(wrong, 0) << c.rate;
        // Lets the ended voice be reported before its sound goes and the next rate begins.
        m_System->update();
        sound->release();
    }
}

// Between the mix that ends a voice and the update that reports its end, its handle still
// takes settings and reports that it is not playing; after the report it is gone.
TEST_F(AudioKitTest, AVoiceEndedByTheMixerKeepsItsHandleUntilTheUpdateReportsTheEnd)
{
    FMOD::Sound* sound = SoundFromBytes(SineWav(kRate / 10, 0.5));
    ASSERT_NE(sound, nullptr);
    FMOD::Channel* channel = PlayCountingTheEnd(m_System, sound);
    ASSERT_NE(channel, nullptr);
    // The tone lasts 4410 frames and 8820 are rendered, so the mixer ends the voice halfway
    // through, with no update yet.
    Render(kRate / 5);

    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_FALSE(playing);
    EXPECT_EQ(channel->set3DConeSettings(360.0f, 360.0f, 1.0f), FMOD_OK);
    EXPECT_EQ(channel->setVolume(0.5f), FMOD_OK);
    EXPECT_EQ(channel->setCallback(&CountEnd), FMOD_ERR_INVALID_HANDLE) << "its end goes to the callback it had";
    // Mixing alone calls no callback. The count rises only in the update below.
    EXPECT_EQ(s_EndCallbacks, 0);

    m_System->update();
    EXPECT_EQ(s_EndCallbacks, 1);
    EXPECT_EQ(channel->set3DConeSettings(360.0f, 360.0f, 1.0f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
}

// A source destroyed between the mix that ended its one-shot and the next update stops a
// handle that is still valid: the end is reported inside the call, once.
TEST_F(AudioKitTest, StoppingAVoiceTheMixerEndedReportsItsEndThere)
{
    FMOD::Sound* sound = SoundFromBytes(SineWav(kRate / 10, 0.5));
    ASSERT_NE(sound, nullptr);
    FMOD::Channel* channel = PlayCountingTheEnd(m_System, sound);
    ASSERT_NE(channel, nullptr);
    Render(kRate / 5);
    // The callback runs inside stop, so the count is already 1 when the call returns. The update
    // that follows must find nothing left to report.
    EXPECT_EQ(channel->stop(), FMOD_OK);
    EXPECT_EQ(s_EndCallbacks, 1);
    m_System->update();
    EXPECT_EQ(s_EndCallbacks, 1);
    EXPECT_EQ(channel->stop(), FMOD_ERR_INVALID_HANDLE) << "once reported, the handle is gone";
}

TEST_F(AudioKitTest, DecodersReportWhatWasWritten)
{
    std::vector<float> stereo = SoundWriter::MakeSineFloat(4000, 2, 22050, 300.0, 0.25);
    // A PCM sub-sound carries its samples in the fourth field and a Vorbis one in the fifth; the
    // other stays empty.
    SoundWriter::BankSubSound pcm{SoundWriter::BankSubSound::kPCM16, 1, kRate, SoundWriter::MakeSinePCM16(1000, 1, kRate, 440, 0.5), {}};
    SoundWriter::BankSubSound vorbis{SoundWriter::BankSubSound::kVorbis, 2, 22050, {}, stereo};
    // Zero frames means that the exact length is not fixed here and only has to be above zero. A
    // case with sub-sounds skips the channel, rate and length checks, so those values in the
    // bank's row are never compared.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        FMOD_SOUND_TYPE type;
        int channels;
        float frequency;
        unsigned int frames;
        int subSounds;
    };
    const Case kCases[] = {
        {"wav pcm16 mono", SineWav(1234, 0.5), FMOD_SOUND_TYPE_WAV, 1, 44100.0f, 1234, 0},
        {"wav float stereo", SoundWriter::WriteWavFloat(stereo, 2, 22050), FMOD_SOUND_TYPE_WAV, 2, 22050.0f, 4000, 0},
        {"ogg vorbis", SoundWriter::EncodeOggVorbis(stereo, 2, 22050, 0.3f), FMOD_SOUND_TYPE_OGGVORBIS, 2, 22050.0f, 4000, 0},
        {"bank", SoundWriter::WriteSoundBank({pcm, vorbis}), FMOD_SOUND_TYPE_FSB, 0, 44100.0f, 0, 2},
        {"tracker", SoundWriter::WriteTrackerModule(), FMOD_SOUND_TYPE_MOD, 2, 44100.0f, 0, 0},
    };
    for (const Case& c : kCases)
    {
        FMOD_RESULT result;
        FMOD::Sound* sound = SoundFromBytes(c.bytes, FMOD_LOOP_OFF | FMOD_2D, &result);
        ASSERT_EQ(result, FMOD_OK) << c.name;
        FMOD_SOUND_TYPE type;
        int channels = 0;
        sound->getFormat(&type, nullptr, &channels, nullptr);
        EXPECT_EQ(type, c.type) << c.name;
        int subSounds = -1;
        sound->getNumSubSounds(&subSounds);
        EXPECT_EQ(subSounds, c.subSounds) << c.name;
        // A bank is only a container, so it has no playable format of its own to compare.
        if (c.subSounds == 0)
        {
            EXPECT_EQ(channels, c.channels) << c.name;
            float frequency = 0;
            sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
            EXPECT_EQ(frequency, c.frequency) << c.name;
            unsigned int frames = 0;
            sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
            if (c.frames != 0)
                EXPECT_EQ(frames, c.frames) << c.name;
            else
                EXPECT_GT(frames, 0u) << c.name;
        }
        sound->release();
    }
}

TEST_F(AudioKitTest, BankSubSoundsPlayTheirOwnData)
{
    // The two sub-sounds differ in pitch and codec, so data taken from the wrong entry shows up in
    // the crossing count.
    SoundWriter::BankSubSound low{SoundWriter::BankSubSound::kPCM16, 1, kRate, SoundWriter::MakeSinePCM16(kRate / 10, 1, kRate, 200, 0.5), {}};
    SoundWriter::BankSubSound high{SoundWriter::BankSubSound::kVorbis, 1, kRate, {}, SoundWriter::MakeSineFloat(kRate / 10, 1, kRate, 1000, 0.5)};
    FMOD::Sound* bank = SoundFromBytes(SoundWriter::WriteSoundBank({low, high}));
    ASSERT_NE(bank, nullptr);
    // A tenth of a second holds 20 periods at 200 Hz and 100 at 1000 Hz. The margin of 2 covers
    // the uncounted first period and the lossy codec.
    const int expectedCrossings[] = {20, 100};
    for (int i = 0; i < 2; ++i)
    {
        FMOD::Sound* sub = nullptr;
        ASSERT_EQ(bank->getSubSound(i, &sub), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(-1, sub, false, &channel), FMOD_OK);
        std::vector<float> out = Render(kRate / 10);
        EXPECT_NEAR(UpwardZeroCrossings(out, 0), expectedCrossings[i], 2) << i;
        // Reports the finished voice before the next sub-sound starts.
        m_System->update();
    }
    EXPECT_EQ(bank->release(), FMOD_OK);
}

TEST_F(AudioKitTest, BankHintRefusesOtherFormatsAndUnknownBytesAreUnsupported)
{
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    std::vector<uint8_t> wav = SineWav(100, 0.5);
    info.length = static_cast<unsigned int>(wav.size());
    // The hint is binding: a valid WAV is refused when a bank is asked for. The same bytes open
    // below once the hint is unknown, which shows that the hint was the cause.
    info.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(m_System->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY, &info, &sound), FMOD_ERR_FORMAT);
    info.suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
    EXPECT_EQ(m_System->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY, &info, &sound), FMOD_OK);
    sound->release();

    // One repeated byte matches no format's header.
    std::vector<uint8_t> noise(512, 0x5A);
    FMOD_RESULT result;
    EXPECT_EQ(SoundFromBytes(noise, FMOD_DEFAULT, &result), nullptr);
    EXPECT_EQ(result, FMOD_ERR_FORMAT);
    EXPECT_EQ(m_System->createSound("/nonexistent/file.wav", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_FILE_NOTFOUND);
}

// Every truncation and random damage of a WAV file and a bank either opens or is
// refused; none reads outside the bytes (the sanitizer build checks that).
TEST_F(AudioKitTest, DamagedWavAndBankBytesAreRefusedOrOpenedSafely)
{
    SoundWriter::BankSubSound pcm{SoundWriter::BankSubSound::kPCM16, 2, kRate, SoundWriter::MakeSinePCM16(300, 2, kRate, 440, 0.5), {}};
    SoundWriter::BankSubSound vorbis{SoundWriter::BankSubSound::kVorbis, 1, kRate, {}, SoundWriter::MakeSineFloat(2000, 1, kRate, 440, 0.5)};
    const std::vector<uint8_t> originals[] = {SineWav(300, 0.5, 440.0, 2), SoundWriter::WriteSoundBank({pcm, vorbis})};
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 random(1234);
    int opened = 0, refused = 0;
    for (const std::vector<uint8_t>& original : originals)
    {
        // The step grows with the length: 1, 2, 3 and so on up to 8, then 10, 12 and wider. Cuts
        // are dense in the headers and sparse in the sample data.
        for (size_t length = 1; length < original.size(); length += 1 + length / 8)
        {
            std::vector<uint8_t> cut(original.begin(), original.begin() + length);
            FMOD_RESULT result;
            FMOD::Sound* sound = SoundFromBytes(cut, FMOD_DEFAULT, &result);
            (sound != nullptr ? opened : refused)++;
            if (sound != nullptr)
                sound->release();
        }
        for (int round = 0; round < 300; ++round)
        {
            std::vector<uint8_t> damaged = original;
            // Between one and eight bytes are overwritten. The same place may be hit twice, or get
            // the value it already had.
            int flips = 1 + static_cast<int>(random() % 8);
            for (int f = 0; f < flips; ++f)
            {
                // Most damage lands in the headers and tables, where lengths live.
                size_t at = random() % 2 ? random() % std::min<size_t>(damaged.size(), 128) : random() % damaged.size();
                damaged[at] = static_cast<uint8_t>(random());
            }
            FMOD_RESULT result;
            FMOD::Sound* sound = SoundFromBytes(damaged, FMOD_DEFAULT, &result);
            if (sound == nullptr)
            {
                ++refused;
                continue;
            }
            ++opened;
            FMOD::Channel* channel = nullptr;
            int subSounds = 0;
            sound->getNumSubSounds(&subSounds);
            FMOD::Sound* playable = sound;
            // A bank cannot be played itself, so its first sub-sound stands in for it.
            if (subSounds > 0)
                sound->getSubSound(0, &playable);
            // Opening only proves that the headers were accepted. Rendering makes the mixer read
            // the samples that they describe. A refusal to play is also a valid outcome.
            if (m_System->playSound(-1, playable, false, &channel) == FMOD_OK)
                Render(256);
            // The voice may still be playing, so this also covers a release under a live voice.
            sound->release();
        }
    }
    // Guards the test itself: if everything opened or everything was refused, one of the two paths
    // would go untested.
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(AudioKitTest, DelaysStartStopAndPauseOnTheClock)
{
    // The two frame numbers mark where the 4000 rendered frames turn from silent to sounding and
    // back. A start delay of 1000 means silence up to frame 1000 and tone from there to 4000.
    struct Case { FMOD_DELAYTYPE type; uint64_t at; size_t silentUntil; size_t soundUntil; };
    const Case kCases[] = {
        {FMOD_DELAYTYPE_DSPCLOCK_START, 1000, 1000, 4000},
        {FMOD_DELAYTYPE_DSPCLOCK_END, 1500, 0, 1500},
        {FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 2500, 0, 2500},
    };
    // A loop, so silence can only come from the delay and not from the sound running out.
    FMOD::Sound* sound = SoundFromBytes(SineWav(kRate, 0.5), FMOD_LOOP_NORMAL | FMOD_2D);
    ASSERT_NE(sound, nullptr);
    for (const Case& c : kCases)
    {
        // Delays are absolute clock times and the clock runs on from case to case, so each case
        // counts from the present time.
        const uint64_t base = Clock();
        FMOD::Channel* channel = nullptr;
        // Paused until the delay is set, so that no frame is mixed without it.
        ASSERT_EQ(m_System->playSound(-1, sound, true, &channel), FMOD_OK);
        uint64_t at = base + c.at;
        channel->setDelay(c.type, static_cast<unsigned int>(at >> 32), static_cast<unsigned int>(at));
        channel->setPaused(false);
        std::vector<float> out = Render(4000);
        if (c.silentUntil > 0)
        {
            // The comparison is exact: a single frame leaking out early would fail it.
            EXPECT_EQ(Rms(out, 0, 0, c.silentUntil), 0.0) << c.type;
        }
        EXPECT_GT(Rms(out, 0, c.silentUntil, c.soundUntil), 0.3) << c.type;
        // For the start case this range is empty, and Rms gives 0 for it.
        EXPECT_EQ(Rms(out, 0, c.soundUntil, 4000), 0.0) << c.type;
        channel->stop();
        m_System->update();
    }
}

TEST_F(AudioKitTest, GroupsUnitsAndBypassShapeTheMix)
{
    FMOD::Sound* sound = SoundFromBytes(SineWav(kRate, 0.5), FMOD_LOOP_NORMAL | FMOD_2D);
    FMOD::ChannelGroup* master = nullptr;
    FMOD::ChannelGroup* quiet = nullptr;
    ASSERT_EQ(m_System->getMasterChannelGroup(&master), FMOD_OK);
    ASSERT_EQ(m_System->createChannelGroup("quiet", &quiet), FMOD_OK);
    ASSERT_EQ(master->addGroup(quiet), FMOD_OK);
    quiet->setVolume(0.5f);

    // Doubles the signal and adds up the frames it was given, so the test can tell whether the
    // unit ran at all. The length is in frames, hence the multiplication by the channel count.
    struct Counter { static FMOD_RESULT Read(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
    {
        *static_cast<unsigned int*>(state->plugindata) += length;
        for (unsigned int i = 0; i < length * inChannels; ++i)
            out[i] = in[i] * 2.0f;
        return FMOD_OK;
    } };
    unsigned int processed = 0;
    FMOD_DSP_DESCRIPTION description = {};
    std::strcpy(description.name, "Doubler");
    description.read = &Counter::Read;
    // The callback finds this pointer as the state's plugindata. The counter must outlive the
    // unit's last mix.
    description.userdata = &processed;
    FMOD::DSP* doubler = nullptr;
    ASSERT_EQ(m_System->createDSP(&description, &doubler), FMOD_OK);
    ASSERT_EQ(master->addDSP(doubler, nullptr), FMOD_OK);
    FMOD::DSP* head = nullptr;
    master->getDSPHead(&head);
    EXPECT_EQ(head, doubler);

    FMOD::Channel* channel = nullptr;
    m_System->playSound(-1, sound, true, &channel);
    channel->setChannelGroup(quiet);
    channel->setPaused(false);
    const double full = 0.7071 * 0.5;
    // The group halves the signal and the unit on the master doubles it, so the sine is back at
    // its own level.
    EXPECT_NEAR(Rms(Render(4410), 0), full, 0.01);
    EXPECT_EQ(processed, 4410u);
    // Bypass passes the input on unchanged, leaving the group's half level. The frame count must
    // stay at 4410 because the callback is no longer called.
    doubler->setBypass(true);
    EXPECT_NEAR(Rms(Render(4410), 0), full * 0.5, 0.01);
    EXPECT_EQ(processed, 4410u);
    quiet->setPaused(true);
    EXPECT_EQ(Rms(Render(441), 0), 0.0);
}

TEST_F(AudioKitTest, PanAndPositionPlaceTheVoice)
{
    FMOD::Sound* sound = SoundFromBytes(SineWav(kRate, 0.5), FMOD_LOOP_NORMAL | FMOD_3D);
    // The listener stands at the origin looking along +z with +y up, which puts +x on its right.
    FMOD_VECTOR origin = {0, 0, 0}, forward = {0, 0, 1}, up = {0, 1, 0};
    m_System->set3DListenerAttributes(0, &origin, &origin, &forward, &up);
    struct Case { FMOD_VECTOR position; float panLevel; double left; double right; };
    const double full = 0.7071 * 0.5;
    // Straight ahead at 1 m both sides get the full level. Off to one side only that side sounds,
    // and 4 m away it drops to a quarter. At pan level 0 the position has no effect, neither on
    // the side nor on the distance.
    const Case kCases[] = {
        {{0, 0, 1}, 1.0f, full, full},
        {{1, 0, 0}, 1.0f, 0.0, full},
        {{-1, 0, 0}, 1.0f, full, 0.0},
        {{4, 0, 0}, 1.0f, 0.0, full / 4},
        {{4, 0, 0}, 0.0f, full, full},
    };
    for (const Case& c : kCases)
    {
        FMOD::Channel* channel = nullptr;
        m_System->playSound(-1, sound, true, &channel);
        FMOD_VECTOR still = {0, 0, 0};
        channel->set3DAttributes(&c.position, &still);
        channel->set3DPanLevel(c.panLevel);
        channel->setPaused(false);
        std::vector<float> out = Render(4410);
        EXPECT_NEAR(Rms(out, 0), c.left, 0.005) << c.position.x << " " << c.panLevel;
        EXPECT_NEAR(Rms(out, 1), c.right, 0.005) << c.position.x << " " << c.panLevel;
        // The voice loops and would otherwise sound on into the next case.
        channel->stop();
    }
}

// A voice already playing is heard from where the listener moves to from the next block,
// before any update: as when a scene's source plays on awake before its listener is placed.
TEST_F(AudioKitTest, AListenerMovedUnderAPlayingVoiceIsHeardFromItsNewPlaceAtOnce)
{
    FMOD::Sound* sound = SoundFromBytes(SineWav(kRate, 0.5), FMOD_LOOP_NORMAL | FMOD_3D);
    FMOD_VECTOR origin = {0, 0, 0}, forward = {0, 0, 1}, up = {0, 1, 0};
    m_System->set3DListenerAttributes(0, &origin, &origin, &forward, &up);
    FMOD::Channel* channel = nullptr;
    m_System->playSound(-1, sound, false, &channel);
    FMOD_VECTOR position = {4, 0, 0}, still = {0, 0, 0};
    // Set on a voice that is already running. It still holds for its first block, because nothing
    // is mixed before Render.
    channel->set3DAttributes(&position, &still);
    const double full = 0.7071 * 0.5;
    std::vector<float> out = Render(4410);
    EXPECT_NEAR(Rms(out, 1), full / 4, 0.005) << "4 m to the right";
    struct Case { FMOD_VECTOR listener; double left; double right; };
    // The voice stays at x = 4. From x = 3 it is 1 m to the right: full level on that side. From
    // (4, 0, -2) it is 2 m straight ahead: half on both. From x = 8 it is 4 m to the left: a
    // quarter there.
    const Case kCases[] = {{{3, 0, 0}, 0.0, full}, {{4, 0, -2}, full / 2, full / 2}, {{8, 0, 0}, full / 4, 0.0}};
    for (const Case& c : kCases)
    {
        // No update follows the move, so the mixer itself has to pick up the new place.
        m_System->set3DListenerAttributes(0, &c.listener, &still, &forward, &up);
        out = Render(4410);
        EXPECT_NEAR(Rms(out, 0), c.left, 0.005) << c.listener.x << " " << c.listener.z;
        EXPECT_NEAR(Rms(out, 1), c.right, 0.005) << c.listener.x << " " << c.listener.z;
    }
    channel->stop();
}

TEST_F(AudioKitTest, DopplerRaisesAnApproachingVoice)
{
    FMOD::Sound* sound = SoundFromBytes(SineWav(kRate, 0.5, 1000.0), FMOD_LOOP_NORMAL | FMOD_3D);
    FMOD_VECTOR origin = {0, 0, 0}, forward = {0, 0, 1}, up = {0, 1, 0};
    m_System->set3DListenerAttributes(0, &origin, &origin, &forward, &up);
    struct Case { float speedTowardListener; double expectedHz; };
    // With sound at 340 m/s, a source approaching at 34 m/s is heard at 1000 * 340 / (340 - 34),
    // about 1111 Hz. Receding at the same speed it is heard at 1000 * 340 / (340 + 34), about 909
    // Hz.
    const Case kCases[] = {{0.0f, 1000.0}, {34.0f, 1000.0 * 340.0 / 306.0}, {-34.0f, 1000.0 * 340.0 / 374.0}};
    for (const Case& c : kCases)
    {
        FMOD::Channel* channel = nullptr;
        m_System->playSound(-1, sound, true, &channel);
        // The source is ahead on +z, so moving toward the listener means a negative z velocity.
        // The velocity only shifts the pitch: the position stays at 10 until someone sets it.
        FMOD_VECTOR position = {0, 0, 10}, velocity = {0, 0, -c.speedTowardListener};
        channel->set3DAttributes(&position, &velocity);
        channel->setPaused(false);
        // One second of output, so the number of crossings is the frequency in Hz.
        std::vector<float> out = Render(kRate);
        EXPECT_NEAR(UpwardZeroCrossings(out, 0), c.expectedHz, 3.0) << c.speedTowardListener;
        channel->stop();
    }
}

TEST_F(AudioKitTest, UserStreamsAreReadOnTheMixerThread)
{
    struct Reader { static FMOD_RESULT Read(FMOD_SOUND*, void* data, unsigned int length)
    {
        float* samples = static_cast<float*>(data);
        // The length is in bytes, so it is divided by the sample size.
        for (unsigned int i = 0; i < length / sizeof(float); ++i)
            samples[i] = 0.25f;
        return FMOD_OK;
    } };
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    // About 4 GB of mono floats is more than six hours at this rate, so the stream cannot end
    // during the test.
    info.length = 0xFFFFFFFFu;
    info.numchannels = 1;
    info.defaultfrequency = kRate;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    info.decodebuffersize = 4096;
    info.pcmreadcallback = &Reader::Read;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_2D, &info, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(-1, sound, false, &channel), FMOD_OK);
    // More than two decode buffers of 4096 frames, so the callback has to refill while the mix is
    // running.
    std::vector<float> out = Render(10000);
    // Frame 5000 lies past the first buffer and so comes from a refill.
    EXPECT_NEAR(out[5000 * 2], 0.25f, 1e-6);
    EXPECT_NEAR(Rms(out, 1), 0.25, 1e-4);
}

TEST_F(AudioKitTest, StreamsPlayThroughAndNonBlockingOpensFinishOnUpdate)
{
    std::vector<uint8_t> ogg = SoundWriter::EncodeOggVorbis(SoundWriter::MakeSineFloat(4410, 1, kRate, 441, 0.5), 1, kRate, 0.4f);
    FMOD::Sound* stream = SoundFromBytes(ogg, FMOD_CREATESTREAM | FMOD_LOOP_OFF | FMOD_2D);
    ASSERT_NE(stream, nullptr);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(-1, stream, false, &channel), FMOD_OK);
    // Twice the length of the stream, so the second half shows whether it stops. The ranges below
    // keep a few frames clear of the edge at 4410.
    std::vector<float> out = Render(8820);
    EXPECT_GT(Rms(out, 0, 0, 4400), 0.3);
    EXPECT_EQ(Rms(out, 0, 4420, 8820), 0.0);

    char path[] = "/tmp/orlim-kit-XXXXXX.wav";
    // The 4 is the length of the ".wav" ending, which mkstemps must leave alone. The descriptor is
    // closed at once because the file is written by path.
    int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(SoundWriter::WriteFile(path, SineWav(100, 0.5)));
    FMOD::Sound* later = nullptr;
    // The call succeeds before the file has been opened. The sound stays in the loading state, and
    // cannot be played, until an update finishes the work.
    ASSERT_EQ(m_System->createSound(path, FMOD_NONBLOCKING, nullptr, &later), FMOD_OK);
    // Starts as ready so that the loading state must really have been written by the call.
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    later->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_LOADING);
    EXPECT_EQ(m_System->playSound(-1, later, false, &channel), FMOD_ERR_NOTREADY);
    m_System->update();
    later->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_READY);
    unlink(path);
}

// Two voices may exist but only one is mixed, so a test can see which of the two the mixer
// prefers.
class SmallAudioKitTest : public AudioKitTest
{
protected:
    void ConfigureBeforeInit() override
    {
        m_MaxChannels = 2;
        m_System->setSoftwareChannels(1);
    }
};

TEST_F(SmallAudioKitTest, VoicesBeyondTheRealOnesAreSilentAndBeyondTheVirtualOnesRefused)
{
    FMOD::Sound* loud = SoundFromBytes(SineWav(kRate, 0.5), FMOD_LOOP_NORMAL | FMOD_2D);
    FMOD::Sound* soft = SoundFromBytes(SineWav(kRate, 0.1), FMOD_LOOP_NORMAL | FMOD_2D);
    FMOD::Channel* a = nullptr;
    FMOD::Channel* b = nullptr;
    FMOD::Channel* c = nullptr;
    ASSERT_EQ(m_System->playSound(-1, soft, true, &a), FMOD_OK);
    ASSERT_EQ(m_System->playSound(-1, loud, true, &b), FMOD_OK);
    // Both voices are taken even though they are paused, so a third is refused rather than pushing
    // one out.
    EXPECT_EQ(m_System->playSound(-1, loud, false, &c), FMOD_ERR_CHANNEL_ALLOC);
    // A lower number is more important. The soft voice at 10 therefore beats the loud one at 200,
    // and only its 0.1 sine is heard.
    a->setPriority(10);
    b->setPriority(200);
    a->setPaused(false);
    b->setPaused(false);
    EXPECT_NEAR(Rms(Render(4410), 0), 0.7071 * 0.1, 0.002);
    bool isVirtual = false;
    b->isVirtual(&isVirtual);
    EXPECT_TRUE(isVirtual);
}

TEST_F(AudioKitTest, NamedCallsFailWithTheGivenResultAsOftenAsAsked)
{
    // The failure is bound to the call's name and runs out after two uses. The third call does its
    // real work and fills in the count.
    FMOD_Control_FailCall("System::getNumDrivers", FMOD_ERR_INTERNAL, 2);
    int drivers = 0;
    EXPECT_EQ(m_System->getNumDrivers(&drivers), FMOD_ERR_INTERNAL);
    EXPECT_EQ(m_System->getNumDrivers(&drivers), FMOD_ERR_INTERNAL);
    EXPECT_EQ(m_System->getNumDrivers(&drivers), FMOD_OK);
    EXPECT_EQ(drivers, 1);
    FMOD_Control_RecordCalls(true);
    m_System->getDSPClock(nullptr, nullptr);
    m_System->update();
    // The log holds the names in the order of the calls. A call counts even when it is given only
    // null pointers.
    EXPECT_EQ(FMOD_Control_TakeCallLog(), (std::vector<std::string>{"System::getDSPClock", "System::update"}));
    EXPECT_STREQ(FMOD_ErrorString(FMOD_ERR_FILE_NOTFOUND), "File not found.");
    EXPECT_STREQ(FMOD_ErrorString(static_cast<FMOD_RESULT>(96)), "Unknown error.");
}

// The mixer thread runs on its own clock while the main thread plays, changes and
// stops voices and sounds under it.
TEST(AudioKitThreads, MainThreadChangesVoicesWhileTheMixerRuns)
{
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    // Blocks of 64 frames make the mixer thread wake very often, which gives its work more chances
    // to overlap with the calls below.
    system->setDSPBufferSize(64, 2);
    ASSERT_EQ(system->init(16, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    std::vector<uint8_t> bytes = SineWav(2000, 0.5);
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(bytes.size());
    unsigned int hi = 0, lo = 0;
    // No samples are compared. The test passes when 200 rounds of creating, playing, stopping and
    // releasing run through while the mixer works, and the system still releases without an error.
    for (int round = 0; round < 200; ++round)
    {
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | FMOD_3D | FMOD_LOOP_NORMAL, &info, &sound), FMOD_OK);
        for (int v = 0; v < 8; ++v)
        {
            FMOD::Channel* channel = nullptr;
            // A refused voice is allowed here, since the subject is concurrent use and not the
            // number of free channels.
            if (system->playSound(-1, sound, false, &channel) != FMOD_OK)
                continue;
            FMOD_VECTOR position = {static_cast<float>(v), 0, 1}, velocity = {0, 0, 1};
            channel->set3DAttributes(&position, &velocity);
            channel->setPan(0.5f);
            // Voices 0, 3 and 6 are stopped by hand. The others are still looping when their sound
            // is released.
            if (v % 3 == 0)
                channel->stop();
        }
        system->update();
        sound->release();
    }
    system->getDSPClock(&hi, &lo);
    EXPECT_EQ(system->release(), FMOD_OK);
}

// ----------------------------------------------------------------------------
// The kit's own units, on real samples through the loopback output.

namespace
{
std::vector<uint8_t> FloatWav(const std::vector<float>& mono)
{
    return SoundWriter::WriteWavFloat(mono, 1, kRate);
}

// A single sample followed by silence, so the output is the unit's own response and each repeat
// can be read off at its frame. Needs at least one frame.
std::vector<float> Impulse(uint32_t frames, float height = 1.0f)
{
    std::vector<float> samples(frames, 0.0f);
    samples[0] = height;
    return samples;
}
}

class AudioKitUnitTest : public AudioKitTest
{
protected:
    // A unit of the type on top of the master group, its parameters set.
    FMOD::DSP* Unit(FMOD_DSP_TYPE type, std::initializer_list<std::pair<int, float>> parameters)
    {
        FMOD::DSP* dsp = nullptr;
        EXPECT_EQ(m_System->createDSPByType(type, &dsp), FMOD_OK);
        for (const auto& p : parameters)
            EXPECT_EQ(dsp->setParameter(p.first, p.second), FMOD_OK) << p.first;
        FMOD::ChannelGroup* master = nullptr;
        m_System->getMasterChannelGroup(&master);
        // Added to the master group, the unit processes everything that is played. It stays there
        // until it is released, so a test with several cases has to release it between them.
        EXPECT_EQ(master->addDSP(dsp, nullptr), FMOD_OK);
        return dsp;
    }

    // The samples played once from the first output frame; what came out.
    std::vector<float> Through(const std::vector<float>& mono, unsigned int frames, FMOD_MODE mode = FMOD_LOOP_OFF | FMOD_2D)
    {
        FMOD::Sound* sound = SoundFromBytes(FloatWav(mono), mode);
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(m_System->playSound(-1, sound, false, &channel), FMOD_OK);
        std::vector<float> out = Render(frames);
        // Releasing the sound and updating clears the voice away, so the next call starts with
        // none left over.
        sound->release();
        m_System->update();
        return out;
    }
};

TEST_F(AudioKitUnitTest, LowAndHighPassFollowTheMaximallyFlatResponse)
{
    // Bilinear transform of the analogue two-pole: the response at warped frequencies.
    auto warped = [](double hz) { return std::tan(M_PI * hz / kRate); };
    struct Case { FMOD_DSP_TYPE type; double cutoff; double tone; };
    const Case kCases[] = {
        {FMOD_DSP_TYPE_LOWPASS, 1000.0, 200.0}, {FMOD_DSP_TYPE_LOWPASS, 1000.0, 1000.0}, {FMOD_DSP_TYPE_LOWPASS, 1000.0, 4000.0},
        {FMOD_DSP_TYPE_HIGHPASS, 2000.0, 500.0}, {FMOD_DSP_TYPE_HIGHPASS, 2000.0, 2000.0}, {FMOD_DSP_TYPE_HIGHPASS, 2000.0, 8000.0},
    };
    for (const Case& c : kCases)
    {
        FMOD::DSP* dsp = Unit(c.type, {{0, static_cast<float>(c.cutoff)}, {1, 1.0f}});
        const double ratio = warped(c.tone) / warped(c.cutoff);
        // At the cutoff the ratio is 1 and the gain 1 / sqrt(2), about 0.707. For a 4000 Hz tone
        // through a 1000 Hz low-pass the ratio is about 4.1 and the gain about 0.059. The
        // high-pass gain is the same value times the ratio squared.
        const double low = 1.0 / std::sqrt(1.0 + std::pow(ratio, 4.0));
        const double expected = c.type == FMOD_DSP_TYPE_LOWPASS ? low : ratio * ratio * low;
        std::vector<float> tone = SoundWriter::MakeSineFloat(kRate / 2, 1, kRate, c.tone, 0.5);
        const std::vector<float> out = Through(tone, 16384);
        // The first 4096 frames are left out so that the filter can settle. Dividing by the level
        // of the input sine turns the measurement into a gain. The tone has 22050 frames, so it
        // does not end within the render.
        EXPECT_NEAR(Rms(out, 0, 4096, 16384) / (0.5 * M_SQRT1_2), expected, 0.01 + 0.02 * expected) << c.type << " " << c.tone;
        // Without this the next case would run through both filters.
        dsp->release();
        m_System->update();
    }
}

TEST_F(AudioKitUnitTest, EchoRepeatsAfterItsDelayWeakerByTheDecayRatio)
{
    // 10 ms at 44100 Hz is 441 frames.
    Unit(FMOD_DSP_TYPE_ECHO, {{0, 10.0f}, {1, 0.5f}, {3, 0.8f}, {4, 0.6f}});
    const std::vector<float> out = Through(Impulse(4410), 2048);
    EXPECT_FLOAT_EQ(out[0], 0.8f) << "dry";
    EXPECT_FLOAT_EQ(out[441 * 2], 0.6f) << "first repeat";
    EXPECT_FLOAT_EQ(out[882 * 2], 0.3f) << "second repeat";
    EXPECT_FLOAT_EQ(out[1323 * 2 + 1], 0.15f);
    // The frames on both sides of a repeat are exactly zero: the delay falls on a whole frame and
    // is not smeared.
    EXPECT_EQ(out[440 * 2], 0.0f);
    EXPECT_EQ(out[442 * 2], 0.0f);
}

TEST_F(AudioKitUnitTest, DistortionClipsSoftlyAndLevelZeroPassesThrough)
{
    struct Case { float level; float in; float out; };
    // (1 + k) x / (1 + k |x|) with k = 2 level / (1 - level).
    const Case kCases[] = {{0.5f, 0.5f, 0.75f}, {0.0f, 0.5f, 0.5f}, {0.75f, -0.25f, -0.25f * 7.0f / 2.5f}};
    for (const Case& c : kCases)
    {
        FMOD::DSP* dsp = Unit(FMOD_DSP_TYPE_DISTORTION, {{0, c.level}});
        // The curve looks at one sample at a time, so a constant input is enough and any frame can
        // be checked.
        const std::vector<float> out = Through(std::vector<float>(2048, c.in), 1024);
        EXPECT_NEAR(out[100], c.out, 1e-6) << c.level;
        dsp->release();
        m_System->update();
    }
}

TEST_F(AudioKitUnitTest, ChorusTapsSitAtTheDelay)
{
    // No modulation, one tap: the sound 40 ms (1764 frames) later.
    Unit(FMOD_DSP_TYPE_CHORUS, {{0, 0.0f}, {1, 1.0f}, {2, 0.0f}, {3, 0.0f}, {4, 40.0f}, {5, 0.0f}, {6, 0.0f}});
    const std::vector<float> out = Through(Impulse(4096), 4096);
    EXPECT_NEAR(out[1764 * 2], 1.0f, 1e-3);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1763 * 2], 0.0f);
}

TEST_F(AudioKitUnitTest, ReverbDecaysSixtyDecibelsInItsDecayTime)
{
    // Levels are in hundredths of a decibel: -600 is -6 dB, a factor of 10^(-0.3), or about 0.501.
    // At -10000 the room is off.
    FMOD::DSP* dry = Unit(FMOD_DSP_TYPE_SFXREVERB, {{0, -600.0f}, {1, -10000.0f}});
    std::vector<float> out = Through(std::vector<float>(2048, 0.5f), 1024);
    EXPECT_NEAR(out[200], 0.5f * std::pow(10.0f, -0.3f), 1e-5) << "the room off, only the dry level";
    dry->release();
    m_System->update();

    // Now the dry path is off and the late reverb on, with a decay time of one second. The
    // high-frequency ratio of 1 lets high tones fade as slowly as low ones, so a single level
    // describes the whole tail.
    Unit(FMOD_DSP_TYPE_SFXREVERB, {{0, -10000.0f}, {1, 0.0f}, {3, 1.0f}, {4, 1.0f}, {5, -10000.0f}, {7, 0.0f}, {8, 0.0f}, {6, 0.0f}});
    out = Through(Impulse(kRate * 2), kRate * 2);
    // Two windows of a tenth of a second, exactly one second apart. With a one-second decay time
    // the later one should be 60 dB weaker. The wide margin allows for the uneven tail.
    const double early = Rms(out, 0, kRate / 10, kRate / 5);
    const double late = Rms(out, 0, kRate + kRate / 10, kRate + kRate / 5);
    // The ratio below divides by this, so a silent reverb must stop the test here.
    ASSERT_GT(early, 0.0);
    EXPECT_NEAR(20.0 * std::log10(late / early), -60.0, 8.0);
    EXPECT_EQ(out[0], 0.0f) << "the dry path is off";
}

TEST_F(AudioKitUnitTest, ParametersAreKeptAsGivenAndUnitsOfOtherTypesDoNotExist)
{
    FMOD::DSP* echo = nullptr;
    ASSERT_EQ(m_System->createDSPByType(FMOD_DSP_TYPE_ECHO, &echo), FMOD_OK);
    int count = 0;
    echo->getNumParameters(&count);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(echo->setParameter(0, 7000.0f), FMOD_OK);
    float value = 0.0f;
    echo->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(value, 7000.0f) << "the unit clamps when it reads, not when it is told";
    // Five parameters are numbered 0 to 4, so 5 is the first invalid one.
    EXPECT_EQ(echo->setParameter(5, 1.0f), FMOD_ERR_INVALID_PARAM);
    char name[16] = {}, label[16] = {};
    float minimum = 0.0f, maximum = 0.0f;
    EXPECT_EQ(echo->getParameterInfo(0, name, label, nullptr, 0, &minimum, &maximum), FMOD_OK);
    EXPECT_STREQ(label, "ms");
    EXPECT_EQ(maximum, 5000.0f);
    echo->release();
    FMOD::DSP* none = nullptr;
    EXPECT_EQ(m_System->createDSPByType(FMOD_DSP_TYPE_PITCHSHIFT, &none), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(none, nullptr);
}

TEST_F(AudioKitUnitTest, AnInactiveUnitSilencesItsChainAndAReleasedGroupLeavesItsUnitsAlive)
{
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("effects", &group), FMOD_OK);
    FMOD::DSP* distortion = nullptr;
    m_System->createDSPByType(FMOD_DSP_TYPE_DISTORTION, &distortion);
    // At level 0 the unit changes nothing, so any change in loudness below comes from its being
    // active or not.
    distortion->setParameter(0, 0.0f);
    ASSERT_EQ(group->addDSP(distortion, nullptr), FMOD_OK);
    FMOD::Sound* sound = SoundFromBytes(SineWav(kRate, 0.5), FMOD_LOOP_NORMAL | FMOD_2D);
    FMOD::Channel* channel = nullptr;
    m_System->playSound(-1, sound, false, &channel);
    channel->setChannelGroup(group);
    EXPECT_NEAR(Rms(Render(4410), 0), 0.5 * M_SQRT1_2, 0.01);
    // Inactive is not the same as bypassed: a bypassed unit passes its input on, while an inactive
    // one gives silence and cuts off all that lies below it.
    distortion->setActive(false);
    EXPECT_EQ(Rms(Render(4410), 0), 0.0);
    distortion->setActive(true);

    // A removed head hands the head to the unit below; a released group only detaches its units.
    FMOD::DSP* head = nullptr;
    // Removing only takes the unit out of the chain. It remains usable and is added again below.
    distortion->remove();
    group->getDSPHead(&head);
    EXPECT_NE(head, distortion);
    ASSERT_EQ(group->addDSP(distortion, nullptr), FMOD_OK);
    ASSERT_EQ(group->release(), FMOD_OK);
    int outputs = -1;
    EXPECT_EQ(distortion->getNumOutputs(&outputs), FMOD_OK);
    // No outputs means that the unit is detached, while the successful call shows that it outlived
    // the group and still has to be released by itself.
    EXPECT_EQ(outputs, 0);
    EXPECT_EQ(distortion->release(), FMOD_OK);
}

TEST_F(AudioKitUnitTest, AChannelCanPlayWhatAUnitMakesOfSilence)
{
    struct Square
    {
        static FMOD_RESULT Read(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int outChannels)
        {
            for (unsigned int i = 0; i < length * outChannels; ++i)
                out[i] = in[i] + 0.25f;
            return FMOD_OK;
        }
    };
    FMOD_DSP_DESCRIPTION description = {};
    description.read = &Square::Read;
    FMOD::DSP* unit = nullptr;
    ASSERT_EQ(m_System->createDSP(&description, &unit), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playDSP(FMOD_CHANNEL_FREE, unit, true, &channel), FMOD_OK);
    EXPECT_EQ(Rms(Render(1024), 0), 0.0) << "paused";
    channel->setPaused(false);
    channel->setVolume(0.5f);
    m_System->update();
    const std::vector<float> out = Render(1024);
    // The unit makes 0.25 and the channel's volume halves it.
    EXPECT_FLOAT_EQ(out[10], 0.125f);
    unit->release();
    m_System->update();
    bool playing = true;
    // Passes when the handle is refused as well as when it is valid but reports not playing. Only
    // a channel that is still playing fails.
    EXPECT_NE(channel->isPlaying(&playing) == FMOD_OK && playing, true) << "the channel ends with its unit";
}

TEST_F(AudioKitUnitTest, AReverbZoneFeedsOnChannelSendsWhileTheListenerIsInside)
{
    FMOD::Reverb* reverb = nullptr;
    ASSERT_EQ(m_System->createReverb(&reverb), FMOD_OK);
    FMOD_REVERB_PROPERTIES properties = {0, -1, 1.0f, 0, 0, 0, 0.5f, 1.0f, 1.0f, -10000, 0.0f, 0, 0.01f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x33F};
    reverb->setProperties(&properties);
    const FMOD_VECTOR at = {0, 0, 0};
    // The zone has its full effect within 5 m and fades out towards 10 m.
    reverb->set3DAttributes(&at, 5.0f, 10.0f);
    struct Case { float listenerX; int send; bool tail; };
    // A tail needs both a listener in the zone and an open send. At 0 m with the send at -10000
    // there is none, nor at 20 m with the send open. At 0 m and at 7.5 m, inside the fading ring,
    // there is one.
    const Case kCases[] = {{0.0f, -10000, false}, {20.0f, 0, false}, {0.0f, 0, true}, {7.5f, 0, true}};
    for (const Case& c : kCases)
    {
        const FMOD_VECTOR listener = {c.listenerX, 0, 0};
        m_System->set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr);
        m_System->update();
        FMOD::Sound* sound = SoundFromBytes(FloatWav(std::vector<float>(441, 0.5f)));
        FMOD::Channel* channel = nullptr;
        m_System->playSound(-1, sound, true, &channel);
        FMOD_REVERB_CHANNELPROPERTIES send = {0, c.send, 0, nullptr};
        channel->setReverbProperties(&send);
        channel->setPaused(false);
        // Drops the 441-frame burst itself along with the start of the tail, so whatever is
        // measured next can only be reverb.
        Render(2048);
        const double tail = Rms(Render(4096), 0);
        EXPECT_EQ(tail > 1e-4, c.tail) << c.listenerX << " " << c.send << " " << tail;
        // Lets the tail die away so that it is not measured as part of the next case.
        Render(kRate * 2);
        sound->release();
    }
    EXPECT_EQ(reverb->release(), FMOD_OK);
}

namespace
{
// Doubles each sample and keeps no state, so its effect on a level is a plain factor of 2.
struct Doubler
{
    static FMOD_RESULT Read(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int inChannels, int)
    {
        for (unsigned int i = 0; i < length * unsigned(inChannels); ++i)
            out[i] = in[i] * 2.0f;
        return FMOD_OK;
    }
};
}

TEST_F(AudioKitTest, LinksWeighWhatTheyCarryAndMoveWithTheirGroup)
{
    FMOD::Sound* sound = SoundFromBytes(SineWav(kRate, 0.5), FMOD_LOOP_NORMAL | FMOD_2D);
    FMOD::ChannelGroup* master = nullptr;
    FMOD::ChannelGroup* fx = nullptr;
    FMOD::ChannelGroup* bus = nullptr;
    ASSERT_EQ(m_System->getMasterChannelGroup(&master), FMOD_OK);
    ASSERT_EQ(m_System->createChannelGroup("fx", &fx), FMOD_OK);
    ASSERT_EQ(m_System->createChannelGroup("bus", &bus), FMOD_OK);
    FMOD_DSP_DESCRIPTION description = {};
    std::strcpy(description.name, "Doubler");
    description.read = &Doubler::Read;
    FMOD::DSP* doubler = nullptr;
    ASSERT_EQ(m_System->createDSP(&description, &doubler), FMOD_OK);
    FMOD::DSPConnection* below = nullptr;
    // Also hands back the link that now feeds the unit from the group's previous head. The unit's
    // own first input is checked against it below.
    ASSERT_EQ(fx->addDSP(doubler, &below), FMOD_OK);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(doubler->getCPUUsage(nullptr), FMOD_ERR_INVALID_PARAM);

    // The doubler on top of the group, its input also laid straight to what it feeds.
    FMOD::DSP* input = nullptr;
    FMOD::DSP* output = nullptr;
    FMOD::DSPConnection* fromInput = nullptr;
    FMOD::DSPConnection* wet = nullptr;
    FMOD::DSPConnection* dry = nullptr;
    ASSERT_EQ(doubler->getInput(0, &input, &fromInput), FMOD_OK);
    EXPECT_EQ(fromInput, below);
    ASSERT_EQ(doubler->getOutput(0, &output, &wet), FMOD_OK);
    // Lays a second path around the doubler, from the unit before it to the unit after it. Where
    // the two paths meet, their signals are added.
    ASSERT_EQ(output->addInput(input, &dry), FMOD_OK);
    ASSERT_TRUE(wet != nullptr && dry != nullptr && wet != dry);
    FMOD::DSP* linked = nullptr;
    ASSERT_EQ(dry->getInput(&linked), FMOD_OK);
    EXPECT_EQ(linked, input);
    ASSERT_EQ(wet->getOutput(&linked), FMOD_OK);
    EXPECT_EQ(linked, output);

    FMOD::Channel* channel = nullptr;
    m_System->playSound(-1, sound, true, &channel);
    channel->setChannelGroup(fx);
    channel->setPaused(false);
    const double level = 0.7071 * 0.5;
    // Unweighted, the dry path adds the plain signal to the doubled one.
    struct Case { float wet; float dry; double gain; };
    // The gain is 2 * wet + dry: with 0.25 and 0.75 that is 0.5 + 0.75 = 1.25.
    const Case kCases[] = { { 1.0f, 1.0f, 3.0 }, { 1.0f, 0.0f, 2.0 }, { 0.0f, 1.0f, 1.0 }, { 0.25f, 0.75f, 1.25 } };
    for (const Case& c : kCases)
    {
        ASSERT_EQ(wet->setMix(c.wet), FMOD_OK);
        ASSERT_EQ(dry->setMix(c.dry), FMOD_OK);
        EXPECT_NEAR(Rms(Render(4410), 0), level * c.gain, 0.01) << c.wet << " " << c.dry;
    }
    float usage = 0.0f;
    // Read after the renders above, since a unit that has processed nothing has no time to show.
    ASSERT_EQ(doubler->getCPUUsage(&usage), FMOD_OK);
    EXPECT_GT(usage, 0.0f);

    // Into another group: both links go along with their levels.
    bus->setVolume(0.5f);
    // Moves the group from the master to the bus. Everything that left the group must now lead to
    // the bus's head, with the last levels of 0.25 and 0.75 unchanged.
    ASSERT_EQ(bus->addGroup(fx), FMOD_OK);
    float mix = 0.0f;
    ASSERT_EQ(dry->getMix(&mix), FMOD_OK);
    EXPECT_EQ(mix, 0.75f);
    ASSERT_EQ(wet->getOutput(&linked), FMOD_OK);
    FMOD::DSP* busHead = nullptr;
    bus->getDSPHead(&busHead);
    EXPECT_EQ(linked, busHead);
    EXPECT_NEAR(Rms(Render(4410), 0), level * 1.25 * 0.5, 0.01);
    // Adding the group where it already is must not double its links, which would raise the level.
    ASSERT_EQ(bus->addGroup(fx), FMOD_OK) << "added again where it is";
    EXPECT_NEAR(Rms(Render(4410), 0), level * 1.25 * 0.5, 0.01);

    // A link that went is refused, not followed.
    ASSERT_EQ(busHead->disconnectFrom(input), FMOD_OK);
    EXPECT_EQ(dry->setMix(1.0f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(wet->setMix(std::nanf("")), FMOD_ERR_INVALID_PARAM);
    // Only the wet path is left: 0.25 * 2 through the bus at 0.5, a quarter of the sine's level.
    EXPECT_NEAR(Rms(Render(4410), 0), level * 0.25 * 2.0 * 0.5, 0.01);
    doubler->release();
}

TEST_F(AudioKitTest, AGroupsPitchScalesTheRateOfEveryChannelUnderIt)
{
    // One second holds 441 whole periods, so the loop joins without a step that could add or lose
    // a crossing.
    FMOD::Sound* sound = SoundFromBytes(SineWav(kRate, 0.5, 441.0), FMOD_LOOP_NORMAL | FMOD_2D);
    FMOD::ChannelGroup* outer = nullptr;
    FMOD::ChannelGroup* inner = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("outer", &outer), FMOD_OK);
    ASSERT_EQ(m_System->createChannelGroup("inner", &inner), FMOD_OK);
    // Neither group is added to the master by hand: new groups already feed it.
    ASSERT_EQ(outer->addGroup(inner), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    m_System->playSound(-1, sound, true, &channel);
    channel->setChannelGroup(inner);
    channel->setPaused(false);
    struct Case { float outer; float inner; int crossings; };
    // The pitches multiply down the chain: 441 * 2 * 0.25 is 220.5 periods in a second.
    const Case kCases[] = { { 1.0f, 1.0f, 441 }, { 2.0f, 1.0f, 882 }, { 2.0f, 0.25f, 220 } };
    for (const Case& c : kCases)
    {
        ASSERT_EQ(outer->setPitch(c.outer), FMOD_OK);
        ASSERT_EQ(inner->setPitch(c.inner), FMOD_OK);
        EXPECT_NEAR(UpwardZeroCrossings(Render(kRate), 0), c.crossings, 2) << c.outer << " " << c.inner;
    }
    float pitch = 0.0f;
    ASSERT_EQ(inner->getPitch(&pitch), FMOD_OK);
    // A group reports its own pitch and not the product with its parent's, which would be 0.5.
    EXPECT_EQ(pitch, 0.25f);
    EXPECT_EQ(inner->setPitch(-1.0f), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(inner->setAudibilityFactor(INFINITY), FMOD_ERR_INVALID_PARAM);
}

TEST_F(SmallAudioKitTest, AQuietGroupsChannelsGiveWayToAudibleOnes)
{
    FMOD::Sound* loud = SoundFromBytes(SineWav(kRate, 0.5), FMOD_LOOP_NORMAL | FMOD_2D);
    FMOD::Sound* soft = SoundFromBytes(SineWav(kRate, 0.1), FMOD_LOOP_NORMAL | FMOD_2D);
    FMOD::ChannelGroup* faded = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("faded", &faded), FMOD_OK);
    FMOD::Channel* a = nullptr;
    FMOD::Channel* b = nullptr;
    // Neither voice is given a priority, so the choice between them falls to how loud they are.
    ASSERT_EQ(m_System->playSound(-1, loud, true, &a), FMOD_OK);
    ASSERT_EQ(m_System->playSound(-1, soft, true, &b), FMOD_OK);
    a->setChannelGroup(faded);
    a->setPaused(false);
    b->setPaused(false);
    bool isVirtual = false;
    // The choice is made during mixing, so a render has to come before asking which voice is
    // virtual.
    Render(1024);
    b->isVirtual(&isVirtual);
    EXPECT_TRUE(isVirtual) << "the louder one plays";
    // Its group's fader takes it down to a hundredth: now the soft one is the louder.
    ASSERT_EQ(faded->setAudibilityFactor(0.01f), FMOD_OK);
    Render(1024);
    b->isVirtual(&isVirtual);
    EXPECT_FALSE(isVirtual);
    a->isVirtual(&isVirtual);
    EXPECT_TRUE(isVirtual);
}

// The player's own output: the machine's default device, when it has one.
TEST(AudioKitDevice, TheDefaultOutputDeviceOpensPlaysAndCloses)
{
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_OPENAL), FMOD_OK);
    int drivers = 0;
    ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    // A machine without a sound device is not a failure. The system is released first because the
    // skip leaves the test at once.
    if (drivers == 0)
    {
        system->release();
        GTEST_SKIP() << "this machine has no output device that opens (no sound card or sound server)";
    }
    char name[256] = {};
    EXPECT_EQ(system->getDriverInfo(0, name, sizeof(name)), FMOD_OK);
    EXPECT_NE(name[0], '\0');
    ASSERT_EQ(system->init(16, FMOD_INIT_NORMAL, nullptr), FMOD_OK) << name;
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    // Confirms that init stayed with the chosen output and did not move to another.
    system->getOutput(&output);
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_OPENAL);

    FMOD::Sound* sound = nullptr;
    FMOD::Channel* channel = PlayFromMemory(system, SineWav(4410, 0.1), FMOD_LOOP_OFF, &sound);
    ASSERT_NE(channel, nullptr);
    // The device's own clock drives the mix: the DSP clock moves while the tone plays.
    unsigned int hi = 0, before = 0, after = 0;
    system->getDSPClock(&hi, &before);
    for (int i = 0; i < 50 && after == before; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        system->update();
        system->getDSPClock(&hi, &after);
    }
    EXPECT_GT(after, before);
    sound->release();
    EXPECT_EQ(system->release(), FMOD_OK);
}

// ----------------------------------------------------------------------------
// The device output as a listener hears it: OpenAL Soft's file writer records what
// the device plays, in real time, in a child run of this program (the library reads
// its configuration once per process).

namespace
{
// Has two uses: it tells the child test that it was started on purpose, and it carries the path of
// the recording.
const char kWaveFileVariable[] = "ORLIM_AUDIOKIT_WAVE_FILE";
const auto kStall = std::chrono::milliseconds(150);

// The bytes that the slow file callbacks serve. It must be filled before a sound is opened through
// them.
std::vector<uint8_t> s_SlowFile;

// A file that takes a busy disk's time to read.
FMOD_RESULT SlowOpen(const char*, int, unsigned int* size, void** handle, void** userdata)
{
    *size = static_cast<unsigned int>(s_SlowFile.size());
    *handle = &s_SlowFile;
    *userdata = nullptr;
    return FMOD_OK;
}
// The handle points at the static bytes above, so there is nothing to free.
FMOD_RESULT SlowClose(void*, void*) { return FMOD_OK; }
// Sleeps first, then copies from the start of the file on every call. SlowSeek moves nothing
// either, so the callbacks suit a reader that takes the whole file in one go.
FMOD_RESULT SlowRead(void*, void* buffer, unsigned int size, unsigned int* read, void*)
{
    std::this_thread::sleep_for(kStall);
    *read = size < s_SlowFile.size() ? size : static_cast<unsigned int>(s_SlowFile.size());
    std::memcpy(buffer, s_SlowFile.data(), *read);
    return FMOD_OK;
}
FMOD_RESULT SlowSeek(void*, unsigned int, void*) { return FMOD_OK; }

// The interleaved 16-bit frames of a file the writer made, empty when it is not one.
std::vector<int16_t> ReadWave(const std::string& path, int* channels)
{
    std::vector<int16_t> samples;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return samples;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    *channels = 0;
    int bits = 0;
    // The first 12 bytes are the RIFF header. After it come chunks, each with a 4-byte name, a
    // 4-byte size and a body.
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        const size_t body = at + 8;
        // A size that reaches past the end of the file is cut to the bytes that are there, so the
        // copy below stays inside the buffer.
        const size_t length = std::min<size_t>(size, bytes.size() - body);
        // In the format chunk the channel count is at byte 2 and the sample width at byte 14, both
        // little-endian. The data is only taken once the width is known to be 16 bits, so this
        // chunk must come first.
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && length >= 16)
        {
            *channels = bytes[body + 2] | bytes[body + 3] << 8;
            bits = bytes[body + 14] | bytes[body + 15] << 8;
        }
        else if (std::memcmp(&bytes[at], "data", 4) == 0 && bits == 16)
        {
            samples.resize(length / 2);
            std::memcpy(samples.data(), &bytes[body], samples.size() * 2);
            break;
        }
        // Chunks are padded to an even length: a body of 5 bytes takes up 6.
        at = body + length + (length & 1);
    }
    return samples;
}
}

// The child's part: a looping tone on the device while the main thread opens, every few
// frames, a sound whose file takes 150 ms to read.
TEST(AudioKitDeviceOutput, ChildPlaysAToneWhileTheMainThreadStalls)
{
    // An ordinary run of all tests reaches this test too, and it has nothing to record there.
    if (std::getenv(kWaveFileVariable) == nullptr)
        GTEST_SKIP() << "run by AToneOnTheDeviceHasNoGapsWhileTheMainThreadStalls";
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_OPENAL), FMOD_OK);
    ASSERT_EQ(system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 8, FMOD_DSP_RESAMPLER_LINEAR), FMOD_OK);
    ASSERT_EQ(system->init(16, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    system->getOutput(&output);
    ASSERT_EQ(output, FMOD_OUTPUTTYPE_OPENAL);

    FMOD::Sound* sound = nullptr;
    FMOD::Channel* channel = PlayFromMemory(system, SineWav(kRate, 0.5), FMOD_LOOP_NORMAL, &sound);
    ASSERT_NE(channel, nullptr);

    s_SlowFile = SineWav(441, 0.1);
    FMOD_CREATESOUNDEXINFO slow;
    std::memset(&slow, 0, sizeof(slow));
    slow.cbsize = sizeof(slow);
    slow.useropen = &SlowOpen;
    slow.userclose = &SlowClose;
    slow.userread = &SlowRead;
    slow.userseek = &SlowSeek;
    // Sixty frames of 16 ms plus ten loads of 150 ms make about 2.5 seconds, well above the one
    // second of tone that the parent asks for.
    for (int frame = 0; frame < 60; ++frame)
    {
        system->update();
        if (frame % 6 == 5)
        {
            FMOD::Sound* loaded = nullptr;
            // The name is never looked up on disk because the callbacks supply the file. As a
            // sample the sound is read in full inside this call, and that is the stall the tone
            // has to survive.
            ASSERT_EQ(system->createSound("slow.wav", FMOD_2D | FMOD_CREATESAMPLE, &slow, &loaded), FMOD_OK);
            loaded->release();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    channel->stop();
    sound->release();
    EXPECT_EQ(system->release(), FMOD_OK);
}

TEST(AudioKitDeviceOutput, AToneOnTheDeviceHasNoGapsWhileTheMainThreadStalls)
{
    char folder[] = "/tmp/AudioKitWaveXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string wave = std::string(folder) + "/device.wav";
    const std::string config = std::string(folder) + "/alsoft.conf";
    FILE* file = std::fopen(config.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // Sixteen-bit samples are the only kind that ReadWave accepts. The rate is the mixer's own, so
    // the file holds the mix unresampled.
    std::fprintf(file, "drivers = wave\nsample-type = int16\nchannels = stereo\nfrequency = %d\n[wave]\nfile = %s\n", kRate, wave.c_str());
    std::fclose(file);

    ASSERT_EQ(RunTestInChild("AudioKitDeviceOutput.ChildPlaysAToneWhileTheMainThreadStalls",
                             {{kWaveFileVariable, wave}, {"ALSOFT_CONF", config}, {"ALSOFT_DRIVERS", "wave"}}, std::string()), 0)
        << "the child run failed";

    int channels = 0;
    const std::vector<int16_t> samples = ReadWave(wave, &channels);
    // The files go before the checks, so a failed check does not leave them behind.
    std::remove(wave.c_str());
    std::remove(config.c_str());
    rmdir(folder);
    ASSERT_EQ(channels, 2);
    // From the tone's first sound to its last, a 0.5 sine never rests near zero for more
    // than a sample: any longer quiet run is the device starved.
    const size_t frames = samples.size() / 2;
    size_t first = 0, last = 0;
    // Finds the first and last loud samples on the left side. The tone peaks near 16384, so 3000
    // is well above silence and the quiet lead-in and tail are left out.
    for (size_t f = 0; f < frames; ++f)
        if (std::abs(samples[f * 2]) > 3000)
        {
            if (first == 0)
                first = f;
            last = f;
        }
    ASSERT_GT(last - first, static_cast<size_t>(kRate)) << "the recording holds over a second of tone";
    int gaps = 0;
    size_t longest = 0, run = 0;
    for (size_t f = first; f <= last; ++f)
    {
        // Near zero the sine moves by about 16384 * 2 * pi * 440 / 44100, some 1027 per frame. It
        // crosses the band from -100 to 100 within one frame, so intact tone gives no longer run.
        if (std::abs(samples[f * 2]) < 100)
            ++run;
        else
        {
            // Eight quiet frames, about 0.18 ms, count as a gap. The sample at last is loud, so
            // every run is closed and counted before the loop ends.
            gaps += run >= 8;
            longest = std::max(longest, run);
            run = 0;
        }
    }
    EXPECT_EQ(gaps, 0) << "the longest silence was " << longest * 1000.0 / kRate << " ms";
}

// ----------------------------------------------------------------------------
// No device: the libraries' own lines stay off the standard error stream and the
// kit keeps their cause.

namespace
{
const char kNoDeviceVariable[] = "ORLIM_AUDIOKIT_NO_DEVICE";

// ALSA reading a configuration with no devices in it, as OpenAL Soft's only output.
std::vector<std::pair<std::string, std::string>> NoDeviceEnvironment(const std::string& folder)
{
    // The file is left empty on purpose: ALSA then finds a configuration but no device defined in
    // it.
    const std::string config = folder + "/asound.conf";
    FILE* file = std::fopen(config.c_str(), "w");
    if (file != nullptr)
        std::fclose(file);
    // Naming a single driver keeps OpenAL Soft from trying another one that might find a device.
    return {{kNoDeviceVariable, "1"}, {"ALSA_CONFIG_PATH", config}, {"ALSOFT_DRIVERS", "alsa"}};
}
}

TEST(AudioKitNoDevice, ChildLooksForADevice)
{
    if (std::getenv(kNoDeviceVariable) == nullptr)
        GTEST_SKIP() << "run by TheLibrariesStayQuietAndTheKitKeepsTheirCause";
    // A log level inherited from the caller's environment could change what the library prints,
    // and the parent test checks exactly that.
    unsetenv("ALSOFT_LOGLEVEL");
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
    EXPECT_FALSE(FMOD_Output_GetOpenFailure(nullptr, 0)) << "nothing was looked for yet";
    // Starts at -1 so that the 0 below must have come from the call.
    int drivers = -1;
    ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    EXPECT_EQ(drivers, 0);
    char cause[320] = {};
    // Looking for drivers is what records the failure: the same question was answered with false
    // just before.
    ASSERT_TRUE(FMOD_Output_GetOpenFailure(cause, sizeof(cause)));
    EXPECT_STREQ(cause, "ALSA: Unknown PCM default");
    EXPECT_EQ(system->init(16, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_OUTPUT_INIT) << "no device opens at start either";
    EXPECT_EQ(system->release(), FMOD_OK);

    // A system on another output looked for no device: no failure of one is reported.
    ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    EXPECT_FALSE(FMOD_Output_GetOpenFailure(nullptr, 0));
    EXPECT_EQ(system->release(), FMOD_OK);
}

TEST(AudioKitNoDevice, TheLibrariesStayQuietAndTheKitKeepsTheirCause)
{
    char folder[] = "/tmp/AudioKitNoDeviceXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string errors = std::string(folder) + "/stderr";
    // The child's error stream goes to a file. This check does not stop the test on failure, so
    // the text is still examined and the folder still removed.
    EXPECT_EQ(RunTestInChild("AudioKitNoDevice.ChildLooksForADevice", NoDeviceEnvironment(folder), errors), 0);
    const std::string text = ReadChildErrors(errors);
    // These are the openings of the lines that ALSA and OpenAL Soft print by themselves. The whole
    // text is shown if either one turns up.
    EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
    EXPECT_EQ(text.find("AL lib"), std::string::npos) << text;
    std::remove(errors.c_str());
    std::remove((std::string(folder) + "/asound.conf").c_str());
    rmdir(folder);
}
