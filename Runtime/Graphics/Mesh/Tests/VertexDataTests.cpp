/*
 * Checks how vertex data is laid out in streams, resized, converted between formats, cleared,
 * remapped and read back from stored records. Conversions run on single-channel views over the
 * test's own variables, while the stored-record tests build the bytes by hand and read them into a
 * VertexData. Channel masks carry one bit per channel: position is bit 0, normal bit 1, colour bit
 * 2 and tangent bit 7. Tests that provoke an error declare it first, then compare the captured
 * messages, so an extra or missing one fails in those that compare the whole list.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/Tests/MeshTestFixture.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Testing/LogCapture.h"

using namespace VertexLayouts;

namespace
{
    const uint32_t kAllChannels = 0xFF;

    // One channel of one vertex converted from a source to a destination format.
    void Convert(ChannelFormatDimension from, const void* value, ChannelFormatDimension to, void* out)
    {
        // Both views wrap the caller's memory, so the result lands directly in out. The normal
        // slot is only a carrier: source and destination must use the same channel for the one-bit
        // mask to select both, whatever their formats are. The const_cast is there because the
        // view takes a mutable pointer, though the source is only read.
        VertexDataInfo source, destination;
        source.SetAsSingleChannel(const_cast<void*>(value), 1, kShaderChannelNormal, from);
        destination.SetAsSingleChannel(out, 1, kShaderChannelNormal, to);
        CopyVertexDataChannels(1, 1u << kShaderChannelNormal, source, destination);
    }
}

TEST(VertexData, StreamsFollowTheLayoutRule)
{
    struct Case { const VertexStreamsLayout* streams; uint32_t stride0, offset1, stride1, dataSize; };
    // With three vertices the split layout's first stream takes 3 * 40 = 120 bytes, rounded up to
    // 128 for the second, and 128 + 3 * 36 = 236 in all. The default layout puts the same 40 + 36
    // = 76 bytes into one stream, 228 in all, and leaves the second at zero.
    const Case kCases[] = {
        {&kVertexStreamsSkinnedHotColdSplit, 40, 128, 36, 236},
        {&kVertexStreamsDefault, 76, 0, 0, 228},
    };
    for (const Case& c : kCases)
    {
        VertexDataInfo info;
        info.UpdateStreams(3, kAllChannels, 0, *c.streams, kVertexChannelsDefault);
        EXPECT_EQ(info.GetStream(0).stride, c.stride0);
        EXPECT_EQ(info.GetStream(1).offset, c.offset1) << "streams start on 16 bytes";
        EXPECT_EQ(info.GetStream(1).stride, c.stride1);
        EXPECT_EQ(info.GetDataSize(), c.dataSize);
        EXPECT_EQ(info.GetChannelMask(), kAllChannels);
    }
}

TEST(VertexData, RemovingAChannelKeepsTheOthersAndResizingToZeroFreesTheBytes)
{
    VertexData data;
    data.Resize(2, 0x03, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    float* p = reinterpret_cast<float*>(data.GetDataPtr());
    for (int i = 0; i < 12; ++i)
        p[i] = float(i);
    // The second mask adds channels and the third removes them. Dropping the normal packs the
    // vertices from six floats to three, so the second position, once at float 6, moves to float 3
    // with its value 6.
    data.Resize(2, 0, 0x02, kVertexStreamsDefault, kVertexChannelsDefault);
    EXPECT_EQ(data.GetStream(0).stride, 12);
    const float* q = reinterpret_cast<const float*>(data.GetDataPtr());
    EXPECT_EQ(q[3], 6.0f) << "second vertex's position survives";
    data.Resize(0, 0, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    // No channel is added here, yet the mask still has the position: going through zero vertices
    // frees the bytes but keeps the channel.
    data.Resize(5, 0, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    EXPECT_NE(data.GetDataPtr(), nullptr);
    EXPECT_EQ(data.GetChannelMask(), 0x01u);
}

TEST(VertexData, ConversionsFollowTheTable)
{
    struct Case { float value; uint8_t expected; };
    // Values are clamped to 0..1, scaled by 255 and rounded: 0.5 gives 127.5 and then 128. The
    // output starts at 7, which is none of the expected values, so a conversion that writes
    // nothing is noticed.
    const Case kToColor[] = {{1.5f, 255}, {-0.2f, 0}, {0.5f, 128}};
    for (const Case& c : kToColor)
    {
        uint8_t out = 7;
        Convert({kChannelFormatFloat, 1}, &c.value, {kChannelFormatColor, 1}, &out);
        EXPECT_EQ(out, c.expected) << c.value;
    }
    // Signed bytes scale by 127, so -1 becomes -127 and not -128. Going back, -128 is not clamped
    // and gives about -1.008.
    const float minusOne = -1.0f;
    int8_t byte = 0;
    Convert({kChannelFormatFloat, 1}, &minusOne, {kChannelFormatByte, 1}, &byte);
    EXPECT_EQ(byte, -127);
    const int8_t lowest = -128;
    float back = 0;
    Convert({kChannelFormatByte, 1}, &lowest, {kChannelFormatFloat, 1}, &back);
    EXPECT_FLOAT_EQ(back, -128.0f / 127.0f);

    struct HalfCase { uint16_t half; float expected; };
    // Covers one, infinity, the smallest subnormal half, 2^-24, which is an ordinary float and
    // must not be flushed to zero, and negative zero.
    const HalfCase kHalves[] = {{0x3C00, 1.0f}, {0x7C00, INFINITY}, {0x0001, std::ldexp(1.0f, -24)}, {0x8000, -0.0f}};
    for (const HalfCase& c : kHalves)
    {
        float out = 0;
        Convert({kChannelFormatHalf, 1}, &c.half, {kChannelFormatFloat, 1}, &out);
        EXPECT_EQ(out, c.expected) << c.half;
    }
}

TEST(VertexData, WiderDestinationsGetZerosAndNarrowerKeepTheFirstComponents)
{
    const float normal[3] = {1, 2, 3};
    // Filled with nines so that the zero in the fourth component must really have been written.
    float wide[4] = {9, 9, 9, 9};
    Convert({kChannelFormatFloat, 3}, normal, {kChannelFormatFloat, 4}, wide);
    EXPECT_EQ(wide[3], 0.0f);
    const float tangent[4] = {1, 2, 3, 4};
    float narrow[2] = {0, 0};
    Convert({kChannelFormatFloat, 4}, tangent, {kChannelFormatFloat, 2}, narrow);
    EXPECT_EQ(narrow[1], 2.0f);
}

TEST(VertexData, UnsupportedConversionIsReportedAndLeavesTheDestination)
{
    ExpectLogged provoked1(LogType_Error, "Unsupported conversion of vertex formats");
    TestLogCapture log;
    const uint32_t value = 5;
    float out = 3.0f;
    Convert({kChannelFormatUInt32, 1}, &value, {kChannelFormatFloat, 1}, &out);
    EXPECT_EQ(out, 3.0f);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Unsupported conversion of vertex formats"});
}

TEST(VertexData, ClearingColorsWritesOpaqueWhiteEvenForFloatColors)
{
    VertexChannelsLayout layout = kVertexChannelsDefault;
    // Makes the colour sixteen bytes. The clear still writes 0xFF into each of them, so the result
    // is the byte pattern of a packed white and not four floats of 1.0.
    layout.channels[kShaderChannelColor] = {kChannelFormatFloat, 4};
    VertexData data;
    data.Resize(2, 0x07, 0, kVertexStreamsDefault, layout);
    ClearVertexDataChannels(0, 2, 0x06, data);
    const uint8_t* color = data.GetChannelDataPtr(kShaderChannelColor);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(color[i], 0xFF);
    float normal[3];
    memcpy(normal, data.GetChannelDataPtr(kShaderChannelNormal), sizeof(normal));
    EXPECT_EQ(normal[2], 0.0f);
}

TEST(VertexData, LegacyChannelsMoveTheTangent)
{
    // The old tangent bit 5 moves to bit 7 and the lower five stay: 0x3F becomes 0x1F + 0x80 =
    // 0x9F. Bit 6 has no old channel behind it and is dropped.
    EXPECT_EQ(ConvertLegacyShaderChannelMask(0x3F), 0x9Fu);
    EXPECT_EQ(ConvertLegacyShaderChannelMask(0x40), 0x00u);
}

TEST(VertexData, RemapReordersAndReportsBadIndices)
{
    ExpectLogged provoked1(LogType_Error, "Index out of range in RemapVertexDataChannels()");
    TestLogCapture log;
    VertexData data;
    data.Resize(3, 0x01, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    float* p = reinterpret_cast<float*>(data.GetDataPtr());
    for (int i = 0; i < 9; ++i)
        p[i] = float(i);
    // Each entry names the old vertex to take, so new vertex 0 gets old vertex 2, whose x is 6.
    // Index 7 is past the three vertices: it is logged once, and the result still has two
    // vertices.
    const uint32_t remap[2] = {2, 7};
    RemapVertexDataChannels(remap, 2, data);
    EXPECT_EQ(data.GetVertexCount(), 2u);
    EXPECT_EQ(reinterpret_cast<const float*>(data.GetDataPtr())[0], 6.0f);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Index out of range in RemapVertexDataChannels()"});
}

namespace
{
    // A stored "VertexData" record: mask, count, channel records, then the bytes.
    dynamic_array<uint8_t> StoredVertexData(uint32_t mask, uint32_t count, const std::vector<ChannelInfo>& records, uint32_t bytes)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        auto word = [&](uint32_t value) { const uint8_t* p = reinterpret_cast<const uint8_t*>(&value); data.insert(data.end(), p, p + 4); };
        word(mask);
        word(count);
        word(uint32_t(records.size()));
        for (const ChannelInfo& r : records)
        {
            // Each record is four single bytes in this order. The data bytes that follow count up
            // from 0, so a byte's value tells its offset, as long as there are at most 256.
            const uint8_t fields[4] = {r.stream, r.offset, r.format, r.dimension};
            data.insert(data.end(), fields, fields + 4);
        }
        word(bytes);
        for (uint32_t i = 0; i < bytes; ++i)
            data.push_back(uint8_t(i));
        return data;
    }

    void ReadVertexData(VertexData& vd, const dynamic_array<uint8_t>& data) { ReadStoredRecord(vd, data); }
}

TEST(VertexData, StoredLegacyAndEmptyChannelListsAreLaidOutAgain)
{
    // Six records: vertex, normal, colour, texcoord0, texcoord1, tangent; the colour byte
    // record of one component reads as four.
    VertexData legacy;
    // Mask 0x25 has the old bits 0, 2 and 5, and becomes 0x85. The single vertex is 12 bytes of
    // position, 4 of colour and 16 of tangent, which makes the 32 stored bytes.
    ReadVertexData(legacy, StoredVertexData(0x25, 1, {{0, 0, 0, 3}, {}, {0, 12, 2, 1}, {}, {}, {0, 16, 0, 4}}, 32));
    EXPECT_EQ(legacy.GetChannelMask(), 0x85u);
    EXPECT_EQ(legacy.GetChannel(kShaderChannelColor).dimension, 4);
    EXPECT_EQ(legacy.GetChannel(kShaderChannelTangent).offset, 16);
    EXPECT_FALSE(legacy.HasChannel(kShaderChannelTexCoord2));

    VertexData defaults;
    // Eight blank records leave the layout to the defaults: position and normal take 24 bytes, and
    // two vertices 48. The last byte still holds 47, so the stored data came through whole.
    ReadVertexData(defaults, StoredVertexData(0x03, 2, std::vector<ChannelInfo>(8), 48));
    EXPECT_EQ(defaults.GetChannelMask(), 0x03u);
    EXPECT_EQ(defaults.GetStream(0).stride, 24);
    EXPECT_EQ(defaults.GetDataPtr()[47], 47);
}

TEST(VertexData, StoredRecordsThatDoNotFitTheirBytesAreRefused)
{
    ExpectLogged provoked1(LogType_Error, "Corrupt vertex data: the channels do not fit the stored bytes");
    ExpectLogged provoked2(LogType_Error, "Unknown shader channel count");
    struct Case { const char* what; uint32_t count; std::vector<ChannelInfo> records; uint32_t bytes; };
    // Each row breaks one thing only. The first needs 12000 bytes and has 24; in the others the
    // size would fit, such as 2 * 5 * 4 = 40 for five components, so the refusal has to come from
    // the bad field itself.
    const Case kCases[] = {
        {"more vertices than bytes", 1000, {{0, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {}}, 24},
        {"a stream past the fourth", 2, {{7, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {}}, 24},
        {"an unknown format", 2, {{0, 0, 9, 3}, {}, {}, {}, {}, {}, {}, {}}, 24},
        {"five components", 2, {{0, 0, 0, 5}, {}, {}, {}, {}, {}, {}, {}}, 40},
    };
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        VertexData vd;
        ReadVertexData(vd, StoredVertexData(0x01, c.count, c.records, c.bytes));
        EXPECT_EQ(vd.GetVertexCount(), 0u) << c.what;
        EXPECT_EQ(vd.GetDataPtr(), nullptr) << c.what;
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Corrupt vertex data: the channels do not fit the stored bytes"}) << c.what;
    }
    TestLogCapture log;
    VertexData unknown;
    // Three records are neither the six of the old list nor the eight of the current one, so the
    // count alone is reported.
    ReadVertexData(unknown, StoredVertexData(0x01, 1, {{0, 0, 0, 3}, {}, {}}, 12));
    EXPECT_EQ(log.Messages().front(), "Unknown shader channel count");
}
