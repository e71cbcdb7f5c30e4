/*
 * Converts per-stream tables of scripting type numbers into native stream masks and channel
 * descriptions, and back again. A table is indexed by shader channel, and its position in the
 * array is the stream number. The error cases check that a bad table fails the conversion and logs
 * exactly one message.
 */
#include <gtest/gtest.h>
#include "Runtime/Graphics/Mesh/ScriptingVertexLayout.h"
#include "Runtime/Testing/LogCapture.h"

TEST(ScriptingVertexLayout, TablesBecomeStreamsAndChannels)
{
    ScriptingVertexDataLayout layouts[2];
    layouts[0].types[kShaderChannelVertex] = 3;
    layouts[0].types[kShaderChannelNormal] = 6;
    layouts[1].types[kShaderChannelColor] = 7;
    VertexStreamsLayout streams = {};
    VertexChannelsLayout channels = {};
    ASSERT_TRUE(ScriptingToNativeVertexLayout(layouts, 2, streams, channels));
    // Vertex and normal are channels 0 and 1, giving mask 0x03; color is channel 2, giving 0x04 in
    // stream 1.
    EXPECT_EQ(streams.channelMasks[0], 0x03u);
    EXPECT_EQ(streams.channelMasks[1], 0x04u);
    EXPECT_EQ(channels.channels[kShaderChannelNormal].format, kChannelFormatHalf);
    EXPECT_EQ(channels.channels[kShaderChannelNormal].dimension, 4);

    // Each entry is stream, offset, format, dimension. The normal starts at byte 12, after three
    // 4-byte floats; the channels left at zero have dimension 0 and add no stream.
    ChannelInfo native[kShaderChannelCount] = {{0, 0, 0, 3}, {0, 12, 1, 4}, {1, 0, 2, 4}};
    ScriptingVertexDataLayout back[4];
    int streamCount = 0;
    NativeToScriptingVertexLayout(native, back, streamCount);
    EXPECT_EQ(streamCount, 2);
    EXPECT_EQ(back[0].types[kShaderChannelNormal], 6);
    EXPECT_EQ(back[1].types[kShaderChannelColor], 7);
}

TEST(ScriptingVertexLayout, BadTablesAreReported)
{
    ExpectLogged provoked1(LogType_Error, "Channel was already defined in another vertex stream: color");
    ExpectLogged provoked2(LogType_Error, "Format does not match a VertexDataType");
    ExpectLogged provoked3(LogType_Error, "Invalid number of vertex streams");
    ExpectLogged provoked4(LogType_Error, "Vertex layout requires Float3 or Float4 positions");
    struct Case { int streamCount; int positionType; int colorStream; const char* message; };
    const Case kCases[] = {
        {0, 3, 0, "Invalid number of vertex streams"},
        {5, 3, 0, "Invalid number of vertex streams"},
        {-1, 3, 0, "Invalid number of vertex streams"},
        {1, 5, 0, "Vertex layout requires Float3 or Float4 positions"},
        {2, 3, 1, "Channel was already defined in another vertex stream: color"},
    };
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        // Only four tables exist, so a count of 5 has to be refused before the tables are read.
        ScriptingVertexDataLayout layouts[4];
        layouts[0].types[kShaderChannelVertex] = c.positionType;
        layouts[0].types[kShaderChannelColor] = 7;
        // With colorStream 1 the color ends up in both tables, which is the duplicate being
        // tested; with 0 it stays in one.
        layouts[c.colorStream].types[kShaderChannelColor] = 7;
        if (c.colorStream != 0)
            layouts[0].types[kShaderChannelColor] = 7;
        VertexStreamsLayout streams = {};
        VertexChannelsLayout channels = {};
        EXPECT_FALSE(ScriptingToNativeVertexLayout(layouts, c.streamCount, streams, channels)) << c.message;
        // Comparing the whole list also catches a second message after the first error.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
    }
    TestLogCapture log;
    EXPECT_EQ(NativeToScriptingVertexDataType({kChannelFormatByte, 4}), 0);
    EXPECT_EQ(NativeToScriptingVertexDataType({kChannelFormatFloat, 0}), 0);
    // Both calls return 0 but only one message is logged between them.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Format does not match a VertexDataType"});
}
