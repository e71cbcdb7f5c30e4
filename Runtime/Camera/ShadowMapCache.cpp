#include "Runtime/Camera/ShadowMapCache.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    int KeyOf(const Light* light)
    {
        return light != nullptr ? light->GetInstanceID() : 0;
    }
}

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

ShadowCachingData* FindShadowMapInCache(ShadowMapCache* cache, const Light* light)
{
    if (cache == nullptr)
        return nullptr;
    auto found = cache->entries.find(KeyOf(light));
    return found != cache->entries.end() ? &found->second : nullptr;
}

void StoreShadowMapInCache(ShadowMapCache* cache, const ShadowCachingData& data, const Light* light)
{
    if (cache != nullptr)
        cache->entries.emplace(KeyOf(light), data);
}
