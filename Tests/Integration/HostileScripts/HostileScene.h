#pragma once

// The hostile scene's data folder and its run in the test player, shared by its test and
// its benchmark.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "Tests/Integration/PlayerProcess.h"

// The player installed in "root" over the scene's data folder; its path.
std::filesystem::path InstallHostileScenePlayer(const std::filesystem::path& root);

// One run of the scene, logging to "logFile". A calm run plays the same scene with every
// strike left out: nothing is destroyed, made or taken by the callbacks.
Result PlayHostileScene(const std::filesystem::path& player, const std::filesystem::path& logFile, bool calm = false);

// The same run in a window on that X display, "watch" told of the console as it comes.
Result PlayHostileSceneInWindow(const std::filesystem::path& player, const std::filesystem::path& logFile, const std::string& display,
                                const std::function<void(const std::string& output, int pid)>& watch);
