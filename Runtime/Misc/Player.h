#pragma once

// Process-level set-up and tear-down of the runtime, around everything else the
// player does.

void RuntimeInitialize();
void RuntimeCleanup();

extern bool g_RuntimeInitialized;
