#pragma once

// Runs of the archive and web stream readers over arbitrary bytes. An archive run
// mounts the bytes from memory and, when they parse, reads every entry through the
// archive file system, compressed blocks through the player's LZMA codec (type 1)
// and a run-length codec (type 2). A web stream run parses the header and feeds the
// data to its file stream in pieces whose sizes come from the bytes themselves.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void FuzzArchiveOnce(const uint8_t* bytes, size_t size);
void FuzzWebStreamOnce(const uint8_t* bytes, size_t size);
// Puts the runs' own codecs back, for a caller that replaced them for a while.
void UseArchiveFuzzCodecs();

// Archives (chunks, streams, header first and last) and web streams (LZMA and
// stored), from the engine's writers.
std::vector<std::vector<uint8_t> > ArchiveFuzzSeeds();
std::vector<std::vector<uint8_t> > WebStreamFuzzSeeds();
bool WriteArchiveFuzzSeeds(const std::string& folder);
