/*
 * Stores four record arrays and one derived lookup, linked by index rather than by pointer: a
 * renderer record names its system, a system names a run of renderer records and an atlas, and a
 * terrain record names the first system of its chunk grid. Transfer moves the four arrays and
 * rebuilds the lookup after reading or remapping. Code that fills the renderer array through its
 * setter has to call BuildRemapTables itself before asking by instance ID. The array getters
 * return references to the live members, so later changes show through them.
 */
#pragma once

// The tables that tie the scene's renderers and terrains to realtime GI systems and
// to the atlases that pack the systems' realtime lightmaps. Indices inside the
// records come from scene files: every lookup checks them and answers "none" for a
// record that points outside its arrays.

#include <utility>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;

// Ties one renderer or terrain to its system. The pointer is to Object because the terrain lookups
// read a terrain's instance ID from the same field.
struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    // Scale in x and y, offset in z and w; the default is the identity.
    Vector4f dynamicLightmapSTInSystem = Vector4f(1, 1, 0, 0);
    // Index into m_Systems; the default -1 makes SystemAt answer null.
    int systemId = -1;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
        transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(systemId, "systemId");
        transfer.Transfer(instanceHash, "instanceHash");
    }
};

// Describes one system, whose ID is its position in m_Systems. Reordering that array would
// therefore break the systemId and firstSystemId values in the other records.
struct EnlightenSystemInformation
{
    // Start of a consecutive run in m_Renderers: index 4 with size 3 covers records 4, 5 and 6.
    // Renderers of one system must therefore be stored next to each other.
    unsigned rendererIndex = 0;
    unsigned rendererSize = 0;
    // Index into m_SystemAtlases; a negative value means no atlas, and GetSystemAtlas answers
    // null.
    int atlasIndex = -1;
    int atlasOffsetX = 0;
    int atlasOffsetY = 0;
    // The key by which systems are searched, also for terrain chunks; radiositySystemHash is a
    // separate value, which RadiositySystemExists and GetRadiositySystemHashes use.
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(inputSystemHash, "inputSystemHash");
        transfer.Transfer(radiositySystemHash, "radiositySystemHash");
    }
};

// Reached through a system's atlasIndex, so its position in m_SystemAtlases is its identity.
struct EnlightenSystemAtlasInformation
{
    int atlasSize = 0;
    Hash128 atlasHash;
    int firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize");
        transfer.Transfer(atlasHash, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId");
    }
};

// A terrain split into a grid of chunks with one system per chunk, numbered consecutively row by
// row. With firstSystemId 10 and three chunks in x, the chunk in column 1 of row 1 is system 10 +
// 1 * 3 + 1 = 14.
struct EnlightenTerrainChunksInformation
{
    int firstSystemId = 0;
    // A count below 1 in either direction makes GetTerrainChunkUVST skip the grid.
    int numChunksInX = 0;
    int numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

class EnlightenSceneMapping
{
public:
    // The instance ID comes first, as the sort key, and the index into m_Renderers second.
    typedef std::pair<int, int> InstanceIDToIndex;

    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }
    // Leaves m_RendererLookup as it was, so BuildRemapTables must follow before the next lookup by
    // instance ID.
    void SetRenderers(const dynamic_array<EnlightenRendererInformation>& records) { m_Renderers = records; }
    void SetSystems(const dynamic_array<EnlightenSystemInformation>& records) { m_Systems = records; }
    void SetSystemAtlases(const dynamic_array<EnlightenSystemAtlasInformation>& records) { m_SystemAtlases = records; }
    void SetTerrainChunks(const dynamic_array<EnlightenTerrainChunksInformation>& records) { m_TerrainChunks = records; }
    void Clear();

    // Sorted (instance ID, record) pairs; a renderer named twice keeps its first record.
    void BuildRemapTables();

    // Pointers returned by this and the other lookups refer into the arrays and last only until
    // those are changed or cleared.
    const EnlightenRendererInformation* GetRendererInformation(int instanceID) const;
    Hash128 GetInstanceHash(int instanceID) const;
    Hash128 GetInputSystemHash(int instanceID) const;
    Hash128 GetRadiosityHashForRenderer(const Object* object) const;
    const EnlightenRendererInformation* GetRenderersBegin(int systemIndex) const;
    int GetRenderersSize(int systemIndex) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& hashes) const;
    int GetSystemIdFromInputSystemHash(const Hash128& hash) const;
    bool RadiositySystemExists(const Hash128& hash) const;
    const EnlightenSystemInformation* GetEnlightenSystemForInputSystemHash(const Hash128& hash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlasForInputSystemHash(const Hash128& hash) const;
    bool GetTerrainMainChunkSystemId(int& systemId, int terrainInstanceID, int* numChunksInX = nullptr, int* numChunksInY = nullptr) const;
    Hash128 GetTerrainInstanceHash(int terrainInstanceID) const;
    bool GetTerrainChunkUVST(Vector4f& st, int terrainInstanceID, const Hash128& inputSystemHash) const;
    bool GetTerrainNumChunks(int& x, int& y, const Hash128& inputSystemHash) const;
    // Static because it needs just the record and the renderer, not the tables.
    static Vector4f GetDynamicLightmapSTInSystem(const BaseRenderer* renderer, const EnlightenRendererInformation& record);

    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Renderers, "m_Renderers");
        transfer.Transfer(m_Systems, "m_Systems");
        transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
        transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
        // Reading replaces the records and remapping can change the instance IDs, and with them
        // the sort order. Transfers that do neither leave the lookup valid and skip the work.
        if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
            BuildRemapTables();
    }

private:
    const EnlightenSystemInformation* SystemAt(int index) const;
    // The first record of the chunk grid's first system when it names the terrain.
    const EnlightenRendererInformation* TerrainRecordOfChunks(const EnlightenTerrainChunksInformation& chunks, int terrainInstanceID) const;

    dynamic_array<EnlightenRendererInformation> m_Renderers{kMemRenderer};
    dynamic_array<EnlightenSystemInformation> m_Systems{kMemRenderer};
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases{kMemRenderer};
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks{kMemRenderer};
    // Derived from m_Renderers and left out of Transfer. Each second value must be a valid index
    // into m_Renderers, because GetRendererInformation uses it without a range check.
    dynamic_array<InstanceIDToIndex> m_RendererLookup{kMemRenderer};
};
