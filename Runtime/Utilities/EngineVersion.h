#pragma once

// The engine version this player is: stored in every serialized file it writes, checked
// against the files it reads, shown to scripts and printed at start-up.
constexpr const char kEngineVersion[] = "5.1.1f1";
// The source revision printed beside the version at start-up.
constexpr const char kEngineRevision[] = "2046fc06d4d8";
