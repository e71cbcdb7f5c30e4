/*
 * Covers clips backed by a resource file, from how they are opened to what scripts may read and
 * write. ClipOver supplies a clip over the given bytes; a test that then changes the resource or
 * the load flags calls AwakeFromLoad to open the sound under the new settings. After that the
 * tests read the mode, flags and load state, or move samples through GetData and SetData. The
 * sound manager holds the shared state: its list of modified clips and its loaded count show what
 * loading, unloading and writing left behind.
 */
#include "Runtime/Audio/Tests/AudioSceneFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

namespace
{
// The two bases differ only in where the mixing is done. Tests add the bits for how the data is
// held and compare the whole mask, so a stray extra bit fails as surely as a missing one.
const FMOD_MODE kSoftware3DLoop = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL;
const FMOD_MODE kHardware3DLoop = FMOD_HARDWARE | FMOD_3D | FMOD_LOOP_NORMAL;

// The default of 4410 frames is 0.1 s at 44100 Hz, matching the 0.1f that tests pass as the clip's
// length.
std::vector<uint8_t> SineWav(int channels, uint32_t frames = 4410)
{
    return SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(frames, channels, 44100, 440, 0.5), channels, 44100);
}

template<class T> T ValueAt(const Bytes& data, size_t offset)
{
    // The bytes are copied because a field need not be aligned for its type: the 64-bit resource
    // offset sits at byte 60, which is not a multiple of 8. There is no bounds check, so the
    // caller has to confirm the size of the data first.
    T value;
    std::memcpy(&value, data.data() + offset, sizeof(value));
    return value;
}
}

class AudioClipTest : public AudioSceneTest
{
protected:
    SoundManager& Sounds() { return *m_Manager->GetSoundManager(); }
    bool InModifiedList(SampleClip& clip)
    {
        // Addresses are compared, so only this very clip matches and not another with equal
        // contents.
        for (SampleClip& listed : Sounds().GetModifiedClips())
            if (&listed == &clip)
                return true;
        return false;
    }
};

TEST_F(AudioClipTest, KitModeAndHandleFlagsFollowLoadTypeFormatAndChannels)
{
    struct Case
    {
        const char* what;
        int loadType;
        int channels;
        int compressionFormat;
        bool background;
        FMOD_MODE mode;
        uint32_t flags;
    };
    // The compression format is just a number in the description here: the data behind each row is
    // a PCM WAV, so the choice of mode is tested and not the decoding. Three or six channels with
    // a non-zero format become a stream, while three channels of format 0 stay a compressed
    // sample. The rows that stream also carry the one-voice flag.
    const Case kCases[] = {
        {"decompressed PCM", SampleClip::kDecompressOnLoad, 2, 0, false, kSoftware3DLoop | FMOD_CREATESAMPLE, 0},
        {"compressed stereo", SampleClip::kCompressedInMemory, 2, 2, false, kSoftware3DLoop | FMOD_CREATECOMPRESSEDSAMPLE, 0},
        {"compressed six channels stream", SampleClip::kCompressedInMemory, 6, 2, false, kSoftware3DLoop | FMOD_CREATESTREAM, SoundHandle::kFlagOneVoicePerInstance},
        {"three channels stream", SampleClip::kCompressedInMemory, 3, 1, false, kSoftware3DLoop | FMOD_CREATESTREAM, SoundHandle::kFlagOneVoicePerInstance},
        {"three channels PCM stays compressed", SampleClip::kCompressedInMemory, 3, 0, false, kSoftware3DLoop | FMOD_CREATECOMPRESSEDSAMPLE, 0},
        {"streamed", SampleClip::kStreaming, 1, 0, false, kSoftware3DLoop | FMOD_CREATESTREAM, SoundHandle::kFlagOneVoicePerInstance},
        {"format 4 on hardware", SampleClip::kDecompressOnLoad, 1, 4, false, kHardware3DLoop | FMOD_CREATESAMPLE, 0},
        {"format 5 on hardware", SampleClip::kDecompressOnLoad, 1, 5, false, kHardware3DLoop | FMOD_CREATESAMPLE, 0},
        {"background", SampleClip::kDecompressOnLoad, 1, 0, true, kSoftware3DLoop | FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0},
    };
    for (const Case& c : kCases)
    {
        std::vector<uint8_t> bytes = SineWav(c.channels);
        ASSERT_TRUE(SoundWriter::WriteFile(PathOf("clip.wav").c_str(), bytes));
        AudioClip& clip = ClipOver("clip.wav", bytes, c.channels, 44100, 0.1f, c.loadType, true, c.compressionFormat);
        // ClipOver has already loaded the clip with its own flags, so the AwakeFromLoad below is
        // what opens it under these.
        clip.SetLoadFlags(true, c.background);
        clip.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_FALSE(clip.GetSound().IsNull()) << c.what;
        EXPECT_EQ(clip.GetSound()->m_Mode, c.mode) << c.what;
        EXPECT_EQ(clip.GetSound()->m_Flags, c.flags) << c.what;
        // A background load needs frame updates to move on. Any state at or beyond loaded ends the
        // loop, and ReadyToPlay then decides whether the load really succeeded.
        while (clip.GetLoadState() < SoundHandle::kLoadStateLoaded)
            FrameUpdate();
        EXPECT_TRUE(clip.ReadyToPlay()) << c.what;
    }
}

