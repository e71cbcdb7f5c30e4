/*
 * Holds at most one entry per light instance ID and gives the buffers back to the pool only in the
 * clear, so a cache that still holds maps must be cleared before it is destroyed. A null cache is
 * accepted throughout: lookups then find nothing and the other calls do nothing.
 */
#include "Runtime/Camera/ShadowMapCache.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Misc/AllocatorLabels.h"

ShadowMapCache* CreateShadowMapCache()
{
    return ORLIM_NEW(ShadowMapCache, kMemShadow)();
}

void DestroyShadowMapCache(ShadowMapCache* cache)
{
    if (cache != nullptr)
        ORLIM_DELETE(cache, kMemShadow);
}

void ClearShadowMapCache(ShadowMapCache* cache)
{
    if (cache == nullptr)
        return;
    for (ShadowMapCache::Entry& entry : cache->entries)
        if (entry.second.shadowMap != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(entry.second.shadowMap);
    cache->entries.clear();
}

ShadowCachingData* FindShadowMapInCache(ShadowMapCache* cache, int lightInstanceID)
{
    if (cache == nullptr)
        return nullptr;
    auto found = cache->entries.find(lightInstanceID);
    // Points into the map's own node, so later stores leave it valid and a clear ends it.
    return found != cache->entries.end() ? &found->second : nullptr;
}

void StoreShadowMapInCache(ShadowMapCache* cache, const ShadowCachingData& data, int lightInstanceID)
{
    if (cache != nullptr)
        cache->entries.emplace(lightInstanceID, data);
}
