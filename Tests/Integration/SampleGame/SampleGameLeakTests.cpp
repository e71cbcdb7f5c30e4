// The sample game played to its end under the leak checker: the check runs when the player
// exits, and of what is left only the managed runtime library's own allocations remain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(SampleGameLeaks, ASanitizedRunChecksForLeaksAtItsExitAndFindsNoneOfTheEngine)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the leak checker is in the sanitized build only";
#else
    const fs::path root = fs::temp_directory_path() / ("orlim-leak-sample-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    const fs::path log = root / "Player.log";
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
        setenv("LSAN_OPTIONS", "suppressions=" ORLIM_LSAN_SUPPRESSIONS ":print_suppressions=1", 1);
        const std::string player = std::string(ORLIM_SAMPLE_GAME_DIR) + "/OrlimPlayer";
        execl(player.c_str(), player.c_str(), "-batchmode", "-logfile", log.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    EXPECT_NE(report.find("Director: quit received"), std::string::npos) << report;
    // The check ran: it names the suppressions it used.
    EXPECT_NE(report.find("Suppressions used:"), std::string::npos) << report;
    EXPECT_EQ(report.find("ERROR: LeakSanitizer"), std::string::npos) << report;
    fs::remove_all(root);
#endif
}
