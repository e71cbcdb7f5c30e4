#include "Runtime/Audio/Tests/AudioTestFixture.h"

#include <chrono>
#include <cmath>
#include <thread>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/Tests/TemporaryHome.h"
#include "Runtime/Utilities/GlobalPreferences.h"
#include "Runtime/Utilities/UserAuthorizationManager.h"

namespace
{
// The audio manager with test record drivers in place of the machine's: two of one
// name, and one that captures 8-bit only. The player granted the microphone unless a
// test says otherwise.
class MicrophoneTest : public AudioTest
{
protected:
    void SetUp() override
    {
        FMOD_Control_ClearRecordDrivers();
        FMOD_Control_AddRecordDriver("Mic", FMOD_CAPS_OUTPUT_FORMAT_PCM16 | FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, 8000, 48000, 440.0f);
        FMOD_Control_AddRecordDriver("Mic", FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, 8000, 96000, 1000.0f);
        FMOD_Control_AddRecordDriver("Mic", FMOD_CAPS_OUTPUT_FORMAT_PCM8 | FMOD_CAPS_OUTPUT_FORMAT_PCM24, 11025, 22050, 220.0f);
        AudioTest::SetUp();
        if (Granted())
            Grant();
        else
            ASSERT_TRUE(SetGlobalBoolPreference(kAllowMicrophonePreference, false)) << "the user's refusal";
    }
    void TearDown() override
    {
        AudioTest::TearDown();
        GetUserAuthorizationManager().Reset();
        FMOD_Control_ClearRecordDrivers();
    }
    virtual bool Granted() const { return true; }

    void Grant()
    {
        ASSERT_TRUE(SetGlobalBoolPreference(kAllowMicrophonePreference, true));
        AsyncOperation* operation = GetUserAuthorizationManager().RequestUserAuthorization(kUserAuthorizationMicrophone);
        ASSERT_NE(operation, nullptr);
        operation->Release();
        ASSERT_TRUE(GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationMicrophone));
    }

    AudioClip* Clip(int instanceID) { return dynamic_cast<AudioClip*>(Object::IDToPointer(instanceID)); }

    TemporaryHome m_Home;
};

class MicrophoneRefusedTest : public MicrophoneTest
{
protected:
    bool Granted() const override { return false; }
};

TEST_F(MicrophoneTest, DevicesOfOneNameAreNumberedAndResolveToTheirOwnDrivers)
{
    ExpectLogged provoked1(LogType_Error, "Failed to get record driver caps. result=37 (An invalid parameter was passed to this function.)");
    const std::vector<std::string> names = m_Manager->GetRecordDevices();
    EXPECT_EQ(names, (std::vector<std::string>{"Mic", "Mic 1", "Mic 2"}));
    EXPECT_EQ(m_Manager->GetMicrophoneDeviceIDFromName("Mic"), 0);
    EXPECT_EQ(m_Manager->GetMicrophoneDeviceIDFromName("Mic 1"), 1);
    EXPECT_EQ(m_Manager->GetMicrophoneDeviceIDFromName("Mic 2"), 2);
    // Unknown and empty names record from the first driver.
    EXPECT_EQ(m_Manager->GetMicrophoneDeviceIDFromName("Webcam Mic"), 0);
    EXPECT_EQ(m_Manager->GetMicrophoneDeviceIDFromName(""), 0);

    int minimum = 0, maximum = 0;
    m_Manager->GetDeviceCaps(1, &minimum, &maximum);
    EXPECT_EQ(minimum, 8000);
    EXPECT_EQ(maximum, 96000);
    TestLogCapture log;
    m_Manager->GetDeviceCaps(7, &minimum, &maximum);
    EXPECT_NE(JoinedMessages(log).find("Failed to get record driver caps. result=37"), std::string::npos) << JoinedMessages(log);
}

TEST_F(MicrophoneTest, TheSoundFormatIsTheFirstCapabilityOfThePreferredOrder)
{
    struct Case
    {
        FMOD_CAPS caps;
        FMOD_SOUND_FORMAT format;
        int bytes;
    };
    const Case cases[] = {
        {FMOD_CAPS_OUTPUT_FORMAT_PCM16 | FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, FMOD_SOUND_FORMAT_PCM16, 2},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM8 | FMOD_CAPS_OUTPUT_FORMAT_PCM24, FMOD_SOUND_FORMAT_PCM8, 1},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM24 | FMOD_CAPS_OUTPUT_FORMAT_PCM32, FMOD_SOUND_FORMAT_PCM24, 3},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM32 | FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, FMOD_SOUND_FORMAT_PCM32, 4},
        {FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, FMOD_SOUND_FORMAT_PCMFLOAT, 4},
        {0, FMOD_SOUND_FORMAT_PCM16, 2},
    };
    for (const Case& c : cases)
    {
        int bytes = 0;
        EXPECT_EQ(AudioManager::CapsToSoundFormat(c.caps, &bytes), c.format) << c.caps;
        EXPECT_EQ(bytes, c.bytes) << c.caps;
    }
}

