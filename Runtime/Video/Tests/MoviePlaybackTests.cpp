/*
 * Tests the decoder alone and through a movie texture, on Ogg movies written in memory. The
 * counting movies make each frame a little brighter than the one before, so ShownFrame can tell
 * from one pixel which frame is on screen. Most tests move the engine clock with AdvanceTo, run
 * one update pass and compare what is shown with what was due. The last test starts itself again
 * in a child process that lacks the movie library.
 */
#include "Runtime/Video/Tests/VideoTestFixture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/UnloadableLibrary.h"
#include <cstdio>
#include <cstdlib>

namespace
{
using MovieWriter::MovieDescription;
using MovieWriter::WriteOggMovie;

// The frame a counting movie shows, from the red byte of a pixel; -1 for the black
// the buffer starts with.
int ShownFrame(const BaseVideoTexture& texture)
{
    // The alpha byte comes first in a pixel, so red is at index 1.
    const uint8_t* pixel = reinterpret_cast<const uint8_t*>(texture.GetImageBuffer());
    // Luma 24 + 8f gives red ((24 + 8f) × 298 − 4768) >> 8, about 9.3 per frame.
    const int red = pixel[1];
    // Frame 0 gives 2384 >> 8 = 9, frame 1 gives 18 and frame 2 gives 27. From frame 27 on the
    // value is capped at 255, so those frames cannot be told apart; the movies here stop at 25
    // frames.
    int best = -1, bestError = 1000;
    for (int frame = 0; frame < 30; ++frame)
    {
        const int expected = std::min(255, ((24 + 8 * frame) * 298 - 4768) >> 8);
        if (std::abs(expected - red) < bestError)
        {
            bestError = std::abs(expected - red);
            best = frame;
        }
    }
    // Neighbours lie about nine apart, so a tolerance of three cannot reach two frames. The black
    // start value 0 is 9 away from frame 0 and gives -1.
    return bestError <= 3 ? best : -1;
}

TEST_F(VideoTest, AMovieStatesItsPictureSoundAndBitRate)
{
    struct Case
    {
        bool video;
        int channels;
        int targetBitrate;
        int width, height, rate;
        bool bitrateIsVideoOnly;
        int bitrate;
    };
    // The picture alone has an exact bit rate: 500000 with no target, or the target itself. With
    // sound the Vorbis rate joins in, so those rows set no exact value and are checked against a
    // lower bound.
    const Case kCases[] = {
        {true, 0, 0, 64, 48, 0, true, 500000},
        {true, 0, 300000, 64, 48, 0, true, 300000},
        {true, 2, 0, 64, 48, 22050, false, 0},
        {false, 1, 0, 0, 0, 22050, false, 0},
    };
    for (const Case& c : kCases)
    {
        MovieDescription d = CountingMovie(3, c.channels);
        d.video = c.video;
        // Set for the silent rows too, whose expected rate is 0: without a sound stream the
        // decoder must not report one.
        d.audioRate = 22050;
        d.targetBitrate = c.targetBitrate;
        // The decoder gets a pointer to these bytes, so they are declared before it and outlive
        // it.
        const std::vector<uint8_t> bytes = WriteOggMovie(d);
        ASSERT_FALSE(bytes.empty());
        MoviePlayback movie;
        ASSERT_TRUE(movie.LoadMovieData(bytes.data(), int64_t(bytes.size())));
        EXPECT_EQ(movie.MovieHasVideo(), c.video);
        EXPECT_EQ(movie.MovieHasAudio(), c.channels > 0);
        EXPECT_EQ(movie.GetMovieWidth(), c.width);
        EXPECT_EQ(movie.GetMovieHeight(), c.height);
        EXPECT_EQ(movie.GetMovieAudioRate(), c.rate);
        EXPECT_EQ(movie.GetMovieAudioChannelCount(), c.channels);
        if (c.bitrateIsVideoOnly)
            EXPECT_EQ(movie.GetMovieBitrate(), c.bitrate);
        else
            EXPECT_GT(movie.GetMovieBitrate(), c.video ? 500000 : 0) << "the nominal Vorbis rate is added";
    }
}

TEST_F(VideoTest, TheDurationComesFromTheCommentsAndTheVorbisOneWins)
{
    struct Case
    {
        std::vector<std::string> theora, vorbis;
        float duration;
    };
    // The third row shows two rules at once: the Vorbis 7.25 beats the Theora 2.5, and the first
    // of two Vorbis durations beats the later 9. The last row shows that the key is
    // case-sensitive, so the duration stays at -1, which means unknown.
    const Case kCases[] = {
        {{}, {}, -1.0f},
        {{"DURATION=2.5"}, {}, 2.5f},
        {{"DURATION=2.5"}, {"TITLE=x", "DURATION=7.25", "DURATION=9"}, 7.25f},
        {{}, {"duration=3"}, -1.0f},
    };
    for (const Case& c : kCases)
    {
        // One sound channel gives the movie a Vorbis stream to carry the second set of comments.
        MovieDescription d = CountingMovie(2, 1);
        d.theoraComments = c.theora;
        d.vorbisComments = c.vorbis;
        const std::vector<uint8_t> bytes = WriteOggMovie(d);
        MoviePlayback movie;
        ASSERT_TRUE(movie.LoadMovieData(bytes.data(), int64_t(bytes.size())));
        EXPECT_FLOAT_EQ(movie.GetMovieDuration(), c.duration);
    }
}

TEST_F(VideoTest, DataThatIsNoMovieLeavesTheDecoderEmptyWithItsMessage)
{
    // The null load below logs this error on purpose, so it is announced as expected.
    ExpectLogged provoked1(LogType_Error, "LoadMoveData got NULL!");
    const std::vector<uint8_t> movie = WriteOggMovie(CountingMovie(3, 1));
    MoviePlayback playback;
    {
        TestLogCapture log;
        // The length is not zero, so it is the null pointer that makes the load fail.
        EXPECT_FALSE(playback.LoadMovieData(nullptr, 10));
        EXPECT_TRUE(HasMessage(log, "LoadMoveData got NULL!"));
    }
    // Cut inside the headers, and bytes that hold no page.
    const std::vector<uint8_t> cut(movie.begin(), movie.begin() + 200);
    // A run of one repeated byte cannot contain the OggS mark that opens a page.
    const std::vector<uint8_t> garbage(5000, 0x5A);
    // The same decoder takes both inputs and then a good movie, so a failed load must leave
    // nothing behind that spoils the next.
    for (const std::vector<uint8_t>* bytes : std::vector<const std::vector<uint8_t>*>{&cut, &garbage})
    {
        EXPECT_FALSE(playback.LoadMovieData(bytes->data(), int64_t(bytes->size())));
        EXPECT_FALSE(playback.MovieHasAudio());
        EXPECT_FALSE(playback.MovieHasVideo());
        EXPECT_FALSE(playback.Update());
    }
    // The decoder takes a good movie after all of them.
    EXPECT_TRUE(playback.LoadMovieData(movie.data(), int64_t(movie.size())));
    EXPECT_TRUE(playback.MovieHasVideo());
}

TEST_F(VideoTest, WithoutAVoiceTheMovieRunsOnTheEngineClockInStepsOfAtMostATenth)
{
    const std::vector<uint8_t> bytes = WriteOggMovie(CountingMovie(25));
    MoviePlayback movie;
    ASSERT_TRUE(movie.LoadMovieData(bytes.data(), int64_t(bytes.size())));
    // The engine clock is not at zero when the movie is rewound, so movie time has to count from
    // the rewind and not from the engine's start.
    AdvanceTo(1.0);
    movie.Rewind();
    EXPECT_DOUBLE_EQ(movie.GetMovieTime(false), 0.0);
    AdvanceTo(1.05);
    EXPECT_NEAR(movie.GetMovieTime(false), 0.05, 1e-9);
    // A one-second hitch moves the movie by a tenth.
    AdvanceTo(2.05);
    // The clock jumped from 1.05 to 2.05, but the movie goes from 0.05 to just 0.15.
    EXPECT_NEAR(movie.GetMovieTime(false), 0.15, 1e-9);
    AdvanceTo(2.10);
    // An ordinary step after the hitch counts in full again: 0.05 more. The time cut off is not
    // caught up later.
    EXPECT_NEAR(movie.GetMovieTime(false), 0.20, 1e-9);
    // A clock that went back moves it forward by a tenth too.
    AdvanceTo(1.5);
    EXPECT_NEAR(movie.GetMovieTime(false), 0.30, 1e-9);

    // With a capture frame rate the frame time leads, whatever real time says.
    m_Time->SetCaptureFramerate(25);
    // Real time leaps to 100 while the frame time moves by 0.04, and the movie must follow the
    // latter: 0.30 + 0.04 = 0.34.
    VideoTestNow() = 100.0;
    m_Time->SetTime(1.5 + 0.04);
    EXPECT_NEAR(movie.GetMovieTime(false), 0.34, 1e-9);
    // The audio clock without sound is the engine clock.
    m_Time->SetTime(1.5 + 0.08);
    EXPECT_NEAR(movie.GetMovieTime(true), 0.38, 1e-9);
    // Zero switches the capture rate off again.
    m_Time->SetCaptureFramerate(0);
}

TEST_F(VideoTest, FramesAreShownWhenTheClockReachesThemAndLateOnesAreSkipped)
{
    MovieTexture& texture = MovieTextureOf(WriteOggMovie(CountingMovie(25)));
    ASSERT_TRUE(texture.IsLoaded());
    EXPECT_EQ(texture.GetDataWidth(), 64);
    EXPECT_EQ(texture.GetDataHeight(), 48);
    texture.Play();
    // Frame f is due at (f + 1) / 25 s of the movie clock, which starts with the first
    // pass; a pass that shows a frame decodes the next one in the pass after it.
    struct Step
    {
        double time;
        bool newFrame;
        int shown;
    };
    // Frame 0 is due at 0.04 and appears in the pass at 0.045; frame 1, due at 0.08, appears at
    // 0.085. The jump to 0.185 is exactly a tenth, the largest step the movie clock accepts, so
    // nothing of it is cut off. Frames 2 and 3 were due at 0.12 and 0.16, and frame 4 follows at
    // 0.2. The -1 rows see the buffer still black.
    const Step kSteps[] = {
        {0.0, false, -1},
        {0.02, false, -1},
        {0.045, true, 0},
        {0.06, false, 0},
        {0.085, true, 1},
        // Frames 2 and 3 are late: decoded, never converted; frame 4 is waited for.
        {0.185, false, 1},
        {0.205, true, 4},
    };
    for (const Step& step : kSteps)
    {
        AdvanceTo(step.time);
        BaseVideoTexture::UpdateVideoTextures();
        EXPECT_EQ(texture.DidUpdateThisFrame(), step.newFrame) << step.time;
        // Checked in passes without a new frame too: the picture must stay as it was.
        EXPECT_EQ(ShownFrame(texture), step.shown) << step.time;
    }
    // The device must have received the picture at the movie's own size.
    const KeptUpload* upload = LastSubUpload();
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->width, 64);
    EXPECT_EQ(upload->height, 48);
}

