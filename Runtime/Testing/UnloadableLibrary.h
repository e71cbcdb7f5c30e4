#pragma once

// A child test run that cannot open one library: the loader searches the folder in
// LD_LIBRARY_PATH first, and the file of the library's name there is no library.

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include "Runtime/Testing/ChildTestRun.h"

struct UnloadableLibraryRun
{
    int status;          // the child's exit status, -1 when it did not end normally
    std::string errors;  // what it wrote to its standard error
};

// Runs the test in a child with the variable set (the child's test does its part only
// then), the others too, and the library unloadable.
inline UnloadableLibraryRun RunTestWithoutLibrary(const std::string& test, const char* childVariable, const char* library,
                                                  std::vector<std::pair<std::string, std::string>> environment = {})
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("orlim-unloadable-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / library) << "not a library";
    const std::string errorFile = (folder / "errors.txt").string();
    UnloadableLibraryRun run;
    environment.push_back({ childVariable, "1" });
    environment.push_back({ "LD_LIBRARY_PATH", folder.string() });
    run.status = RunTestInChild(test, environment, errorFile);
    run.errors = ReadChildErrors(errorFile);
    std::error_code error;
    fs::remove_all(folder, error);
    return run;
}
