/*
 * Tests the movie texture with its neighbours: serialization, downloads, audio clips and sources,
 * and the order in which these objects are destroyed. The fixture below makes clips and downloads
 * and notes the clips for cleanup. Downloads are fakes whose size, progress and remaining time the
 * test sets by hand, so the readiness rules can be checked at their limits. Sound is rendered into
 * memory and judged by its tone and its peak.
 */
#include "Runtime/Video/Tests/VideoTestFixture.h"

#include <memory>
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/TypeTreeOutline.h"

namespace
{
using MovieWriter::MovieDescription;
using MovieWriter::WriteOggMovie;

// The tone of the left speaker from the median spacing of its upward zero crossings:
// silent stretches (a movie's sound starting, a loop's seam) do not bend it.
double ToneOf(const std::vector<float>& interleaved, int rate = 44100)
{
    // Holds the distances in frames between one upward crossing and the next.
    std::vector<double> periods;
    size_t last = 0;
    const size_t frames = interleaved.size() / 2;
    // The samples are interleaved in pairs, so index i * 2 is the left speaker. The loop starts at
    // 1 because it compares with the sample before.
    for (size_t i = 1; i < frames; ++i)
        if (interleaved[(i - 1) * 2] < 0.0f && interleaved[i * 2] >= 0.0f)
        {
            // Zero stands for no crossing yet, which is unambiguous because i starts at 1.
            if (last > 0)
                periods.push_back(double(i - last));
            last = i;
        }
    // Silence, or a single crossing, has no spacing to measure and gives 0, which no expected tone
    // matches.
    if (periods.empty())
        return 0.0;
    // Only the middle element has to be in its place, so a full sort is not needed. At 44100 a 440
    // Hz tone crosses about every 100 frames, which reads as 441 Hz.
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return double(rate) / periods[periods.size() / 2];
}

float PeakOf(const std::vector<float>& interleaved)
{
    // Covers both speakers; a result near zero means silence.
    float peak = 0.0f;
    for (float sample : interleaved)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

// Gives the tests clips, downloads and movie textures that need no cleanup of their own.
class MovieTextureTest : public VideoTest
{
protected:
    AudioClip& NewClip()
    {
        AudioClip& clip = *static_cast<AudioClip*>(Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The clip is remembered by its ID and not by pointer, since a test may destroy it early.
        m_Clips.push_back(clip.GetInstanceID());
        return clip;
    }

    // A download that outlives every texture of the test.
    ChosenDownload& NewDownload(const char* url, std::vector<uint8_t> bytes, float progress)
    {
        // Each download has its own allocation, so references handed out earlier stay valid when
        // the vector grows.
        m_Downloads.push_back(std::make_unique<ChosenDownload>(url, std::move(bytes), progress));
        return *m_Downloads.back();
    }

    // A movie texture started on the download, its clip cleaned up with the test.
    MovieTexture& DownloadedMovie(ChosenDownload& download)
    {
        MovieTexture& texture = NewMovieTexture();
        texture.InitStream(&download);
        // InitStream creates the clip itself, so it is picked up here for cleanup; there is none
        // if its creation failed.
        if (AudioClip* clip = texture.GetMovieAudioClip())
            m_Clips.push_back(clip->GetInstanceID());
        return texture;
    }

    std::vector<std::unique_ptr<ChosenDownload>> m_Downloads;

    // Appends zero bytes to reach a wanted download size and does not shorten a movie that is
    // already larger. The movie at the front stays as written.
    static std::vector<uint8_t> PaddedTo(std::vector<uint8_t> bytes, size_t size)
    {
        bytes.resize(std::max(bytes.size(), size), 0);
        return bytes;
    }
};

TEST_F(MovieTextureTest, TheStoredFormKeepsTheLoopTheClipTheMovieBytesAndTheColourSpace)
{
    const std::vector<uint8_t> movie = WriteOggMovie(CountingMovie(2));
    AudioClip& clip = NewClip();
    MovieTexture& written = NewMovieTexture();
    written.SetLoop(true);
    written.SetMovieData(movie.data(), movie.size());
    written.SetMovieAudioClip(&clip);
    written.SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(1));
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteObjectToVector(written, &data, 0);

    MovieTexture& read = NewMovieTexture();
    // This texture has not been loaded, so the read just stores the bytes. Decoding waits for the
    // awake further down.
    ReadObjectFromVector(&read, data, 0);
    EXPECT_TRUE(read.GetLoop());
    // The stored reference must lead back to the very same clip object.
    EXPECT_EQ(read.GetMovieAudioClip(), &clip);
    EXPECT_EQ(std::vector<uint8_t>(read.GetMovieData().begin(), read.GetMovieData().end()), movie);
    EXPECT_EQ(int(read.GetStoredColorSpace()), 1);
    EXPECT_EQ(read.GetWrapMode(), int(kTexWrapClamp));

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(written, tree, 0);
    // The outline is searched for single lines, so fields of the base class may stand between
    // them. The comparisons of positions below then fix the order in which the data is stored.
    const std::string outline = TypeTreeOutline(tree);
    for (const char* line : {"Base MovieTexture", "  m_Loop bool", "  m_AudioClip PPtr<AudioClip> 0x10", "  m_MovieData vector", "  m_ColorSpace int"})
        EXPECT_NE(outline.find(line), std::string::npos) << line << "\n" << outline;
    EXPECT_LT(outline.find("m_Loop"), outline.find("m_AudioClip"));
    EXPECT_LT(outline.find("m_AudioClip"), outline.find("m_MovieData"));
    EXPECT_LT(outline.find("m_MovieData"), outline.find("m_ColorSpace"));

    // The awake binds the clip to the decoder and sizes the texture for the movie.
    read.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(clip.GetMovie(), &read.GetMoviePlayback());
    EXPECT_EQ(read.GetDataWidth(), 64);
}

TEST_F(MovieTextureTest, AMovieThatCannotBeReadNeverPlays)
{
    const std::vector<uint8_t> garbage(20000, 0x33);
    MovieTexture& texture = MovieTextureOf(garbage);
    EXPECT_FALSE(texture.IsLoaded());
    // Play tries to load once more, fails again and returns before anything starts.
    texture.Play();
    EXPECT_FALSE(texture.IsPlaying());
    EXPECT_FALSE(texture.ReadyToPlay());
    // Both calls return at once on a movie that is not loaded; the update pass after them must
    // cope with it too.
    texture.Stop();
    texture.Pause();
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(texture.DidUpdateThisFrame());
}

TEST_F(MovieTextureTest, ADownloadedMovieIsReadyOnceItsDownloadIsFarEnoughAhead)
{
    MovieDescription d = CountingMovie(3);
    d.targetBitrate = 800000;
    // The padding makes the partial size reach a million bytes, so the estimate below comes to
    // round numbers.
    ChosenDownload& download = NewDownload("http://example.invalid/movie.ogv", PaddedTo(WriteOggMovie(d), 1000000), 0.01f);
    download.Arrive(16383, 0.01f);
    MovieTexture& texture = DownloadedMovie(download);
    EXPECT_FALSE(texture.ReadyToPlay()) << "16383 bytes are too few to parse";
    EXPECT_FALSE(texture.IsLoaded());

    // 1,000,000 of 2,000,000 bytes at 800,000 bit/s: 20 s of movie, ready below 22 s to go.
    download.Arrive(1000000, 0.5f);
    // Half a second above the limit of 20 × 1.1 = 22 s. This first successful parse also stores
    // the estimated duration.
    download.SetETA(22.5);
    EXPECT_FALSE(texture.ReadyToPlay());
    EXPECT_TRUE(texture.IsLoaded());
    EXPECT_FLOAT_EQ(texture.GetMovieDuration(), 20.0f);
    // Now below the limit, with the stored duration used again.
    download.SetETA(21.5);
    EXPECT_TRUE(texture.ReadyToPlay());
    // One reference is the test's own and the other is the texture's.
    EXPECT_GE(download.m_References.load(), 2) << "the texture holds the download";
}

TEST_F(MovieTextureTest, AStatedDurationIsUsedAndUnknownProgressWaitsForTheWholeDownload)
{
    MovieDescription stated = CountingMovie(3);
    stated.theoraComments = {"DURATION=3"};
    ChosenDownload& withDuration = NewDownload("http://example.invalid/a.ogv", PaddedTo(WriteOggMovie(stated), 40000), 0.1f);
    MovieTexture& first = DownloadedMovie(withDuration);
    // The stated 3 s allow up to 3.3 s of remaining download: 3.2 passes and 3.4 does not. The
    // estimate from bytes and bit rate is not used.
    withDuration.SetETA(3.2);
    EXPECT_TRUE(first.ReadyToPlay());
    withDuration.SetETA(3.4);
    EXPECT_FALSE(first.ReadyToPlay());
    EXPECT_FLOAT_EQ(first.GetMovieDuration(), 3.0f);

    // Progress 0 tells nothing of the size: no estimate (and no division by it) until done.
    ChosenDownload& noProgress = NewDownload("http://example.invalid/b.ogv", PaddedTo(WriteOggMovie(CountingMovie(3)), 40000), 0.0f);
    MovieTexture& second = DownloadedMovie(noProgress);
    // The movie is parsed by this call, but without progress the answer depends on the download
    // being done.
    EXPECT_FALSE(second.ReadyToPlay());
    EXPECT_TRUE(second.IsLoaded());
    // Still unknown: no made-up length may be stored while progress is zero.
    EXPECT_FLOAT_EQ(second.GetMovieDuration(), -1.0f);
    // Progress is now above zero, so the length can be worked out from the bytes.
    noProgress.Arrive(40000, 1.0f);
    EXPECT_TRUE(second.ReadyToPlay());
}

TEST_F(MovieTextureTest, AWrittenMovieShowsItsPictureAndPlaysItsToneThroughASourceAndLoops)
{
    // One second of picture, 25 frames, with a tone of the same length, so every loop restarts
    // both together.
    MovieDescription d;
    d.width = 64;
    d.height = 48;
    d.frames = 25;
    d.audioChannels = 1;
    d.audioRate = 44100;
    d.toneHz = 440.0;
    const std::vector<uint8_t> bytes = WriteOggMovie(d);
    ASSERT_FALSE(bytes.empty());
    MovieTexture& texture = MovieTextureOf(bytes);
    ASSERT_TRUE(texture.IsLoaded());
    AudioClip& clip = NewClip();
    texture.SetMovieAudioClip(&clip);
    texture.SetLoop(true);
    // The clip has no format of its own here; channels and rate are the movie's.
    EXPECT_EQ(clip.GetChannelCount(), 1);
    EXPECT_EQ(clip.GetFrequency(), 44100);

    Listener();
    AudioSource& source = Source(Vector3f(0, 0, 0), &clip);
    source.SetPanLevel(0.0f);
    texture.Play();
    source.Play();
    ASSERT_TRUE(texture.GetMoviePlayback().GetAudioChannel().IsValid()) << "the source handed its voice to the movie";

    // Three seconds of a one-second movie, 20 ms a frame.
    const unsigned int kFrameSamples = 882;
    std::vector<float> early, late;
    int framesAfterTheEnd = 0;
    for (int frame = 1; frame <= 150; ++frame)
    {
        AdvanceTo(frame * 0.02);
        BaseVideoTexture::UpdateVideoTextures();
        FrameUpdate();
        const std::vector<float> heard = Render(kFrameSamples);
        // The first 25 passes are left out while playback settles. Passes 26 to 75 go to the early
        // window and the rest to the late one, so each window contains a restart, at one and at
        // two seconds.
        std::vector<float>& window = frame <= 75 ? early : late;
        if (frame > 25)
            window.insert(window.end(), heard.begin(), heard.end());
        // Pass 100 is at two seconds, when the one-second movie must have restarted at least once.
        if (frame > 100 && texture.DidUpdateThisFrame())
            ++framesAfterTheEnd;
    }
    // Y 235 with neutral chroma is (254, 254, 254), on the processor and on the device.
    EXPECT_EQ(PixelAt(texture, 10, 10), (std::vector<int>{255, 254, 254, 254}));
    const KeptUpload* upload = LastSubUpload();
    ASSERT_NE(upload, nullptr);
    // The order is alpha, red, green, blue. For luma 235 the red value is (235 × 298 − 4768) >> 8
    // = 65262 >> 8 = 254.
    EXPECT_EQ(std::vector<int>(upload->pixels.begin(), upload->pixels.begin() + 4), (std::vector<int>{255, 254, 254, 254}));

    // Ten hertz of tolerance covers the rounding of the spacing to whole samples: 100 gives 441 Hz
    // and 101 gives about 437 Hz.
    EXPECT_NEAR(ToneOf(early), 440.0, 10.0);
    EXPECT_GT(PeakOf(early), 0.2f);
    // The loop: the movie restarted and goes on showing frames and playing its tone.
    EXPECT_TRUE(texture.IsPlaying());
    EXPECT_GT(framesAfterTheEnd, 0);
    EXPECT_NEAR(ToneOf(late), 440.0, 10.0);
    EXPECT_GT(PeakOf(late), 0.2f);
    source.Stop(true);
    texture.Stop();
}

TEST_F(MovieTextureTest, TheAudioModuleStartsAMovieOnADownloadWithAClipThatASourcePlays)
{
    MovieDescription d = CountingMovie(5, 1);
    ChosenDownload& download = NewDownload("http://example.invalid/c.ogv", WriteOggMovie(d), 1.0f);
    AudioModule module;
    MovieTexture* texture = module.CreateMovieTextureFromWWW(download);
    ASSERT_NE(texture, nullptr);
    // The module made this texture, not the fixture, so it has to be added to the cleanup by hand.
    m_Textures.push_back(texture->GetInstanceID());
    AudioClip* clip = texture->GetMovieAudioClip();
    ASSERT_NE(clip, nullptr);
    m_Clips.push_back(clip->GetInstanceID());
    // The link from clip to decoder exists before the movie is parsed.
    EXPECT_EQ(clip->GetMovie(), &texture->GetMoviePlayback());
    EXPECT_FALSE(texture->IsLoaded()) << "the movie is parsed when first asked";
    // The whole movie is shorter than the bytes a partial download waits for.
    ASSERT_LT(download.GetPartialSize(), size_t(MoviePlayback::kMinDownloadBytes));
    // A finished download must be parsed even though it stays below the minimum size.
    EXPECT_TRUE(texture->ReadyToPlay());
    EXPECT_EQ(texture->GetDataWidth(), 64);

    Listener();
    AudioSource& source = Source(Vector3f(0, 0, 0), clip);
    texture->Play();
    source.Play();
    EXPECT_TRUE(texture->GetMoviePlayback().GetAudioChannel().IsValid()) << "the stream takes the movie's own format";
    source.Stop(true);
}

TEST_F(MovieTextureTest, WithAudioDisabledADownloadedMoviesClipForgetsTheDecoderThatGoesFirst)
{
    ChosenDownload& download = NewDownload("http://example.invalid/d.ogv", WriteOggMovie(CountingMovie(3)), 1.0f);
    // Set before the texture exists, so that its clip is created with audio already disabled.
    m_Manager->m_DisableAudio = true;
    MovieTexture& texture = DownloadedMovie(download);
    AudioClip* clip = texture.GetMovieAudioClip();
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetLegacyData(), nullptr);
    EXPECT_EQ(clip->GetLegacyData()->m_MoviePlayback, &texture.GetMoviePlayback());
    EXPECT_TRUE(texture.ReadyToPlay());
    // The texture goes first and takes its decoder along, while the clip lives on.
    DestroySingleObject(&texture);
    EXPECT_EQ(clip->GetLegacyData()->m_MoviePlayback, nullptr) << "the clip named a destroyed decoder";
    // The manager belongs to the fixture, so the switch is set back.
    m_Manager->m_DisableAudio = false;
}

TEST_F(MovieTextureTest, AClipDestroyedFirstLeavesItsMovieWithoutSound)
{
    MovieTexture& texture = MovieTextureOf(WriteOggMovie(CountingMovie(5, 1)));
    AudioClip& clip = NewClip();
    texture.SetMovieAudioClip(&clip);
    EXPECT_EQ(texture.GetMoviePlayback().GetMovieAudioClip(), &clip);
    // The opposite order from the test before: the clip goes first and the decoder must drop its
    // pointer.
    DestroySingleObject(&clip);
    EXPECT_EQ(texture.GetMoviePlayback().GetMovieAudioClip(), nullptr) << "the decoder named a destroyed clip";
    // The picture plays on the engine clock to its end.
    texture.Play();
    int frames = 0;
    // Ten passes of 0.04 s cover 0.4 s, twice the length of the five-frame movie.
    for (int i = 1; i <= 10; ++i)
    {
        AdvanceTo(i * 0.04);
        BaseVideoTexture::UpdateVideoTextures();
        frames += texture.DidUpdateThisFrame() ? 1 : 0;
    }
    // Four of the five frames are enough, which leaves room for one missed at the start.
    EXPECT_GE(frames, 4);
    EXPECT_FALSE(texture.IsPlaying());
}
}

