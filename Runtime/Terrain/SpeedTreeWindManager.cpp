/*
 * Decides which wind each tree gets, moves the winds in use once per update and writes their
 * tables into property blocks. Between two updates, trees call TickWind or GetWind, which mark a
 * wind as used; Update then retargets and advances the marked winds, clears the marks and merely
 * stamps the time on the rest. Directional zones make one cached sum for all trees, and spherical
 * zones are summed per bounding box. FillWindProperties writes by fixed offsets, so it depends on
 * the order in which PrepareWindProperties added the properties.
 */
#include "Runtime/Terrain/SpeedTreeWindManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
SpeedTreeWindManager* s_SpeedTreeWindManager = nullptr;
RegisterRuntimeInitializeAndCleanup s_SpeedTreeWindManagerCallbacks(&SpeedTreeWindManager::Initialize, &SpeedTreeWindManager::Destroy, 0);

enum { kWindVectorCount = 15, kGlobalOnlyVectorCount = 3 };
// Bytes of the two layouts' values: the enabled flag and the vectors.
const size_t kFullLayoutFloats = 1 + 4 * kWindVectorCount;
// Both sizes count floats, not bytes: 1 + 4 · 15 = 61 for the full layout and 1 + 4 · 3 = 13 for
// this one.
const size_t kGlobalOnlyLayoutFloats = 1 + 4 * kGlobalOnlyVectorCount;
// Shader table vectors of the global-only layout.
const int kGlobalOnlyVectors[kGlobalOnlyVectorCount] = { 0, 1, 6 };
// Lanes of the table that carry the ten clocks, in component order.
const int kClockLanes[kSpeedTreeWindOscillations] = { 4, 8, 10, 32, 36, 42, 44, 48, 54, 56 };
// A shorter sum counts as calm, which also avoids dividing by a length near zero.
const float kMinWindLength = 1e-6f;

struct WindPropertyNames
{
    Techne::FastPropertyName enabled;
    Techne::FastPropertyName vectors[kWindVectorCount];
    Techne::FastPropertyName animation;

    WindPropertyNames()
    {
        // In table order: name i belongs to the floats from 4 · i on. Reordering the names would
        // send values to the wrong shader property.
        static const char* const kVectorNames[kWindVectorCount] = {
            "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
            "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple",
            "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble",
            "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple" };
        enabled.Init("_WindEnabled");
        for (int i = 0; i < kWindVectorCount; ++i)
            vectors[i].Init(kVectorNames[i]);
        animation.Init("_ST_WindAnimation");
    }
};

const WindPropertyNames& PropertyNames()
{
    // Built on the first call. Initialize makes that call, so the names are ready before any block
    // is filled.
    static const WindPropertyNames names;
    return names;
}

// Set from runtime start-up, before any scene has brought its time manager.
void PlayerLoopWindUpdate()
{
    SpeedTreeWindManager* manager = SpeedTreeWindManager::GetInstance();
    if (manager == nullptr || GetManagerPtrFromContext(kTimeManagerSlot) == nullptr)
        return;
    manager->Update(float(GetTimeManager().GetCurTime()));
}

Vector4f DirectionAndStrength(const Vector3f& sum, const Vector3f& fallbackDirection)
{
    // A sum of (3, 0, 4) has length 5 and becomes direction (0.6, 0, 0.8) with strength 5.
    const float length = Magnitude(sum);
    if (length > kMinWindLength)
        return Vector4f(sum.x / length, sum.y / length, sum.z / length, length);
    // Zero strength with the old direction lets a wind die down without turning.
    return Vector4f(fallbackDirection.x, fallbackDirection.y, fallbackDirection.z, 0.0f);
}
}

SpeedTreeWindManager* SpeedTreeWindManager::GetInstance()
{
    return s_SpeedTreeWindManager;
}

SpeedTreeWindManager::SpeedTreeWindManager()
    : m_GlobalWinds(kMemTerrain)
    , m_LocalWinds(kMemTerrain)
    , m_CachedGlobalWind(0.0f, 0.0f, 0.0f)
    , m_CachedGlobalWindTime(0.0f)
    , m_CachedGlobalWindValid(false)
    , m_CurrentTime(0.0f)
    , m_LocalWindPool(nullptr)
{
}

SpeedTreeWindManager::~SpeedTreeWindManager() {}

