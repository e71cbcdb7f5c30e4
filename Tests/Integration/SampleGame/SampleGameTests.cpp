// The sample game played as scripts/play-sample plays it: the player beside its
// data folder, headless, until the game quits by itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Tools/MakeSampleGame/SampleView.h"
#include "Tests/Integration/PlayerProcess.h"

namespace fs = std::filesystem;

namespace
{
    struct PlayedGame
    {
        int exitStatus = -1;
        std::string log;
    };

    // locale: the user's LC_ALL and LANG for the run, none when empty. summary: what
    // scripts/play-sample's summary of the run says, given the status it is told.
    PlayedGame PlaySample(const char* locale = "", std::vector<std::pair<int, std::string*>> summaries = {})
    {
        char pattern[] = "/tmp/orlim-sample-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        const fs::path logFile = fs::path(pattern) / "Player.log";
        const fs::path cleanedLogFile = fs::path(pattern) / "Player-cleaned.log";
        PlayedGame run;
        const std::string player = std::string(ORLIM_SAMPLE_GAME_DIR) + "/OrlimPlayer";
        PlayerLogRecords records(player);
        const pid_t pid = fork();
        if (pid == 0)
        {
            setenv("ORLIM_TEST_LOG_RECORDS", records.Variable().substr(records.Variable().find('=') + 1).c_str(), 1);
            records.HandDown();

            const std::string log = logFile.string();
            if (*locale != 0)
            {
                setenv("LC_ALL", locale, 1);
                setenv("LANG", locale, 1);
            }
            const std::string cleaned = cleanedLogFile.string();
            execl(player.c_str(), player.c_str(), "-batchmode", "-logfile", log.c_str(), "-cleanedLogFile", cleaned.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(logFile);
        std::stringstream text;
        text << in.rdbuf();
        run.log = text.str();
        records.Judge({ { "the sample game's log", run.log } });
        for (const auto& summary : summaries)
        {
            const std::string command = std::string("bash '") + ORLIM_LOG_SUMMARY + "' '" + logFile.string() + "' '" + cleanedLogFile.string() + "' " +
                std::to_string(summary.first) + " 2>&1";
            if (FILE* pipe = popen(command.c_str(), "r"))
            {
                char buffer[4096];
                for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
                    summary.second->append(buffer, n);
                pclose(pipe);
            }
        }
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
              std::vector<std::string>{"Director: settings from the scene: extra scene Extra (2) at frame 15, quit at frame 150"});
    EXPECT_EQ(LinesStartingWith(run.log, "Visitor:"), std::vector<std::string>{"Visitor: arrived by additive load; the playing scene is still there"});
    // The extra scene's script brings the beacon from its bundle and places it as the scene says.
    EXPECT_EQ(LinesStartingWith(run.log, "Bundle:"), std::vector<std::string>{"Bundle: Beacon loaded from beacon.bundle, placed at 11.00, 0.60, 12.00"});
    // The game clock runs at a fixed 30 steps a second: the same figures on every machine.
    const std::vector<std::string> kMover = {"Mover: position 1.00, 1.00, 0.00", "Mover: position 2.00, 1.00, 0.00",
                                             "Mover: position 3.00, 1.00, 0.00", "Mover: position 4.00, 1.00, 0.00",
                                             "Mover: position 5.00, 1.00, 0.00"};
    EXPECT_EQ(LinesStartingWith(run.log, "Mover:"), kMover);
    const std::vector<std::string> kSpinner = {"Spinner: yaw 90 degrees", "Spinner: yaw 180 degrees", "Spinner: yaw 270 degrees", "Spinner: yaw 0 degrees",
                                               "Spinner: yaw 90 degrees"};
    EXPECT_EQ(LinesStartingWith(run.log, "Spinner:"), kSpinner);
    // The thrown box hits the stack: its script counts the contact messages with the stack's boxes.
    EXPECT_EQ(LinesStartingWith(run.log, "Thrower: thrown"), std::vector<std::string>{"Thrower: thrown at frame 32"});
    const std::vector<std::string> hits = LinesStartingWith(run.log, "Thrower: hit Stack Box ");
    EXPECT_FALSE(hits.empty()) << run.log;
    const std::vector<std::string> count = LinesStartingWith(run.log, "Thrower: " + std::to_string(hits.size()) + " contacts with the stack by frame 60");
    EXPECT_EQ(count.size(), 1u) << "the count the script reports is the messages it logged: " << run.log;
    // The walker stands idle until its script sets "Speed" and sends its agent off; the
    // Animator goes over to "Run", and the agent arrives at the destination, having gone
    // round the box in the way (the hole's near edge lies off the straight way).
    using namespace SampleView;
    EXPECT_EQ(LinesStartingWith(run.log, "Walker: Animator state Idle"), std::vector<std::string>{"Walker: Animator state Idle at frame 1"});
    EXPECT_EQ(LinesStartingWith(run.log, "Walker: walking"), std::vector<std::string>{"Walker: walking to -4.50, 5.00 at frame " + std::to_string(kWalkFrame)});
    const std::vector<std::string> running = LinesStartingWith(run.log, "Walker: Animator state Run at frame ");
    ASSERT_EQ(running.size(), 1u) << run.log;
    const int runFrame = std::atoi(running[0].c_str() + std::strlen("Walker: Animator state Run at frame "));
    // The transition takes a quarter of a second: 7 or 8 frames at 30 a second.
    EXPECT_GE(runFrame, kWalkFrame + 7);
    EXPECT_LE(runFrame, kWalkFrame + 9);
    const std::vector<std::string> arrived = LinesStartingWith(run.log, "Walker: arrived at ");
    ASSERT_EQ(arrived.size(), 1u) << run.log;
    float x = 0, z = 0, stray = 0;
    int frame = 0;
    ASSERT_EQ(std::sscanf(arrived[0].c_str(), "Walker: arrived at %f, %f at frame %d, up to %f beside the straight way", &x, &z, &frame, &stray), 4) << arrived[0];
    EXPECT_NEAR(x, kWalkerDestination[0], 0.15f) << arrived[0];
    EXPECT_NEAR(z, kWalkerDestination[2], 0.15f) << arrived[0];
    EXPECT_LT(frame, 150) << "before the game ends";
    const float nearEdge = kObstacleCentre[2] - kObstacleHalfSize - kWalkerRadius;
    EXPECT_GE(stray, kWalkerStart[2] - nearEdge - 0.02f) << "the walk went round the box";
    EXPECT_EQ(LinesStartingWith(run.log, "Director: second").size(), 5u);
    EXPECT_EQ(LinesStartingWith(run.log, "Director: quitting after 150 frames").size(), 1u);
    EXPECT_EQ(LinesStartingWith(run.log, "Director: quit received").size(), 1u);
    // Script log entries name the debug binding as their source.
    EXPECT_NE(run.log.find("(Filename: Runtime/Export/OrlimEngineDebugBindings.cpp Line: "), std::string::npos);
    EXPECT_EQ(run.log.find("Exception"), std::string::npos) << run.log;
    // The built-in resources beside the data folder hold the error shader.
    EXPECT_EQ(run.log.find("could not be loaded from the resource file"), std::string::npos) << run.log;
    // "mainData" holds every global manager: none is made from code.
    EXPECT_EQ(LinesStartingWith(run.log, "Loading manager failed"), std::vector<std::string>{}) << run.log;
}

// Batch mode draws on the null device, which reads nothing back: each screenshot the game
// asks for (the plain one, the double-size one and the two taken in the calm) fails with one
// line, and none leaves a file.
TEST(SampleGame, InBatchModeEachScreenshotFailsWithOneLineAndWritesNoFile)
{
    const fs::path game = ORLIM_SAMPLE_GAME_DIR;
    const std::vector<fs::path> shots = {game / "sample-frame30.png", game / "sample-frame60-x2.png",
                                         game / ("sample-frame" + std::to_string(SampleView::kCalmShotFrames[0]) + ".png"),
                                         game / ("sample-frame" + std::to_string(SampleView::kCalmShotFrames[1]) + ".png")};
    for (const fs::path& shot : shots)
        fs::remove(shot);
    const PlayedGame run = PlaySample();
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(LinesStartingWith(run.log, "Screenshot:").size(), shots.size()) << run.log;
    EXPECT_EQ(LinesStartingWith(run.log, "Failed to capture screen shot"), std::vector<std::string>(shots.size(), "Failed to capture screen shot")) << run.log;
    for (const fs::path& shot : shots)
        EXPECT_FALSE(fs::exists(shot)) << shot << ": no black picture";
}

// A user whose locale writes a decimal comma reads the same report lines: the sample's
// scripts print their numbers the one way, with a point.
TEST(SampleGame, TheReportLinesReadTheSameInACommaDecimalLocale)
{
    const PlayedGame run = PlaySample("de_DE.UTF-8");
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(LinesStartingWith(run.log, "Bundle:"), std::vector<std::string>{"Bundle: Beacon loaded from beacon.bundle, placed at 11.00, 0.60, 12.00"});
    const std::vector<std::string> mover = LinesStartingWith(run.log, "Mover:");
    ASSERT_FALSE(mover.empty()) << run.log;
    EXPECT_EQ(mover[0], "Mover: position 1.00, 1.00, 0.00");
    const std::regex decimalComma("[0-9],[0-9]");
    for (const char* prefix : { "Thrower:", "Walker:", "Mover:", "Bundle:" })
        for (const std::string& line : LinesStartingWith(run.log, prefix))
            EXPECT_FALSE(std::regex_search(line, decimalComma)) << line;
}

// The summary counts every record the engine logged (errors, warnings), whatever its
// words (batch mode fails each of the four screenshots), names them, and says when the
// player did not end well.
TEST(SampleGame, ThePlaySampleSummaryCountsEveryRecordOfTheEngineAndAFailedExit)
{
    std::string summary, failed;
    const PlayedGame run = PlaySample("", { { 0, &summary }, { 134, &failed } });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_NE(summary.find("  Director: second 1, frame 31\n"), std::string::npos) << summary;
    size_t engineRecords = 0;
    std::istringstream records(run.log);
    for (std::string line; std::getline(records, line);)
        engineRecords += line == "Failed to capture screen shot" || line.rfind("Sound is off", 0) == 0 ? 1 : 0;
    EXPECT_NE(summary.find("  engine records in the log (errors, warnings and notices): " + std::to_string(engineRecords) + "\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("    4 x Failed to capture screen shot\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("OrlimPlayer exited with status 0\n"), std::string::npos) << summary;
    EXPECT_NE(failed.find("OrlimPlayer failed: exit status 134 (killed by signal 6, SIGABRT)\n"), std::string::npos) << failed;
}