TEST_F(AudioClipTest, TrackerMusicLoadsBlockingEvenWhenAskedForTheBackground)
{
    ExpectLogged provoked1(LogType_Error, "At present background loading of tracked music files is not supported and will therefore block the");
    TestLogCapture log;
    std::vector<uint8_t> module = SoundWriter::WriteTrackerModule();
    // Preloading is off in this call, so nothing is opened before the tracker flag is set.
    // SetLoadFlags then turns on both preload and background, and AwakeFromLoad makes the first
    // load.
    AudioClip& clip = ClipOver("song.mod", module, 4, 44100, 1.0f, SampleClip::kCompressedInMemory, false);
    clip.SetTrackerFormat(true);
    clip.SetLoadFlags(true, true);
    clip.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_FALSE(clip.GetSound().IsNull());
    // FMOD_NONBLOCKING is absent in spite of the background request. The one-voice flag is set as
    // well, although the mode is not a stream.
    EXPECT_EQ(clip.GetSound()->m_Mode, kSoftware3DLoop | FMOD_ACCURATETIME | FMOD_CREATECOMPRESSEDSAMPLE);
    EXPECT_EQ(clip.GetSound()->m_Flags, static_cast<uint32_t>(SoundHandle::kFlagOneVoicePerInstance));
    EXPECT_EQ(clip.GetLoadState(), SoundHandle::kLoadStateLoaded) << "loaded before the call returned";
    EXPECT_TRUE(HasMessage(log, "At present background loading of tracked music files is not supported"));
    EXPECT_GT(clip.GetMusicChannelCount(), 0);
}

TEST_F(AudioClipTest, DataLoadedOnRequestLoadsOnceAndOnlyItUnloads)
{
    ExpectLogged provoked1(LogType_Error, "Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().");
    TestLogCapture log;
    AudioClip& onRequest = ClipOver("a.wav", SineWav(1), 1, 44100, 0.1f, SampleClip::kDecompressOnLoad, false);
    EXPECT_TRUE(onRequest.GetSound().IsNull()) << "a clip that does not preload has no sound after loading";
    EXPECT_EQ(onRequest.GetLoadState(), 0);
    // With nothing loaded the refusal is quiet, so the single message counted further down belongs
    // to the preloaded clip.
    EXPECT_FALSE(onRequest.UnloadAudioData()) << "nothing was loaded on request";

    EXPECT_TRUE(onRequest.LoadAudioData());
    // The second request returns false because the data is already there; the load state checked
    // next shows that this is not a failed load.
    EXPECT_FALSE(onRequest.LoadAudioData());
    EXPECT_EQ(onRequest.GetLoadState(), SoundHandle::kLoadStateLoaded);
    EXPECT_TRUE(InModifiedList(onRequest));
    // The count is taken while the clip is loaded and compared only after a frame update, so
    // nothing is claimed about its value right after UnloadAudioData.
    const size_t loaded = Sounds().GetLoadedCount();

    EXPECT_TRUE(onRequest.UnloadAudioData());
    EXPECT_FALSE(InModifiedList(onRequest));
    FrameUpdate();
    EXPECT_EQ(Sounds().GetLoadedCount(), loaded - 1) << "the sound is gone";
    // This load also leaves the clip loaded on request, which gives the exit from play mode at the
    // end something to drop.
    EXPECT_TRUE(onRequest.LoadAudioData()) << "and may be loaded again";

    AudioClip& preloaded = ClipOver("b.wav", SineWav(1), 1, 44100, 0.1f);
    // Preloaded data does not count as loaded on request, so both calls return false and the clip
    // stays loaded.
    EXPECT_FALSE(preloaded.LoadAudioData());
    EXPECT_FALSE(preloaded.UnloadAudioData());
    ASSERT_EQ(CountMessages(log, "Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData()."), 1);
    EXPECT_EQ(preloaded.GetLoadState(), SoundHandle::kLoadStateLoaded);

    // Leaving play mode drops what scripts loaded.
    SoundManager::OnExitPlayModeStatic();
    EXPECT_FALSE(onRequest.IsDynamicallyLoaded());
    EXPECT_FALSE(InModifiedList(onRequest));
}

