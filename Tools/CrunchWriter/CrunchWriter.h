#pragma once

// Crunched texture streams, made by the crunch compressor from plain pixels, and what
// the project's tests, seeds and benchmarks need around them.
//
//     CrunchDescription checker;
//     checker.width = checker.height = 16; checker.levels = 5;
//     checker.pixels = {...};   // RGBA32, every level of every face
//     std::vector<uint8_t> stream = WriteCrunchedStream(checker);

#include <cstdint>
#include <vector>
#include "Runtime/Utilities/dynamic_array.h"

class Texture2D;

enum CrunchFormat
{
    kCrunchDXT1,
    kCrunchDXT5,
    // Alpha blocks alone: a stream the player does not expand.
    kCrunchDXT5A,
};

struct CrunchDescription
{
    int width = 0;
    int height = 0;
    int faces = 1;   // 1, or 6 for a cube map
    int levels = 1;  // the levels given, from the largest
    CrunchFormat format = kCrunchDXT5;
    // RGBA32 pixels, face after face, each face its levels from the largest down.
    std::vector<uint8_t> pixels;
    int quality = 255;  // 0..255
    int helperThreads = 0;
};

// The crunched stream, its length rounded up to whole 32-bit words with zero bytes
// (the stream's own header knows where it ends); empty when the compressor refuses.
std::vector<uint8_t> WriteCrunchedStream(const CrunchDescription& description);

// The plain blocks of a stream as the crunch decoder expands them on its own: face after
// face, each face its whole chain. Empty when the decoder refuses the stream.
std::vector<uint8_t> ExpandCrunchedStream(const std::vector<uint8_t>& stream);

// The stored form of 'plain' (a 2D texture or cube map of DXT1 or DXT5 blocks, written
// by the engine's writer) turned into that of a crunched texture of the same size and
// chain holding 'stream' (one stream for all faces). False when the stored form is not
// one this writer knows.
bool WriteCrunchedStoredForm(Texture2D& plain, const std::vector<uint8_t>& stream, dynamic_array<uint8_t>* stored);

// Solid colour images of one level: each pixel of 'color' (RGBA bytes).
std::vector<uint8_t> SolidPixels(int width, int height, const uint8_t (&color)[4]);
