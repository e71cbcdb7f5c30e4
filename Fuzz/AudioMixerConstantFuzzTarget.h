#pragma once

// One mixer constant read from arbitrary bytes. The first byte picks the reader
// (modulo 3: native stream, byte-swapping stream, type-tree-driven read); the rest
// is the stored constant. A constant that passes the load check is walked whole:
// every name, parent chain, effect link and value index is followed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void FuzzAudioMixerConstantOnce(const uint8_t* bytes, size_t size);

// A mixer of four groups, sends, a receive, a plug-in and two snapshots, for each reader.
std::vector<std::vector<uint8_t> > AudioMixerConstantFuzzSeeds();
bool WriteAudioMixerConstantFuzzSeeds(const std::string& folder);
