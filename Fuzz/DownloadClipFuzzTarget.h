#pragma once

// One audio clip made over a download of arbitrary bytes. The first byte picks the
// type (from the URL's extension or given) and the stream and compressed flags; the
// second how much has arrived. The clip is asked to play while the download is
// partial and again once it is whole; a clip that plays is read and heard.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void FuzzDownloadClipOnce(const uint8_t* bytes, size_t size);

// A WAV tone, an Ogg Vorbis tone and a tracker module, each whole and half arrived.
std::vector<std::vector<uint8_t> > DownloadClipFuzzSeeds();
bool WriteDownloadClipFuzzSeeds(const std::string& folder);
