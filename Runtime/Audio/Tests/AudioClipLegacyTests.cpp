/*
 * Covers clips whose sound comes from a download, a queue of movie audio, a generated user sound
 * or a ready-made FMOD sound. The download tests bring bytes in with Arrive, ask ReadyToPlay
 * whether the sound is open, then render a voice and judge it by tone and peak. Clip and download
 * share a reference count and a back pointer, which must return to one and null when the clip
 * goes. Other tests call the FMOD file and read callbacks or the manager's create functions
 * directly, so that sizes, modes and error codes can be checked without a voice.
 */
#include "Runtime/Audio/Tests/AudioSceneFixture.h"

#include <atomic>
#include <memory>
#include <cmath>
#include <cstring>
#include <mutex>
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Testing/ChosenDownload.h"

namespace
{
std::vector<uint8_t> ToneWav(uint32_t frames, double toneHz = 440.0)
{
    return SoundWriter::WriteWavPCM16(SoundWriter::MakeSinePCM16(frames, 1, 44100, toneHz, 0.5), 1, 44100);
}

// Upward zero crossings per second of the left speaker.
double ToneOf(const std::vector<float>& interleaved, int rate = 44100)
{
    // A crossing counts when the previous sample is below zero and this one is not, so a run of
    // exact zeros adds nothing. Over 22050 frames 220 crossings give 440 Hz, and one crossing more
    // or less moves the result by 2 Hz. At least one frame is needed, as the frame count is the
    // divisor.
    int crossings = 0;
    const size_t frames = interleaved.size() / 2;
    for (size_t i = 1; i < frames; ++i)
        crossings += interleaved[(i - 1) * 2] < 0.0f && interleaved[i * 2] >= 0.0f ? 1 : 0;
    return crossings * static_cast<double>(rate) / static_cast<double>(frames);
}

// Counts the clips that exist anywhere, not just those in m_Clips, so a clip that was built and
// then refused would show as a difference between two calls.
int ClipCount()
{
    std::vector<Object*> clips;
    Object::FindObjectsOfType(AudioClip::GetClassIDStatic(), &clips);
    return static_cast<int>(clips.size());
}

float PeakOf(const std::vector<float>& interleaved)
{
    float peak = 0.0f;
    for (float v : interleaved)
        peak = std::max(peak, std::fabs(v));
    return peak;
}
}