TEST_F(AudioClipTest, AClipThatDoesNotFitItsResourceIsNeverOpened)
{
    ExpectLogged provoked1(LogType_Error, "The AudioClip 'c.wav' has an impossible format (0 channels,");
    ExpectLogged provoked2(LogType_Error, "The AudioClip 'c.wav' has an impossible format (1 channels, 0 Hz, 0.1 s) and is not loaded.");
    ExpectLogged provoked3(LogType_Error, "The AudioClip 'c.wav' has an impossible format (17 channels,");
    ExpectLogged provoked4(LogType_Error, "The AudioClip 'c.wav' refers to data outside its resource file");
    const std::vector<uint8_t> bytes = SineWav(1);
    struct Case { const char* what; uint64_t offset; uint64_t size; int channels; int frequency; };
    // The second row starts inside the file, but 10 plus the full size ends 10 bytes past it. The
    // third needs a 64-bit check: cut to 32 bits its offset would be 0 and its 10 bytes would fit.
    // The last three rows have a good range, so only the channel count or frequency can stop them.
    const Case kCases[] = {
        {"offset past the end", bytes.size() + 1, 10, 1, 44100},
        {"range past the end", 10, bytes.size(), 1, 44100},
        {"offset beyond 32 bits", 0x100000000ull, 10, 1, 44100},
        {"no channels", 0, bytes.size(), 0, 44100},
        {"too many channels", 0, bytes.size(), 17, 44100},
        {"no frequency", 0, bytes.size(), 1, 0},
    };
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        AudioClip& clip = ClipOver("c.wav", bytes, c.channels, c.frequency, 0.1f);
        // This drops whatever ClipOver opened over the original resource, so that the missing
        // sound checked below is the outcome of the new AwakeFromLoad.
        clip.Cleanup();
        StreamedResource resource = clip.GetResource();
        resource.m_Offset = c.offset;
        resource.m_Size = c.size;
        clip.SetResource(resource);
        clip.AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(clip.GetSound().IsNull()) << c.what;
        EXPECT_FALSE(clip.ReadyToPlay()) << c.what;
        EXPECT_TRUE(HasMessage(log, "and is not loaded.")) << c.what;
    }

    AudioClip& pathless = ClipOver("d.wav", bytes, 1, 44100, 0.1f);
    pathless.Cleanup();
    pathless.SetResource(StreamedResource());
    pathless.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(pathless.GetSound().IsNull());
    EXPECT_FALSE(pathless.ReadyToPlay());
}

