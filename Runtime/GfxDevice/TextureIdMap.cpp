/*
 * Keeps one heap-allocated hash map, s_Map, that turns texture identifiers into native texture
 * values. UpdateTexture creates the map on demand, while removal, lookup and counting treat a
 * missing map as an empty one. Two key values are reserved as the hash map's own markers, so
 * identifiers equal to them are turned away before they reach it.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <functional>
#include <sparsehash/dense_hash_map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"

namespace
{
    struct TextureIDHash
    {
        size_t operator()(int64_t key) const { return static_cast<size_t>(key) * 0x9E3779B97F4A7C15ull; }
    };

    typedef google::dense_hash_map<int64_t, intptr_t, TextureIDHash, std::equal_to<int64_t>,
                                   LabelledAllocator<std::pair<const int64_t, intptr_t>, kMemSTLId> > Map;

    const int64_t kEmptyKey = -1;
    const int64_t kDeletedKey = -2;

    Map* s_Map = nullptr;
}

namespace TextureIdMap
{
void Initialize()
{
    if (s_Map != nullptr)
        return;
    s_Map = ORLIM_NEW(Map, kMemRenderer)(32);
    // dense_hash_map needs its empty key before the first insert and its deleted key before the
    // first erase.
    s_Map->set_empty_key(kEmptyKey);
    s_Map->set_deleted_key(kDeletedKey);
}

void Cleanup()
{
    ORLIM_DELETE(s_Map, kMemRenderer);
}

bool IsInitialized()
{
    return s_Map != nullptr;
}

void UpdateTexture(TextureID texture, intptr_t nativeTex)
{
    // The two reserved keys can never be stored.
    if (texture.m_ID == kEmptyKey || texture.m_ID == kDeletedKey)
        return;
    Initialize();
    (*s_Map)[texture.m_ID] = nativeTex;
}

void RemoveTexture(TextureID texture)
{
    if (s_Map == nullptr || texture.m_ID == kEmptyKey || texture.m_ID == kDeletedKey)
        return;
    s_Map->erase(texture.m_ID);
}

intptr_t QueryNativeTexture(TextureID texture)
{
    if (s_Map == nullptr || texture.m_ID == kEmptyKey || texture.m_ID == kDeletedKey)
        return 0;
    Map::const_iterator found = s_Map->find(texture.m_ID);
    // A stored value of 0 reads the same as no entry.
    return found == s_Map->end() ? 0 : found->second;
}

size_t GetCount()
{
    return s_Map == nullptr ? 0 : s_Map->size();
}
}
