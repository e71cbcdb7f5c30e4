/*
 * Reads stored lightmap settings from fuzz bytes through the shared stored-object harness and then
 * asks them everything a renderer might: textures, decode values, probes and the lookups of the
 * Enlighten scene mapping. Hashes and instance IDs for those lookups come from the records just
 * read, so they reach the matching paths, while index loops also step just outside the range.
 * Results are dropped; the calls themselves are the test. The seeds are empty settings and a
 * filled set with a small mapping whose records refer to one another.
 */
#include "Fuzz/LightmapSettingsReadFuzzTarget.h"

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
    void UseReadSettings(Object& object)
    {
        LightmapSettings& settings = static_cast<LightmapSettings&>(object);
        // Comes before the queries so that they run on rebuilt settings.
        settings.Rebuild();
        // Goes one past each end: three lightmaps mean indices -1 to 3.
        for (int i = -1; i <= settings.GetLightmapTextureCount(); ++i)
            settings.GetLightmapTexture(i);
        settings.GetLightmapDecodeValues();
        settings.GetRealtimeLightmapDecodeValues();
        SphericalHarmonicsL2 probe;
        // Starts with no known tetrahedron.
        int hint = -1;
        settings.GetInterpolatedLightProbeInActiveSpace(Vector3f(0, 0, 0), hint, probe);
        settings.GetNonInterpolatedLightProbeInActiveSpace(0, probe);

        const EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
        // IDs are taken as read, so several records may share one or hold none that refers to a
        // live renderer.
        for (const EnlightenRendererInformation& record : mapping.GetRenderers())
        {
            const int id = record.renderer.GetInstanceID();
            mapping.GetRendererInformation(id);
            mapping.GetInputSystemHash(id);
            mapping.GetTerrainInstanceHash(id);
            int system = 0, x = 0, y = 0;
            mapping.GetTerrainMainChunkSystemId(system, id, &x, &y);
            EnlightenSceneMapping::GetDynamicLightmapSTInSystem(nullptr, record);
        }
        const int systems = int(mapping.GetSystems().size());
        // Includes -1 and one past the last system, for which there is no record.
        for (int s = -1; s <= systems; ++s)
        {
            const EnlightenRendererInformation* first = mapping.GetRenderersBegin(s);
            const int count = mapping.GetRenderersSize(s);
            // A null start skips the walk whatever the count says; otherwise the count bounds the
            // steps through the renderer records.
            for (int i = 0; first != nullptr && i < count; ++i)
                mapping.GetInstanceHash(first[i].renderer.GetInstanceID());
        }
        for (const EnlightenSystemInformation& system : mapping.GetSystems())
        {
            mapping.GetSystemAtlasForInputSystemHash(system.inputSystemHash);
            mapping.RadiositySystemExists(system.radiositySystemHash);
            int x = 0, y = 0;
            mapping.GetTerrainNumChunks(x, y, system.inputSystemHash);
            Vector4f st;
            // Pairs every system with every renderer, so the work grows with the product of both:
            // the full seed's 3 systems and 4 renderers make 12 calls.
            for (const EnlightenRendererInformation& record : mapping.GetRenderers())
                mapping.GetTerrainChunkUVST(st, record.renderer.GetInstanceID(), system.inputSystemHash);
        }
        dynamic_array<Hash128> hashes(kMemTempAlloc);
        mapping.GetRadiositySystemHashes(hashes);
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(settings, &again, 0);
    }

    // Made without registration; the caller owns it and deletes it.
    LightmapSettings* ProduceSettings()
    {
        return static_cast<LightmapSettings*>(Object::Produce(LightmapSettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateDeferRegistration));
    }

    // Sets the first byte alone, so different values give different hashes that are easy to
    // recognise in the stored bytes.
    Hash128 HashOf(uint8_t value)
    {
        Hash128 hash;
        hash.hashData.bytes[0] = value;
        return hash;
    }
}

void FuzzLightmapSettingsReadOnce(const uint8_t* bytes, size_t size)
{
    StartSerializedFileFuzzEngine();
    StoredFieldsLayout layout;
    FuzzStoredObjectOnce(bytes, size, LightmapSettings::GetClassIDStatic(), layout, &UseReadSettings);
}

std::vector<std::vector<uint8_t> > MakeLightmapSettingsReadSeeds()
{
    StartSerializedFileFuzzEngine();
    std::vector<std::vector<uint8_t> > seeds;
    LightmapSettings* empty = ProduceSettings();
    LightmapSettings* full = ProduceSettings();

    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.resize_initialized(3);
    full->SetLightmaps(lightmaps);
    EnlightenSceneMapping mapping;
    dynamic_array<EnlightenRendererInformation> renderers(kMemTempAlloc);
    for (int i = 0; i < 4; ++i)
    {
        EnlightenRendererInformation record;
        // The IDs come out as 2, 4, 6 and 2. The fourth record repeats the first one's renderer
        // and system under another instance hash, which gives the lookups a duplicate ID.
        record.renderer.SetInstanceID(2 * (i % 3) + 2);
        record.systemId = i % 3;
        record.instanceHash = HashOf(uint8_t(i));
        renderers.push_back(record);
    }
    dynamic_array<EnlightenSystemInformation> systems(kMemTempAlloc);
    for (int s = 0; s < 3; ++s)
    {
        EnlightenSystemInformation system;
        // Each system owns a run of one record starting at its own number: system 2 covers record
        // 2. The fourth record lies in no run.
        system.rendererIndex = unsigned(s);
        system.rendererSize = 1;
        system.atlasIndex = 0;
        // Spaced ranges keep the kinds of hash apart: instances 0 to 3, input systems 10 to 12,
        // radiosity systems 20 to 22, the atlas 30.
        system.inputSystemHash = HashOf(uint8_t(10 + s));
        system.radiositySystemHash = HashOf(uint8_t(20 + s));
        systems.push_back(system);
    }
    dynamic_array<EnlightenSystemAtlasInformation> atlases(kMemTempAlloc);
    // The single atlas that all three systems name with atlasIndex 0.
    atlases.push_back(EnlightenSystemAtlasInformation{ 256, HashOf(30), 0 });
    dynamic_array<EnlightenTerrainChunksInformation> chunks(kMemTempAlloc);
    chunks.push_back(EnlightenTerrainChunksInformation{ 1, 2, 1 });
    mapping.SetRenderers(renderers);
    mapping.SetSystems(systems);
    mapping.SetSystemAtlases(atlases);
    mapping.SetTerrainChunks(chunks);
    // Built after the arrays are in place and before the mapping is handed to the settings, so
    // what they receive is complete.
    mapping.BuildRemapTables();
    full->SetEnlightenSceneMapping(mapping);

    // Two objects times three readers make six seeds; the swapped bytes go to the byte-swapping
    // reader alone.
    for (LightmapSettings* settings : { empty, full })
    {
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        WriteObjectToVector(*settings, &stored, 0);
        const dynamic_array<uint8_t> swapped = WriteSwappedFields(*settings);
        for (uint8_t reader = 0; reader < kStoredFieldsReaderCount; ++reader)
            seeds.push_back(StoredFieldsSeed(reader, reader == kSwappingStreamReader ? swapped : stored));
    }
    // The seeds hold their own copies of the bytes, so the objects can go now.
    delete_object_internal_step2(empty);
    delete_object_internal_step2(full);
    return seeds;
}
