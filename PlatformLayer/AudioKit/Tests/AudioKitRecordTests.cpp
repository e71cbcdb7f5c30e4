/*
 * Records from two registered test drivers through the public calls and checks what arrives, so no
 * microphone is needed. The fixture runs a system without output, makes user-filled sounds to
 * record into, polls the record position while another thread does the recording, and reads the
 * samples back under a lock. Recording takes real time, so the tests sleep or poll instead of
 * rendering. The driver list belongs to no single system, so it is emptied before and after each
 * test.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>
#include "PlatformLayer/AudioKit/AudioKit.h"
#include "PlatformLayer/AudioKit/AudioKitControl.h"

namespace
{
const int kRecordRate = 8000;

// A system without output and two test record drivers in place of the machine's.
class AudioKitRecordTest : public ::testing::Test
{
protected:
    // Driver numbers follow the order of registration: 0 is the desk microphone and 1 the headset,
    // and the tests use these numbers directly. The last argument of each is the pitch in Hz of
    // the tone that the driver hears.
    void SetUp() override
    {
        FMOD_Control_ClearRecordDrivers();
        FMOD_Control_AddRecordDriver("Desk Mic", FMOD_CAPS_OUTPUT_FORMAT_PCM16 | FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, 8000, 48000, 440.0f);
        FMOD_Control_AddRecordDriver("Headset", FMOD_CAPS_OUTPUT_FORMAT_PCM8, 11025, 22050, 1000.0f);
        ASSERT_EQ(FMOD_System_Create(&m_System), FMOD_OK);
        ASSERT_EQ(m_System->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
        ASSERT_EQ(m_System->init(16, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    }
    void TearDown() override
    {
        // Null when creation failed or when a test has already released the system itself.
        if (m_System != nullptr)
            m_System->release();
        FMOD_Control_ClearRecordDrivers();
    }

    // A mono sound of the given length for a recording to fill. The caller must pass the sample
    // size that matches the format. A failed creation is noted and null comes back.
    FMOD::Sound* RecordingSound(float seconds, FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCM16, int bytesPerSample = 2)
    {
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        info.numchannels = 1;
        info.format = format;
        info.defaultfrequency = kRecordRate;
        // The length is in bytes: 0.1 s of 16-bit samples is 0.1 * 8000 * 2 = 1600.
        info.length = static_cast<unsigned int>(seconds * kRecordRate * bytesPerSample);
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(m_System->createSound(nullptr, FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D, &info, &sound), FMOD_OK);
        return sound;
    }

    // Waits until the recording has passed the given position or stopped.
    unsigned int WaitForPosition(int driver, unsigned int position)
    {
        unsigned int now = 0;
        bool recording = true;
        // Gives up after 400 waits of 5 ms, at least two seconds, so a stuck recording fails the
        // test rather than hanging it.
        for (int i = 0; i < 400 && recording && now < position; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            m_System->getRecordPosition(driver, &now);
            m_System->isRecording(driver, &recording);
        }
        return now;
    }

    // Copies the first frames out as floats, for 16-bit mono sounds only, hence two bytes a frame.
    // Empty when the lock is refused.
    std::vector<float> Samples(FMOD::Sound* sound, unsigned int frames)
    {
        void* data = nullptr;
        void* wrapped = nullptr;
        unsigned int length = 0, wrappedLength = 0;
        std::vector<float> out;
        if (sound->lock(0, frames * 2, &data, &wrapped, &length, &wrappedLength) != FMOD_OK)
            return out;
        const int16_t* pcm = static_cast<const int16_t*>(data);
        for (unsigned int i = 0; i < length / 2; ++i)
            out.push_back(pcm[i] / 32768.0f);
        sound->unlock(data, wrapped, length, wrappedLength);
        return out;
    }

    FMOD::System* m_System = nullptr;
};

TEST_F(AudioKitRecordTest, DriversAreListedWithTheirNamesCapsAndFrequencies)
{
    int count = 0;
    ASSERT_EQ(m_System->getRecordNumDrivers(&count), FMOD_OK);
    ASSERT_EQ(count, 2);
    char name[255];
    ASSERT_EQ(m_System->getRecordDriverInfo(1, name, sizeof(name), nullptr), FMOD_OK);
    EXPECT_STREQ(name, "Headset");
    FMOD_CAPS caps = 0;
    int minimum = 0, maximum = 0;
    ASSERT_EQ(m_System->getRecordDriverCaps(0, &caps, &minimum, &maximum), FMOD_OK);
    EXPECT_EQ(caps, FMOD_CAPS_OUTPUT_FORMAT_PCM16 | FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT);
    EXPECT_EQ(minimum, 8000);
    EXPECT_EQ(maximum, 48000);
    // With two drivers the valid numbers are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(m_System->getRecordDriverInfo(2, name, sizeof(name), nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(m_System->getRecordDriverCaps(-1, &caps, &minimum, &maximum), FMOD_ERR_INVALID_PARAM);
}

TEST_F(AudioKitRecordTest, AOneShotRecordingFillsTheSoundWithWhatTheDriverHeardAndStops)
{
    FMOD::Sound* sound = RecordingSound(0.1f);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(m_System->recordStart(0, sound, false), FMOD_OK);
    const unsigned int frames = static_cast<unsigned int>(0.1f * kRecordRate);
    // A finished one-shot recording leaves its position at the sound's full length, here 800
    // frames.
    EXPECT_EQ(WaitForPosition(0, frames), frames);
    bool recording = true;
    ASSERT_EQ(m_System->isRecording(0, &recording), FMOD_OK);
    EXPECT_FALSE(recording);

    // The driver's 440 Hz tone at half scale, from the first frame.
    const std::vector<float> samples = Samples(sound, frames);
    ASSERT_EQ(samples.size(), frames);
    float peak = 0.0f;
    int crossings = 0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        peak = std::max(peak, std::fabs(samples[i]));
        // Counts sign changes both ways, two per period: 44 periods give 88.
        if (i > 0 && (samples[i - 1] < 0.0f) != (samples[i] < 0.0f))
            ++crossings;
    }
    EXPECT_NEAR(peak, 0.5f, 0.01f);
    EXPECT_NEAR(crossings, 88, 2); // 44 periods in 0.1 s
    for (size_t i = 0; i < 40; ++i)
        EXPECT_NEAR(samples[i], 0.5f * std::sin(2.0 * M_PI * 440.0 * double(i) / kRecordRate), 1e-3) << i;
    sound->release();
}

TEST_F(AudioKitRecordTest, ALoopingRecordingWrapsUntilStoppedAndAReleasedSoundEndsIt)
{
    FMOD::Sound* sound = RecordingSound(0.02f);
    ASSERT_EQ(m_System->recordStart(0, sound, true), FMOD_OK);
    // 160 frames in the sound; after 60 ms the recording has wrapped at least twice.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    bool recording = false;
    m_System->isRecording(0, &recording);
    EXPECT_TRUE(recording);
    unsigned int position = 0;
    m_System->getRecordPosition(0, &position);
    EXPECT_LT(position, 160u);

    ASSERT_EQ(m_System->recordStop(0), FMOD_OK);
    m_System->isRecording(0, &recording);
    EXPECT_FALSE(recording);

    // Released while recording: the record thread never writes into it again.
    ASSERT_EQ(m_System->recordStart(0, sound, true), FMOD_OK);
    // No stop comes first: the release itself has to end the recording. The sleep below gives the
    // record thread time to run on afterwards.
    sound->release();
    m_System->isRecording(0, &recording);
    EXPECT_FALSE(recording);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_F(AudioKitRecordTest, RecordingRefusesWhatItCannotFill)
{
    FMOD::Sound* sound = RecordingSound(0.05f);
    EXPECT_EQ(m_System->recordStart(5, sound, false), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(m_System->recordStart(0, nullptr, false), FMOD_ERR_INVALID_PARAM);
    // Starts as true, and the position below as 7, so the checks pass only if the calls write
    // their results.
    bool recording = true;
    m_System->isRecording(5, &recording);
    EXPECT_FALSE(recording);
    unsigned int position = 7;
    m_System->getRecordPosition(0, &position);
    EXPECT_EQ(position, 0u);
    sound->release();
}

TEST_F(AudioKitRecordTest, EightBitSoundsRecordTooAndClosingTheSystemEndsEveryRecording)
{
    FMOD::Sound* sound = RecordingSound(1.0f, FMOD_SOUND_FORMAT_PCM8, 1);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(m_System->recordStart(1, sound, true), FMOD_OK);
    // Any progress will do: the point is that the recording is under way when the system closes.
    EXPECT_GT(WaitForPosition(1, 40), 0u);
    // Closing joins the record thread with the recording running.
    EXPECT_EQ(m_System->close(), FMOD_OK);
    m_System->release();
    // Keeps TearDown from releasing the system a second time.
    m_System = nullptr;
}
}
