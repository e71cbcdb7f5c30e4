/*
 * Loads hashed GI objects from a folder, files them in maps by hash and releases them on removal.
 * Each kind has two records: a map that owns the objects and a sorted hash array that is compared
 * with what a scene wants. The two are changed separately: purging edits only the hashes, and
 * removing by hash edits only the map, so a caller dropping an entry needs both. The data structs
 * have no destructor that frees anything, so ReleaseData has to run before an entry is erased.
 */
#include "Runtime/GI/RadiosityDataManager.h"

#include <cstring>
#include "Runtime/GI/ChartMask.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/RadiosityNormalTexture.h"

namespace
{
    // The player runs the one solver whose files carry the "sse" postfix.
    const int kPlayerSolverType = -1;

    // Takes the pointer by reference so that the member itself becomes null and no released object
    // stays reachable through the struct.
    template<class T>
    void ReleaseMember(T*& member)
    {
        ReleaseGIData(member);
        member = nullptr;
    }
}

// The object's type alone selects the member, which lets AddSystemMember serve every system kind.
// A new kind needs a field, a specialisation in both groups and a line in ReleaseData. The
// specialisations must stand before the first use that would instantiate the template.
template<> bool AddDataToStruct(SystemCoreData& d, Enlighten::InputWorkspace* o) { d.inputWorkspace = o; return true; }
template<> bool AddDataToStruct(SystemCoreData& d, Enlighten::PrecomputedVisibilityData* o) { d.visibilityData = o; return true; }
template<> bool AddDataToStruct(SystemCoreData& d, Enlighten::RadSystemCore* o) { d.systemCore = o; return true; }
template<> bool AddDataToStruct(SystemCoreData& d, Enlighten::TextureAlbedoWorkspaceMaterialData* o) { d.albedoWorkspaceMaterialData = o; return true; }
template<> bool AddDataToStruct(SystemCoreData& d, RadiosityNormalTexture* o) { d.normalTexture = o; return true; }
template<> bool AddDataToStruct(SystemCoreData& d, ChartMask* o) { d.chartMask = o; return true; }
template<> bool HasDataInStruct<Enlighten::InputWorkspace>(const SystemCoreData& d) { return d.inputWorkspace != nullptr; }
template<> bool HasDataInStruct<Enlighten::PrecomputedVisibilityData>(const SystemCoreData& d) { return d.visibilityData != nullptr; }
template<> bool HasDataInStruct<Enlighten::RadSystemCore>(const SystemCoreData& d) { return d.systemCore != nullptr; }
template<> bool HasDataInStruct<Enlighten::TextureAlbedoWorkspaceMaterialData>(const SystemCoreData& d) { return d.albedoWorkspaceMaterialData != nullptr; }
template<> bool HasDataInStruct<RadiosityNormalTexture>(const SystemCoreData& d) { return d.normalTexture != nullptr; }
template<> bool HasDataInStruct<ChartMask>(const SystemCoreData& d) { return d.chartMask != nullptr; }

void SystemCoreData::ReleaseData()
{
    ReleaseMember(inputWorkspace);
    ReleaseMember(visibilityData);
    ReleaseMember(systemCore);
    ReleaseMember(albedoWorkspaceMaterialData);
    ReleaseMember(normalTexture);
    ReleaseMember(chartMask);
    ReleaseTextureData();
}

void SystemCoreData::ReleaseTextureData()
{
    Geo::AlignedFree(albedoTextureData);
    Geo::AlignedFree(emissiveTextureData);
    albedoTextureData = emissiveTextureData = nullptr;
}

// Makes both buffers together, zeroed and 16-byte aligned, at the size the system core reports: 64
// x 32 texels give 8192 bytes each. The size is asked for before the old buffers go, so a failed
// query leaves them alone. Success replaces them, and pointers taken earlier become invalid. If
// just one allocation fails the result is false, but the other buffer is kept.
bool SystemCoreData::AllocateTextureData()
{
    int width = 0, height = 0;
    if (!Enlighten::GetTextureAlbedoSize(systemCore, width, height))
        return false;
    ReleaseTextureData();
    const size_t bytes = size_t(width) * size_t(height) * 4;
    albedoTextureData = static_cast<uint8_t*>(Geo::AlignedMalloc(bytes, 16));
    emissiveTextureData = static_cast<uint8_t*>(Geo::AlignedMalloc(bytes, 16));
    if (albedoTextureData != nullptr)
        memset(albedoTextureData, 0, bytes);
    if (emissiveTextureData != nullptr)
        memset(emissiveTextureData, 0, bytes);
    return albedoTextureData != nullptr && emissiveTextureData != nullptr;
}

// The first request for either texture creates both. The result is null when the size query or the
// allocation failed, so check it before writing.
uint8_t* SystemCoreData::GetAlbedoTextureData()
{
    if (albedoTextureData == nullptr)
        AllocateTextureData();
    return albedoTextureData;
}

