#pragma once

// The precomputed realtime GI data loaded from a scene's GI files, keyed by the hash
// that names each system, probe set and cube map, with hash sets the runtime diffs
// against what a scene wants. Owns every object it holds; the kit only borrows them, so
// a caller takes them out of the kit before it removes or clears them here.

#include <map>
#include <string>
#include "PlatformLayer/Enlighten/Enlighten.h"
#include "Runtime/GI/GIHashing.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

class ChartMask;
struct RadiosityNormalTexture;

struct SystemCoreData
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    Enlighten::PrecomputedVisibilityData* visibilityData = nullptr;
    Enlighten::RadSystemCore* systemCore = nullptr;
    Enlighten::TextureAlbedoWorkspaceMaterialData* albedoWorkspaceMaterialData = nullptr;
    RadiosityNormalTexture* normalTexture = nullptr;
    ChartMask* chartMask = nullptr;
    // Albedo size x 4 bytes each, 8-bit RGBA; made on first use.
    uint8_t* albedoTextureData = nullptr;
    uint8_t* emissiveTextureData = nullptr;

    void ReleaseData();
    void ReleaseTextureData();
    bool AllocateTextureData();
    uint8_t* GetAlbedoTextureData();
    uint8_t* GetEmissiveTextureData();
    const uint8_t* GetAlbedoTextureData() const { return albedoTextureData; }
    const uint8_t* GetEmissiveTextureData() const { return emissiveTextureData; }
    bool GetAlbedoSize(int& width, int& height) const;
};

struct ProbeSetCoreData
{
    Enlighten::RadProbeSetCore* core = nullptr;
    void ReleaseData();
};

struct CubeMapCoreData
{
    Enlighten::RadCubeMapCore* core = nullptr;
    Matrix4x4f transform;
    void ReleaseData();
};

struct CubeMapHash
{
    Hash128 hash;
    int32_t tag;
};

struct Hash128Less
{
    bool operator()(const Hash128& a, const Hash128& b) const { return SortByHash(a, b); }
};

template<class T> bool AddDataToStruct(SystemCoreData& data, T* object);
template<class T> bool HasDataInStruct(const SystemCoreData& data);

class RadiosityDataManager
{
public:
    typedef std::map<Hash128, SystemCoreData, Hash128Less> SystemMap;
    typedef std::map<Hash128, ProbeSetCoreData, Hash128Less> ProbeSetMap;
    typedef std::map<Hash128, CubeMapCoreData, Hash128Less> CubeMapMap;

    RadiosityDataManager();
    ~RadiosityDataManager();

    bool AddInputWorkspace(const std::string& folder, const Hash128& hash);
    bool AddVisibilityData(const std::string& folder, const Hash128& hash);
    // The system core, normal texture and chart mask together: a system is either whole
    // or gone.
    bool AddRadiosityData(const std::string& folder, const Hash128& hash);
    bool AddAlbedoData(const std::string& folder, const Hash128& hash);
    bool AddProbeSetData(const std::string& folder, const Hash128& hash);
    bool AddCubeMapData(const std::string& folder, const Hash128& hash, int tag, const Matrix4x4f& transform);
    void AppendPendingProbeSets();

    SystemCoreData* GetSystemData(const Hash128& hash);
    const SystemCoreData* GetSystemData(const Hash128& hash) const;
    const ProbeSetCoreData* GetProbeSetData(const Hash128& hash) const;
    CubeMapCoreData* GetCubeMapData(const Hash128& hash);
    const CubeMapCoreData* GetCubeMapData(const Hash128& hash) const;
    bool FindSystemCoreData(const Hash128& hash, SystemCoreData& out) const;

    void RemoveSystemCoreData(const Hash128& hash);
    void RemoveProbeSetData(const Hash128& hash);
    void RemoveCubeMapData(const Hash128& hash);
    void PurgeSystems(const SortedHashArray<Hash128>& wanted);
    void PurgeProbeSets(const SortedHashArray<Hash128>& wanted);
    void PurgeCubeMaps(const SortedHashArray<Hash128>& wanted);
    void ClearSystemHashes();
    void ClearSystemData();
    void ClearProbeSetData();
    void ClearCubeMapData();
    void Clear();
    void ReleaseTextureData();

    SortedHashArray<Hash128> m_SystemHashes;
    SystemMap m_Systems;
    SortedHashArray<Hash128> m_ProbeSetHashes;
    SortedHashArray<Hash128> m_PendingProbeSetHashes;
    ProbeSetMap m_ProbeSets;
    SortedHashArray<CubeMapHash> m_CubeMapHashes;
    CubeMapMap m_CubeMaps;

private:
    template<class T> bool AddSystemMember(const std::string& folder, const Hash128& hash);
};

// count texels of r, g, b, a bytes, each component x 255 truncated.
void FillAlbedoWithColour(const ColorRGBAf& colour, uint8_t* destination, size_t count);
