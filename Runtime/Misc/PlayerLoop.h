#pragma once

// One frame of the player: time, every module's update in a fixed order, the
// fixed-rate steps, rendering and the present.

extern bool gHasFrameToPresent;
extern bool gIsFirstFrame;

void PlayerLoop(bool batchMode);
// Run once per frame right after the memory manager's frame maintenance: the game
// service's queued callbacks reach scripts there. The shell's glue sets it.
void SetPlayerLoopGameCenterCallbacks(void (*execute)());
// Hands the scripts their mouse messages right after the GUI took this frame's events,
// when the build settings say the game's scripts handle them: the GUI's mouse-used
// flag (0 or 1), then 1. The scripting layer sets it; the one set before is returned.
typedef void (*PlayerLoopSendMouseEvents)(int mouseUsed, int flags);
PlayerLoopSendMouseEvents SetPlayerLoopSendMouseEvents(PlayerLoopSendMouseEvents send);
// The networking scripts' static update, run after the network managers' updates when
// the scripting layer found it.
void SetPlayerLoopNetworkScriptUpdate(void (*update)());
void PlayerUpdateTime();
// Tells the screen whether the mouse is over the window, the edges included.
void ProcessMouseInWindow();
void PlayerRender(bool presentImmediately);
void PresentFrame();
void PlayerSendFrameComplete();
bool IsInsidePlayerLoop();

void SetTargetFrameRate(int rate);
int GetTargetFrameRate();
float GetActualTargetFrameRate();
float GetActualTargetFrameRate(int vSyncCount);
// The rate aimed at for a sync count, a display refresh rate (0 when unknown) and
// the scripts' target: never above 1000, and 1000 for any rate that is not positive.
float CalculateTargetFrameRate(int vSyncCount, float refreshRate, int targetFrameRate);
int GetWantedVSyncCount();
int GetMaxSupportedVSyncCount();
