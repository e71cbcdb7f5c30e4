// A halo played by the player on the headless context: the scene names no halo texture, so
// the halo fades through the built-in fall-off from its full colour at the centre to
// nothing at its rim, over the camera's black.
#include <gtest/gtest.h>

#include <thread>
#include <cmath>
#include <filesystem>
#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Testing/PngFile.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    namespace halofs = std::filesystem;

    const int kHaloWidth = 384, kHaloHeight = 256;
    const float kHaloSize = 4.0f, kHaloDistance = 10.0f;

    // A red halo of size 4 ten units in front of a camera that clears to black.
    void AddHaloScene(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Orlim::GameObject& eye = writer.CreateGameObject(0, "Camera");
        eye.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, -kHaloDistance));
        Camera* camera = static_cast<Camera*>(writer.AddComponent(0, eye, Camera::GetClassIDStatic()));
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        Orlim::GameObject& glow = writer.CreateGameObject(0, "Glow");
        Halo* halo = static_cast<Halo*>(writer.AddComponent(0, glow, Halo::GetClassIDStatic()));
        halo->SetColor(ColorRGBA32(255, 0, 0, 255));
        halo->SetSize(kHaloSize);
    }
}

TEST(HaloPlayer, AHaloWithoutATextureOfItsOwnFadesFromItsCentreToItsRim)
{
    const halofs::path root = MakeTestPlayerFolder("OrlimHaloPlayer");
    GeneratedMainData content;
    content.sceneObjects = 0;
    content.addSceneObjects = &AddHaloScene;
    ASSERT_TRUE(WriteGeneratedDataFolder((root / "Data").string(), content));
    const halofs::path shot = root / "halo.png";
    const Result result = RunPlayer(root / "OrlimPlayer",
                                    { "-screen-fullscreen", "0", "-screen-width", std::to_string(kHaloWidth), "-screen-height", std::to_string(kHaloHeight) }, nullptr,
                                    { { "HOME", (root / "home").string() }, { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" },
                                      { "ORLIM_TEST_QUIT_AFTER_FRAMES", "4" }, { "ORLIM_TEST_SCREENSHOT", shot.string() } });
    EXPECT_EQ(result.status, 0) << result.output;
    // A person's player on two cores or more draws behind its render thread.
    if (std::thread::hardware_concurrency() >= 2)
    {
        EXPECT_NE(result.output.find("GfxDevice: creating device client; threaded=1"), std::string::npos) << result.output;
    }
    PngRgbImage picture;
    ASSERT_TRUE(ReadPngRgb(shot.string(), picture)) << result.output;
    ASSERT_EQ(picture.width, kHaloWidth) << result.output;
    ASSERT_EQ(picture.height, kHaloHeight);

    // The rim at the halo's distance, in pixels from the centre (a vertical field of view of 60 degrees).
    const float rim = kHaloSize / (kHaloDistance * std::tan(30.0f * 3.14159265f / 180.0f)) * (kHaloHeight / 2);
    const int cx = kHaloWidth / 2, cy = kHaloHeight / 2;
    auto red = [&](int x, int y) { return int(picture.rgb[(size_t(y) * picture.width + x) * 3]); };
    auto green = [&](int x, int y) { return int(picture.rgb[(size_t(y) * picture.width + x) * 3 + 1]); };
    EXPECT_GE(red(cx, cy), 245) << "the centre\n" << result.output;
    // The fall-off is 1 - d^2 of the distance from the centre: 3/4 of the colour at half the radius.
    const int half = int(std::lround(rim / 2));
    const std::pair<int, int> kHalfway[] = { { cx - half, cy }, { cx + half, cy }, { cx, cy - half }, { cx, cy + half } };
    for (const std::pair<int, int>& at : kHalfway)
    {
        EXPECT_NEAR(red(at.first, at.second), 191, 30) << "half the radius at " << at.first << "," << at.second;
        EXPECT_EQ(green(at.first, at.second), 0);
    }
    const int inside = int(rim) - 1, outside = int(rim) + 3;
    EXPECT_LE(red(cx - inside, cy), 48) << "just inside the rim";
    EXPECT_LE(red(cx, cy + inside), 48) << "just inside the rim";
    EXPECT_EQ(red(cx - outside, cy), 0) << "beyond the rim";
    EXPECT_EQ(red(cx, cy - outside), 0) << "beyond the rim";
    halofs::remove_all(root);
}
