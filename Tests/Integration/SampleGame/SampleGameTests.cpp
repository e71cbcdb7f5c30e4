// The sample game played as scripts/play-sample plays it: the player beside its
// data folder, headless, until the game quits by itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
    struct PlayedGame
    {
        int exitStatus = -1;
        std::string log;
    };

    PlayedGame PlaySample()
    {
        char pattern[] = "/tmp/orlim-sample-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        const fs::path logFile = fs::path(pattern) / "Player.log";
        PlayedGame run;
        const pid_t pid = fork();
        if (pid == 0)
        {
            const std::string player = std::string(ORLIM_SAMPLE_GAME_DIR) + "/OrlimPlayer";
            const std::string log = logFile.string();
            execl(player.c_str(), player.c_str(), "-batchmode", "-logfile", log.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(logFile);
        std::stringstream text;
        text << in.rdbuf();
        run.log = text.str();
        fs::remove_all(pattern);
        return run;
    }

    std::vector<std::string> LinesStartingWith(const std::string& log, const std::string& prefix)
    {
        std::vector<std::string> lines;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line);
        return lines;
    }
}

TEST(SampleGame, PlaysItsScenesMovesItsObjectsAndQuitsByItself)
{
    const PlayedGame run = PlaySample();
    EXPECT_EQ(run.exitStatus, 0) << run.log;

    EXPECT_EQ(LinesStartingWith(run.log, "Sample boot:"), std::vector<std::string>{"Sample boot: Orlim 5.1.1f1, 3 scenes, loading the playing scene"});
    EXPECT_EQ(LinesStartingWith(run.log, "Sample data folder:"), std::vector<std::string>{"Sample data folder: " + std::string(ORLIM_SAMPLE_GAME_DIR) + "/Data"});
    EXPECT_EQ(LinesStartingWith(run.log, "Sample bundle:"), std::vector<std::string>{"Sample bundle: hello from the sample bundle"}) << "a bundle file of the data folder";
    EXPECT_EQ(LinesStartingWith(run.log, "Director: 2 children"), std::vector<std::string>{"Director: 2 children, scene Playing"});
    // The scripts' settings are the serialized fields stored in the scenes, not their C# defaults.
    EXPECT_EQ(LinesStartingWith(run.log, "Director: settings"),
              std::vector<std::string>{"Director: settings from the scene: extra scene Extra (2) at frame 15, quit at frame 120"});
    EXPECT_EQ(LinesStartingWith(run.log, "Visitor:"), std::vector<std::string>{"Visitor: arrived by additive load; the playing scene is still there"});
    // The game clock runs at a fixed 30 steps a second: the same figures on every machine.
    const std::vector<std::string> kMover = {"Mover: position 1.00, 1.00, 0.00", "Mover: position 2.00, 1.00, 0.00",
                                             "Mover: position 3.00, 1.00, 0.00", "Mover: position 4.00, 1.00, 0.00"};
    EXPECT_EQ(LinesStartingWith(run.log, "Mover:"), kMover);
    const std::vector<std::string> kSpinner = {"Spinner: yaw 90 degrees", "Spinner: yaw 180 degrees", "Spinner: yaw 270 degrees", "Spinner: yaw 0 degrees"};
    EXPECT_EQ(LinesStartingWith(run.log, "Spinner:"), kSpinner);
    // The thrown box hits the stack: its script counts the contact messages with the stack's boxes.
    EXPECT_EQ(LinesStartingWith(run.log, "Thrower: thrown"), std::vector<std::string>{"Thrower: thrown at frame 32"});
    const std::vector<std::string> hits = LinesStartingWith(run.log, "Thrower: hit Stack Box ");
    EXPECT_FALSE(hits.empty()) << run.log;
    const std::vector<std::string> count = LinesStartingWith(run.log, "Thrower: " + std::to_string(hits.size()) + " contacts with the stack by frame 60");
    EXPECT_EQ(count.size(), 1u) << "the count the script reports is the messages it logged: " << run.log;
    EXPECT_EQ(LinesStartingWith(run.log, "Director: second").size(), 4u);
    EXPECT_EQ(LinesStartingWith(run.log, "Director: quitting after 120 frames").size(), 1u);
    EXPECT_EQ(LinesStartingWith(run.log, "Director: quit received").size(), 1u);
    // Script log entries name the debug binding as their source.
    EXPECT_NE(run.log.find("(Filename: Runtime/Export/OrlimEngineDebugBindings.cpp Line: "), std::string::npos);
    EXPECT_EQ(run.log.find("Exception"), std::string::npos) << run.log;
    // The built-in resources beside the data folder hold the error shader.
    EXPECT_EQ(run.log.find("could not be loaded from the resource file"), std::string::npos) << run.log;
    // "mainData" holds every global manager: none is made from code.
    EXPECT_EQ(LinesStartingWith(run.log, "Loading manager failed"), std::vector<std::string>{}) << run.log;
}

// Batch mode draws on the null device, which reads nothing back: the plain and the
// double-size screenshot each fail with one line, and neither leaves a file.
TEST(SampleGame, InBatchModeEachScreenshotFailsWithOneLineAndWritesNoFile)
{
    const fs::path plain = fs::path(ORLIM_SAMPLE_GAME_DIR) / "sample-frame30.png";
    const fs::path twice = fs::path(ORLIM_SAMPLE_GAME_DIR) / "sample-frame60-x2.png";
    fs::remove(plain);
    fs::remove(twice);
    const PlayedGame run = PlaySample();
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(LinesStartingWith(run.log, "Screenshot:").size(), 2u) << run.log;
    EXPECT_EQ(LinesStartingWith(run.log, "Failed to capture screen shot"), std::vector<std::string>(2, "Failed to capture screen shot")) << run.log;
    EXPECT_FALSE(fs::exists(plain));
    EXPECT_FALSE(fs::exists(twice)) << "no black picture";
}
