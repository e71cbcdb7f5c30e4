/*
 * Creates compressors and decompressors through installed factories, or builds LZMA ones itself
 * when none is installed. An installed factory has the last word: its null is returned without
 * falling back.
 */
#include "Runtime/Utilities/CompressionFactory.h"
#include <atomic>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LzmaCodec.h"

namespace
{
    std::atomic<CompressorFactory> s_Compressors{ nullptr };
    std::atomic<DecompressorFactory> s_Decompressors{ nullptr };
}

Compressor* CreateCompressor(CompressionType type, MemLabelId label)
{
    // Loaded once, so the pointer tested is the pointer called even if the factories change
    // meanwhile.
    CompressorFactory factory = s_Compressors.load();
    if (factory != nullptr)
        return factory(type, label);
    return type == kLzmaCompressionType ? ORLIM_NEW(LzmaCompressor, label)(label) : nullptr;
}

Decompressor* CreateDecompressor(CompressionType type, MemLabelId label)
{
    DecompressorFactory factory = s_Decompressors.load();
    if (factory != nullptr)
        return factory(type, label);
    return type == kLzmaCompressionType ? ORLIM_NEW(LzmaDecompressor, label)(label) : nullptr;
}

void SetCompressionFactories(CompressorFactory compressors, DecompressorFactory decompressors)
{
    // Storing null brings back the LZMA fallback.
    s_Compressors.store(compressors);
    s_Decompressors.store(decompressors);
}
