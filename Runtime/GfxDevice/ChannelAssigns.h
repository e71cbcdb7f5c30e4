#pragma once

// Which shader channel feeds each vertex component of a draw.

#include <cstdint>
#include "Runtime/GfxDevice/GfxBuffers.h"

enum VertexComponent
{
    kVertexCompNone = -1,
    kVertexCompVertex = 0,
    kVertexCompColor = 1,
    kVertexCompNormal = 2,
    kVertexCompTexCoord = 3,
    kVertexCompTexCoord0 = 4,
    kVertexCompTexCoord1 = 5,
    kVertexCompTexCoord2 = 6,
    kVertexCompTexCoord3 = 7,
    kVertexCompCount = 28,
};

namespace Techne { struct ParserBindChannels; }

class ChannelAssigns
{
public:
    ChannelAssigns();
    // The bindings as a shader's source declared them.
    void FromParsedChannels(const Techne::ParserBindChannels& parsed);

    // A component of -1 only marks the channel as read.
    void Bind(ShaderChannel source, VertexComponent target);
    void Unbind(VertexComponent target);
    void MergeWith(const ChannelAssigns& other);

    uint32_t GetTargetMap() const { return m_TargetMap; }
    uint32_t GetSourceMap() const { return m_SourceMap; }
    ShaderChannel GetSourceForTarget(VertexComponent target) const { return static_cast<ShaderChannel>(m_Channels[target]); }
    bool IsEmpty() const { return m_TargetMap == 0; }

    bool operator==(const ChannelAssigns& other) const;
    bool operator!=(const ChannelAssigns& other) const { return !(*this == other); }

private:
    uint32_t m_TargetMap;
    uint32_t m_SourceMap;
    int8_t m_Channels[kVertexCompCount];
};

// Case-insensitive; -1 for a name that is not a shader channel.
int GetShaderChannelFromName(const char* name);
extern const char* const kShaderChannelNames[kShaderChannelCount];
