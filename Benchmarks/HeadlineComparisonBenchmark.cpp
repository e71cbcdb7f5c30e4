// The headline comparison: a game of N scripted movers (each Update adds the frame time
// to its x) and a director that fixes the frame time at 1/60 s, counts 600 frames, reports
// their time and how many movers got where their Updates take them, and quits, played by
// the real OrlimPlayer in batch mode; beside it, in the same run, the same scene in the
// peer engine's server build (library anchor: another engine's player, without a renderer,
// as batch mode has none). Neither side waits for its frames beyond what its engine does of
// itself: the anchor runs uncapped, the player keeps its own ceiling of 1000 frames/s. Each
// size is played three times a side, alternating, and prints for every run frames per
// second of the 600 frames, the whole process's time from fork to reap and its processor
// time (user and system of all its threads), then their medians and the ratios of the
// medians (above 1: the player is faster), and the load around each size. A run whose
// director did not report every mover moved fails the benchmark. With a count, that many
// movers; without, 10^3, 10^4 and 10^5.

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
    const char* kAnchor = "/usr/bin/godot3-server";
    const int kPairs = 3;

    struct Series
    {
        std::vector<double> frames, process, processor;
    };

    // Plays one run into the series; false when it did not report its frames or not every
    // mover moved (the work was not done, so its time says nothing).
    bool PlayAndCount(Series& series, const char* who, int movers, const std::vector<std::string>& args, const std::string& folder, const std::string& home)
    {
        const PlayedGame played = PlayGame(args, folder, { { "HOME", home } });
        PrintPlayedGame(who, played);
        series.frames.push_back(played.framesPerSecond);
        series.process.push_back(played.processMs);
        series.processor.push_back(played.processorMs);
        if (played.reported && played.moved != movers)
            printf("    only %d of the %d movers moved\n", played.moved, movers);
        return played.reported && played.moved == movers;
    }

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
    bool WriteAnchorProject(const fs::path& project, int movers)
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
    const bool anchor = access(kAnchor, X_OK) == 0;
    if (!anchor)
        printf("the anchor (%s) is not installed: the player's figures only\n", kAnchor);

    bool allReported = true;
    for (int movers : BenchmarkCounts(argc, argv))
    {
        PrintLoad("before");
        const fs::path game = root / ("Player" + std::to_string(movers));
        const fs::path project = root / ("Anchor" + std::to_string(movers));
        const std::string home = (root / "home").string();
        if (!WritePlayerGame(game, movers) || (anchor && !WriteAnchorProject(project, movers)))
        {
            printf("could not write the games of %d movers\n", movers);
            return 1;
        }
        printf("%d scripted movers, 600 frames of 1/60 s\n", movers);
        Series player, peer;
        bool pairsReported = anchor;
        for (int pair = 0; pair < kPairs; ++pair)
        {
            // "-logfile" without a file: the log goes to the output, where the director's report is read.
            const bool played = PlayAndCount(player, "OrlimPlayer -batchmode", movers,
                                             { (game / "OrlimPlayer").string(), "-batchmode", "-logfile" }, game.string(), home);
            allReported = allReported && played;
            pairsReported = pairsReported && played;
            if (!anchor)
                continue;
            const bool anchorPlayed = PlayAndCount(peer, "anchor (server build)", movers,
                                                   { kAnchor, "--path", project.string(), "--fixed-fps", "60" }, project.string(), home);
            allReported = allReported && anchorPlayed;
            pairsReported = pairsReported && anchorPlayed;
        }
        printf("  medians of %d: player %.1f frames/s, process %.1f ms, processor %.1f ms", kPairs,
               MedianOf(player.frames), MedianOf(player.process), MedianOf(player.processor));
        if (anchor)
            printf("; anchor %.1f frames/s, process %.1f ms, processor %.1f ms",
                   MedianOf(peer.frames), MedianOf(peer.process), MedianOf(peer.processor));
        printf("\n");
        if (pairsReported)
            printf("  ratios of the medians: frames/s %.2f, processor time (speed) %.2f, whole process (speed) %.2f\n",
                   MedianOf(player.frames) / MedianOf(peer.frames), MedianOf(peer.processor) / MedianOf(player.processor),
                   MedianOf(peer.process) / MedianOf(player.process));
        PrintLoad("after");
    }
    fs::remove_all(root);
    RuntimeCleanup();
    return allReported ? 0 : 1;
}
