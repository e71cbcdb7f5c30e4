// The sample game rendered by the player as scripts/play-sample plays it: once on the
// headless context (no display), once in a window of a virtual X server. Its script asks
// for a plain and a double-size screenshot, which are read back and checked; between them
// another script throws a box into a stack of boxes.
#include <gtest/gtest.h>

#include "VirtualDisplay.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Runtime/Testing/PngFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Tools/MakeSampleGame/SampleView.h"

namespace fs = std::filesystem;

namespace
{
    struct Rgb
    {
        int r, g, b;
        int Brightness() const { return r + g + b; }
    };

    struct Picture
    {
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
        Rgb At(int x, int y) const
        {
            const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            return Rgb{p[0], p[1], p[2]};
        }
    };

    bool ReadPicture(const fs::path& path, Picture& out)
    {
        PngRgbImage image;
        if (!ReadPngRgb(path.string(), image))
            return false;
        out.width = image.width;
        out.height = image.height;
        out.rgb.swap(image.rgb);
        return true;
    }

    const fs::path kGame = ORLIM_SAMPLE_GAME_DIR;
    // The same game whose build settings list the GL core device.
    const fs::path kCoreGame = ORLIM_SAMPLE_CORE_GAME_DIR;
    // The game last played, whose screenshots are judged.
    fs::path s_Game = kGame;
    fs::path Plain() { return s_Game / "sample-frame30.png"; }
    fs::path Double() { return s_Game / "sample-frame60-x2.png"; }
    // The two plain screenshots after the wind fell calm.
    fs::path Calm(int i) { return s_Game / ("sample-frame" + std::to_string(SampleView::kCalmShotFrames[i]) + ".png"); }

    // The window the player is asked for; its own preferences start empty in a fresh home.
    const int kWindowWidth = 640, kWindowHeight = 480;

    // Where the sound device writes what the player plays: OpenAL Soft's file writer,
    // chosen by a configuration file the player's audio reads at start.
    const fs::path kSoundFile = fs::temp_directory_path() / ("orlim-sample-sound-" + std::to_string(getpid()) + ".wav");

    // The player log of the last game played.
    std::string s_PlayerLog;

