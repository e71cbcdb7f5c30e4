#pragma once

// The script API's per-stream vertex layout tables and their conversion to and from the
// native channel and stream layouts.

#include <cstdint>
#include "Runtime/Graphics/Mesh/VertexData.h"

// 0 none; 1-4 float with that many components; 5 half x 2; 6 half x 4; 7 colour bytes x 4.
typedef int32_t ScriptingVertexDataType;

// One stream: per shader channel its type, 0 when the channel is not in this stream.
struct ScriptingVertexDataLayout
{
    ScriptingVertexDataType types[kShaderChannelCount] = {0, 0, 0, 0, 0, 0, 0, 0};
};

ChannelFormatDimension ScriptingToNativeVertexDataType(ScriptingVertexDataType type);
ScriptingVertexDataType NativeToScriptingVertexDataType(ChannelFormatDimension format);
// The two outputs must come in zeroed; false (with a message) for a layout that cannot be built.
bool ScriptingToNativeVertexLayout(const ScriptingVertexDataLayout* layouts, int streamCount, VertexStreamsLayout& streams,
                                   VertexChannelsLayout& channels);
// One table per stream (the caller gives four zeroed ones) and the stream count.
void NativeToScriptingVertexLayout(const ChannelInfo* channels, ScriptingVertexDataLayout* layouts, int& streamCount);