void SpeedTreeWindManager::Initialize(void*)
{
    // The callback is set last, so the player loop cannot reach a manager that has no pool yet.
    PropertyNames();
    s_SpeedTreeWindManager = ORLIM_NEW(SpeedTreeWindManager, kMemTerrain)();
    s_SpeedTreeWindManager->m_LocalWindPool = ORLIM_NEW(MemoryPool, kMemPoolAlloc)(
        false, "SpeedTreeLocalWind", int(sizeof(SpeedTreeLocalWind)), int(20 * sizeof(SpeedTreeLocalWind)), kMemTerrain, 16);
    gPlayerLoopCallbacks.WindUpdate = &PlayerLoopWindUpdate;
}

void SpeedTreeWindManager::Destroy(void*)
{
    if (s_SpeedTreeWindManager == nullptr)
        return;
    // Taken out first, so no wind update can run on a manager that is being deleted.
    gPlayerLoopCallbacks.WindUpdate = nullptr;
    // Local winds are plain records: the pool takes them all with it.
    ORLIM_DELETE(s_SpeedTreeWindManager->m_LocalWindPool, kMemPoolAlloc);
    ORLIM_DELETE(s_SpeedTreeWindManager, kMemTerrain);
}

// The result points into the array, so it holds only until the next registration or removal.
SpeedTreeWindManager::GlobalWindEntry* SpeedTreeWindManager::FindGlobalEntry(const SpeedTreeWind* wind)
{
    for (GlobalWindEntry& entry : m_GlobalWinds)
        if (entry.wind == wind)
            return &entry;
    return nullptr;
}

void SpeedTreeWindManager::RegisterGlobalWind(SpeedTreeWind* wind)
{
    if (wind == nullptr || FindGlobalEntry(wind) != nullptr)
        return;
    // Brings the new wind to the manager's time before its first real update.
    wind->Advance(false, m_CurrentTime);
    // The capacity doubles from one: 0, 1, 2, 4 and so on.
    if (m_GlobalWinds.size() == m_GlobalWinds.capacity())
        m_GlobalWinds.reserve(std::max<size_t>(1, m_GlobalWinds.capacity() * 2));
    m_GlobalWinds.push_back(GlobalWindEntry{ wind, false });
}

void SpeedTreeWindManager::UnregisterGlobalWind(SpeedTreeWind* wind)
{
    GlobalWindEntry* entry = FindGlobalEntry(wind);
    if (entry != nullptr)
        m_GlobalWinds.erase(entry);
}

