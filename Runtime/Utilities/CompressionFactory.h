#pragma once

// Block compressors and decompressors of archive files by compression type. The
// player has none built in: every type gives null, and archives read only blocks
// stored as they are. Tools and tests may install factories of their own.

#include <cstdint>
#include "Runtime/Misc/AllocatorLabels.h"

typedef uint32_t CompressionType;
class Compressor;
class Decompressor;

// Owned by the caller.
Compressor* CreateCompressor(CompressionType type, MemLabelId label);
Decompressor* CreateDecompressor(CompressionType type, MemLabelId label);

typedef Compressor* (*CompressorFactory)(CompressionType type, MemLabelId label);
typedef Decompressor* (*DecompressorFactory)(CompressionType type, MemLabelId label);
// Null restores the player's own (none).
void SetCompressionFactories(CompressorFactory compressors, DecompressorFactory decompressors);