uint8_t* SystemCoreData::GetEmissiveTextureData()
{
    if (emissiveTextureData == nullptr)
        AllocateTextureData();
    return emissiveTextureData;
}

bool SystemCoreData::GetAlbedoSize(int& width, int& height) const
{
    return Enlighten::GetTextureAlbedoSize(systemCore, width, height);
}

void ProbeSetCoreData::ReleaseData()
{
    ReleaseMember(core);
}

void CubeMapCoreData::ReleaseData()
{
    ReleaseMember(core);
}

RadiosityDataManager::RadiosityDataManager()
    : m_SystemHashes(kMemGI), m_ProbeSetHashes(kMemGI), m_PendingProbeSetHashes(kMemGI), m_CubeMapHashes(kMemGI)
{
}

// Needed because destroying the maps would free only the structs, not the objects they point to.
RadiosityDataManager::~RadiosityDataManager()
{
    Clear();
}

template<class T>
bool RadiosityDataManager::AddSystemMember(const std::string& folder, const Hash128& hash)
{
    T* object = nullptr;
    // The read comes before the map is indexed, since operator[] creates a missing entry: a failed
    // read must not leave an empty system behind.
    if (!ReadHashedData(&object, folder, hash, kPlayerSolverType))
        return false;
    AddDataToStruct(m_Systems[hash], object);
    return true;
}

bool RadiosityDataManager::AddInputWorkspace(const std::string& folder, const Hash128& hash)
{
    return AddSystemMember<Enlighten::InputWorkspace>(folder, hash);
}

bool RadiosityDataManager::AddVisibilityData(const std::string& folder, const Hash128& hash)
{
    return AddSystemMember<Enlighten::PrecomputedVisibilityData>(folder, hash);
}

bool RadiosityDataManager::AddAlbedoData(const std::string& folder, const Hash128& hash)
{
    return AddSystemMember<Enlighten::TextureAlbedoWorkspaceMaterialData>(folder, hash);
}

// The hash is recorded only once all three objects are in, so m_SystemHashes does not name a
// half-loaded system from here. If the core fails to load, nothing is changed.
bool RadiosityDataManager::AddRadiosityData(const std::string& folder, const Hash128& hash)
{
    if (!AddSystemMember<Enlighten::RadSystemCore>(folder, hash))
        return false;
    if (!AddSystemMember<RadiosityNormalTexture>(folder, hash) || !AddSystemMember<ChartMask>(folder, hash))
    {
        // Drops the whole entry, including an input workspace, visibility or albedo data added
        // earlier under the same hash, not just the core loaded above.
        RemoveSystemCoreData(hash);
        return false;
    }
    m_SystemHashes.push_back(hash);
    return true;
}

bool RadiosityDataManager::AddProbeSetData(const std::string& folder, const Hash128& hash)
{
    Enlighten::RadProbeSetCore* core = nullptr;
    if (!ReadHashedData(&core, folder, hash, kPlayerSolverType))
        return false;
    m_ProbeSets[hash].core = core;
    // The data can be looked up at once, but the hash waits in the pending list until
    // AppendPendingProbeSets; before that, PurgeProbeSets does not see it.
    m_PendingProbeSetHashes.push_back(hash);
    return true;
}

bool RadiosityDataManager::AddCubeMapData(const std::string& folder, const Hash128& hash, int tag, const Matrix4x4f& transform)
{
    Enlighten::RadCubeMapCore* core = nullptr;
    if (!ReadHashedData(&core, folder, hash, kPlayerSolverType))
        return false;
    CubeMapCoreData& entry = m_CubeMaps[hash];
    entry.core = core;
    entry.transform = transform;
    // The tag lives only in the hash record, the transform only in the map entry.
    m_CubeMapHashes.push_back({hash, tag});
    return true;
}

// Sorts the pending hashes before handing over the range, then empties the list so that a second
// call does not add them again.
void RadiosityDataManager::AppendPendingProbeSets()
{
    m_PendingProbeSetHashes.sort();
    m_ProbeSetHashes.insert(m_PendingProbeSetHashes.begin(), m_PendingProbeSetHashes.end());
    m_PendingProbeSetHashes.clear();
}

// Null when the hash is unknown. Map entries do not move when others are added or erased, so the
// pointer holds until this entry is removed or the systems are cleared.
SystemCoreData* RadiosityDataManager::GetSystemData(const Hash128& hash)
{
    SystemMap::iterator found = m_Systems.find(hash);
    return found != m_Systems.end() ? &found->second : nullptr;
}

const SystemCoreData* RadiosityDataManager::GetSystemData(const Hash128& hash) const
{
    SystemMap::const_iterator found = m_Systems.find(hash);
    return found != m_Systems.end() ? &found->second : nullptr;
}

const ProbeSetCoreData* RadiosityDataManager::GetProbeSetData(const Hash128& hash) const
{
    ProbeSetMap::const_iterator found = m_ProbeSets.find(hash);
    return found != m_ProbeSets.end() ? &found->second : nullptr;
}

