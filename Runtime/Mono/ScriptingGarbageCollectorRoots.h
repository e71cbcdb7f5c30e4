#pragma once

// The managed heap's part in unloading unused assets: what scripts hold keeps its
// engine objects loaded. Installed with the player's scripting.
void InstallScriptingGarbageCollectorRoots();
