#pragma once

// One frame of the player: time, every module's update in a fixed order, the
// fixed-rate steps, rendering and the present.

extern bool gHasFrameToPresent;
extern bool gIsFirstFrame;

void PlayerLoop(bool batchMode);
// Run once per frame right after the memory manager's frame maintenance: the game
// service's queued callbacks reach scripts there. The shell's glue sets it.
void SetPlayerLoopGameCenterCallbacks(void (*execute)());
void PlayerUpdateTime();
void PlayerRender(bool presentImmediately);
void PresentFrame();
void PresentAndSync();
void PlayerSendFrameComplete();
bool IsInsidePlayerLoop();

void SetTargetFrameRate(int rate);
int GetTargetFrameRate();
int GetTargetFrameRateFromScripting();
float GetActualTargetFrameRate();
float GetActualTargetFrameRate(int vSyncCount);
// The rate aimed at for a sync count, a display refresh rate (0 when unknown) and
// the scripts' target: never above 1000, and 1000 for any rate that is not positive.
float CalculateTargetFrameRate(int vSyncCount, float refreshRate, int targetFrameRate);
int GetWantedVSyncCount();
int GetMaxSupportedVSyncCount();
