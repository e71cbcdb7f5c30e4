// Renderers as a game's scene stores them, played by the player on every device row. A
// line renderer, loaded with its two points, width and material, shows as a red bar across
// the middle of the picture and nothing beyond its ends or above it; a trail renderer,
// loaded with its width and lifetime, leaves the same bar behind an object a script moves
// across; a legacy particle emitter, animator and renderer show their particles, of their
// stored size, where the emitter stands.
#include <gtest/gtest.h>
#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    Orlim::Material& AddRedMaterial(DataFolderWriter& writer)
    {
        return AddSolidColorMaterial(writer, "Red", ColorRGBAf(1, 0, 0, 1));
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

    // Sparks at the origin that neither move nor fade while the script waits.
    void AddStoredSparks(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        AddStillSparks(writer, AddRedMaterial(writer), "Sparks", Vector3f(0, 0, 0));
    }

    // The script's camera sees x and y from -1 to 1 on 64 pixels: the bar spans pixels 16
    // to 48 across and 4 pixels either side of the middle row.
    struct PixelCase { const char* what; int x, y; const char* rgb; };
    const std::vector<PixelCase> kBarPixels = {
        { "the middle of the bar", 32, 32, "255,0,0" },
        { "near its left end", 20, 32, "255,0,0" },
        { "near its right end", 44, 32, "255,0,0" },
        { "beyond its left end", 8, 32, "0,0,255" },
        { "beyond its right end", 56, 32, "0,0,255" },
        { "above it", 32, 20, "0,0,255" },
        { "below it", 32, 44, "0,0,255" },
    };
    // A particle 0.2 across at the origin spans pixels 29 to 35 each way; a bigger one
    // would reach the pixels beside them.
    const std::vector<PixelCase> kSparkPixels = {
        { "the particles' middle", 32, 32, "255,0,0" },
        { "inside their square", 30, 34, "255,0,0" },
        { "left of them", 25, 32, "0,0,255" },
        { "above them", 32, 25, "0,0,255" },
        { "the corner", 4, 4, "0,0,255" },
    };

    void ExpectPictureOnEveryDeviceRow(const char* name, const char* script, void (*addScene)(DataFolderWriter&, const std::vector<Orlim::GameObject*>&),
                                       const char* readBack, const std::vector<PixelCase>& pixels)
    {
        for (const PlayerDeviceRow& device : PlayerDeviceRows())
        {
            SCOPED_TRACE(device.name);
            const HeadlessScriptedGame game = PlayHeadlessScriptedGame(name, script, addScene, &device);
            ASSERT_EQ(game.status, 0) << game.log;
            ExpectPlayedOn(device, game.log);
            EXPECT_NE(game.lines.find(readBack), std::string::npos) << readBack << game.lines << game.log;
            ASSERT_TRUE(game.pictureRead) << game.log;
            for (const PixelCase& c : pixels)
                EXPECT_EQ(game.Pixel(c.x, c.y), c.rgb) << c.what << "\n" << game.log;
        }
    }
}

TEST(StoredRenderersPlayer, AStoredLineRendererDrawsItsBarBetweenItsPoints)
{
    ExpectPictureOnEveryDeviceRow("storedline", "StoredLine", &AddStoredLine, "line True Red\n", kBarPixels);
}

TEST(StoredRenderersPlayer, AStoredTrailRendererLeavesItsBarBehindTheObjectAScriptMoves)
{
    ExpectPictureOnEveryDeviceRow("storedtrail", "StoredTrail", &AddStoredTrail, "trail 30 0.25 0.25 False Red\n", kBarPixels);
}

TEST(StoredRenderersPlayer, StoredLegacyParticlesShowWhereTheirEmitterStands)
{
    ExpectPictureOnEveryDeviceRow("storedsparks", "StoredSparks", &AddStoredSparks, "sparks True 0.2 20 200 emitted True\n", kSparkPixels);
}
