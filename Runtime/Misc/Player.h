#pragma once

// The player's life cycle as the engine sees it: process set-up, data folder,
// the two halves of engine start-up, and the ordered shutdown.

#include <string>

void RuntimeInitialize();
void RuntimeCleanup();

extern bool g_RuntimeInitialized;

enum PlayerPause
{
    kPlayerRunning = 0,
    kPlayerPausing = 1,
    kPlayerPaused = 2,
};

// The data folder, or empty when none holds "mainData". Chosen on the first call.
std::string SelectDataFolder();
// The first folder of an application that holds "mainData", or empty.
std::string FindDataFolder(const std::string& applicationPath);
// Why no data folder was found: a candidate's "mainData" that is there but cannot be
// read, else the folders the player looked in.
std::string DescribeUnreadableDataFolder(const std::string& applicationPath);
std::string GetApplicationNativeLibsPath();
void GiveDebuggerChanceToAttachIfRequired();
// The player setting "usePlayerLog" for the console; false while no player settings are loaded.
bool QueryUsePlayerLog(bool* usePlayerLog);
void AddPathRemapsForBuiltinResources(const std::string& contentsFolder);

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& contentsFolder);
bool PlayerInitEngineGraphics(bool batchMode);
void SwitchToBatchmode();
// The stored (or the project's default) resolution; false when it cannot be set.
bool SwitchToStandaloneDefaultSettings();
void PlayerLoadFirstScene();
void PlayerStartFirstScene();
void PlayerInitState();

void SetPlayerPause(PlayerPause state);
PlayerPause GetPlayerPause();
void SetPlayerFocus(bool focused);
bool GetPlayerRunInBackground();
void SetPlayerRunInBackground(bool runInBackground);

bool NotifyPlayerQuit(bool force);
bool PlayerCleanup(bool force);
// PlayerCleanup for a process that ends once the rest of its shut-down is done: the managed
// runtime's root domain is cleaned up by PlayerFinishCleanup, the last step before the exit.
// A start that never played (refused before its first scene) writes no preferences.
bool PlayerCleanupBeforeExit(bool force, bool played = true);
void PlayerFinishCleanup(int exitStatus);