TEST_F(VideoTest, AtTheEndAMovieStopsOrLoopsFromItsFirstFrame)
{
    const std::vector<uint8_t> bytes = WriteOggMovie(CountingMovie(5));
    for (bool loop : {false, true})
    {
        MovieTexture& texture = MovieTextureOf(bytes);
        texture.SetLoop(loop);
        // The second round finds the clock where the first one left it, so it is set back before
        // the movie is rewound.
        AdvanceTo(0.0);
        texture.Rewind();
        texture.Play();
        double now = 0.0;
        int frames = 0;
        bool sawRestart = false;
        int last = -1;
        // Sixty passes of 0.02 s make 1.2 s, six times the length of this five-frame movie. The
        // count ends the looping case, which would play on; the second condition keeps the loop
        // going until a first frame was seen.
        for (int step = 0; step < 60 && (texture.IsPlaying() || frames == 0); ++step)
        {
            now += 0.02;
            AdvanceTo(now);
            BaseVideoTexture::UpdateVideoTextures();
            const int shown = ShownFrame(texture);
            if (texture.DidUpdateThisFrame())
            {
                ++frames;
                // Frame numbers rise while the movie runs forward, so a drop, such as from 4 to 0,
                // means that it began again.
                sawRestart = sawRestart || (last > shown);
                last = shown;
            }
        }
        if (loop)
        {
            EXPECT_TRUE(texture.IsPlaying());
            EXPECT_TRUE(sawRestart) << "a looping movie shows its first frame again";
        }
        else
        {
            EXPECT_FALSE(texture.IsPlaying()) << "the movie stopped at its end";
            EXPECT_FALSE(sawRestart);
            // The last of five frames has index 4, so the movie did not stop early.
            EXPECT_EQ(last, 4);
        }
    }
}