TEST_F(AudioClipTest, StoredFieldsKeepTheirOrderAndRoundTrip)
{
    AudioClip& clip = ClipOver("e.wav", SineWav(2), 2, 22050, 1.5f, SampleClip::kStreaming, false, 3);
    clip.SetName("Tone");
    clip.SetSubsoundIndex(7);
    clip.SetTrackerFormat(true);
    clip.SetLoadFlags(false, true);
    clip.SetLegacy3D(true);
    StreamedResource resource;
    resource.m_Source = "sound.resource";
    // The offset needs more than 32 bits, so a field stored or read at half width would come back
    // as 2.
    resource.m_Offset = 0x100000002ull;
    resource.m_Size = 300;
    clip.SetResource(resource);
    const Bytes data = WriteStream<false>(clip, 0);
    // Name (4 + 4 padded), five values, a padded bool, the index, three padded bools,
    // the path (4 + 16), two 64-bit numbers, the format.
    ASSERT_EQ(data.size(), 8u + 20u + 4u + 4u + 4u + 20u + 16u + 4u);
    // The parts add up to 80 bytes. The name fills bytes 0 to 7, so the load type is at 8 and the
    // other values follow at steps of 4; the one at 20 is the bit depth, which is not compared.
    EXPECT_EQ(ValueAt<int32_t>(data, 8), SampleClip::kStreaming);
    EXPECT_EQ(ValueAt<int32_t>(data, 12), 2);
    EXPECT_EQ(ValueAt<int32_t>(data, 16), 22050);
    EXPECT_EQ(ValueAt<float>(data, 24), 1.5f);
    EXPECT_EQ(data[28], 1) << "tracker flag";
    EXPECT_EQ(ValueAt<int32_t>(data, 32), 7);
    EXPECT_EQ(data[36], 0) << "preload";
    EXPECT_EQ(data[37], 1) << "background";
    EXPECT_EQ(data[38], 1) << "legacy 3D";
    // The length of the path comes first, 14 for sound.resource. Its characters start at 44 and
    // are padded to 16 bytes, which puts the offset at 60, the size at 68 and the format at 76.
    EXPECT_EQ(ValueAt<int32_t>(data, 40), 14);
    EXPECT_EQ(ValueAt<uint64_t>(data, 60), 0x100000002ull);
    EXPECT_EQ(ValueAt<int32_t>(data, 76), 3);

    // The copy starts without a description or resource of its own, so the values compared below
    // must have come from the stream.
    AudioClip& copy = *static_cast<AudioClip*>(Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Clips.push_back(copy.GetInstanceID());
    ASSERT_TRUE(ReadStream<false>(copy, data, 0));
    EXPECT_STREQ(copy.GetName(), "Tone");
    EXPECT_EQ(copy.GetResource(), resource);
    EXPECT_EQ(copy.GetCompressionFormat(), 3);
    EXPECT_EQ(copy.GetFrequency(), 22050);
    EXPECT_TRUE(copy.IsLegacy3D());
    EXPECT_FALSE(copy.GetPreloadAudioData());
}

TEST_F(AudioClipTest, AccessorsOfAnAssetClipComeFromItsDescription)
{
    AudioClip& clip = ClipOver("f.wav", SineWav(2, 44100), 2, 44100, 1.0f);
    // The description now says 0.75 s while the file holds a full second, so the results show
    // which one is used: 0.75 x 44100 = 33075 samples and 750 milliseconds, not 44100 and 1000.
    clip.SetDescription(SampleClip::kDecompressOnLoad, 2, 44100, 16, 0.75f, 0);
    EXPECT_EQ(clip.GetBitRate(), 16 * 44100) << "the channel count is left out";
    EXPECT_EQ(clip.GetSampleCount(), 33075u);
    EXPECT_EQ(clip.GetLength(), 750u);
    EXPECT_FLOAT_EQ(clip.GetLengthSec(), 0.75f);
    EXPECT_GT(clip.GetSoundSize(), 192u);
}

TEST_F(AudioClipTest, AChannelWithAStartTimeIsDelayedOnTheClock)
{
    AudioClip& clip = ClipOver("g.wav", SineWav(1), 1, 44100, 0.1f);
    struct Case { uint64_t start; unsigned int hi; unsigned int lo; };
    // The 64-bit start time reaches FMOD as two 32-bit halves, so bit 32 becomes a high word of 1
    // and the 16 stays in the low word. A start of 0 leaves both at zero.
    const Case kCases[] = {{0, 0, 0}, {(1ull << 32) | 16, 1, 16}};
    for (const Case& c : kCases)
    {
        SoundChannel voice = clip.AllocateChannel(true, c.start);
        ASSERT_TRUE(voice.IsValid());
        // 99 is not an expected value in either row, so a getDelay that wrote nothing would be
        // noticed.
        unsigned int hi = 99, lo = 99;
        voice->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
        EXPECT_EQ(hi, c.hi);
        EXPECT_EQ(lo, c.lo);
        voice->Stop();
    }
}

// ----------------------------------------------------------------------------
// Sample data

class SoundPCMTest : public AudioClipTest
{
};

TEST_F(SoundPCMTest, AReadPastTheEndContinuesAtTheStart)
{
    const uint32_t frames = 1000;
    // The left channel holds the frame's number and the right its negative, so a value shows both
    // which frame was read and whether the channels were swapped.
    std::vector<int16_t> ramp(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
    {
        ramp[i * 2] = static_cast<int16_t>(i);
        ramp[i * 2 + 1] = static_cast<int16_t>(-static_cast<int>(i));
    }
    AudioClip& clip = ClipOver("ramp.wav", SoundWriter::WriteWavPCM16(ramp, 2, 44100), 2, 44100, frames / 44100.0f);
    std::vector<float> out(200, 7.0f);
    // Count and offset are in frames, so 100 stereo frames fill the 200 floats, starting at frame
    // 960.
    ASSERT_TRUE(clip.GetData(out.data(), 100, frames - 40));
    for (int i = 0; i < 100; ++i)
    {
        // Frames 960 to 999 fill the first 40 places; at i = 40 the read is back at frame 0, and
        // it ends with frame 59. Division by 32768, a power of two, is exact for these values, so
        // plain equality works.
        const int expected = i < 40 ? static_cast<int>(frames) - 40 + i : i - 40;
        EXPECT_EQ(out[i * 2], expected / 32768.0f) << i;
        EXPECT_EQ(out[i * 2 + 1], -expected / 32768.0f) << i;
    }
}

// Decompressed on load, a Vorbis clip is a sample of plain samples: scripts read them.
TEST_F(SoundPCMTest, AVorbisClipDecompressedOnLoadGivesScriptsItsSamples)
{
    // At 441 Hz a period is exactly 100 samples, so the 400 read below span four periods and
    // include the crests. They start at 1000 of 4410, which keeps the read clear of the wrap at
    // the end.
    SoundWriter::BankSubSound vorbis{SoundWriter::BankSubSound::kVorbis, 1, 44100, {}, SoundWriter::MakeSineFloat(4410, 1, 44100, 441, 0.5)};
    AudioClip& clip = ClipOver("d.bank", SoundWriter::WriteSoundBank({vorbis}), 1, 44100, 0.1f, SampleClip::kDecompressOnLoad, true, 1);
    ASSERT_FALSE(clip.GetSound().IsNull());
    std::vector<float> samples(400, 7.0f);
    ASSERT_TRUE(clip.GetData(samples.data(), 400, 1000));
    float peak = 0.0f;
    for (float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    // Lossy coding keeps the tone's amplitude near what was written.
    EXPECT_GT(peak, 0.4f);
    // The upper bound also catches places that were never written, since the buffer was filled
    // with 7.0.
    EXPECT_LT(peak, 0.6f);
}

TEST_F(SoundPCMTest, ScriptsCannotTouchStreamedSharedOrCompressedData)
{
    ExpectLogged provoked1(LogType_Error, "Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no PCM");
    ExpectLogged provoked2(LogType_Error, "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip");
    ExpectLogged provoked3(LogType_Error, "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip");
    ExpectLogged provoked4(LogType_Error, "Cannot set data on shared sample");
    ExpectLogged provoked5(LogType_Error, "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM");
    std::vector<float> buffer(64, 0.0f);
    AudioClip& streamed = ClipOver("s.wav", SineWav(1), 1, 44100, 0.1f, SampleClip::kStreaming);
    {
        // Each kind of clip has its own capture, so a message from one cannot satisfy the checks
        // of another.
        TestLogCapture log;
        EXPECT_FALSE(streamed.GetData(buffer.data(), 32, 0));
        EXPECT_FALSE(streamed.SetData(buffer.data(), 32, 0));
        EXPECT_TRUE(HasMessage(log, "Cannot get data from streamed samples."));
        EXPECT_TRUE(HasMessage(log, "Cannot set data on streamed samples."));
    }

    SoundWriter::BankSubSound vorbis{SoundWriter::BankSubSound::kVorbis, 1, 44100, {}, SoundWriter::MakeSineFloat(4410, 1, 44100, 880, 0.2)};
    // This uses the same coding as the clip decompressed on load, but the data stays packed in
    // memory, so there are no plain samples to read or overwrite.
    AudioClip& compressed = ClipOver("v.bank", SoundWriter::WriteSoundBank({vorbis}), 1, 44100, 0.1f, SampleClip::kCompressedInMemory, true, 1);
    ASSERT_FALSE(compressed.GetSound().IsNull());
    {
        TestLogCapture log;
        EXPECT_FALSE(compressed.GetData(buffer.data(), 32, 0));
        EXPECT_FALSE(compressed.SetData(buffer.data(), 32, 0));
        EXPECT_TRUE(HasMessage(log, "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this."));
        EXPECT_TRUE(HasMessage(log, "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this."));
    }

    // The handle is requested straight from the manager, over the same resource but as a decoded
    // sample. Neither the streamed nor the compressed refusal applies to it, which leaves the
    // shared flag as the reason for SetData to fail.
    SoundHandle shared = Sounds().GetHandle(compressed.GetResource(), 0, FMOD_SOFTWARE | FMOD_2D | FMOD_CREATESAMPLE, SoundHandle::kFlagShared, 0, false);
    ASSERT_FALSE(shared.IsNull());
    {
        TestLogCapture log;
        EXPECT_FALSE(shared->SetData(buffer.data(), 32, 0));
        EXPECT_TRUE(HasMessage(log, "Cannot set data on shared sample"));
    }
}

TEST_F(SoundPCMTest, WrittenValuesComeBackInEveryFormat)
{
    const std::vector<float> written = {0.5f, -0.25f, 0.75f, -1.0f, 0.125f, 0.0f, 1.0f, -0.999f};
    struct Case { const char* format; std::vector<uint8_t> bytes; float tolerance; float fullScale; };
    // The tolerance is one step of the format, such as 1/128 for 8 bits, and zero for float, which
    // stores the values unchanged. Full scale is listed separately because 1.0 x 128 = 128 does
    // not fit a signed byte; the largest value, 127, reads back as 127/128.
    const Case kCases[] = {
        {"8-bit", SoundWriter::WriteWavPCM8(std::vector<int8_t>(64, 0), 1, 44100), 1.0f / 128.0f, 127.0f / 128.0f},
        {"16-bit", SoundWriter::WriteWavPCM16(std::vector<int16_t>(64, 0), 1, 44100), 1.0f / 32768.0f, 32767.0f / 32768.0f},
        {"24-bit", SoundWriter::WriteWavPCM24(std::vector<int32_t>(64, 0), 1, 44100), 1.0f / 8388608.0f, 8388607.0f / 8388608.0f},
        {"float", SoundWriter::WriteWavFloat(std::vector<float>(64, 0.0f), 1, 44100), 0.0f, 1.0f},
    };
    for (const Case& c : kCases)
    {
        AudioClip& clip = ClipOver(std::string(c.format) + ".wav", c.bytes, 1, 44100, 64 / 44100.0f);
        // Eight values written at frame 60 of a 64-frame clip fill frames 60 to 63 and then frames
        // 0 to 3. The read takes the same path, so both sides of the wrap are compared.
        ASSERT_TRUE(clip.SetData(written.data(), static_cast<int>(written.size()), 60)) << c.format;
        std::vector<float> read(written.size(), 9.0f);
        ASSERT_TRUE(clip.GetData(read.data(), static_cast<int>(read.size()), 60)) << c.format;
        for (size_t i = 0; i < written.size(); ++i)
        {
            // Full scale is the format's largest value, never its most negative one.
            const float expected = written[i] == 1.0f ? c.fullScale : written[i];
            EXPECT_NEAR(read[i], expected, c.tolerance) << c.format << " value " << i;
        }
        // Writing samples puts the clip in the modified list, just as loading on request does.
        EXPECT_TRUE(InModifiedList(clip)) << c.format;
    }
}

TEST_F(SoundPCMTest, MoreDataThanTheClipHoldsIsCutToItsLength)
{
    AudioClip& clip = ClipOver("short.wav", SoundWriter::WriteWavPCM16(std::vector<int16_t>(10, 1000), 1, 44100), 1, 44100, 10 / 44100.0f);
    std::vector<float> data(16, 0.25f);
    TestLogCapture log;
    // Too much data is a reported cut and not a failure: 16 samples for 10 frames leave 6 out, and
    // the call still returns true.
    EXPECT_TRUE(clip.SetData(data.data(), 16, 0));
    EXPECT_TRUE(HasMessage(log, "Data too long to fit the audioclip: short.wav. 6 sample(s) discarded"));
    // The marker -5.0 shows where copying stopped. The written 0.25 is 8192/32768, which 16 bits
    // hold exactly, so the values can be compared without a tolerance.
    std::vector<float> read(16, -5.0f);
    EXPECT_TRUE(clip.GetData(read.data(), 16, 0));
    EXPECT_TRUE(HasMessage(log, "Data longer than the AudioClip: short.wav. 10 sample(s) copied"));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(read[i], 0.25f) << i;
    EXPECT_EQ(read[10], -5.0f) << "only the clip's length is copied";
}