Vector3f SpeedTreeWindManager::GetCachedGlobalWindVector()
{
    // The cache is keyed by m_CurrentTime, which Update moves at its very end. The update
    // therefore still uses the sum that GetWind calls worked with since the previous one, and the
    // first request after it sums the zones anew.
    if (m_CachedGlobalWindValid && m_CachedGlobalWindTime == m_CurrentTime)
        return m_CachedGlobalWind;
    Vector3f sum(0.0f, 0.0f, 0.0f);
    // Every directional zone is asked with the same point box at the origin, so that one sum can
    // serve all trees.
    const AABB anywhere(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    for (WindZone& zone : WindManager::GetInstance().GetList())
    {
        Vector4f v;
        // The vector is read only if the zone reported wind. Zones add up as vectors: direction
        // (1, 0, 0) at strength 2 and (0, 0, 1) at strength 1 give (2, 0, 1), and opposite winds
        // cancel out.
        if (zone.GetMode() == WindZone::kDirectional && zone.ComputeWindVector(anywhere, v))
            sum += Vector3f(v.x, v.y, v.z) * v.w;
    }
    m_CachedGlobalWind = sum;
    m_CachedGlobalWindTime = m_CurrentTime;
    m_CachedGlobalWindValid = true;
    return sum;
}

Vector3f SpeedTreeWindManager::SphericalWindSum(const AABB& bounds) const
{
    Vector3f sum(0.0f, 0.0f, 0.0f);
    for (WindZone& zone : WindManager::GetInstance().GetList())
    {
        Vector4f v;
        if (zone.GetMode() == WindZone::kSpherical && zone.ComputeWindVector(bounds, v))
            sum += Vector3f(v.x, v.y, v.z) * v.w;
    }
    return sum;
}

void SpeedTreeWindManager::RetargetAndAdvance(SpeedTreeWind& wind, const Vector3f& target, float time)
{
    // The target goes first so that the advance below already moves towards it.
    wind.SetDirectionAndStrength(DirectionAndStrength(target, wind.GetTargetDirection()));
    wind.Advance(true, time);
}

void SpeedTreeWindManager::Update(float time)
{
    const Vector3f global = GetCachedGlobalWindVector();
    for (GlobalWindEntry& entry : m_GlobalWinds)
    {
        // Nobody asked for this wind since the last update, so its table need not be computed.
        if (!entry.used)
        {
            entry.wind->AdvanceWithoutUpdate(time);
            continue;
        }
        RetargetAndAdvance(*entry.wind, global, time);
        // The mark lasts for one update; a tree has to ask again to keep its wind moving.
        entry.used = false;
    }
    for (SpeedTreeLocalWind* local : m_LocalWinds)
    {
        if (!local->used)
        {
            local->wind.AdvanceWithoutUpdate(time);
            continue;
        }
        // Uses the box from the tree's latest GetWind call, so a moving tree is followed one
        // update behind.
        RetargetAndAdvance(local->wind, global + SphericalWindSum(local->bounds), time);
        local->used = false;
    }
    // Set after the loops because the cached global sum above is still keyed by the old time. The
    // new value also makes every renderer's stamp differ, which lets its clocks step again.
    m_CurrentTime = time;
}

SpeedTreeWind* SpeedTreeWindManager::GetWind(const AABB& bounds, SpeedTreeLocalWind*& slot, SpeedTreeWindAsset* asset)
{
    const Vector3f global = GetCachedGlobalWindVector();
    // An asset whose wind is not registered yields no shared wind, though its settings can still
    // seed a local one.
    GlobalWindEntry* active = asset != nullptr ? FindGlobalEntry(&asset->GetWind()) : nullptr;
    if (active != nullptr)
    {
        const SpeedTreeWind& wind = *active->wind;
        // A wind that is still changing counts as blowing even when no zone is left, so that it
        // fades out instead of stopping dead.
        const bool blowing = wind.GetTargetStrength() != 0.0f || global != Vector3f(0.0f, 0.0f, 0.0f) || wind.InTransition();
        if (blowing)
            active->used = true;
        else
            active = nullptr;
    }

    const Vector3f local = SphericalWindSum(bounds);
    if (slot == nullptr && local != Vector3f(0.0f, 0.0f, 0.0f) && asset != nullptr)
    {
        SpeedTreeLocalWind* made = static_cast<SpeedTreeLocalWind*>(m_LocalWindPool->Allocate());
        // Clears the bounds, the mark and the padding; after that only the wind is constructed in
        // place.
        memset(static_cast<void*>(made), 0, sizeof(SpeedTreeLocalWind));
        new (&made->wind) SpeedTreeWind();
        if (active != nullptr)
            made->wind = *active->wind; // continues from where the shared wind is
        else
        {
            // The shared wind is idle here, so just its settings are taken and the state starts at
            // the current time.
            made->wind.CopySettingsFrom(asset->GetWind());
            made->wind.Advance(true, m_CurrentTime);
        }
        made->wind.SetDirectionAndStrength(DirectionAndStrength(global + local, made->wind.GetTargetDirection()));
        // Kept sorted by address, because DeleteLocalWind finds its record by binary search.
        m_LocalWinds.insert(std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), made), made);
        slot = made;
    }

    if (slot != nullptr)
    {
        slot->bounds = bounds;
        SpeedTreeWind& wind = slot->wind;
        if (wind.InTransition())
        {
            slot->used = true;
            return &wind;
        }
        const Vector3f target = wind.GetTargetDirection() * wind.GetTargetStrength();
        // The change is over and the target is within 1e-5 of the global wind (1e-10 squared), so
        // the spherical part has gone. The local copy is dropped and the tree falls back to the
        // shared wind.
        if (SqrMagnitude(target - global) <= 1e-10f)
        {
            DeleteLocalWind(slot);
            slot = nullptr;
        }
        else
        {
            slot->used = true;
            return &wind;
        }
    }
    return active != nullptr ? active->wind : nullptr;
}

