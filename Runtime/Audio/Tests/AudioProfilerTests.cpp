/*
 * Checks the snapshot that AudioProfiler::CaptureFrame writes into two vectors: one of records,
 * and one of characters that the records point into by offset. Each test sets up its sounds,
 * captures once and reads the records back through the helpers of the test class. Records and
 * names belong together, so an offset has a meaning only against the buffer filled by the same
 * capture.
 */
#include "Runtime/Audio/Tests/AudioSceneFixture.h"

#include <cstring>
#include "Runtime/Audio/AudioProfiler.h"

namespace
{
class AudioProfilerTest : public AudioSceneTest
{
protected:
    // The pointer goes into the name buffer itself, so it must not be kept across another capture,
    // which may move or overwrite the characters.
    const char* NameAt(int32_t offset) const { return &m_Names[size_t(offset)]; }

    // Groups carry names too, so they are skipped before the names are compared. The first channel
    // with the name wins; null means that none was recorded.
    const AudioProfilerInfo* ChannelOf(const char* objectName) const
    {
        for (const AudioProfilerInfo& info : m_Infos)
            if (!(info.flags & AudioProfiler::kGroupFlag) && std::strcmp(NameAt(info.objectNameOffset), objectName) == 0)
                return &info;
        return nullptr;
    }

    std::vector<AudioProfilerInfo> m_Infos;
    std::vector<char> m_Names;
};

TEST_F(AudioProfilerTest, AnEmptyFrameHasTheListenerGroupAndTheNameBufferItsUnknownName)
{
    AudioProfiler::CaptureFrame(m_Infos, m_Names);
    // One byte for the empty name and eight for UNKNOWN with its terminator make 9. With the size
    // a multiple of four, the buffer is at least 12 long.
    ASSERT_GE(m_Names.size(), 9u);
    EXPECT_EQ(m_Names.size() % 4, 0u);
    EXPECT_EQ(m_Names[0], '\0');
    EXPECT_STREQ(&m_Names[1], "UNKNOWN");
    // The engine's four effect groups under the master are not shown.
    ASSERT_EQ(m_Infos.size(), 1u);
    EXPECT_STREQ(NameAt(m_Infos[0].objectNameOffset), "Audio Listener");
    EXPECT_EQ(m_Infos[0].parentId, 0u);
    // The low four bits of an id tell the kind of record: 1 for this group, 2 for the channel in
    // the next test.
    EXPECT_EQ(m_Infos[0].uniqueId & 0xF, 1u);
    EXPECT_EQ(m_Infos[0].flags, uint32_t(AudioProfiler::kGroupFlag));
    EXPECT_FLOAT_EQ(m_Infos[0].volume, 1.0f);
    EXPECT_FLOAT_EQ(m_Infos[0].frequency, 1.0f);
}

TEST_F(AudioProfilerTest, SourcesChannelsHangUnderTheListenerWithTheirClipOwnerAndPlace)
{
    Listener(Vector3f(0, 0, 0));
    AudioClip& clip = ToneClip("tone.wav", 44100);
    // (3, 4, 0) lies 5 units from the listener at the origin, the distance expected of the record.
    AudioSource& near = Source(Vector3f(3, 4, 0), &clip);
    near.GetGameObject().SetName("Near");
    near.SetLoop(true);
    near.SetPanLevel(1.0f);
    AudioSource& flat = Source(Vector3f(50, 0, 0), &clip);
    flat.GetGameObject().SetName("Flat");
    flat.SetPanLevel(0.0f);
    near.Play();
    flat.Play();
    FrameUpdate();
    // 2205 frames at 44100 Hz are 0.05 s, the play time expected below.
    Render(2205);
    FrameUpdate();

    AudioProfiler::CaptureFrame(m_Infos, m_Names);
    EXPECT_EQ(m_Names.size() % 4, 0u);
    ASSERT_FALSE(m_Infos.empty());
    const uint32_t listener = m_Infos[0].uniqueId;
    EXPECT_STREQ(NameAt(m_Infos[0].objectNameOffset), "Audio Listener");
    for (const AudioProfilerInfo& info : m_Infos)
    {
        if (!(info.flags & AudioProfiler::kGroupFlag))
        {
            EXPECT_EQ(info.parentId, listener) << NameAt(info.objectNameOffset);
        }
    }

    const AudioProfilerInfo* nearInfo = ChannelOf("Near");
    ASSERT_NE(nearInfo, nullptr);
    EXPECT_EQ(nearInfo->uniqueId & 0xF, 2u);
    EXPECT_EQ(nearInfo->assetInstanceId, clip.GetInstanceID());
    EXPECT_STREQ(NameAt(nearInfo->assetNameOffset), "tone.wav");
    EXPECT_EQ(nearInfo->objectInstanceId, near.GetGameObject().GetInstanceID());
    EXPECT_NEAR(nearInfo->distanceToListener, 5.0f, 1e-4f);
    // The low byte holds the channel's flags and the bits from 8 up hold the sound's, so the
    // looping flag is shifted down before it is tested.
    EXPECT_EQ(nearInfo->flags & 0xFF, uint32_t(AudioProfiler::kChannelPositional));
    EXPECT_TRUE((nearInfo->flags >> 8) & AudioProfiler::kSoundLooping);
    EXPECT_FLOAT_EQ(nearInfo->duration, 1.0f);
    EXPECT_NEAR(nearInfo->time, 0.05f, 0.03f);
    EXPECT_FLOAT_EQ(nearInfo->frequency, 44100.0f);

    // A 2D voice: no distance, limits of one million.
    const AudioProfilerInfo* flatInfo = ChannelOf("Flat");
    ASSERT_NE(flatInfo, nullptr);
    EXPECT_FLOAT_EQ(flatInfo->distanceToListener, -1.0f);
    EXPECT_FLOAT_EQ(flatInfo->minDist, 1000000.0f);
    EXPECT_FLOAT_EQ(flatInfo->maxDist, 1000000.0f);
    EXPECT_EQ(flatInfo->flags & AudioProfiler::kChannelPositional, 0u);
}

TEST_F(AudioProfilerTest, AChannelTheEngineDidNotMakeIsNotRecorded)
{
    // A kit sound played straight on the kit: no voice and no sound instance behind it.
    std::vector<uint8_t> bytes = SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(4410, 1, 44100, 440.0, 0.5), 1, 44100);
    // With FMOD_OPENMEMORY the kit takes the size of the data from length, and it needs cbsize to
    // know the structure. The zeroed fields keep their defaults.
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(bytes.size());
    FMOD::Sound* sound = nullptr;
    FMOD::System* kit = m_Manager->GetFMODSystem();
    ASSERT_EQ(kit->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | FMOD_2D, &info, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(kit->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    int channels = 0;
    m_Manager->GetChannelGroup_FMODMaster()->getNumChannels(&channels);
    // Shows that the channel does play under the master, so the single record below means it was
    // left out and not that it failed to start.
    ASSERT_GE(channels, 1);

    AudioProfiler::CaptureFrame(m_Infos, m_Names);
    ASSERT_EQ(m_Infos.size(), 1u) << "the listener group alone";
    EXPECT_EQ(m_Infos[0].flags & AudioProfiler::kGroupFlag, uint32_t(AudioProfiler::kGroupFlag));
    sound->release();
}
}
