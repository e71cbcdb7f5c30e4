#pragma once

// Drives every tree wind once a frame. Global winds are those of the loaded wind
// assets, shared by every tree that uses the asset and blown by directional zones;
// a tree inside spherical zones gets a local copy of its asset's wind that those zones
// blow too, until it has settled back to the global wind.

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Terrain/SpeedTreeWind.h"
#include "Runtime/Utilities/dynamic_array.h"

class MaterialPropertyBlock;
class MemoryPool;
class SpeedTreeWindAsset;

struct SpeedTreeLocalWind
{
    AABB bounds;
    SpeedTreeWind wind;
    bool used;
};

class SpeedTreeWindManager
{
public:
    // Null before runtime initialisation and after clean-up.
    static SpeedTreeWindManager* GetInstance();
    SpeedTreeWindManager();
    ~SpeedTreeWindManager();

    void RegisterGlobalWind(SpeedTreeWind* wind);
    void UnregisterGlobalWind(SpeedTreeWind* wind);
    size_t GetGlobalWindCount() const { return m_GlobalWinds.size(); }
    size_t GetLocalWindCount() const { return m_LocalWinds.size(); }

    Vector3f GetCachedGlobalWindVector();
    // The wind for a tree's bounds: its local wind (made, kept or dropped here) or the
    // asset's global wind while that is active; null when nothing blows.
    SpeedTreeWind* GetWind(const AABB& bounds, SpeedTreeLocalWind*& slot, SpeedTreeWindAsset* asset);
    // GetWind, then the caller's clocks advance at most once per update.
    SpeedTreeWind* TickWind(SpeedTreeWindTimes& times, SpeedTreeLocalWind*& slot, const AABB& bounds, SpeedTreeWindAsset* asset);
    void DeleteLocalWind(SpeedTreeLocalWind* wind);

    static void PrepareWindProperties(MaterialPropertyBlock& block, bool globalOnly);
    static void FillWindProperties(MaterialPropertyBlock& block, bool prepared, bool globalOnly, const SpeedTreeWind* wind,
                                   SpeedTreeWindTimes& times);
    static void FillGlobalWindOnlyPropertiesFrom(MaterialPropertyBlock& block, const MaterialPropertyBlock& source);

    void Update(float time);
    float GetCurrentTime() const { return m_CurrentTime; }

    static void Initialize(void*);
    static void Destroy(void*);

private:
    struct GlobalWindEntry
    {
        SpeedTreeWind* wind;
        bool used;
    };

    // The sum of the spherical zones that reach the box.
    Vector3f SphericalWindSum(const AABB& bounds) const;
    void RetargetAndAdvance(SpeedTreeWind& wind, const Vector3f& target, float time);
    GlobalWindEntry* FindGlobalEntry(const SpeedTreeWind* wind);

    dynamic_array<GlobalWindEntry> m_GlobalWinds;
    dynamic_array<SpeedTreeLocalWind*> m_LocalWinds;
    Vector3f m_CachedGlobalWind;
    float m_CachedGlobalWindTime;
    bool m_CachedGlobalWindValid;
    float m_CurrentTime;
    MemoryPool* m_LocalWindPool;
};
