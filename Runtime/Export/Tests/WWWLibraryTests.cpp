#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "Runtime/Export/WWW.h"
#include "Runtime/Testing/UnloadableLibrary.h"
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

    // A program that may download starts without the download library; a download then
    // fails with an error that names it, and the program goes on.
    TEST(DownloadLibrary, ADownloadWithoutItsLibraryFailsNamingItAndThePlayerRunsOn)
    {
        const fs::path local = fs::temp_directory_path() / ("orlim-download-local-" + std::to_string(getpid()) + ".txt");
        std::ofstream(local) << "local bytes";
        if (getenv(kChildVariable) != nullptr)
        {
            fprintf(stderr, "download error: [%s]\n", FetchError("file://" + local.string()).c_str());
            fs::remove(local);
            return;
        }
        const UnloadableLibraryRun run =
            RunTestWithoutLibrary("DownloadLibrary.ADownloadWithoutItsLibraryFailsNamingItAndThePlayerRunsOn", kChildVariable, "libcurl.so.4");
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.errors.find("download error: [The download library could not be opened: "), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("libcurl.so.4"), std::string::npos) << run.errors;

        // With the library there, the same download reads the file.
        EXPECT_EQ(FetchError("file://" + local.string()), "");
        fs::remove(local);
    }
}
