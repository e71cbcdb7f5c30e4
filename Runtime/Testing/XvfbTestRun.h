#pragma once

// A test program that draws its scenes again in a window: the child run of the program
// takes the display its window-system test started, and the parent starts the child.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// In a test program started again by its own window-system test: the display it was
// given in the variable becomes the one to use. Call at static initialisation, after
// the headless choice (which forgets the display), in every file of the program.
inline bool TakeTestDisplayFrom(const char* variable)
{
    const char* display = getenv(variable);
    return display == nullptr || setenv("DISPLAY", display, 1) == 0;
}

// This test program again, by its own path, with the display of a running X server in
// the variable and a test filter: its output, and its exit status in status. A child
// that does not end within two minutes is stopped, so a stuck window system fails the
// test instead of holding up the suite.
inline std::string RunTestsOnDisplay(const char* variable, const std::string& display, const std::string& filter, int& status)
{
    // In the shell /proc/self is the shell.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = std::string(variable) + "=" + display + " timeout -k 5 120 '" + self + "' --gtest_filter='" + filter + "' 2>&1";
    std::string output;
    status = -1;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr)
        return output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), child))
        output.append(buffer, n);
    status = pclose(child);
    return output;
}
