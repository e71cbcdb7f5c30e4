#pragma once

// Writes web streams ("OrlimWeb" LZMA-compressed through the LZMA SDK's encoder,
// "OrlimRaw" stored): the header, then the directory and the files.

#include <cstdint>
#include <string>
#include <vector>

struct WebStreamFile
{
    std::string path;
    std::vector<uint8_t> bytes;
};

struct WebStreamWriterOptions
{
    bool compressed = true;
    uint32_t formatVersion = 3;
    uint32_t dictionarySize = 1u << 23;
    int level = 5;
};

// The decompressed data: directory, then each file in order.
std::vector<uint8_t> MakeWebStreamData(const std::vector<WebStreamFile>& files);
std::vector<uint8_t> WriteWebStream(const std::vector<WebStreamFile>& files, const WebStreamWriterOptions& options = WebStreamWriterOptions());
// The LZMA SDK single-stream layout: 5 property bytes, the 8-byte size, the data.
std::vector<uint8_t> LzmaCompress(const std::vector<uint8_t>& data, uint32_t dictionarySize, int level);
