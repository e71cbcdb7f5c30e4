#pragma once

// Block compressors and decompressors of archive files by compression type. The
// player's own are LZMA's, type 1 (the type web streams' data is marked with); every
// other type gives null, and its blocks read only when stored as they are. Tools and
// tests may install factories of their own.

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
// Null restores the player's own.
void SetCompressionFactories(CompressorFactory compressors, DecompressorFactory decompressors);