SpeedTreeWind* SpeedTreeWindManager::TickWind(SpeedTreeWindTimes& times, SpeedTreeLocalWind*& slot, const AABB& bounds,
                                              SpeedTreeWindAsset* asset)
{
    SpeedTreeWind* wind = GetWind(bounds, slot, asset);
    if (wind == nullptr)
    {
        // The stamp is zeroed too, so clocks and stamp both begin afresh when wind returns.
        std::fill(times.values, times.values + 1 + kSpeedTreeWindOscillations, 0.0f);
        return nullptr;
    }
    // A renderer may ask several times between updates; without the stamp its clocks would step on
    // each request.
    if (times.Stamp() != m_CurrentTime)
    {
        times.Stamp() = m_CurrentTime;
        wind->ComputeOscillationTimes(times.Clocks());
    }
    return wind;
}

void SpeedTreeWindManager::DeleteLocalWind(SpeedTreeLocalWind* wind)
{
    if (wind == nullptr)
        return;
    // The record leaves the list before its memory goes back to the pool, or Update would walk
    // over freed memory. The caller clears its own slot, as GetWind does.
    dynamic_array<SpeedTreeLocalWind*>::iterator it = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), wind);
    if (it != m_LocalWinds.end() && *it == wind)
        m_LocalWinds.erase(it);
    m_LocalWindPool->Deallocate(wind);
}

void SpeedTreeWindManager::PrepareWindProperties(MaterialPropertyBlock& block, bool globalOnly)
{
    const WindPropertyNames& names = PropertyNames();
    block.Clear();
    // The flag must be added first and the vectors after it in order: the fill functions expect
    // the flag at float 0 and vector i at 1 + 4 · i.
    block.AddPropertyFloat(names.enabled, 0.0f);
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    if (globalOnly)
        for (int vector : kGlobalOnlyVectors)
            block.AddPropertyVector(names.vectors[vector], zero);
    else
        for (const Techne::FastPropertyName& name : names.vectors)
            block.AddPropertyVector(name, zero);
}

void SpeedTreeWindManager::FillWindProperties(MaterialPropertyBlock& block, bool prepared, bool globalOnly, const SpeedTreeWind* wind,
                                              SpeedTreeWindTimes& times)
{
    if (!prepared)
        PrepareWindProperties(block, globalOnly);
    const size_t floats = globalOnly ? kGlobalOnlyLayoutFloats : kFullLayoutFloats;
    // A block with a smaller layout than asked for is left untouched rather than written past its
    // end.
    if (block.GetBufferSize() < floats)
        return;
    float* values = block.GetWritableBuffer();
    if (wind == nullptr)
        std::fill(values, values + floats, 0.0f);
    else
    {
        const float* table = wind->GetShaderTable();
        values[0] = 1.0f;
        if (globalOnly)
        {
            // Table vectors 0, 1 and 6 become the block's vectors 0, 1 and 2, starting at floats
            // 1, 5 and 9.
            for (int i = 0; i < kGlobalOnlyVectorCount; ++i)
                std::copy(table + 4 * kGlobalOnlyVectors[i], table + 4 * kGlobalOnlyVectors[i] + 4, values + 1 + 4 * i);
            values[1 + 4] = 0.0f; // the global clock stays the renderer's own
        }
        else
        {
            std::copy(table, table + kSpeedTreeWindTableSize, values + 1);
            const float* clocks = times.Clocks();
            // The shared table's clocks are replaced by the renderer's own: clock 0 goes to lane
            // 4, float 5 of the block. This must follow the copy, which would overwrite them.
            for (int c = 0; c < kSpeedTreeWindOscillations; ++c)
                values[1 + kClockLanes[c]] = clocks[c];
        }
    }
    block.ComputeHash();
}

void SpeedTreeWindManager::FillGlobalWindOnlyPropertiesFrom(MaterialPropertyBlock& block, const MaterialPropertyBlock& source)
{
    const WindPropertyNames& names = PropertyNames();
    PrepareWindProperties(block, true);
    float* values = block.GetWritableBuffer();
    const float* enabled = source.FindFloat(names.enabled);
    values[0] = enabled != nullptr ? *enabled : 0.0f;
    // A vector that the source lacks keeps the zeros from the preparation above.
    for (int i = 0; i < kGlobalOnlyVectorCount; ++i)
        if (const Vector4f* v = source.FindVector(names.vectors[kGlobalOnlyVectors[i]]))
            std::copy(v->GetPtr(), v->GetPtr() + 4, values + 1 + 4 * i);
    values[1 + 4] = 0.0f;
    // Renderers compare blocks by hash; a stale one would let them reuse the old values.
    block.ComputeHash();
}
