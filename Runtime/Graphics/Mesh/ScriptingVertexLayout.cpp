/*
 * Converts vertex layouts between the script API's small integer types, one table per stream, and
 * the native form, which keeps a format and dimension per channel and a channel mask per stream.
 * Both directions share one rule: a zero type or a zero dimension means the channel is absent.
 * Building a native layout stops at the first duplicate channel and ends with a check on
 * positions; the reverse direction fills the tables and derives the stream count.
 */
#include "Runtime/Graphics/Mesh/ScriptingVertexLayout.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Indexed by the script type, so the order must agree with the numbers ScriptingTypeOf
    // returns.
    const ChannelFormatDimension kScriptingTypes[8] = {
        {0, 0}, {kChannelFormatFloat, 1}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 3},
        {kChannelFormatFloat, 4}, {kChannelFormatHalf, 2}, {kChannelFormatHalf, 4}, {kChannelFormatColor, 4},
    };

    // -1 for a format no script type stands for.
    int ScriptingTypeOf(ChannelFormatDimension format)
    {
        if (format.format == kChannelFormatColor)
            return 7;
        // Halves exist only in pairs or fours: dimension 2 gives 5, 4 gives 6, and 3 has no script
        // type.
        if (format.format == kChannelFormatHalf)
            return format.dimension == 2 ? 5 : (format.dimension == 4 ? 6 : -1);
        if (format.format == kChannelFormatFloat && format.dimension <= 4)
            return format.dimension;
        return -1;
    }
}

ChannelFormatDimension ScriptingToNativeVertexDataType(ScriptingVertexDataType type)
{
    return type >= 0 && type < 8 ? kScriptingTypes[type] : ChannelFormatDimension();
}

ScriptingVertexDataType NativeToScriptingVertexDataType(ChannelFormatDimension format)
{
    const int type = ScriptingTypeOf(format);
    if (type >= 0)
        return type;
    ErrorString("Format does not match a VertexDataType");
    return 0;
}

bool ScriptingToNativeVertexLayout(const ScriptingVertexDataLayout* layouts, int streamCount, VertexStreamsLayout& streams,
                                   VertexChannelsLayout& channels)
{
    if (streamCount < 1 || streamCount > kMaxVertexStreams)
    {
        ErrorString("Invalid number of vertex streams");
        return false;
    }
    for (int s = 0; s < streamCount; ++s)
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            const ScriptingVertexDataType type = layouts[s].types[c];
            if (type == 0)
                continue;
            // A nonzero dimension means an earlier stream already supplied this channel, which is
            // why the outputs have to start zeroed.
            if (channels.channels[c].dimension != 0)
            {
                ErrorString(Format("Channel was already defined in another vertex stream: %s", kShaderChannelNames[c]));
                return false;
            }
            streams.channelMasks[s] |= 1u << c;
            if (type < 0 || type > 7)
            {
                ErrorString("Unknown VertexDataType");
                continue;
            }
            channels.channels[c] = kScriptingTypes[type];
        }
    // Checked after all streams, since positions may sit in any of them. Types 3 and 4 pass; half
    // x 4 (type 6) does not.
    const ChannelFormatDimension& position = channels.channels[kShaderChannelVertex];
    if (position.format != kChannelFormatFloat || position.dimension < 3)
    {
        ErrorString("Vertex layout requires Float3 or Float4 positions");
        return false;
    }
    return true;
}

void NativeToScriptingVertexLayout(const ChannelInfo* channels, ScriptingVertexDataLayout* layouts, int& streamCount)
{
    streamCount = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& channel = channels[c];
        if (channel.dimension == 0 || channel.stream >= kMaxVertexStreams)
            continue;
        layouts[channel.stream].types[c] = NativeToScriptingVertexDataType({channel.format, channel.dimension});
        // The count is the highest used stream plus one, not the number of streams in use:
        // channels in streams 0 and 2 give 3, and table 1 stays as the caller zeroed it.
        if (channel.stream + 1 > streamCount)
            streamCount = channel.stream + 1;
    }
}
