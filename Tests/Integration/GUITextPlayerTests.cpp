// A scene with a GUI text in the built-in font, played by the real player on the headless
// context and told to quit: its screenshot shows the glyphs in the text's colour over the
// camera's background, and the player shuts down cleanly afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/TextRendering/GUIText.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/PlayerScreenshot.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace fs = std::filesystem;

namespace
{
    void AddTextScene(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Orlim::GameObject& eye = writer.CreateGameObject(0, "Camera");
        eye.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, -5));
        Camera* camera = static_cast<Camera*>(writer.AddComponent(0, eye, Camera::GetClassIDStatic()));
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        writer.AddComponent(0, eye, GUILayer::GetClassIDStatic());

        Orlim::GameObject& label = writer.CreateGameObject(0, "Label");
        label.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.5f, 0.5f, 0));
        TextRendering::GUIText* text =
            static_cast<TextRendering::GUIText*>(writer.AddComponent(0, label, TextRendering::GUIText::GetClassIDStatic()));
        text->m_Text = "HELLO";
        text->m_Anchor = 4;
        text->m_FontSize = 40;
        text->m_Color = ColorRGBA32(255, 255, 255, 255);
    }

}

TEST(GUITextPlayer, APlayerThatShowedAGUITextDrawsItsGlyphsAndQuitsWithStatusZero)
{
    const fs::path root = MakeTestPlayerFolder("OrlimGUITextPlayer");
    GeneratedMainData content;
    content.addSceneObjects = &AddTextScene;
    ASSERT_TRUE(WriteGeneratedDataFolder((root / "Data").string(), content));
    const fs::path shot = root / "text.png";
    const Result result = RunPlayer(root / "OrlimPlayer", {"-screen-fullscreen", "0", "-screen-width", "384", "-screen-height", "256"}, nullptr,
                                    {{"HOME", (root / "home").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                     {"ORLIM_TEST_QUIT_AFTER_FRAMES", "4"}, {"ORLIM_TEST_SCREENSHOT", shot.string()}});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("NULL exception"), std::string::npos) << result.output;

    PlayerFrame frame;
    ASSERT_TRUE(ReadPlayerFrame(shot, frame)) << result.output;
    ASSERT_EQ(frame.width, 384);
    ASSERT_EQ(frame.height, 256);
    // White strokes over the blue background, blended by coverage (red and green equal,
    // blue full); nothing of another colour; the background between the letters.
    int strokes = 0, background = 0, other = 0;
    for (const ColorRGBA32& p : frame.pixels)
    {
        if (p.r == 0 && p.g == 0 && p.b == 255)
            ++background;
        else if (std::abs(int(p.r) - int(p.g)) <= 3 && p.b >= 250)
            strokes += p.r >= 245;
        else
            ++other;
    }
    EXPECT_GT(strokes, 40) << "the glyphs of HELLO";
    EXPECT_EQ(other, 0) << "only the text's colour over the background";
    EXPECT_GT(background, frame.width * frame.height * 3 / 4);
    // The text is centred on its anchor: the middle row crosses it, the top and bottom rows do not.
    int middle = 0, edges = 0;
    for (int x = 0; x < frame.width; ++x)
    {
        middle += frame.pixels[size_t(frame.height / 2) * frame.width + x].r > 200;
        edges += frame.pixels[size_t(x)].r > 0 || frame.pixels[size_t(frame.height - 1) * frame.width + x].r > 0;
    }
    EXPECT_GT(middle, 3);
    EXPECT_EQ(edges, 0);
    fs::remove_all(root);
}
