#pragma once

// Runs of the asset bundle readers over arbitrary bytes. The first byte picks the
// way in: bytes extracted from memory as a web stream (with or without the
// compatibility checks), bytes stored as a bundle file and extracted from it, or
// bytes read back as a cache entry's "__info". A bundle that loads has every asset
// it names loaded, with and without sub-assets, and its main asset, and is then
// unloaded with all its objects.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Returns how many assets loaded by name (or how many names an info file gave).
int FuzzAssetBundleOnce(const uint8_t* bytes, size_t size);

// Bundles from the engine's bundle writer, each behind the byte that picks its way
// in: compressed and stored web streams from memory, a stored bundle file, and an
// entry's info file.
std::vector<std::vector<uint8_t> > AssetBundleFuzzSeeds();
bool WriteAssetBundleFuzzSeeds(const std::string& folder);
