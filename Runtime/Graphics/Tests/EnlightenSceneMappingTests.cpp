// The realtime GI scene mapping: lookups by renderer and by system hash, the terrain
// chunk grids, and records from damaged files that point outside their arrays.
#include <gtest/gtest.h>
#include "Runtime/Graphics/EnlightenSceneMapping.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
    // Runs the mapping's own Transfer into memory. CompleteWriting has to come before the array is
    // returned, as it ends the cached write.
    dynamic_array<uint8_t> WriteMapping(EnlightenSceneMapping& mapping)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        MemoryCacheWriter sink(data);
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
        cache.InitWrite(sink);
        mapping.Transfer(writer);
        cache.CompleteWriting();
        return data;
    }

    // The counterpart of WriteMapping: the same Transfer, this time fed from the whole array.
    void ReadMapping(EnlightenSceneMapping& mapping, const dynamic_array<uint8_t>& data)
    {
        MemoryCacheReader source(data);
        StreamedBinaryRead<false> reader;
        CachedReader& cache = reader.Init(0, kMemTempAlloc);
        cache.InitRead(source, 0, data.size());
        mapping.Transfer(reader);
        cache.End();
    }

    Hash128 MappingHashOf(uint8_t value)
    {
        Hash128 hash;
        hash.hashData.bytes[0] = value;
        // Sets a second byte so that even value 0 differs from the default hash, which the lookups
        // return when they find nothing.
        hash.hashData.bytes[15] = 0x80;
        return hash;
    }

    EnlightenRendererInformation RendererRecord(int instanceID, int system, uint8_t hash)
    {
        EnlightenRendererInformation record;
        record.renderer.SetInstanceID(instanceID);
        record.systemId = system;
        record.instanceHash = MappingHashOf(hash);
        return record;
    }

    // A system names a run of renderer records by first index and length. Its radiosity hash is
    // the input value plus 100, so a lookup that mixes up the two kinds of hash is caught.
    EnlightenSystemInformation SystemRecord(unsigned first, unsigned size, int atlas, uint8_t input)
    {
        EnlightenSystemInformation system;
        system.rendererIndex = first;
        system.rendererSize = size;
        system.atlasIndex = atlas;
        system.inputSystemHash = MappingHashOf(input);
        system.radiositySystemHash = MappingHashOf(uint8_t(input + 100));
        return system;
    }

    // A renderer (ID 10) named twice, a terrain (ID 20) split into 2 x 3 chunk systems,
    // and one system whose indices point outside every array.
    EnlightenSceneMapping MakeMapping()
    {
        dynamic_array<EnlightenRendererInformation> renderers(kMemTempAlloc);
        renderers.push_back(RendererRecord(10, 0, 1));
        renderers.push_back(RendererRecord(10, 1, 2));
        renderers.push_back(RendererRecord(20, 1, 3));
        // Names system 99 although only eight systems exist.
        renderers.push_back(RendererRecord(30, 99, 4));
        dynamic_array<EnlightenSystemInformation> systems(kMemTempAlloc);
        systems.push_back(SystemRecord(0, 1, 0, 50));
        // Systems 1 to 6 are the terrain's chunks, with input hashes 60 to 65. All of them point
        // at renderer record 2, the terrain itself.
        for (int j = 0; j < 6; ++j)
            systems.push_back(SystemRecord(2, 1, 0, uint8_t(60 + j)));
        systems.push_back(SystemRecord(400, 7, 42, 70));
        dynamic_array<EnlightenSystemAtlasInformation> atlases(kMemTempAlloc);
        atlases.push_back(EnlightenSystemAtlasInformation{ 512, MappingHashOf(9), 0 });
        dynamic_array<EnlightenTerrainChunksInformation> chunks(kMemTempAlloc);
        // First system, chunks in X, chunks in Y: this grid covers systems 1 to 6. The next one
        // starts at system 7 and claims 10^12 chunks, more than a 32-bit integer can count.
        chunks.push_back(EnlightenTerrainChunksInformation{ 1, 2, 3 });
        chunks.push_back(EnlightenTerrainChunksInformation{ 7, 1000000, 1000000 });
        EnlightenSceneMapping mapping;
        mapping.SetRenderers(renderers);
        mapping.SetSystems(systems);
        mapping.SetSystemAtlases(atlases);
        mapping.SetTerrainChunks(chunks);
        // Must follow SetRenderers, because the lookup by renderer ID goes through the tables
        // built here.
        mapping.BuildRemapTables();
        return mapping;
    }
}

TEST(EnlightenSceneMapping, ARendererNamedTwiceIsFoundByItsFirstRecord)
{
    const EnlightenSceneMapping mapping = MakeMapping();
    ASSERT_NE(mapping.GetRendererInformation(10), nullptr);
    // Both records of ID 10 are valid, so the address shows which one was taken. The first leads
    // to system 0 and its input hash 50; the second would lead to system 1 and 60.
    EXPECT_EQ(mapping.GetRendererInformation(10), &mapping.GetRenderers()[0]);
    EXPECT_EQ(mapping.GetInstanceHash(10), MappingHashOf(1));
    EXPECT_EQ(mapping.GetInputSystemHash(10), MappingHashOf(50));
    EXPECT_EQ(mapping.GetRendererInformation(11), nullptr);
    EXPECT_EQ(mapping.GetInstanceHash(11), Hash128());
    EXPECT_EQ(mapping.GetRadiosityHashForRenderer(nullptr), Hash128());
}

