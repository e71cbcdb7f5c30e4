#pragma once

// Boots the player inside the test process on a written data folder: batch mode,
// the folder's managed assemblies, the first scene loaded, and a clock and sleep
// the test controls. False (with the failure reported) when a step fails.

#include <gtest/gtest.h>
#include <filesystem>
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Utilities/Argv.h"

inline bool StartScriptedBatchPlayer(const std::filesystem::path& root, const std::filesystem::path& data, double (*clock)(),
                                     void (*sleep)(double))
{
    SetIsBatchmode(true);
    bool started = InitializeMonoFromMain({(data / "Managed").string()}, (root / "Contents/Data/Managed/etc").string(), 0, nullptr);
    EXPECT_TRUE(started) << "the managed runtime";
    started = started && PlayerInitEngineNoGraphics(data.string(), (root / "Contents").string());
    EXPECT_TRUE(started) << "the engine";
    started = started && PlayerInitEngineGraphics(true);
    EXPECT_TRUE(started) << "the engine's graphics";
    if (!started)
        return false;
    SwitchToBatchmode();
    TimeManager& time = GetTimeManager();
    time.SetTimeSource(clock);
    time.SetSleepFunction(sleep);
    PlayerLoadFirstScene();
    PlayerInitState();
    return true;
}
