// A line renderer as a game's scene stores it, played by the player on every device row:
// loaded with its two points, width and material, it shows as a red bar across the middle
// of the picture, and nothing beyond its ends or above it.
#include <gtest/gtest.h>
#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/GLSLTestPrograms.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    void AddStoredLine(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        shader->SetScriptDontDirty(UniformColorShaderForEitherDevice("Test/Solid"));
        writer.AddSharedAsset(0, *shader);
        Orlim::Material* material = static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
        material->SetName("Red");
        material->SetShader(shader);
        material->GetWritableSavedProperties().m_Colors[Techne::FastPropertyName("_Color")] = ColorRGBAf(1, 0, 0, 1);
        writer.AddSharedAsset(0, *material);

        Orlim::GameObject& bar = writer.CreateGameObject(0, "Bar");
        LineRenderer* line = static_cast<LineRenderer*>(writer.AddComponent(0, bar, LineRenderer::GetClassIDStatic()));
        line->SetMaterialCount(1);
        line->SetMaterial(material, 0);
        line->SetUseWorldSpace(true);
        line->SetVertexCount(2);
        line->SetPosition(0, Vector3f(-0.5f, 0, 0));
        line->SetPosition(1, Vector3f(0.5f, 0, 0));
        line->SetWidth(0.25f, 0.25f);
    }
}

TEST(StoredLinePlayer, AStoredLineRendererDrawsItsBarBetweenItsPoints)
{
    // The script's camera sees x and y from -1 to 1 on 64 pixels: the bar spans pixels 16
    // to 48 across and 4 pixels either side of the middle row.
    struct Case { const char* what; int x, y; const char* rgb; };
    const Case kPixels[] = {
        { "the middle of the bar", 32, 32, "255,0,0" },
        { "near its left end", 20, 32, "255,0,0" },
        { "near its right end", 44, 32, "255,0,0" },
        { "beyond its left end", 8, 32, "0,0,255" },
        { "beyond its right end", 56, 32, "0,0,255" },
        { "above it", 32, 20, "0,0,255" },
        { "below it", 32, 44, "0,0,255" },
    };
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        SCOPED_TRACE(device.name);
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame("storedline", "StoredLine", &AddStoredLine, &device);
        ASSERT_EQ(game.status, 0) << game.log;
        ExpectPlayedOn(device, game.log);
        EXPECT_NE(game.lines.find("line True Red\n"), std::string::npos) << game.lines << game.log;
        ASSERT_TRUE(game.pictureRead) << game.log;
        for (const Case& c : kPixels)
            EXPECT_EQ(game.Pixel(c.x, c.y), c.rgb) << c.what << "\n" << game.log;
    }
}
