#pragma once

// A game folder of its own for a scenario that runs the player as a process: the
// player beside a data folder written from the content, with the engine assembly
// and the test scripts in its "Managed" folder.

#include <gtest/gtest.h>
#include <filesystem>
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"

// The player's path; the folder is made afresh. The binary is the player or a test build
// of it, installed under the player's name.
inline std::filesystem::path InstallScriptedPlayer(const std::filesystem::path& root, const GeneratedMainData& content,
                                                   const char* binary = "OrlimPlayer")
{
    namespace fs = std::filesystem;
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path player = root / "OrlimPlayer";
    std::error_code error;
    fs::create_hard_link(PlayerBinary(binary), player, error);
    if (error)
        fs::copy_file(PlayerBinary(binary), player);
    EXPECT_TRUE(WriteGeneratedDataFolder((root / "Data").string(), content));
    fs::create_directories(root / "Data/Managed");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", root / "Data/Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", root / "Data/Managed/Assembly-CSharp.dll");
    return player;
}
