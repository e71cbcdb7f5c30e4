#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Export/WWW.h"
#include "Runtime/Utilities/Hash128.h"

namespace fs = std::filesystem;

namespace
{
    // Set in the copy of this program that runs with the download library unloadable.
    const char* kChildVariable = "ORLIM_DOWNLOAD_LIBRARY_CHILD";

    std::string FetchError(const std::string& url)
    {
        WWW* download = WWW::Create(url.c_str(), nullptr, -1, WWW::HeaderMap(), false, Hash128(), 0);
        download->BlockUntilDone();
        const std::string error = download->GetError();
        download->Release();
        return error;
    }

    // Runs this program's one test with the variables set; its exit status and what it printed.
    std::pair<int, std::string> RunThisTestWith(const std::vector<std::pair<std::string, std::string>>& environment)
    {
        const fs::path output = fs::temp_directory_path() / ("orlim-download-library-" + std::to_string(getpid()) + ".txt");
        const pid_t child = fork();
        if (child == 0)
        {
            for (const auto& variable : environment)
                setenv(variable.first.c_str(), variable.second.c_str(), 1);
            if (freopen(output.c_str(), "w", stdout) == nullptr || dup2(fileno(stdout), STDERR_FILENO) < 0)
                _exit(126);
            const std::string self = fs::read_symlink("/proc/self/exe").string();
            execl(self.c_str(), self.c_str(), "--gtest_filter=DownloadLibrary.ADownloadWithoutItsLibraryFailsNamingItAndThePlayerRunsOn",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        std::ifstream in(output);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(output);
        return { WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text };
    }

    // A program that may download starts without the download library; a download then
    // fails with an error that names it, and the program goes on.
    TEST(DownloadLibrary, ADownloadWithoutItsLibraryFailsNamingItAndThePlayerRunsOn)
    {
        const fs::path local = fs::temp_directory_path() / ("orlim-download-local-" + std::to_string(getpid()) + ".txt");
        if (getenv(kChildVariable) != nullptr)
        {
            std::ofstream(local) << "local bytes";
            printf("download error: [%s]\n", FetchError("file://" + local.string()).c_str());
            fs::remove(local);
            return;
        }
        // A folder the loader searches first, whose libcurl is no library.
        const fs::path folder = fs::temp_directory_path() / ("orlim-no-curl-" + std::to_string(getpid()));
        fs::create_directories(folder);
        std::ofstream(folder / "libcurl.so.4") << "not a library";
        const std::pair<int, std::string> run = RunThisTestWith({ { kChildVariable, "1" }, { "LD_LIBRARY_PATH", folder.string() } });
        fs::remove_all(folder);
        EXPECT_EQ(run.first, 0) << run.second;
        EXPECT_NE(run.second.find("download error: [The download library could not be opened: "), std::string::npos) << run.second;
        EXPECT_NE(run.second.find("libcurl.so.4"), std::string::npos) << run.second;
        EXPECT_EQ(run.second.find("download error: []"), std::string::npos) << run.second;

        // With the library there, the same download reads the file.
        std::ofstream(local) << "local bytes";
        EXPECT_EQ(FetchError("file://" + local.string()), "");
        fs::remove(local);
    }
}