TEST_F(VideoTest, AMovieOfSoundOnlyIsLoadedButNeverConvertsAFrame)
{
    MovieDescription d = CountingMovie(0, 1);
    d.video = false;
    // Half a second of sound, while the passes below run to 0.95 s and so go past its end.
    d.audioSeconds = 0.5;
    MovieTexture& texture = MovieTextureOf(WriteOggMovie(d));
    EXPECT_TRUE(texture.IsLoaded());
    // With no picture the size is zero and no image buffer exists, yet the movie counts as loaded
    // through its sound.
    EXPECT_EQ(texture.GetDataWidth(), 0);
    EXPECT_EQ(texture.GetDataHeight(), 0);
    EXPECT_EQ(texture.GetImageBuffer(), nullptr);
    texture.Play();
    for (int i = 1; i < 20; ++i)
    {
        AdvanceTo(i * 0.05);
        EXPECT_FALSE(texture.GetMoviePlayback().Update());
    }
}
}

// Runs a movie at a chosen ratio of updates to movie frames and collects the frame numbers shown,
// so a test can look for repeats and gaps.
class MovieRateTest : public VideoTest
{
protected:
    // Plays a movie at a fixed number of updates per movie frame, the clock moved by adding
    // each step as a game clock does, and gives the frames shown, in order.
    std::vector<int> FramesShownAtRate(MovieTexture& texture, int frames, double updatesPerFrame, bool singlePrecisionStep)
    {
        // Movies run at 25 frames a second: two updates a frame give steps of 0.02 s, half an
        // update gives 0.08 s.
        double step = 1.0 / (25.0 * updatesPerFrame);
        // The capture frame clock adds a single-precision step.
        if (singlePrecisionStep)
            step = double(float(step));
        texture.Play();
        std::vector<int> shown;
        double now = 0.0;
        // The eight extra passes leave room for the start and for noticing the end. The bound also
        // ends the loop if the movie fails to stop.
        for (int update = 0; update < int(frames * updatesPerFrame) + 8 && texture.IsPlaying(); ++update)
        {
            now += step;
            AdvanceTo(now);
            BaseVideoTexture::UpdateVideoTextures();
            if (texture.DidUpdateThisFrame())
                shown.push_back(ShownFrame(texture));
        }
        return shown;
    }
};

