/*
 * Answers lookups from renderers, terrains and system hashes to the realtime GI records of a
 * scene. A renderer query goes from an instance ID through the sorted m_RendererLookup to a
 * record, and from the record's systemId through SystemAt to a system. Terrain queries scan the
 * chunk grids instead and recognise a grid by the first renderer record of its first system.
 * BuildRemapTables has to run after the renderer records change, because the lookup stores indices
 * into them. A failed lookup yields null, -1, 0, false or a default Hash128, which lets the
 * queries be chained.
 */
#include "Runtime/Graphics/EnlightenSceneMapping.h"
#include <algorithm>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/BaseRenderer.h"

// The lookup goes together with the records, since its indices would otherwise point into an
// emptied array.
void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererLookup.clear();
}

void EnlightenSceneMapping::BuildRemapTables()
{
    m_RendererLookup.clear();
    m_RendererLookup.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.push_back(InstanceIDToIndex(m_Renderers[i].renderer.GetInstanceID(), int(i)));
    // Stability matters: pairs with equal IDs stay in record order, so the unique step below keeps
    // the lowest index. Records with IDs 7, 3, 7 give (7,0), (3,1), (7,2), sort to (3,1), (7,0),
    // (7,2) and end as (3,1), (7,0).
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
                     [](const InstanceIDToIndex& a, const InstanceIDToIndex& b) { return a.first < b.first; });
    auto last = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                            [](const InstanceIDToIndex& a, const InstanceIDToIndex& b) { return a.first == b.first; });
    m_RendererLookup.resize_uninitialized(size_t(last - m_RendererLookup.begin()));
}

// Every system index read from a record passes through here, so -1 and indices past the end both
// become null.
const EnlightenSystemInformation* EnlightenSceneMapping::SystemAt(int index) const
{
    return index >= 0 && size_t(index) < m_Systems.size() ? &m_Systems[size_t(index)] : nullptr;
}

// Binary search, valid only while m_RendererLookup is sorted by ID and matches m_Renderers. The
// pointer refers into m_Renderers, so it must not be kept across a change of the records.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererInformation(int instanceID) const
{
    auto it = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(), instanceID,
                               [](const InstanceIDToIndex& entry, int id) { return entry.first < id; });
    // lower_bound stops at the first ID not below the wanted one, which may be a different, larger
    // ID.
    if (it == m_RendererLookup.end() || it->first != instanceID)
        return nullptr;
    return &m_Renderers[size_t(it->second)];
}

Hash128 EnlightenSceneMapping::GetInstanceHash(int instanceID) const
{
    const EnlightenRendererInformation* record = GetRendererInformation(instanceID);
    return record != nullptr ? record->instanceHash : Hash128();
}

// Takes two steps, ID to record and record to system; a miss in either gives the default hash.
Hash128 EnlightenSceneMapping::GetInputSystemHash(int instanceID) const
{
    const EnlightenRendererInformation* record = GetRendererInformation(instanceID);
    const EnlightenSystemInformation* system = record != nullptr ? SystemAt(record->systemId) : nullptr;
    return system != nullptr ? system->inputSystemHash : Hash128();
}

Hash128 EnlightenSceneMapping::GetRadiosityHashForRenderer(const Object* object) const
{
    // A null object is looked up as ID 0, so it finds something only if a record is stored under
    // that ID.
    const EnlightenRendererInformation* record = GetRendererInformation(object != nullptr ? object->GetInstanceID() : 0);
    const EnlightenSystemInformation* system = record != nullptr ? SystemAt(record->systemId) : nullptr;
    return system != nullptr ? system->radiositySystemHash : Hash128();
}

// A system whose rendererSize is 0 can still get a non-null pointer here, so callers need
// GetRenderersSize before reading through it.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRenderersBegin(int systemIndex) const
{
    const EnlightenSystemInformation* system = SystemAt(systemIndex);
    if (system == nullptr || system->rendererIndex >= m_Renderers.size())
        return nullptr;
    return &m_Renderers[system->rendererIndex];
}

int EnlightenSceneMapping::GetRenderersSize(int systemIndex) const
{
    const EnlightenSystemInformation* system = SystemAt(systemIndex);
    // This test also keeps the unsigned subtraction below from wrapping. With 10 records,
    // rendererIndex 8 and rendererSize 5, the result is min(5, 2) = 2.
    if (system == nullptr || system->rendererIndex >= m_Renderers.size())
        return 0;
    // A damaged size never reaches past the records.
    return int(std::min<size_t>(system->rendererSize, m_Renderers.size() - system->rendererIndex));
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& hashes) const
{
    // The elements need no initial value because the loop writes each of them; position i holds
    // the hash of system i.
    hashes.resize_uninitialized(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        hashes[i] = m_Systems[i].radiositySystemHash;
}

// A linear scan: when two systems share an input hash, the lower index wins.
int EnlightenSceneMapping::GetSystemIdFromInputSystemHash(const Hash128& hash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == hash)
            return int(i);
    return -1;
}

bool EnlightenSceneMapping::RadiositySystemExists(const Hash128& hash) const
{
    for (const EnlightenSystemInformation& system : m_Systems)
        if (system.radiositySystemHash == hash)
            return true;
    return false;
}

