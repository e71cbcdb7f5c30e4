#pragma once

// The header at the start of a web stream: signature ("OrlimWeb" LZMA, "OrlimRaw"
// stored), versions, where the data begins, and per level how many stream and
// decompressed bytes it needs. All integers are big-endian.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct OrlimWebStreamHeader
{
    std::string signature;
    uint32_t formatVersion = 0;
    std::string firstVersion;
    std::string secondVersion;
    uint32_t headerSize = 0;
    uint32_t levelsNeeded = 0;
    // Per level: its end in stream-data bytes, then its end in decompressed bytes.
    std::vector<std::pair<uint32_t, uint32_t> > levels;
    uint32_t completeFileSize = 0;
    bool complete = false;
    bool compressed = false;
};

enum { kWebStreamHeaderParsed = 0, kWebStreamHeaderNeedsMoreBytes = 1, kWebStreamHeaderInvalid = 2 };

// 0 parsed, 1 more bytes are needed, 2 not a web stream or invalid.
int ParseStreamHeader(OrlimWebStreamHeader& header, const uint8_t* begin, const uint8_t* end);
