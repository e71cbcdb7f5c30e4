// The headline comparison: a game of N scripted movers (each Update adds the frame time
// to its x) and a director that fixes the frame time at 1/60 s, counts 600 frames, reports
// their time and quits, played by the real OrlimPlayer in batch mode; beside it, in the
// same run, the same scene in Godot 3's server build (library anchor: another engine's
// player, without a renderer, as batch mode has none). Neither side waits for its frames
// beyond what its engine does of itself: the anchor runs uncapped, the player keeps its own
// ceiling of 1000 frames/s. Each size is played three times a side, alternating, and
// prints frames per second of the 600 frames and the whole process's time for every run,
// then their medians and the ratios of the medians (above 1: the player is faster), and
// the load before and after. With a count, that many movers; without, 10^3, 10^4 and 10^5.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Benchmarks/PlayedGames.h"
#include "Runtime/Misc/Player.h"

namespace fs = std::filesystem;

namespace
{
    const char* kGodot = "/usr/bin/godot3-server";
    const int kPairs = 3;

    // The director and the movers, each a game object of its own.
    bool WritePlayerGame(const fs::path& game, int movers)
    {
        return WriteDirectedGame(game, "Assets/Movers.scene", [movers](DataFolderWriter& writer) {
            MonoScript& mover = CreateGameScript(writer, "HeadlineMover");
            bool made = true;
            for (int i = 0; i < movers && made; ++i)
                made = AddGameScript(writer, writer.CreateGameObject(0, "Mover"), mover) != nullptr;
            return made;
        });
    }

    // The anchor's project with a scene of the same movers under the director.
    bool WriteGodotProject(const fs::path& project, int movers)
    {
        if (!CopyAnchorFiles(project, { { "HeadlineGodot", "project.godot" }, { "HeadlineGodot", "Mover.gd" }, { "HeadlineGodot", "Director.gd" } }))
            return false;
        std::ofstream scene(project / "main.tscn");
        scene << "[gd_scene load_steps=3 format=2]\n\n"
              << "[ext_resource path=\"res://Director.gd\" type=\"Script\" id=1]\n"
              << "[ext_resource path=\"res://Mover.gd\" type=\"Script\" id=2]\n\n"
              << "[node name=\"Director\" type=\"Node\"]\nscript = ExtResource( 1 )\n";
        for (int i = 0; i < movers; ++i)
            scene << "\n[node name=\"Mover" << i << "\" type=\"Spatial\" parent=\".\"]\nscript = ExtResource( 2 )\n";
        return bool(scene.flush());
    }
}

int main(int argc, char** argv)
{
    RuntimeInitialize();
    char pattern[] = "/tmp/orlim-headline-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path root = pattern;
    const bool anchor = access(kGodot, X_OK) == 0;
    if (!anchor)
        printf("the anchor (%s, Debian's godot3-server) is not installed: the player's figures only\n", kGodot);

    bool allReported = true;
    PrintLoad("before");
    for (int movers : BenchmarkCounts(argc, argv))
    {
        const fs::path game = root / ("Player" + std::to_string(movers));
        const fs::path project = root / ("Godot" + std::to_string(movers));
        const std::string home = (root / "home").string();
        if (!WritePlayerGame(game, movers) || (anchor && !WriteGodotProject(project, movers)))
        {
            printf("could not write the games of %d movers\n", movers);
            return 1;
        }
        printf("%d scripted movers, 600 frames of 1/60 s\n", movers);
        std::vector<double> playerFrames, playerProcess, godotFrames, godotProcess;
        bool pairsReported = anchor;
        for (int pair = 0; pair < kPairs; ++pair)
        {
            // "-logfile" without a file: the log goes to the output, where the director's report is read.
            const PlayedGame player = PlayGame({ (game / "OrlimPlayer").string(), "-batchmode", "-logfile" }, game.string(), { { "HOME", home } });
            PrintPlayedGame("OrlimPlayer -batchmode", player);
            allReported = allReported && player.reported;
            pairsReported = pairsReported && player.reported;
            playerFrames.push_back(player.framesPerSecond);
            playerProcess.push_back(player.processMs);
            if (!anchor)
                continue;
            const PlayedGame godot = PlayGame({ kGodot, "--path", project.string(), "--fixed-fps", "60" }, project.string(), { { "HOME", home } });
            PrintPlayedGame("godot3-server (anchor)", godot);
            pairsReported = pairsReported && godot.reported;
            godotFrames.push_back(godot.framesPerSecond);
            godotProcess.push_back(godot.processMs);
        }
        printf("  medians of %d: player %.1f frames/s, process %.1f ms", kPairs, MedianOf(playerFrames), MedianOf(playerProcess));
        if (anchor)
            printf("; anchor %.1f frames/s, process %.1f ms", MedianOf(godotFrames), MedianOf(godotProcess));
        printf("\n");
        if (pairsReported)
            printf("  ratios of the medians: frames/s %.2f, whole process (speed) %.2f\n",
                   MedianOf(playerFrames) / MedianOf(godotFrames), MedianOf(godotProcess) / MedianOf(playerProcess));
    }
    PrintLoad("after");
    fs::remove_all(root);
    RuntimeCleanup();
    return allReported ? 0 : 1;
}