const EnlightenSystemInformation* EnlightenSceneMapping::GetEnlightenSystemForInputSystemHash(const Hash128& hash) const
{
    // A miss arrives as -1, which SystemAt turns into null.
    return SystemAt(GetSystemIdFromInputSystemHash(hash));
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || system->atlasIndex < 0 || size_t(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlasForInputSystemHash(const Hash128& hash) const
{
    return GetSystemAtlas(GetEnlightenSystemForInputSystemHash(hash));
}

const EnlightenRendererInformation* EnlightenSceneMapping::TerrainRecordOfChunks(const EnlightenTerrainChunksInformation& chunks,
                                                                                 int terrainInstanceID) const
{
    const EnlightenRendererInformation* first = GetRenderersBegin(chunks.firstSystemId);
    // The size test is needed because the pointer for an empty system would show a record
    // belonging to some other system.
    if (first == nullptr || GetRenderersSize(chunks.firstSystemId) == 0 || first->renderer.GetInstanceID() != terrainInstanceID)
        return nullptr;
    return first;
}

// The outputs are written only on success, from the first grid that matches; the two count
// pointers may be null.
bool EnlightenSceneMapping::GetTerrainMainChunkSystemId(int& systemId, int terrainInstanceID, int* numChunksInX, int* numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        if (TerrainRecordOfChunks(chunks, terrainInstanceID) == nullptr)
            continue;
        systemId = chunks.firstSystemId;
        if (numChunksInX != nullptr)
            *numChunksInX = chunks.numChunksInX;
        if (numChunksInY != nullptr)
            *numChunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

Hash128 EnlightenSceneMapping::GetTerrainInstanceHash(int terrainInstanceID) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
        if (const EnlightenRendererInformation* terrain = TerrainRecordOfChunks(chunks, terrainInstanceID))
            return terrain->instanceHash;
    // A terrain without a matching chunk grid may still have a plain renderer record.
    return GetInstanceHash(terrainInstanceID);
}

// Finds which chunk of the terrain uses the given system and returns that chunk's scale (x, y) and
// offset (z, w) within the whole terrain.
bool EnlightenSceneMapping::GetTerrainChunkUVST(Vector4f& st, int terrainInstanceID, const Hash128& inputSystemHash) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        const int x = chunks.numChunksInX, y = chunks.numChunksInY;
        if (x < 1 || y < 1 || TerrainRecordOfChunks(chunks, terrainInstanceID) == nullptr)
            continue;
        // The counts come from stored data, so the product is taken in 64 bits. A huge count costs
        // little, as the loop breaks at the first index past m_Systems.
        const int64_t count = int64_t(x) * int64_t(y);
        for (int64_t j = 0; j < count; ++j)
        {
            const int64_t index = int64_t(chunks.firstSystemId) + j;
            const EnlightenSystemInformation* system = index < int64_t(m_Systems.size()) ? SystemAt(int(index)) : nullptr;
            if (system == nullptr)
                break;
            if (system->inputSystemHash != inputSystemHash)
                continue;
            // Chunks are numbered row by row along x. In a 3 by 2 grid, j = 4 is column 1, row 1,
            // giving scale (1/3, 1/2) and offset (1/3, 1/2).
            st = Vector4f(1.0f / float(x), 1.0f / float(y), float(j % x) / float(x), float(j / x) / float(y));
            return true;
        }
    }
    return false;
}

// Matches the hash of a grid's first system alone; the hash of a later chunk gives false and
// leaves x and y as they were.
bool EnlightenSceneMapping::GetTerrainNumChunks(int& x, int& y, const Hash128& inputSystemHash) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        const EnlightenSystemInformation* first = SystemAt(chunks.firstSystemId);
        if (first == nullptr || first->inputSystemHash != inputSystemHash)
            continue;
        x = chunks.numChunksInX;
        y = chunks.numChunksInY;
        return true;
    }
    return false;
}

Vector4f EnlightenSceneMapping::GetDynamicLightmapSTInSystem(const BaseRenderer* renderer, const EnlightenRendererInformation& record)
{
    // Outside a static batch the coordinates are still the renderer's own, so the recorded
    // transform applies unchanged.
    if (renderer == nullptr || renderer->GetStaticBatchIndex() == 0)
        return record.dynamicLightmapSTInSystem;
    // Static batching baked the renderer's own scale/offset into its coordinates.
    const Vector4f& r = renderer->GetLightmapST(kDynamicLightmap);
    const Vector4f& i = record.dynamicLightmapSTInSystem;
    // Undoes r and then applies i in one transform. With r = (0.5, 0.5, 0.25, 0) and i = (0.25,
    // 0.25, 0.5, 0.5) the scale is 0.5 and the x offset 0.5 - 0.25 * 0.5 = 0.375; a baked 0.5u +
    // 0.25 then maps to 0.25u + 0.5, as i asks.
    const float sx = i.x / r.x, sy = i.y / r.y;
    return Vector4f(sx, sy, i.z - r.z * sx, i.w - r.w * sy);
}