TEST_F(MovieRateTest, AtOneUpdatePerFrameTimeEveryFrameIsShownOnceInOrder)
{
    const int kFrames = 24;
    const std::vector<uint8_t> bytes = WriteOggMovie(CountingMovie(kFrames));
    struct Case
    {
        double updatesPerFrame;
        bool singlePrecisionStep;
        // Each shown frame follows the last by this many frames.
        int frameStep;
    };
    // At one or two updates a frame no frame may be missed. At half an update two frames fall due
    // in each step, so every second one is shown. Both kinds of rounding have to give the same
    // result.
    const Case kCases[] = {
        {1.0, false, 1},
        {1.0, true, 1},
        {2.0, false, 1},
        {2.0, true, 1},
        {0.5, false, 2},
        {0.5, true, 2},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.updatesPerFrame << " updates a frame, single precision step " << c.singlePrecisionStep);
        // The previous case left the clock at its movie's end.
        AdvanceTo(0.0);
        MovieTexture& texture = MovieTextureOf(bytes);
        ASSERT_TRUE(texture.IsLoaded());
        const std::vector<int> shown = FramesShownAtRate(texture, kFrames, c.updatesPerFrame, c.singlePrecisionStep);
        ASSERT_FALSE(shown.empty());
        // With a step of one this must be frame 0; with a step of two it may be 0 or 1.
        EXPECT_LE(shown.front(), c.frameStep - 1) << "the first frame shown is the first due";
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_EQ(shown[i] - shown[i - 1], c.frameStep) << "frame " << shown[i - 1] << " then " << shown[i];
        // Of 24 frames the last one shown must be 23, or at least 22 when every second one is
        // skipped.
        EXPECT_GE(shown.back(), kFrames - c.frameStep) << "the movie plays to its end";
        EXPECT_FALSE(texture.IsPlaying());
    }
}