    // Plays the game to its end; with a virtual display the player opens a window.
    int PlayGame(bool virtualDisplay, const fs::path& game = kGame)
    {
        s_Game = game;
        fs::remove(kSoundFile);
        const fs::path soundConfig = fs::temp_directory_path() / ("orlim-sample-sound-" + std::to_string(getpid()) + ".conf");
        {
            std::ofstream config(soundConfig);
            config << "[general]\ndrivers = wave\nchannels = stereo\nfrequency = " << SampleView::kToneRate << "\n[wave]\nfile = " << kSoundFile.string() << "\n";
        }
        fs::remove(Plain());
        fs::remove(Double());
        fs::remove(Calm(0));
        fs::remove(Calm(1));
        const std::string player = (game / "OrlimPlayer").string();
        const fs::path home = fs::temp_directory_path() / ("orlim-sample-render-home-" + std::to_string(getpid()));
        fs::create_directories(home);
        const std::string log = (fs::temp_directory_path() / ("orlim-sample-render-" + std::to_string(getpid()) + ".log")).string();
        const std::string width = std::to_string(kWindowWidth), height = std::to_string(kWindowHeight);
        const std::string statusFile = log + ".status";
        fs::remove(statusFile);
        PlayerLogRecords records(player);
        const pid_t pid = fork();
        if (pid == 0)
        {
            setenv("ORLIM_TEST_LOG_RECORDS", records.Variable().substr(records.Variable().find('=') + 1).c_str(), 1);
            records.HandDown();
            setenv("HOME", home.c_str(), 1);
            setenv("ALSOFT_CONF", soundConfig.c_str(), 1);
            if (virtualDisplay)
                ExecUnderVirtualDisplay(UnderVirtualDisplay("-screen 0 1024x768x24", statusFile,
                                                            {player, "-logfile", log, "-screen-fullscreen", "0", "-screen-width", width, "-screen-height", height}));
            else
            {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                execl(player.c_str(), player.c_str(), "-logfile", log.c_str(), "-screen-fullscreen", "0", "-screen-width", width.c_str(),
                      "-screen-height", height.c_str(), static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        {
            std::ifstream in(log);
            s_PlayerLog.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        records.Judge({ { "the sample game's log", s_PlayerLog } });
        fs::remove(log);
        fs::remove(soundConfig);
        fs::remove_all(home);
        if (!virtualDisplay)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const int played = PlayerStatusUnderVirtualDisplay(status, statusFile);
        fs::remove(statusFile);
        return played;
    }

    // Where a pixel of the scene as a 128 x 128 square view lies in a view of this size: the
    // vertical field of view is fixed, so offsets from the centre scale with the height.
    struct ViewMap
    {
        int width, height;
        int X(int x) const { return width / 2 + (x - 64) * height / 128; }
        int Y(int y) const { return y * height / 128; }
    };

    struct Vec3
    {
        float x, y, z;
        Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
        Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
        Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
        float Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    };

    // A turn about the vertical axis as the engine makes it: +Z goes towards +X.
    Vec3 Yaw(const Vec3& v, float degrees)
    {
        const float a = degrees * float(M_PI) / 180.0f, c = std::cos(a), s = std::sin(a);
        return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
    }

    // The sun's travel: +Z pitched down, then turned about the vertical axis, as the tool turns it.
    Vec3 SunTravel()
    {
        const float a = SampleView::kSunPitchDegrees * float(M_PI) / 180.0f;
        return Yaw({0, -std::sin(a), std::cos(a)}, SampleView::kSunYawDegrees);
    }

    // Where a world point lands in a picture of the given size (rows from the top).
    void Project(const Vec3& point, int width, int height, int& x, int& y)
    {
        using namespace SampleView;
        const float focal = (height / 2.0f) / std::tan(kCameraFieldOfViewDegrees * float(M_PI) / 360.0f);
        const Vec3 view = point - Vec3{kCameraPosition[0], kCameraPosition[1], kCameraPosition[2]};
        x = int(std::lround(width / 2.0f + view.x / view.z * focal));
        y = int(std::lround(height / 2.0f - view.y / view.z * focal));
    }

    // A point on a visible face of a sample cube: where it lands in a picture of the given
    // size (rows from the top) and the colour the lit shader gives the face.
    struct FaceOnScreen
    {
        const char* name;
        int cube;
        float u, v;
        int x, y;
        Rgb expected;
    };

    // The centre of each visible face and eight points around it, short of its edges: the
    // inside of a cube wound inwards can fill a face's centre with the right colour.
    std::vector<FaceOnScreen> VisibleFacePoints(int width, int height)
    {
        using namespace SampleView;
        const Vec3 eye = {kCameraPosition[0], kCameraPosition[1], kCameraPosition[2]};
        const Vec3 toSun = SunTravel() * -1.0f;
        const float focal = (height / 2.0f) / std::tan(kCameraFieldOfViewDegrees * float(M_PI) / 360.0f);
        const struct { const char* name; Vec3 normal; } kFaces[] = {
            {"+X", {1, 0, 0}}, {"-X", {-1, 0, 0}}, {"+Y", {0, 1, 0}}, {"-Y", {0, -1, 0}}, {"+Z", {0, 0, 1}}, {"-Z", {0, 0, -1}}};
        std::vector<FaceOnScreen> faces;
        for (int cube = 0; cube < 2; ++cube)
            for (const auto& face : kFaces)
            {
                const Vec3 normal = Yaw(face.normal, kCubeYawDegrees);
                const Vec3 centre = Vec3{kCubeCentresX[cube], kCubeCentreY, kCubeCentreZ} + normal * kCubeHalfSize;
                // Seen from outside only; a face edge-on to the eye shows nothing.
                if (normal.Dot(eye - centre) <= 1e-3f)
                    continue;
                // Two directions across the face: the face normal's turns by a quarter.
                const Vec3 across = face.normal.y != 0 ? Yaw({1, 0, 0}, kCubeYawDegrees) : Vec3{0, 1, 0};
                const Vec3 other = {normal.y * across.z - normal.z * across.y, normal.z * across.x - normal.x * across.z,
                                    normal.x * across.y - normal.y * across.x};
                const float light = kAmbient + std::max(0.0f, normal.Dot(toSun));
                auto channel = [&](int i) { return int(std::lround(std::min(1.0f, kCubeColor[i] * light) * 255.0f)); };
                const Rgb expected{channel(0), channel(1), channel(2)};
                for (float u : {-0.7f, 0.0f, 0.7f})
                    for (float v : {-0.7f, 0.0f, 0.7f})
                    {
                        const Vec3 view = centre + (across * u + other * v) * kCubeHalfSize - eye;
                        faces.push_back({face.name, cube, u, v, int(std::lround(width / 2.0f + view.x / view.z * focal)),
                                         int(std::lround(height / 2.0f - view.y / view.z * focal)), expected});
                    }
            }
        return faces;
    }

    // Every face the camera sees of each cube shows the cube's lit colour across it: a face
    // wound inwards is culled and shows the sky or the cube's inside instead.
    void CheckVisibleFaces(const Picture& picture)
    {
        const std::vector<FaceOnScreen> faces = VisibleFacePoints(picture.width, picture.height);
        ASSERT_EQ(faces.size(), 4u * 9u) << "two side faces of each cube face the camera";
        for (const FaceOnScreen& face : faces)
        {
            const Rgb seen = picture.At(face.x, face.y);
            EXPECT_TRUE(std::abs(seen.r - face.expected.r) <= 8 && std::abs(seen.g - face.expected.g) <= 8 && std::abs(seen.b - face.expected.b) <= 8)
                << "cube " << face.cube << " face " << face.name << " (" << face.u << ", " << face.v << ") at (" << face.x << ", " << face.y << ") of " << picture.width << "x"
                << picture.height << ": seen " << seen.r << ", " << seen.g << ", " << seen.b << ", expected " << face.expected.r << ", "
                << face.expected.g << ", " << face.expected.b;
        }
    }

    // The stack's green: the lit shader's green dominates on its sunlit and its shadowed
    // faces alike, where the sky is blue, the ground grey and the cubes orange.
    bool IsStackGreen(const Rgb& seen) { return seen.g > seen.r + 10 && seen.g > seen.b + 10; }

    // The share of the stack's green in the square of a box's size about where the box
    // of the stack at the level stood, as the picture shows it.
    float StackGreenAtLevel(const Picture& picture, int level)
    {
        using namespace SampleView;
        const float y = kGroundY + kStackBoxHalfSize * float(2 * level + 1);
        int x0, y0, x1, y1;
        Project({kStackCentreX - kStackBoxHalfSize * 0.6f, y + kStackBoxHalfSize * 0.6f, kStackCentreZ}, picture.width, picture.height, x0, y0);
        Project({kStackCentreX + kStackBoxHalfSize * 0.6f, y - kStackBoxHalfSize * 0.6f, kStackCentreZ}, picture.width, picture.height, x1, y1);
        int green = 0, all = 0;
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px, ++all)
                green += IsStackGreen(picture.At(px, py)) ? 1 : 0;
        return all > 0 ? float(green) / float(all) : 0.0f;
    }

    // The stack stands in the plain picture, taken before its script throws the box at it;
    // in the double-size one, taken after, its upper boxes are gone from where they stood.
    void CheckStack(const Picture& before, const Picture& after)
    {
        static_assert(SampleView::kThrowFrame > 30 && SampleView::kThrowFrame < 60, "thrown between the two screenshots");
        for (int level = 0; level < SampleView::kStackBoxCount; ++level)
            EXPECT_GT(StackGreenAtLevel(before, level), 0.9f) << "box " << level + 1 << " of the stack stands before the throw";
        // The top box is knocked clear; the others may lie across where the middle one stood.
        static_assert(SampleView::kStackBoxCount == 3, "the levels below are the stack's");
        const struct { int level; float most; } kFallen[] = {{1, 0.5f}, {2, 0.1f}};
        for (const auto& fallen : kFallen)
            EXPECT_LT(StackGreenAtLevel(after, fallen.level), fallen.most) << "box " << fallen.level + 1 << " of the stack has fallen after the throw";
    }

    // The fountain's yellow, which nothing else in the scene shows.
    bool IsFountainYellow(const Rgb& seen) { return seen.r > 200 && seen.g > 160 && seen.b < 110; }

    // The fountain's particles are drawn above it, up to where they turn at the top of their
    // flight, and nowhere else.
    void CheckFountain(const Picture& picture)
    {
        using namespace SampleView;
        const float apex = kFountainSpeed * kFountainSpeed / (2.0f * 9.81f);
        const float reach = 0.5f;
        int x0, y0, x1, y1;
        Project({kFountainPosition[0] - reach, kFountainPosition[1] + apex + 0.1f, kFountainPosition[2]}, picture.width, picture.height, x0, y0);
        Project({kFountainPosition[0] + reach, kFountainPosition[1] - 0.1f, kFountainPosition[2]}, picture.width, picture.height, x1, y1);
        int inside = 0, outside = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (IsFountainYellow(picture.At(x, y)))
                    ++(x >= x0 && x <= x1 && y >= y0 && y <= y1 ? inside : outside);
        // Some 50 particles alive, each a few pixels across at 640 x 480.
        const int least = 100 * (picture.width / 640) * (picture.width / 640);
        EXPECT_GT(inside, least) << "the fountain's particles in (" << x0 << ", " << y0 << ") - (" << x1 << ", " << y1 << ") of " << picture.width << "x" << picture.height;
        EXPECT_EQ(outside, 0) << "the fountain's yellow away from the fountain";
    }

    // The point light over the fountain warms the open ground beside it by its diffuse term,
    // which the lit shader lets fall to nothing at the light's range, over the sun's light.
    void CheckFountainLight(const Picture& picture)
    {
        using namespace SampleView;
        const Vec3 ground{2.0f, kGroundY, 1.1f};
        const Vec3 lamp{kFountainPosition[0], kFountainPosition[1] + kFountainLightHeight, kFountainPosition[2]};
        const Vec3 toLamp = lamp - ground;
        const float distance = std::sqrt(toLamp.Dot(toLamp));
        const float lamplight = toLamp.y / distance * std::max(0.0f, 1.0f - distance * distance / (kFountainLightRange * kFountainLightRange));
        ASSERT_GT(lamplight, 0.1f) << "the point is well inside the light's range";
        const float sunlight = kAmbient - SunTravel().y;
        int x, y;
        Project(ground, picture.width, picture.height, x, y);
        const Rgb seen = picture.At(x, y);
        const int* channels[3] = {&seen.r, &seen.g, &seen.b};
        for (int i = 0; i < 3; ++i)
        {
            const float lit = std::min(1.0f, kGroundColor[i] * (sunlight + kFountainLightColor[i] * lamplight));
            EXPECT_NEAR(*channels[i], std::lround(lit * 255.0f), 8) << "channel " << i << " of the ground at (" << x << ", " << y << ") of "
                                                                      << picture.width << "x" << picture.height;
        }
        EXPECT_GT(seen.r, seen.b + 10) << "warmed by the light";
    }

    // What the sound device wrote: stereo 32-bit float frames, as the file writer is set up.
    bool ReadFloatStereoWav(const fs::path& path, std::vector<float>& frames)
    {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto u16 = [&](size_t at) { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8; };
        auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
        if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
            return false;
        bool floatStereo = false;
        for (size_t at = 12; at + 8 <= bytes.size();)
        {
            const uint32_t size = u32(at + 4);
            if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16 && at + 8 + size <= bytes.size())
            {
                // The plain float tag, or the extensible one whose sub-format starts with it.
                const uint32_t tag = u16(at + 8) == 0xFFFE && size >= 26 ? u16(at + 32) : u16(at + 8);
                floatStereo = tag == 3 && u16(at + 10) == 2 && u16(at + 22) == 32;
            }
            else if (std::memcmp(bytes.data() + at, "data", 4) == 0)
            {
                // A writer stopped before its header was mended leaves the size short: read to the end.
                const size_t count = (bytes.size() - at - 8) / sizeof(float);
                frames.resize(count - count % 2);
                std::memcpy(frames.data(), bytes.data() + at + 8, frames.size() * sizeof(float));
                return floatStereo;
            }
            at += 8 + size + (size & 1);
        }
        return false;
    }

    // The mixer's times the thrower's script reports: the knocks it played, in order, and the
    // scene's start.
    std::vector<double> KnockTimes(double& sceneStart)
    {
        std::vector<double> times;
        sceneStart = -1.0;
        std::istringstream in(s_PlayerLog);
        const std::string ready = "Thrower: ready at the mixer's ";
        for (std::string line; std::getline(in, line);)
        {
            const size_t at = line.find(", knock at ");
            if (line.compare(0, 12, "Thrower: hit") == 0 && at != std::string::npos)
                times.push_back(std::atof(line.c_str() + at + 11));
            else if (line.compare(0, ready.size(), ready) == 0)
                sceneStart = std::atof(line.c_str() + ready.size());
        }
        return times;
    }

    // How much earlier than its place a knock may be heard: see CheckKnocks.
    const double kKnockEarliest = 0.07;

    // The frames of the recording a knock started at one of the times plays over.
    bool InKnock(const std::vector<double>& knocks, size_t frame)
    {
        for (double t : knocks)
            if (double(frame) >= (t - kKnockEarliest - 0.005) * SampleView::kToneRate && double(frame) < (t + SampleView::kHitSeconds + 0.03) * SampleView::kToneRate)
                return true;
        return false;
    }

    // The knock's tone in a stretch of the recording: its amplitude in both ears together.
    // A stretch of whole periods of the fountain's tone, which then adds nothing.
    double KnockLevel(const std::vector<float>& frames, size_t start, size_t length)
    {
        double s = 0.0, c = 0.0;
        for (size_t i = start; i < start + length; ++i)
        {
            const double a = 2.0 * M_PI * SampleView::kHitHz * double(i - start) / SampleView::kToneRate;
            const double v = double(frames[i * 2]) + frames[i * 2 + 1];
            s += v * std::sin(a);
            c += v * std::cos(a);
        }
        return 2.0 * std::sqrt(s * s + c * c) / double(length);
    }

    // Each contact with the stack is heard as a knock that starts at the mixer's time the
    // script played it at, and nothing of the knock is heard away from those times. The sound
    // device opens a little after the mixer's clock starts: the fountain's loop, which starts
    // as the scene is woken, gives the recording's place of the mixer's times. The loop starts
    // at a mixer's block after that, up to three blocks (70 ms) later on a loaded machine, which
    // makes the knocks' places as much later; a knock starts within a block (25 ms) of its time.
    // Where the loop starts and stops or the device starved, a stretch holds part of a period
    // of its tone, which is no knock.
    void CheckKnocks(const std::vector<float>& frames, const std::vector<double>& knocks, size_t loopFirst, size_t loopLast)
    {
        using namespace SampleView;
        ASSERT_FALSE(knocks.empty()) << "the thrown box hit the stack: " << s_PlayerLog;
        const size_t count = frames.size() / 2;
        // A hundred frames are four periods of the knock and one of the fountain's tone.
        const size_t stretch = size_t(kToneRate / kToneHz);
        static_assert(SampleView::kHitHz == 4.0 * SampleView::kToneHz, "the stretch holds whole periods of both");
        for (double t : knocks)
        {
            const size_t at = size_t(std::lround(t * kToneRate));
            ASSERT_LT(at + size_t(0.05 * kToneRate), count) << "the knock at " << t << " s was recorded";
            double loudest = 0.0;
            for (size_t start = at - size_t(kKnockEarliest * kToneRate); start < at + size_t(0.025 * kToneRate); start += stretch / 4)
                loudest = std::max(loudest, KnockLevel(frames, start, stretch));
            EXPECT_GT(loudest, 0.02) << "a knock heard at " << t << " s";
        }
        size_t heardElsewhere = 0;
        std::string firstElsewhere;
        for (size_t start = 0; start + stretch <= count; start += stretch)
        {
            // The loop's ends, and a device starved inside it, cut its tone short: no knock.
            bool edge = start + 2 * stretch > loopFirst && start < loopFirst + stretch;
            edge |= start + 2 * stretch > loopLast && start < loopLast + stretch;
            for (size_t i = start, silent = 0; i < start + stretch && !edge; ++i)
                edge = (silent = frames[i * 2] == 0.0f && frames[i * 2 + 1] == 0.0f ? silent + 1 : 0) >= 8;
            if (!edge && !InKnock(knocks, start) && !InKnock(knocks, start + stretch - 1) && KnockLevel(frames, start, stretch) > 0.004 && heardElsewhere++ == 0)
                firstElsewhere = std::to_string(double(start) / kToneRate) + " s";
        }
        std::string times;
        for (double t : knocks)
            times += " " + std::to_string(t);
        EXPECT_EQ(heardElsewhere, 0u) << "the knock's tone away from the contacts (at" << times << " s), first at " << firstElsewhere;
    }

    // The listener on the camera hears the fountain's loop from its first sample to its
    // last at the level the scene gives it, where no knock plays over it: the tone's level scaled by the logarithmic
    // rolloff at the distance, full on the right, where the source is, and less on the left
    // by the source's share of the listener's right.
    void CheckSound()
    {
        using namespace SampleView;
        std::vector<float> frames;
        ASSERT_TRUE(ReadFloatStereoWav(kSoundFile, frames)) << kSoundFile;
        const Vec3 toSource = Vec3{kFountainPosition[0], kFountainPosition[1], kFountainPosition[2]} -
                              Vec3{kCameraPosition[0], kCameraPosition[1], kCameraPosition[2]};
        const double distance = std::sqrt(toSource.Dot(toSource));
        const double rolloff = kToneMinDistance / (kToneMinDistance + (distance - kToneMinDistance));
        const double right = kToneAmplitude / std::sqrt(2.0) * rolloff, left = right * (1.0 - toSource.x / distance);
        const size_t count = frames.size() / 2;
        size_t first = 0, last = count;
        while (first < count && frames[first * 2] == 0.0f && frames[first * 2 + 1] == 0.0f)
            ++first;
        while (last > first && frames[last * 2 - 2] == 0.0f && frames[last * 2 - 1] == 0.0f)
            --last;
        // Windows of ten whole periods of the tone.
        const size_t window = size_t(std::lround(10.0 * kToneRate / kToneHz));
        ASSERT_GT(last - first, size_t(kToneRate / 2)) << "half a second of the loop at least";
        int off = 0, judged = 0, windows = 0;
        std::string firstOff;
        double sceneStart = 0.0;
        std::vector<double> knocks = KnockTimes(sceneStart);
        ASSERT_GE(sceneStart, 0.0) << s_PlayerLog;
        // The mixer's times as times of the recording.
        for (double& t : knocks)
            t += double(first) / kToneRate - sceneStart;
        CheckKnocks(frames, knocks, first, last);
        for (size_t start = first; start + window <= last; start += window)
        {
            if (InKnock(knocks, start) || InKnock(knocks, start + window - 1))
                continue;
            // A run of silent frames is the device starved by a loaded machine, not the
            // scene: the tone itself is zero at one frame in fifty at most.
            ++windows;
            size_t silent = 0, longest = 0;
            for (size_t i = start; i < start + window; ++i)
            {
                silent = frames[i * 2] == 0.0f && frames[i * 2 + 1] == 0.0f ? silent + 1 : 0;
                longest = std::max(longest, silent);
            }
            if (longest >= 8)
                continue;
            ++judged;
            double sums[2] = {0.0, 0.0};
            for (size_t i = start; i < start + window; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    sums[channel] += double(frames[i * 2 + channel]) * frames[i * 2 + channel];
            const double heardLeft = std::sqrt(sums[0] / window), heardRight = std::sqrt(sums[1] / window);
            if ((std::abs(heardLeft - left) > left * 0.03 || std::abs(heardRight - right) > right * 0.03) && off++ == 0)
                firstOff = "first at " + std::to_string(double(start - first) / kToneRate) + " s into the loop: heard " + std::to_string(heardLeft) +
                           " left, " + std::to_string(heardRight) + " right";
        }
        EXPECT_EQ(off, 0) << "windows off the scene's " << left << " left and " << right << " right, " << firstOff;
        EXPECT_GE(judged * 2, windows) << "most of the loop was played without gaps";
    }

    // Near the camera, on either side of the middle, the terrain shows the layer its control
    // map paints there, in the colour of the layer's checker square at that point.
    void CheckTerrain(const Picture& picture)
    {
        using namespace SampleView;
        const float kNear[][2] = {{-1.2f, -3.5f}, {1.2f, -3.5f}};
        for (const auto& near : kNear)
        {
            int cx, cy;
            Project({near[0], kTerrainCorner[1], near[1]}, picture.width, picture.height, cx, cy);
            const int layer = near[0] < 0.0f ? 0 : 1;
            const float* color = kTerrainLayerColors[layer][TerrainLayerColorAt(near[0], near[1])];
            const Rgb expected{int(std::lround(color[0] * 255.0f)), int(std::lround(color[1] * 255.0f)), int(std::lround(color[2] * 255.0f))};
            for (int dy = -4; dy <= 4; dy += 4)
                for (int dx = -4; dx <= 4; dx += 4)
                {
                    const Rgb seen = picture.At(cx + dx, cy + dy);
                    EXPECT_TRUE(std::abs(seen.r - expected.r) <= 3 && std::abs(seen.g - expected.g) <= 3 && std::abs(seen.b - expected.b) <= 3)
                        << "layer " << layer << " at (" << cx + dx << ", " << cy + dy << ") of " << picture.width << "x" << picture.height << ": seen "
                        << seen.r << ", " << seen.g << ", " << seen.b << ", expected " << expected.r << ", " << expected.g << ", " << expected.b;
                }
        }
    }

    Rgb Expected(const float* color)
    {
        return Rgb{int(std::lround(color[0] * 255.0f)), int(std::lround(color[1] * 255.0f)), int(std::lround(color[2] * 255.0f))};
    }

    bool Near(const Rgb& seen, const Rgb& expected, int tolerance)
    {
        return std::abs(seen.r - expected.r) <= tolerance && std::abs(seen.g - expected.g) <= tolerance && std::abs(seen.b - expected.b) <= tolerance;
    }

    // The pixels of one colour in a box of the picture.
    int CountColor(const Picture& picture, int x0, int y0, int x1, int y1, const Rgb& expected, int tolerance)
    {
        int count = 0;
        for (int y = std::max(0, y0); y <= std::min(picture.height - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(picture.width - 1, x1); ++x)
                count += Near(picture.At(x, y), expected, tolerance) ? 1 : 0;
        return count;
    }

    // The terrain's trees and grass in the wind: the near tree drawn as its mesh in its bark
    // and leaf colours, the far clump as billboards of the imposter colour and never as the
    // mesh, the grass near in its colour; the wind moves the tree's crown and the blades
    // between the two screenshots.
    struct Box { int x0, y0, x1, y1; };

    // The boxes of a window-sized picture where the near tree (bent by at most its height to
    // either side) and the grass strip (its blades swinging by up to a blade's height) stand.
    void TreeAndGrassBoxes(const Picture& plain, Box& tree, Box& blades)
    {
        using namespace SampleView;
        const float ground = kTerrainCorner[1];
        Project({kNearTreePosition[0] - kTreeHeight, ground + kTreeHeight + 0.1f, kNearTreePosition[1]}, plain.width, plain.height, tree.x0, tree.y0);
        Project({kNearTreePosition[0] + kTreeHeight, ground, kNearTreePosition[1]}, plain.width, plain.height, tree.x1, tree.y1);
        Project({kGrassMin[0] - 0.2f, ground + 0.3f, kGrassMin[1]}, plain.width, plain.height, blades.x0, blades.y0);
        Project({kGrassMax[0] + 0.2f, ground, kGrassMax[1]}, plain.width, plain.height, blades.x1, blades.y1);
        blades.y0 = std::min(blades.y0, blades.y1);
        blades.y1 = plain.height - 1;
    }

    void CheckTreesAndGrass(const Picture& plain, const Picture& twice)
    {
        using namespace SampleView;
        const Rgb bark = Expected(kTreeBarkColor), leaf = Expected(kTreeLeafColor), billboard = Expected(kTreeBillboardColor), grass = Expected(kGrassColor);
        const float ground = kTerrainCorner[1];
        Box tree, blades;
        TreeAndGrassBoxes(plain, tree, blades);
        for (const Picture* picture : {&plain, &twice})
        {
            const int scale = picture->width / kWindowWidth;
            const int leaves = CountColor(*picture, tree.x0 * scale, tree.y0 * scale, tree.x1 * scale + scale - 1, tree.y1 * scale + scale - 1, leaf, 10);
            const int trunk = CountColor(*picture, tree.x0 * scale, tree.y0 * scale, tree.x1 * scale + scale - 1, tree.y1 * scale + scale - 1, bark, 10);
            // The crown's side and the trunk's, as seen from 3 m: about 50 and 10 pixels wide.
            EXPECT_GT(leaves, 1000 * scale * scale) << "the near tree's leaves in " << picture->width << "x" << picture->height;
            EXPECT_GT(trunk, 100 * scale * scale) << "the near tree's bark in " << picture->width << "x" << picture->height;
            EXPECT_GT(CountColor(*picture, blades.x0 * scale, blades.y0 * scale, blades.x1 * scale + scale - 1, picture->height - 1, grass, 10),
                      300 * scale * scale)
                << "the grass near in " << picture->width << "x" << picture->height;

            // The far clump: billboards, 3.6 m high at 40 m, between the cubes.
            int x0, y0, x1, y1;
            Project({kFarTreesX[0] - kTreeCrownHalfWidth * kFarTreeScale, ground + kTreeHeight * kFarTreeScale + 0.5f, kFarTreesZ},
                    picture->width, picture->height, x0, y0);
            Project({kFarTreesX[kFarTreeCount - 1] + kTreeCrownHalfWidth * kFarTreeScale, ground, kFarTreesZ}, picture->width, picture->height, x1, y1);
            const float depth = kFarTreesZ - kCameraPosition[2];
            const float focal = (picture->height / 2.0f) / std::tan(kCameraFieldOfViewDegrees * float(M_PI) / 360.0f);
            const float crownWidth = 2.0f * kTreeCrownHalfWidth * kFarTreeScale / depth * focal;
            const float crownHeight = (kTreeHeight - kTreeTrunkHeight) * kFarTreeScale / depth * focal;
            EXPECT_GT(CountColor(*picture, x0, y0, x1, y1, billboard, 10), int(kFarTreeCount * crownWidth * crownHeight * 0.6f))
                << "the far trees' billboards in " << picture->width << "x" << picture->height;
            EXPECT_EQ(CountColor(*picture, x0, y0, x1, y1, leaf, 10), 0) << "no far tree is drawn as its mesh";
            EXPECT_EQ(CountColor(*picture, x0, y0, x1, y1, bark, 10), 0) << "no far tree is drawn as its mesh";
        }
        // The same pixel of the view (the double-size picture's at twice the coordinates) shows
        // the colour in one screenshot and not in the other where the wind moved it.
        const auto moved = [&](const Box& box, const Rgb& color, int& shown) {
            int differing = 0;
            shown = 0;
            for (int y = std::max(0, box.y0); y <= std::min(plain.height - 1, box.y1); ++y)
                for (int x = std::max(0, box.x0); x <= std::min(plain.width - 1, box.x1); ++x)
                {
                    const bool before = Near(plain.At(x, y), color, 10), after = Near(twice.At(2 * x, 2 * y), color, 10);
                    shown += before ? 1 : 0;
                    differing += before != after ? 1 : 0;
                }
            return differing;
        };
        // A still crown would differ at its edges alone, where the two scales round apart: a
        // few in a hundred of its pixels.
        int shown = 0;
        const int crownMoved = moved(tree, leaf, shown);
        EXPECT_GT(crownMoved * 12, shown) << "the wind sways the tree between the screenshots: " << crownMoved << " of " << shown << " leaf pixels";
        const int grassMoved = moved(blades, grass, shown);
        EXPECT_GT(grassMoved * 5, shown) << "the grass waves between the screenshots: " << grassMoved << " of " << shown << " blade pixels";
    }

    // The trees and the grass follow the scene's wind zone: in its wind (the plain picture)
    // the tree's crown leans and the blades swing, so the same pixels show the crown and the
    // blades elsewhere than once the zone has fallen calm; and with no wind nothing of them
    // moves between two later pictures, though time goes on.
    void CheckWind(const Picture& windy, const Picture& calm, const Picture& still)
    {
        using namespace SampleView;
        static_assert(kWindCalmFrame > 60 && kWindCalmFrame < kCalmShotFrames[0] && kCalmShotFrames[0] < kCalmShotFrames[1], "calm after the first two shots");
        ASSERT_EQ(calm.width, windy.width);
        ASSERT_EQ(still.width, windy.width);
        Box tree, blades;
        TreeAndGrassBoxes(windy, tree, blades);
        const auto changed = [](const Picture& a, const Picture& b, const Box& box, const Rgb& color, int& shown) {
            int differing = 0;
            shown = 0;
            for (int y = std::max(0, box.y0); y <= std::min(a.height - 1, box.y1); ++y)
                for (int x = std::max(0, box.x0); x <= std::min(a.width - 1, box.x1); ++x)
                {
                    const bool before = Near(a.At(x, y), color, 10), after = Near(b.At(x, y), color, 10);
                    shown += before || after ? 1 : 0;
                    differing += before != after ? 1 : 0;
                }
            return differing;
        };
        const struct { const char* name; const Box& box; Rgb color; int divisor; } kParts[] = {
            {"the tree's crown", tree, Expected(kTreeLeafColor), 4}, {"the grass", blades, Expected(kGrassColor), 5}};
        for (const auto& part : kParts)
        {
            int shown = 0;
            const int windMoved = changed(windy, calm, part.box, part.color, shown);
            EXPECT_GT(shown, 100) << part.name << " shows";
            EXPECT_GT(windMoved * part.divisor, shown) << part.name << " in the wind against the calm: " << windMoved << " of " << shown << " pixels";
            int identical = 0, pixels = 0;
            for (int y = std::max(0, part.box.y0); y <= std::min(calm.height - 1, part.box.y1); ++y)
                for (int x = std::max(0, part.box.x0); x <= std::min(calm.width - 1, part.box.x1); ++x, ++pixels)
                {
                    const Rgb a = calm.At(x, y), b = still.At(x, y);
                    identical += a.r == b.r && a.g == b.g && a.b == b.b ? 1 : 0;
                }
            EXPECT_EQ(identical, pixels) << part.name << " in the calm moved: " << pixels - identical << " of " << pixels << " pixels differ";
        }
    }

    // A text component in its colour over the sky, anchored by the middle of its line's left
    // end at (x, y): its first glyph, an "O", is drawn (wide and tall) from there, about that
    // row, and across its middle row and column the pixels go sky, a stroke of the text's
    // colour, the counter (the sky again), another stroke, sky.
    void CheckTextComponent(const Picture& picture, int x, int y, const float* color, const char* name)
    {
        const int scale = picture.width / kWindowWidth;
        const Box box{x - 4 * scale, y - 24 * scale, x + 40 * scale, y + 24 * scale};
        const Rgb text = Expected(color);
        const auto isText = [&](int x, int y) { return Near(picture.At(x, y), text, 24); };
        int first = -1;
        for (int x = box.x0; x <= box.x1 && first < 0; ++x)
            for (int y = box.y0; y <= box.y1 && first < 0; ++y)
                first = isText(x, y) ? x : -1;
        ASSERT_GE(first, 0) << name << ": no pixel of the text's colour " << text.r << ", " << text.g << ", " << text.b << " in (" << box.x0 << ", "
                            << box.y0 << ") - (" << box.x1 << ", " << box.y1 << ") of " << picture.width << "x" << picture.height;
        // The glyph's columns run to the first column with none of its colour; its rows are
        // those with its colour in them.
        int last = first, top = picture.height, bottom = -1;
        for (int x = first; x <= box.x1; ++x)
        {
            bool any = false;
            for (int y = box.y0; y <= box.y1; ++y)
                if (isText(x, y))
                {
                    any = true;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            if (!any)
                break;
            last = x;
        }
        ASSERT_GE(last - first, 10 * scale) << name << ": the O is wide";
        ASSERT_GE(bottom - top, 12 * scale) << name << ": and tall";
        const int cx = (first + last) / 2, cy = (top + bottom) / 2;
        // The O's side bearing and the gap between the line's middle and the capitals' are a
        // few pixels.
        EXPECT_NEAR(first, x, 4 * scale) << name << ": the line starts at its position";
        EXPECT_NEAR(cy, y, 4 * scale) << name << ": the line's middle is at its position";
        struct Line { int dx, dy, from, to; };
        const Line lines[2] = {{1, 0, first - 3, last + 3}, {0, 1, top - 3, bottom + 3}};
        for (const Line& line : lines)
        {
            std::string runs;
            for (int i = line.from; i <= line.to; ++i)
            {
                const int x = line.dx != 0 ? i : cx, y = line.dy != 0 ? i : cy;
                // The sky in the same row, left of the box, where nothing is drawn over it.
                const Rgb seen = picture.At(x, y), sky = picture.At(box.x0 - 2 * scale, y);
                const char kind = Near(seen, text, 24) ? 't' : Near(seen, sky, 12) ? 'b' : 'e';
                if (kind != 'e' && (runs.empty() || runs.back() != kind))
                    runs += kind;
            }
            EXPECT_EQ(runs, "btbtb") << name << (line.dx != 0 ? ": the O's middle row " : ": the O's middle column ") << (line.dx != 0 ? cy : cx)
                                     << " in " << picture.width << "x" << picture.height;
        }
    }

    // The text mesh in the sky at the right, its line's middle left end at its position, and
    // the GUI text at the left, placed in the view likewise; each in the game's own font.
    void CheckTexts(const Picture& picture)
    {
        using namespace SampleView;
        int x, y;
        Project({kTextMeshPosition[0], kTextMeshPosition[1], kTextMeshPosition[2]}, picture.width, picture.height, x, y);
        CheckTextComponent(picture, x, y, kTextMeshColor, "the text mesh");
        x = int(std::lround(kGUITextPosition[0] * picture.width));
        y = int(std::lround((1.0f - kGUITextPosition[1]) * picture.height));
        CheckTextComponent(picture, x, y, kGUITextColor, "the GUI text");
    }

    // Within the base-map distance the terrain draws its layers, beyond it its base map. Each
    // point below lies well inside a checker square: near, its pixels show that square's
    // colour, the second colour of the layer at two of them; far, every pixel about it shows
    // the base map's colour, the layer's first, though the layers there have squares of the
    // second colour (the box reaches over several squares in depth).
    void CheckBaseMap(const Picture& picture)
    {
        using namespace SampleView;
        const int scale = picture.width / kWindowWidth;
        const struct { float x, z; bool far; } kPoints[] = {
            {-1.0f, -3.0f, false}, {1.6f, -3.0f, false}, {-1.0f, 3.0f, false}, {1.0f, 3.0f, false},
            {-27.0f, 31.0f, true}, {27.0f, 33.0f, true}};
        int secondNear = 0;
        for (const auto& point : kPoints)
        {
            const float dx = point.x - kCameraPosition[0], dz = point.z - kCameraPosition[2];
            const float distance = std::sqrt(dx * dx + dz * dz);
            const int layer = point.x < 0.0f ? 0 : 1, square = TerrainLayerColorAt(point.x, point.z);
            if (point.far)
            {
                ASSERT_GT(distance, kBaseMapDistance + 8.0f) << "beyond the distance by more than a patch's reach";
                ASSERT_EQ(square, 1) << "the layers would show their second colour at (" << point.x << ", " << point.z << ")";
            }
            else
            {
                ASSERT_LT(distance, kBaseMapDistance - 8.0f) << "within the distance by more than a patch's reach";
            }
            secondNear += !point.far && square == 1 ? 1 : 0;
            const Rgb expected = Expected(kTerrainLayerColors[layer][point.far ? 0 : square]);
            int x, y;
            Project({point.x, kTerrainCorner[1], point.z}, picture.width, picture.height, x, y);
            // Far, six pixels to either side and a row up and down: 1 m across, 5 m deep.
            const int reachX = point.far ? 6 * scale : 3 * scale, reachY = point.far ? scale : 3 * scale;
            int off = 0;
            Rgb firstOff{0, 0, 0};
            for (int sy = y - reachY; sy <= y + reachY; ++sy)
                for (int sx = x - reachX; sx <= x + reachX; ++sx)
                {
                    const Rgb seen = picture.At(sx, sy);
                    if (!Near(seen, expected, 6) && off++ == 0)
                        firstOff = seen;
                }
            EXPECT_EQ(off, 0) << (point.far ? "the base map" : "the layers") << " about (" << x << ", " << y << ") of " << picture.width << "x"
                              << picture.height << ": first seen " << firstOff.r << ", " << firstOff.g << ", " << firstOff.b << ", expected "
                              << expected.r << ", " << expected.g << ", " << expected.b;
        }
        EXPECT_EQ(secondNear, 2) << "near points on squares of either colour";
    }

    // The overlay canvas's text at the top left: every pixel of its box is the text's white,
    // the sky behind it, or a blend of the two (a glyph's edge), and both show: glyphs, not
    // boxes of one colour, and not an error shader's colour.
    void CheckCanvasText(const Picture& picture)
    {
        using namespace SampleView;
        const int scale = picture.width / kWindowWidth;
        int text = 0, sky = 0, other = 0;
        for (int y = kCanvasMargin * scale; y < (kCanvasMargin + kCanvasTextHeight) * scale; ++y)
        {
            // The sky in the same row, left of the text, where nothing is drawn over it.
            const Rgb behind = picture.At(kCanvasMargin * scale / 2, y);
            for (int x = kCanvasMargin * scale; x < (kCanvasMargin + kCanvasTextWidth) * scale; ++x)
            {
                const Rgb seen = picture.At(x, y);
                const int channels[3][2] = {{seen.r, behind.r}, {seen.g, behind.g}, {seen.b, behind.b}};
                bool blend = true, isSky = true, isText = true;
                for (const int* c : channels)
                {
                    // The sky's gradient across the box is a few steps.
                    blend = blend && c[0] >= c[1] - 16;
                    isSky = isSky && std::abs(c[0] - c[1]) <= 16;
                    isText = isText && c[0] >= int(std::lround(kCanvasTextColor[0] * 255.0f)) - 10;
                }
                if (isText)
                    ++text;
                else if (isSky)
                    ++sky;
                else if (!blend)
                    ++other;
            }
        }
        EXPECT_GT(text, 40 * scale * scale) << "the glyphs' white in " << picture.width << "x" << picture.height;
        EXPECT_GT(sky, text) << "the sky between the glyphs";
        EXPECT_EQ(other, 0) << "pixels neither the text's colour, the sky, nor a blend of them";
    }

    // The text shows the frame count and the stack's hits: they differ between the two
    // pictures, so the text does (the double-size one read at every second pixel). A text of
    // as many glyphs as before must not keep what it showed when its glyph count last changed.
    void CheckCanvasTextChanged(const Picture& before, const Picture& after)
    {
        using namespace SampleView;
        int changed = 0;
        for (int y = kCanvasMargin; y < kCanvasMargin + kCanvasTextHeight; ++y)
            for (int x = kCanvasMargin; x < kCanvasMargin + kCanvasTextWidth; ++x)
                changed += std::abs(before.At(x, y).Brightness() - after.At(x * 2, y * 2).Brightness()) > 150 ? 1 : 0;
        EXPECT_GT(changed, 20) << "the counts' text changed between the screenshots";
    }

    // The canvas picture at the top right: its left half one colour, its right half the other.
    void CheckCanvasImage(const Picture& picture)
    {
        using namespace SampleView;
        const int scale = picture.width / kWindowWidth;
        const int right = (kWindowWidth - kCanvasMargin) * scale, left = right - kCanvasImageWidth * scale;
        const int top = kCanvasMargin * scale, bottom = top + kCanvasImageHeight * scale;
        const int middle = (left + right) / 2, inset = 3 * scale;
        for (int half = 0; half < 2; ++half)
        {
            const float* color = kCanvasImageColors[half];
            const Rgb expected{int(std::lround(color[0] * 255.0f)), int(std::lround(color[1] * 255.0f)), int(std::lround(color[2] * 255.0f))};
            const int x0 = half == 0 ? left + inset : middle + inset, x1 = half == 0 ? middle - inset : right - inset;
            int off = 0;
            for (int y = top + inset; y < bottom - inset; ++y)
                for (int x = x0; x < x1; ++x)
                {
                    const Rgb seen = picture.At(x, y);
                    off += std::abs(seen.r - expected.r) > 3 || std::abs(seen.g - expected.g) > 3 || std::abs(seen.b - expected.b) > 3 ? 1 : 0;
                }
            EXPECT_EQ(off, 0) << "half " << half << " of the picture in (" << x0 << ", " << top + inset << ") - (" << x1 << ", " << bottom - inset << ") of "
                              << picture.width << "x" << picture.height;
        }
        const Rgb outside = picture.At(left - 2 * scale, (top + bottom) / 2);
        EXPECT_GT(outside.b, outside.r) << "the sky left of the picture";
    }

    // The 2D boxes' colour, which nothing else in the upper sky shows.
    bool IsBox2D(const Rgb& seen) { return seen.r > 200 && seen.g > 60 && seen.g < 120 && seen.b < 60; }

    // Rows of the picture where the second camera shows a world height.
    float Overlay2DRow(float worldY, int height)
    {
        using namespace SampleView;
        const float top = (1.0f - kOverlay2DViewport[1] - kOverlay2DViewport[3]) * float(height);
        const float pixelsPerUnit = kOverlay2DViewport[3] * float(height) / (2.0f * kOverlay2DOrthographicSize);
        return top + (kOverlay2DCameraPosition[1] + kOverlay2DOrthographicSize - worldY) * pixelsPerUnit;
    }

    // The lowest and highest rows showing the boxes; -1 when none shows.
    void Box2DRows(const Picture& picture, int& highest, int& lowest, int& pixels)
    {
        highest = lowest = -1;
        pixels = 0;
        for (int y = 0; y < picture.height / 2; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (IsBox2D(picture.At(x, y)))
                {
                    ++pixels;
                    if (highest < 0)
                        highest = y;
                    lowest = y;
                }
    }

    // The falling boxes are in the air in the plain picture, and rest on the ground box, their
    // bottoms at its top, in the double-size one.
    void CheckOverlay2D(const Picture& before, const Picture& after)
    {
        using namespace SampleView;
        int highest, lowest, pixels;
        Box2DRows(before, highest, lowest, pixels);
        ASSERT_GE(highest, 0) << "the boxes are drawn before they land";
        const float groundRow = Overlay2DRow(kOverlay2DGroundTop, before.height);
        EXPECT_LT(lowest, groundRow - 10.0f) << "still falling in the plain picture";
        Box2DRows(after, highest, lowest, pixels);
        ASSERT_GE(highest, 0) << "the boxes are drawn after they land";
        const float restTop = Overlay2DRow(kOverlay2DGroundTop + kOverlay2DBoxSize, after.height);
        EXPECT_NEAR(lowest, Overlay2DRow(kOverlay2DGroundTop, after.height), 3.0f) << "resting on the ground box";
        EXPECT_NEAR(highest, restTop, 3.0f) << "every box resting, none higher";
        const float side = kOverlay2DBoxSize * kOverlay2DViewport[3] * float(after.height) / (2.0f * kOverlay2DOrthographicSize);
        EXPECT_NEAR(float(pixels), kOverlay2DBoxCount * side * side, kOverlay2DBoxCount * side * 4.0f) << "all three boxes, whole";
        // The ground box's own colour just under them.
        const Rgb ground = after.At(after.width / 2, int(groundRow * 2.0f) + 4);
        EXPECT_NEAR(ground.r, std::lround(kOverlay2DGroundColor[0] * 255.0f), 3);
        EXPECT_NEAR(ground.g, std::lround(kOverlay2DGroundColor[1] * 255.0f), 3);
    }

    // The immediate-mode button in the bottom left corner: the skin's grey frame and fill
    // across it and its light label in the middle.
    void CheckButton(const Picture& picture)
    {
        using namespace SampleView;
        const int scale = picture.width / kWindowWidth;
        int grey = 0, light = 0, all = 0;
        const int top = ButtonTop(kWindowHeight);
        for (int y = (top + 2) * scale; y < (top + kButtonHeight - 2) * scale; ++y)
            for (int x = (kButtonX + 2) * scale; x < (kButtonX + kButtonWidth - 2) * scale; ++x, ++all)
            {
                const Rgb seen = picture.At(x, y);
                const bool isGrey = std::abs(seen.r - seen.g) <= 4 && std::abs(seen.g - seen.b) <= 4;
                grey += isGrey ? 1 : 0;
                light += isGrey && seen.r > 200 ? 1 : 0;
            }
        EXPECT_EQ(grey, all) << "the button's greys over the terrain in " << picture.width << "x" << picture.height;
        EXPECT_GT(light, 20 * scale * scale) << "its label";
        const Rgb beside = picture.At((kButtonX + kButtonWidth + 4) * scale, (top + kButtonHeight / 2) * scale);
        EXPECT_GT(std::abs(beside.r - beside.b), 20) << "the terrain beside it";
    }

    Rgb LODColor(int level)
    {
        const float* c = SampleView::kLODColors[level];
        return Rgb{int(std::lround(c[0] * 255.0f)), int(std::lround(c[1] * 255.0f)), int(std::lround(c[2] * 255.0f))};
    }

    bool Near3(const Rgb& a, const Rgb& b) { return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3; }

    int CountColor(const Picture& picture, const Rgb& color)
    {
        int count = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                count += Near3(picture.At(x, y), color) ? 1 : 0;
        return count;
    }

    // The LOD group shows its first level's cube while near, in the plain picture, and only
    // its second level's, far along the same ray and small, in the double-size one.
    void CheckLODGroup(const Picture& near, const Picture& far)
    {
        using namespace SampleView;
        const int x = kLODScreenPoint[0], y = kLODScreenPoint[1];
        for (int dy = -15; dy <= 15; dy += 5)
            for (int dx = -15; dx <= 15; dx += 5)
                EXPECT_TRUE(Near3(near.At(x + dx, y + dy), LODColor(0))) << "the first level near, at (" << x + dx << ", " << y + dy << ")";
        EXPECT_EQ(CountColor(near, LODColor(1)), 0) << "no second level while near";
        const int fx = x * 2, fy = y * 2;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                EXPECT_TRUE(Near3(far.At(fx + dx, fy + dy), LODColor(1))) << "the second level far, at (" << fx + dx << ", " << fy + dy << ")";
        const Rgb beside = far.At(fx + 30, fy);
        EXPECT_GT(beside.b, beside.r) << "the sky beside the far cube";
        EXPECT_EQ(CountColor(far, LODColor(0)), 0) << "no first level while far";
    }

    // The mirror shows the marker behind the camera, which only the reflection probe at the
    // mirror sees: the marker's colour across the mirror and nowhere else in the picture.
    void CheckMirror(const Picture& picture)
    {
        using namespace SampleView;
        const Rgb marker{int(std::lround(kMarkerColor[0] * 255.0f)), int(std::lround(kMarkerColor[1] * 255.0f)), int(std::lround(kMarkerColor[2] * 255.0f))};
        int x0, y0, x1, y1;
        Project({kMirrorPosition[0] - kMirrorHalfSize, kMirrorPosition[1] + kMirrorHalfSize, kMirrorPosition[2]}, picture.width, picture.height, x0, y0);
        Project({kMirrorPosition[0] + kMirrorHalfSize, kMirrorPosition[1] - kMirrorHalfSize, kMirrorPosition[2]}, picture.width, picture.height, x1, y1);
        const int inset = (x1 - x0) / 8;
        int inside = 0, all = 0, outside = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                const bool isMarker = std::abs(picture.At(x, y).r - marker.r) <= 4 && std::abs(picture.At(x, y).g - marker.g) <= 4 &&
                                      std::abs(picture.At(x, y).b - marker.b) <= 4;
                if (x >= x0 + inset && x <= x1 - inset && y >= y0 + inset && y <= y1 - inset)
                {
                    ++all;
                    inside += isMarker ? 1 : 0;
                }
                else if (x < x0 - 1 || x > x1 + 1 || y < y0 - 1 || y > y1 + 1)
                    outside += isMarker ? 1 : 0;
            }
        EXPECT_EQ(inside, all) << "the marker's reflection across the mirror (" << x0 << ", " << y0 << ") - (" << x1 << ", " << y1 << ") of "
                               << picture.width << "x" << picture.height;
        EXPECT_EQ(outside, 0) << "the marker seen other than in the mirror";
    }

    // The pixels of a colour the scene gives one of its unlit parts alone.
    struct Silhouette
    {
        std::vector<std::pair<int, int>> pixels;
        double CentreX() const { double sum = 0; for (const auto& p : pixels) sum += p.first; return pixels.empty() ? -1.0 : sum / double(pixels.size()); }
        double CentreY() const { double sum = 0; for (const auto& p : pixels) sum += p.second; return pixels.empty() ? -1.0 : sum / double(pixels.size()); }
    };

    // Every `step`-th pixel each way: a double-size picture seen at the plain one's size.
    Silhouette FindColour(const Picture& picture, const float* colour, int step)
    {
        Silhouette found;
        const Rgb wanted{int(std::lround(colour[0] * 255.0f)), int(std::lround(colour[1] * 255.0f)), int(std::lround(colour[2] * 255.0f))};
        for (int y = 0; y + step <= picture.height; y += step)
            for (int x = 0; x + step <= picture.width; x += step)
            {
                const Rgb seen = picture.At(x, y);
                if (std::abs(seen.r - wanted.r) <= 6 && std::abs(seen.g - wanted.g) <= 6 && std::abs(seen.b - wanted.b) <= 6)
                    found.pixels.push_back({x / step, y / step});
            }
        return found;
    }

    // The share of two silhouettes, each taken from its own lowest and leftmost pixel, that
    // only one of them covers: none for the same shape moved.
    double ShapeDifference(const Silhouette& a, const Silhouette& b)
    {
        auto placed = [](const Silhouette& s) {
            int x0 = 1 << 30, y0 = 1 << 30;
            for (const auto& p : s.pixels)
            {
                x0 = std::min(x0, p.first);
                y0 = std::max(y0 == (1 << 30) ? p.second : y0, p.second);
            }
            std::vector<std::pair<int, int>> moved;
            for (const auto& p : s.pixels)
                moved.push_back({p.first - x0, y0 - p.second});
            std::sort(moved.begin(), moved.end());
            return moved;
        };
        const std::vector<std::pair<int, int>> pa = placed(a), pb = placed(b);
        std::vector<std::pair<int, int>> both;
        std::set_intersection(pa.begin(), pa.end(), pb.begin(), pb.end(), std::back_inserter(both));
        const size_t all = pa.size() + pb.size() - both.size();
        return all == 0 ? 0.0 : double(all - both.size()) / double(all);
    }

    // The lift's box rides at the height its clip gives at the picture's time of the scene:
    // a second in (frame 30) it is halfway up, two seconds in (frame 60) at the top.
    void CheckLift(const Picture& picture, int step, float seconds)
    {
        using namespace SampleView;
        const float climbed = std::min(seconds, kLiftHalfPeriod) / kLiftHalfPeriod;
        const float y = kLiftLowY + (kLiftHighY - kLiftLowY) * climbed;
        int x0, y0;
        Project({kLiftPosition[0], kLiftPosition[1] + y, kLiftPosition[2]}, picture.width / step, picture.height / step, x0, y0);
        const Silhouette lift = FindColour(picture, kLiftColor, step);
        ASSERT_GT(lift.pixels.size(), 100u) << "the lift at " << seconds << " s";
        EXPECT_NEAR(lift.CentreX(), x0, 3.0) << "the lift at " << seconds << " s";
        EXPECT_NEAR(lift.CentreY(), y0, 3.0) << "the lift at " << seconds << " s";
    }

    // The beacon the extra scene's script brought from its bundle stands where the scene
    // placed it, drawn in its colour.
    void CheckBeacon(const Picture& picture, int step)
    {
        using namespace SampleView;
        int x, y;
        Project({kBeaconPosition[0], kBeaconPosition[1], kBeaconPosition[2]}, picture.width / step, picture.height / step, x, y);
        const Silhouette beacon = FindColour(picture, kBeaconColor, step);
        ASSERT_GT(beacon.pixels.size(), 200u) << "the beacon in the " << picture.width << "x" << picture.height << " picture";
        EXPECT_NEAR(beacon.CentreX(), x, 2.0);
        EXPECT_NEAR(beacon.CentreY(), y, 2.0);
    }

    // The walker stands at its start in the plain picture; in the double-size one it has
    // walked towards its destination, and its limbs are in another pose. It is seen only over
    // the walkable ground.
    void CheckWalker(const Picture& before, const Picture& after)
    {
        using namespace SampleView;
        const Silhouette standing = FindColour(before, kWalkerColor, 1), walking = FindColour(after, kWalkerColor, 2);
        ASSERT_GT(standing.pixels.size(), 150u) << "the walker at its start";
        ASSERT_GT(walking.pixels.size(), 150u) << "the walker on its way";
        int startX, startY, endX, endY;
        Project({kWalkerStart[0], kWalkerStart[1], kWalkerStart[2]}, before.width, before.height, startX, startY);
        Project({kWalkerDestination[0], kWalkerDestination[1], kWalkerDestination[2]}, before.width, before.height, endX, endY);
        EXPECT_NEAR(standing.CentreX(), startX, 6.0) << "the walker stands at its start";
        // Upright, from the feet on the ground to the head at the model's 1.6 m.
        int highest = before.height, lowest = 0, headY, footY;
        for (const auto& p : standing.pixels)
            highest = std::min(highest, p.second), lowest = std::max(lowest, p.second);
        Project({kWalkerStart[0], kWalkerStart[1] + 1.6f, kWalkerStart[2]}, before.width, before.height, startX, headY);
        Project({kWalkerStart[0], kWalkerStart[1], kWalkerStart[2]}, before.width, before.height, startX, footY);
        EXPECT_GE(lowest - highest, (footY - headY) * 9 / 10) << "the walker stands upright, rows " << highest << " to " << lowest;
        EXPECT_GT(walking.CentreX(), standing.CentreX() + 15.0) << "the walker walked towards its destination";
        EXPECT_LT(walking.CentreX(), endX) << "and is not there yet";
        EXPECT_GT(ShapeDifference(standing, walking), 0.25) << "the walker's pose changed from standing to walking";
        // The screen rectangle of the walkable ground and two metres over it.
        int left = before.width, top = before.height, right = 0, bottom = 0;
        for (int corner = 0; corner < 8; ++corner)
        {
            int x, y;
            Project({corner & 1 ? kWalkableMax[0] + 0.5f : kWalkableMin[0] - 0.5f, corner & 2 ? 2.0f : kWalkerStart[1] - 0.1f,
                     corner & 4 ? kWalkableMax[1] : kWalkableMin[1]},
                    before.width, before.height, x, y);
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
        for (const Silhouette* walker : {&standing, &walking})
        {
            for (const auto& p : walker->pixels)
                ASSERT_TRUE(p.first >= left && p.first <= right && p.second >= top && p.second <= bottom)
                    << "the walker's colour at (" << p.first << ", " << p.second << "), away from the walkable ground";
        }
    }

    // The two cubes stand left and right of the middle, turned so that each shows the face
    // the sun lights on its left and a face in shadow on its right; the sky fills the rest.
    void CheckPictures()
    {
        Picture plain, twice;
        ASSERT_TRUE(ReadPicture(Plain(), plain)) << Plain();
        ASSERT_TRUE(ReadPicture(Double(), twice)) << Double();
        // The cameras draw the whole window: the pictures are the window's size.
        ASSERT_EQ(plain.width, kWindowWidth);
        ASSERT_EQ(plain.height, kWindowHeight);
        EXPECT_EQ(twice.width, kWindowWidth * 2);
        EXPECT_EQ(twice.height, kWindowHeight * 2);
        const ViewMap view{plain.width, plain.height};
        const ViewMap bigView{twice.width, twice.height};

        const Rgb corner = plain.At(0, 0);
        EXPECT_GT(corner.b, corner.r) << "the sky's blue in the corner";
        EXPECT_GT(corner.Brightness(), 300) << "not the black of an unrendered frame";
        const Rgb farCorner = plain.At(plain.width - 1, 0);
        EXPECT_GT(farCorner.b, farCorner.r) << "the sky reaches the window's right edge";
        EXPECT_GT(farCorner.Brightness(), 300);
        // Above the terrain's far edge.
        const Rgb horizon = plain.At(0, view.Y(60));
        EXPECT_GT(horizon.Brightness(), corner.Brightness()) << "the sky lightens towards the horizon";

        // Columns of each cube's lit and shadowed face.
        const int faces[2][2] = {{32, 46}, {79, 92}};
        for (const int* cube : faces)
        {
            const Rgb lit = plain.At(view.X(cube[0]), view.Y(64)), dark = plain.At(view.X(cube[1]), view.Y(64));
            EXPECT_GT(lit.Brightness(), dark.Brightness() + 200) << "cube at " << cube[0] << ": the face turned to the sun";
            EXPECT_TRUE(lit.r > lit.g && lit.g > lit.b) << "cube at " << cube[0] << ": the material's orange, not the shader's default white";
            EXPECT_LT(dark.Brightness(), corner.Brightness()) << "cube at " << cube[0] << ": the shadowed face is darker than the sky";
        }
        CheckVisibleFaces(plain);
        CheckVisibleFaces(twice);
        // The particle system's one red particle, drawn by its renderer where it stands.
        for (const Picture* picture : {&plain, &twice})
        {
            using namespace SampleView;
            const float focal = (picture->height / 2.0f) / std::tan(kCameraFieldOfViewDegrees * float(M_PI) / 360.0f);
            const float depth = kParticlePosition[2] - kCameraPosition[2];
            const int x = int(std::lround(picture->width / 2.0f + (kParticlePosition[0] - kCameraPosition[0]) / depth * focal));
            const int y = int(std::lround(picture->height / 2.0f - (kParticlePosition[1] - kCameraPosition[1]) / depth * focal));
            const int half = int(kParticleSize * 0.5f / depth * focal);
            const Rgb centre = picture->At(x, y), beside = picture->At(x + half * 2, y);
            EXPECT_TRUE(centre.r > 200 && centre.g < 60 && centre.b < 60)
                << "the particle at (" << x << ", " << y << ") of " << picture->width << "x" << picture->height << ": seen " << centre.r << ", "
                << centre.g << ", " << centre.b;
            EXPECT_GT(beside.b, beside.r) << "the sky beside the particle";
        }
        // The sun's hard shadow: the ground between the cubes lies in the left cube's shadow,
        // the ground in front of them in the open sun.
        for (const Picture* picture : {&plain, &twice})
        {
            using namespace SampleView;
            int sx, sy, ox, oy;
            Project({0.0f, kGroundY, 0.0f}, picture->width, picture->height, sx, sy);
            Project({0.0f, kGroundY, -1.2f}, picture->width, picture->height, ox, oy);
            const Rgb shadowed = picture->At(sx, sy), open = picture->At(ox, oy);
            const float sunOnGround = -SunTravel().y;
            EXPECT_NEAR(open.r, std::lround(std::min(1.0f, kGroundColor[0] * (kAmbient + sunOnGround)) * 255.0f), 8) << "the open ground in the sun";
            EXPECT_LE(2 * shadowed.Brightness(), open.Brightness())
                << "ground in the cube's shadow at (" << sx << ", " << sy << "): " << shadowed.r << ", " << shadowed.g << ", " << shadowed.b
                << "; open at (" << ox << ", " << oy << "): " << open.r << ", " << open.g << ", " << open.b;
        }
        // The double-size picture shows the same view at twice the pixels.
        const Rgb bigLit = twice.At(bigView.X(32), bigView.Y(64)), bigDark = twice.At(bigView.X(45), bigView.Y(64));
        EXPECT_GT(bigLit.Brightness(), bigDark.Brightness() + 200);
        CheckStack(plain, twice);
        CheckFountain(plain);
        CheckFountain(twice);
        CheckTerrain(plain);
        CheckTerrain(twice);
        CheckTreesAndGrass(plain, twice);
        CheckBaseMap(plain);
        CheckBaseMap(twice);
        CheckFountainLight(plain);
        CheckFountainLight(twice);
        CheckTexts(plain);
        CheckTexts(twice);
        CheckCanvasText(plain);
        CheckCanvasText(twice);
        CheckCanvasTextChanged(plain, twice);
        CheckCanvasImage(plain);
        CheckCanvasImage(twice);
        CheckOverlay2D(plain, twice);
        CheckButton(plain);
        CheckButton(twice);
        static_assert(SampleView::kLODFarFrame > 30 && SampleView::kLODFarFrame < 60, "moved between the two screenshots");
        CheckLODGroup(plain, twice);
        CheckMirror(plain);
        CheckMirror(twice);
        CheckLift(plain, 1, 1.0f);
        CheckLift(twice, 2, 2.0f);
        CheckWalker(plain, twice);
        CheckBeacon(plain, 1);
        CheckBeacon(twice, 2);
        Picture calm, still;
        ASSERT_TRUE(ReadPicture(Calm(0), calm)) << Calm(0);
        ASSERT_TRUE(ReadPicture(Calm(1), still)) << Calm(1);
        CheckWind(plain, calm, still);
    }
}

namespace
{
    // No line of the player log reports an error (the GL extension list names one: the
    // legacy device's on its "Extensions:" line, the core device's one extension a line).
    void CheckNoErrorLines()
    {
        std::istringstream in(s_PlayerLog);
        for (std::string line; std::getline(in, line);)
        {
            std::string lower = line;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            const bool extension = line.find("Extensions:") != std::string::npos || line.rfind("  GL_", 0) == 0;
            if (lower.find("error") != std::string::npos && !extension)
                ADD_FAILURE() << "the player log reports: " << line;
        }
    }
}

TEST(SampleGameRendering, OnTheHeadlessContextTheScreenshotsShowTheSkyAndTheLitCubes)
{
    ASSERT_EQ(PlayGame(false), 0);
    CheckPictures();
    CheckNoErrorLines();
}

TEST(SampleGameRendering, InAWindowOfAVirtualDisplayTheScreenshotsShowTheSameScene)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "no virtual X server on this machine";
    ASSERT_EQ(PlayGame(true), 0);
    CheckPictures();
    CheckNoErrorLines();
}

namespace
{
    // Every shader the game and the built-in resources carry has a program for the device.
    void CheckNoShaderFellBack()
    {
        EXPECT_EQ(s_PlayerLog.find("Shader Unsupported"), std::string::npos) << s_PlayerLog;
        EXPECT_EQ(s_PlayerLog.find("GLSL"), std::string::npos) << "a program failed to build: " << s_PlayerLog;
    }
}

TEST(SampleGameRendering, ListingTheGLCoreDeviceTheScreenshotsShowTheSameScene)
{
    ASSERT_EQ(PlayGame(false, kCoreGame), 0);
    EXPECT_NE(s_PlayerLog.find("OPENGL LOG: Creating OpenGL 4.5 graphics device\n"), std::string::npos) << s_PlayerLog;
    CheckPictures();
    CheckNoErrorLines();
    CheckNoShaderFellBack();
}

TEST(SampleGameRendering, OnTheHeadlessContextTheListenerHearsTheFountainsLoopAtItsLevelThroughout)
{
    ASSERT_EQ(PlayGame(false), 0);
    CheckSound();
    fs::remove(kSoundFile);
}
