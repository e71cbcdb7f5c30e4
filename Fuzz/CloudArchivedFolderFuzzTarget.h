#pragma once

// One restore of an archived analytics folder from arbitrary bytes: the folder is
// written to disk as a run of the game may have left it, read back through the
// dispatcher's restore container and rendered as the JSON block it would post. The
// input is
//   uint8   the read buffer's size: 0 the service's 2048 bytes, otherwise that many
//   uint16  the length of the session text "s" (little-endian), then its bytes
//   bytes   the event file "e"

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzCloudArchivedFolderOnce(const uint8_t* bytes, size_t size);

// Folders written by the session container itself: flags of every kind, an empty
// event, an event longer than the read buffer, a session text of several lines.
std::vector<std::vector<uint8_t> > MakeCloudArchivedFolderSeeds();
