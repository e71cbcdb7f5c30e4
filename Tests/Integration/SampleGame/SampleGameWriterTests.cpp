// The sample game's writer run as the build runs it: it starts the managed runtime to
// write the scenes, and ends as soon as they are written.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Tests/Integration/PlayerProcess.h"

namespace fs = std::filesystem;

namespace
{
    double SecondsOf(const timespec& time) { return double(time.tv_sec) + double(time.tv_nsec) * 1e-9; }

    // When the last file or folder under the folder was written, in seconds of the real-time clock.
    double NewestWriteUnder(const fs::path& folder)
    {
        double newest = 0.0;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error))
        {
            struct stat info;
            if (lstat(entry.path().c_str(), &info) == 0)
                newest = std::max(newest, SecondsOf(info.st_mtim));
        }
        return newest;
    }
}

TEST(SampleGameWriter, EndsWithinASecondOfItsLastWriteWithItsStatusAndTheRuntimeDoesNotHoldIt)
{
    const std::string managed = std::string(ORLIM_SAMPLE_GAME_DIR) + "/Data/Managed/";
    struct Case
    {
        const char* scripts;
        int status;
        const char* lastWords;
    };
    // Given the engine assembly for the scripts the writer finds none of the game's classes.
    const Case kCases[] = {
        {"Assembly-CSharp.dll", 0, "sample game written to "},
        {"OrlimEngine.dll", 1, "could not write the sample game into "},
    };
    for (const Case& c : kCases)
    {
        char pattern[] = "/tmp/orlim-sample-writer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const fs::path data = fs::path(pattern) / "Data";
        const Result result = RunPlayerWithArgumentsAsGiven(PlayerBinary("MakeSampleGame"),
                                                            {data.string(), managed + "OrlimEngine.dll", managed + c.scripts});
        timespec ended;
        clock_gettime(CLOCK_REALTIME, &ended);
        EXPECT_EQ(result.status, c.status) << c.scripts << "\n" << result.output;
        EXPECT_NE(result.output.find(c.lastWords + data.string()), std::string::npos) << c.scripts << "\n" << result.output;
        EXPECT_EQ(result.output.find("Waiting on threads to park"), std::string::npos) << c.scripts << "\n" << result.output;
        const double lastWrite = NewestWriteUnder(data);
        EXPECT_GT(lastWrite, 0.0) << c.scripts;
        EXPECT_LT(SecondsOf(ended) - lastWrite, 1.0) << c.scripts << "\n" << result.output;
        fs::remove_all(pattern);
    }
}

// Building the sample is routine: a line of the engine's log (each ends naming its source)
// in the writer's output would be a fault the user is shown on every build.
TEST(SampleGameWriter, WritesTheGameWithoutAnEngineErrorOrWarning)
{
    const std::string managed = std::string(ORLIM_SAMPLE_GAME_DIR) + "/Data/Managed/";
    char pattern[] = "/tmp/orlim-sample-writer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path data = fs::path(pattern) / "Data";
    const Result result = RunPlayerWithArgumentsAsGiven(PlayerBinary("MakeSampleGame"),
                                                        {data.string(), managed + "OrlimEngine.dll", managed + "Assembly-CSharp.dll"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("(Filename:"), std::string::npos) << result.output;
    fs::remove_all(pattern);
}