class LegacyClipTest : public AudioSceneTest
{
protected:
    // The clip stays a plain asset clip until a call such as EnableLegacyMode changes it. Its
    // instance ID is kept instead of its pointer, because a test may destroy the clip itself and
    // the ID then resolves to null.
    AudioClip& NewClip()
    {
        AudioClip& clip = *static_cast<AudioClip*>(Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Clips.push_back(clip.GetInstanceID());
        return clip;
    }

    // A type of 0 leaves the module to work the type out from the URL, while another value names
    // it outright. A refused download yields null, and then there is nothing to record.
    AudioClip* FromDownload(ChosenDownload& download, bool stream, bool compressed = false, int type = 0)
    {
        AudioClip* clip = m_Module.CreateAudioClipFromWWW(download, stream, compressed, type);
        if (clip != nullptr)
            m_Clips.push_back(clip->GetInstanceID());
        return clip;
    }

    // What the clip sounds like on a voice of its own, after a short lead-in.
    std::vector<float> Hear(AudioClip& clip, unsigned int frames)
    {
        // This is an EXPECT because an ASSERT cannot be used in a function that returns a value.
        // With an invalid voice the render still runs and only the stop is skipped.
        SoundChannel voice = clip.AllocateChannel(false, 0);
        EXPECT_TRUE(voice.IsValid());
        // The lead-in is thrown away so that the start of the voice stays out of the measurement.
        // A clip has to last for both renders: 1024 + 22050 = 23074 frames, out of the 44100 in a
        // one-second tone.
        Render(1024);
        std::vector<float> out = Render(frames);
        if (voice.IsValid())
            voice->Stop();
        return out;
    }

    // Downloads outlive the clips the fixture destroys in its tear-down.
    ChosenDownload& Download(const std::string& url, std::vector<uint8_t> bytes, float progress, int policy = 1)
    {
        // Each download has its own heap block, so the returned reference stays good when later
        // calls make the vector grow. A policy of 1 lets scripts read the samples and 0 withholds
        // them.
        m_Downloads.push_back(std::make_unique<ChosenDownload>(url, std::move(bytes), progress, policy));
        return *m_Downloads.back();
    }

    AudioModule m_Module;
    std::vector<std::unique_ptr<ChosenDownload>> m_Downloads;
};

TEST_F(LegacyClipTest, TypesComeFromTheExtensionWhateverItsCase)
{
    struct Case { const char* extension; int type; bool supported; };
    // Being recognised and being playable are separate answers: mp2 and MP3 both give type 13 yet
    // count as unsupported, while flac gives 0 because its type is not known at all.
    const Case kCases[] = {
        {"WAV", 20, true}, {"wav", 20, true}, {"Ogg", 14, true}, {"mp2", 13, false}, {"MP3", 13, false}, {"it", 10, true},
        {"xm", 21, true},  {"S3M", 17, true}, {"mod", 12, true}, {"flac", 0, false}, {"", 0, false},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(AudioClip::GetFormatFromExtension(c.extension), c.type) << c.extension;
        EXPECT_EQ(AudioClip::IsFormatSupportedByPlatform(c.extension), c.supported) << c.extension;
        EXPECT_EQ(m_Module.IsFormatSupportedByPlatform(c.extension), c.supported) << c.extension;
    }
    EXPECT_FALSE(m_Module.IsFormatSupportedByPlatform(nullptr));
}

TEST_F(LegacyClipTest, DownloadsOfTypesThatCannotPlayAreRefusedAndLeaveNoClip)
{
    ExpectLogged provoked1(LogType_Error, "Streaming of 'mp3' on this platform is not supported");
    ExpectLogged provoked2(LogType_Error, "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before");
    ExpectLogged provoked3(LogType_Error, "Unable to determine the audio type from the URL (http://host/sound.flac) . Please specify the type.");
    struct Case { const char* url; bool stream; int type; const char* message; };
    // The extension alone marks song.xm as a tracker file, whereas song.bin is one only through
    // the type passed in. An mp3 is refused both streamed and whole, with the same text about
    // streaming in either case.
    const Case kCases[] = {
        {"http://host/sound.flac", false, 0, "Unable to determine the audio type from the URL (http://host/sound.flac) . Please specify the type."},
        {"http://host/song.xm", true, 0, "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play."},
        {"http://host/song.bin", true, AudioClip::kTypeMOD, "Tracker files (XM/IT/MOD/S3M)"},
        {"http://host/voice.mp3", true, 0, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/voice.MP3", false, 0, "Streaming of 'mp3' on this platform is not supported"},
    };
    for (const Case& c : kCases)
    {
        // A new capture for each row keeps the counts apart, since several rows share a message.
        TestLogCapture log;
        ChosenDownload& download = Download(c.url, ToneWav(441), 1.0f);
        const int objects = ClipCount();
        EXPECT_EQ(FromDownload(download, c.stream, false, c.type), nullptr) << c.url;
        EXPECT_EQ(CountMessages(log, c.message), 1) << c.url;
        EXPECT_EQ(ClipCount(), objects) << "the half-built clip is destroyed: " << c.url;
        // The remaining reference is the download's own, so whatever the refused clip took has
        // been given back.
        EXPECT_EQ(download.m_References.load(), 1) << c.url;
        EXPECT_EQ(download.GetAudioClipReference(), nullptr) << c.url;
    }
}

TEST_F(LegacyClipTest, AWholeDownloadPlaysOnceCompleteAndLetsGoOfTheDownload)
{
    std::vector<uint8_t> wav = ToneWav(44100);
    ChosenDownload& download = Download("http://host/tone.WAV", wav, 0.5f);
    // Half the bytes go with a progress of 0.5, so the two agree before the clip first looks at
    // the download.
    download.Arrive(wav.size() / 2, 0.5f);
    AudioClip* clip = FromDownload(download, false);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetLegacyData()->m_Type, AudioClip::kTypeWAV);
    EXPECT_EQ(download.GetAudioClipReference(), clip);
    // The second reference is the clip's, and it keeps the download alive while the clip may still
    // read from it.
    EXPECT_EQ(download.m_References.load(), 2);
    EXPECT_FALSE(clip->ReadyToPlay()) << "half a download is not played";
    // The open state is 3 while the clip waits for bytes and 0 once ReadyToPlay has succeeded.
    EXPECT_EQ(clip->GetLegacyData()->m_OpenState, 3);

    download.Arrive(wav.size(), 1.0f);
    EXPECT_TRUE(clip->ReadyToPlay());
    EXPECT_EQ(clip->GetLegacyData()->m_OpenState, 0);
    const std::vector<float> heard = Hear(*clip, 22050);
    EXPECT_NEAR(ToneOf(heard), 440.0, 8.0);
    EXPECT_GT(PeakOf(heard), 0.2f);

    std::vector<float> samples(100, 0.0f);
    EXPECT_TRUE(clip->GetData(samples.data(), 100, 0)) << "a granted download shows its samples";

    // The ID is read first because the pointer is dead after the destroy. The download itself
    // lives on in m_Downloads, so its count and back pointer can still be inspected.
    const int id = clip->GetInstanceID();
    DestroySingleObject(clip);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(download.m_References.load(), 1);
    EXPECT_EQ(download.GetAudioClipReference(), nullptr);
}

TEST_F(LegacyClipTest, ADownloadTheSecurityPolicyDoesNotGrantGivesScriptsNoSamples)
{
    ChosenDownload& download = Download("http://host/tone.wav", ToneWav(4410), 1.0f, 0);
    AudioClip* clip = FromDownload(download, false);
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->IsAllowedByDownloadPolicy());
    ASSERT_TRUE(clip->ReadyToPlay()) << "it still plays";
    // The marker 7.0 lies outside the range of audio samples, so finding it unchanged shows that
    // the refused call did not write there.
    std::vector<float> samples(100, 7.0f);
    EXPECT_FALSE(clip->GetData(samples.data(), 100, 0));
    EXPECT_EQ(samples[50], 7.0f);
}

