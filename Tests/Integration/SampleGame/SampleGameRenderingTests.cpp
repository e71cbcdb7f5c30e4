// The sample game rendered by the player as scripts/play-sample plays it: once on the
// headless context (no display), once in a window of a virtual X server. Its script asks
// for a plain and a double-size screenshot, which are read back and checked.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str()))
            return false;
        image.format = PNG_FORMAT_RGB;
        out.width = int(image.width);
        out.height = int(image.height);
        out.rgb.resize(PNG_IMAGE_SIZE(image));
        return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
    }

    const fs::path kGame = ORLIM_SAMPLE_GAME_DIR;
    const fs::path kPlain = kGame / "sample-frame30.png";
    const fs::path kDouble = kGame / "sample-frame60-x2.png";

    // The window the player is asked for; its own preferences start empty in a fresh home.
    const int kWindowWidth = 640, kWindowHeight = 480;

    // Plays the game to its end; with a virtual display the player opens a window.
    int Play(bool virtualDisplay)
    {
        fs::remove(kPlain);
        fs::remove(kDouble);
        const std::string player = (kGame / "OrlimPlayer").string();
        const fs::path home = fs::temp_directory_path() / ("orlim-sample-render-home-" + std::to_string(getpid()));
        fs::create_directories(home);
        const std::string log = (fs::temp_directory_path() / ("orlim-sample-render-" + std::to_string(getpid()) + ".log")).string();
        const std::string width = std::to_string(kWindowWidth), height = std::to_string(kWindowHeight);
        const pid_t pid = fork();
        if (pid == 0)
        {
            setenv("HOME", home.c_str(), 1);
            if (virtualDisplay)
                execl("/usr/bin/xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1024x768x24", player.c_str(), "-logfile", log.c_str(),
                      "-screen-fullscreen", "0", "-screen-width", width.c_str(), "-screen-height", height.c_str(), static_cast<char*>(nullptr));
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
        fs::remove(log);
        fs::remove_all(home);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Where a pixel of the scene as a 128 x 128 square view lies in a view of this size: the
    // vertical field of view is fixed, so offsets from the centre scale with the height.
    struct ViewMap
    {
        int width, height;
        int X(int x) const { return width / 2 + (x - 64) * height / 128; }
        int Y(int y) const { return y * height / 128; }
    };

    // The two cubes stand left and right of the middle, turned so that each shows the face
    // the sun lights on its left and a face in shadow on its right; the sky fills the rest.
    void CheckPictures()
    {
        Picture plain, twice;
        ASSERT_TRUE(ReadPicture(kPlain, plain)) << kPlain;
        ASSERT_TRUE(ReadPicture(kDouble, twice)) << kDouble;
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
        const Rgb horizon = plain.At(0, view.Y(100));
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
        // The double-size picture shows the same view at twice the pixels.
        const Rgb bigLit = twice.At(bigView.X(32), bigView.Y(64)), bigDark = twice.At(bigView.X(45), bigView.Y(64));
        EXPECT_GT(bigLit.Brightness(), bigDark.Brightness() + 200);
    }
}

TEST(SampleGameRendering, OnTheHeadlessContextTheScreenshotsShowTheSkyAndTheLitCubes)
{
    ASSERT_EQ(Play(false), 0);
    CheckPictures();
}

TEST(SampleGameRendering, InAWindowOfAVirtualDisplayTheScreenshotsShowTheSameScene)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "no virtual X server on this machine";
    ASSERT_EQ(Play(true), 0);
    CheckPictures();
}
