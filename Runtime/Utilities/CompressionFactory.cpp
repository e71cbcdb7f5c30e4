#include "Runtime/Utilities/CompressionFactory.h"
#include <atomic>

namespace
{
    std::atomic<CompressorFactory> s_Compressors{ nullptr };
    std::atomic<DecompressorFactory> s_Decompressors{ nullptr };
}

Compressor* CreateCompressor(CompressionType type, MemLabelId label)
{
    CompressorFactory factory = s_Compressors.load();
    return factory != nullptr ? factory(type, label) : nullptr;
}

Decompressor* CreateDecompressor(CompressionType type, MemLabelId label)
{
    DecompressorFactory factory = s_Decompressors.load();
    return factory != nullptr ? factory(type, label) : nullptr;
}

void SetCompressionFactories(CompressorFactory compressors, DecompressorFactory decompressors)
{
    s_Compressors.store(compressors);
    s_Decompressors.store(decompressors);
}
