#pragma once

// One run of a scene load over arbitrary bytes. A scripted data folder is written
// once per process and the player started over it, with the managed runtime and the
// test scripts; each run then puts the bytes in place of the scene file "level0" and
// loads it as a single-scene load does (persistent manager, identifier remapping,
// reference resolution, consistency checks, awake), then plays one frame.

#include <cstddef>
#include <cstdint>
#include <string>

// Returns whether the bytes were loaded: files with too many objects or identifiers
// too high for a fast, repeatable run are passed over.
bool FuzzSceneLoadOnce(const uint8_t* bytes, size_t size);

// Stops the player started by the runs and removes its data folder; the managed runtime's
// root domain goes at the end of the process (FinishMonoCleanup).
void StopSceneLoadFuzzPlayer();

// Seeds: the scene file of the folder, as the writer makes it in several forms, and
// once more with the style and curve scripts' fields written by the running managed runtime
// (which then has been started and stopped, its root domain left to FinishMonoCleanup at
// the end of the process: call it in a process of its own).
bool WriteSceneLoadSeeds(const std::string& folder);
