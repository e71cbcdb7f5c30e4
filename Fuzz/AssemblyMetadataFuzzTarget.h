#pragma once

// One run of the assembly check over arbitrary bytes, with the managed runtime
// started once per process. The bytes are opened as an image; when the check
// passes, they are loaded into a domain of their own and read as the scripting
// runtime reads a game's script classes while a scene's script components are
// read (classes, parents, fields, field types, methods, signatures and custom
// attributes), then the domain is unloaded. A damaged assembly the check lets
// through aborts the runtime here, as it would abort the player.

#include <cstddef>
#include <cstdint>
#include <string>

void FuzzAssemblyMetadataOnce(const uint8_t* bytes, size_t size);

// True when the last run's bytes passed the check and were read by the runtime.
bool LastAssemblyWasLoaded();

// Seeds: the script assemblies the build compiles with mcs.
bool WriteAssemblyMetadataSeeds(const std::string& folder);