CubeMapCoreData* RadiosityDataManager::GetCubeMapData(const Hash128& hash)
{
    CubeMapMap::iterator found = m_CubeMaps.find(hash);
    return found != m_CubeMaps.end() ? &found->second : nullptr;
}

const CubeMapCoreData* RadiosityDataManager::GetCubeMapData(const Hash128& hash) const
{
    CubeMapMap::const_iterator found = m_CubeMaps.find(hash);
    return found != m_CubeMaps.end() ? &found->second : nullptr;
}

// Copies the struct's pointers, not the objects. The manager still owns them, so the copy must not
// be released and goes stale once the entry is removed. On a miss out is left as it was.
bool RadiosityDataManager::FindSystemCoreData(const Hash128& hash, SystemCoreData& out) const
{
    const SystemCoreData* found = GetSystemData(hash);
    if (found != nullptr)
        out = *found;
    return found != nullptr;
}

// An unknown hash is ignored. The hash stays in m_SystemHashes if it was there; PurgeSystems or a
// clear takes it out.
void RadiosityDataManager::RemoveSystemCoreData(const Hash128& hash)
{
    SystemMap::iterator found = m_Systems.find(hash);
    if (found == m_Systems.end())
        return;
    found->second.ReleaseData();
    m_Systems.erase(found);
}

void RadiosityDataManager::RemoveProbeSetData(const Hash128& hash)
{
    ProbeSetMap::iterator found = m_ProbeSets.find(hash);
    if (found == m_ProbeSets.end())
        return;
    found->second.ReleaseData();
    m_ProbeSets.erase(found);
}

void RadiosityDataManager::RemoveCubeMapData(const Hash128& hash)
{
    CubeMapMap::iterator found = m_CubeMaps.find(hash);
    if (found == m_CubeMaps.end())
        return;
    found->second.ReleaseData();
    m_CubeMaps.erase(found);
}

namespace
{
    // Drops the held hashes that the comparison lists for removal. The list is complete before the
    // first removal, so held does not change while it is being compared. The functor yields the
    // hash of an element, which lets plain hashes and tagged cube map hashes share this code.
    template<class T>
    void Purge(SortedHashArray<T>& held, const SortedHashArray<Hash128>& wanted)
    {
        JobArray<Hash128, T> jobs;
        CompareHashes(held, wanted, jobs);
        for (const T& removed : jobs.removeJobs)
            held.remove(DefaultHashFunctor<T>()(removed));
    }
}

void RadiosityDataManager::PurgeSystems(const SortedHashArray<Hash128>& wanted) { Purge(m_SystemHashes, wanted); }
void RadiosityDataManager::PurgeProbeSets(const SortedHashArray<Hash128>& wanted) { Purge(m_ProbeSetHashes, wanted); }
void RadiosityDataManager::PurgeCubeMaps(const SortedHashArray<Hash128>& wanted) { Purge(m_CubeMapHashes, wanted); }

// Forgets which systems are held but keeps their data: GetSystemData still finds them, and they
// stay loaded until removed or cleared.
void RadiosityDataManager::ClearSystemHashes()
{
    m_SystemHashes.clear();
}

void RadiosityDataManager::ClearSystemData()
{
    for (SystemMap::value_type& entry : m_Systems)
        entry.second.ReleaseData();
    m_Systems.clear();
    m_SystemHashes.clear();
}

void RadiosityDataManager::ClearProbeSetData()
{
    for (ProbeSetMap::value_type& entry : m_ProbeSets)
        entry.second.ReleaseData();
    m_ProbeSets.clear();
    m_ProbeSetHashes.clear();
    m_PendingProbeSetHashes.clear();
}

void RadiosityDataManager::ClearCubeMapData()
{
    for (CubeMapMap::value_type& entry : m_CubeMaps)
        entry.second.ReleaseData();
    m_CubeMaps.clear();
    m_CubeMapHashes.clear();
}

void RadiosityDataManager::Clear()
{
    ClearSystemData();
    ClearProbeSetData();
    ClearCubeMapData();
}

// Frees only the albedo and emissive buffers; the loaded objects stay. The next non-const request
// for a texture allocates it again, filled with zeros, so earlier contents must be written anew.
void RadiosityDataManager::ReleaseTextureData()
{
    for (SystemMap::value_type& entry : m_Systems)
        entry.second.ReleaseTextureData();
}

void FillAlbedoWithColour(const ColorRGBAf& colour, uint8_t* destination, size_t count)
{
    const uint8_t texel[4] = {uint8_t(int(colour.r * 255.0f)), uint8_t(int(colour.g * 255.0f)), uint8_t(int(colour.b * 255.0f)),
                              uint8_t(int(colour.a * 255.0f))};
    for (size_t i = 0; i < count; ++i)
        memcpy(destination + i * 4, texel, 4);
}