TEST_F(LegacyClipTest, TheDownloadFileCallbacksReadOnlyWhatArrived)
{
    // Each byte holds its position modulo 256, so a value tells where a read began: position 300
    // holds 44 and position 400 holds 144.
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    ChosenDownload& download = Download("http://host/a.wav", bytes, 0.25f);

    unsigned int size = 0;
    void* handle = nullptr;
    void* record = nullptr;
    // The name argument is really the download's address cast to a character pointer, and a
    // successful open hands the same address back as the handle. A null name is an invalid
    // parameter, while a download without bytes is merely not ready.
    EXPECT_EQ(AudioClip::WWWOpen(nullptr, 0, &size, &handle, &record), FMOD_ERR_INVALID_PARAM);
    download.Arrive(0, 0.0f);
    EXPECT_EQ(AudioClip::WWWOpen(reinterpret_cast<const char*>(&download), 0, &size, &handle, &record), FMOD_ERR_NOTREADY);

    // The size is estimated from the progress; an unknown progress counts what arrived.
    struct Estimate { size_t received; float progress; unsigned int size; };
    // The estimate is the received bytes over the progress: 1000 / 0.25 = 4000. Zero and NaN give
    // no usable quotient, so the received count stands. 1000 / 1e-9 is about a million million,
    // more than 32 bits hold, so the size is capped at 0xFFFFFFFF and does not wrap.
    const Estimate kEstimates[] = {{1000, 0.25f, 4000}, {1000, 1.0f, 1000}, {1000, 0.0f, 1000}, {1000, std::nanf(""), 1000}, {1000, 1e-9f, 0xFFFFFFFFu}};
    for (const Estimate& e : kEstimates)
    {
        download.Arrive(e.received, e.progress);
        ASSERT_EQ(AudioClip::WWWOpen(reinterpret_cast<const char*>(&download), 0, &size, &handle, &record), FMOD_OK);
        EXPECT_EQ(size, e.size) << e.progress;
        EXPECT_EQ(handle, &download);
        EXPECT_EQ(AudioClip::WWWClose(handle, record), FMOD_OK);
    }

    download.Arrive(500, 0.5f);
    ASSERT_EQ(AudioClip::WWWOpen(reinterpret_cast<const char*>(&download), 0, &size, &handle, &record), FMOD_OK);
    EXPECT_EQ(size, 1000u);
    uint8_t buffer[512];
    unsigned int got = 0;
    // With 500 bytes in, this read moves the position to 400. The next one asks for 512 and gets
    // the remaining 100 together with an end-of-file result, so a caller must look at the count
    // even when the result is not FMOD_OK.
    EXPECT_EQ(AudioClip::WWWRead(handle, buffer, 400, &got, record), FMOD_OK);
    EXPECT_EQ(got, 400u);
    EXPECT_EQ(buffer[300], 44);
    EXPECT_EQ(AudioClip::WWWRead(handle, buffer, 512, &got, record), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(got, 100u) << "only what has arrived";
    EXPECT_EQ(buffer[0], 144);
    EXPECT_EQ(AudioClip::WWWRead(handle, buffer, 16, &got, record), FMOD_ERR_FILE_EOF) << "at the end of what arrived";
    EXPECT_EQ(got, 0u);

    // A seek is bounded by what has arrived, not by the estimate of 1000. The end itself is a
    // valid position: with all the bytes in, 1000 succeeds and 1001 fails.
    EXPECT_EQ(AudioClip::WWWSeek(handle, 501, record), FMOD_ERR_FILE_COULDNOTSEEK) << "beyond what arrived";
    EXPECT_EQ(AudioClip::WWWSeek(handle, 100, record), FMOD_OK);
    EXPECT_EQ(AudioClip::WWWRead(handle, buffer, 1, &got, record), FMOD_OK);
    EXPECT_EQ(buffer[0], 100);
    download.Arrive(1000, 1.0f);
    EXPECT_EQ(AudioClip::WWWSeek(handle, 1001, record), FMOD_ERR_FILE_COULDNOTSEEK) << "beyond the estimated size";
    EXPECT_EQ(AudioClip::WWWSeek(handle, 1000, record), FMOD_OK);
    EXPECT_EQ(AudioClip::WWWRead(handle, buffer, 1, &got, record), FMOD_ERR_FILE_EOF);
    // The received count drops below the current position of 1000. Standing exactly at the end is
    // end-of-file, but standing past it is reported as not ready.
    download.Arrive(900, 1.0f);
    EXPECT_EQ(AudioClip::WWWRead(handle, buffer, 1, &got, record), FMOD_ERR_NOTREADY) << "a position beyond the bytes received";

    EXPECT_EQ(AudioClip::WWWRead(nullptr, buffer, 1, &got, record), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClip::WWWSeek(nullptr, 0, record), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClip::WWWClose(nullptr, record), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClip::WWWClose(handle, record), FMOD_OK);
}

TEST_F(LegacyClipTest, TheMovieAudioQueueHoldsAtMost65535BytesAndHandsOutWholeReads)
{
    ExpectLogged provoked1(LogType_Error, "Trying to call bool AudioClip::GetQueuedAudioData(void *, unsigned int) on non-legacy AudioClip!");
    ExpectLogged provoked2(LogType_Error, "Trying to call bool AudioClip::QueueAudioData(void *, unsigned int) on non-legacy AudioClip!");
    AudioClip& clip = NewClip();
    clip.EnableLegacyMode();
    // The sizes straddle the limit: one byte less in the first block turns 65536 into 65535, which
    // fits. The fill values 1 and 2 tell the blocks apart when they are read back.
    std::vector<uint8_t> block(49152, 1);
    std::vector<uint8_t> more(16384, 2);

    ASSERT_TRUE(clip.QueueAudioData(block.data(), 49152));
    EXPECT_FALSE(clip.QueueAudioData(more.data(), 16384)) << "49152 + 16384 is 65536";
    // A block that does not fit is refused whole; no part of it is used to fill the remaining
    // room.
    EXPECT_EQ(clip.GetQueuedAudioSize(), 49152u);
    clip.ClearQueue();
    ASSERT_TRUE(clip.QueueAudioData(block.data(), 49151));
    EXPECT_TRUE(clip.QueueAudioData(more.data(), 16384));
    EXPECT_EQ(clip.GetQueuedAudioSize(), 65535u);
    EXPECT_FALSE(clip.QueueAudioData(more.data(), 1));

    std::vector<uint8_t> out(65536, 9);
    EXPECT_FALSE(clip.GetQueuedAudioData(out.data(), 65536));
    EXPECT_EQ(out[0], 9) << "nothing is copied from a short queue";
    // Bytes leave in the order they were queued, so the first read returns the ones, the second
    // the twos, and nothing is left.
    EXPECT_TRUE(clip.GetQueuedAudioData(out.data(), 49151));
    EXPECT_EQ(out[49150], 1);
    EXPECT_TRUE(clip.GetQueuedAudioData(out.data(), 16384));
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(clip.GetQueuedAudioSize(), 0u);

    // An asset clip has no queue.
    TestLogCapture log;
    AudioClip& asset = NewClip();
    EXPECT_FALSE(asset.QueueAudioData(block.data(), 1));
    EXPECT_FALSE(asset.GetQueuedAudioData(out.data(), 1));
    EXPECT_EQ(CountMessages(log, "Trying to call bool AudioClip::QueueAudioData(void *, unsigned int) on non-legacy AudioClip!"), 1);
    EXPECT_EQ(CountMessages(log, "Trying to call bool AudioClip::GetQueuedAudioData(void *, unsigned int) on non-legacy AudioClip!"), 1);
    EXPECT_EQ(asset.GetMovie(), nullptr);
}

TEST_F(LegacyClipTest, MovieAudioPlaysWhatIsQueuedAndStarvesSilentlyUntilMoreComes)
{
    AudioClip& clip = NewClip();
    // The movie sound is made from the clip alone, so its channel count, rate and bit depth have
    // to be described beforehand.
    clip.SetDescription(SampleClip::kStreaming, 1, 44100, 16, 0.0f, 0);
    clip.EnableLegacyMode();
    FMOD::Sound* sound = m_Manager->CreateFMODSoundFromMovie(&clip);
    ASSERT_NE(sound, nullptr);

    // A read the queue cannot fill takes nothing.
    std::vector<uint8_t> bytes(4095, 5);
    ASSERT_TRUE(clip.QueueAudioData(bytes.data(), 4095));
    std::vector<uint8_t> out(4096, 0);
    // The callback is called directly, before any channel exists, so no mixer read can change the
    // queue between these steps. One missing byte, 4095 against 4096, is enough for a refusal.
    EXPECT_EQ(AudioClip::pcmread(reinterpret_cast<FMOD_SOUND*>(sound), out.data(), 4096), FMOD_ERR_NOTREADY);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(clip.GetQueuedAudioSize(), 4095u);
    // Leftover bytes would be the first thing the voice plays, and the first render below has to
    // be exactly silent.
    clip.ClearQueue();

    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_Manager->GetFMODSystem()->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // Movie sounds are created in 3D mode; a 2D voice has a level that does not depend on the
    // listener's position.
    channel->setMode(FMOD_2D);
    EXPECT_EQ(PeakOf(Render(4096)), 0.0f) << "nothing queued is silence";
    bool playing = false;
    channel->isPlaying(&playing);
    EXPECT_TRUE(playing) << "a starving movie voice waits for its data";

    // 32000 mono samples take 64000 bytes, which stays under the queue's limit of 65535 and is
    // nearly twice what the 16384 rendered frames need.
    const std::vector<int16_t> tone = SoundWriter::MakeSinePCM16(32000, 1, 44100, 440.0, 0.5);
    ASSERT_TRUE(clip.QueueAudioData(tone.data(), static_cast<unsigned int>(tone.size() * 2)));
    const std::vector<float> heard = Render(16384);
    EXPECT_NEAR(ToneOf(heard), 440.0, 10.0);
    EXPECT_GT(PeakOf(heard), 0.2f);
    channel->stop();
    sound->release();
}

TEST_F(LegacyClipTest, DownloadAndMovieSoundsAreOpenedWithTheirModesAndAFailureKeepsItsCode)
{
    const FMOD_MODE kLoopOff3D = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF;
    struct Case { int type; bool stream; bool compressed; FMOD_MODE mode; };
    // The two flags choose how data is held: neither gives a decoded sample, compressed a packed
    // one, and stream a stream. The raw type adds FMOD_OPENRAW, which makes FMOD rely on the
    // format, rate and channel count passed in instead of a file header.
    const Case kCases[] = {
        {AudioClip::kTypeWAV, false, false, kLoopOff3D | FMOD_IGNORETAGS | FMOD_CREATESAMPLE},
        {AudioClip::kTypeWAV, false, true, kLoopOff3D | FMOD_IGNORETAGS | FMOD_CREATECOMPRESSEDSAMPLE},
        {AudioClip::kTypeWAV, true, false, kLoopOff3D | FMOD_IGNORETAGS | FMOD_CREATESTREAM},
        {AudioClip::kTypeRaw, false, false, kLoopOff3D | FMOD_IGNORETAGS | FMOD_CREATESAMPLE | FMOD_OPENRAW},
    };
    for (const Case& c : kCases)
    {
        ChosenDownload& download = Download("http://host/tone.wav", ToneWav(4410), 1.0f);
        FMOD::Sound* sound = m_Manager->CreateFMODSoundFromWWW(&download, c.type, FMOD_SOUND_FORMAT_PCM16, 44100, 1, c.stream, c.compressed, nullptr);
        ASSERT_NE(sound, nullptr) << c.type << " " << c.stream << c.compressed;
        FMOD_MODE mode = 0;
        sound->getMode(&mode);
        EXPECT_EQ(mode, c.mode) << c.type << " " << c.stream << c.compressed;
        sound->release();
    }

    AudioClip& clip = NewClip();
    clip.SetDescription(SampleClip::kStreaming, 1, 44100, 16, 0.0f, 0);
    clip.EnableLegacyMode();
    FMOD::Sound* movie = m_Manager->CreateFMODSoundFromMovie(&clip);
    ASSERT_NE(movie, nullptr);
    FMOD_MODE mode = 0;
    movie->getMode(&mode);
    EXPECT_EQ(mode, kLoopOff3D | FMOD_IGNORETAGS | FMOD_OPENUSER | FMOD_CREATESTREAM);
    movie->release();

    // Bytes that are no sound: the kit's refusal is the manager's last error, text and code.
    ChosenDownload& noise = Download("http://host/noise.wav", std::vector<uint8_t>(600, 0x5a), 1.0f);
    EXPECT_EQ(m_Manager->CreateFMODSoundFromWWW(&noise, AudioClip::kTypeWAV, FMOD_SOUND_FORMAT_PCM16, 44100, 1, false, false, nullptr), nullptr);
    EXPECT_NE(m_Manager->GetLastFMODErrorResult(), FMOD_OK);
    EXPECT_EQ(m_Manager->GetLastErrorString(), FMOD_ErrorString(m_Manager->GetLastFMODErrorResult()));
}

TEST_F(LegacyClipTest, AUserClipDeclaresFloatSamplesOfItsLengthAndChannels)
{
    struct Case { int16_t channels; bool stream; FMOD_MODE mode; };
    // Samples are 32-bit floats, so each frame takes 4 bytes per channel and the mono row comes to
    // 44100 x 1 x 4 = 176400 bytes.
    const Case kCases[] = {{2, true, 0x4D2}, {1, false, 0x552}};
    for (const Case& c : kCases)
    {
        AudioClip& clip = NewClip();
        ASSERT_TRUE(clip.CreateUserSound("generated", 44100, c.channels, 44100, c.stream));
        EXPECT_STREQ(clip.GetName(), "generated");
        EXPECT_EQ(clip.GetBitsPerSample(), 32);
        EXPECT_EQ(clip.GetLegacyData()->m_Format, FMOD_SOUND_FORMAT_PCMFLOAT);
        ASSERT_FALSE(clip.GetSound().IsNull());
        EXPECT_EQ(clip.GetSound()->m_Mode, c.mode);
        unsigned int bytes = 0, frames = 0;
        FMOD::Sound* sound = clip.GetSound()->m_Sound;
        ASSERT_NE(sound, nullptr);
        sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
        sound->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES);
        EXPECT_EQ(frames, 44100u);
        EXPECT_EQ(bytes, 44100u * c.channels * 4u) << "44100 x 2 x 4 = 352800 for stereo";
        EXPECT_TRUE(clip.ReadyToPlay()) << "a user clip is ready at once";
        // Without a script behind it the reader leaves silence.
        EXPECT_EQ(PeakOf(Hear(clip, 2048)), 0.0f);
    }
}