namespace
{
// Without the movie library a movie of picture and sound loads as its sound alone, and the
// console names the library once, however many movies load.
TEST_F(VideoTest, WithoutTheMovieLibraryAMovieLoadsAsItsSoundAndTheConsoleSaysSoOnce)
{
    // The variable tells the two roles of this test apart: the child finds it set and loads
    // movies, the parent finds it unset and starts the child.
    const char* kChildVariable = "ORLIM_MOVIE_LIBRARY_CHILD";
    if (getenv(kChildVariable) != nullptr)
    {
        TestLogCapture log;
        const std::vector<uint8_t> bytes = WriteOggMovie(CountingMovie(3, 2));
        // Two loads, each with a new decoder, show that the message belongs to the process and not
        // to a decoder.
        for (int i = 0; i < 2; ++i)
        {
            MoviePlayback movie;
            const bool loaded = movie.LoadMovieData(bytes.data(), int64_t(bytes.size()));
            // The results go to the error stream as text, because that is where the parent reads
            // them.
            fprintf(stderr, "loaded %d video %d audio %d\n", int(loaded), int(movie.MovieHasVideo()), int(movie.MovieHasAudio()));
        }
        for (const std::string& line : log.ConsoleLines())
            fprintf(stderr, "console: %s\n", line.c_str());
        // The child must not reach the part below, or it would start a child of its own.
        return;
    }
    const UnloadableLibraryRun run =
        RunTestWithoutLibrary("VideoTest.WithoutTheMovieLibraryAMovieLoadsAsItsSoundAndTheConsoleSaysSoOnce", kChildVariable, "libtheora.so.0");
    EXPECT_EQ(run.status, 0) << run.errors;
    // Both loads must succeed with sound and without picture, one line each.
    EXPECT_NE(run.errors.find("loaded 1 video 0 audio 1\nloaded 1 video 0 audio 1\n"), std::string::npos) << run.errors;
    const size_t said = run.errors.find("console: The movie library could not be opened: ");
    EXPECT_NE(said, std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("libtheora.so.0", said), std::string::npos) << run.errors;
    // Searching on from just behind the first message finds a second one if the library was named
    // again.
    EXPECT_EQ(run.errors.find("console: The movie library", said + 1), std::string::npos) << run.errors;
}
}