TEST_F(MicrophoneTest, ARecordingIsAClipNamedMicrophoneThatFillsWithWhatTheDeviceHears)
{
    const int clipID = m_Manager->StartRecord(0, false, 1, 8000);
    ASSERT_NE(clipID, 0);
    AudioClip* clip = Clip(clipID);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetName(), std::string("Microphone"));
    EXPECT_EQ(clip->GetFrequency(), 8000);
    EXPECT_EQ(clip->GetChannelCount(), 1);
    EXPECT_EQ(clip->GetSampleCount(), 8000u);
    EXPECT_TRUE(m_Manager->IsRecording(0));
    EXPECT_FALSE(m_Manager->IsRecording(1));

    // Bounded by time: on a loaded machine the driver's thread can lag far.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_Manager->GetRecordPosition(0) < 400 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(m_Manager->GetRecordPosition(0), 400u);
    // The driver's 440 Hz tone, read back through the clip as scripts read it.
    std::vector<float> samples(400);
    ASSERT_TRUE(clip->GetData(samples.data(), 400, 0));
    for (size_t i = 0; i < samples.size(); i += 37)
        EXPECT_NEAR(samples[i], 0.5f * std::sin(2.0 * M_PI * 440.0 * double(i) / 8000.0), 2e-3) << i;

    EXPECT_TRUE(m_Manager->EndRecord(0));
    EXPECT_FALSE(m_Manager->IsRecording(0));
    EXPECT_EQ(m_Manager->GetMicAudioClip(0), clipID);
    DestroySingleObject(clip);
}

TEST_F(MicrophoneTest, AnEightBitDeviceRecordsEightBitSamples)
{
    const int clipID = m_Manager->StartRecord(2, true, 2, 11025);
    ASSERT_NE(clipID, 0);
    AudioClip* clip = Clip(clipID);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetSampleCount(), 22050u);
    ASSERT_FALSE(clip->GetSound().IsNull());
    EXPECT_EQ(clip->GetSound()->GetBitsPerSample(), 8);
    FMOD::Sound* sound = clip->GetSound()->m_Sound;
    ASSERT_NE(sound, nullptr);
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    sound->getFormat(nullptr, &format, nullptr, nullptr);
    EXPECT_EQ(format, FMOD_SOUND_FORMAT_PCM8);
    EXPECT_TRUE(m_Manager->IsRecording(2));
    EXPECT_TRUE(m_Manager->EndRecord(2));
    EXPECT_FALSE(m_Manager->IsRecording(2));
    DestroySingleObject(clip);
}

TEST_F(MicrophoneTest, BadLengthsAndFrequenciesMakeNoClip)
{
    ExpectLogged provoked1(LogType_Error, "A recording of");
    ExpectLogged provoked2(LogType_Error, "Frequency must be greater than zero (0)");
    ExpectLogged provoked3(LogType_Error, "Length of the recording must be greater than zero (0)");
    ExpectLogged provoked4(LogType_Error, "Starting Microphone failed. result=63 (The output device could not be initialized.)");
    struct Case
    {
        int seconds;
        int frequency;
        const char* message;
    };
    const Case cases[] = {
        {0, 44100, "Length of the recording must be greater than zero (0)"},
        {-3, 44100, "Length of the recording must be greater than zero (0)"},
        {1, 0, "Frequency must be greater than zero (0)"},
        {100000, 96000, "A recording of 100000 seconds at 96000 Hz is too long"},
    };
    for (const Case& c : cases)
    {
        TestLogCapture log;
        EXPECT_EQ(m_Manager->StartRecord(0, false, c.seconds, c.frequency), 0);
        EXPECT_NE(JoinedMessages(log).find(c.message), std::string::npos) << JoinedMessages(log);
        EXPECT_FALSE(m_Manager->IsRecording(0));
    }
    TestLogCapture log;
    FMOD_Control_FailCall("System::recordStart", FMOD_ERR_OUTPUT_INIT, 1);
    EXPECT_EQ(m_Manager->StartRecord(0, false, 1, 8000), 0);
    EXPECT_NE(JoinedMessages(log).find("Starting Microphone failed. result=63"), std::string::npos) << JoinedMessages(log);
}

TEST_F(MicrophoneRefusedTest, WithoutTheMicrophoneGrantedThereAreNoDevicesAndNoRecordingSilently)
{
    TestLogCapture log;
    EXPECT_TRUE(m_Manager->GetRecordDevices().empty());
    EXPECT_EQ(m_Manager->StartRecord(0, false, 1, 8000), 0);
    EXPECT_FALSE(m_Manager->IsRecording(0));
    EXPECT_EQ(JoinedMessages(log), "");
}
}
