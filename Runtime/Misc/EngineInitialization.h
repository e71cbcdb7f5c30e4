#pragma once

// The engine comes up in two halves, so that a player can read its settings
// before it opens a window, and goes down in an order that lets scene objects
// see their managers until the end.

bool InitializeEngineNoGraphics();
bool InitializeEngineGraphics(bool batchMode);
bool CleanupEngineGraphics();
void CleanupEngine();
void CleanupAllObjects();

bool IsEngineGraphicsInitialized();