TEST_F(LegacyClipTest, AKitSoundMadeElsewhereBecomesTheClipsSound)
{
    AudioClip& clip = NewClip();
    FMOD_CREATESOUNDEXINFO exinfo;
    // FMOD takes zero fields as not given, so the structure is cleared before the needed ones are
    // set. cbsize must hold the structure's size.
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = 44100;
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    // The length is in bytes: one second of mono 16-bit sound is 88200.
    exinfo.length = 44100 * 2;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_Manager->GetFMODSystem()->createSound(nullptr, FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_2D, &exinfo, &sound), FMOD_OK);
    // The clip adopts this very pointer, and the test makes no release call of its own afterwards.
    // With nothing left to open, the open state is 0 at once.
    ASSERT_TRUE(clip.InitWSound(sound));
    ASSERT_FALSE(clip.GetSound().IsNull());
    EXPECT_EQ(clip.GetSound()->m_Sound, sound);
    EXPECT_EQ(clip.GetLegacyData()->m_OpenState, 0);
    EXPECT_TRUE(clip.ReadyToPlay());
}

class LegacyClipWithoutAudioTest : public LegacyClipTest
{
protected:
    void Configure(AudioManager& manager) override { manager.m_DisableAudio = true; }
};

TEST_F(LegacyClipWithoutAudioTest, NothingIsMadeOrQueuedWithAudioDisabled)
{
    AudioClip& clip = NewClip();
    EXPECT_FALSE(clip.CreateUserSound("generated", 44100, 2, 44100, true));
    EXPECT_FALSE(clip.IsLegacyClip());
    // Legacy mode is switched on by hand so that the refusal below comes from the disabled audio
    // and not from the clip being an asset clip.
    clip.EnableLegacyMode();
    uint8_t byte = 0;
    EXPECT_FALSE(clip.QueueAudioData(&byte, 1));
    EXPECT_EQ(clip.GetMovie(), nullptr);
    EXPECT_FALSE(clip.InitWSound(nullptr));
}

TEST_F(LegacyClipTest, ADownloadedClipKeepsItsDownloadAcrossAnAudioRestart)
{
    ChosenDownload& download = Download("http://host/tone.wav", ToneWav(44100), 1.0f);
    AudioClip* clip = FromDownload(download, false);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->ReadyToPlay());
    // The restart ends the FMOD system in which the first sound was made. The clip must keep its
    // hold on the download, whose bytes are what the sound is made from again.
    m_Manager->ShutdownReinitializeAndReload();
    ASSERT_NE(m_Manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(download.m_References.load(), 2) << "the clip still holds its download";
    EXPECT_EQ(download.GetAudioClipReference(), clip);
    // Readiness is asked for again because the earlier answer concerned a sound of the old system.
    ASSERT_TRUE(clip->ReadyToPlay());
    EXPECT_NEAR(ToneOf(Hear(*clip, 22050)), 440.0, 8.0);
}
