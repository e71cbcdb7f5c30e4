#pragma once

// Where the process begins and ends: start-up in a fixed order, the batch loop,
// and the one orderly way out.

extern int s_ArgC;
extern const char* const* s_ArgV;
extern bool g_ForceGLRefDevice;
extern bool g_PopUpWindow;
extern bool gIsConfiguring;

int PlayerMain(int argc, const char* const* argv);
// Returns only with the engine running and its first scene loaded; any failure
// ends the process with status 1.
void SetupOrlimPlayer(bool batchMode, int argc, const char* const* argv);
// False when a script refused the quit; with exitProcess a complete shutdown
// does not return.
bool DoQuit(bool exitProcess);
// The screen options of the command line, copied into the player preferences.
void ApplyScreenOptionsToPreferences();
