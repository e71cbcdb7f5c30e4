/*
 * Looks up vertex declarations by the raw bytes of their channel array, creating each on first
 * request and keeping it until Clear.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstring>

bool VertexChannelsInfo::operator<(const VertexChannelsInfo& o) const
{
    return std::memcmp(channels, o.channels, sizeof(channels)) < 0;
}

bool VertexChannelsInfo::operator==(const VertexChannelsInfo& o) const
{
    return std::memcmp(channels, o.channels, sizeof(channels)) == 0;
}

VertexDeclaration* VertexDeclarationCache::GetVertexDecl(const VertexChannelsInfo& key)
{
    Map::iterator found = m_Map.lower_bound(key);
    if (found != m_Map.end() && !(key < found->first))
        return found->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(key);
    m_Map.insert(found, Map::value_type(key, declaration));
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    // DestroyVertexDeclaration is pure virtual here, so a derived destructor has to call Clear
    // while its override still exists.
    for (Map::value_type& entry : m_Map)
        DestroyVertexDeclaration(entry.second);
    m_Map.clear();
}
