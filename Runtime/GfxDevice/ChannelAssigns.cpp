/*
 * Keeps a table with the source channel of each vertex component, along with two bit masks:
 * targets that have a source, and channels that are read. The target mask and the table change
 * together in Bind, Unbind and MergeWith, so emptiness can be tested from the mask alone. A
 * separate lookup turns channel names into indices.
 */
#include "Runtime/GfxDevice/ChannelAssigns.h"

#include <cstring>
#include <string>

const char* const kShaderChannelNames[kShaderChannelCount] = {
    "vertex", "normal", "color", "texcoord", "texcoord1", "texcoord2", "texcoord3", "tangent",
};

namespace
{
    const char* const kUpperShaderChannelNames[kShaderChannelCount] = {
        "VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT",
    };
}

ChannelAssigns::ChannelAssigns()
    : m_TargetMap(0)
    , m_SourceMap(0)
{
    // Filling by bytes works because the entries are int8_t: each one reads as -1, which means no
    // source.
    std::memset(m_Channels, -1, sizeof(m_Channels));
}

void ChannelAssigns::Bind(ShaderChannel source, VertexComponent target)
{
    if (target != kVertexCompNone && target >= 0 && target < kVertexCompCount)
    {
        m_Channels[target] = static_cast<int8_t>(source);
        m_TargetMap |= 1u << target;
    }
    if (source >= 0 && source < 32)
        m_SourceMap |= 1u << source;
}

void ChannelAssigns::Unbind(VertexComponent target)
{
    if (target < 0 || target >= kVertexCompCount)
        return;
    m_TargetMap &= ~(1u << target);
    m_Channels[target] = -1;
}

void ChannelAssigns::MergeWith(const ChannelAssigns& other)
{
    // Bindings in other win over those held here; a target that other leaves at -1 keeps its
    // present source.
    for (int target = 0; target < kVertexCompCount; ++target)
    {
        const int8_t source = other.m_Channels[target];
        if (source == -1)
            continue;
        m_Channels[target] = source;
        m_TargetMap |= 1u << target;
        m_SourceMap |= 1u << source;
    }
}

bool ChannelAssigns::operator==(const ChannelAssigns& other) const
{
    return m_SourceMap == other.m_SourceMap && m_TargetMap == other.m_TargetMap &&
           std::memcmp(m_Channels, other.m_Channels, sizeof(m_Channels)) == 0;
}

int GetShaderChannelFromName(const char* name)
{
    if (name == nullptr)
        return -1;
    std::string upper(name);
    // Only ASCII letters are folded, whatever the locale: "TexCoord1" becomes "TEXCOORD1" and
    // gives 4.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (upper == kUpperShaderChannelNames[i])
            return i;
    return -1;
}