TEST(EnlightenSceneMapping, LookupsByHashAndSystemIndex)
{
    const EnlightenSceneMapping mapping = MakeMapping();
    // 63 is the fourth chunk hash, 60 + 3, and so belongs to system 1 + 3 = 4.
    EXPECT_EQ(mapping.GetSystemIdFromInputSystemHash(MappingHashOf(63)), 4);
    EXPECT_EQ(mapping.GetSystemIdFromInputSystemHash(MappingHashOf(99)), -1);
    EXPECT_TRUE(mapping.RadiositySystemExists(MappingHashOf(150)));
    EXPECT_FALSE(mapping.RadiositySystemExists(MappingHashOf(50)));
    EXPECT_EQ(mapping.GetSystemAtlasForInputSystemHash(MappingHashOf(50)), &mapping.GetSystemAtlases()[0]);
    EXPECT_EQ(mapping.GetSystemAtlas(nullptr), nullptr);
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping.GetRadiositySystemHashes(hashes);
    ASSERT_EQ(hashes.size(), 8u);
    // Hashes come out in system order: system 2 has input 61 and radiosity hash 161.
    EXPECT_EQ(hashes[2], MappingHashOf(161));

    const int systemCount = int(mapping.GetSystems().size());
    // The indices just outside both ends of the array.
    for (int index : { -1, systemCount })
    {
        EXPECT_EQ(mapping.GetRenderersBegin(index), nullptr) << index;
        EXPECT_EQ(mapping.GetRenderersSize(index), 0) << index;
    }
    // System 1 starts at record 2 and holds one record.
    EXPECT_EQ(mapping.GetRenderersBegin(1), &mapping.GetRenderers()[2]);
    EXPECT_EQ(mapping.GetRenderersSize(1), 1);
}

TEST(EnlightenSceneMapping, RecordsPointingOutsideTheirArraysFindNothing)
{
    const EnlightenSceneMapping mapping = MakeMapping();
    EXPECT_EQ(mapping.GetInputSystemHash(30), Hash128()) << "system 99 does not exist";
    // System 7 claims seven records from index 400, while there are four.
    EXPECT_EQ(mapping.GetRenderersBegin(7), nullptr) << "its first record lies past the records";
    EXPECT_EQ(mapping.GetRenderersSize(7), 0);
    EXPECT_EQ(mapping.GetSystemAtlasForInputSystemHash(MappingHashOf(70)), nullptr) << "atlas 42 does not exist";
    Vector4f st;
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(st, 0, MappingHashOf(70))) << "a huge grid past the systems ends the walk";
    int system = -1;
    EXPECT_FALSE(mapping.GetTerrainMainChunkSystemId(system, 0));
}

TEST(EnlightenSceneMapping, TerrainChunksMapToTheirPlaceInTheGrid)
{
    const EnlightenSceneMapping mapping = MakeMapping();
    Vector4f st;
    // Hash 64 is chunk 4 of the grid. Chunks run along X first, so it sits at x = 4 % 2 = 0 and y
    // = 4 / 2 = 2. The scale is 1/2 by 1/3 and the offset 0 and 2/3.
    ASSERT_TRUE(mapping.GetTerrainChunkUVST(st, 20, MappingHashOf(64)));
    EXPECT_FLOAT_EQ(st.x, 0.5f);
    EXPECT_FLOAT_EQ(st.y, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(st.z, 0.0f);
    EXPECT_FLOAT_EQ(st.w, 2.0f / 3.0f);
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(st, 10, MappingHashOf(64))) << "another object's chunks";
    int system = -1, x = 0, y = 0;
    ASSERT_TRUE(mapping.GetTerrainMainChunkSystemId(system, 20, &x, &y));
    EXPECT_EQ(system, 1);
    // Checks both counts in one number: 2 chunks in X and 3 in Y give 23.
    EXPECT_EQ(x * 10 + y, 23);
    EXPECT_EQ(mapping.GetTerrainInstanceHash(20), MappingHashOf(3));
    EXPECT_EQ(mapping.GetTerrainInstanceHash(10), MappingHashOf(1)) << "not a terrain: the renderer's own record";
    ASSERT_TRUE(mapping.GetTerrainNumChunks(x, y, MappingHashOf(60)));
    EXPECT_FALSE(mapping.GetTerrainNumChunks(x, y, MappingHashOf(61))) << "only the first chunk's system is compared";
}

TEST(EnlightenSceneMapping, AReadMappingFindsItsRenderersAndAnUnbatchedRendererKeepsItsScaleOffset)
{
    EnlightenSceneMapping mapping = MakeMapping();
    const dynamic_array<uint8_t> bytes = WriteMapping(mapping);
    EnlightenSceneMapping read;
    ReadMapping(read, bytes);
    ASSERT_EQ(read.GetRenderers().size(), 4u);
    // BuildRemapTables is not called on the mapping that was read, so this lookup works only if
    // reading builds the table.
    EXPECT_EQ(read.GetRendererInformation(20), &read.GetRenderers()[2]) << "the lookup table is built by the read";
    EXPECT_EQ(read.GetTerrainChunks()[0].numChunksInY, 3);

    EnlightenRendererInformation record = RendererRecord(1, 0, 0);
    record.dynamicLightmapSTInSystem = Vector4f(0.2f, 0.2f, 0.1f, 0.1f);
    // Without a renderer there is no batch to look into, and the scale and offset stored in the
    // record come back unchanged.
    EXPECT_EQ(EnlightenSceneMapping::GetDynamicLightmapSTInSystem(nullptr, record), record.dynamicLightmapSTInSystem);
}
