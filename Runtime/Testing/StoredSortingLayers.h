#pragma once

// Gives a tag manager the sorting layers a test names, the way loading gives them: its
// stored form (tags, the 32 layer names, the sorting layers) read by the stream reader.

#include <string>
#include <vector>
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

struct StoredTags
{
    std::vector<std::string> tags;
    std::vector<std::string> layers = std::vector<std::string>(32);
    std::vector<SortingLayerEntry> sortingLayers;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tags, "tags");
        transfer.Transfer(layers, "layers");
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
};

inline void ReadStoredSortingLayers(TagManager& tags, const std::vector<SortingLayerEntry>& layers)
{
    StoredTags stored;
    stored.sortingLayers = layers;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    {
        MemoryCacheWriter sink(data);
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
        cache.InitWrite(sink);
        stored.Transfer(writer);
        cache.CompleteWriting();
    }
    MemoryCacheReader source(data);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0, kMemTempAlloc);
    cache.InitRead(source, 0, data.size());
    tags.VirtualRedirectTransfer(reader);
    cache.End();
}