TEST_F(MovieTextureTest, AMoviesClipAnswersItsLengthAndSamplesFromTheMoviesDuration)
{
    MovieDescription d;
    d.frames = 10;
    d.audioChannels = 2;
    d.audioRate = 22050;
    // Ten frames last far less than 1.5 s, so a length counted from the frames would not pass.
    d.theoraComments = {"DURATION=1.5"};
    MovieTexture& texture = MovieTextureOf(WriteOggMovie(d));
    ASSERT_TRUE(texture.IsLoaded());
    ASSERT_FLOAT_EQ(texture.GetMovieDuration(), 1.5f);
    AudioClip& clip = NewClip();
    texture.SetMovieAudioClip(&clip);
    Listener();
    AudioSource& source = Source(Vector3f(0, 0, 0), &clip);
    // The checks stand before the Play calls, so the first round runs on an idle movie and the
    // second on a playing one.
    for (const char* when : { "before playback", "while playing" })
    {
        EXPECT_FLOAT_EQ(clip.GetLengthSec(), 1.5f) << when;
        EXPECT_EQ(clip.GetLength(), 1500u) << when;
        // 1.5 s × 22050 × 2 channels = 66150: the count covers both channels together.
        EXPECT_EQ(clip.GetSampleCount(), static_cast<unsigned int>(1.5f * 22050.0f * 2.0f)) << when;
        texture.Play();
        source.Play();
        AdvanceTo(0.1);
        BaseVideoTexture::UpdateVideoTextures();
        FrameUpdate();
    }
    source.Stop(true);
    texture.Stop();

    // A download of unknown size has no duration yet: no samples.
    MovieDescription streamed = CountingMovie(3);
    streamed.audioChannels = 1;
    ChosenDownload& download = NewDownload("http://example.invalid/c.ogv", PaddedTo(WriteOggMovie(streamed), 40000), 0.0f);
    MovieTexture& downloaded = DownloadedMovie(download);
    ASSERT_FLOAT_EQ(downloaded.GetMovieDuration(), -1.0f);
    ASSERT_NE(downloaded.GetMovieAudioClip(), nullptr);
    // A duration of -1 must come out as no samples, not as a negative number turned into a huge
    // unsigned one. The length in seconds passes the -1 on.
    EXPECT_EQ(downloaded.GetMovieAudioClip()->GetSampleCount(), 0u);
    EXPECT_EQ(downloaded.GetMovieAudioClip()->GetLength(), 0u);
    EXPECT_FLOAT_EQ(downloaded.GetMovieAudioClip()->GetLengthSec(), -1.0f);
}
