// A line renderer and a trail renderer as a game's scene stores them, played by the player
// on every device row. The line, loaded with its two points, width and material, shows as
// a red bar across the middle of the picture and nothing beyond its ends or above it; the
// trail, loaded with its width and lifetime, leaves the same bar behind an object a script
// moves across.
#include <gtest/gtest.h>
#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/GLSLTestPrograms.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    Orlim::Material& AddRedMaterial(DataFolderWriter& writer)
    {
        Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        shader->SetScriptDontDirty(UniformColorShaderForEitherDevice("Test/Solid"));
        writer.AddSharedAsset(0, *shader);
        Orlim::Material* material = static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
        material->SetName("Red");
        material->SetShader(shader);
        material->GetWritableSavedProperties().m_Colors[Techne::FastPropertyName("_Color")] = ColorRGBAf(1, 0, 0, 1);
        writer.AddSharedAsset(0, *material);
        return *material;
    }

    void AddStoredLine(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Orlim::Material* material = &AddRedMaterial(writer);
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

    // "Comet" at the left end of where the line lies; the script moves it to the right end.
    void AddStoredTrail(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Orlim::Material* material = &AddRedMaterial(writer);
        Orlim::GameObject& comet = writer.CreateGameObject(0, "Comet");
        comet.QueryComponent<Transform>()->SetLocalPosition(Vector3f(-0.5f, 0, 0));
        TrailRenderer* trail = static_cast<TrailRenderer*>(writer.AddComponent(0, comet, TrailRenderer::GetClassIDStatic()));
        trail->SetMaterialCount(1);
        trail->SetMaterial(material, 0);
        trail->SetWidths(0.25f, 0.25f);
        trail->SetTime(30);
        trail->SetMinVertexDistance(0.01f);
    }

    // The script's camera sees x and y from -1 to 1 on 64 pixels: the bar spans pixels 16
    // to 48 across and 4 pixels either side of the middle row.
    struct PixelCase { const char* what; int x, y; const char* rgb; };
    const PixelCase kBarPixels[] = {
        { "the middle of the bar", 32, 32, "255,0,0" },
        { "near its left end", 20, 32, "255,0,0" },
        { "near its right end", 44, 32, "255,0,0" },
        { "beyond its left end", 8, 32, "0,0,255" },
        { "beyond its right end", 56, 32, "0,0,255" },
        { "above it", 32, 20, "0,0,255" },
        { "below it", 32, 44, "0,0,255" },
    };

    void ExpectBarOnEveryDeviceRow(const char* name, const char* script, void (*addScene)(DataFolderWriter&, const std::vector<Orlim::GameObject*>&),
                                   const char* readBack)
    {
        for (const PlayerDeviceRow& device : PlayerDeviceRows())
        {
            SCOPED_TRACE(device.name);
            const HeadlessScriptedGame game = PlayHeadlessScriptedGame(name, script, addScene, &device);
            ASSERT_EQ(game.status, 0) << game.log;
            ExpectPlayedOn(device, game.log);
            EXPECT_NE(game.lines.find(readBack), std::string::npos) << readBack << game.lines << game.log;
            ASSERT_TRUE(game.pictureRead) << game.log;
            for (const PixelCase& c : kBarPixels)
                EXPECT_EQ(game.Pixel(c.x, c.y), c.rgb) << c.what << "\n" << game.log;
        }
    }
}

TEST(StoredLinePlayer, AStoredLineRendererDrawsItsBarBetweenItsPoints)
{
    ExpectBarOnEveryDeviceRow("storedline", "StoredLine", &AddStoredLine, "line True Red\n");
}

TEST(StoredLinePlayer, AStoredTrailRendererLeavesItsBarBehindTheObjectAScriptMoves)
{
    ExpectBarOnEveryDeviceRow("storedtrail", "StoredTrail", &AddStoredTrail, "trail 30 0.25 0.25 False Red\n");
}
