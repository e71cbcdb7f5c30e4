#pragma once

// One read of stored lightmap settings from arbitrary bytes, then every lookup of the
// realtime GI scene mapping for the renderers, systems and terrains it names, the
// lightmap table and the decode constants. The input is
//   uint8   the reader: 0 the stream reader, 1 the byte-swapping stream reader,
//           2 the type-tree reader with the running layout
//   bytes   the settings' fields

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzLightmapSettingsReadOnce(const uint8_t* bytes, size_t size);

// Inputs made by the engine's writers: settings with lightmaps, a mapping of renderers,
// systems, an atlas and a terrain chunk grid, and empty settings, for every reader.
std::vector<std::vector<uint8_t> > MakeLightmapSettingsReadSeeds();
